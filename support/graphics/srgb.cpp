#include "support/graphics/srgb.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/approximations/fast_float.h"
#include "support/approximations/simd.h"
#include "support/approximations/gaussian_rand.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/sqrgb.h"

double lsrgb(double l)
{
	if (l > 0.0031308)
		return 1.055 * pow(l, 0.4166666666666667) - 0.055;
	return 12.92 * l;
}

double slrgb(double s)
{
	if (s > 0.04045)
		return pow(0.9478672985781991 * s + 0.05213270142180095, 2.4);
	return 0.07739938080495357 * s;
}

double s8lrgb(double s8)
{
	if (s8 / 255. > 0.04045)
		return pow(0.0037171266610909765 * s8 + 0.05213270142180095, 2.4);
	return 0.0003035269835488375 * s8;
}

// Every table below is made inside a function-local static initialiser: the
// language runs it exactly once even when several threads ask at the same
// time, and the others wait for it. The tables are never freed.

static lut_t alloc_lut(int size, int want_float, int want_int)
{
	lut_t t = {};
	t.lutsize = size;
	if (want_float)
		t.flut = (float *) wrcalloc(size, sizeof(float));
	if (want_int)
		t.lut = (int32 *) wrcalloc(size, sizeof(int32));
	return t;
}

lut_t get_lut_lsrgb()
{
	static const lut_t table = []
	{
		lut_t t = alloc_lut(65536, 0, 1);
		for (int i = 0; i < t.lutsize; i++)
			t.lut[i] = (int) (fmin(lsrgb(i / 32768.), 1.) * 8160. + 0.5);
		return t;
	}();
	return table;
}

lut_t get_lut_slrgb()
{
	static const lut_t table = []
	{
		lut_t t = alloc_lut(256, 1, 1);
		for (int i = 0; i < t.lutsize; i++)
		{
			double v = slrgb(i / 255.);
			t.flut[i] = (float) v;
			t.lut[i] = (int) (v * 32768. + 0.5);
		}
		return t;
	}();
	return table;
}

lut_t get_lut_s16lrgb()
{
	static const lut_t table = []
	{
		lut_t t = alloc_lut(65536, 1, 0);
		for (int i = 0; i < t.lutsize; i++)
		{
			if (i / 65535. > 0.04045)
				t.flut[i] = pow(i * (1. / (65535. * 1.055)) + 0.05213270142180095, 2.4);
			else
				t.flut[i] = i * (1. / (65535. * 12.92));
		}
		return t;
	}();
	return table;
}

lut_t get_lut_lsrgb_fl()
{
	static const lut_t table = []
	{
		lut_t t = alloc_lut(16384, 0, 1);
		// Bucket k holds the floats v + 1/32 whose bits 12..25 are k; with the
		// exponent bits above them those of 1/32 .. 1, the buckets of [0, 1]
		// are 4096 (v = 0) to 14400 (v = 1)
		for (int k = 4096; k <= 14400; k++)
		{
			uint32 bits = 0x3C000000u | ((uint32) k << 12);
			float w;
			memcpy(&w, &bits, 4);
			double v = fmin(fmax((double) w - 0.03125, 0.), 1.);
			t.lut[k] = (int) (lsrgb(v) * 8160. + 0.5);
		}
		return t;
	}();
	return table;
}

void dither_lut_init(lut_t *lut)
{
	*lut = alloc_lut(16384, 0, 1);
	for (int i = 0; i < lut->lutsize; i++)
	{
		// Kept within what the 264-entry clamp table of the frame conversion
		// can index from any encoded value (0..8160): a deviate beyond about
		// 8 standard deviations would otherwise read outside it
		double d = nearbyint(gaussian_rand() * 16. + 8.);
		lut->lut[i] = (int32) fmin(fmax(d, -128.), 159.);
	}
}

void bytecheck_lut_init(lut_t *lut, int margin)
{
	*lut = lut_t{};
	lut->lutsize = 256 + 2 * margin;
	uint8 *block = (uint8 *) wrcalloc(lut->lutsize, 1);
	lut->blut = &block[margin];
	for (int i = -margin; i < 256 + margin; i++)
		lut->blut[i] = i < 0 ? 0 : (i > 255 ? 255 : i);
}

float s16lrgb(int v)
{
	static const lut_t lut = get_lut_s16lrgb();
	return lut.flut[v & 0xFFFF];
}

