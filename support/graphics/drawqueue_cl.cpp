// drawqueue_cl.cpp: the host side of the OpenCL draw queue (see drawqueue_cl.h).
#include "support/graphics/drawqueue_cl.h"
#include <cstdint>
#include <SDL2/SDL.h>
#include "support/general/wrappers.h"
#include "support/math/rand.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/framebuffer_cl.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/frame_timing.h"

int drawq_cl_dithering = 1;

// Work-groups of 16 x 16: sectors may be 64 pixels wide, and 4096 items
// exceed what most devices take in one group
enum { DQCL_GROUP = 16 };

int drawq_cl_build()
{
	fb_cl_t *s = fb->cl;
	if (s == NULL || s->clctx.context == NULL)
		return CL_INVALID_CONTEXT;
	if (s->build_tried)
		return s->clctx.kernel ? 0 : CL_INVALID_KERNEL;
	s->build_tried = 1;
	int err = build_cl_program_filecache(&s->clctx, &s->clctx.program, drawq_cl_source);
	if (err)
	{
		print_cl_error("build_cl_program_filecache (in drawq_run)", err);
		return err;
	}
	err = create_cl_kernel(&s->clctx, s->clctx.program, &s->clctx.kernel, "draw_queue_srgb_kernel");
	if (err)
		print_cl_error("create_cl_kernel (in drawq_run)", err);
	return err;
}

// Finishes GL's work on the shared texture, through the current GL context
static void gl_finish()
{
	void (*flush)() = (void (*)()) SDL_GL_GetProcAddress("glFlush");
	void (*finish)() = (void (*)()) SDL_GL_GetProcAddress("glFinish");
	if (flush && finish)
	{
		flush();
		finish();
	}
}

void drawq_cl_stamp_render(frame_timing_t *prev, uint64_t t_queued, uint64_t t_end)
{
	if (prev == NULL)
		return;
	const double submitted = prev->t[FT_QUEUE_SUBMITTED];
	prev->t[FT_RENDER_START] = submitted;
	prev->t[FT_RENDER_END] = submitted + (double) (t_end - t_queued) * 1e-9;
}

// The previous kernel run: waited for, its profiling times read into the
// context, its event released (and forgotten, so that no later frame waits on
// or releases it again). The frame before the current one gets its render
// stamps from them.
static void collect_previous_run(fb_cl_t *s)
{
	clctx_t *c = &s->clctx;
	if (c->event == NULL)
		return;
	clWaitForEvents(1, &c->event);
	int err = clGetEventProfilingInfo(c->event, CL_PROFILING_COMMAND_QUEUED, sizeof(cl_ulong), &c->t_queued, NULL);
	err |= clGetEventProfilingInfo(c->event, CL_PROFILING_COMMAND_START, sizeof(cl_ulong), &c->t_start, NULL);
	err |= clGetEventProfilingInfo(c->event, CL_PROFILING_COMMAND_END, sizeof(cl_ulong), &c->t_end, NULL);
	clReleaseEvent(c->event);
	c->event = NULL;
	// A queue that could not give its times (profiling off, a lost device)
	// leaves those of an older run in the context: they would time this
	// frame wrongly, so its render stamps stay 0
	if (err == 0 && c->t_end >= c->t_queued)
		drawq_cl_stamp_render(frame_timing_back(1), c->t_queued, c->t_end);
}

// The three queue arrays leave the table on every path: they are copied anew
// each frame, and one left behind would be found by its address next frame
// and not copied again
static void remove_queue_arrays()
{
	cl_data_table_remove_entry_by_host_ptr(fb->drawq_data);
	cl_data_table_remove_entry_by_host_ptr(fb->sector_pos);
	cl_data_table_remove_entry_by_host_ptr(fb->entry_list);
}

static int fail(const char *where, int err)
{
	print_cl_error(where, err);
	remove_queue_arrays();
	return err ? err : CL_INVALID_VALUE;
}

