/*
 * Builds, copies, clears and frees pictures made of optional pixel planes, finds planes by mode,
 * and converts single pixels between encodings. make_raster starts from make_raster_empty and puts
 * a given or zeroed block into the slot for its mode; free_raster later releases whatever slots
 * are filled. Passing a raster_t by value copies its pointers and not its pixels, so the planes
 * still have one owner and must be freed once. The pixel readers use the first plane present in
 * their own order, and conversions to integer formats clamp floats first.
 */
#include "support/graphics/raster.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/approximations/fast_float.h"
#include "support/graphics/srgb.h"
#include "support/graphics/sqrgb.h"
#include "support/graphics/data_cl.h"

int get_raster_mode_elem_size(int mode)
{
	switch (mode)
	{
		case IMAGE_USE_SRGB:	return sizeof(srgb_t);
		case IMAGE_USE_LRGB:	return sizeof(lrgb_t);
		case IMAGE_USE_FRGB:	return sizeof(frgb_t);
		case IMAGE_USE_SQRGB:	return sizeof(uint32);
		case IMAGE_USE_BUF:	return 1;
	}
	return 0;
}

raster_t make_raster_empty()
{
	// Zero initialisation alone would leave table_index naming entry 0 of the device table.
	raster_t r = {};
	r.table_index = -1;
	return r;
}

// Ownership of data passes here on every path, including the refusals, so the caller must not free
// it afterwards. A returned raster can lack its plane: bad dimensions also reset dim to 0, while
// an unknown or combined mode or a failed allocation keeps dim, so test the plane itself.
raster_t make_raster(void *data, xyi_t dim, xyi_t alloc_dim, int mode)
{
	raster_t r = make_raster_empty();
	r.dim = dim;

	// Sizes come from picture headers and window sizes, so a negative or
	// overflowing pixel count is refused here rather than wrapped
	xyi_t ad = is0_xyi(alloc_dim) ? dim : alloc_dim;
	if (dim.x < 0 || dim.y < 0 || ad.x < 0 || ad.y < 0 || (int64) ad.x * ad.y > INT32_MAX)
	{
		wrfprintf(stderr, "make_raster(): invalid dimensions %d x %d (allocated for %d x %d)\n", dim.x, dim.y, ad.x, ad.y);
		r.dim = xyi(0, 0);
		if (data)
			free(data);
		return r;
	}
	// Fits an int because of the limit above: 50000 x 50000 is 2500000000, over 2147483647, and
	// was refused.
	r.as = ad.x * ad.y;

	void **plane = get_raster_buffer_for_mode_ptr(&r, mode);
	if (plane == NULL)
	{
		free(data);	// no plane to hand it to
		return r;
	}

	// For IMAGE_USE_BUF the new block has one byte per pixel and buf_size stays 0. copy_raster and
	// blank_raster go by buf_size, so it must be set before they can see those bytes.
	if (data)
		*plane = data;
	else if (r.as > 0)
		*plane = calloc(r.as, get_raster_mode_elem_size(mode));	// NULL on failure, as documented

	return r;
}

raster_t copy_raster(raster_t r)
{
	// The struct copy carries over dim, buf_size, buf_fmt and use_frgb; the plane pointers it also
	// brings still belong to r until they are replaced below.
	raster_t c = r;
	size_t count = (size_t) r.dim.x * r.dim.y;

	// Only w*h pixels are copied, so the copy is sized for them and, being a
	// new block, is not the table's entry of the original
	c.as = count;
	c.table_index = -1;
	c.l = (lrgb_t *) copy_alloc(r.l, count * sizeof(lrgb_t));
	c.f = (frgb_t *) copy_alloc(r.f, count * sizeof(frgb_t));
	c.srgb = (srgb_t *) copy_alloc(r.srgb, count * sizeof(srgb_t));
	c.sq = (uint32 *) copy_alloc(r.sq, count * sizeof(uint32));
	c.buf = (uint8 *) copy_alloc(r.buf, r.buf_size);
	return c;
}

