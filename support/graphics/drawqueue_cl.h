// drawqueue_cl.h: the draw queue rendered on OpenCL (fb->use_drawq 1).
// drawq_run calls drawq_cl_run after compiling the frame's lists: it copies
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
#include "support/general/xyz.h"

extern const char *drawq_cl_source;	// the kernel's OpenCL C source
// 1 (default): the kernel dithers its sRGB output; 0: plain rounding, as the CPU renderer
extern int drawq_cl_dithering;

// Builds the kernel on its first call; 0 when the kernel is ready
int drawq_cl_build();
// Renders the compiled lists of the frame (after drawq_compile_lists); 0 when
// the kernel was submitted
int drawq_cl_run();
// Waits for the frame's kernel and reads the top-left dim pixels of the image
// into dst (rows pitch bytes apart, the byte order fb->srgb_order asked when
// the image was made). 0 on success.
int drawq_cl_read_frame(void *dst, int pitch, xyi_t dim);
// With GL sharing: releases the texture to GL (synchronised as fb->cl's
// interop flags say) and draws its top-left dim pixels over the window's GL
// context; the caller presents. 0 on success.
int drawq_cl_present_gl(xyi_t dim);
