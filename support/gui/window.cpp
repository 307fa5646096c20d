#include <GL/glew.h>	// before any other OpenGL header, SDL's included
#include "support/gui/window.h"
#include "support/platform/modal_input.h"
#include "support/platform/modal_box.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/framebuffer_cl.h"
#include "support/gui/zoom.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/screen.h"
#include "support/general/time.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/drawqueue_cl.h"
#include "support/general/wrappers.h"
#include "support/general/intrinsics.h"
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <cstdarg>
#include <cstdio>

SDL_Rect make_sdl_rect(int x, int y, int w, int h)
{
	SDL_Rect r = {x, y, w, h};
	return r;
}

SDL_Rect recti_to_sdl_rect(recti_t r)
{
	int x0 = r.p0.x < r.p1.x ? r.p0.x : r.p1.x, y0 = r.p0.y < r.p1.y ? r.p0.y : r.p1.y;
	return make_sdl_rect(x0, y0, abs(r.p1.x - r.p0.x) + 1, abs(r.p1.y - r.p0.y) + 1);
}

static recti_t sdl_rect_to_recti(SDL_Rect r)
{
	return recti_t{xyi(r.x, r.y), xyi(r.x + r.w - 1, r.y + r.h - 1)};
}

recti_t sdl_get_window_rect(SDL_Window *window)
{
	SDL_Rect r{};
	SDL_GetWindowPosition(window, &r.x, &r.y);
	SDL_GetWindowSize(window, &r.w, &r.h);
	return sdl_rect_to_recti(r);
}

void sdl_set_window_rect(SDL_Window *window, recti_t r)
{
	SDL_SetWindowSize(window, r.p1.x - r.p0.x + 1, r.p1.y - r.p0.y + 1);
	SDL_SetWindowPosition(window, r.p0.x, r.p0.y);
}

xyi_t sdl_get_display_dim(int display)
{
	SDL_DisplayMode mode;
	if (SDL_GetCurrentDisplayMode(display, &mode))
		return xyi(-1, -1);
	return xyi(mode.w, mode.h);
}

recti_t sdl_get_display_rect(int display)
{
	SDL_Rect r;
	if (display < 0 || display >= SDL_GetNumVideoDisplays() || SDL_GetDisplayBounds(display, &r))
		return recti_t{};
	return sdl_rect_to_recti(r);
}

recti_t sdl_get_display_usable_rect(int display)
{
	SDL_Rect r;
	if (display < 0 || display >= SDL_GetNumVideoDisplays() || SDL_GetDisplayUsableBounds(display, &r))
		return recti_t{};
	return sdl_rect_to_recti(r);
}

recti_t sdl_screen_max_window_rect()
{
	recti_t box{};
	for (int i = 0; i < SDL_GetNumVideoDisplays(); i++)
	{
		recti_t d = sdl_get_display_rect(i);
		box.p0 = xyi(d.p0.x < box.p0.x ? d.p0.x : box.p0.x, d.p0.y < box.p0.y ? d.p0.y : box.p0.y);
		box.p1 = xyi(d.p1.x > box.p1.x ? d.p1.x : box.p1.x, d.p1.y > box.p1.y ? d.p1.y : box.p1.y);
	}
	return box;
}

xyi_t sdl_screen_max_window_size()
{
	recti_t r = sdl_screen_max_window_rect();
	return xyi(r.p1.x - r.p0.x + 1, r.p1.y - r.p0.y + 1);
}

int sdl_find_point_within_display(xyi_t p)
{
	for (int i = 0; i < SDL_GetNumVideoDisplays(); i++)
	{
		recti_t d = sdl_get_display_rect(i);
		if (p.x >= d.p0.x && p.x <= d.p1.x && p.y >= d.p0.y && p.y <= d.p1.y)
			return i;
	}
	return -1;
}

int sdl_get_window_cur_display()
{
	if (fb->window == NULL)
		return 0;
	recti_t w = sdl_get_window_rect(fb->window);
	int best = 0;
	int64 best_area = -1;
	for (int i = 0; i < SDL_GetNumVideoDisplays(); i++)
	{
		recti_t d = sdl_get_display_rect(i);
		int64 ox = (int64) (w.p1.x < d.p1.x ? w.p1.x : d.p1.x) - (w.p0.x > d.p0.x ? w.p0.x : d.p0.x) + 1;
		int64 oy = (int64) (w.p1.y < d.p1.y ? w.p1.y : d.p1.y) - (w.p0.y > d.p0.y ? w.p0.y : d.p0.y) + 1;
		int64 area = ox > 0 && oy > 0 ? ox * oy : 0;
		if (area > best_area)
		{
			best_area = area;
			best = i;
		}
	}
	return best;
}