void blank_raster(raster_t *r, int opaque)
{
	size_t i, count = (size_t) r->dim.x * r->dim.y;

	if (r->l)	memset(r->l, 0, count * sizeof(lrgb_t));
	if (r->f)	memset(r->f, 0, count * sizeof(frgb_t));
	if (r->srgb)	memset(r->srgb, 0, count * sizeof(srgb_t));
	if (r->sq)	memset(r->sq, 0, count * sizeof(uint32));
	if (r->buf)	memset(r->buf, 0, r->buf_size);

	if (opaque == 0)
		return;

	// Only these three planes have an alpha channel to set; sq has none and the layout of buf is
	// not looked at.
	if (r->l)
		for (i = 0; i < count; i++)
			r->l[i].a = 32768;
	if (r->f)
		for (i = 0; i < count; i++)
			r->f[i].a = 1.f;
	if (r->srgb)
		for (i = 0; i < count; i++)
			r->srgb[i].a = 255;
}

static void free_plane(void *p)
{
	if (p == NULL)
		return;
	// The entry is found by address, so it is removed while the block is still allocated; once
	// freed, the same address could be given to another block.
	cl_data_table_remove_entry_by_host_ptr(p);
	free(p);
}

void free_raster(raster_t *r)
{
	if (r == NULL)
		return;
	free_plane(r->srgb);
	free_plane(r->l);
	free_plane(r->f);
	free_plane(r->sq);
	free_plane(r->buf);
	// With the pointers cleared, a second call on the same record frees nothing.
	memset(r, 0, sizeof(raster_t));
}

int get_raster_mode(raster_t r)
{
	if (r.srgb)	return IMAGE_USE_SRGB;
	if (r.l)	return IMAGE_USE_LRGB;
	if (r.f)	return IMAGE_USE_FRGB;
	if (r.sq)	return IMAGE_USE_SQRGB;
	if (r.buf)	return IMAGE_USE_BUF;
	return -1;
}

// Same order as get_raster_mode, so the slot found here is the plane of the mode reported there.
void **get_raster_buffer_ptr(raster_t *r)
{
	if (r->srgb)	return (void **) &r->srgb;
	if (r->l)	return (void **) &r->l;
	if (r->f)	return (void **) &r->f;
	if (r->sq)	return (void **) &r->sq;
	if (r->buf)	return (void **) &r->buf;
	return NULL;
}

void *get_raster_buffer(raster_t *r)
{
	void **p = get_raster_buffer_ptr(r);
	return p ? *p : NULL;
}

void *get_raster_buffer_for_mode(int mode, raster_t r)
{
	// The bit alone decides, not whether the plane exists: mode 6 (LRGB and FRGB) returns l even
	// when l is NULL and f is present.
	if (mode & IMAGE_USE_SRGB)	return r.srgb;
	if (mode & IMAGE_USE_LRGB)	return r.l;
	if (mode & IMAGE_USE_FRGB)	return r.f;
	if (mode & IMAGE_USE_SQRGB)	return r.sq;
	if (mode & IMAGE_USE_BUF)	return r.buf;
	return NULL;
}

void **get_raster_buffer_for_mode_ptr(raster_t *r, int mode)
{
	switch (mode)
	{
		case IMAGE_USE_SRGB:	return (void **) &r->srgb;
		case IMAGE_USE_LRGB:	return (void **) &r->l;
		case IMAGE_USE_FRGB:	return (void **) &r->f;
		case IMAGE_USE_SQRGB:	return (void **) &r->sq;
		case IMAGE_USE_BUF:	return (void **) &r->buf;
	}
	return NULL;
}

