// framebuffer_cl.cpp: see the header.
#include "support/graphics/framebuffer_cl.h"
#include <cstdlib>
#include <CL/cl_gl.h>
#include <SDL2/SDL.h>
#include <GL/gl.h>
#include "support/general/wrappers.h"
#include "support/graphics/framebuffer.h"

// The GL calls of the shared texture, looked up in the current GL context so
// that the support library needs no GL link of its own
struct gl_calls_t
{
	void (*Enable)(GLenum);
	void (*GenTextures)(GLsizei, GLuint *);
	void (*DeleteTextures)(GLsizei, const GLuint *);
	void (*BindTexture)(GLenum, GLuint);
	void (*TexParameteri)(GLenum, GLenum, GLint);
	void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
};

static int get_gl_calls(gl_calls_t *g)
{
	g->Enable = (decltype(g->Enable)) SDL_GL_GetProcAddress("glEnable");
	g->GenTextures = (decltype(g->GenTextures)) SDL_GL_GetProcAddress("glGenTextures");
	g->DeleteTextures = (decltype(g->DeleteTextures)) SDL_GL_GetProcAddress("glDeleteTextures");
	g->BindTexture = (decltype(g->BindTexture)) SDL_GL_GetProcAddress("glBindTexture");
	g->TexParameteri = (decltype(g->TexParameteri)) SDL_GL_GetProcAddress("glTexParameteri");
	g->TexImage2D = (decltype(g->TexImage2D)) SDL_GL_GetProcAddress("glTexImage2D");
	return g->Enable && g->GenTextures && g->DeleteTextures && g->BindTexture && g->TexParameteri && g->TexImage2D;
}

// Releases the output image and its texture
static void release_srgb_tex(fb_cl_t *s)
{
	if (s->cl_srgb)
		clReleaseMemObject(s->cl_srgb);
	s->cl_srgb = NULL;
	gl_calls_t g;
	if (s->gl_tex && get_gl_calls(&g))
		g.DeleteTextures(1, &s->gl_tex);
	s->gl_tex = 0;
	s->gl_sharing = 0;
	s->cl_interop_user_sync = s->cl_finish_before_gl = s->gl_finish_before_cl = s->cl_acquire_each_frame = 0;
}

void deinit_fb_cl()
{
	fb_cl_t *s = fb->cl;
	if (s == NULL)
		return;
	if (s->clctx.command_queue)
		clFinish(s->clctx.command_queue);
	release_srgb_tex(s);
	if (s->data_cl)
		clReleaseMemObject(s->data_cl);
	s->data_cl = NULL;
	deinit_clctx(&s->clctx, 1);
	free(s);
	fb->cl = NULL;
}

// GL texture of the image's size, shared with the context
static int make_shared_tex(fb_cl_t *s)
{
	gl_calls_t g;
	if (get_gl_calls(&g) == 0)
		return CL_INVALID_GL_OBJECT;
	cl_bool user_sync = CL_FALSE;
	if (clGetDeviceInfo(s->clctx.device, CL_DEVICE_PREFERRED_INTEROP_USER_SYNC, sizeof(user_sync), &user_sync, NULL) == CL_SUCCESS)
		s->cl_interop_user_sync = user_sync != CL_FALSE;
	g.Enable(GL_TEXTURE_2D);
	g.GenTextures(1, &s->gl_tex);
	g.BindTexture(GL_TEXTURE_2D, s->gl_tex);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s->image_dim.x, s->image_dim.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);

	int err;
	s->cl_srgb = clCreateFromGLTexture(s->clctx.context, CL_MEM_WRITE_ONLY, GL_TEXTURE_2D, 0, s->gl_tex, &err);
	if (err)
	{
		s->cl_srgb = NULL;
		print_cl_error("clCreateFromGLTexture (in cl_make_srgb_tex(), for fb->cl_srgb)", err);
		return err;
	}
	s->gl_sharing = 1;
	if (s->cl_interop_user_sync)
	{
		s->cl_finish_before_gl = s->gl_finish_before_cl = s->cl_acquire_each_frame = 1;
		return 0;
	}
	err = clEnqueueAcquireGLObjects(s->clctx.command_queue, 1, &s->cl_srgb, 0, NULL, NULL);
	if (err)
	{
		print_cl_error("clEnqueueAcquireGLObjects (in cl_make_srgb_tex(), for fb->cl_srgb)", err);
		return err;
	}
	s->gl_finish_before_cl = 1;
	return 0;
}

