// window.h: the SDL window, its renderer and streaming texture, and presenting frames.
// The program draws every frame itself into fb (graphics/framebuffer.h) and
// shows it here.
//
//	sdl_graphics_init_autosize("Title", SDL_WINDOW_RESIZABLE, 0);
//	every frame:
//		sdl_handle_window_resize(&zc);
//		... draw into fb ...
//		sdl_flip_fb();			// or sdl_flip_fb_srgb(picture) for a composed picture
//	sdl_quit_actions();
//
// The frame buffer's use_drawq chooses how a frame reaches the window:
// direct drawing (0) converts fb's raster into a streaming texture of SDL's
// software renderer; the OpenCL draw queue (1) presents the frame its kernel
// rendered into a GL texture shared with SDL's OpenGL renderer (or read back
// into the streaming texture where the device can't share); the CPU draw
// queue (2) renders into the locked streaming texture. In both queue modes a
// flip presents the frame queued by the flip before and queues this one. A
// queue mode the machine can't run falls back with a message (OpenCL to the
// CPU queue or to direct drawing, the CPU queue to direct drawing).
// The frame raster is made for the largest window the displays allow and
// grows if the window ever gets larger still. The renderer presents with
// vertical sync where the display has it (Xvfb has none: frames then go out
// as they come). Audio is started by the audio output, not here.
#pragma once
#include <SDL2/SDL.h>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

struct zoom_t;

// The window made where it stays, in the usable area of display (the screen
// less the panels a desktop keeps), at sdl_window_rect_in_area: it is never
// shown anywhere else first
void sdl_graphics_init_autosize(const char *title, uint32_t window_flags, int display);
void sdl_graphics_init_full(const char *title, xyi_t dim, int mode_arg, uint32_t window_flags);	// dim, centred
// The draw-queue mode (fb's use_drawq) the window can use for mode: mode
// itself, or 0 (direct drawing) with the reason on stderr when the OpenCL
// queue has no context (opencl_ok 0) or the CPU queue a processor without
// SSSE3 or SSE4.1 (cpu_ok 0)
int sdl_usable_drawq_mode(int mode, int opencl_ok, int cpu_ok);
// The window's least size, w x h: a window smaller now grows to it (its next
// sdl_handle_window_resize tells the change); 0 for either keeps that side's
void sdl_window_min_size_set(int w, int h);
int sdl_handle_window_resize(zoom_t *zc);	// 1 when the size changed; a window made smaller than its minimum size is set back to it
void sdl_flip_fb();
void sdl_flip_fb_srgb(const srgb_t *image);	// image of the window's size
// The same image shown again where only the n rectangles (inclusive corners,
// window pixels, clipped to it) changed since the last flip of either kind:
// only they are converted and uploaded into the texture, which keeps the
// rest. No rectangle shows the last picture again.
void sdl_flip_fb_srgb_rects(const srgb_t *image, const recti_t *rects, int n);
int sdl_toggle_borderless_fullscreen();		// the new fullscreen flag
void sdl_quit_actions();

SDL_Rect make_sdl_rect(int x, int y, int w, int h);
SDL_Rect recti_to_sdl_rect(recti_t r);
recti_t sdl_get_window_rect(SDL_Window *window);
void sdl_set_window_rect(SDL_Window *window, recti_t r);
xyi_t sdl_get_display_dim(int display);		// (-1, -1) on failure
recti_t sdl_get_display_rect(int display);	// zero rectangle on failure
recti_t sdl_get_display_usable_rect(int display);
recti_t sdl_screen_max_window_rect();		// bounds of the origin and every display
xyi_t sdl_screen_max_window_size();
int sdl_find_point_within_display(xyi_t p);	// -1 when none
int sdl_get_window_cur_display();		// display sharing the largest area with fb's window
int sdl_is_window_maximised(SDL_Window *window);
// Sizes in pixels of the decorations the window manager draws around the window
struct sdl_window_border_t
{
	int top, left, bottom, right;
};
// The window's border sizes (SDL_GetWindowBordersSize); all 0, with SDL's
// reason on stderr, for no window or a video driver that can't tell
sdl_window_border_t sdl_get_window_border(SDL_Window *window);
// The inside of the autosized window in area (a display's usable area) with
// its border around it: what the border leaves, less 16 pixels in width and
// 46 in height, centred in it; at least 1 x 1 pixel
recti_t sdl_window_rect_in_area(recti_t area, sdl_window_border_t border);
int sdl_get_window_hz(SDL_Window *window);	// 0 when unknown
// Waits until about one refresh period after start_ms; returns the ms waited (negative: late)
int sdl_vsync_sleep(SDL_Window *window, uint32_t start_ms);
int vsync_wait_ms(int hz, uint32_t elapsed_ms);	// the wait sdl_vsync_sleep computes; hz 0 counts as 60

// An OpenGL context for the window, with GLEW initialised (a GLEW failure is
// reported and the context kept); NULL with a message when none can be made.
// The caller destroys it with SDL_GL_DeleteContext.
SDL_GLContext init_sdl_gl(SDL_Window *window);

// 1 when the renderer draws on the processor: SDL's software renderer, or an
// OpenGL one on Mesa's llvmpipe, softpipe or swrast
int sdl_renderer_is_software(SDL_Renderer *renderer);
int get_sdl_renderer_index(const char *name);	// -1 when SDL has no render driver of that name
int get_sdl_opengl_renderer_index();		// "opengl", else "opengles2", else -1, with a message
void sdl_print_sdl_version();			// compiled and linked versions on standard output
void sdl_box_printf(const char *title, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void sdl_init_audio_not_wasapi();		// restarts audio on the first driver not named "wasapi"