static inline float clamp01f(float v)
{
	// NaN goes to 0, so a broken pixel cannot index outside a table
	return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

// One channel in [0, 1] (after clamping) to an 8-bit sRGB value through the
// float-indexed table
static inline uint8 encode_fl(const int32 *lut, float v)
{
	// Table entries are the 8-bit value times 32, so adding 16 before the shift rounds to nearest:
	// 8160 gives 8176 >> 5 = 255.
	return (lsrgb_fl(lut, clamp01f(v)) + 16) >> 5;
}

srgb_t get_raster_pixel_in_srgb(raster_t r, size_t index)
{
	static const lut_t lut_fl = get_lut_lsrgb_fl();
	static const lut_t lut_l = get_lut_lsrgb();
	srgb_t s = {};
	frgb_t f;

	if (r.srgb)
		return r.srgb[index];

	if (r.f)
		f = r.f[index];
	else if (r.sq)
		f = sqrgb_to_frgb(r.sq[index]);
	else if (r.l)
	{
		// The table covers all 65536 values and levels off at 8160, so channels above 32768 give
		// 255. Alpha follows the curve too: 16384 (one half) becomes 188, which srgb_to_frgb turns
		// back into about 0.5.
		lrgb_t l = r.l[index];
		s.r = (lut_l.lut[l.r] + 16) >> 5;
		s.g = (lut_l.lut[l.g] + 16) >> 5;
		s.b = (lut_l.lut[l.b] + 16) >> 5;
		s.a = (lut_l.lut[l.a] + 16) >> 5;
		return s;
	}
	else
		return s;

	s.r = encode_fl(lut_fl.lut, f.r);
	s.g = encode_fl(lut_fl.lut, f.g);
	s.b = encode_fl(lut_fl.lut, f.b);
	s.a = encode_fl(lut_fl.lut, f.a);
	return s;
}

frgb_t get_raster_pixel_in_frgb(raster_t r, size_t index)
{
	if (r.f)
		return r.f[index];
	if (r.l)
		return lrgb_to_frgb(r.l[index]);
	if (r.sq)
		return sqrgb_to_frgb(r.sq[index]);
	if (r.srgb)
		return srgb_to_frgb(r.srgb[index]);
	// NaN tells a missing plane from a black pixel, but clamp01f turns it into 0 in later
	// conversions.
	float nan = NAN;
	return frgb_t{nan, nan, nan, nan};
}

frgb_t get_raster_pixel_in_frgb_xyi(raster_t r, xyi_t pos)
{
	// Checked before the index is formed, since x = dim.x would otherwise read the first pixel of
	// the next row. A position inside a raster without planes still gives NaN.
	if (pos.x < 0 || pos.y < 0 || pos.x >= r.dim.x || pos.y >= r.dim.y)
		return frgb_t{0.f, 0.f, 0.f, 0.f};
	return get_raster_pixel_in_frgb(r, (size_t) pos.y * r.dim.x + pos.x);
}

frgb_t lrgb_to_frgb(lrgb_t c)
{
	// Not clamped: the largest stored value, 65535, gives just under 2.0.
	const float m = 1.f / 32768.f;
	return frgb_t{c.r * m, c.g * m, c.b * m, c.a * m};
}

frgb_t srgb_to_frgb(srgb_t c)
{
	static const lut_t lut = get_lut_slrgb();
	return frgb_t{lut.flut[c.r], lut.flut[c.g], lut.flut[c.b], lut.flut[c.a]};
}

// v in [0, 1] times 32768 rounded to nearest (ties to even): adding 256 puts
// the float's last mantissa bit at 2^-15, so the low 16 bits are the result
static inline uint16 float_to_1_15(float v)
{
	float w = clamp01f(v) + 256.f;
	uint32 bits;
	memcpy(&bits, &w, 4);
	// 0.5 becomes 256.5 with bits 0x43804000, giving 16384; 1.0 gives 0x8000 = 32768. Without the
	// clamp, 2.0 would carry out of the low 16 bits and give 0.
	return bits & 0xFFFF;
}

lrgb_t frgb_to_lrgb(frgb_t c)
{
	return lrgb_t{float_to_1_15(c.r), float_to_1_15(c.g), float_to_1_15(c.b), float_to_1_15(c.a)};
}

lrgb_t frgb_to_lrgb_sse(frgb_t c)
{
	__m128 v = _mm_loadu_ps(&c.r);
	// The operand order matters: _mm_max_ps returns its second operand when either is NaN, so v
	// has to come first.
	v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f));	// a NaN lane gives 0
	v = _mm_add_ps(v, _mm_set1_ps(256.f));
	uint32 b[4];
	_mm_storeu_si128((__m128i *) b, _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0xFFFF)));
	return lrgb_t{(uint16) b[0], (uint16) b[1], (uint16) b[2], (uint16) b[3]};
}

