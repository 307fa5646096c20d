// texture_compression.cpp: the encoder and decoder of the compressed texture
// format (see texture_compression.h), and compressed mipmaps.
#include "support/graphics/texture_compression.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/fileio/bits.h"
#include "support/memory/buffer.h"
#include "support/graphics/colour_spaces.h"
#include "support/math/functions.h"
#include "support/math/ieee754.h"
#include "support/approximations/fast_cos.h"
#include "support/approximations/fast_float.h"

// Largest block side the decoder accepts: a block's bit count is stored in 16 bits
#define COMPR_MAX_BLOCK 128

// Turns a raster into a short header followed by bit-packed blocks of one fixed size, turns such a
// buffer back into float pixels, and builds mipmaps whose tiles are such buffers. The encoder
// gathers each block's perceptual pixels and lightness, picks two colours, then writes them with
// either pixel indices or an edge angle. Nothing in the stream marks where a block starts, so
// encoder, decoder and length check must walk the same grid through compr_row_blocks and agree on
// the field order. The derived parameter fields must be filled by calc_compression_param1 before
// that walk.
compression_param_t compression_param_defaults()
{
	compression_param_t p = {};
	p.block_size = 8;
	p.quincunx = 1;
	p.colour_bits = 8;
	p.pixel_bits = 3;
	calc_compression_param1(&p);
	return p;
}

// Must be called again after any change to the stored parameters. With the defaults a block takes
// 6*8 + 3*64 = 240 bits, the step is 8 and odd rows start at -4.
void calc_compression_param1(compression_param_t *p)
{
	int n = p->block_size;
	p->step = n - p->window_count;
	p->bits_per_block = 6 * p->colour_bits + p->angle_bits + p->offset_bits + p->sharpness_bits + p->pixel_bits * n * n;
	p->quincunx_offset = p->quincunx ? -(n / 2) : 0;
	p->centre_x = p->centre_y = n / 2 - 0.5;
}

// The window profile of n weights, the edge weights mirrored on the far side
static void make_window_profile(compression_param_t p, float *prof)
{
	// The mirroring starts at the middle, or after the last given weight if that lies further on.
	// For n = 8 and weights a, b the profile is a, b, 1, 1, 1, 1, b, a.
	int n = p.block_size, w = p.window_count, half = (n + 1) / 2;
	for (int k = 0; k < n; k++)
		prof[k] = k < w ? p.window[k] : 1.f;
	for (int k = w > half ? w : half; k < n; k++)
		prof[k] = prof[n - 1 - k];
}

// With no window weights every entry is 1. The decoder adds weighted blocks without dividing by
// the total weight, so overlapping weights have to sum to 1 to keep the brightness, for example
// 0.25 and 0.75 for a window of two.
float *make_windowing_block(compression_param_t p)
{
	int n = p.block_size, w = p.window_count;
	float *prof = (float *) wrcalloc(n, sizeof(float));
	float *block = (float *) wrcalloc((size_t) n * n, sizeof(float));
	make_window_profile(p, prof);
	for (int j = 0; j < n; j++)
		for (int k = 0; k < n; k++)
			block[j * n + k] = j == w ? prof[k] : prof[j] * prof[k];
	free(prof);
	return block;
}