frgb_t lsrgb_fast_frgb(frgb_t c)
{
	c.r = fast_lsrgbf(c.r);	// fast_lsrgbf clamps to [0, 1] itself
	c.g = fast_lsrgbf(c.g);
	c.b = fast_lsrgbf(c.b);
	return c;
}

// Four-float pixel access

__m128 _mm_lrgb_to_ps(lrgb_t c)
{
	__m128i v = _mm_loadl_epi64((const __m128i *) &c);
	v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
	return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.f / 32768.f));
}

__m128 _mm_srgb_to_ps(srgb_t c)
{
	static const lut_t lut = get_lut_slrgb();
	return _mm_set_ps(lut.flut[c.a], lut.flut[c.b], lut.flut[c.g], lut.flut[c.r]);
}

__m128 _mm_sqrgb_to_ps(uint32 v)
{
	__m128 f = _mm_cvtepi32_ps(_mm_set_epi32(0, v >> 22, (v >> 10) & 0xFFF, v & 0x3FF));
	f = _mm_mul_ps(_mm_mul_ps(f, f), _mm_set_ps(0.f, 1.f / (1023.f*1023.f), 1.f / (4092.f*4092.f), 1.f / (1023.f*1023.f)));
	return _mm_add_ps(f, _mm_set_ps(1.f, 0.f, 0.f, 0.f));
}

__m128 _mm_get_raster_pixel_frgb_to_ps(raster_t *r, size_t index) { return _mm_loadu_ps(&r->f[index].r); }
__m128 _mm_get_raster_pixel_lrgb_to_ps(raster_t *r, size_t index) { return _mm_lrgb_to_ps(r->l[index]); }
__m128 _mm_get_raster_pixel_srgb_to_ps(raster_t *r, size_t index) { return _mm_srgb_to_ps(r->srgb[index]); }
__m128 _mm_get_raster_pixel_sqrgb_to_ps(raster_t *r, size_t index) { return _mm_sqrgb_to_ps(r->sq[index]); }

static inline __m128 clamp01_ps(__m128 v)
{
	// max first: a NaN lane becomes 0
	return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f));
}

void _mm_set_raster_pixel_ps_to_frgb(raster_t *r, size_t index, __m128 v) { _mm_storeu_ps(&r->f[index].r, v); }

void _mm_set_raster_pixel_ps_to_lrgb(raster_t *r, size_t index, __m128 v)
{
	int32 c[4];
	_mm_storeu_si128((__m128i *) c, _mm_cvtps_epi32(_mm_mul_ps(clamp01_ps(v), _mm_set1_ps(32768.f))));
	r->l[index] = lrgb_t{(uint16) c[0], (uint16) c[1], (uint16) c[2], (uint16) c[3]};
}

void _mm_set_raster_pixel_ps_to_srgb(raster_t *r, size_t index, __m128 v)
{
	int32 c[4];
	v = _mm_frgb_to_srgb(clamp01_ps(v));
	_mm_storeu_si128((__m128i *) c, _mm_cvtps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.f))));
	for (int i = 0; i < 4; i++)
		c[i] = c[i] < 0 ? 0 : (c[i] > 255 ? 255 : c[i]);
	r->srgb[index] = srgb_t{(uint8) c[0], (uint8) c[1], (uint8) c[2], (uint8) c[3]};
}

void _mm_set_raster_pixel_ps_to_sqrgb(raster_t *r, size_t index, __m128 v)
{
	v = clamp01_ps(v);
	__m128 normal = _mm_cmpge_ps(v, _mm_set1_ps(1.17549435e-38f));	// below the smallest normal float gives 0
	v = _mm_and_ps(_mm_sqrt_ps(v), normal);
	int32 c[4];
	_mm_storeu_si128((__m128i *) c, _mm_cvtps_epi32(_mm_mul_ps(v, _mm_set_ps(0.f, 1023.f, 4092.f, 1023.f))));
	r->sq[index] = (uint32) c[0] | (uint32) c[1] << 10 | (uint32) c[2] << 22;
}

// Frame conversions

// The dither walk: a run of 100 to 1123 consecutive entries of the 16384-entry
// table starting at a random place, so that neither frames nor rows repeat the
// same noise pattern
struct dither_walk_t { int p, e; };