int sdl_is_window_maximised(SDL_Window *window)
{
	return (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
}

sdl_window_border_t sdl_get_window_border(SDL_Window *window)
{
	sdl_window_border_t b = {0, 0, 0, 0};
	if (window == NULL)
	{
		wrfprintf(stderr, "sdl_get_window_border(): no window\n");
		return b;
	}
	if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right))
	{
		// SDL may have set some of the sizes before it failed
		wrfprintf(stderr, "SDL_GetWindowBordersSize failed: %s\n", SDL_GetError());
		b = sdl_window_border_t{0, 0, 0, 0};
	}
	return b;
}

recti_t sdl_window_rect_in_area(recti_t area, sdl_window_border_t border)
{
	recti_t r = {xyi(area.p0.x + border.left, area.p0.y + border.top), xyi(area.p1.x - border.right, area.p1.y - border.bottom)};
	// borders wider than the area (or a bad area) still leave a window to draw in
	if (r.p1.x < r.p0.x)
		r.p1.x = r.p0.x;
	if (r.p1.y < r.p0.y)
		r.p1.y = r.p0.y;
	// 8 pixels of margin on the left and the right, 16 above and below and 14
	// more in height, centred in what the border leaves
	const xyi_t room = xyi(r.p1.x - r.p0.x + 1, r.p1.y - r.p0.y + 1);
	const xyi_t dim = xyi(room.x > 17 ? room.x - 16 : 1, room.y > 47 ? room.y - 46 : 1);
	r.p0 = xyi(r.p0.x + (room.x - dim.x) / 2, r.p0.y + (room.y - dim.y) / 2);
	r.p1 = xyi(r.p0.x + dim.x - 1, r.p0.y + dim.y - 1);
	return r;
}

int sdl_get_window_hz(SDL_Window *window)
{
	SDL_DisplayMode mode;
	if (SDL_GetWindowDisplayMode(window, &mode))
	{
		wrfprintf(stderr, "SDL_GetWindowDisplayMode failed: %s\n", SDL_GetError());
		return 0;
	}
	return mode.refresh_rate;
}

int vsync_wait_ms(int hz, uint32_t elapsed_ms)
{
	// Some displays report a refresh rate of 0: take the common 60 Hz
	if (hz <= 0)
		hz = 60;
	return (100000 / hz - 60) / 100 - (int) elapsed_ms;
}

int sdl_vsync_sleep(SDL_Window *window, uint32_t start_ms)
{
	// Unsigned difference: correct across the 32-bit wrap of the tick count
	int wait = vsync_wait_ms(sdl_get_window_hz(window), SDL_GetTicks() - start_ms);
	if (wait > 0)
		SDL_Delay(wait);
	return wait;
}

// 1 while the texture holds no whole picture (made anew, or never filled):
// a flip of rectangles then uploads all of the image, as the rest of the
// texture has nothing of the last picture to keep
static int texture_needs_whole = 1;

static void make_texture()
{
	texture_needs_whole = 1;
	if (fb->texture)
		SDL_DestroyTexture(fb->texture);
	fb->texture = NULL;
	fb->texture_locked = 0;
	if (fb->renderer == NULL)
		return;
	fb->texture = SDL_CreateTexture(fb->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fb->w, fb->h);
	if (fb->texture == NULL)
		wrfprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
	// copied as it is, never blended: the frame's fourth byte is no alpha, and
	// the copy of the whole texture covers the whole window, so nothing is
	// cleared under it before (unlock_and_present)
	else
		SDL_SetTextureBlendMode(fb->texture, SDL_BLENDMODE_NONE);
}

static void init_window_at(const char *title, xyi_t pos, xyi_t dim, uint32_t window_flags);

