// opencl_context.cpp: contexts, cached program builds, error names and the
// frame buffer's OpenCL state (see opencl_context.h).
#include "support/opencl/opencl_context.h"
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <unistd.h>
#include <CL/cl_gl.h>
#include <CL/cl_ext.h>
#include <SDL2/SDL.h>
#include <GL/gl.h>
#include "support/general/wrappers.h"
#include "support/general/hashing.h"
#include "support/memory/buffer.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"
#include "support/fileio/file_management.h"

const char *cl_build_options = "-cl-single-precision-constant -cl-denorms-are-zero -cl-mad-enable -cl-no-signed-zeros -cl-unsafe-math-optimizations -cl-finite-math-only -cl-fast-relaxed-math";

void print_cl_error(const char *where, int code)
{
	wrfprintf(stderr, "%s failed (err %d: %s)\n", where, code, get_cl_error_string(code));
}

//==== Error names ====

const char *get_cl_error_string(int code)
{
	static const char *const core[] = {	// 0 to -19
		"CL_SUCCESS", "CL_DEVICE_NOT_FOUND", "CL_DEVICE_NOT_AVAILABLE", "CL_COMPILER_NOT_AVAILABLE",
		"CL_MEM_OBJECT_ALLOCATION_FAILURE", "CL_OUT_OF_RESOURCES", "CL_OUT_OF_HOST_MEMORY",
		"CL_PROFILING_INFO_NOT_AVAILABLE", "CL_MEM_COPY_OVERLAP", "CL_IMAGE_FORMAT_MISMATCH",
		"CL_IMAGE_FORMAT_NOT_SUPPORTED", "CL_BUILD_PROGRAM_FAILURE", "CL_MAP_FAILURE", "CL_MISALIGNED_SUB",
		"CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST", "CL_COMPILE_PROGRAM", "CL_LINKER_NOT_AVAILABLE",
		"CL_LINK_PROGRAM_FAILURE", "CL_DEVICE_PARTITION_FAILED", "CL_KERNEL_ARG_INFO_NOT_AVAILABLE",
	};
	static const char *const invalid[] = {	// -30 to -70
		"CL_INVALID_VALUE", "CL_INVALID_DEVICE_TYPE", "CL_INVALID_PLATFORM", "CL_INVALID_DEVICE",
		"CL_INVALID_CONTEXT", "CL_INVALID_QUEUE_PROPERTIES", "CL_INVALID_COMMAND_QUEUE", "CL_INVALID_HOST_PTR",
		"CL_INVALID_MEM_OBJECT", "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR", "CL_INVALID_IMAGE_SIZE",
		"CL_INVALID_SAMPLER", "CL_INVALID_BINARY", "CL_INVALID_BUILD_OPTIONS", "CL_INVALID_PROGRAM",
		"CL_INVALID_PROGRAM_EXECUTABLE", "CL_INVALID_KERNEL_NAME", "CL_INVALID_KERNEL_DEFINITION",
		"CL_INVALID_KERNEL", "CL_INVALID_ARG_INDEX", "CL_INVALID_ARG_VALUE", "CL_INVALID_ARG_SIZE",
		"CL_INVALID_KERNEL_ARGS", "CL_INVALID_WORK_DIMENSION", "CL_INVALID_WORK_GROUP_SIZE",
		"CL_INVALID_WORK_ITEM_SIZE", "CL_INVALID_GLOBAL_OFFSET", "CL_INVALID_EVENT_WAIT_LIST",
		"CL_INVALID_EVENT", "CL_INVALID_OPERATION", "CL_INVALID_GL_OBJECT", "CL_INVALID_BUFFER_SIZE",
		"CL_INVALID_MIP_LEVEL", "CL_INVALID_GLOBAL_WORK_SIZE", "CL_INVALID_PROPERTY",
		"CL_INVALID_IMAGE_DESCRIPTOR", "CL_INVALID_COMPILER_OPTIONS", "CL_INVALID_LINKER_OPTIONS",
		"CL_INVALID_DEVICE_PARTITION_COUNT", "CL_INVALID_PIPE_SIZE", "CL_INVALID_DEVICE_QUEUE",
	};
	static const char *const ext[] = {	// -1000 to -1013
		"CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR", "CL_PLATFORM_NOT_FOUND_KHR", "CL_INVALID_D3D10_DEVICE_KHR",
		"CL_INVALID_D3D10_RESOURCE_KHR", "CL_D3D10_RESOURCE_ALREADY_ACQUIRED_KHR", "CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR",
		"CL_INVALID_D3D11_DEVICE_KHR", "CL_INVALID_D3D11_RESOURCE_KHR", "CL_D3D11_RESOURCE_ALREADY_ACQUIRED_KHR",
		"CL_D3D11_RESOURCE_NOT_ACQUIRED_KHR", "CL_INVALID_D3D9_DEVICE_NV/INTEL", "CL_INVALID_D3D9_RESOURCE_NV/INTEL",
		"CL_D3D9_RESOURCE_ALREADY_ACQUIRED_NV/INTEL", "CL_D3D9_RESOURCE_NOT_ACQUIRED_NV/INTEL",
	};
	static const char *const intel[] = {	// -1092 to -1101
		"CL_EGL_RESOURCE_NOT_ACQUIRED_KHR", "CL_INVALID_EGL_OBJECT_KHR", "CL_INVALID_ACCELERATOR_INTEL",
		"CL_INVALID_ACCELERATOR_TYPE_INTEL", "CL_INVALID_ACCELERATOR_DESCRIPTOR_INTEL",
		"CL_ACCELERATOR_TYPE_NOT_SUPPORTED_INTEL", "CL_INVALID_VA_API_MEDIA_ADAPTER_INTEL",
		"CL_INVALID_VA_API_MEDIA_SURFACE_INTEL", "CL_VA_API_MEDIA_SURFACE_ALREADY_ACQUIRED_INTEL",
		"CL_VA_API_MEDIA_SURFACE_NOT_ACQUIRED_INTEL",
	};
	static const char *const clfft[] = {	// 4096 to 4104
		"CLFFT_BUGCHECK", "CLFFT_NOTIMPLEMENTED", "CLFFT_TRANSPOSED_NOTIMPLEMENTED", "CLFFT_FILE_NOT_FOUND",
		"CLFFT_FILE_CREATE_FAILURE", "CLFFT_VERSION_MISMATCH", "CLFFT_INVALID_PLAN", "CLFFT_DEVICE_NO_DOUBLE",
		"CLFFT_DEVICE_MISMATCH",
	};
	if (code <= 0 && code >= -19)
		return core[-code];
	if (code <= -30 && code >= -70)
		return invalid[-30 - code];
	if (code <= -1000 && code >= -1013)
		return ext[-1000 - code];
	if (code <= -1092 && code >= -1101)
		return intel[-1092 - code];
	if (code >= 4096 && code <= 4104)
		return clfft[code - 4096];
	if (code == -1024)
		return "clew initialisation failed";
	if (code == -9999)
		return "NVidia clEnqueueNDRangeKernel Illegal read or write to a buffer";
	return "Unknown OpenCL error";
}

