#include "support/graphics/sqrgb.h"
#include <cmath>
#include "support/general/wrappers.h"
#include "support/approximations/fixed_point.h"

frgb_t sqrgb_to_frgb(uint32 v)
{
	float r = v & 0x3FF, g = (v >> 10) & 0xFFF, b = v >> 22;
	return frgb_t{r * r * 9.555397e-7f, g * g * 5.972123e-8f, b * b * 9.555397e-7f, 1.f};
}

static inline uint32 sqrt_field(float v, float scale)
{
	v = v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;	// NaN goes to 0
	if (v < 1.17549435e-38f)	// below the smallest normal float
		return 0;
	return (uint32) (sqrtf(v) * scale + 0.5f);
}

uint32 frgb_to_sqrgb(frgb_t c)
{
	return sqrt_field(c.r, 1023.f) | sqrt_field(c.g, 4092.f) << 10 | sqrt_field(c.b, 1023.f) << 22;
}

double ssqrgb(double s)
{
	return sqrt(slrgb(s));
}

lut_t get_lut_ssqrgb()
{
	// Built once under the language's guard for local statics
	static const lut_t table = []
	{
		lut_t t = {};
		t.lutsize = 256;
		t.lut = (int32 *) wrcalloc(256, sizeof(int32));
		for (int i = 0; i < 256; i++)
			t.lut[i] = (int) (sqrt(slrgb(i / 255.)) * 4092. + 0.5);
		return t;
	}();
	return table;
}

// Fields as unsigned values: R bits 0-9, G 10-21, B 22-31
static inline uint32 fr(uint32 v) { return v & 0x3FF; }
static inline uint32 fg(uint32 v) { return (v >> 10) & 0xFFF; }
static inline uint32 fb_(uint32 v) { return v >> 22; }
static inline uint32 pack(uint32 r, uint32 g, uint32 b) { return r | g << 10 | b << 22; }

// The fixed-point square root truncates a little low now and then (it gives
// 299 for 300^2), which would darken four equal pixels at every mipmap level;
// one step each way makes it the exact floor. Arguments here are below 2^26.
static inline uint32 isqrt_exact(uint64 x)
{
	uint64 r = isqrt_d1i(x);
	while (r * r > x)
		r--;
	while ((r + 1) * (r + 1) <= x)
		r++;
	return r;
}

uint32 average_sqrgb_4(uint32 a, uint32 b, uint32 c, uint32 d)
{
	uint64 r = fr(a)*fr(a) + fr(b)*fr(b) + fr(c)*fr(c) + fr(d)*fr(d);
	uint64 g = fg(a)*fg(a) + fg(b)*fg(b) + fg(c)*fg(c) + fg(d)*fg(d);
	uint64 bl = fb_(a)*fb_(a) + fb_(b)*fb_(b) + fb_(c)*fb_(c) + fb_(d)*fb_(d);
	return pack(isqrt_exact(r >> 2), isqrt_exact(g >> 2), isqrt_exact(bl >> 2));
}

uint32 average_sqrgb_2(uint32 a, uint32 b)
{
	uint64 r = fr(a)*fr(a) + fr(b)*fr(b);
	uint64 g = fg(a)*fg(a) + fg(b)*fg(b);
	uint64 bl = fb_(a)*fb_(a) + fb_(b)*fb_(b);
	return pack(isqrt_exact(r >> 2), isqrt_exact(g >> 2), isqrt_exact(bl >> 2));
}

uint32 average_sqrgb_1(uint32 a)
{
	// Halving each field is halving the root, a quarter of the light: one
	// pixel of four present. Shifting the word moves each field's low bit
	// into the top of the field below, which the mask clears.
	return (a >> 1) & ~((1u << 9) | (1u << 21) | (1u << 31));
}