int sdl_renderer_is_software(SDL_Renderer *renderer)
{
	SDL_RendererInfo info;
	if (renderer == NULL || SDL_GetRendererInfo(renderer, &info))
		return 0;
	if (info.flags & SDL_RENDERER_SOFTWARE)
		return 1;
	if (info.name == NULL || strncmp(info.name, "opengl", 6) != 0)
		return 0;
	// An OpenGL renderer on Mesa's rasterisers (what an X server without a
	// GPU, Xvfb among them, offers) draws on the processor too. Its context
	// is the current one once SDL made the renderer.
	typedef const unsigned char *(*get_string_t)(unsigned int);
	get_string_t get_string = (get_string_t) SDL_GL_GetProcAddress("glGetString");
	const char *name = get_string ? (const char *) get_string(GL_RENDERER) : NULL;
	return name && (strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "swrast") || strstr(name, "Software Rasterizer"));
}

void sdl_graphics_init_autosize(const char *title, uint32_t window_flags, int display)
{
	if (SDL_InitSubSystem(SDL_INIT_VIDEO))
	{
		wrfprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
		return;
	}
	recti_t u = sdl_get_display_usable_rect(display);
	// the border is not known before the window is shown; a window manager
	// that draws one places and maximises the window itself. Without one the
	// window stays where it is made: it is made there, never off the screen first
	recti_t r = sdl_window_rect_in_area(u, sdl_window_border_t{0, 0, 0, 0});
	xyi_t pos = r.p0, dim = xyi(r.p1.x - r.p0.x + 1, r.p1.y - r.p0.y + 1);
	if (u.p1.x <= u.p0.x || u.p1.y <= u.p0.y)
	{
		pos = xyi(SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
		dim = xyi(640, 480);	// no usable area reported
	}
	init_window_at(title, pos, dim, window_flags);
}

void sdl_graphics_init_full(const char *title, xyi_t dim, int mode_arg, uint32_t window_flags)
{
	(void) mode_arg;
	init_window_at(title, xyi(SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED), dim, window_flags);
}

// SSSE3 and SSE4.1, which the CPU draw queue's renderer is built with
static int cpu_has_queue_simd()
{
	return check_cpuinfo(CPU_HAS_SSSE3) && check_cpuinfo(CPU_HAS_SSE41);
}

int sdl_usable_drawq_mode(int mode, int opencl_ok, int cpu_ok)
{
	if (mode == 1 && !opencl_ok)
	{
		wrfprintf(stderr, "In sdl_graphics_init_full(): Cannot render using the OpenCL draw queue\n");
		return 0;
	}
	if (mode == 2 && !cpu_ok)
	{
		wrfprintf(stderr, "In sdl_graphics_init_full(): Cannot render using the software draw queue on a CPU that lacks SSSE3 or SSE4.1. Go buy a new computer, this ancient wreck is unworthy of running my code.\n");
		return 0;
	}
	return mode;
}

// The window made at pos with its size dim, where it is first shown: a window
// made elsewhere and moved would be seen in both places
static void init_window_at(const char *title, xyi_t pos, xyi_t dim, uint32_t window_flags)
{
	// Audio is not started with the window: the audio output starts it when
	// it opens its device, trying the drivers in the order the preferences
	// give. Started here, SDL_Init fails as a whole on a machine where no
	// audio driver starts (a server or a container without ALSA or
	// PulseAudio), and the program would get no window at all.
	if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO))
	{
		wrfprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
		return;
	}
	SDL_SetHint("SDL_MOUSE_DOUBLE_CLICK_RADIUS", "4");
	// The window's surface, which SDL's software renderer presents into, is
	// the video driver's own (shared memory under X), never SDL's stand-in
	// drawn by another, OpenGL, renderer
	SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

	// The OpenCL queue needs a context that can be made; the CPU queue's
	// renderer wants the processor's four-lane byte and float instructions.
	// Without its context the OpenCL mode is left for direct drawing rather
	// than kept: kept, no frame would ever be rendered and the window would
	// stay black.
	fb->use_drawq = sdl_usable_drawq_mode(fb->use_drawq, fb->use_drawq == 1 && check_opencl(), fb->use_drawq == 2 && cpu_has_queue_simd());

	xyi_t maxdim = sdl_screen_max_window_size();
	if (maxdim.x < dim.x) maxdim.x = dim.x;
	if (maxdim.y < dim.y) maxdim.y = dim.y;
	// The OpenCL kernel runs over the window rounded up to whole sectors,
	// which must stay inside the image made for maxdim
	if (fb->use_drawq == 1)
		maxdim = add_xyi(maxdim, xyi(32, 32));
	fb->maxdim = maxdim;

	// Direct drawing presents a streaming texture, which SDL's software
	// renderer shows without any OpenGL: loading a GL driver and compiling its
	// shaders for the first present would cost the start-up a second and more
	// with a software GL. The OpenCL queue shares its texture with OpenGL; an
	// SDL_RENDER_DRIVER of the environment chooses another renderer.
	if (fb->use_drawq != 1)
		SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
	const char *renderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
	int gl = renderer == NULL || SDL_strcasecmp(renderer, "software") != 0;
	// A GL renderer wants a window made for OpenGL, and SDL makes the window
	// anew for it when it was made without: a window replaced at once is seen
	// twice, and whoever looks for it may find the one that goes. A driver
	// without OpenGL (the dummy one) gets the plain window.
	fb->window = SDL_CreateWindow(title, pos.x, pos.y, dim.x, dim.y, window_flags | (gl ? SDL_WINDOW_OPENGL : 0));
	if (fb->window == NULL)
		fb->window = SDL_CreateWindow(title, pos.x, pos.y, dim.x, dim.y, window_flags);
	if (fb->window == NULL)
	{
		wrfprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
		return;
	}

	// The OpenCL queue presents its GL texture with fixed-function calls in
	// the context of SDL's OpenGL renderer, which that renderer makes itself:
	// no context of init_sdl_gl is made beside it, as the texture made in the
	// renderer's context would not exist in another one and nothing would
	// draw in the second. The calls are looked up through SDL, so GLEW isn't
	// needed either.
	const int renderer_index = fb->use_drawq == 1 ? get_sdl_opengl_renderer_index() : -1;
	fb->renderer = SDL_CreateRenderer(fb->window, renderer_index, SDL_RENDERER_PRESENTVSYNC);
	if (fb->renderer == NULL)
		wrfprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
	fb->srgb_order = 2;

	int mode = fb->r.use_frgb ? IMAGE_USE_FRGB : IMAGE_USE_LRGB;
	free_raster(&fb->r);
	fb->r = make_raster(NULL, maxdim, maxdim, mode);
	fb->r.use_frgb = mode == IMAGE_USE_FRGB;

	int w = dim.x, h = dim.y;
	SDL_GetWindowSize(fb->window, &w, &h);
	enlarge_framebuffer(xyi(w, h));
	make_texture();
	// The OpenCL queue needs its context and output image; a failure sends
	// the frame to the CPU queue (or direct drawing) like a missing driver
	if (fb->use_drawq == 1 && init_fb_cl() != 0)
	{
		wrfprintf(stderr, "In sdl_graphics_init_full(): Cannot render using the OpenCL draw queue\n");
		fb->use_drawq = cpu_has_queue_simd() ? 2 : 0;
	}
	if (fb->use_drawq)
		drawq_alloc();
}

