// drawqueue_cl_kernel.cpp: the OpenCL C source of the draw queue's renderer
// kernel, draw_queue_srgb_kernel, built on the first frame by drawq_cl_build
// (through the program cache of opencl/opencl_context.h).
// One work-item per pixel: it walks its sector's entry list in queue order,
// accumulating linear RGBA, and writes the pixel as sRGB (dithered unless the
// dither argument is 0). The shapes follow the CPU renderer
// (drawqueue/drawqueue_soft.cpp) so that both modes draw the same picture;
// the entry layouts are the queue writers' (drawqueue.cpp).
#include "support/graphics/drawqueue_cl.h"

// Looks up the pixel's sector in sector_pos, where a negative value means no entries, then reads a
// count and that many queue offsets from entry_list. Each offset leads to a type word, matched by
// its position in the first enum, so reordering that enum changes how entries are drawn. Shapes
// add to pv, effects rewrite it, and blits pass blit_source's bounds check before a filter fetches
// linear pixels through read_pixel. Brackets save pv on a four-level stack; a fifth nested one is
// only counted, so its drawing lands in the fourth. A pixel whose sum is zero skips
// linear_to_srgb, staying undithered with zero alpha.
const char *drawq_cl_source = R"CLC(
enum { DQT_NOTYPE, DQT_BRACKET_OPEN, DQT_BRACKET_CLOSE, DQT_LINE_THIN_ADD, DQT_POINT_ADD,
	DQT_RECT_FULL, DQT_RECT_BLACK, DQT_RECT_BLACK_INV, DQT_PLAIN_FILL, DQT_TRIANGLE,
	DQT_TETRAGON, DQT_GAIN, DQT_GAIN_PARAB, DQT_LUMA_COMPRESS, DQT_COL_MATRIX,
	DQT_CLIP, DQT_CLAMP, DQT_CIRCLE_FULL, DQT_CIRCLE_HOLLOW, DQT_BLIT_BILINEAR,
	DQT_BLIT_FLATTOP, DQT_BLIT_FLATTOP_ROT, DQT_BLIT_AANEAREST, DQT_BLIT_AANEAREST_ROT,
	DQT_BLIT_PHOTO, DQT_TEST1 };
enum { DQB_ADD, DQB_SUB, DQB_MUL, DQB_DIV, DQB_BLEND, DQB_SOLID };
#define BRACKET_LEVELS 4

float gaussian(float x) { return native_exp(-x * x); }

float erf_fast(float x)
{
	float a = fabs(x);
	float y = 1.f - native_exp(((-0.06388f * a - 0.66186f) * a - 1.123613f) * a);
	return copysign(y, x);
}

uint rand_xsm32(uint x)
{
	x ^= x >> 16;
	x *= 0x21f0aaadu;
	x ^= x >> 15;
	x *= 0x735a2d97u;
	x ^= x >> 15;
	return x;
}

float gaussian_rand_approx(uint pos)
{
	float r = ((float) rand_xsm32(pos) - 2147483647.5f) * 4.6566125e-10f;
	return copysign(0.88622693f * sqrt(-log(1.f - r * r)), r);
}

float lsrgb(float l)
{
	if (l <= 0.0031308f)
		return l * 12.92f;
	float x = sqrt(l);
	return ((((0.455f * x - 1.48f) * x + 1.92137f) * x - 1.373254f) * x + 1.51733216f) * x - 0.0404733783f;
}

float slrgb(float s)
{
	if (s <= 0.04045f)
		return s * (1.f / 12.92f);
	return ((((0.05757f * s - 0.2357f) * s + 0.60668f) * s + 0.540468f) * s + 0.0299805f) * s + 0.001010107f;
}

float s8lrgb(float v) { return slrgb(v * (1.f / 255.f)); }

// No half-step term: write_imagef already rounds to nearest
float apply_dithering(float v, float d)
{
	const float t = 1.2f / 255.f;
	if (v < t)
	{
		if (v <= 0.f)
			return 0.f;
		d *= v / t;
	}
	if (v > 1.f - t)
	{
		if (v >= 1.f)
			return 1.f;
		d *= (1.f - v) / t;
	}
	return v + d;
}