//==== Contexts ====

// The first device of type on the first platform that has one
static int find_device(cl_platform_id *platforms, cl_uint np, cl_device_type type, cl_platform_id *platform, cl_device_id *device)
{
	int err = CL_DEVICE_NOT_FOUND;
	for (cl_uint i = 0; i < np; i++)
	{
		cl_uint nd = 0;
		err = clGetDeviceIDs(platforms[i], type, 1, device, &nd);
		if (err == CL_SUCCESS && nd > 0)
		{
			*platform = platforms[i];
			return 0;
		}
	}
	return err == CL_SUCCESS ? CL_DEVICE_NOT_FOUND : err;
}

int device_has_extension(cl_device_id d, const char *name)
{
	size_t size = 0;
	if (clGetDeviceInfo(d, CL_DEVICE_EXTENSIONS, 0, NULL, &size) != CL_SUCCESS || size == 0)
		return 0;
	char *s = (char *) wrcalloc(size + 1, 1);
	int found = 0;
	if (clGetDeviceInfo(d, CL_DEVICE_EXTENSIONS, size, s, NULL) == CL_SUCCESS)
	{
		size_t n = strlen(name);
		for (const char *p = strstr(s, name); p && !found; p = strstr(p + 1, name))
			found = (p == s || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0);
	}
	free(s);
	return found;
}