void sdl_window_min_size_set(int w, int h)
{
	if (fb == NULL || fb->window == NULL)
		return;
	int mw = 0, mh = 0, ww, wh;
	SDL_GetWindowMinimumSize(fb->window, &mw, &mh);
	mw = w > 0 ? w : mw;
	mh = h > 0 ? h : mh;
	SDL_SetWindowMinimumSize(fb->window, mw, mh);
	SDL_GetWindowSize(fb->window, &ww, &wh);
	if (ww < mw || wh < mh)
		SDL_SetWindowSize(fb->window, ww < mw ? mw : ww, wh < mh ? mh : wh);
}

int sdl_handle_window_resize(zoom_t *zc)
{
	if (fb->window == NULL)
		return 0;
	int w, h, min_w = 0, min_h = 0;
	SDL_GetWindowSize(fb->window, &w, &h);
	// a window manager that ignores the minimum size (or none at all) may make
	// the window smaller: it is set back, and drawn at the size it is given
	SDL_GetWindowMinimumSize(fb->window, &min_w, &min_h);
	if (w < min_w || h < min_h)
	{
		w = w < min_w ? min_w : w;
		h = h < min_h ? min_h : h;
		SDL_SetWindowSize(fb->window, w, h);
	}
	if (w == fb->w && h == fb->h)
		return 0;
	// The kernel may still write the image of the old size
	if (fb->use_drawq == 1 && fb->cl && fb->cl->clctx.command_queue)
	{
		int err = clFinish_wrap(fb->cl->clctx.command_queue);
		if (err)
			print_cl_error("clFinish (in sdl_handle_window_resize())", err);
	}
	// The renderer writes into the texture that is about to be replaced
	if (fb->use_drawq == 2)
	{
		drawq_soft_finish();
		if (fb->texture_locked)
		{
			SDL_UnlockTexture(fb->texture);
			fb->texture_locked = 0;
			fb->r.srgb = NULL;
			fb->srgb_pitch = 0;
		}
	}
	const xyi_t grid_dim = fb->maxdim;

	// A window larger than the raster was made for (a display added, a window
	// manager allowing it) grows the raster instead of drawing past its end
	enlarge_framebuffer(xyi(w, h));
	if ((size_t) fb->w * fb->h > (size_t) fb->r.as)
		enlarge_framebuffer(xyi(0, 0));	// growth failed: draw nothing rather than out of bounds
	const int margin = fb->use_drawq == 1 ? 32 : 0;	// as the window was made with
	if (fb->w + margin > fb->maxdim.x) fb->maxdim.x = fb->w + margin;
	if (fb->h + margin > fb->maxdim.y) fb->maxdim.y = fb->h + margin;
	// The sector grid was made for the old maximum: a larger window needs a new one
	if (fb->use_drawq && !equal_xyi(grid_dim, fb->maxdim))
	{
		drawq_alloc();
		if (fb->use_drawq == 1)
			cl_make_srgb_tex();	// the kernel's image is made for maxdim too
	}

	// The OpenCL queue draws a GL texture of the maximum size, which a resize
	// leaves as it is; a device without GL sharing reads its frame into the
	// streaming texture, which follows the window like the other modes'
	const int cl_gl = fb->use_drawq == 1 && fb->cl && fb->cl->gl_sharing;
	if (!cl_gl)
		make_texture();
	if (fb->texture && !cl_gl)
	{
		void *pixels;
		int pitch;
		if (SDL_LockTexture(fb->texture, NULL, &pixels, &pitch) == 0)
		{
			memset(pixels, 0, (size_t) pitch * fb->h);
			SDL_UnlockTexture(fb->texture);
		}
	}
	calc_screen_limits(zc);
	return 1;
}

