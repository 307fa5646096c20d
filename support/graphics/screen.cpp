#include "support/graphics/screen.h"
#include <cstring>
#include <immintrin.h>
#include "support/general/intrinsics.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/srgb.h"

int screen_simd_disabled = 0;

void convert_linear_rgb_to_srgb(int dither)
{
	if (fb->use_drawq)
		return;	// the draw queue renders to the screen itself
	if (fb->r.use_frgb)
		convert_frgb_to_srgb(dither);
	else
		convert_lrgb_to_srgb(dither);
}

// Features tested once and kept
static int has_ssse3()
{
	static const int v = check_cpuinfo(CPU_HAS_SSSE3);
	return v;
}

static int has_sse41()
{
	static const int v = check_cpuinfo(CPU_HAS_SSE41);
	return v;
}

struct blit_luts_t { const int32 *dec, *enc; };

static blit_luts_t get_blit_luts()
{
	static const lut_t dec = get_lut_slrgb(), enc = get_lut_lsrgb();
	return blit_luts_t{dec.lut, enc.lut};
}

// One pixel, the reference for both paths: covered pixels are the frame's,
// uncovered ones the picture's (all four bytes), and partly covered ones are
// mixed in linear light. Byte 3 of out stays as it was except where the
// picture is copied.
static inline void blit_pixel(const blit_luts_t &t, lrgb_t L, const srgb_t *img, srgb_t *out)
{
	uint32 a = L.a;
	if (a == 0)
	{
		*out = *img;
		return;
	}
	if (a >= 32768)
	{
		out->r = t.enc[L.r] >> 5;
		out->g = t.enc[L.g] >> 5;
		out->b = t.enc[L.b] >> 5;
		return;
	}
	uint32 ia = 32768 - a;
	out->r = t.enc[(L.r * a + t.dec[img->r] * ia) >> 15] >> 5;
	out->g = t.enc[(L.g * a + t.dec[img->g] * ia) >> 15] >> 5;
	out->b = t.enc[(L.b * a + t.dec[img->b] * ia) >> 15] >> 5;
}

// Two pixels at a time. The mixing is done in 32-bit lanes with the same
// formula as blit_pixel, and pixels that are not partly covered are then
// handled exactly as there, so both paths give the same bytes (in particular
// a fully transparent pixel next to a partly covered one keeps the picture).
__attribute__((target("ssse3,sse4.1")))
static void blit_pairs_sse41(const blit_luts_t &t, const lrgb_t *l, const srgb_t *image, srgb_t *out, size_t pairs)
{
	const __m128i one = _mm_set1_epi16((short) 32768);
	for (size_t p = 0; p < pairs; p++)
	{
		size_t i = p * 2;
		uint32 a0 = l[i].a, a1 = l[i + 1].a;

		if (a0 == 0 && a1 == 0)
		{
			memcpy(&out[i], &image[i], 2 * sizeof(srgb_t));
			continue;
		}
		if (a0 >= 32768 && a1 >= 32768)
		{
			blit_pixel(t, l[i], &image[i], &out[i]);
			blit_pixel(t, l[i + 1], &image[i + 1], &out[i + 1]);
			continue;
		}

		__m128i L = _mm_loadu_si128((const __m128i *) &l[i]);
		const srgb_t *s0 = &image[i], *s1 = &image[i + 1];
		__m128i I = _mm_set_epi16(0, t.dec[s1->b], t.dec[s1->g], t.dec[s1->r], 0, t.dec[s0->b], t.dec[s0->g], t.dec[s0->r]);
		__m128i A = _mm_shufflehi_epi16(_mm_shufflelo_epi16(L, 0xFF), 0xFF);	// each pixel's alpha in its 4 lanes
		__m128i IA = _mm_sub_epi16(one, A);

		// Exact 32-bit products of unsigned 16-bit lanes
		__m128i la_lo = _mm_mullo_epi16(L, A), la_hi = _mm_mulhi_epu16(L, A);
		__m128i ia_lo = _mm_mullo_epi16(I, IA), ia_hi = _mm_mulhi_epu16(I, IA);
		__m128i s_lo = _mm_add_epi32(_mm_unpacklo_epi16(la_lo, la_hi), _mm_unpacklo_epi16(ia_lo, ia_hi));
		__m128i s_hi = _mm_add_epi32(_mm_unpackhi_epi16(la_lo, la_hi), _mm_unpackhi_epi16(ia_lo, ia_hi));
		__m128i mixed = _mm_packus_epi32(_mm_srli_epi32(s_lo, 15), _mm_srli_epi32(s_hi, 15));
		uint16 m[8];
		_mm_storeu_si128((__m128i *) m, mixed);

		for (int k = 0; k < 2; k++)
		{
			uint32 a = k ? a1 : a0;
			srgb_t *o = &out[i + k];
			if (a == 0 || a >= 32768)
				blit_pixel(t, l[i + k], &image[i + k], o);
			else
			{
				o->r = t.enc[m[k * 4 + 0]] >> 5;
				o->g = t.enc[m[k * 4 + 1]] >> 5;
				o->b = t.enc[m[k * 4 + 2]] >> 5;
			}
		}
	}
}