int init_cl_context(clctx_t *c, int share_gl)
{
	cl_platform_id platforms[16];
	cl_uint np = 0;
	int err = clGetPlatformIDs(16, platforms, &np);
	if (err == CL_SUCCESS && np == 0)
		err = CL_PLATFORM_NOT_FOUND_KHR;
	if (err)
	{
		print_cl_error("clGetPlatformIDs (in init_cl_context)", err);
		return err;
	}
	if (np > 16)
		np = 16;

	// A GPU when there is one; else any device: Debian's OpenCL driver for
	// machines without a GPU driver is PoCL, whose device is the processor,
	// and the draw queue and the convolution run on it as they would on a GPU
	cl_platform_id platform = NULL;
	err = find_device(platforms, np, CL_DEVICE_TYPE_GPU, &platform, &c->device);
	if (err)
		err = find_device(platforms, np, CL_DEVICE_TYPE_ALL, &platform, &c->device);
	if (err)
	{
		print_cl_error("clGetDeviceIDs (in init_cl_context)", err);
		return err;
	}

	// GL sharing only where the device offers it: a device without
	// cl_khr_gl_sharing (PoCL's, for one) refuses the GL properties, and a
	// plain context still renders, into an image that the flip reads back
	c->context = NULL;
	if (share_gl && device_has_extension(c->device, "cl_khr_gl_sharing"))
	{
		err = init_cl_context_from_gl(c);
		if (err)
		{
			print_cl_error("init_cl_context_from_gl (in init_cl_context)", err);
			return err;
		}
	}
	// The context holds the chosen device only, not every GPU of its
	// platform: programs made in it are built for its devices, and the
	// program cache reads back one binary (CL_PROGRAM_BINARY_SIZES into a
	// single size), which fails with a second device in the context
	if (c->context == NULL)
	{
		c->context = clCreateContext(NULL, 1, &c->device, NULL, NULL, &err);
		if (err)
		{
			c->context = NULL;
			print_cl_error("clCreateContext (in init_cl_context)", err);
			return err;
		}
	}

	c->command_queue = clCreateCommandQueue(c->context, c->device, CL_QUEUE_PROFILING_ENABLE, &err);
	if (err)
	{
		print_cl_error("clCreateCommandQueue (in init_cl_context)", err);
		clReleaseContext(c->context);
		c->context = NULL;
		c->command_queue = NULL;
		return err;
	}
	return 0;
}

int init_cl_context_from_gl(clctx_t *c)
{
	// The GLX context current on this thread (SDL's, in the window): on Linux
	// sharing is asked for with the GLX context and display, the CGL share
	// group being macOS's. The context is made over c->device alone, with
	// clCreateContext, for the reason given in init_cl_context. No current
	// context leaves c->context NULL, and the caller makes a plain one.
	typedef void *(*getter_t)();
	getter_t get_ctx = (getter_t) SDL_GL_GetProcAddress("glXGetCurrentContext");
	getter_t get_dpy = (getter_t) SDL_GL_GetProcAddress("glXGetCurrentDisplay");
	void *glctx = get_ctx ? get_ctx() : NULL, *dpy = get_dpy ? get_dpy() : NULL;
	if (glctx == NULL || dpy == NULL)
		return 0;

	cl_platform_id platform = NULL;
	int err = clGetDeviceInfo(c->device, CL_DEVICE_PLATFORM, sizeof(platform), &platform, NULL);
	if (err)
		return err;
	cl_context_properties props[] = {
		CL_GL_CONTEXT_KHR, (cl_context_properties) glctx,
		CL_GLX_DISPLAY_KHR, (cl_context_properties) dpy,
		CL_CONTEXT_PLATFORM, (cl_context_properties) platform, 0 };
	c->context = clCreateContext(props, 1, &c->device, NULL, NULL, &err);
	if (err)
	{
		c->context = NULL;
		print_cl_error("clCreateContext (in init_cl_context_from_gl)", err);
	}
	return err;
}