srgb_t frgb_to_srgb(frgb_t c)
{
	srgb_t s;
	// The conversion to uint8 truncates, so the added half makes it round to nearest.
	s.r = fast_lsrgbf(clamp01f(c.r)) * 255.f + 0.5f;
	s.g = fast_lsrgbf(clamp01f(c.g)) * 255.f + 0.5f;
	s.b = fast_lsrgbf(clamp01f(c.b)) * 255.f + 0.5f;
	s.a = fast_lsrgbf(clamp01f(c.a)) * 255.f + 0.5f;
	return s;
}

frgb_t clamp_frgba(frgb_t c)
{
	return frgb_t{clamp01f(c.r), clamp01f(c.g), clamp01f(c.b), clamp01f(c.a)};
}

// in and out must not overlap, because out is filled with defaults before in is read.
void image_float_channel_conversion(const float *in, int in_chan, float *out, int out_chan)
{
	int i;

	// A plain mean, not a luminance weighting, and a fourth input channel is ignored: 0.3, 0.6,
	// 0.9 gives 0.6.
	if (in_chan >= 3 && out_chan == 1)
	{
		out[0] = (in[0] + in[1] + in[2]) * 0.33333334f;
		return;
	}

	// Defaults go in first and the copy below overwrites those the input supplies, so a fourth
	// input channel replaces this 1. One grey value 0.4 to four channels ends as 0.4, 0.4, 0.4, 1.
	if (out_chan >= 4)
		out[3] = 1.f;
	for (i = 0; i < out_chan && i < 3; i++)
		out[i] = 0.f;
	for (i = 0; i < out_chan && i < in_chan; i++)
		out[i] = in[i];

	if (in_chan <= 2 && out_chan >= 3)
		for (i = in_chan; i < 3; i++)
			out[i] = out[0];
}

// With a cache, the result and *cache share one plane, so only one of them may be freed, and the
// next call overwrites or frees the pixels of earlier results. The cache must start zeroed or hold
// a valid raster, since a mismatch passes it to free_raster.
raster_t convert_float_array_to_frgb(const float *array, xyi_t dim, raster_t *cache)
{
	raster_t r;

	if (cache && equal_xyi(cache->dim, dim) && cache->f)
		r = *cache;
	else
	{
		if (cache)
			free_raster(cache);
		r = make_raster(NULL, dim, xyi(0, 0), IMAGE_USE_FRGB);
		if (cache)
			*cache = r;
	}

	// With array NULL the pixels stay as they are: zero in a new raster, the previous picture in a
	// reused one.
	if (r.f && array)
	{
		size_t i, count = (size_t) r.dim.x * r.dim.y;
		for (i = 0; i < count; i++)
			r.f[i] = frgb_t{array[i], array[i], array[i], 1.f};
	}
	return r;
}

// The extra arguments are never read, so they may be of any number and type.
raster_t noop_raster(const char *name, ...)
{
	wrfprintf(stderr, "Warning: noop_raster() being used instead of %s\n", name ? name : "(null)");
	raster_t r;
	memset(&r, 0, sizeof(r));
	r.table_index = -1;
	return r;
}