static inline void dither_walk_start(dither_walk_t *w)
{
	int a = rand(), b = rand();
	w->p = a & 0x3FFF;
	w->e = (a + (b & 0x3FF) + 100) & 0x3FFF;
}


struct frame_luts_t { lut_t dither, clamp; };

static const frame_luts_t &get_frame_luts()
{
	static const frame_luts_t luts = []
	{
		frame_luts_t l;
		dither_lut_init(&l.dither);
		bytecheck_lut_init(&l.clamp, 4);
		return l;
	}();
	return luts;
}

// Rows of the screen plane: packed unless the texture has a different pitch
static inline size_t screen_pitch(int w)
{
	return (fb->srgb_pitch > 0 && fb->srgb_pitch != 4 * w) ? (size_t) fb->srgb_pitch : (size_t) 4 * w;
}

// The encoding table in 16 bits (its entries are 0..8160): half the cache
// footprint of the int32 table for the same values, which matters because a
// frame indexes it all over.
static const uint16 *get_lsrgb_u16()
{
	static const uint16 *t16 = []
	{
		lut_t enc = get_lut_lsrgb();
		uint16 *t = (uint16 *) wrcalloc(enc.lutsize, sizeof(uint16));
		for (int i = 0; i < enc.lutsize; i++)
			t[i] = enc.lut[i];
		return (const uint16 *) t;
	}();
	return t16;
}

// Dithered pixels of one walk run, plain: p is the walk position of s[0]
static inline void lrgb_run_dithered(const lrgb_t *s, uint8 *d, int n, int p, const uint16 *lut, const int32 *dl, const uint8 *bc)
{
	for (int x = 0; x < n; x++, d += 4, p++)
	{
		lrgb_t c = s[x];
		int dv = (c.r + c.g + c.b < 10) ? 0 : dl[p & 0x3FFF];
		d[0] = bc[(lut[c.b] + dv) >> 5];
		d[1] = bc[(lut[c.g] + dv) >> 5];
		d[2] = bc[(lut[c.r] + dv) >> 5];
	}
}

void convert_lrgb_to_srgb(int dither)
{
	const uint16 *lut = get_lsrgb_u16();
	int w = fb->w, h = fb->h;
	const lrgb_t *src = fb->r.l;
	uint8 *dst = (uint8 *) fb->r.srgb;

	if (src == NULL || dst == NULL || w <= 0 || h <= 0)
		return;
	size_t pitch = screen_pitch(w);

	if (dither != 1)
	{
		for (int y = 0; y < h; y++)
		{
			const lrgb_t *s = &src[(size_t) y * w];
			uint8 *d = &dst[y * pitch];
			for (int x = 0; x < w; x++, d += 4)
			{
				d[0] = lut[s[x].b] >> 5;
				d[1] = lut[s[x].g] >> 5;
				d[2] = lut[s[x].r] >> 5;
			}
		}
		return;
	}

	const int32 *dl = get_frame_luts().dither.lut;
	const uint8 *bc = get_frame_luts().clamp.blut;
	dither_walk_t walk;
	dither_walk_start(&walk);

	for (int y = 0; y < h; y++)
	{
		const lrgb_t *s = &src[(size_t) y * w];
		uint8 *d = &dst[y * pitch];
		int x = 0;
		while (x < w)
		{
			// Pixels until the walk ends need no end test
			int run = ((walk.e - walk.p - 1) & 0x3FFF) + 1;
			int n = w - x < run ? w - x : run;
			lrgb_run_dithered(&s[x], &d[(size_t) x * 4], n, walk.p, lut, dl, bc);
			x += n;
			if (n == run)
				dither_walk_start(&walk);
			else
				walk.p = (walk.p + n) & 0x3FFF;
		}
	}
}

