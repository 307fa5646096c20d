// pnm.cpp: see pnm.h
#include "support/picture_files/pnm.h"
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/picture_files/picture.h"

// Turns Netpbm data, P1 to P6, into 16-bit RGBA samples, spread over the full 0 to 65535 range
// with opaque alpha. The signature is checked first, then the header numbers are read through one
// shared position that moves on into the samples. Sizes are bounded before anything is allocated.
// Each failure prints a line and returns NULL with dim 0 x 0; otherwise the caller frees the
// buffer.
static int pnm_space(uint8 c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int is_file_pnm_mem(const uint8 *d, size_t size)
{
	return d && size >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7' && pnm_space(d[2]);
}

// Skips white space and # comments (to the end of their line)
static void pnm_skip(const uint8 *d, size_t n, size_t *pos)
{
	while (*pos < n)
		if (pnm_space(d[*pos]))
			(*pos)++;
		else if (d[*pos] == '#')
			while (*pos < n && d[*pos] != '\n' && d[*pos] != '\r')
				(*pos)++;
		else
			break;
}

// A decimal number after white space: 1 and *v, or 0 when there are no
// digits there or the number reaches 2^31 (no sign is allowed)
static int pnm_number(const uint8 *d, size_t n, size_t *pos, uint32 *v)
{
	pnm_skip(d, n, pos);
	uint64 x = 0;
	size_t start = *pos;
	while (*pos < n && d[*pos] >= '0' && d[*pos] <= '9')
	{
		// x is below 2^31 before each step, so the 64-bit product can't overflow however many
		// digits follow.
		x = x * 10 + (d[*pos] - '0');
		if (x >= (uint64) 1 << 31)
			return 0;
		(*pos)++;
	}
	*v = (uint32) x;
	return *pos > start;
}

uint16 *load_pnm_mem(const uint8 *d, size_t n, xyi_t *dim)
{
	*dim = xyi(0, 0);
	if (is_file_pnm_mem(d, n) == 0)
	{
		wrfprintf(stderr, "Not a PNM picture\n");
		return NULL;
	}
	int kind = d[1] - '0', bitmap = kind == 1 || kind == 4, ascii = kind <= 3, colour = kind == 3 || kind == 6;
	if (kind == 7)
	{
		wrfprintf(stderr, "PAM pictures (P7) are not read\n");
		return NULL;
	}
	size_t pos = 2;
	uint32 w, h, maxv = 1;
	static const char *const names[] = {"width", "height", "maximum value"};
	uint32 *fields[] = {&w, &h, &maxv};
	for (int i = 0; i < (bitmap ? 2 : 3); i++)
		if (pnm_number(d, n, &pos, fields[i]) == 0)
		{
			size_t at = pos;
			pnm_skip(d, n, &at);
			if (at < n && d[at] == '-')
				wrfprintf(stderr, "PNM header's %s is negative\n", names[i]);
			else
				wrfprintf(stderr, "PNM header's %s is missing or not a number below 2^31\n", names[i]);
			return NULL;
		}
	if (w == 0 || h == 0)
	{
		wrfprintf(stderr, "PNM picture of %u x %u pixels has no pixels\n", w, h);
		return NULL;
	}
	if ((uint64) w * h > PICTURE_MAX_PIXELS)
	{
		wrfprintf(stderr, "Picture of %u x %u pixels is too large\n", w, h);
		return NULL;
	}
	if (maxv == 0 || maxv > 65535)
	{
		wrfprintf(stderr, "PNM maximum value %u is not between 1 and 65535\n", maxv);
		return NULL;
	}
	// Binary samples start after the one white space byte that ends the header
	if (!ascii)
		pos++;

	int chans = colour ? 3 : 1, wide = maxv > 255;
	// P4 packs eight pixels to a byte and pads each row to a whole byte: 10 pixels take 2 bytes.
	size_t row_bytes = kind == 4 ? (w + 7) / 8 : (size_t) w * chans * (wide ? 2 : 1);
	uint16 *out = (uint16 *) wrcalloc((size_t) w * h * 4, sizeof(uint16));
	// Alpha is filled in beforehand for the whole picture, so rows a short file lacks come out
	// opaque black.
	for (size_t i = 0; i < (size_t) w * h; i++)
		out[i * 4 + 3] = 65535;
	uint32 rows = 0;
	for (uint32 y = 0; y < h; y++)
	{
		// pos can be one past n when the data ends with the header; the first test keeps n - pos
		// from wrapping.
		if (!ascii && (pos > n || n - pos < row_bytes))
			break;
		int whole = 1;
		for (uint32 x = 0; x < w && whole; x++)
		{
			uint16 *o = &out[((size_t) y * w + x) * 4];
			for (int c = 0; c < chans; c++)
			{
				uint32 v = 0;
				if (kind == 4)
					v = d[pos + x / 8] >> (7 - x % 8) & 1;
				else if (kind == 1)
				{
					// P1 digits may stand without space between them, so "10" is two pixels and
					// pnm_number would misread it.
					pnm_skip(d, n, &pos);
					if (pos >= n || (d[pos] != '0' && d[pos] != '1'))
						whole = 0;
					else
						v = d[pos++] - '0';
				}
				else if (ascii)
					whole = pnm_number(d, n, &pos, &v);
				else
				{
					size_t at = pos + ((size_t) x * chans + c) * (wide ? 2 : 1);
					v = wide ? d[at] << 8 | d[at + 1] : d[at];
				}
				// Samples above maxv are clamped, then scaled with rounding: 128 of 255 gives
				// 32896.
				if (bitmap)
					v = v ? 0 : 65535;	// 1 is black
				else
					v = (uint32) (((uint64) (v < maxv ? v : maxv) * 65535 + maxv / 2) / maxv);
				if (chans == 1)
					o[0] = o[1] = o[2] = v;
				else
					o[c] = v;
			}
		}
		// A text row cut midway isn't counted, but the pixels already read from it stay in the
		// picture.
		if (!whole)
			break;
		if (!ascii)
			pos += row_bytes;
		rows++;
	}
	if (rows == 0)
	{
		wrfprintf(stderr, "PNM picture of %u x %u pixels holds no pixel data\n", w, h);
		free(out);
		return NULL;
	}
	if (rows < h)
		wrfprintf(stderr, "PNM picture ends early: %u of its %u rows were read\n", rows, h);
	*dim = xyi(w, h);
	return out;
}
