// image_display.h: the image view of the window: the visible part (the crop)
// of the composite, or of the current layer alone, scaled to the view's size,
// mapped to colours and blitted into the screen buffer; the zoom and crop that
// turn window positions into image positions; the redraw thread of strokes.
//
//	display_seam_install();				// once at start-up: the document redraws through here
//	change_zoom_mv(img, 1, 1, img->w * .5f, img->h * .5f);	// the whole image
//	image_redraw(snd, 0);				// rebuild the view and blit it
//	ks_thread_create(&th, constant_image_redraw_thread, snd);	// during a stroke;
//	img->display_stopped = 1; ks_thread_join_and_null(&th); img->display_stopped = 0;
//
// Brightness: with M the largest value of the crop, a pixel v shows as
// s = sqrt(max(v, 0) / M): grey 255 s, a picture's tint 3 s x its colour, or
// entry W s of the gradient picture's first row. Rows with no data (a
// separator's) show the palette's fourth colour.
//
// Threads: image_redraw runs on the main thread, the redraw thread and the
// paint queue's consumer; a call while another runs returns at once. The view
// (img->display) is replaced and freed holding both the image's flip_mutex and
// display_mutex (in that order), so whoever reads it under either one (the
// frame drawing, the overlays) never sees it freed. The zoom and crop globals
// are written on the main thread; a redraw takes a copy at its start.
#pragma once
#include "support/general/int_types.h"

struct sound_state_t;
struct image_state_t;

// The zoom, at least 1, and the image position at the view's centre (main thread)
extern float zoom_h, zoom_v, zoom_center_x, zoom_center_y;

// The display's part of shell_seam: image_redraw, fit_view, reset_view, start_waveform
void display_seam_install();

// The view: zooms below 1 (or NaN) become 1, the centre is kept inside the
// image, a crop of 9 pixels or less becomes 10 (or the image's size), and the
// zooms become the exact ratios of the image to the crop. Nothing without a document.
void change_zoom_mv(image_state_t *img, float zh, float zv, float cx, float cy);
// Zooms by the factors keeping image point (fx, fy) where it is on the screen
void change_zoom_focused(image_state_t *img, float factor_h, float factor_v, float fx, float fy);
// The whole image in a view of the window's image area (a loaded document, new dimensions)
void display_fit_view(image_state_t *img);
void display_reset_view(image_state_t *img);
// The view's place and size from the window's image area (panel_image_area);
// a view of another size is dropped until the next image_redraw makes it.
// Under both the flip and the display lock, which the overlays read it under.
void view_to_image_area(image_state_t *img);

// Rebuilds the view from the composite (compositing first when needs_processing
// is set), blits it at (screen_x, screen_y), sets *redraw_flag and notes the
// composite it showed (image_state_t::shown_passes). fast 1 prefers
// nearest-neighbour sampling.
void image_redraw(sound_state_t *s, int fast);
// The pointer, Spray width and tool the frame drawing last drew the overlays
// with: the redraws of other threads draw them the same. Called holding the
// image's flip_mutex, under which the redraws read them.
void display_overlay_inputs(int mouse_x, int mouse_y, int tool_width, int tool);
// Redraws (compositing each time; during a Gamma or Layer intensity drag,
// image_flags.knob_drag_redraw, only after each pass of its job) until
// img->display_stopped is set; returns 0 at once when another one runs
int constant_image_redraw(sound_state_t *s);
void *constant_image_redraw_thread(void *s);	// the same as a thread body

// The crop of the globals crop_x .. crop_h from rows (h rows of an image)
// mapped through grey, or the tint of pic (rows pic_w pixels long, NULL for
// grey), as a new dw x dh x 4-byte view. Smooth (tent filter) unless fast, a
// crop wider than 1999 columns or "Force Fast Image Display"; "Force Smooth
// Image Display" always smooth. NULL when the sizes are not positive.
uint8 *resize_image_generic_zoom(float **rows, uint8 *pic, int pic_w, int dw, int dh, int fast);
uint8 *resize_image_gradient_generic_zoom(float **rows, int dw, int dh, int fast);	// through the gradient picture
uint8 *resize_image_zoom(float **rows, uint8 *pic, int pic_w, int dw, int dh);
uint8 *resize_image_nearest_zoom(float **rows, uint8 *pic, int pic_w, int dw, int dh);
uint8 *resize_image_gradient_zoom(float **rows, int dw, int dh);
uint8 *resize_image_gradient_nearest_zoom(float **rows, int dw, int dh);

// A w x h block of rows (NULL rows have no data; pic_rows NULL for grey, else
// one RGBx row per row) mapped and scaled to a new dw x dh x 4-byte picture
uint8 *resize_image(float **rows, uint8 **pic_rows, int w, int h, int dw, int dh);
uint8 *resize_image_nearest(float **rows, uint8 **pic_rows, int w, int h, int dw, int dh);
uint8 *resize_image_gradient(float **rows, int w, int h, int dw, int dh);
uint8 *resize_image_gradient_nearest(float **rows, int w, int h, int dw, int dh);

// The tent filter on floats into a new dh x dw array of rows allocated one by one
// (free each row, then the table); NULL when the sizes are not positive
float **resize_rows_float(float **rows, int w, int h, int dw, int dh);

// Pixel value of brightness s (0..1) in each mapping, bytes r, g, b, 0
void display_grey_pixel(float s, uint8 *out);
void display_tint_pixel(float s, const uint8 *tint, uint8 *out);
void display_gradient_pixel(float s, uint8 *out);