float4 linear_to_srgb(float4 pv, uint seed, int dither)
{
	float4 s;
	s.x = lsrgb(clamp(pv.x, 0.f, 1.f));
	s.y = lsrgb(clamp(pv.y, 0.f, 1.f));
	s.z = lsrgb(clamp(pv.z, 0.f, 1.f));
	s.w = 1.f;
	if (dither)
	{
		float d = gaussian_rand_approx(seed) * (M_SQRT1_2_F / 255.f);
		s.x = apply_dithering(s.x, d);
		s.y = apply_dithering(s.y, d);
		s.z = apply_dithering(s.z, d);
	}
	return s;
}

float Lab_L_to_linear(float t)
{
	t = (t + 0.16f) / 1.16f;
	return t > 6.f / 29.f ? t * t * t : 3.f * (6.f / 29.f) * (6.f / 29.f) * (t - 4.f / 29.f);
}

float linear_to_Lab_L(float t)
{
	float u = t > (6.f / 29.f) * (6.f / 29.f) * (6.f / 29.f) ? cbrt(t) : t * 841.f / 108.f + 4.f / 29.f;
	return 1.16f * u - 0.16f;
}

float4 luma_compression(float4 pv, float lvl)
{
	float g0 = 0.16f * pv.x + 0.73f * pv.y + 0.11f * pv.z;
	if (g0 == 0.f)
		return pv;
	float P = linear_to_Lab_L(lvl);
	float g1 = Lab_L_to_linear(linear_to_Lab_L(g0) + P) - lvl;
	float w1 = Lab_L_to_linear(1.f + P) - lvl;
	return pv * ((g1 / g0) / w1);
}

float erf_right_triangle_acute_integral(float x, float y)
{
	float X = x * x, Y = y * y;
	float c5 = -1.6663128e-05f * Y + 5.104393e-06f;
	float c4 = 0.0005496131f * Y - 5.30433e-05f;
	float c3 = (0.0001584783f * Y - 0.00741157237f) * Y - 0.0018265954f;
	float c2 = (-0.003881739f * Y + 0.0523013844f) * Y + 0.04582956f;
	float c1 = ((-0.00368418f * Y + 0.03692744f) * Y - 0.1996548f) * Y - 0.50360028f;
	float c0 = ((-0.0012717f * Y - 0.0101518f) * Y + 0.0109084f) * Y - 1.836892f;
	float v = ((((c5 * X + c4) * X + c3) * X + c2) * X + c1) * X + c0;
	return native_exp(v) * X * y;
}

float calc_right_triangle_pixel_weight(float2 rp)
{
	int swapped = 0;
	if (fabs(rp.y) > fabs(rp.x))
	{
		rp = rp.yx;
		swapped = 1;
	}
	float slope = fabs(rp.x) < 1e-5f ? 0.f : clamp(rp.y / rp.x, -1.f, 1.f);
	rp.x = clamp(rp.x, -3.f, 3.f);
	float acute = erf_right_triangle_acute_integral(rp.x, slope);
	float obtuse = 0.25f * erf_fast(rp.y) * erf_fast(rp.x) - acute;
	acute = copysign(fabs(acute), slope);
	obtuse = copysign(fabs(obtuse), slope);
	return swapped ? obtuse : acute;
}

float calc_subtriangle_pixel_weight(float2 p0, float2 p1)
{
	float2 n = normalize(p1 - p0);
	float2 r0 = (float2) (n.x * p0.y - n.y * p0.x, n.x * p0.x + n.y * p0.y);
	float2 r1 = (float2) (r0.x, n.x * p1.x + n.y * p1.y);
	return calc_right_triangle_pixel_weight(r1) - calc_right_triangle_pixel_weight(r0);
}

// Compressed textures (format 20) are read with the format's default
// parameters, whatever their header says: blocks of 8 x 8 pixels, 240 bits
// each (two colours of three 8-bit channels, then 64 three-bit indices),
// odd block rows shifted left by 4 pixels, the blocks from bit 64 on.
// Each read decodes its pixel's two colours and index anew rather than
// keeping the last block in the work-item: a filter reads a pixel's
// neighbours through read_pixel, which has no state to keep it in, and the
// seven small reads come from the same few cached bytes
ulong compressed_block_count(ulong w, ulong h)
{
	ulong rows = (h + 7) / 8;
	return (rows + 1) / 2 * ((w + 7) / 8) + rows / 2 * ((w + 11) / 8);
}