int cl_make_srgb_tex()
{
	fb_cl_t *s = fb->cl;
	if (s == NULL || s->clctx.context == NULL)
		return CL_INVALID_CONTEXT;
	release_srgb_tex(s);
	// The kernel's range is the window rounded up to whole work-groups of 16
	// pixels a side, and the window may grow to maxdim (which the window glue
	// makes 32 pixels larger for that)
	xyi_t md = fb->maxdim;
	if (md.x < fb->w) md.x = fb->w;
	if (md.y < fb->h) md.y = fb->h;
	s->image_dim = xyi((md.x + 15) & ~15, (md.y + 15) & ~15);

	int err;
	if (s->clctx.device && device_has_extension(s->clctx.device, "cl_khr_gl_sharing"))
	{
		err = make_shared_tex(s);
		if (err == 0)
			return 0;
		// A texture that could not be shared or acquired is one the kernel
		// cannot write; rather than leave OpenCL mode without an image, the
		// plain image below renders the frames and the flip reads them back
		release_srgb_tex(s);
	}

	// No GL sharing: a plain image that the flip reads back, its bytes in the
	// order of the window's texture (srgb_order 2: b, g, r, a)
	cl_image_format format = { (cl_channel_order) (fb->srgb_order == 2 ? CL_BGRA : CL_RGBA), CL_UNORM_INT8 };
	cl_image_desc desc = {};
	desc.image_type = CL_MEM_OBJECT_IMAGE2D;
	desc.image_width = s->image_dim.x;
	desc.image_height = s->image_dim.y;
	s->cl_srgb = clCreateImage(s->clctx.context, CL_MEM_WRITE_ONLY, &format, &desc, NULL, &err);
	if (err)
	{
		s->cl_srgb = NULL;
		print_cl_error("clCreateImage (in cl_make_srgb_tex(), for fb->cl_srgb)", err);
	}
	return err;
}

int init_fb_cl()
{
	if (fb->cl)
		deinit_fb_cl();	// the kernel, program and image of the old context go with it
	fb->cl = (fb_cl_t *) wrcalloc(1, sizeof(fb_cl_t));
	int err = init_cl_context(&fb->cl->clctx, 1);
	if (err)
		print_cl_error("init_cl_context", err);
	else
		err = cl_make_srgb_tex();
	if (err)
	{
		deinit_fb_cl();
		return err;
	}
	// The device copy of the data mirror, which drawq_alloc may have made
	// before the context existed
	if (fb->data_cl_host && fb->data_cl_size)
	{
		fb->cl->data_cl = clCreateBuffer(fb->cl->clctx.context, CL_MEM_READ_WRITE, fb->data_cl_size, NULL, &err);
		const char *what = "clCreateBuffer (in init_fb_cl(), for fb->data_cl)";
		if (err == 0)
		{
			err = clEnqueueWriteBuffer(fb->cl->clctx.command_queue, fb->cl->data_cl, CL_TRUE, 0, fb->data_cl_size, fb->data_cl_host, 0, NULL, NULL);
			what = "clEnqueueWriteBuffer (in init_fb_cl(), for fb->data_cl)";
		}
		if (err)
		{
			print_cl_error(what, err);
			deinit_fb_cl();
			return err;
		}
	}
	return 0;
}

void init_framebuffer_cl(const clctx_t *src)
{
	if (fb->cl == NULL)
		fb->cl = (fb_cl_t *) wrcalloc(1, sizeof(fb_cl_t));
	if (fb->cl->clctx.command_queue == NULL)
		fb->cl->clctx = *src;
}