int drawq_cl_begin_frame()
{
	if (drawq_cl_build())
		return CL_INVALID_KERNEL;
	fb_cl_t *s = fb->cl;
	// The GL steps only when cl_srgb is made from the GL texture: without
	// sharing the image is OpenCL's own and read back, there may be no GL
	// context to finish, and there is no GL object to acquire
	if (s->gl_sharing && s->gl_finish_before_cl)
		gl_finish();
	if (s->gl_sharing && s->cl_acquire_each_frame)
		clEnqueueAcquireGLObjects_wrap(s->clctx.command_queue, 1, &s->cl_srgb, 0, NULL, NULL);
	return 0;
}

int drawq_cl_run()
{
	fb_cl_t *s = fb->cl;
	if (fb->use_drawq != 1 || s == NULL || fb->drawq_data == NULL || fb->cl_data_table == NULL)
		return CL_INVALID_CONTEXT;
	if (drawq_cl_build())
		return CL_INVALID_KERNEL;
	clctx_t *c = &s->clctx;
	if (s->data_cl == NULL || s->cl_srgb == NULL || fb->w <= 0 || fb->h <= 0)
		return CL_INVALID_MEM_OBJECT;
	// Work-items outside the image would make the launch fail, or write
	// past the image on a driver that does not check
	if ((fb->w + DQCL_GROUP - 1) / DQCL_GROUP * DQCL_GROUP > s->image_dim.x || (fb->h + DQCL_GROUP - 1) / DQCL_GROUP * DQCL_GROUP > s->image_dim.y)
	{
		wrfprintf(stderr, "drawq_run(): the window (%d x %d) is larger than the OpenCL image (%d x %d)\n", fb->w, fb->h, s->image_dim.x, s->image_dim.y);
		return CL_INVALID_IMAGE_SIZE;
	}

	collect_previous_run(s);

	// The queue arrays into the table; their offsets are the kernel's first arguments
	cl_ulong off[3];
	off[0] = cl_add_buffer_to_data_table(fb->drawq_data, (size_t) fb->drawq_data[0] * 4, 4, NULL);
	off[1] = cl_add_buffer_to_data_table(fb->sector_pos, (size_t) fb->sector_total * 4, 4, NULL);
	off[2] = cl_add_buffer_to_data_table(fb->entry_list, (size_t) fb->entry_list_end * 4, 4, NULL);
	if (off[0] == SIZE_MAX || off[1] == SIZE_MAX || off[2] == SIZE_MAX)
	{
		remove_queue_arrays();
		return CL_MEM_OBJECT_ALLOCATION_FAILURE;
	}

	// One upload of everything written since the last one
	cl_data_table_t *t = fb->cl_data_table;
	cl_event upload = NULL;
	int err = 0;
	if (t->dirty_start < t->free_start)
		err = clEnqueueWriteBuffer(c->command_queue, s->data_cl, CL_FALSE, t->dirty_start, t->free_start - t->dirty_start,
			&fb->data_cl_host[t->dirty_start], 0, NULL, &upload);
	if (err)
		return fail("clEnqueueWriteBuffer(in drawq_run, for fb->data_cl)", err);
	t->dirty_start = t->free_start;
	remove_queue_arrays();

	cl_int randseed = (cl_int) rand_xsm32(rand_xsm32_state++);
	if (upload)
	{
		clWaitForEvents(1, &upload);
		clReleaseEvent(upload);
	}
	frame_timing_stamp(FT_DATA_UPLOADED);

	// Four arguments beyond the queue's eight: the window size, as the range
	// is rounded up to 16-pixel groups rather than to sectors and the items
	// beyond the window must not draw; the dithering switch, so that a frame
	// can be compared byte for byte with the CPU renderer's, which does not
	// dither; and data_cl's size, so that a blit whose picture does not lie
	// inside it draws nothing rather than reading past the buffer
	cl_int sector_w = fb->sector_w, sector_size = fb->sector_size, w = fb->w, h = fb->h, dither = drawq_cl_dithering;
	cl_ulong data_size = fb->data_cl_size;
	const struct { size_t size; const void *value; const char *name; } args[] = {
		{sizeof(cl_ulong), &off[0], "clSetKernelArg (in drawq_run, for drawq_data_index)"},
		{sizeof(cl_ulong), &off[1], "clSetKernelArg (in drawq_run, for sector_pos_index)"},
		{sizeof(cl_ulong), &off[2], "clSetKernelArg (in drawq_run, for entry_list_index)"},
		{sizeof(cl_mem), &s->data_cl, "clSetKernelArg (in drawq_run, for fb->data_cl)"},
		{sizeof(cl_mem), &s->cl_srgb, "clSetKernelArg (in drawq_run, for fb->cl_srgb)"},
		{sizeof(cl_int), &sector_w, "clSetKernelArg (in drawq_run, for fb->sector_w)"},
		{sizeof(cl_int), &sector_size, "clSetKernelArg (in drawq_run, for fb->sector_size)"},
		{sizeof(cl_int), &randseed, "clSetKernelArg (in drawq_run, for randseed)"},
		{sizeof(cl_int), &w, "clSetKernelArg (in drawq_run, for fb->w)"},
		{sizeof(cl_int), &h, "clSetKernelArg (in drawq_run, for fb->h)"},
		{sizeof(cl_int), &dither, "clSetKernelArg (in drawq_run, for dithering)"},
		{sizeof(cl_ulong), &data_size, "clSetKernelArg (in drawq_run, for fb->data_cl_size)"},
	};
	for (cl_uint i = 0; i < sizeof(args) / sizeof(args[0]); i++)
	{
		err = clSetKernelArg(c->kernel, i, args[i].size, args[i].value);
		if (err)
			return fail(args[i].name, err);
	}

	const size_t global[2] = {(size_t) (w + DQCL_GROUP - 1) / DQCL_GROUP * DQCL_GROUP, (size_t) (h + DQCL_GROUP - 1) / DQCL_GROUP * DQCL_GROUP};
	const size_t local[2] = {DQCL_GROUP, DQCL_GROUP};
	err = clEnqueueNDRangeKernel(c->command_queue, c->kernel, 2, NULL, global, local, 0, NULL, &c->event);
	if (err)
	{
		c->event = NULL;
		return fail("clEnqueueNDRangeKernel (in drawq_run)", err);
	}
	err = clFlush(c->command_queue);
	if (err)
		return fail("clFlush (in drawq_run)", err);
	frame_timing_stamp(FT_QUEUE_SUBMITTED);
	fb->first_flip_done = 1;
	return 0;
}

