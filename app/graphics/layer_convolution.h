// layer_convolution.h: the blend modes "Conv" and "ConvL" by FFT, with a cache of
// spectra and results so that re-compositing an unchanged stack does no FFT.
// Compositing (app/graphics/compositing.h) calls blend_layers_conv for each
// convolution layer and conv_cache_purge_unused at the end of every pass.
//
// Every image and every convolution result is cached under a hash of its pixels
// (and of its size): an entry used in a compositing pass lives on, and the first
// pass that does not use it frees it. The transforms run on an OpenCL GPU when
// init_opencl finds one (clFFT, conv_fft.h), else on the CPU (FFTW); a device
// failure redoes that transform on the CPU.
// Everything here runs under image_mutex inside a compositing pass, one thread at
// a time; only init_opencl may be called from anywhere.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "app/graphics/conv_fft.h"

struct conv_cache_entry_t {
	int kind;		// 1 the spectrum of one image, 2 the result of one convolution, 0 a free slot
	int used;		// set when created or found; cleared by every purge
	uint64 key1;		// the image's key; kind 2: the source's key
	uint64 key2;		// kind 2: the destination's key; kind 1: 0
	float *data;		// kind 1: padded_w * padded_h complex pairs; kind 2: as many floats, the unscaled real result
	int padded_w, padded_h;
};

extern conv_cache_entry_t *conv_cache;	// grows by 2, new entries zeroed; entries never move within it
extern size_t conv_cache_as;		// entries allocated
extern cfft_plan_t plan_2D_conv;	// the CPU plan, remade when the padded size changes
extern clctx_t clctx;			// the OpenCL context of the device transforms, opened by init_opencl
extern clfft_plan_2d_t cl_plan_2D_conv;	// the device plan, remade when the padded size changes
// 0 (default): the transforms use the OpenCL device only when it is a GPU. A
// CPU driver such as PoCL compiles clFFT's kernels for each new size on first
// use (seconds to a minute), which a convolution would wait on, and it takes
// the cores the compositing uses; 1: any device
extern int conv_device_allow_cpu;

// 0 when clctx is usable. The first call tries to open it and returns the error
// code on failure (printed); later calls return 0 or -1. A failure is final.
int init_opencl();

// The data of the first entry of kind with these keys (key2 compared for kind 2
// only) and padded size, marked used; NULL when there is none.
float *search_conv_cache(int kind, uint64 key1, uint64 key2, int padded_w, int padded_h);
// Stores a new used entry; the cache then owns data. Returns 0, or -1 when the
// cache could not grow (data is then still the caller's).
int add_conv_result_to_cache(int kind, uint64 key1, uint64 key2, float *data, int padded_w, int padded_h);

// The key of an image: the hash of its h rows of w floats, mixed with its size
// so that images of equal pixels but other shapes never share an entry.
uint64 conv_image_key(float **rows, xyi_t dim);

// The spectrum (scaled by 1/N) of the image zero-padded to padded, from the cache
// or computed and cached. NaN pixels count as 0. NULL when it cannot be computed.
float *make_or_find_fft2d_result(float **rows, uint64 hash, xyi_t dim, xyi_t padded);

// Replaces dst by its convolution by src: dst(x, y) = sum over (i, j) of
// src(i, j) dst_old(x + centre.x - i, y + centre.y - j), terms outside the image
// being 0; looped also adds the terms one width to either side, so the result
// wraps around horizontally.
void blend_layers_conv(float **src, float **dst, xyi_t dim, xyi_t centre, int looped);

// For each source pixel whose target (x + offset.x, y + offset.y) lies in dst:
// dst = (add 0) or += (add 1) src[y * src_dim.x + x] * scale. With add 0 every row
// of dst is zeroed first.
void copy_to_2D_array_offset(float *src, float **dst, xyi_t src_dim, xyi_t dst_dim, xyi_t offset, int add, float scale);
// The same from a complex source (real part of each pair), over a zeroed dst
void copy_complex_to_2D_array_offset(float *src, float **dst, xyi_t src_dim, xyi_t dst_dim, xyi_t offset);

// Frees every entry not used since the last purge, then clears every used flag
void conv_cache_purge_unused();
