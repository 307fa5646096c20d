// opencl_context.h: the OpenCL context record and the calls that open one.
// This build links no OpenCL loader, so no context ever opens: init_cl_context
// reports "no platform", check_opencl says 0 and init_fb_cl does nothing. The
// callers take their CPU paths (the layer convolution its FFTW transforms,
// the window the direct drawing or the CPU draw queue).
//
//	clctx_t ctx = {};
//	int err = init_cl_context(&ctx, 0);
//	if (err) fprintf(stderr, "%s\n", get_cl_error_string(err));
#pragma once

struct clctx_t {
	int opened;	// always 0 here
};
enum {
	CL_SUCCESS_CODE = 0,
	CL_DEVICE_NOT_FOUND_CODE = -1,
	CL_PLATFORM_NOT_FOUND_KHR_CODE = -1001,
};

// Opens an OpenCL context (gl_sharing 1 shares with OpenGL). Returns 0 on
// success, else an OpenCL error code: here always "no platform".
int init_cl_context(clctx_t *ctx, int gl_sharing);
const char *get_cl_error_string(int code);	// the name of an OpenCL error code, "CL_UNKNOWN_ERROR" for others
int check_opencl();		// 1 when an OpenCL context can be made
void init_fb_cl();		// the frame buffer's context shared with OpenGL; nothing without OpenCL
