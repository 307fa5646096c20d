// conv_fft.h: complex FFTs of 1D and 2D arrays for the layer convolution, with
// the copies between real and complex buffers and element-wise products.
// Complex values are interleaved (real, imaginary); a 2D array is row-major with
// rows of n.x complex values. The forward transform is scaled by 1/N (N the
// number of points) and the backward one is not, so forward then backward gives
// back the input:
//
//	cfft_plan_t plan = {};		// zeroed = no plan; kept by the caller
//	float *spec = NULL; size_t spec_as = 0;
//	cfft_2D_r2c_padded_fft(&plan, img, 4, (void **) &spec, 4, &spec_as, dim, padded);
//	... work on the padded.x * padded.y complex values of spec ...
//	cfft_2D_c2r_full_ifft(&plan, spec, 4, real_out, 4, padded);
//
// The transforms run on FFTW's complex DFT, in single precision (elem_size 4,
// what every caller in this program passes) or double precision (elem_size 8,
// FFTW's double library). A plan is made for the precision of the buffer it
// transforms (the destination of the r2c functions, the source of the c2r
// ones), on the first transform of its size, and remade when the size or the
// precision changes; planning is made safe against the engine's own FFTW
// planning on other threads. Buffers of the copy and product functions may be
// of either precision, converted as needed. One plan record is used by one
// thread at a time.
//
// The device side runs the same 2D transforms through clFFT on an OpenCL
// context (opencl/opencl_context.h), scaled the same way. Its functions
// return 0 or the OpenCL or clFFT status; on a failure the host data is as it
// was (for one exception see clfft_2d), so the caller can transform it on the
// CPU instead (fft2d_device_or_cpu does both). clFFT is set up on the first device plan and kept set up while
// any plan lives; device calls are serialised by one lock.
//
//	clfft_plan_2d_t cl = {};
//	fft2d_device_or_cpu(&clctx, &cl, &plan, data, n, 0);	// device, else FFTW
//	clfft_free_plan(&cl);
#pragma once
#include <cstddef>
#include "support/general/xyz.h"
#include "support/opencl/opencl_context.h"
#include <clFFT.h>

// Switches on the planner locks of FFTW's single- and double-precision
// libraries. Call once at start-up, before other threads plan; the first plan
// made here also calls it.
void cfft_init();

// FFTW plans, not FFTPACK 5.1's work arrays: Debian has no FFTPACK 5.1 (see conv_fft.cpp)
struct cfft_plan_t {
	size_t elem_size;	// 4 single precision, 8 double (0 = no plan)
	int n_x, n_y;		// the transform size; n_y = 1 for a 1D plan
	void *fwd, *bwd;	// FFTW plans (fftwf_plan, or fftw_plan for elem_size 8) made on the first transform, for buffers aligned as planned
	void *fwd_u, *bwd_u;	// the same for buffers of another alignment, made when one comes
	int align;		// FFTW's alignment of the buffer the plans were made for
};

// A plan of elem_size 4 (float) or 8 (double); another size leaves no plan, with a message
void cfft_1D_create_plan(cfft_plan_t *p, int n, size_t elem_size);	// a 1D plan of n points (nothing for n 0)
void cfft_2D_create_plan(cfft_plan_t *p, xyi_t n, size_t elem_size);	// a 2D plan of n.x by n.y points
void cfft_plan_free(cfft_plan_t *p);	// frees the plans and zeroes the record; nothing for NULL

// In-place transforms, forward scaled by 1/N. Return 0, or -1 when p or data
// is NULL or p holds no usable plan (the data is then untouched).
int cfft_1D(cfft_plan_t *p, void *data, int backward);
int cfft_2D(cfft_plan_t *p, void *data, int backward);

// Grows *dst to padded.x * padded.y complex values (alloc_enough2, ratio 1),
// zeroes all of it, then puts src[y][x] (src_dim.x values a row) into the real
// part of element (x, y) for the src_dim area. Returns 0, -1 when the buffer
// could not grow or src_dim exceeds padded.
int cfft_copy_r2c_pad(void *src, size_t src_elem, void **dst, size_t dst_elem, size_t *dst_alloc, xyi_t src_dim, xyi_t padded);
// dst[i] = real part of src[i] for the dim.x * dim.y elements
void cfft_copy_c2r(void *src, size_t src_elem, void *dst, size_t dst_elem, xyi_t dim);

