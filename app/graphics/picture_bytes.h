// picture_bytes.h: a picture file as plain 8-bit bytes, RGBA or grey, the form
// the interface's pictures, the panel fonts and the picture opener work on.
//
//	int w, h;
//	uint8 *grey = load_image_mv("gfx/font/font12.png", &w, &h, 1);	// w * h bytes
//	uint8 *rgba = load_image_mv("pic.png", &w, &h, 0);	// w * h * 4 bytes, r g b a
//	...	// free(grey); free(rgba)
//
// The file goes through the picture readers of support/fileio/picture.h (the
// format told by its bytes), as sRGB. Grey is the plain average of red, green
// and blue, alpha left out. A file that can't be read or holds no pixel gives
// NULL with *w = *h = 0 (the reader prints why); out of memory gives NULL with
// the picture's size in *w and *h.
#pragma once
#include "support/general/int_types.h"

uint8 *load_image_mv(const char *path, int *w, int *h, int grey);	// malloc'ed; free with free()
