/*
 * Reports OpenCL as unavailable: init_cl_context returns the no-platform code, check_opencl turns
 * that into 0, and get_cl_error_string gives callers a printable name for it.
 */
#include "support/libraries/opencl_context.h"

int init_cl_context(clctx_t *ctx, int gl_sharing)
{
	(void) gl_sharing;
	// A null ctx is accepted, since the return code alone tells the outcome.
	if (ctx)
		ctx->opened = 0;
	return CL_PLATFORM_NOT_FOUND_KHR_CODE;	// what the OpenCL loader says when no platform is installed
}

const char *get_cl_error_string(int code)
{
	switch (code)
	{
		case CL_SUCCESS_CODE:			return "CL_SUCCESS";
		case CL_DEVICE_NOT_FOUND_CODE:		return "CL_DEVICE_NOT_FOUND";
		case -2:				return "CL_DEVICE_NOT_AVAILABLE";
		case -4:				return "CL_MEM_OBJECT_ALLOCATION_FAILURE";
		case -5:				return "CL_OUT_OF_RESOURCES";
		case -6:				return "CL_OUT_OF_HOST_MEMORY";
		case -30:				return "CL_INVALID_VALUE";
		case CL_PLATFORM_NOT_FOUND_KHR_CODE:	return "CL_PLATFORM_NOT_FOUND_KHR";
	}
	return "CL_UNKNOWN_ERROR";
}

int check_opencl()
{
	clctx_t ctx = {};
	return init_cl_context(&ctx, 0) == CL_SUCCESS_CODE;
}

void init_fb_cl()
{
}
