// picture.h: picture files into rasters with the planes a caller asks for.
// TIFF and FITS go through our own readers, JPEG through libjpeg-turbo
// (jpeg.h), everything else (PNG, BMP, GIF, PSD, TGA, HDR...) through
// stb_image, which is never handed JPEG data. The format is told by the
// file's bytes, not its name. mode is a raster_mode_t bit set: every plane
// whose bit is set is filled; the others stay NULL.
//
//	raster_t r = load_image_lib(NULL, "pic.png", IMAGE_USE_SRGB);
//	if (r.dim.x == 0) ...	// a message was printed
//	free_raster(&r);
//
// Saving goes by extension: save_image writes float TIFF, PNG, JPEG or BMP,
// always through a temporary file renamed over the target.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/graphics/raster.h"
#include "support/graphics/mipmap.h"
#include "support/memory/buffer.h"

typedef void (*image_loader_func_t)(raster_t *out, const uint8 *data, size_t size, int mode);

// Largest picture stb_image or libjpeg is asked to decode (width * height)
#define PICTURE_MAX_PIXELS ((size_t) 1 << 26)

int check_data_is_jpeg(const uint8 *data, size_t size);	// starts with FF D8 FF

raster_t load_image_lib(image_loader_func_t loader, const char *path, int mode);
void load_image_mem_lib(raster_t *out, image_loader_func_t loader, const uint8 *data, size_t size, int mode);
void load_image_mem_builtin(raster_t *out, const uint8 *data, size_t size, int mode);
void load_image_mem_libstb_image(raster_t *out, const uint8 *data, size_t size, int mode);	// refuses JPEG data
void load_image_mem_libjpeg(raster_t *out, const uint8 *data, size_t size, int mode);
void load_image_mem_libjpeg_if_possible(raster_t *out, const uint8 *data, size_t size, int mode);	// JPEG data through libjpeg, the rest through the built-in dispatch
raster_t load_image_from_http_lib(const char *url, int mode);	// no network loading: an empty raster
// The picture as tiled mipmaps of the plane of mode's lowest bit; empty when
// the file can't be read or has no such plane
mipmap_t load_mipmap_lib(image_loader_func_t loader, const char *path, int mode);
mipmap_t load_mipmap_from_http_lib(const char *url, int mode);	// no network loading: an empty mipmap
raster_t load_file_tiles_to_raster(const char *dir, const char *name_format, int swap, int mode);
raster_t take_desktop_screenshot();	// no screen capture here: empty
void win_reorder_screenshot_pixels(raster_t *r);	// swaps red and blue, turns the picture upside down

// Plane conversions: each makes the planes of mode (zeroed first) from src
void convert_image_srgb8_fullarg(raster_t *r, const srgb_t *src, int mode, int drop_srgb);
void convert_image_srgb16(raster_t *r, const uint16 *src, int mode);	// 16-bit sRGB RGBA
void convert_image_frgb(raster_t *r, const frgb_t *src, int mode);
void convert_image_to_srgb(srgb_t *dst, raster_t r);
void convert_image_to_frgb(frgb_t *dst, raster_t r);
void convert_image_to_srgb16(raster_t r, uint16 *dst, int mode, int channels);	// the plane mode names, channels (1..4) 16-bit sRGB values a pixel

// Saving
int save_image(const char *path, int jpeg_quality, raster_t r);	// 0 for an unknown extension or a failure
int save_image_srgb_libstb(const char *path, int jpeg_quality, raster_t r);
int save_raster_bmp(const char *path, raster_t r);	// 24-bit BMP of our own; 1 when written
buffer_t make_raster_bmp(raster_t r);	// the bytes save_raster_bmp writes
