// fixed_point.cpp: see the header.
#include "support/approximations/fixed_point.h"

int32 fastabs(int32 x)
{
	// through unsigned arithmetic so that INT32_MIN stays itself without overflow
	return x < 0 ? (int32) (0u - (uint32) x) : x;
}

int64 fastabs64(int64 x)
{
	return x < 0 ? (int64) (0ull - (uint64) x) : x;
}

int log2_ffo32(uint32 x)
{
	if (x < 1024)
		return ffo_lut[x];
	if (x < 0x200000)
		return ffo_lut[x >> 10] + 10;
	return ffo_lut[x >> 21] + 21;
}

uint64 umul64wide(uint64 a, uint64 b, uint64 *hi, uint64 *lo)
{
	uint64 a_lo = a & 0xFFFFFFFF, a_hi = a >> 32, b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
	uint64 p0 = a_lo * b_lo, p1 = a_lo * b_hi, p2 = a_hi * b_lo, p3 = a_hi * b_hi;
	uint64 mid = (p0 >> 32) + (p1 & 0xFFFFFFFF) + (p2 & 0xFFFFFFFF);	// at most 3 * (2^32 - 1)
	*lo = (mid << 32) | (p0 & 0xFFFFFFFF);
	*hi = p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);
	return *hi;
}

void mul64wide(int64 a, int64 b, int64 *hi, uint64 *lo)
{
	uint64 h;
	umul64wide((uint64) a, (uint64) b, &h, lo);
	if (a < 0)
		h -= (uint64) b;
	if (b < 0)
		h -= (uint64) a;
	*hi = (int64) h;
}

int64 mulshift(int64 a, int64 b, int shift)
{
	int64 hi;
	uint64 lo;
	mul64wide(a, b, &hi, &lo);
	if (shift == 0)
		return (int64) lo;
	return (int64) (((uint64) hi << (64 - shift)) | (lo >> shift));
}

// Bit lengths by the processor's count of leading zeros: the same values as the
// table-driven log2_ffo32, without the table reads in the inner loops
static inline int bitlen64(uint64 x) { return x ? 64 - __builtin_clzll(x) : 0; }
static inline int bitlen32(uint32 x) { return x ? 32 - __builtin_clz(x) : 0; }

uint32 isqrt_d1i(uint64 x)
{
	int n = bitlen64(x) + 1;
	x <<= (64 - (n & ~1)) & 63;	// even shift: the top set bit to bit 63 or 62
	uint32 k = (uint32) (x >> 54);	// 256 to 1023 (0 for x = 0)
	uint32 f = (uint32) (x >> 36) & 0x3FFFF;
	uint32 v = ((uint32) fracsqrt[k] << 8) + (((uint32) (fracsqrt[k + 1] - fracsqrt[k]) * f) >> 10);
	return v >> ((-(n >> 1)) & 31);
}

int64 fpdiv_d2(int32 a, int32 b, int frac_bits)
{
	if (b == 0)	// saturate rather than index the table with a negative segment
		return a > 0 ? INT64_MAX : a < 0 ? INT64_MIN : 0;
	uint32 m = b < 0 ? 0u - (uint32) b : (uint32) b;
	int n = bitlen32(m);
	// normalise to 2^26 <= d < 2^27, in 64 bits so that m = 2^31 works too
	int64 d = (int64) (((uint64) m << 31) >> n) >> 4;
	int k = (int) ((d - (1 << 26)) >> 19);
	const int32 *c = &fpdiv_lut[k * 3];
	int64 inner = ((d * c[2]) >> 27) + c[1];
	int32 r = (int32) ((uint32) (((uint64) (d * inner)) >> 27) + (uint32) c[0]);	// ~ 2^54 / d
	int64 p = (int64) a * r;
	int s = n - frac_bits + 27;
	// shifts of 64 and more are undefined; a frac_bits far from the divisor's
	// size gets 63, all the quotient there is
	int64 q = s >= 0 ? p >> (s < 63 ? s : 63) : (int64) ((uint64) p << (-s < 63 ? -s : 63));
	return b < 0 ? -q : q;
}

int32 fplog2_d1i(uint32 x)
{
	int n = bitlen32(x);
	x <<= (32 - n) & 31;
	uint32 k = x >> 22, f = (x >> 6) & 0xFFFF;
	int32 v = (int32) ((uint32) fraclog2[k] * 256u + (uint32) (((fraclog2[k + 1] - fraclog2[k]) * (int32) f) >> 8));
	return (int32) ((uint32) (v >> 5) + ((uint32) n << 26));	// wraps for x >= 2^31, beyond 6.26
}

