// document_view.h: the view an opened document is first shown in, as the
// window lays it out at 1920 x 1080 (a 1740 x 753 image area at (120, 102),
// the whole image in it), drawn into a screen buffer of that size. The Open
// benchmarks end with it, so that their figures include the first picture.
//
//	bench_view_width();					// before the Open, as the window is laid out before
//	std::vector<uint8> screen((size_t) 1920 * 1080 * 4);
//	bench_view_document(&img, &s, screen.data(), &redraw);	// after process_layers
#pragma once
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/gui/view/image_display.h"
#include "app/sound/sound_state.h"
#include "support/general/int_types.h"

// The image area's width as the window publishes it once laid out: an
// Open's loader samples the first view's columns at that width
inline void bench_view_width()
{
	view_width_hint.store(1740);
}

inline void bench_view_document(image_state_t *img, sound_state_t *s, uint8 *screen, int *redraw)
{
	img->screen = screen;
	img->redraw_flag = redraw;
	img->screen_x = 120;
	img->screen_y = 102;
	img->display_w = 1740;
	img->display_h = 753;
	change_zoom_mv(img, 1, 1, img->w * .5f, img->h * .5f);
	image_redraw(s, 0);
}