int drawq_cl_read_frame(void *dst, int pitch, xyi_t dim)
{
	fb_cl_t *s = fb->cl;
	if (s == NULL || s->cl_srgb == NULL || dst == NULL || dim.x <= 0 || dim.y <= 0 || dim.x > s->image_dim.x || dim.y > s->image_dim.y)
		return CL_INVALID_VALUE;
	if (s->gl_sharing)
		return CL_INVALID_OPERATION;	// the GL texture is drawn by GL itself
	const size_t origin[3] = {0, 0, 0}, region[3] = {(size_t) dim.x, (size_t) dim.y, 1};
	// In order after the kernel; blocking, so dst is whole on return
	int err = clEnqueueReadImage(s->clctx.command_queue, s->cl_srgb, CL_TRUE, origin, region, (size_t) pitch, 0, dst, 0, NULL, NULL);
	if (err)
		print_cl_error("clEnqueueReadImage (in drawq_cl_read_frame, for fb->cl_srgb)", err);
	return err;
}

int drawq_cl_release_to_gl()
{
	fb_cl_t *s = fb->cl;
	if (s == NULL || s->gl_sharing == 0)
		return 0;
	cl_command_queue q = s->clctx.command_queue;
	int err;
	if (s->cl_acquire_each_frame && (err = clEnqueueReleaseGLObjects_wrap(q, 1, &s->cl_srgb, 0, NULL, NULL)))
	{
		print_cl_error("clEnqueueReleaseGLObjects in sdl_flip_fb()", err);
		return err;
	}
	if (s->cl_finish_before_gl && (err = clFinish_wrap(q)))
	{
		print_cl_error("clFinish in sdl_flip_fb()", err);
		return err;
	}
	return 0;
}