uint32 fpexp2_d1i(int32 x)
{
	if (x < 0)
		return 0;
	uint32 k = (x >> 16) & 0x3FF, f = (x >> 2) & 0x3FFF;
	uint32 v = (uint32) fracexp2[k] * 8u + (((uint32) (fracexp2[k + 1] - fracexp2[k]) * f) >> 11);
	if (x < 0x7C000000)
		return v >> (30 - (x >> 26));
	return v * 2;
}

uint32 fppow(uint32 x, int32 p, int frac_bits)
{
	int32 fb = frac_bits * (1 << 26);
	int32 l = (int32) ((uint32) fplog2_d1i(x) - (uint32) fb);
	return fpexp2_d1i((int32) ((uint32) fb + (uint32) (((int64) l * p) >> 26)));
}

int32 fpcos_d2(uint32 angle)
{
	const int32 *c = &fpcos_d2_lut[(angle >> 24) * 3];
	int64 s = (((int64) c[2] * (int64) angle) >> 32) + c[1];
	uint32 t = (uint32) (((uint64) s * (uint64) angle) >> 32);
	return (int32) ((t + (uint32) c[0]) << 5);
}

int32 fpcos_d1i(uint32 angle)
{
	uint32 k = angle >> 22, f = (angle >> 7) & 0x7FFF;
	return fpcos_d1i_lut[k] * 128 + (((fpcos_d1i_lut[k + 1] - fpcos_d1i_lut[k]) * (int32) f) >> 8);
}

int32 fpatan2_d2(int32 y, int32 x)
{
	// The magnitudes and their sum in 64 bits: in 32 bits (-2^31, -2^31)
	// sums to 0 and would read as the origin's angle 0
	int64 ax = x < 0 ? -(int64) x : x, ay = y < 0 ? -(int64) y : y;
	if (ax + ay == 0)
		return 0;
	int64 num = ay - ax, den = ay + ax;
	// Halved until the sum fits the int32 division, not just once: one
	// halving of 2^31 + 2^31 still leaves 2^31
	while (den > 0x7FFFFFFE) {
		ax >>= 1;
		ay >>= 1;
		num = ay - ax;
		den = ay + ax;
	}
	if (den == 0)
		return 0;
	int64 r = fpdiv_d2((int32) num, (int32) den, 30);	// tan(theta - pi/4) in [-1, 1]
	int64 k = r >> 24;
	k = k < -64 ? -64 : k > 64 ? 64 : k;	// the division may overshoot +-1 by a few units
	const int32 *c = &fpatan2_lut[(k + 64) * 3];
	int64 inner = ((c[2] * r) >> 30) + c[1];
	uint32 v = (uint32) (((uint64) (inner * r)) >> 30) + (uint32) c[0];
	if (x < 0)
		v = 0x80000000u - v;	// wraps: pi reads as -pi, the same half-turn angle
	if (y < 0)
		v = 0u - v;
	return (int32) v;
}

int32 fpgauss_d1i(int32 x)
{
	uint32 a = x < 0 ? 0u - (uint32) x : (uint32) x;
	if (a > 0x3FFFF)
		return 0;
	uint32 k = a >> 10, f = (a >> 2) & 0xFF;
	int32 d = fpgauss_d1i_lut[k] - fpgauss_d1i_lut[k + 1];
	return 2 * fpgauss_d1i_lut[k] - (int32) (((int64) f * d + 127) >> 7);	// ceil(f d / 128)
}

int32 fpgauss_d0(int32 x)
{
	uint32 a = x < 0 ? 0u - (uint32) x : (uint32) x;
	if (a > 0x3FFFF)
		return 0;
	return fpgauss_d0_lut[a >> 8] << 15;
}

int32 fpgauss_d0_nocheck(int32 x)
{
	uint32 a = x < 0 ? 0u - (uint32) x : (uint32) x;
	uint32 i = a >> 8;
	// a distance past the table reads its last sample, which is 0, instead
	// of the memory after it
	return fpgauss_d0_lut[i < 1023 ? i : 1023] << 15;
}

int32 fperfr_d1i(int32 x)
{
	if (x > 0x3FFFF)
		return 1 << 30;
	if (x < -0x3FFFF)
		return 0;
	uint32 u = (uint32) (x + 0x40000), k = u >> 11, f = (uint32) x & 0x7FF;
	return fperfr_d1i_lut[k] * 64 + (((fperfr_d1i_lut[k + 1] - fperfr_d1i_lut[k]) * (int32) f) >> 5);
}

int32 fperfr_d0(int32 x)
{
	if (x > 0x3FFFF)
		return 1 << 30;
	if (x < -0x3FFFF)
		return 0;
	return fperfr_d0_lut[(uint32) (x + 0x40000) >> 9] << 15;
}