static int lock_texture_into_raster()
{
	if (fb->texture == NULL || fb->w <= 0 || fb->h <= 0)
		return 0;
	SDL_Rect r = make_sdl_rect(0, 0, fb->w, fb->h);
	void *pixels;
	int pitch;
	if (SDL_LockTexture(fb->texture, &r, &pixels, &pitch))
		return 0;
	fb->texture_locked = 1;
	fb->r.srgb = (srgb_t *) pixels;
	fb->srgb_pitch = pitch;
	return 1;
}

static void unlock_and_present()
{
	SDL_UnlockTexture(fb->texture);
	fb->texture_locked = 0;
	fb->r.srgb = NULL;	// the pixels belong to SDL
	fb->srgb_pitch = 0;
	// no clear: the opaque copy of the whole texture covers every pixel (a
	// clear of the window's surface was a fill of 8 MB a present at 1920 x 1080)
	SDL_RenderCopy(fb->renderer, fb->texture, NULL, NULL);
	SDL_RenderPresent(fb->renderer);
}

void sdl_flip_fb_srgb(const srgb_t *image)
{
	if (lock_texture_into_raster())
	{
		for (int y = 0; y < fb->h; y++)
			srgb_change_order(&image[(size_t) y * fb->w], (srgb_t *) ((char *) fb->r.srgb + (size_t) y * fb->srgb_pitch), fb->w, fb->srgb_order);
		unlock_and_present();
		texture_needs_whole = 0;
	}
	screen_blank();
}

void sdl_flip_fb_srgb_rects(const srgb_t *image, const recti_t *rects, int n)
{
	if (texture_needs_whole)
	{
		sdl_flip_fb_srgb(image);
		return;
	}
	if (fb->texture == NULL || fb->renderer == NULL || fb->w <= 0 || fb->h <= 0)
	{
		screen_blank();
		return;
	}
	// The texture keeps what was presented before: only the rectangles are
	// converted and uploaded, each through a lock of its own
	for (int i = 0; i < n; i++)
	{
		int x0 = rects[i].p0.x < 0 ? 0 : rects[i].p0.x, y0 = rects[i].p0.y < 0 ? 0 : rects[i].p0.y;
		int x1 = rects[i].p1.x >= fb->w ? fb->w - 1 : rects[i].p1.x, y1 = rects[i].p1.y >= fb->h ? fb->h - 1 : rects[i].p1.y;
		if (x1 < x0 || y1 < y0)
			continue;
		SDL_Rect r = make_sdl_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
		void *pixels;
		int pitch;
		if (SDL_LockTexture(fb->texture, &r, &pixels, &pitch))
			continue;
		for (int y = 0; y < r.h; y++)
			srgb_change_order(&image[(size_t) (y0 + y) * fb->w + x0], (srgb_t *) ((char *) pixels + (size_t) y * pitch), r.w, fb->srgb_order);
		SDL_UnlockTexture(fb->texture);
	}
	// the whole texture, opaque, over the whole window: nothing to clear first
	SDL_RenderCopy(fb->renderer, fb->texture, NULL, NULL);
	SDL_RenderPresent(fb->renderer);
	screen_blank();
}

