// picture_bytes.h: a picture file as plain 8-bit bytes, RGBA or grey, the form
// the interface's pictures, the panel fonts and the picture opener work on.
//
//	int w, h;
//	uint8 *grey = load_image_mv("gfx/font/font12.png", &w, &h, 1);	// w * h bytes
//	uint8 *rgba = load_image_mv("pic.png", &w, &h, 0);	// w * h * 4 bytes, r g b a
//	...	// free(grey); free(rgba)
//
// The file goes through the picture readers of support/picture_files/picture.h (the
// format told by its bytes), as sRGB. Grey is the plain average of red, green
// and blue, alpha left out. A file that can't be read or holds no pixel gives
// NULL with *w = *h = 0 (the reader prints why); out of memory gives NULL with
// the picture's size in *w and *h.
//
// Start-up decodes the interface's largest pictures on a thread of their own
// while the window is being made:
//
//	const picture_request_t list[] = {{"gfx/knob_anim.png", 0}, ...};
//	picture_preload_start(list, n);	// the paths are copied
//	...	// load_image_mv of a listed path and grey flag takes the decoded
//		// bytes, waiting for them when need be, instead of reading the file
//	picture_preload_finish();	// joins the thread; frees what nobody took
//
// Each listed picture is handed out once; a second load of it reads the file.
// A listed file that can't be read is told by the reader on that thread and
// taken as NULL, as load_image_mv would give it.
#pragma once
#include "support/general/int_types.h"

uint8 *load_image_mv(const char *path, int *w, int *h, int grey);	// malloc'ed; free with free()

struct picture_request_t {
	const char *path;
	int grey;
};
void picture_preload_start(const picture_request_t *list, int n);	// at most 16; a second start before the finish does nothing
void picture_preload_finish();	// main thread, after the last listed picture was loaded
