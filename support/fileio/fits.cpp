/*
 * Reads a FITS picture from memory into normalised floats. load_fts_mem locates the end of the
 * header, then fetches the size, sample format and value range through fts_read_int and
 * fts_read_double, which both rely on fts_find to search the raw bytes for a keyword. Samples are
 * then scaled and widened to the requested channel count, and load_fts_mem_raster wraps a
 * 4-channel result in a raster.
 */
#include "support/fileio/fits.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include "support/general/wrappers.h"
#include "support/fileio/tiff.h"

int is_file_fts_mem(const uint8 *d, size_t size)
{
	return d && size >= 9 && memcmp(d, "SIMPLE  =", 9) == 0;
}

// The text (at most one card) after the first occurrence of keyword, terminated
static int fts_find(const uint8 *data, size_t size, const char *keyword, char *out, size_t out_size)
{
	const uint8 *p = (const uint8 *) memmem(data, size, keyword, strlen(keyword));
	if (p == NULL)
		return 0;
	p += strlen(keyword);
	size_t n = size - (p - data);
	// With the callers' 81-byte buffers this keeps 80 characters plus the terminator that sscanf
	// needs, as the data itself has none.
	if (n > out_size - 1)
		n = out_size - 1;
	memcpy(out, p, n);
	out[n] = 0;
	return 1;
}

int fts_read_int(const uint8 *data, size_t size, const char *keyword)
{
	char s[81];
	int v = -1;
	// The spaces in the format match any run of blanks, even none, so "NAXIS1  =   512" gives 512.
	if (fts_find(data, size, keyword, s, sizeof s) == 0 || sscanf(s, " = %d", &v) != 1)
		return -1;
	return v;
}

double fts_read_double(const uint8 *data, size_t size, const char *keyword)
{
	char s[81];
	double v = NAN;
	if (fts_find(data, size, keyword, s, sizeof s) == 0 || sscanf(s, " = %lg", &v) != 1)
		return NAN;
	return v;
}

float *load_fts_mem(const uint8 *data, size_t size, xyi_t *dim, int *channels)
{
	*dim = xyi(0, 0);
	if (data == NULL)
		return NULL;
	const uint8 *end = (const uint8 *) memmem(data, size, " END ", 5);
	if (end == NULL)
		return NULL;
	size_t start = end - data + 5;
	while (start < size && data[start] == ' ')
		start++;
	if (start >= size)
		return NULL;

	int w = fts_read_int(data, size, "NAXIS1"), h = fts_read_int(data, size, "NAXIS2");
	int bitpix = fts_read_int(data, size, "BITPIX");
	double dmin = fts_read_double(data, size, "DATAMIN"), dmax = fts_read_double(data, size, "DATAMAX");
	if (w <= 0 || h <= 0)
	{
		wrfprintf(stderr, "FITS file has invalid dimensions %d x %d\n", w, h);
		return NULL;
	}
	// Widening w before the multiplication keeps the product from overflowing int.
	if ((size_t) w * h > TIFF_MAX_PIXELS)
	{
		wrfprintf(stderr, "FITS picture of %d x %d pixels is too large\n", w, h);
		return NULL;
	}
	// The clamped count is written back, so the caller must use *channels afterwards to step
	// through the pixels.
	if (*channels < 1)
		*channels = 1;
	if (*channels > 4)
		*channels = 4;

	// A flat picture (DATAMAX = DATAMIN) maps to 0 rather than to infinities
	float range = (float) dmax - (float) dmin;
	float s = range == 0.f ? 0.f : 1.f / range;
	int bytes = bitpix == 16 ? 2 : bitpix == 32 ? 4 : 0;
	size_t npix = (size_t) w * h;
	float *out = (float *) wrcalloc(npix * *channels, sizeof(float));
	*dim = xyi(w, h);
	// Any BITPIX other than 16 or 32 gives a picture of the right size without samples read, not
	// NULL.
	if (bytes == 0)
		return out;

	for (size_t i = 0; i < npix; i++)
	{
		size_t pos = start + i * bytes;
		// A sample beyond the end of the data keeps DATAMIN, which maps to 0.
		double v = dmin;
		if (pos < size && size - pos >= (size_t) bytes)
		{
			const uint8 *p = &data[pos];
			// The cast restores the sign: bytes FF FE make 65534, which becomes -2 as int16.
			v = bytes == 2 ? (double) (int16) (p[0] << 8 | p[1]) : (double) (int32) ((uint32) p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
		}
		float pv = (float) ((v - dmin) * s);
		image_float_channel_conversion(&pv, 1, &out[i * *channels], *channels);
	}
	return out;
}

raster_t load_fts_mem_raster(const uint8 *data, size_t size)
{
	xyi_t dim;
	int ch = 4;
	float *pix = load_fts_mem(data, size, &dim, &ch);
	if (pix == NULL)
		return make_raster_empty();
	return make_raster(pix, dim, xyi(0, 0), IMAGE_USE_FRGB);
}