// Forward transform in place of n complex values, the plan remade for (n, 1) when needed
int cfft_1D_c2c_fft(cfft_plan_t *p, void *data, size_t elem_size, int n);
// Real src of n_src values zero-padded into the complex *dst of n_padded values, then transformed forward
int cfft_1D_r2c_padded_fft(cfft_plan_t *p, void *src, size_t src_elem, void **dst, size_t dst_elem, size_t *dst_alloc, int n_src, int n_padded);
// The same in 2D: the plan is remade when its size is not padded
int cfft_2D_r2c_padded_fft(cfft_plan_t *p, void *src, size_t src_elem, void **dst, size_t dst_elem, size_t *dst_alloc, xyi_t src_dim, xyi_t padded);
// Backward transform in place on the complex src (overwritten), then its real parts into dst
int cfft_1D_c2r_full_ifft(cfft_plan_t *p, void *src, size_t src_elem, void *dst, size_t dst_elem, int n);
int cfft_2D_c2r_full_ifft(cfft_plan_t *p, void *src, size_t src_elem, void *dst, size_t dst_elem, xyi_t dim);

// One complex product, out = a * b (out may be a or b)
void cfft_complex_mul_f(const float *a, const float *b, float *out);
void cfft_complex_mul_d(const double *a, const double *b, double *out);
// out[i] = a[i] * b[i] as complex numbers for the dim.x * dim.y elements
void cfft_complex_mul_2D_f(const float *a, const float *b, float *out, xyi_t dim);
void cfft_complex_mul_2D_d(const double *a, const double *b, double *out, xyi_t dim);


// Device side (clFFT)
struct clfft_plan_2d_t {
	int n_x, n_y;			// the transform size, 0 = no plan
	clfftPlanHandle plan;
	cl_mem data_buf;		// n_x * n_y complex floats on the device
	cl_mem tmp_buf;			// the plan's temporary buffer, or NULL
};

// state 1 sets clFFT up, 0 tears it down (refused while plans exist); 0 or the status
int clfft_setup(int state);
void print_clfft_version();	// "clFFT v%d.%d.%d" on standard output
int clfft_make_plan_2d(clctx_t *ctx, clfft_plan_2d_t *p, xyi_t n, int precision, int in_layout, int out_layout, int location);
int clfft_make_plan_1d(clctx_t *ctx, clfftPlanHandle *h, int n, int precision, int in_layout, int out_layout, int location, cl_mem *tmp);
int clfft_create_tmpbuf(clctx_t *ctx, clfftPlanHandle h, cl_mem *tmp);
void clfft_free_plan(clfft_plan_2d_t *p);	// buffers and plan; the record zeroed
// Remakes p as a single-precision, interleaved, in-place plan when its size is not n
int clfft_update_plan_2d(clctx_t *ctx, clfft_plan_2d_t *p, xyi_t n);
// In-place 2D transform of the n.x * n.y complex floats of data on the device,
// forward (scaled 1/N) or backward. On a failure data is unchanged, but for
// a clFinish that fails after the read back was queued.
int clfft_2d(clctx_t *ctx, clfft_plan_2d_t *p, float *data, xyi_t n, int backward);
// A 1D real transform between device buffers, forward (n reals to n/2 + 1
// complex) or backward (direction 1); the plan is made and destroyed here
int clfft_1d_selfcontained(clctx_t *ctx, cl_mem in, cl_mem out, int direction, int n);
// The same from and to host arrays (n floats in and n + 2 out forward, the reverse backward)
int clfft_1d_selfcontained_local(clctx_t *ctx, float *in, float *out, int direction, int n);

// The 2D transform on the device when ctx has a context, else (or when the
// device fails) on the CPU with cpu_plan (remade for n when needed). 0, or
// the CPU transform's -1.
int fft2d_device_or_cpu(clctx_t *ctx, clfft_plan_2d_t *dev_plan, cfft_plan_t *cpu_plan, float *data, xyi_t n, int backward);