void blit_lrgb_on_srgb(const srgb_t *image, srgb_t *out)
{
	const lrgb_t *l = fb->r.l;
	if (l == NULL || image == NULL || out == NULL || fb->w <= 0 || fb->h <= 0)
		return;
	const size_t n = (size_t) fb->w * fb->h;
	blit_luts_t t = get_blit_luts();
	const bool simd = !screen_simd_disabled && has_ssse3() && has_sse41();

	// By pieces of 4 KiB of the layer: the toolkit's layer is mostly clear
	// (a dialog covers a part of the window), and a clear piece gives the
	// picture as it is, copied (or left, when the picture is out) without
	// going through the pixels. Pieces hold an even count, so the pairs are
	// the ones the whole row of pixels had.
	enum : size_t { PIECE = 512 };
	for (size_t p = 0; p < n; p += PIECE)
	{
		const size_t m = n - p < PIECE ? n - p : PIECE;
		if (bytes_are_zero(&l[p], m * sizeof(lrgb_t)))	// all zero bytes: all transparent
		{
			if (image != out)
				memmove(&out[p], &image[p], m * sizeof(srgb_t));
			continue;
		}
		size_t i = 0;
		if (simd && m >= 2)
		{
			blit_pairs_sse41(t, &l[p], &image[p], &out[p], m / 2);
			i = m & ~(size_t) 1;
		}
		for (; i < m; i++)
			blit_pixel(t, l[p + i], &image[p + i], &out[p + i]);
	}
}

srgb_t srgb_change_order_pixel(srgb_t v, int order)
{
	switch (order)
	{
		case 0:	return v;
		case 1:	return srgb_t{v.a, v.b, v.g, v.r};	// full byte reversal, as the four-pixel path
		case 2:	return srgb_t{v.b, v.g, v.r, v.a};
		case 3:	return srgb_t{v.a, v.r, v.g, v.b};
	}
	return srgb_t{0, 0, 0, 0};
}

__attribute__((target("ssse3")))
static void change_order_ssse3(const srgb_t *src, srgb_t *dst, size_t blocks, int order)
{
	__m128i mask;
	switch (order)
	{
		case 1:	mask = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);	break;
		case 2:	mask = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);	break;
		default:mask = _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);	break;
	}
	for (size_t b = 0; b < blocks; b++)
	{
		__m128i v = _mm_loadu_si128((const __m128i *) &src[b * 4]);
		_mm_storeu_si128((__m128i *) &dst[b * 4], _mm_shuffle_epi8(v, mask));
	}
}

void srgb_change_order(const srgb_t *src, srgb_t *dst, size_t count, int order)
{
	if (src == NULL || dst == NULL || count == 0)
		return;
	if (order == 0)
	{
		if (dst != src)
			memmove(dst, src, count * sizeof(srgb_t));
		return;
	}
	if (order < 0 || order > 3)
	{
		memset(dst, 0, count * sizeof(srgb_t));	// what the pixel function gives for it
		return;
	}

	size_t i = 0;
	if (!screen_simd_disabled && has_ssse3())
	{
		change_order_ssse3(src, dst, count / 4, order);
		i = count & ~(size_t) 3;
	}
	// The same orders on whole 32-bit pixels (bytes in little-endian order)
	for (; i < count; i++)
	{
		uint32 v;
		memcpy(&v, &src[i], 4);
		if (order == 1)
			v = __builtin_bswap32(v);
		else if (order == 2)
			v = (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
		else
			v = v << 8 | v >> 24;
		memcpy(&dst[i], &v, 4);
	}
}