// n bits (1 to 8) from bit position bit, most significant bit first
uint stream_bits(global const uchar *s, ulong bit, int n)
{
	ulong i = bit >> 3;
	int shift = (int) (bit & 7);
	uint v = (uint) s[i] << 8;
	if (shift + n > 8)
		v |= s[i + 1];	// only when the field reaches into the next byte
	return (v >> (16 - n - shift)) & ((1u << n) - 1u);
}

float4 read_compressed_pixel(global const uchar *im, int w, int x, int y)
{
	int by = y >> 3, q = (by & 1) ? 4 : 0, bx = (x + q) >> 3;
	ulong block = ((ulong) (by + 1) >> 1) * (ulong) ((w + 7) / 8) + ((ulong) by >> 1) * (ulong) ((w + 11) / 8) + (ulong) bx;
	ulong bit = 64 + 240 * block;
	int px = x - (bx * 8 - q), py = y - by * 8;
	float t = (float) stream_bits(im, bit + 48 + 3 * (ulong) (py * 8 + px), 3) * (1.f / 7.f);
	float c[3];
	for (int k = 0; k < 3; k++)
	{
		float c0 = (float) stream_bits(im, bit + 8 * k, 8) * (1.f / 255.f);
		float c1 = (float) stream_bits(im, bit + 24 + 8 * k, 8) * (1.f / 255.f);
		c[k] = Lab_L_to_linear(c0 + (c1 - c0) * t);
	}
	return (float4) (c[0], c[1], c[2], 1.f);
}

// Bytes of a picture of w x h pixels in format fmt, 0 for the unknown formats
ulong image_bytes(int fmt, ulong w, ulong h)
{
	ulong n = w * h;
	switch (fmt)
	{
		case 20:	return 8 + 30 * compressed_block_count(w, h);
		case 0:	return n * 16;
		case 1: case 2: case 31: case 41:	return n * 4;
		case 3:	return n * 8;
		case 10: case 15:	return n + 2 * ((w / 2) * (h / 2));
		case 11: case 12:	return 2 * (n + 2 * ((w / 2) * (h / 2)));
		case 32: case 42:	return n * 8;
		case 33: case 43:	return n * 12;
	}
	return 0;
}

float4 yuv_to_lrgb(float y, float u, float v)
{
	return (float4) (s8lrgb(y + 1.596f * v), s8lrgb(y - 0.813f * v - 0.391f * u), s8lrgb(y + 2.018f * u), 1.f);
}

// Pixel (x, y) of the picture in linear light
float4 read_pixel(global const uchar *im, int fmt, int w, int h, int x, int y)
{
	size_t i = (size_t) y * w + x, n = (size_t) w * h;
	global const float *f = (global const float *) im;
	global const uint *u = (global const uint *) im;
	switch (fmt)
	{
		case 0:	return vload4(i, f);
		case 1:
		{
			uint v = u[i];
			float r = (float) (v & 1023), g = (float) ((v >> 10) & 4095), b = (float) (v >> 22);
			return (float4) (r * r * (1.f / (1023.f * 1023.f)), g * g * (1.f / (4092.f * 4092.f)), b * b * (1.f / (1023.f * 1023.f)), 1.f);
		}
		case 2:
		{
			uint v = u[i];
			return (float4) (s8lrgb((float) (v & 255)), s8lrgb((float) ((v >> 8) & 255)), s8lrgb((float) ((v >> 16) & 255)), 1.f);
		}
		case 3:
		{
			global const ushort *s = (global const ushort *) im;
			return (float4) (s[i * 4] * (1.f / 32768.f), s[i * 4 + 1] * (1.f / 32768.f), s[i * 4 + 2] * (1.f / 32768.f), 1.f);
		}
		case 10: case 11: case 12: case 15:
		{
			// Chroma planes of (w/2) x (h/2): the last column and row of an
			// odd size share the chroma before them, as on the CPU; x/2 and
			// y/2 there would index one past a chroma row and past the plane
			size_t ci = (size_t) min(y / 2, h / 2 - 1) * (w / 2) + min(x / 2, w / 2 - 1), cn = (size_t) (w / 2) * (h / 2);
			float Y, U, V;
			if (fmt == 10 || fmt == 15)
			{
				Y = im[i];
				U = im[n + ci];
				V = im[n + cn + ci];
			}
			else
			{
				global const ushort *s = (global const ushort *) im;
				float k = fmt == 11 ? 0.25f : 0.0625f;
				Y = s[i] * k;
				U = s[n + ci] * k;
				V = s[n + cn + ci] * k;
			}
			if (fmt != 15)
				Y = (Y - 16.f) * (255.f / 219.f);
			return yuv_to_lrgb(Y, U - 128.f, V - 128.f);
		}
		case 20:	return read_compressed_pixel(im, w, x, y);
		case 31: case 41:	return (float4) (f[i], 0.f, 0.f, 1.f);
		case 32:	return (float4) (f[i * 2], f[i * 2 + 1], 0.f, 1.f);
		case 33:	return (float4) (f[i * 3], f[i * 3 + 1], f[i * 3 + 2], 1.f);
		case 42:	return (float4) (f[i], f[n + i], 0.f, 1.f);
		case 43:	return (float4) (f[i], f[n + i], f[2 * n + i], 1.f);
	}
	return (float4) (0.f);
}

