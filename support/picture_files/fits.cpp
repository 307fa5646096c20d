#include "support/picture_files/fits.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include "support/general/wrappers.h"
#include "support/picture_files/tiff.h"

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

// Where the samples start: FITS pads its header with spaces to a 2880-byte
// block, so in a file that reaches past that block they start at the block
// after the END card, whatever their first byte is. Files that aren't padded
// keep the older rule: the first byte after " END " that isn't a space.
// 0 when there is no END or nothing follows it.
static size_t fts_data_start(const uint8 *data, size_t size)
{
	for (size_t card = 0; card + 80 <= size; card += 80)
		if (memcmp(&data[card], "END ", 4) == 0 || (memcmp(&data[card], "END", 3) == 0 && card + 80 == size))
		{
			size_t block = (card / 2880 + 1) * 2880;
			if (block < size)
				return block;
			break;
		}
	const uint8 *end = (const uint8 *) memmem(data, size, " END ", 5);
	if (end == NULL)
		return 0;
	size_t start = end - data + 5;
	while (start < size && data[start] == ' ')
		start++;
	return start < size ? start : 0;
}

// One big-endian sample of BITPIX as a double: 8 is unsigned, 16, 32 and 64
// are two's complement, -32 and -64 IEEE floats. Every kind the FITS standard
// has is read: files of 8-bit, 64-bit and float samples are common (ImageMagick
// writes them), and reading only 16 and 32 would give them as pictures of
// zeros with no word.
static double fts_sample(const uint8 *p, int bitpix)
{
	uint64 u = 0;
	int bytes = abs(bitpix) / 8;
	for (int i = 0; i < bytes; i++)
		u = u << 8 | p[i];
	switch (bitpix)
	{
		case 8: return (double) u;
		case 16: return (double) (int16) u;
		case 32: return (double) (int32) u;
		case 64: return (double) (int64) u;
		case -32: { uint32 w = (uint32) u; float f; memcpy(&f, &w, 4); return f; }
		case -64: { double d; memcpy(&d, &u, 8); return d; }
	}
	return 0.;
}

// The stored value that is full white when the header gives no data range:
// the largest value of an integer type, 1 for floats
static double fts_type_max(int bitpix)
{
	switch (bitpix)
	{
		case 8: return 255.;
		case 16: return 32767.;
		case 32: return 2147483647.;
		case 64: return 9223372036854775807.;
	}
	return 1.;
}

float *load_fts_mem(const uint8 *data, size_t size, xyi_t *dim, int *channels)
{
	*dim = xyi(0, 0);
	if (data == NULL)
		return NULL;
	size_t start = fts_data_start(data, size);
	if (start == 0)
		return NULL;

	// NAXIS 0 is a header with no image after it (the data, if any, is in
	// extensions, which aren't read): the NAXISn values it may still carry
	// don't describe samples
	int naxis = fts_read_int(data, start, "NAXIS ");
	if (naxis == 0)
	{
		wrfprintf(stderr, "FITS file holds no image in its primary header (NAXIS = 0); extensions are not read\n");
		return NULL;
	}
	int w = fts_read_int(data, start, "NAXIS1"), h = fts_read_int(data, start, "NAXIS2");
	int bitpix = fts_read_int(data, start, "BITPIX");
	if (w <= 0 || h <= 0)
	{
		wrfprintf(stderr, "FITS file has invalid dimensions %d x %d\n", w, h);
		return NULL;
	}
	if ((size_t) w * h > TIFF_MAX_PIXELS)
	{
		wrfprintf(stderr, "FITS picture of %d x %d pixels is too large\n", w, h);
		return NULL;
	}
	if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64)
	{
		wrfprintf(stderr, "FITS samples of BITPIX %d are not supported\n", bitpix);
		return NULL;
	}
	if (*channels < 1)
		*channels = 1;
	if (*channels > 4)
		*channels = 4;	// the channel conversion makes at most RGBA

	// Physical values are BZERO + BSCALE * stored: unsigned 16-bit data is
	// stored signed with BZERO 32768, so without it the darker half of such
	// a picture read as negative. DATAMIN and DATAMAX, when both given, are
	// physical values mapped to 0 and 1. Without them, 0 is black and the
	// physical value of the type's largest stored value is white: the two
	// keywords are optional in FITS and many writers leave them out, and
	// such files would read as NaN pixels, a picture of nothing.
	double bzero = fts_read_double(data, start, "BZERO"), bscale = fts_read_double(data, start, "BSCALE");
	if (!std::isfinite(bzero))
		bzero = 0.;
	if (!std::isfinite(bscale) || bscale == 0.)
		bscale = 1.;
	double dmin = fts_read_double(data, start, "DATAMIN"), dmax = fts_read_double(data, start, "DATAMAX");
	if (!std::isfinite(dmin) || !std::isfinite(dmax) || dmax < dmin)
	{
		dmin = 0.;
		dmax = bzero + bscale * fts_type_max(bitpix);
		if (bitpix < 0 || dmax <= 0.)
			dmax = 1.;
	}
	// A flat picture (DATAMAX = DATAMIN) maps to 0 rather than to infinities.
	// The scale is computed in double: in single precision the range of
	// 32-bit and 64-bit samples loses its low digits, and a narrow range far
	// from 0 (DATAMIN 16777216, DATAMAX 16777217) becomes 0 and its pixels
	// infinities.
	double s = dmax == dmin ? 0. : 1. / (dmax - dmin);

	// FITS stores its picture from the bottom row up (y counts upwards, as
	// ImageMagick and the astronomers' viewers take it), so the first stored
	// row is the bottom one: taken as the top, every picture would come out
	// upside down. Samples the file is too short to hold read as DATAMIN.
	int bytes = abs(bitpix) / 8;
	float *out = (float *) wrcalloc((size_t) w * h * *channels, sizeof(float));
	*dim = xyi(w, h);
	for (int y = 0; y < h; y++)
	{
		float *row = &out[(size_t) (h - 1 - y) * w * *channels];
		for (int x = 0; x < w; x++)
		{
			size_t pos = start + ((size_t) y * w + x) * bytes;
			double v = dmin;
			if (pos < size && size - pos >= (size_t) bytes)
				v = bzero + bscale * fts_sample(&data[pos], bitpix);
			float pv = (float) ((v - dmin) * s);
			image_float_channel_conversion(&pv, 1, &row[x * *channels], *channels);
		}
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
