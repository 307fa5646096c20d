// framebuffer.h: the frame buffer that every drawing call draws into, and the
// per-thread drawing context.
// fb points at the current thread's frame buffer (at the main thread's fbs
// unless the thread made its own with init_tls_fb); zc is the thread's view
// (graphics/view.h). In direct mode (use_drawq 0) the primitives write fb->r: its
// l plane, or its f plane when r.use_frgb is 1, allocated for maxdim pixels.
// Each frame the window glue converts r to the screen (graphics/screen.h),
// presents it and calls screen_blank().
//
//	fb = init_framebuffer(xyi(800, 600), xyi(0, 0), IMAGE_USE_LRGB);
//	zc = init_zoom(NULL, drawing_thickness);
//	calc_screen_limits(&zc);
//
// Threads: fbs belongs to the main thread; fb and zc are thread_local, so a
// worker that draws uses its own (init_tls_fb) or does not draw.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/view.h"
#include "support/graphics/frame_timing.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

struct framebuffer_t
{
	raster_t r;		// the frame; r.dim = (w, h); r.srgb points into the locked texture while presenting
	int w, h;		// current window size in pixels
	rect_t clip;		// clip rectangle of drawing in pixels, set by calc_screen_limits
	xyi_t maxdim;		// largest frame size the planes are made for
	int use_drawq;		// 0 direct, 1 draw queue on OpenCL, 2 draw queue on a CPU thread
	int use_dqnq;		// 1 = drawing calls recorded in the no-queue ring first
	int srgb_order;		// byte order of screen pixels, as srgb_change_order's order
	int64 frame_count;	// frames presented
	SDL_Window *window;
	SDL_Renderer *renderer;
	SDL_Texture *texture;	// streaming, 32-bit b, g, r, a
	int fullscreen;
	int texture_locked;	// 1 while the texture is locked
	recti_t saved_window_rect;	// window rectangle to restore after full screen
	// Bytes from one row of r.srgb to the next while it points into the
	// locked texture; 0 means rows are packed (4*w). Set by the window glue.
	int srgb_pitch;

	// Frame timing ring (graphics/frame_timing.h), written by the window glue and the draw queue
	frame_timing_t *timing;	// the ring, made by the first sdl_flip_fb; NULL before
	int timing_as;		// records allocated
	int timing_count;	// records in the ring (FRAME_TIMING_COUNT once made)
	int timing_index;	// the current record, advanced once per presented frame
	double frame_duration;	// seconds a frame is paced to after it was shown; 0 leaves it to vertical sync

	// Host copy of the device draw data
	char *data_cl_host;
	size_t data_cl_size;	// bytes of data_cl_host
	struct cl_data_table_t *cl_data_table;	// what lies where in it (graphics/data_cl.h)

	// Draw-queue state
	int32 *drawq_data;
	int32 *sector_pos;
	int32 *entry_list;
	int32 *sector_list;
	int32 *sector_count;
	int32 *pending_bracket;
	int32 *entry_pos;	// per entry of the frame, the position of its group in sector_list
	size_t entry_pos_as;
	size_t drawq_as, sector_pos_as, entry_list_as, sector_list_as, sector_count_as, pending_bracket_as;
	int32 max_sector_count;	// 17000
	int32 entry_list_end;
	int32 sector_total;
	uint8 sector_size;	// log2 of the sector side in pixels
	int32 sector_w;		// sectors per row
	int32 entry_count;

	// The no-queue ring and its replay thread (graphics/drawqueue/drawqueue_ring.h)
	struct dqnq_ring_t *dqnq;

	// The OpenCL context, the device copy of the data mirror, the output image
	// and the GL interop flags of the OpenCL queue (graphics/framebuffer_cl.h);
	// NULL outside OpenCL mode. Behind one pointer rather than as fields here,
	// so that the OpenCL and GL headers stay out of every file that draws,
	// and a frame buffer of the other modes carries none of that state.
	struct fb_cl_t *cl;

	int first_flip_done;	// set once a queued frame was submitted
	int discard;		// 1 while minimised in a queue mode: drawing returns at once
};

extern framebuffer_t fbs;	// the main thread's frame buffer, filled by the window glue
// Both are initialised with constants, which lets every file reach them
// directly instead of through a per-thread initialisation call.
extern constinit thread_local framebuffer_t *fb;	// starts as &fbs in every thread
extern constinit thread_local zoom_t zc;	// the thread's view
extern double drawing_thickness;	// thickness copied into new views, 0.8 at start

// A new zero-filled frame buffer (caller owns it) for dim, planes made for maxdim
framebuffer_t *init_framebuffer(xyi_t dim, xyi_t maxdim, int mode);
// Gives the calling thread its own float frame buffer and a view driven by m
// (the GUI's &mouse, or NULL for a thread that only draws). The mouse is an
// argument rather than the global mouse: that lives in the GUI toolkit, a
// floor above the graphics, which may not reach up to it.
void init_tls_fb(xyi_t dim, mouse_t *m);
// A new view at zoom 1 with every derived field 0; run calc_screen_limits after
zoom_t init_zoom(mouse_t *mouse, double drawing_thickness);
// Grows fb's drawing plane for dim (ratio 1.2) when needed and sets the sizes
framebuffer_t *enlarge_framebuffer(xyi_t dim);
// Zeroes the drawing plane over w*h pixels in direct mode; nothing with a draw queue
void screen_blank();
// 1 when the bytes at p (a multiple of 8 of them) are all 0; a layer's piece
// of pixels that are all zero bytes is all transparent
bool bytes_are_zero(const void *p, size_t bytes);

// Intensity helpers of the drawing primitives
double intensity_scaling(double scale, double scale_limit);	// 0 at 0, 0.809 at 1, capped at 1
void thickness_limit(double *thickness, double *brightness, double limit);	// keeps the total light
double gaussrad(double intensity, double radius);	// where exp(-(x/radius)^2)*intensity falls to 1/5000