void deinit_clctx(clctx_t *c, int with_program)
{
	if (c == NULL)
		return;
	// The record holds a reference to the event of its last kernel run:
	// releasing only the queue and the context would leak it, and leave that
	// run going while the caller goes on to free what it reads and writes.
	// So it is waited for and released. The fields are cleared so that a
	// second call, or init_fb_cl on the same record, does not release them
	// again.
	if (c->event)
	{
		clWaitForEvents(1, &c->event);
		clReleaseEvent(c->event);
	}
	c->event = NULL;
	if (with_program)
	{
		if (c->kernel)
			clReleaseKernel(c->kernel);
		if (c->program)
			clReleaseProgram(c->program);
		c->kernel = NULL;
		c->program = NULL;
	}
	if (c->command_queue)
		clReleaseCommandQueue(c->command_queue);
	if (c->context)
		clReleaseContext(c->context);
	c->command_queue = NULL;
	c->context = NULL;
}

int check_opencl()
{
	// Main thread only, like the window that asks
	static int tested = 0, good = 0;
	if (tested)
		return good;
	tested = 1;
	clctx_t c = {};
	int err = init_cl_context(&c, 0);
	if (err)
	{
		print_cl_error("check_opencl", err);
		return good = 0;
	}
	deinit_clctx(&c, 0);
	return good = 1;
}

//==== Programs ====

char *cl_get_device_string(clctx_t *c, cl_device_info param)
{
	size_t size = 0;
	if (clGetDeviceInfo(c->device, param, 0, NULL, &size) != CL_SUCCESS)
		size = 0;
	char *s = (char *) wrcalloc(size + 1, 1);
	if (size && clGetDeviceInfo(c->device, param, size, s, NULL) != CL_SUCCESS)
		s[0] = 0;
	return s;
}

uint64 cl_make_program_and_device_hash(clctx_t *c, const char *source, const char *options)
{
	static const cl_device_info params[] = { CL_DEVICE_NAME, CL_DEVICE_VERSION, CL_DRIVER_VERSION, CL_DEVICE_OPENCL_C_VERSION, CL_DEVICE_EXTENSIONS };
	buffer_t b = {};
	for (cl_device_info p : params)
	{
		char *s = cl_get_device_string(c, p);
		bufprintf(&b, "%s\n", s);
		free(s);
	}
	bufprintf(&b, "%s\n%s\n", source, options);
	uint64 h = get_buffer_hash(b.buf, b.len);
	free_buf(&b);
	return h;
}

char *make_cl_filecache_path(clctx_t *c, const char *source, const char *options)
{
	char name[64];
	snprintf(name, sizeof(name), "OpenCL cached program %llx.bin", (unsigned long long) cl_make_program_and_device_hash(c, source, options));
	return make_appdata_path("kestrolib", name, 1);
}

void check_compilation_log(clctx_t *c, cl_program p)
{
	size_t size = 0;
	if (clGetProgramBuildInfo(p, c->device, CL_PROGRAM_BUILD_LOG, 0, NULL, &size) != CL_SUCCESS)
		return;
	char *log = (char *) wrcalloc(size + 1, 1);
	if (clGetProgramBuildInfo(p, c->device, CL_PROGRAM_BUILD_LOG, size, log, NULL) == CL_SUCCESS)
		wrfprintf(stderr, "OpenCL compilation failed:\n%s\n\n", log);
	free(log);
}

int build_cl_program(clctx_t *c, cl_program *out, const char *source)
{
	int err;
	size_t len = strlen(source);
	*out = clCreateProgramWithSource(c->context, 1, &source, &len, &err);
	if (err)
	{
		*out = NULL;
		print_cl_error("clCreateProgramWithSource (in build_cl_program)", err);
		return err;
	}
	err = clBuildProgram(*out, 1, &c->device, cl_build_options, NULL, NULL);
	if (err)
	{
		check_compilation_log(c, *out);
		print_cl_error("clBuildProgram (in build_cl_program)", err);
	}
	return err;
}

// Cache file header: magic, payload length, XXH64 of the payload
static const char cache_magic[8] = { 'M', 'V', 'C', 'L', 'B', 'I', 'N', '1' };
enum { CACHE_HEADER = 24 };

static void put_le64(uint8 *p, uint64 v)
{
	for (int i = 0; i < 8; i++)
		p[i] = (uint8) (v >> (8 * i));
}

