// jpeg.h: decoding JPEG pictures with libjpeg-turbo.
// Baseline and progressive files, in YCbCr, RGB, grey, CMYK or YCCK, come out
// as 8-bit sRGB RGBA bytes (alpha 255), row 0 at the top: the layout stb_image
// gives for the other formats, so the picture loader treats both alike. A
// damaged, cut or oversized file prints one line saying why and gives NULL;
// libjpeg's own errors are caught, never ending the program. A file cut only
// after the scans of its whole picture gives the picture, with a line saying
// that it ends early.
//
//	xyi_t dim;
//	uint8 *rgba = load_jpeg_mem(data, size, &dim);	// free() it
//	if (rgba == NULL) ...	// a message was printed
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

// Progressive files with more scans than this are refused: real ones have a
// dozen, and each scan makes the decoder walk the whole picture again
#define JPEG_MAX_SCANS 500

uint8 *load_jpeg_mem(const uint8 *data, size_t size, xyi_t *dim);	// NULL (dim 0 x 0) on failure
