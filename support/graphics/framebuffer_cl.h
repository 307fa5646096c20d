// framebuffer_cl.h: the frame buffer's OpenCL state for the OpenCL draw queue
// (fb->use_drawq 1): its context (opencl/opencl_context.h), the device copy of
// the data mirror (graphics/data_cl.h) and the image the kernel draws into,
// shared with a GL texture when the device can.
//
//	if (fb->use_drawq == 1 && init_fb_cl() != 0)	// once the window's GL context exists
//		... fall back to the CPU queue ...
//	cl_make_srgb_tex();	// again when fb->maxdim grows
//	deinit_fb_cl();		// when the window closes
//
// Main thread only (the thread that draws into fb).
#pragma once
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/opencl/opencl_context.h"

// The frame buffer's OpenCL state (fb->cl), made by init_fb_cl. The kernel
// writes cl_srgb, an RGBA8 image of the frame buffer's maxdim rounded up to
// whole work-groups of 16 pixels (the kernel's range is rounded up so). With GL sharing
// the image is the GL texture gl_tex; without it (PoCL, most CPU drivers) it
// is a plain image that the flip reads back (drawq_cl_read_frame).
struct fb_cl_t
{
	int cl_interop_user_sync;	// the device prefers that the program synchronises GL and CL
	int cl_finish_before_gl;	// the flip finishes the CL queue before GL draws the texture
	int gl_finish_before_cl;	// drawq_run finishes GL before the kernel writes the texture
	int cl_acquire_each_frame;	// the texture is acquired and released around every kernel run
	int gl_sharing;			// 1 when cl_srgb is made from gl_tex
	cl_mem cl_srgb;			// the kernel's output image
	unsigned gl_tex;		// the GL texture with GL sharing, else 0
	xyi_t image_dim;		// size of cl_srgb in pixels
	cl_mem data_cl;			// the device copy of fb->data_cl_host (graphics/data_cl.h)
	clctx_t clctx;
	int build_tried;		// 1 once drawq_run tried to build the kernel (never retried)
};

// The frame buffer's OpenCL state
// (Re)makes fb->cl for the OpenCL draw queue: a context (GL-sharing when the
// device can), and the output image (cl_make_srgb_tex). Returns 0, or the
// failing code with everything released, so that the window falls back.
int init_fb_cl();
int cl_make_srgb_tex();		// fb->cl->cl_srgb of fb->maxdim in whole work-groups
void deinit_fb_cl();		// releases everything of fb->cl and frees it
void init_framebuffer_cl(const clctx_t *src);	// copies src into fb->cl when it has no queue yet
