// window_screen.cpp: the window's size, screen buffers and colour pictures,
// empty until start-up makes the window.
#include "app/graphics/window_screen.h"
#include "app/graphics/image_state.h"
#include "support/general/wrappers.h"
#include "support/graphics/framebuffer.h"
#include <cstdlib>

int SCRN_W = 0, SCRN_H = 0;

void screen_size_set(int w, int h)
{
	SCRN_W = w;
	SCRN_H = h;
}
uint8_t *sfb0 = NULL, *sfb1 = NULL;
image_state_t palette = {}, gradient = {}, rainbow = {};

static size_t sfb_pixels;	// pixels each screen buffer was made for

size_t screen_buffers_pixels()
{
	return sfb_pixels;
}

// Two zeroed buffers of pixels x 4 bytes, both or neither
static int make_screen_buffers(size_t pixels, uint8_t **s0, uint8_t **s1)
{
	*s0 = (uint8_t *) calloc(pixels, 4);
	*s1 = (uint8_t *) calloc(pixels, 4);
	if (*s0 && *s1)
		return 1;
	free(*s0);
	free(*s1);
	*s0 = *s1 = NULL;
	return 0;
}

static size_t fb_max_pixels()
{
	size_t w = fb->maxdim.x > fb->w ? fb->maxdim.x : fb->w, h = fb->maxdim.y > fb->h ? fb->maxdim.y : fb->h;
	size_t n = w * h;
	return n > 0 ? n : 1;
}

size_t screen_buffers_make(uint8_t **screen0, uint8_t **screen1)
{
	size_t pixels = fb_max_pixels();
	if (!make_screen_buffers(pixels, screen0, screen1))
	{
		wrfprintf(stderr, "The screen buffers (%zu pixels) could not be allocated\n", pixels);
		return 0;
	}
	sfb_pixels = pixels;
	return pixels;
}

int screen_buffers_follow_fb(uint8_t **screen0, uint8_t **screen1, image_state_t *img)
{
	size_t need = fb_max_pixels();
	if (need <= sfb_pixels && *screen0)
		return 0;
	uint8_t *n0, *n1;
	if (!make_screen_buffers(need, &n0, &n1))
	{
		wrfprintf(stderr, "The screen buffers could not grow to %zu pixels: the window is drawn in part\n", need);
		// draw only what the old buffers hold
		if ((size_t) SCRN_W * SCRN_H > sfb_pixels)
			SCRN_H = SCRN_W > 0 ? (int) (sfb_pixels / SCRN_W) : 0;
		return -1;
	}
	if (img)
		ks_mutex_lock(&img->flip_mutex);
	free(*screen0);
	free(*screen1);
	*screen0 = n0;
	*screen1 = n1;
	sfb_pixels = need;
	if (img)
	{
		img->screen = n0;
		ks_mutex_unlock(&img->flip_mutex);
	}
	return 1;
}

