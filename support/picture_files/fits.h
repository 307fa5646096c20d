// fits.h: reading FITS astronomical pictures.
// The header is a text of keyword cards; NAXIS1, NAXIS2, BITPIX, BZERO, BSCALE,
// DATAMIN and DATAMAX are taken from their first occurrence in it. Samples are
// big-endian, of BITPIX 8 (unsigned), 16, 32 or 64 (signed integers), -32 or
// -64 (floats); other kinds are refused with a message. The physical value
// BZERO + BSCALE * sample is normalised to (v - DATAMIN) / (DATAMAX - DATAMIN),
// or without that range to v over the physical value of the type's largest
// integer (floats as they are). The samples start at the 2880-byte block after
// the END card; a file not padded to its block keeps its samples at the first
// non-space byte after " END ". The first stored row is the bottom row.
//
//	xyi_t dim; int ch = 1;
//	float *p = load_fts_mem(data, size, &dim, &ch);	// NULL when it isn't usable
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/graphics/raster.h"

int is_file_fts_mem(const uint8 *data, size_t size);
// The keyword readers take the size of what they search, as a file's bytes
// end with no terminating zero; the reader hands them the header alone, so
// sample bytes that happen to spell a keyword are never taken for it
int fts_read_int(const uint8 *data, size_t size, const char *keyword);	// -1 when absent
double fts_read_double(const uint8 *data, size_t size, const char *keyword);	// NaN when absent
float *load_fts_mem(const uint8 *data, size_t size, xyi_t *dim, int *channels);	// channels below 1 become 1
raster_t load_fts_mem_raster(const uint8 *data, size_t size);	// 4-channel frgb raster, empty on failure