uint64 bits_to_mask(int n)
{
	// Shifting a 64-bit value by 64 is undefined, hence the separate case. A width of 0 gives 0,
	// so callers that divide by bits_to_mul must rule out 0 first.
	return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

double bits_to_mul(int n)
{
	return (double) bits_to_mask(n);
}

// A channel value as stored: values outside [0, 1] (and NaN) are clamped so
// they can't wrap round to the other end of the scale
static int compr_quantise(double v, int bits)
{
	double mul = bits_to_mul(bits);
	if (!(v > 0.))
		return 0;
	if (v >= 1.)
		return (int) mul;
	// Adding 0.5 before truncation rounds to nearest: 0.5 in 8 bits is 127.5 + 0.5 = 128, which
	// decodes to 128/255, about 0.502.
	return (int) (v * mul + 0.5);
}

void make_compr_rgb(frgb_t c, compression_param_t p, int *r, int *g, int *b)
{
	*r = compr_quantise(c.r, p.colour_bits);
	*g = compr_quantise(c.g, p.colour_bits);
	*b = compr_quantise(c.b, p.colour_bits);
}

int cmp_frgb_alpha(const void *a, const void *b)
{
	float x = ((const frgb_t *) a)->a, y = ((const frgb_t *) b)->a;
	// NaN compares false with everything, which would give the sort an inconsistent order.
	// Treating NaNs as equal to each other and below every number keeps the order valid and
	// gathers the outside pixels at the front.
	if (std::isnan(x))
		return std::isnan(y) ? 0 : -1;
	if (std::isnan(y))
		return 1;
	// Comparing rather than subtracting matters because a difference such as 0.3 would become 0
	// when returned as an int.
	return (x > y) - (x < y);
}

// The lightness of a linear pixel on the same scale as its perceptual channels
static double compr_lightness(frgb_t c)
{
	// The weights add up to 1, so white (1, 1, 1) has lightness 1.16 - 0.16 = 1, and black gets 0
	// through the straight segment below. That segment also takes negative sums.
	double Y = 0.124 * c.r + 0.686 * c.g + 0.19 * c.b;
	if (Y > 0.008856451679035631)
		return 1.16 * cbrt(Y) - 0.16;
	return 1.16 * (7.787037037037037 * Y + 0.13793103448275862) - 0.16;
}

// Number of blocks on one block row r, and their first origin
static int compr_row_blocks(compression_param_t p, int r, int W, int *x0)
{
	*x0 = ((r & 1) ? p.quincunx_offset : 0) - p.window_count;
	// Needs a step of at least 1 or the loop would not end; both callers' checks ensure it by
	// requiring window_count < block_size. With the defaults and W = 16, an even row has origins 0
	// and 8, an odd row -4, 4 and 12.
	int count = 0;
	for (int x = *x0; x < W; x += p.step)
		count++;
	return count;
}

static size_t compr_block_count(compression_param_t p, xyi_t dim)
{
	// A 16 x 16 picture with the defaults has rows at y = 0 and 8 holding 2 and 3 blocks, so 5 in
	// all.
	size_t count = 0;
	int r = 0, x0;
	for (int y = -p.window_count; y < dim.y; y += p.step, r++)
		count += compr_row_blocks(p, r, dim.x, &x0);
	return count;
}

static void compr_write_header(buffer_t *b, compression_param_t p)
{
	// This layout is read back by compressed_texture_read_header, and compressed_texture_to_frgb
	// relies on the weights starting at byte 5. The picture's size is not recorded, so the decoder
	// must get it from the raster's dim.
	bufwrite_LEupto64(b, p.block_size, 2);
	bufwrite_LEupto64(b, p.bits_per_block, 2);
	bufwrite_byte8(b, p.window_count);
	for (int i = 0; i < p.window_count; i++)
	{
		uint32 v;
		memcpy(&v, &p.window[i], 4);
		bufwrite_LEupto64(b, v, 4);
	}
	bufwrite_byte8(b, p.quincunx);
	bufwrite_byte8(b, p.colour_bits);
	bufwrite_byte8(b, p.pixel_bits);
	if (p.pixel_bits == 0)
	{
		bufwrite_byte8(b, p.angle_bits);
		bufwrite_byte8(b, p.offset_bits);
		bufwrite_byte8(b, p.sharpness_bits);
	}
}

// The weighted sums of one block's inside pixels
struct compr_sums_t
{
	// These sums give the mean as L / w and the variance as L2 / w - (L / w)^2, so the gradient
	// mode needs no extra pass for them.
	double w, L, L2, r, g, b;
};

// Fills blk (n*n pixels, perceptual r, g, b and lightness) for the block at
// (bx, by); pixels outside the picture are (0, 0, 0, NaN)
static compr_sums_t compr_fill_block(raster_t r, compression_param_t p, const float *win, int bx, int by, frgb_t *blk)
{
	int n = p.block_size;
	compr_sums_t s = {};
	for (int j = 0; j < n; j++)
		for (int k = 0; k < n; k++)
		{
			int x = bx + k, y = by + j;
			frgb_t *d = &blk[j * n + k];
			if (x < 0 || y < 0 || x >= r.dim.x || y >= r.dim.y)
			{
				*d = frgb_t{0.f, 0.f, 0.f, NAN};
				continue;
			}
			frgb_t c = get_raster_pixel_in_frgb(r, (size_t) y * r.dim.x + x);
			double L = compr_lightness(c);
			*d = linear_to_Lab_L_f(c);
			// The source alpha is dropped: this slot carries the lightness that the sort, the
			// pixel indices and the side of the edge are decided by, with NaN marking pixels to
			// skip.
			d->a = L;
			double w = win[j * n + k];
			s.w += w;
			s.L += w * L;
			s.L2 += w * L * L;
			s.r += w * d->r;
			s.g += w * d->g;
			s.b += w * d->b;
		}
	return s;
}

// Mean of count pixels of sorted from start, stepping by dir
static frgb_t compr_mean(const frgb_t *sorted, int start, int count, int dir)
{
	frgb_t m = {0.f, 0.f, 0.f, 0.f};
	if (count < 1)
		return m;
	double r = 0., g = 0., b = 0., a = 0.;
	for (int i = 0; i < count; i++)
	{
		// A dir of -1 walks down from the end of the sorted array, which is how the brightest
		// pixels are averaged.
		const frgb_t *c = &sorted[start + i * dir];
		r += c->r; g += c->g; b += c->b; a += c->a;
	}
	return frgb_t{(float) (r / count), (float) (g / count), (float) (b / count), (float) (a / count)};
}

// Index mode colours: the means of the m darkest and the m brightest inside
// pixels. They are divided by the number actually added so a block that
// barely touches the picture keeps its true colours.
static void compr_index_colours(compression_param_t p, const frgb_t *blk, frgb_t *sorted, frgb_t *c0, frgb_t *c1)
{
	int nn = p.block_size * p.block_size;
	memcpy(sorted, blk, nn * sizeof(frgb_t));
	// The order of cmp_frgb_alpha, inlined: a quarter of the encoder's time went to qsort's calls
	std::sort(sorted, sorted + nn, [](const frgb_t &a, const frgb_t &b) { return cmp_frgb_alpha(&a, &b) < 0; });
	// This is half of an even share of the pixels per index level: 64 pixels at 3 bits give 64 >>
	// 4 = 4. Small blocks can shift down to 0, so at least one pixel is used.
	int m = nn >> (p.pixel_bits + 1), g = 0;
	if (m < 1)
		m = 1;
	while (g < nn && std::isnan(sorted[g].a))
		g++;
	// With few inside pixels the two groups overlap: 6 inside and m = 4 share 2 pixels. With none,
	// both colours come out as zero.
	int inside = nn - g, k = m < inside ? m : inside;
	*c0 = compr_mean(sorted, g, k, 1);
	*c1 = compr_mean(sorted, nn - 1, k, -1);
}

// Gradient mode colours and angle: each side of the mean lightness weighted
// by how far its pixels are from it
static double compr_gradient_colours(compression_param_t p, const frgb_t *blk, const float *win, compr_sums_t s, frgb_t *c0, frgb_t *c1)
{
	int n = p.block_size;
	// Rounding can push the variance of a flat block slightly below zero, so it is held at 0
	// before the square root.
	double sd = s.w > 0. ? sqrt(fmax(s.w * s.L2 - s.L * s.L, 0.)) / s.w : 0.;
	frgb_t mean = {0.f, 0.f, 0.f, 0.f};
	if (s.w > 0.)
		mean = frgb_t{(float) (s.r / s.w), (float) (s.g / s.w), (float) (s.b / s.w), (float) (s.L / s.w)};
	*c0 = *c1 = mean;
	// A nearly flat block has no usable edge, so both colours stay at the mean. Leaving here also
	// keeps the division by sd below away from zero.
	if (!(sd > 0.001))
		return 0.;

	double M = s.L / s.w, cw[2] = {0}, cx[2] = {0}, cy[2] = {0}, ew[2] = {0}, col[2][3] = {{0}};
	for (int j = 0; j < n; j++)
		for (int k = 0; k < n; k++)
		{
			const frgb_t *c = &blk[j * n + k];
			if (std::isnan(c->a))
				continue;
			int side = c->a >= M;
			// Pixels near the mean lightness count for almost nothing. One sd away, erf is about
			// 0.843, so the position weight is about 0.71 and the colour weight, squared again,
			// about 0.50.
			double e = erf(fabs(c->a - M) / sd), w = win[j * n + k];
			e *= e;
			cw[side] += e * w;
			cx[side] += e * w * k;
			cy[side] += e * w * j;
			ew[side] += e * e * w;
			col[side][0] += e * e * w * c->r;
			col[side][1] += e * e * w * c->g;
			col[side][2] += e * e * w * c->b;
		}
	frgb_t *out[2] = {c0, c1};
	for (int i = 0; i < 2; i++)
		if (ew[i] > 0.)
			*out[i] = frgb_t{(float) (col[i][0] / ew[i]), (float) (col[i][1] / ew[i]), (float) (col[i][2] / ew[i]), 0.f};
	// A direction needs a centre of weight on both sides of the mean; without one the angle is 0.
	if (!(cw[0] > 0.) || !(cw[1] > 0.))
		return 0.;
	double dx = cx[1] / cw[1] - cx[0] / cw[0], dy = cy[1] / cw[1] - cy[0] / cw[0];
	if (dx == 0. && dy == 0.)
		return 0.;
	// The angle is in turns, pointing from the dark centre to the bright one and measured from the
	// downward axis: bright below is 0, bright to the right 0.25. The argument order dx, dy must
	// match the sine and cosine use in compr_decode_block.
	return rangewrap(atan2(dx, dy) / (2. * M_PI), 0., 1.);
}

// The index of a pixel of lightness L between the colours' lightnesses
static int compr_pixel_index(double L, double L0, double L1, int pixel_bits)
{
	double maxi = bits_to_mul(pixel_bits);
	if (!(L1 != L0))	// a uniform block: every pixel is colour 0
		return 0;
	// With L0 = 0.2, L1 = 0.8 and 3 bits, L = 0.4 gives 0.2 * 7 / 0.6 = 2.33, so index 2. The
	// colours are means, so the darkest and brightest pixels can fall outside 0..7 and are clamped
	// below.
	double i = nearbyint((L - L0) * maxi / (L1 - L0));
	if (!(i > 0.))
		return 0;
	return i > maxi ? (int) maxi : (int) i;
}

static void compr_write_block(uint8 *s, size_t *pos, compression_param_t p, const frgb_t *blk, frgb_t c0, frgb_t c1, double angle)
{
	int v[6];
	make_compr_rgb(c0, p, &v[0], &v[1], &v[2]);
	make_compr_rgb(c1, p, &v[3], &v[4], &v[5]);
	for (int i = 0; i < 6; i++)
		set_bits_in_stream_inc(s, pos, p.colour_bits, v[i]);
	// A quarter turn in 8 bits is 63.75 + 0.5, stored as 64. The encoder writes only the angle
	// from the picture: the offset is always 0 and the sharpness always its largest value.
	set_bits_in_stream_inc(s, pos, p.angle_bits, (uint64) (angle * bits_to_mul(p.angle_bits) + 0.5));
	set_bits_in_stream_inc(s, pos, p.offset_bits, 0);
	set_bits_in_stream_inc(s, pos, p.sharpness_bits, bits_to_mask(p.sharpness_bits));
	if (p.pixel_bits == 0)
		return;
	for (int i = 0; i < p.block_size * p.block_size; i++)
	{
		// Pixels outside the picture still take up an index, because every block must have the
		// same number of bits.
		int index = std::isnan(blk[i].a) ? 0 : compr_pixel_index(blk[i].a, c0.a, c1.a, p.pixel_bits);
		set_bits_in_stream_inc(s, pos, p.pixel_bits, index);
	}
}

// 1 when the header can record p and the decoder will take it back: the
// gradient fields exist only in gradient mode, and the window has its weights
static int compr_params_storable(compression_param_t p)
{
	int n = p.block_size, fields = p.angle_bits | p.offset_bits | p.sharpness_bits;
	// Keeping window_count below n leaves a step of at least 1, which the block loops depend on.
	if (n < 1 || n > COMPR_MAX_BLOCK || p.window_count < 0 || p.window_count >= n || (p.window_count && p.window == NULL))
		return 0;
	if (p.colour_bits < 1 || p.colour_bits > 16 || p.pixel_bits < 0 || p.pixel_bits > 16 || (p.pixel_bits > 0 && fields))
		return 0;
	if (p.angle_bits < 0 || p.angle_bits > 32 || p.offset_bits < 0 || p.offset_bits > 32 || p.sharpness_bits < 0 || p.sharpness_bits > 32)
		return 0;
	// The header holds the block's bit count in two bytes. A 128-pixel block fits with 3 pixel
	// bits (49152 + 48 at 8 colour bits) but not with 4, which need 65536 for the indices alone.
	return p.bits_per_block <= 0xFFFF;
}

raster_t frgb_to_compressed_texture(raster_t r, const compression_param_t *pp)
{
	// Working on a copy lets the derived fields be recalculated without touching the caller's
	// parameters or relying on them.
	compression_param_t p = pp ? *pp : compression_param_defaults();
	calc_compression_param1(&p);
	raster_t out = make_raster_empty();
	if (compr_params_storable(p) == 0 || r.dim.x < 1 || r.dim.y < 1)
	{
		wrfprintf(stderr, "frgb_to_compressed_texture(): can't compress a %d x %d picture in blocks of %d with %d window weights\n",
			r.dim.x, r.dim.y, p.block_size, p.window_count);
		return out;
	}

	buffer_t hb = {};
	compr_write_header(&hb, p);
	size_t hbytes = hb.len, nblocks = compr_block_count(p, r.dim);
	// Blocks follow each other without padding and only the total is rounded up to a byte. A 16 x
	// 16 picture with the defaults takes 64 header bits + 5 * 240 = 1264 bits, or 158 bytes.
	size_t total_bits = hbytes * 8 + nblocks * p.bits_per_block, size = (total_bits + 7) / 8;
	uint8 *s = (uint8 *) wrcalloc(size + 8, 1);
	memcpy(s, hb.buf, hbytes);
	free_buf(&hb);

	int n = p.block_size, nn = n * n;
	float *win = make_windowing_block(p);
	frgb_t *blk = (frgb_t *) wrcalloc(nn, sizeof(frgb_t)), *sorted = (frgb_t *) wrcalloc(nn, sizeof(frgb_t));
	size_t pos = hbytes * 8;
	int row = 0, x0;
	for (int by = -p.window_count; by < r.dim.y; by += p.step, row++)
	{
		int count = compr_row_blocks(p, row, r.dim.x, &x0);
		for (int i = 0; i < count; i++)
		{
			frgb_t c0, c1;
			double angle = 0.;
			compr_sums_t sums = compr_fill_block(r, p, win, x0 + i * p.step, by, blk);
			if (p.pixel_bits > 0)
				compr_index_colours(p, blk, sorted, &c0, &c1);
			else
				angle = compr_gradient_colours(p, blk, win, sums, &c0, &c1);
			compr_write_block(s, &pos, p, blk, c0, c1, angle);
		}
	}
	free(blk);
	free(sorted);
	free(win);

	out.dim = r.dim;
	// Cuts off the 8 spare bytes allocated for writing, so the buffer's length matches buf_size.
	out.buf = (uint8 *) wrrealloc(s, size);
	out.buf_size = size;
	out.as = (int) size;
	out.buf_fmt = BUF_FMT_COMPRESSED;
	return out;
}

int compressed_texture_read_header(const uint8 *buf, size_t size, xyi_t dim, compression_param_t *p, size_t *data_bit)
{
	// Clearing first leaves the gradient fields at 0 in index mode, where the header doesn't hold
	// them.
	memset(p, 0, sizeof(*p));
	if (buf == NULL || size < 8 || dim.x < 1 || dim.y < 1)
		return 0;
	size_t pos = 0;
	p->block_size = buf[0] | buf[1] << 8;
	int stored_bits = buf[2] | buf[3] << 8;
	p->window_count = buf[4];
	pos = 5;
	// The smallest header is 8 bytes plus 4 per weight. This has to be checked before pos skips
	// the weights, since the bytes read next lie behind them.
	if (p->block_size < 1 || p->block_size > COMPR_MAX_BLOCK || p->window_count >= p->block_size || size < 8 + 4 * (size_t) p->window_count)
		return 0;
	p->window = NULL;	// the weights sit unaligned at byte 5: the caller copies them out
	pos += 4 * p->window_count;
	p->quincunx = buf[pos++] != 0;
	p->colour_bits = buf[pos++];
	p->pixel_bits = buf[pos++];
	if (p->pixel_bits == 0)
	{
		if (size < pos + 3)
			return 0;
		p->angle_bits = buf[pos++];
		p->offset_bits = buf[pos++];
		p->sharpness_bits = buf[pos++];
	}
	calc_compression_param1(p);
	// The recomputed bit count must equal the stored one, which rejects inconsistent headers and
	// also keeps the count within 16 bits.
	if (p->colour_bits < 1 || p->colour_bits > 16 || p->pixel_bits > 16 || p->angle_bits > 32 || p->offset_bits > 32
		|| p->sharpness_bits > 32 || p->bits_per_block != stored_bits)
		return 0;
	// The block count follows from dim, so a buffer paired with a larger picture than it was made
	// for is rejected if it is too short. Extra bytes at the end are accepted.
	size_t need = pos * 8 + compr_block_count(*p, dim) * p->bits_per_block;
	if ((need + 7) / 8 > size)
		return 0;
	*data_bit = pos * 8;
	return 1;
}

// The colour of a stored value set on the linear scale
static frgb_t compr_mix(const double *c0, const double *c1, double t)
{
	// The mix is made on the perceptual scale and only then converted to linear; converting the
	// two colours first would give different steps between them.
	frgb_t c = {(float) (c0[0] + (c1[0] - c0[0]) * t), (float) (c0[1] + (c1[1] - c0[1]) * t), (float) (c0[2] + (c1[2] - c0[2]) * t), 0.f};
	return Lab_L_to_linear_f(c);
}

static void compr_add_pixel(raster_t *out, int x, int y, frgb_t c, float w)
{
	// Blocks on the border hang over the picture, so their outside pixels are dropped here. The
	// others are added to what neighbouring blocks left, so the plane has to start at zero.
	if (x < 0 || y < 0 || x >= out->dim.x || y >= out->dim.y)
		return;
	frgb_t *d = &out->f[(size_t) y * out->dim.x + x];
	d->r += c.r * w;
	d->g += c.g * w;
	d->b += c.b * w;
}

// Decodes the block at (bx, by) whose bits start at *pos into out
static void compr_decode_block(const uint8 *s, size_t *pos, compression_param_t p, const float *win, int bx, int by, raster_t *out, frgb_t *palette)
{
	int n = p.block_size;
	double cmul = bits_to_mul(p.colour_bits), c0[3], c1[3];
	for (int i = 0; i < 3; i++)
		c0[i] = get_bits_in_stream_inc(s, pos, p.colour_bits) / cmul;
	for (int i = 0; i < 3; i++)
		c1[i] = get_bits_in_stream_inc(s, pos, p.colour_bits) / cmul;
	// In index mode these three fields are 0 bits wide and don't move the position.
	double angle = (double) get_bits_in_stream_inc(s, pos, p.angle_bits);
	double offset = (double) get_bits_in_stream_inc(s, pos, p.offset_bits);
	double sharp = (double) get_bits_in_stream_inc(s, pos, p.sharpness_bits);

	// The limit of 8 bits matches the 256 palette entries the caller provides; wider indices mix a
	// colour per pixel below.
	if (p.pixel_bits > 0 && p.pixel_bits <= 8)
	{
		// Every index names one of a few colours: convert each once per block
		int levels = 1 << p.pixel_bits;
		double imul = bits_to_mul(p.pixel_bits);
		for (int i = 0; i < levels; i++)
			palette[i] = compr_mix(c0, c1, i / imul);
		for (int j = 0; j < n; j++)
			for (int k = 0; k < n; k++)
			{
				// The index is read even for pixels outside the picture, otherwise the next block
				// would start at the wrong bit.
				int i = (int) get_bits_in_stream_inc(s, pos, p.pixel_bits);
				compr_add_pixel(out, bx + k, by + j, palette[i], win[j * n + k]);
			}
		return;
	}
	if (p.pixel_bits > 0)
	{
		double imul = bits_to_mul(p.pixel_bits);
		for (int j = 0; j < n; j++)
			for (int k = 0; k < n; k++)
			{
				double i = (double) get_bits_in_stream_inc(s, pos, p.pixel_bits);
				compr_add_pixel(out, bx + k, by + j, compr_mix(c0, c1, i / imul), win[j * n + k]);
			}
		return;
	}

	// A field of 0 bits has a multiplier of 0, so the division is skipped here and for the
	// sharpness.
	double a = p.angle_bits ? angle / bits_to_mul(p.angle_bits) : 0.;
	// The offset counts eighths of a pixel.
	double o = offset * 0.125;
	double kk = p.sharpness_bits ? sharp * 1.25 / bits_to_mul(p.sharpness_bits) : 0.;
	// The sine is taken as the cosine a quarter turn earlier. Wrapping is needed because a - 0.25
	// can be negative and the largest stored angle is a full turn.
	double cs = fastcos_tr_d2(get_fractional_part_positive(a)), sn = fastcos_tr_d2(get_fractional_part_positive(a - 0.25));
	for (int j = 0; j < n; j++)
		for (int k = 0; k < n; k++)
		{
			// This is the pixel's signed distance from the edge, growing towards the second
			// colour, times the sharpness. For n = 8, a quarter turn, no offset and full
			// sharpness, column 4 gives (4 - 3.5) * 1.25 = 0.625.
			double t = ((k - p.centre_x) * sn + (j - p.centre_y) * cs + o) * kk;
			compr_add_pixel(out, bx + k, by + j, compr_mix(c0, c1, fasterfrf_d1((float) t)), win[j * n + k]);
		}
}

raster_t compressed_texture_to_frgb(raster_t r)
{
	compression_param_t p;
	size_t pos;
	if (r.buf_fmt != BUF_FMT_COMPRESSED || compressed_texture_read_header(r.buf, r.buf_size, r.dim, &p, &pos) == 0)
	{
		wrfprintf(stderr, "compressed_texture_to_frgb(): the %d x %d texture's buffer of %zu bytes is not a valid compressed texture\n",
			r.dim.x, r.dim.y, r.buf_size);
		return make_raster_empty();
	}

	// The weights sit unaligned in the header
	float *weights = (float *) wrcalloc(p.window_count + 1, sizeof(float));
	for (int i = 0; i < p.window_count; i++)
	{
		// Putting the bytes together by hand avoids an unaligned float read and gives the same
		// bits on any byte order.
		uint32 v = (uint32) r.buf[5 + 4*i] | (uint32) r.buf[6 + 4*i] << 8 | (uint32) r.buf[7 + 4*i] << 16 | (uint32) r.buf[8 + 4*i] << 24;
		memcpy(&weights[i], &v, 4);
	}
	p.window = weights;
	float *win = make_windowing_block(p);
	// The block weights now hold all that is needed; p.window points to freed memory from here on
	// and must not be read.
	free(weights);

	raster_t out = make_raster(NULL, r.dim, xyi(0, 0), IMAGE_USE_FRGB);
	out.as = r.dim.x * r.dim.y;
	out.table_index = -1;
	frgb_t palette[256];
	int row = 0, x0;
	// The same walk as the encoder's, with pos carried from block to block.
	for (int by = -p.window_count; by < r.dim.y; by += p.step, row++)
	{
		int count = compr_row_blocks(p, row, r.dim.x, &x0);
		for (int i = 0; i < count; i++)
			compr_decode_block(r.buf, &pos, p, win, x0 + i * p.step, by, &out, palette);
	}
	free(win);
	return out;
}

// Moves the compressed tiles' buffers into one block that tile 0 owns, as
// every mipmap level's tiles share one block
static void compr_level_join_buffers(mipmap_level_t *lvl, size_t ntiles)
{
	size_t total = 0;
	for (size_t i = 0; i < ntiles; i++)
		total += lvl->r[i].buf_size;
	uint8 *block = (uint8 *) wrcalloc(total + 1, 1);
	size_t off = 0;
	for (size_t i = 0; i < ntiles; i++)
	{
		raster_t *t = &lvl->r[i];
		// A tile that could not be compressed has no bytes to copy; it takes no room in the block.
		if (t->buf_size)
			memcpy(&block[off], t->buf, t->buf_size);
		free(t->buf);
		// Tile 0 starts at offset 0, so its pointer is the block itself and freeing it frees them
		// all. The other tiles point inside the block and must not be freed on their own.
		t->buf = &block[off];
		off += t->buf_size;
	}
}

mipmap_t raster_to_mipmap_compr_then_free(raster_t *r, int mode, xyi_t max_dim)
{
	mipmap_t old = raster_to_tiled_mipmaps_fast_defaults(*r, mode);
	free_raster(r);
	mipmap_t m = {};
	m.lvl_count = old.lvl_count;
	m.fulldim = old.fulldim;
	m.get_pixel = old.get_pixel;
	m.set_pixel = old.set_pixel;
	// Zeroed entries mean a level left out below keeps its place in lvl_count with a NULL r, so
	// level numbers don't shift.
	m.lvl = (mipmap_level_t *) wrcalloc(old.lvl_count + 1, sizeof(mipmap_level_t));
	m.total_bytes = 56 * (size_t) old.lvl_count;
	int unlimited = max_dim.x == 0 && max_dim.y == 0;

	for (int il = old.lvl_count - 1; il >= 0; il--)
	{
		mipmap_level_t *src = &old.lvl[il], *dst = &m.lvl[il];
		if (src->r && (unlimited || (src->fulldim.x <= max_dim.x && src->fulldim.y <= max_dim.y)))
		{
			*dst = *src;
			size_t ntiles = (size_t) src->tilecount.x * src->tilecount.y;
			// The level record was copied whole, so its r still points to the source tiles. It
			// must be replaced before free_mipmap_level releases those.
			dst->r = (raster_t *) wrcalloc(ntiles + 1, sizeof(raster_t));
			dst->total_bytes = 72 * ntiles;
			for (size_t i = 0; i < ntiles; i++)
			{
				dst->r[i] = frgb_to_compressed_texture(src->r[i], NULL);
				dst->total_bytes += dst->r[i].buf_size;
			}
			compr_level_join_buffers(dst, ntiles);
			m.total_bytes += dst->total_bytes;
		}
		// Each source level is freed as soon as it is done, also when it was left out, so the
		// uncompressed and compressed sets are not both held in full.
		free_mipmap_level(src);
	}
	free(old.lvl);
	return m;
}
