// drawqueue_cl.h: the draw queue rendered on OpenCL (fb->use_drawq 1).
// drawq_run calls drawq_cl_begin_frame first, then drawq_cl_run after
// compiling the frame's lists: it copies
// the queue arrays into the data table, uploads the dirty part of the data
// mirror, and runs draw_queue_srgb_kernel over the window into fb->cl->cl_srgb,
// one work-item per pixel in 16 x 16 groups. The kernel of frame n runs while
// frame n + 1 is drawn; drawq_cl_run waits for it before the next upload.
// The flip then shows the image: drawq_cl_read_frame reads it into the
// window's streaming texture (devices without GL sharing), or the GL texture
// it was made from is drawn.
//
//	init_fb_cl();			// once the window exists (graphics/framebuffer_cl.h)
//	drawq_alloc();
//	... drawing ...
//	drawq_run();			// compiles, drawq_cl_run, resets
//	drawq_cl_read_frame(pixels, pitch, xyi(fb->w, fb->h));
//
// Every OpenCL failure is printed once with its call and the frame is not
// rendered (the image keeps the previous frame); a kernel that does not build
// is never retried. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "support/general/xyz.h"

struct frame_timing_t;

extern const char *drawq_cl_source;	// the kernel's OpenCL C source
// 1 (default): the kernel dithers its sRGB output; 0: plain rounding, as the CPU renderer
extern int drawq_cl_dithering;

// Builds the kernel on its first call; 0 when the kernel is ready
int drawq_cl_build();
// The start of an OpenCL frame, before drawq_run's queue-start stamp: the
// kernel built (on the first frame), GL finished with the shared texture and
// the texture acquired when fb->cl asks for them. 0 when the kernel is ready;
// otherwise the frame is not rendered.
int drawq_cl_begin_frame();
// Renders the compiled lists of the frame (after drawq_compile_lists); 0 when
// the kernel was submitted
int drawq_cl_run();
// The render stamps of the frame whose kernel the profiling times (ns) of
// t_queued and t_end are of, into its timing record prev (NULL: none): render
// start = its submitted stamp, render end = that + (t_end - t_queued) s
void drawq_cl_stamp_render(frame_timing_t *prev, uint64_t t_queued, uint64_t t_end);
// Waits for the frame's kernel and reads the top-left dim pixels of the image
// into dst (rows pitch bytes apart, the byte order fb->srgb_order asked when
// the image was made). 0 on success.
int drawq_cl_read_frame(void *dst, int pitch, xyi_t dim);
// With GL sharing, before GL draws the texture: releases it to GL when fb->cl
// acquires it each frame, and finishes the queue when GL must wait for CL.
// 0 when both went well (or there is nothing to do), else the failing code,
// printed with its call ("clEnqueueReleaseGLObjects in sdl_flip_fb()" or
// "clFinish in sdl_flip_fb()")
int drawq_cl_release_to_gl();
// With GL sharing: draws the texture's top-left dim pixels over the window's
// GL context (after drawq_cl_release_to_gl); the caller presents. 0 on success.
int drawq_cl_present_gl(xyi_t dim);
