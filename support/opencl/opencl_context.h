// opencl_context.h: OpenCL contexts, program builds with their disk cache and
// the names of OpenCL error codes. The frame buffer's OpenCL state, which the
// OpenCL draw queue (fb->use_drawq 1) draws through, is graphics/framebuffer_cl.h.
// OpenCL is reached through the ICD loader (libOpenCL), linked directly: on
// Linux every driver plugs into that one library, which reports a machine
// without drivers as having no platform, so no loader of our own that opens
// a driver's library at run time is needed. Being linked, a missing
// libOpenCL stops the program before main, so the -1024 of a loader that
// opens it at run time never arises here. A machine without any
// OpenCL driver has no platform: init_cl_context then fails with
// CL_PLATFORM_NOT_FOUND_KHR (-1001) and check_opencl says 0, which sends the
// callers down their CPU paths (the window to the CPU queue or direct drawing,
// the layer convolution to FFTW). A GPU is preferred; without one any device
// (a CPU driver such as PoCL) is taken.
//
//	clctx_t c = {};
//	if (init_cl_context(&c, 0) == 0 && build_cl_program_filecache(&c, &c.program, source) == 0)
//		create_cl_kernel(&c, c.program, &c.kernel, "name");
//	...
//	deinit_clctx(&c, 1);
//
// Program cache: one file per device, driver, source and option set, named
// "OpenCL cached program %llx.bin" in the application-data folder "kestrolib"
// (fileio/path.h). A file is a 24-byte header (the magic "MVCLBIN1", the
// payload length and the XXH64 of the payload, both 64-bit little-endian)
// followed by the program binary the driver returned. A file whose header does
// not check, or that the driver refuses or cannot build, is deleted and the
// program is built from source and saved anew (through a temporary file).
//
// Every failing call prints "%s failed (err %d: %s)\n" (the call and where,
// the code, its name) and returns the code; 0 is success.
// Threads: a clctx_t is used by one thread at a time; get_cl_error_string may
// be called from any thread.
#pragma once
#include <cstddef>
#include <CL/cl.h>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

struct clctx_t
{
	cl_device_id device;		// the device of the queue and of program builds
	cl_context context;
	cl_command_queue command_queue;	// in order, with profiling
	cl_program program;		// the draw queue's: built on its first run
	cl_kernel kernel;
	cl_event event;			// the last kernel run's, NULL when none is pending
	cl_ulong t_queued, t_start, t_end;	// profiling times (ns) of the last kernel run
};


// The build options of every program: fast maths throughout
extern const char *cl_build_options;

// Contexts
// Fills device, context and command_queue of c: the first GPU of the first
// platform that has one, else the first device of any type. share_gl 1 makes
// the context share objects with the current OpenGL context when the device
// offers cl_khr_gl_sharing (without it, or without a current GL context, the
// context is made without sharing).
int init_cl_context(clctx_t *c, int share_gl);
int init_cl_context_from_gl(clctx_t *c);	// the GL-sharing context on c->device's platform
void deinit_clctx(clctx_t *c, int with_program);	// releases what is set (kernel and program with with_program), zeroes it
int check_opencl();	// 1 when a context can be made; tested once per process
int device_has_extension(cl_device_id d, const char *name);	// 1 when the device lists the extension

// Programs
int build_cl_program(clctx_t *c, cl_program *out, const char *source);
int build_cl_program_filecache(clctx_t *c, cl_program *out, const char *source);
char *make_cl_filecache_path(clctx_t *c, const char *source, const char *options);	// new string, NULL without a home folder
uint64 cl_make_program_and_device_hash(clctx_t *c, const char *source, const char *options);
char *cl_get_device_string(clctx_t *c, cl_device_info param);	// new string ("" when the query fails)
void check_compilation_log(clctx_t *c, cl_program p);	// prints the build log
int create_cl_kernel(clctx_t *c, cl_program p, cl_kernel *out, const char *name);
int zero_cl_mem(clctx_t *c, cl_mem buf, size_t size);
const char *get_cl_error_string(int code);	// never NULL; "Unknown OpenCL error" for unknown codes
void print_cl_error(const char *where, int code);	// the common failure line

// Program cache file, exposed for its tests: wraps a binary with the header
// (new block of *size bytes), and checks one (the payload, or NULL and a
// message when the header does not match the bytes)
uint8 *cl_cache_file_wrap(const void *binary, size_t len, size_t *size);
const uint8 *cl_cache_file_check(const void *file, size_t size, size_t *len);

// Forwarders, for the calls the window glue makes
cl_int clFinish_wrap(cl_command_queue q);
cl_int clFlush_wrap(cl_command_queue q);
cl_int clWaitForEvents_wrap(cl_uint n, const cl_event *events);
cl_int clReleaseEvent_wrap(cl_event e);
cl_int clGetEventProfilingInfo_wrap(cl_event e, cl_profiling_info param, size_t size, void *value, size_t *size_ret);
cl_int clEnqueueWriteBuffer_wrap(cl_command_queue q, cl_mem buf, cl_bool blocking, size_t offset, size_t size, const void *ptr, cl_uint n_wait, const cl_event *wait, cl_event *event);
cl_int clEnqueueReadBuffer_wrap(cl_command_queue q, cl_mem buf, cl_bool blocking, size_t offset, size_t size, void *ptr, cl_uint n_wait, const cl_event *wait, cl_event *event);
cl_int clSetKernelArg_wrap(cl_kernel k, cl_uint index, size_t size, const void *value);
cl_int clEnqueueNDRangeKernel_wrap(cl_command_queue q, cl_kernel k, cl_uint dim, const size_t *offset, const size_t *global, const size_t *local, cl_uint n_wait, const cl_event *wait, cl_event *event);
cl_int clEnqueueAcquireGLObjects_wrap(cl_command_queue q, cl_uint n, const cl_mem *objects, cl_uint n_wait, const cl_event *wait, cl_event *event);
cl_int clEnqueueReleaseGLObjects_wrap(cl_command_queue q, cl_uint n, const cl_mem *objects, cl_uint n_wait, const cl_event *wait, cl_event *event);