// Float frame pixels of one walk run (dl NULL: no dither)
static inline void frgb_run(const frgb_t *s, uint8 *d, int n, int p, const int32 *lut, const int32 *dl, const uint8 *bc)
{
	const float near_black = 0.00030352696f;	// the linear value of sRGB code 1
	for (int x = 0; x < n; x++, d += 4, p++)
	{
		// Blits may add light above 1; the clamp also sends NaN to 0
		float r = s[x].r, g = s[x].g, b = s[x].b;
		r = r > 0.f ? (r < 1.f ? r : 1.f) : 0.f;
		g = g > 0.f ? (g < 1.f ? g : 1.f) : 0.f;
		b = b > 0.f ? (b < 1.f ? b : 1.f) : 0.f;
		int dv = dl ? dl[p & 0x3FFF] & -(r + g + b >= near_black) : 0;
		d[0] = bc[(lsrgb_fl(lut, b) + dv) >> 5];
		d[1] = bc[(lsrgb_fl(lut, g) + dv) >> 5];
		d[2] = bc[(lsrgb_fl(lut, r) + dv) >> 5];
		d[3] = 0;
	}
}

void convert_frgb_to_srgb(int dither)
{
	static const lut_t enc = get_lut_lsrgb_fl();
	int w = fb->w, h = fb->h;
	const frgb_t *src = fb->r.f;
	uint8 *dst = (uint8 *) fb->r.srgb;

	if (src == NULL || dst == NULL || w <= 0 || h <= 0)
		return;
	size_t pitch = screen_pitch(w);
	const int32 *dl = dither == 1 ? get_frame_luts().dither.lut : NULL;
	const uint8 *bc = get_frame_luts().clamp.blut;
	dither_walk_t walk;
	dither_walk_start(&walk);

	for (int y = 0; y < h; y++)
	{
		const frgb_t *s = &src[(size_t) y * w];
		uint8 *d = &dst[y * pitch];
		int x = 0;
		while (x < w)
		{
			int run = ((walk.e - walk.p - 1) & 0x3FFF) + 1;
			int n = w - x < run ? w - x : run;
			frgb_run(&s[x], &d[(size_t) x * 4], n, walk.p, enc.lut, dl, bc);
			x += n;
			if (n == run)
				dither_walk_start(&walk);
			else
				walk.p = (walk.p + n) & 0x3FFF;
		}
	}
}

void convert_srgb_to_lrgb()
{
	static const lut_t dec = get_lut_slrgb();
	size_t i, count = (size_t) fb->w * fb->h;
	const srgb_t *src = fb->r.srgb;
	lrgb_t *dst = fb->r.l;

	if (src == NULL || dst == NULL)
		return;
	for (i = 0; i < count; i++)
	{
		dst[i].r = dec.lut[src[i].r];
		dst[i].g = dec.lut[src[i].g];
		dst[i].b = dec.lut[src[i].b];
	}
}

void convert_frgb_to_lrgb_ratio(float ratio)
{
	size_t i, count = (size_t) fb->w * fb->h;
	const frgb_t *src = fb->r.f;

	if (src == NULL)
		return;
	if (fb->r.l == NULL)
	{
		// Sized like the other planes so that the frame can still grow to them
		size_t n = (size_t) fb->r.as > count ? (size_t) fb->r.as : count;
		fb->r.l = (lrgb_t *) calloc(n, sizeof(lrgb_t));
		if (fb->r.l == NULL)
		{
			wrfprintf(stderr, "convert_frgb_to_lrgb(): cannot allocate %zu pixels\n", n);
			return;
		}
	}

	// v + 256 puts the last mantissa bit at 2^-15, so the low 16 bits are
	// v*32768 rounded; that holds for v in [0, 2), the range of 1.15, and
	// the clamp keeps values outside it from wrapping around
	const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(65535.f / 32768.f);
	const __m128 rv = _mm_set1_ps(ratio), off = _mm_set1_ps(256.f);
	const __m128i mask = _mm_set1_epi32(0xFFFF);
	lrgb_t *dst = fb->r.l;
	for (i = 0; i < count; i++)
	{
		__m128 v = _mm_mul_ps(_mm_loadu_ps(&src[i].r), rv);
		v = _mm_add_ps(_mm_min_ps(_mm_max_ps(v, lo), hi), off);
		__m128i b = _mm_and_si128(_mm_castps_si128(v), mask);
		b = _mm_shufflelo_epi16(b, _MM_SHUFFLE(3, 1, 2, 0));	// lanes 0, 1 as 16-bit words 0, 1
		b = _mm_shufflehi_epi16(b, _MM_SHUFFLE(3, 1, 2, 0));
		b = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
		_mm_storel_epi64((__m128i *) &dst[i], b);
	}
}

void convert_frgb_to_lrgb()
{
	convert_frgb_to_lrgb_ratio(1.f);
}
