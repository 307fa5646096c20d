// image_processing.h: whole-image operations on float images and rasters.
// A separable gaussian blur renormalised at the edges (a flat image stays flat),
// a box downscale of float rasters, bilinear reads and a per-pixel loop.
//
//	gaussian_blur(img, img, dim, 4, 2.0);	// in place is fine
//	image_pixel_process_arg1f(IMAGE_USE_FRGB, (pixel_func_arg1f_t) pixel_mul_by_ratio, r, 0.5f);
#pragma once
#include "support/general/xyz.h"
#include "support/graphics/raster.h"

typedef void (*pixel_func_t)(const frgb_t *in, frgb_t *out);
typedef void (*pixel_func_arg1f_t)(const frgb_t *in, frgb_t *out, float arg);

void gaussian_blur(const float *in, float *out, xyi_t dim, int channels, double radius);
void image_downscale_fast_box(raster_t *out, xyi_t ratio, int mode, raster_t in);
frgb_t get_raster_pixel_bilinear_frgb(raster_t r, xy_t pos);
void get_pixel_bilinear_double(double *result, const double *image, xyi_t dim, int stride, int channels, xy_t pos);

// Loops over the frgb plane (mode bit 4) and the lrgb plane (bit 2). Linear
// 16-bit pixels go through the float pixel functions as frgb and back.
void image_pixel_process_arg0(int mode, pixel_func_t f, raster_t r);
void image_pixel_process_arg1f(int mode, pixel_func_arg1f_t f, raster_t r, float arg);

void pixel_invert_linear(const frgb_t *in, frgb_t *out);
void pixel_alpha_to_grey(const frgb_t *in, frgb_t *out);
void pixel_mul_by_own_alpha(const frgb_t *in, frgb_t *out);
void pixel_mul_by_ratio(const frgb_t *in, frgb_t *out, float ratio);