// Queue mode: shows the frame rendered since the last flip (stamp 3 once it
// is on screen), then hands this frame's queue to the renderer, which stamps
// its own stages (4 to 7). 0 when an OpenCL failure ended the flip before it
// showed the frame.
static int flip_queue()
{
	const int minimised = fb->window && (SDL_GetWindowFlags(fb->window) & SDL_WINDOW_MINIMIZED);
	if (fb->use_drawq == 2 && fb->first_flip_done)
	{
		drawq_soft_finish();
		if (fb->texture_locked)
		{
			unlock_and_present();
			frame_timing_stamp(FT_ON_SCREEN);
		}
	}
	// OpenCL: the previous frame's image read into the streaming texture
	// (after its kernel, in queue order) while this frame's queue waits
	if (fb->use_drawq == 1 && fb->first_flip_done && !minimised && fb->cl && fb->cl->gl_sharing == 0 && lock_texture_into_raster())
	{
		drawq_cl_read_frame(fb->r.srgb, fb->srgb_pitch, xyi(fb->w, fb->h));
		unlock_and_present();
		frame_timing_stamp(FT_ON_SCREEN);
	}
	// With GL sharing the kernel wrote a GL texture, which GL draws itself
	if (fb->use_drawq == 1 && fb->first_flip_done && !minimised && fb->cl && fb->cl->gl_sharing && fb->renderer)
	{
		// The queue is reset all the same, so that the next frame is not
		// drawn over this one's entries
		if (drawq_cl_release_to_gl())
		{
			drawq_reinit();
			return 0;
		}
		SDL_RenderClear(fb->renderer);
		SDL_RenderFlush(fb->renderer);
		drawq_cl_present_gl(xyi(fb->w, fb->h));
		SDL_RenderPresent(fb->renderer);
		frame_timing_stamp(FT_ON_SCREEN);
	}
	if (minimised)
	{
		drawq_reinit();
		sleep_hr(0.080);
		return 1;
	}
	drawq_run();
	fb->first_flip_done = 1;
	return 1;
}

void sdl_flip_fb()
{
	// The ring is made here, on the first flip; without memory for it frames go untimed
	if (fb->timing == NULL)
		frame_timing_ring_alloc();
	frame_timing_stamp(FT_FLIP_START);
	if (fb->use_drawq)
	{
		if (flip_queue() == 0)
			return;
	}
	else
	{
		if (lock_texture_into_raster())
		{
			convert_linear_rgb_to_srgb(1);
			unlock_and_present();
			texture_needs_whole = 0;
		}
		// Direct drawing has no queue stages: their stamps follow the present
		frame_timing_stamp(FT_QUEUE_START);
		frame_timing_stamp(FT_LISTS_COMPILED);
		frame_timing_stamp(FT_QUEUE_SUBMITTED);
		frame_timing_stamp(FT_DATA_UPLOADED);
		frame_timing_stamp(FT_ON_SCREEN);
	}
	screen_blank();

	const frame_timing_t *shown = frame_timing_back(0);
	const double presented = shown ? shown->t[FT_ON_SCREEN] : 0.;
	frame_timing_advance();

	// Pacing to frame_duration after the frame was shown; 0 (nothing sets
	// another) leaves the pace to the present's vertical sync
	double sleep = fb->frame_duration - (get_time_hr() - presented);
	if (sleep > fb->frame_duration)
		sleep = fb->frame_duration;
	if (sleep > 0.)
		sleep_hr(sleep);
	frame_timing_stamp(FT_SLEEP_END);
	fb->frame_count++;
}