static uint64 get_le64(const uint8 *p)
{
	uint64 v = 0;
	for (int i = 0; i < 8; i++)
		v |= (uint64) p[i] << (8 * i);
	return v;
}

uint8 *cl_cache_file_wrap(const void *binary, size_t len, size_t *size)
{
	uint8 *f = (uint8 *) wrmalloc(CACHE_HEADER + len);
	memcpy(f, cache_magic, 8);
	put_le64(&f[8], len);
	put_le64(&f[16], get_buffer_hash(binary, len));
	memcpy(&f[CACHE_HEADER], binary, len);
	*size = CACHE_HEADER + len;
	return f;
}

const uint8 *cl_cache_file_check(const void *file, size_t size, size_t *len)
{
	// Some drivers end the process on a cut or damaged binary rather than
	// return an error, so nothing reaches the driver that does not check here
	const uint8 *f = (const uint8 *) file;
	const char *why = NULL;
	if (f == NULL || size < CACHE_HEADER || memcmp(f, cache_magic, 8) != 0)
		why = "no cache header";
	else if (get_le64(&f[8]) != size - CACHE_HEADER || size == CACHE_HEADER)
		why = "wrong length";
	else if (get_le64(&f[16]) != get_buffer_hash(&f[CACHE_HEADER], size - CACHE_HEADER))
		why = "wrong checksum";
	if (why)
	{
		wrfprintf(stderr, "The cached OpenCL program is not usable (%s), it is built again\n", why);
		return NULL;
	}
	*len = size - CACHE_HEADER;
	return &f[CACHE_HEADER];
}

// The program from the cache file at path, NULL when there is none usable
static cl_program load_cached_program(clctx_t *c, const char *path)
{
	if (check_file_is_readable(path) == 0)
		return NULL;
	size_t size = 0, len = 0;
	void *file = load_raw_file(path, &size);
	const uint8 *bin = cl_cache_file_check(file, size, &len);
	cl_program p = NULL;
	if (bin)
	{
		cl_int err = 0, status = 0;
		p = clCreateProgramWithBinary(c->context, 1, &c->device, &len, &bin, &status, &err);
		if (err != CL_SUCCESS || status != CL_SUCCESS)
		{
			wrfprintf(stderr, "clCreateProgramWithBinary() in build_cl_program_filecache() failed with ret = %s and binary_status = %s\n",
				get_cl_error_string(err), get_cl_error_string(status));
			if (p)
				clReleaseProgram(p);
			p = NULL;
		}
	}
	free(file);
	return p;
}

static int save_program_binary(cl_program p, const char *path)
{
	size_t size = 0;
	int err = clGetProgramInfo(p, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, NULL);
	if (err == CL_SUCCESS && size == 0)
		return 0;	// nothing to keep: the next run builds from source again
	uint8 *bin = err ? NULL : (uint8 *) wrcalloc(size + 1, 1);
	if (err == CL_SUCCESS)
		err = clGetProgramInfo(p, CL_PROGRAM_BINARIES, sizeof(bin), &bin, NULL);
	if (err)
	{
		free(bin);
		print_cl_error("clGetProgramInfo (in build_cl_program_filecache)", err);
		return err;
	}
	size_t fsize = 0;
	uint8 *file = cl_cache_file_wrap(bin, size, &fsize);
	if (path && save_raw_file(path, "wb", file, fsize) == 0)
		wrfprintf(stderr, "build_cl_program_filecache(): couldn't save the program cache %s\n", path);
	free(file);
	free(bin);
	return 0;
}

int build_cl_program_filecache(clctx_t *c, cl_program *out, const char *source)
{
	char *path = make_cl_filecache_path(c, source, cl_build_options);
	int err = 0;
	*out = path ? load_cached_program(c, path) : NULL;
	if (*out)
	{
		err = clBuildProgram(*out, 1, &c->device, cl_build_options, NULL, NULL);
		if (err == CL_SUCCESS)
		{
			free(path);
			return 0;
		}
		// A cached program that no longer builds would be loaded again on
		// every run: it goes, and the source is built in its place
		wrfprintf(stderr, "The cached OpenCL program %s didn't build (err %d: %s), it is built again\n", path, err, get_cl_error_string(err));
		clReleaseProgram(*out);
		*out = NULL;
	}
	if (path && check_file_is_readable(path))
		unlink(path);

	size_t len = strlen(source);
	*out = clCreateProgramWithSource(c->context, 1, &source, &len, &err);
	if (err)
	{
		*out = NULL;
		print_cl_error("clCreateProgramWithSource (in build_cl_program_filecache)", err);
		free(path);
		return err;
	}
	err = clBuildProgram(*out, 1, &c->device, cl_build_options, NULL, NULL);
	if (err)
	{
		check_compilation_log(c, *out);
		print_cl_error("clBuildProgram (in build_cl_program_filecache)", err);
		free(path);
		return err;
	}
	err = save_program_binary(*out, path);
	free(path);
	return err;
}