float4 image_filter_flattop(global const uchar *im, int w, int h, int fmt, float2 pif, float2 radius, float2 slope)
{
	float4 pv = (float4) (0.f);
	if (!(pif.x + radius.x >= 0.f && pif.x - radius.x <= w - 1.f && pif.y + radius.y >= 0.f && pif.y - radius.y <= h - 1.f))
		return pv;
	float2 knee = 0.5f - fabs(fmod(radius, 1.f) - 0.5f);
	int i0 = (int) fmax(0.f, ceil(pif.x - radius.x)), i1 = (int) fmin(w - 1.f, floor(pif.x + radius.x));
	int j0 = (int) fmax(0.f, ceil(pif.y - radius.y)), j1 = (int) fmin(h - 1.f, floor(pif.y + radius.y));
	for (int j = j0; j <= j1; j++)
	{
		float wy = slope.y * (fmax(fabs(pif.y - j), knee.y) - radius.y);
		for (int i = i0; i <= i1; i++)
			pv += read_pixel(im, fmt, w, h, i, j) * (wy * slope.x * (fmax(fabs(pif.x - i), knee.x) - radius.x));
	}
	return pv;
}

float4 pixel_or_black(global const uchar *im, int fmt, int w, int h, int x, int y)
{
	if (x < 0 || y < 0 || x >= w || y >= h)
		return (float4) (0.f);
	return read_pixel(im, fmt, w, h, x, y);
}

float4 image_filter_aa_nearest(global const uchar *im, int w, int h, int fmt, float2 pif, float2 pscale)
{
	if (!(pif.x >= -1.f && pif.x < (float) w && pif.y >= -1.f && pif.y < (float) h))
		return (float4) (0.f);
	float2 i0 = floor(pif);
	float2 wt = clamp((0.5f - fabs(pif - i0)) / pscale + 0.5f, 0.f, 1.f);
	int x = (int) i0.x, y = (int) i0.y;
	float wxy = wt.x * wt.y;
	float4 pv = pixel_or_black(im, fmt, w, h, x, y) * wxy;
	if (wxy < 1.f)
		pv += pixel_or_black(im, fmt, w, h, x, y + 1) * (wt.x * (1.f - wt.y))
			+ pixel_or_black(im, fmt, w, h, x + 1, y) * ((1.f - wt.x) * wt.y)
			+ pixel_or_black(im, fmt, w, h, x + 1, y + 1) * ((1.f - wt.x) * (1.f - wt.y));
	return pv;
}

float4 bracket_blend(float4 b, float4 pv, int mode)
{
	switch (mode)
	{
		case DQB_SUB:	return b - pv;
		case DQB_MUL:	return b * pv;
		case DQB_DIV:	return b / pv;
		case DQB_BLEND:	return pv * pv.w + b * (1.f - pv.w);
		case DQB_SOLID:	return pv;
	}
	return b + pv;
}

