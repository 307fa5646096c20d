/*
 * Combines a foreground colour with a background pixel in place, mostly in 1.15 integer
 * arithmetic. The integer functions share one signature, so drawing code can swap them through a
 * pointer such as cur_blend. Small per-channel helpers do the scaling, mixing and limiting, while
 * straight-alpha compositing goes through blend_alphablend_sep_alpha, which also renormalises the
 * colour by the resulting alpha.
 */
#include "support/graphics/blending.h"

blend_func_t cur_blend = blend_add;

// Intensities and channels are non-negative here; products are formed in
// unsigned arithmetic so that 32768 * 65535 and the like cannot overflow.
static inline uint32 mulsh(uint32 a, uint32 b) { return (a * b) >> 15; }

void blend_add(lrgb_t *bg, lrgb_t fg, int i)
{
	uint32 ui = i;
	// The sums stay in 32 bits until the clamp, since 32768 + 32768 would wrap to 0 in 16 bits.
	uint32 r = bg->r + mulsh(fg.r, ui), g = bg->g + mulsh(fg.g, ui), b = bg->b + mulsh(fg.b, ui);
	bg->r = r < 32768 ? r : 32768;
	bg->g = g < 32768 ? g : 32768;
	bg->b = b < 32768 ? b : 32768;
}

// Comparing first keeps the unsigned difference from wrapping when d exceeds g.
static inline uint16 sub_floor0(uint32 g, uint32 d) { return g > d ? g - d : 0; }

void blend_sub(lrgb_t *bg, lrgb_t fg, int i)
{
	uint32 ui = i;
	bg->r = sub_floor0(bg->r, mulsh(fg.r, ui));
	bg->g = sub_floor0(bg->g, mulsh(fg.g, ui));
	bg->b = sub_floor0(bg->b, mulsh(fg.b, ui));
}

void blend_solid(lrgb_t *bg, lrgb_t fg, int i)
{
	(void) i;
	*bg = fg;
}

static inline uint16 mul_ch(uint32 f, uint32 g, uint32 i)
{
	return (i * ((f * g) / 32768) + g * (32768 - i)) >> 15;
}

void blend_mul(lrgb_t *bg, lrgb_t fg, int i)
{
	bg->r = mul_ch(fg.r, bg->r, i);
	bg->g = mul_ch(fg.g, bg->g, i);
	bg->b = mul_ch(fg.b, bg->b, i);
}

static inline uint16 mul4_ch(uint64 f, uint64 g, uint64 i)
{
	// Dividing by 8192 instead of 32768 supplies the factor of 4, so f = 8192 leaves g unchanged.
	// Full-scale inputs reach 2^32 here, hence the 64-bit operands.
	uint64 s = i * ((f * g) / 8192) + g * (32768 - i);
	// The limit is the largest sum that still shifts down to 32768; testing it before narrowing
	// stops larger results from wrapping in 16 bits.
	return s > 32768ULL * 32768 + 32767 ? 32768 : s >> 15;
}

void blend_mul4(lrgb_t *bg, lrgb_t fg, int i)
{
	bg->r = mul4_ch(fg.r, bg->r, i);
	bg->g = mul4_ch(fg.g, bg->g, i);
	bg->b = mul4_ch(fg.b, bg->b, i);
}

static inline uint16 mix_ch(uint32 f, uint32 g, uint32 a)
{
	return (a * f + g * (32768 - a)) >> 15;
}

void blend_blend(lrgb_t *bg, lrgb_t fg, int i)
{
	bg->r = mix_ch(fg.r, bg->r, i);
	bg->g = mix_ch(fg.g, bg->g, i);
	bg->b = mix_ch(fg.b, bg->b, i);
}

void blend_alphablendfg(lrgb_t *bg, lrgb_t fg, int i)
{
	// Intensity and alpha multiply into one coverage: 16384 and 16384 give 8192, a quarter of the
	// way to fg.
	uint32 a = mulsh(i, fg.a);
	bg->r = mix_ch(fg.r, bg->r, a);
	bg->g = mix_ch(fg.g, bg->g, a);
	bg->b = mix_ch(fg.b, bg->b, a);
	bg->a = mix_ch(fg.a, bg->a, a);
}

void blend_blendalphaonly(lrgb_t *bg, lrgb_t fg, int i)
{
	bg->a = mix_ch(fg.a, bg->a, i);
}

void blend_alphablend(lrgb_t *bg, lrgb_t fg, int i)
{
	*bg = blend_alphablend_sep_alpha(*bg, fg, bg->a, mulsh(i, fg.a));
}

void blend_add_fl(frgb_t *bg, frgb_t fg, float i)
{
	bg->r += fg.r * i;
	bg->g += fg.g * i;
	bg->b += fg.b * i;
}

static inline float clamp01f(float v)
{
	// NaN fails the first comparison and becomes 0.
	return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

void blend_add_limit_fl(frgb_t *bg, frgb_t fg, float i)
{
	bg->r = clamp01f(bg->r + fg.r * i);
	bg->g = clamp01f(bg->g + fg.g * i);
	bg->b = clamp01f(bg->b + fg.b * i);
}

blend_func_fl_t get_blend_fl_equivalent(blend_func_t bf)
{
	(void) bf;
	return blend_add_limit_fl;
}

int alphablend_one_channel(int bg, int fg, int w, int fg_alpha, int k)
{
	// Both terms are alpha-weighted at a scale of 2^30, and k divides them by out_alpha. White at
	// alpha 16384 over opaque black has k = 32768 and yields 16384.
	int64 v = (((int64) fg * fg_alpha + (((int64) bg * w) >> 15)) * k) >> 30;
	return v < 32768 ? (int) v : 32768;
}

lrgb_t blend_alphablend_sep_alpha(lrgb_t bg, lrgb_t fg, int bg_alpha, int fg_alpha)
{
	if (fg_alpha == 0)
		return bg;
	if (fg_alpha == 32768)
		return fg;
	// A fully transparent background contributes no colour, so fg's colour stays undiluted.
	if (bg_alpha == 0)
	{
		fg.a = fg_alpha;
		return fg;
	}

	int w = (32768 - fg_alpha) * bg_alpha;
	int out_alpha = (w >> 15) + fg_alpha;
	if (out_alpha == 0)
		return lrgb_t{0, 0, 0, 0};
	// The reciprocal is computed once for three channels and truncates: out_alpha 24576 gives
	// 43690.
	int k = (1 << 30) / out_alpha;

	lrgb_t o;
	o.r = alphablend_one_channel(bg.r, fg.r, w, fg_alpha, k);
	o.g = alphablend_one_channel(bg.g, fg.g, w, fg_alpha, k);
	o.b = alphablend_one_channel(bg.b, fg.b, w, fg_alpha, k);
	o.a = out_alpha;
	return o;
}
