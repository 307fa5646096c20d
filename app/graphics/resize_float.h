// resize_float.h: resizing float images and a table-driven Gaussian bell.
//
//	resize_float(src, dst, 640, 480, 320, 240);	// flat src, flat dst
//	resize_float_2Din(rows, dst, w, h, nw, nh);	// src given as row pointers
//	float g = gaussianf(x);				// ~exp(-x*x), 0 from |x| = 3.1
//
// The tent resize maps output row i to source row i * (src_h - 1) / dst_h (and
// the same for columns) and weights source samples within one step (at least
// one pixel) by a tent; when both axes enlarge it is plain bilinear
// interpolation, otherwise the sum is divided by the weight sum so a constant
// stays constant. dst is zeroed first; nothing is allocated.
#pragma once

void resize_float(const float *src, float *dst, int src_w, int src_h, int dst_w, int dst_h);
void resize_float_2Din(float **src, float *dst, int src_w, int src_h, int dst_w, int dst_h);
void resize_float_nearest(const float *src, float *dst, int src_w, int src_h, int dst_w, int dst_h);	// values copied bit for bit
float gaussianf(float x);	// table of 33 values with linear interpolation
float gaussianf_(float x);	// exp(-x*x) computed directly