// The picture of a blit entry, NULL when its format is unknown or its bytes
// do not lie inside data_cl
global const uchar *blit_source(global const uchar *data_cl, ulong data_size, global const int *lei, int fmt)
{
	ulong offset = (ulong) (uint) lei[0] | (ulong) (uint) lei[1] << 32;
	int w = lei[2], h = lei[3];
	if (w <= 0 || h <= 0)
		return 0;
	ulong bytes = image_bytes(fmt, (ulong) w, (ulong) h);
	if (bytes == 0 || offset > data_size || bytes > data_size - offset)
		return 0;
	return data_cl + offset;
}

float2 rotate_pif(float2 q, float c, float s)
{
	return (float2) (q.x * c - q.y * s, q.x * s + q.y * c);
}

kernel void draw_queue_srgb_kernel(ulong df_index, ulong poslist_index, ulong entrylist_index, global const uchar *data_cl,
	write_only image2d_t srgb, int sector_w, int sector_size, int randseed, int width, int height, int dither, ulong data_size)
{
	const int2 p = (int2) (get_global_id(0), get_global_id(1));
	if (p.x >= width || p.y >= height)
		return;	// the range is rounded up to whole work-groups
	const float2 pf = convert_float2(p);
	global const int *df = (global const int *) (data_cl + df_index);
	global const int *sector_pos = (global const int *) (data_cl + poslist_index);
	global const int *entry_list = (global const int *) (data_cl + entrylist_index);

	float4 pv = (float4) (0.f);
	float4 stack[BRACKET_LEVELS];
	int depth = 0;
	const int sector = (p.y >> sector_size) * sector_w + (p.x >> sector_size);
	const int pos = sector_pos[sector];
	if (pos >= 0)
	{
		const int n = entry_list[pos];
		for (int k = 1; k <= n; k++)
		{
			const int qi = entry_list[pos + k];
			global const int *lei = &df[qi + 1];
			global const float *le = (global const float *) lei;
			switch (df[qi])
			{
				case DQT_BRACKET_OPEN:
					if (depth < BRACKET_LEVELS)
					{
						stack[depth] = pv;
						pv = (float4) (0.f);
					}
					depth++;
					break;
				case DQT_BRACKET_CLOSE:
					if (depth == 0)
						break;
					depth--;
					if (depth < BRACKET_LEVELS)
						pv = bracket_blend(stack[depth], pv, lei[0]);
					break;
				case DQT_LINE_THIN_ADD:
				{
					float2 rp = (float2) (pf.x * le[3] - pf.y * le[4], pf.x * le[4] + pf.y * le[3]);
					float v = (erf_fast(rp.x - le[0]) - erf_fast(rp.x - le[2])) * 0.5f * gaussian(rp.y - le[1]);
					pv += v * vload4(0, &le[5]);
					break;
				}
				case DQT_POINT_ADD:
				{
					float d = distance(pf, vload2(0, le)) * le[2];
					pv += gaussian(d) * (float4) (le[3], le[4], le[5], 1.f);
					break;
				}
				case DQT_RECT_FULL: case DQT_RECT_BLACK: case DQT_RECT_BLACK_INV:
				{
					float2 d0 = (pf - vload2(0, le)) * le[4], d1 = (pf - vload2(0, &le[2])) * le[4];
					float gx = erf_fast(d0.x) - erf_fast(d1.x), gy = erf_fast(d0.y) - erf_fast(d1.y);
					if (df[qi] == DQT_RECT_FULL)
						pv += gx * gy * 0.25f * (float4) (le[5], le[6], le[7], 1.f);
					else if (df[qi] == DQT_RECT_BLACK)
						pv *= 1.f - 0.25f * gx * gy * le[5];
					else
						pv *= 0.25f * gx * gy * le[5] + (1.f - le[5]);
					break;
				}
				case DQT_PLAIN_FILL:
					pv += (float4) (le[0], le[1], le[2], 1.f);
					break;
				case DQT_CIRCLE_FULL: case DQT_CIRCLE_HOLLOW:
				{
					float dc = distance(pf, vload2(0, le));
					float dn = (le[2] - dc) * le[3], dfar = -(le[2] + dc) * le[3];
					float v = df[qi] == DQT_CIRCLE_FULL ? (erf_fast(dn) - erf_fast(dfar)) * 0.5f : gaussian(dn) + gaussian(dfar);
					pv += v * (float4) (le[4], le[5], le[6], 1.f);
					break;
				}
				case DQT_TRIANGLE: case DQT_TETRAGON:
				{
					const int count = df[qi] == DQT_TRIANGLE ? 3 : 4;
					float2 c[4];
					for (int i = 0; i < count; i++)
						c[i] = (vload2(0, &le[4 + 2 * i]) - pf) * le[0];
					float w = 0.f;
					for (int i = 0; i < count; i++)
						w += calc_subtriangle_pixel_weight(c[i], c[(i + 1) % count]);
					// The writers give the corners clockwise on screen, with y
					// down: the edge loop sums to minus the covered weight. A
					// polygon of the other turning sense draws nothing, as on the CPU.
					pv += fmax(-w, 0.f) * (float4) (le[1], le[2], le[3], 1.f);
					break;
				}
				case DQT_GAIN:	pv *= le[0];	break;
				case DQT_GAIN_PARAB:	pv = 1.f - pow(1.f - fmin(pv, 1.f), le[0]);	break;
				case DQT_LUMA_COMPRESS:	pv = luma_compression(pv, le[0]);	break;
				case DQT_COL_MATRIX:
					pv.xyz = (float3) (le[0] * pv.x + le[3] * pv.y + le[6] * pv.z,
						le[1] * pv.x + le[4] * pv.y + le[7] * pv.z,
						le[2] * pv.x + le[5] * pv.y + le[8] * pv.z);
					break;
				case DQT_CLIP:	pv = fmin(pv, le[0]);	break;
				case DQT_CLAMP:	pv = clamp(pv, 0.f, 1.f);	break;
				case DQT_BLIT_FLATTOP:
				{
					global const uchar *src = blit_source(data_cl, data_size, lei, lei[8]);
					if (src == 0)
						break;
					float2 ps = vload2(0, &le[4]);
					float2 pif = ps * (pf + vload2(0, &le[6]));
					// |pscale|: a mirrored picture's negative scale has the
					// footprint of the unmirrored one, as on the CPU
					pv += image_filter_flattop(src, lei[2], lei[3], lei[8], pif, fmax(1.f, fabs(ps)), vload2(0, &le[9]));
					break;
				}
				case DQT_BLIT_FLATTOP_ROT:
				{
					global const uchar *src = blit_source(data_cl, data_size, lei, lei[7]);
					if (src == 0)
						break;
					float2 pif = rotate_pif(le[4] * (pf + vload2(0, &le[5])), le[9], le[10]);
					float r = fmax(1.f, fabs(le[4]));
					pv += image_filter_flattop(src, lei[2], lei[3], lei[7], pif, (float2) (r), (float2) (le[8]));
					break;
				}
				case DQT_BLIT_AANEAREST:
				{
					global const uchar *src = blit_source(data_cl, data_size, lei, lei[8]);
					float2 ps = vload2(0, &le[4]);
					if (src == 0 || !(ps.x > 0.f && ps.y > 0.f))
						break;
					pv += image_filter_aa_nearest(src, lei[2], lei[3], lei[8], ps * (pf + vload2(0, &le[6])), ps);
					break;
				}
				case DQT_BLIT_AANEAREST_ROT:
				{
					global const uchar *src = blit_source(data_cl, data_size, lei, lei[7]);
					if (src == 0 || !(le[4] > 0.f))
						break;
					float2 pif = rotate_pif(le[4] * (pf + vload2(0, &le[5])), le[8], le[9]);
					pv += image_filter_aa_nearest(src, lei[2], lei[3], lei[7], pif, (float2) (le[4]));
					break;
				}
				case DQT_TEST1:
				{
					float W = (float) get_global_size(0);
					pv = (float4) (-(pf.x - W * 0.5f) / (W * 0.1f));
					break;
				}
			}
		}
		// An unclosed bracket is closed by addition, as the CPU renderer does
		while (depth > 0)
		{
			depth--;
			if (depth < BRACKET_LEVELS)
				pv = stack[depth] + pv;
		}
	}

	if (pv.x == 0.f && pv.y == 0.f && pv.z == 0.f)
	{
		write_imagef(srgb, p, (float4) (0.f));	// a normalised image takes only write_imagef
		return;
	}
	const uint fbi = (uint) p.y * (uint) get_global_size(0) + (uint) p.x;
	write_imagef(srgb, p, linear_to_srgb(pv, (uint) randseed + fbi, dither));
}
)CLC";
