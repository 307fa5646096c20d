// fits.h: reading FITS astronomical pictures.
// The header is a text of keyword cards; NAXIS1, NAXIS2, BITPIX, DATAMIN and
// DATAMAX are taken from their first occurrence. Samples (big-endian signed 16
// or 32-bit integers) start at the first non-space byte after " END " and are
// normalised to (v - DATAMIN) / (DATAMAX - DATAMIN), first stored row on top.
//
//	xyi_t dim; int ch = 1;
//	float *p = load_fts_mem(data, size, &dim, &ch);	// NULL when it isn't usable
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/graphics/raster.h"

int is_file_fts_mem(const uint8 *data, size_t size);
int fts_read_int(const uint8 *data, size_t size, const char *keyword);	// -1 when absent
double fts_read_double(const uint8 *data, size_t size, const char *keyword);	// NaN when absent
float *load_fts_mem(const uint8 *data, size_t size, xyi_t *dim, int *channels);	// channels below 1 become 1
raster_t load_fts_mem_raster(const uint8 *data, size_t size);	// 4-channel frgb raster, empty on failure
