// cl_queue_fb.h: a frame buffer of a test's own in OpenCL queue mode, made
// the thread's current one with its queue allocated, and its end.
#pragma once
#include <cstdlib>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/framebuffer_cl.h"
#include "opencl_test_env.h"

// *cl_ready = 1 when the OpenCL state could be made
inline framebuffer_t *open_cl_queue_fb(xyi_t dim, int *cl_ready)
{
	opencl_test_data_home();
	framebuffer_t *f = fb = init_framebuffer(dim, dim, IMAGE_USE_SRGB);
	fb->use_drawq = 1;
	fb->srgb_order = 0;
	*cl_ready = init_fb_cl() == 0;
	drawq_alloc();
	return f;
}

inline void close_cl_queue_fb(framebuffer_t *f)
{
	drawq_free();
	data_cl_free();
	deinit_fb_cl();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}