int create_cl_kernel(clctx_t *c, cl_program p, cl_kernel *out, const char *name)
{
	int err;
	*out = clCreateKernel(p, name, &err);
	if (err)
	{
		*out = NULL;
		check_compilation_log(c, p);
	}
	return err;
}

int zero_cl_mem(clctx_t *c, cl_mem buf, size_t size)
{
	// A fill's size must be a whole number of patterns: the 4-byte zero
	// covers the whole words, and a 1-byte zero the 1 to 3 bytes after them,
	// which the word fill alone would leave as they were
	const cl_uint zero = 0;
	const size_t words = size & ~(size_t) 3;
	int err = words ? clEnqueueFillBuffer(c->command_queue, buf, &zero, sizeof(zero), 0, words, 0, NULL, NULL) : CL_SUCCESS;
	if (err == CL_SUCCESS && words < size)
		err = clEnqueueFillBuffer(c->command_queue, buf, &zero, 1, words, size - words, 0, NULL, NULL);
	if (err)
		print_cl_error("clEnqueueFillBuffer (in zero_cl_mem)", err);
	return err;
}

//==== Forwarders ====

cl_int clFinish_wrap(cl_command_queue q) { return clFinish(q); }
cl_int clFlush_wrap(cl_command_queue q) { return clFlush(q); }
cl_int clWaitForEvents_wrap(cl_uint n, const cl_event *events) { return clWaitForEvents(n, events); }
cl_int clReleaseEvent_wrap(cl_event e) { return clReleaseEvent(e); }
cl_int clGetEventProfilingInfo_wrap(cl_event e, cl_profiling_info param, size_t size, void *value, size_t *size_ret) { return clGetEventProfilingInfo(e, param, size, value, size_ret); }
cl_int clEnqueueWriteBuffer_wrap(cl_command_queue q, cl_mem buf, cl_bool blocking, size_t offset, size_t size, const void *ptr, cl_uint n_wait, const cl_event *wait, cl_event *event) { return clEnqueueWriteBuffer(q, buf, blocking, offset, size, ptr, n_wait, wait, event); }
cl_int clEnqueueReadBuffer_wrap(cl_command_queue q, cl_mem buf, cl_bool blocking, size_t offset, size_t size, void *ptr, cl_uint n_wait, const cl_event *wait, cl_event *event) { return clEnqueueReadBuffer(q, buf, blocking, offset, size, ptr, n_wait, wait, event); }
cl_int clSetKernelArg_wrap(cl_kernel k, cl_uint index, size_t size, const void *value) { return clSetKernelArg(k, index, size, value); }
cl_int clEnqueueNDRangeKernel_wrap(cl_command_queue q, cl_kernel k, cl_uint dim, const size_t *offset, const size_t *global, const size_t *local, cl_uint n_wait, const cl_event *wait, cl_event *event) { return clEnqueueNDRangeKernel(q, k, dim, offset, global, local, n_wait, wait, event); }
cl_int clEnqueueAcquireGLObjects_wrap(cl_command_queue q, cl_uint n, const cl_mem *objects, cl_uint n_wait, const cl_event *wait, cl_event *event) { return clEnqueueAcquireGLObjects(q, n, objects, n_wait, wait, event); }
cl_int clEnqueueReleaseGLObjects_wrap(cl_command_queue q, cl_uint n, const cl_mem *objects, cl_uint n_wait, const cl_event *wait, cl_event *event) { return clEnqueueReleaseGLObjects(q, n, objects, n_wait, wait, event); }