int sdl_toggle_borderless_fullscreen()
{
	if (fb->window == NULL)
		return fb->fullscreen;
	fb->fullscreen ^= 1;
	if (fb->fullscreen)
	{
		fb->saved_window_rect = sdl_get_window_rect(fb->window);
		SDL_SetWindowResizable(fb->window, SDL_FALSE);
		sdl_set_window_rect(fb->window, sdl_get_display_rect(sdl_get_window_cur_display()));
	}
	else
	{
		sdl_set_window_rect(fb->window, fb->saved_window_rect);
		SDL_SetWindowResizable(fb->window, SDL_TRUE);
	}
	SDL_SetWindowBordered(fb->window, SDL_TRUE);
	sdl_handle_window_resize(&zc);
	return fb->fullscreen;
}

void sdl_quit_actions()
{
	if (fb->use_drawq == 1)
		deinit_fb_cl();
	if (fb->use_drawq == 2)
	{
		drawq_soft_finish();
		if (fb->texture_locked && fb->texture)
			SDL_UnlockTexture(fb->texture);
		fb->r.srgb = NULL;
		drawq_soft_quit();
	}
	if (fb->texture)
		SDL_DestroyTexture(fb->texture);
	if (fb->renderer)
		SDL_DestroyRenderer(fb->renderer);
	if (fb->window)
		SDL_DestroyWindow(fb->window);
	fb->texture = NULL;
	fb->renderer = NULL;
	fb->window = NULL;
	fb->texture_locked = 0;
	frame_timing_ring_free();
	SDL_Quit();
}

int get_sdl_renderer_index(const char *name)
{
	int n = SDL_GetNumRenderDrivers();
	for (int i = 0; i < n; i++)
	{
		SDL_RendererInfo info;
		if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && strcmp(info.name, name) == 0)
			return i;
	}
	return -1;
}

SDL_GLContext init_sdl_gl(SDL_Window *window)
{
	SDL_GLContext ctx = window ? SDL_GL_CreateContext(window) : NULL;
	if (ctx == NULL)
	{
		wrfprintf(stderr, "OpenGL context could not be created. SDL Error: %s\n", window ? SDL_GetError() : "no window");
		return NULL;
	}

	// Core profiles hide extension entry points unless GLEW looks for them itself
	glewExperimental = GL_TRUE;
	GLenum err = glewInit();
	if (err != GLEW_OK)	// the context still serves SDL's own OpenGL renderer
		wrfprintf(stderr, "Error initializing GLEW. %s\n", (const char *) glewGetErrorString(err > 4 ? 4 : err));
	return ctx;
}

int get_sdl_opengl_renderer_index()
{
	int i = get_sdl_renderer_index("opengl");
	if (i >= 0)
		return i;
	i = get_sdl_renderer_index("opengles2");
	if (i >= 0)
	{
		wrfprintf(stderr, "OpenGL renderer not found, fell back to OpenGLES2 (in get_sdl_opengl_renderer_index())\n");
		return i;
	}
	wrfprintf(stderr, "OpenGL renderer not found, fell back to default (in get_sdl_opengl_renderer_index())\n");
	return -1;
}

void sdl_print_sdl_version()
{
	SDL_version compiled, linked;
	SDL_VERSION(&compiled);	// the headers of the build, Debian's libsdl2-dev, whatever version that is
	SDL_GetVersion(&linked);
	wrfprintf(stdout, "Compilation SDL version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
	wrfprintf(stdout, "Linked SDL version %d.%d.%d %s\n", linked.major, linked.minor, linked.patch, SDL_GetRevision());
}

void sdl_box_printf(const char *title, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	char *text = NULL;
	if (vasprintf(&text, fmt, args) < 0)
		text = NULL;
	va_end(args);
	if (text == NULL)
		return;
	modal_input_t before = modal_input_before();
	modal_box_show_simple(SDL_MESSAGEBOX_INFORMATION, title, text, fb->window);	// a TERM ends it
	modal_input_drop(&before);	// what reached the window meanwhile isn't taken later
	free(text);
}

void sdl_init_audio_not_wasapi()
{
	int n = SDL_GetNumAudioDrivers();
	for (int i = 0; i < n; i++)
	{
		const char *name = SDL_GetAudioDriver(i);
		if (name && strcmp(name, "wasapi") != 0)
		{
			SDL_AudioQuit();
			if (SDL_AudioInit(name))
				wrfprintf(stderr, "SDL_AudioInit(\"%s\") failed: %s\n", name, SDL_GetError());
			return;
		}
	}
}