int drawq_cl_present_gl(xyi_t dim)
{
	fb_cl_t *s = fb->cl;
	if (s == NULL || s->gl_sharing == 0 || s->gl_tex == 0 || dim.x <= 0 || dim.y <= 0)
		return CL_INVALID_GL_OBJECT;

	// The fixed-function calls of the window's GL context (SDL's OpenGL
	// renderer, a compatibility context), found at run time like the others
	struct {
		void (*Viewport)(int, int, int, int);
		void (*MatrixMode)(unsigned);
		void (*LoadIdentity)();
		void (*Enable)(unsigned);
		void (*BindTexture)(unsigned, unsigned);
		void (*Begin)(unsigned);
		void (*End)();
		void (*TexCoord2f)(float, float);
		void (*Vertex2f)(float, float);
	} g;
	g.Viewport = (decltype(g.Viewport)) SDL_GL_GetProcAddress("glViewport");
	g.MatrixMode = (decltype(g.MatrixMode)) SDL_GL_GetProcAddress("glMatrixMode");
	g.LoadIdentity = (decltype(g.LoadIdentity)) SDL_GL_GetProcAddress("glLoadIdentity");
	g.Enable = (decltype(g.Enable)) SDL_GL_GetProcAddress("glEnable");
	g.BindTexture = (decltype(g.BindTexture)) SDL_GL_GetProcAddress("glBindTexture");
	g.Begin = (decltype(g.Begin)) SDL_GL_GetProcAddress("glBegin");
	g.End = (decltype(g.End)) SDL_GL_GetProcAddress("glEnd");
	g.TexCoord2f = (decltype(g.TexCoord2f)) SDL_GL_GetProcAddress("glTexCoord2f");
	g.Vertex2f = (decltype(g.Vertex2f)) SDL_GL_GetProcAddress("glVertex2f");
	if (!g.Viewport || !g.MatrixMode || !g.LoadIdentity || !g.Enable || !g.BindTexture || !g.Begin || !g.End || !g.TexCoord2f || !g.Vertex2f)
		return CL_INVALID_GL_OBJECT;
	const unsigned GL_TEXTURE_2D_ = 0x0DE1, GL_PROJECTION_ = 0x1701, GL_MODELVIEW_ = 0x1700, GL_QUADS_ = 0x0007;
	const float u = (float) dim.x / s->image_dim.x, v = (float) dim.y / s->image_dim.y;
	g.Viewport(0, 0, dim.x, dim.y);
	g.MatrixMode(GL_PROJECTION_);
	g.LoadIdentity();
	g.MatrixMode(GL_MODELVIEW_);
	g.LoadIdentity();
	g.Enable(GL_TEXTURE_2D_);
	g.BindTexture(GL_TEXTURE_2D_, s->gl_tex);
	// Image row 0 is the top of the window. The window's part of the image
	// is cut out by texture coordinates over a viewport of the window's own
	// size, rather than by a viewport of the image's size shifted down until
	// its top rows fill the window: the same pixels, one texel each, and the
	// viewport left as SDL's OpenGL renderer set it, which that renderer
	// keeps a copy of and does not set again before its next drawing
	g.Begin(GL_QUADS_);
	g.TexCoord2f(0.f, 0.f);	g.Vertex2f(-1.f, 1.f);
	g.TexCoord2f(u, 0.f);	g.Vertex2f(1.f, 1.f);
	g.TexCoord2f(u, v);	g.Vertex2f(1.f, -1.f);
	g.TexCoord2f(0.f, v);	g.Vertex2f(-1.f, -1.f);
	g.End();
	return 0;
}
