/*
 * Checks a block-based texture codec by compressing synthetic pictures, decoding them and
 * comparing the two, mostly on a perceptual lightness scale. A function of x and y supplies each
 * picture, which goes through frgb_to_compressed_texture into a byte buffer and back through
 * compressed_texture_to_frgb. Other tests read the stored bits directly, or pass in damaged
 * buffers and unusable parameters, which have to give an empty result. The last test runs the
 * codec on the tiles of a mipmap.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/graphics/texture_compression.h"
#include "support/graphics/colour_spaces.h"
#include "support/fileio/bits.h"

// Perceptual (cube-root lightness) value of a linear channel and back
static double perc(double c) { return linear_to_Lab_L_f(frgb_t{(float) c, 0.f, 0.f, 0.f}).r; }
// The conversion works on whole pixels, so the single value travels in r with the other channels
// at 0.
static double lin(double v) { return Lab_L_to_linear_f(frgb_t{(float) v, 0.f, 0.f, 0.f}).r; }

// Calls f once per pixel, row by row. The caller frees the raster.
static raster_t picture(xyi_t dim, frgb_t (*f)(int x, int y))
{
	raster_t r = make_raster(NULL, dim, xyi(0, 0), IMAGE_USE_FRGB);
	for (int y = 0; y < dim.y; y++)
		for (int x = 0; x < dim.x; x++)
			r.f[y * dim.x + x] = f(x, y);
	return r;
}

// The 16 levels are evenly spaced from 0.1 to 0.9 on the perceptual scale and then made linear.
static frgb_t grey_ramp(int x, int y) { float v = lin(0.1 + 0.8 * ((x * 7 + y * 3) % 16) / 15.); return frgb_t{v, v, v, 1.f}; }

TEST(TextureCompression, SizesFollowBlockPlacement)
{
	static const float win[2] = {0.25f, 0.75f};
	// A default block is 6 * 8 colour bits plus 64 * 3 index bits, 240 bits or 30 bytes, so five
	// blocks and the header make 8 + 150 = 158. The two window weights add 8 header bytes.
	// Gradient blocks take 60 bits; five need 300 bits, rounded up to 38 bytes, for 49 in all.
	struct { xyi_t dim; int window; int gradient; size_t bytes; } cases[] = {
		{xyi(16, 16), 0, 0, 158},	// 8-byte header, 2 + 3 blocks of 240 bits
		{xyi(1, 16), 0, 0, 8 + 2 * 30},	// a 1-pixel column still makes whole blocks, 1 per block row
		{xyi(16, 16), 1, 0, 16 + 10 * 30},	// blocks every 6 pixels from -2: rows of 3, 4, 3
		{xyi(16, 16), 0, 1, 11 + (5 * (48 + 8 + 4) + 7) / 8},	// gradient mode: 3 more header bytes
	};
	for (auto &c : cases)
	{
		compression_param_t p = compression_param_defaults();
		if (c.window)
		{
			p.window_count = 2;
			p.window = win;
		}
		if (c.gradient)
		{
			// Zero bits per pixel selects gradient mode, where a block stores an angle and a
			// sharpness in place of the indices.
			p.pixel_bits = 0;
			p.angle_bits = 8;
			p.sharpness_bits = 4;
		}
		raster_t r = picture(c.dim, grey_ramp);
		raster_t t = frgb_to_compressed_texture(r, &p);
		EXPECT_EQ(t.buf_size, c.bytes) << c.dim.x << " x " << c.dim.y;
		EXPECT_EQ(t.buf_fmt, BUF_FMT_COMPRESSED);
		raster_t d = compressed_texture_to_frgb(t);
		EXPECT_NE(d.f, nullptr);
		free_raster(&d);
		free_raster(&t);
		free_raster(&r);
	}
}

TEST(TextureCompression, DefaultHeaderBytes)
{
	raster_t r = picture(xyi(16, 16), grey_ramp);
	raster_t t = frgb_to_compressed_texture(r, NULL);
	const uint8 expect[8] = {8, 0, 240, 0, 0, 1, 8, 3};
	// Stops the test before memcmp could read past the end of a short buffer.
	ASSERT_GE(t.buf_size, 8u);
	EXPECT_EQ(memcmp(t.buf, expect, 8), 0);
	free_raster(&t);
	free_raster(&r);
}

TEST(TextureCompression, WindowProfileMirrorsTheEdgeWeights)
{
	static const float win[2] = {0.25f, 0.75f};
	compression_param_t p = compression_param_defaults();
	p.window_count = 2;
	p.window = win;
	calc_compression_param1(&p);
	// Each block shares two pixels with its neighbour, which leaves 8 - 2 = 6 between block
	// starts.
	EXPECT_EQ(p.step, 6);
	float *w = make_windowing_block(p);
	// Where blocks overlap, position 6 meets position 0 of the next block and 7 meets 1, so the
	// weights add up to 0.75 + 0.25 = 1. A pixel's weight is the product of its row and column
	// values, 0.0625 in a corner.
	const float prof[8] = {0.25f, 0.75f, 1, 1, 1, 1, 0.75f, 0.25f};
	for (int j = 0; j < 8; j++)
		for (int k = 0; k < 8; k++)
			EXPECT_FLOAT_EQ(w[j * 8 + k], (j == 2 ? 1.f : prof[j]) * prof[k]) << j << ", " << k;
	free(w);
}

static frgb_t uniform(int, int) { return frgb_t{0.3f, 0.5f, 0.2f, 1.f}; }
static frgb_t two_tone(int x, int) { return x < 3 ? frgb_t{0.05f, 0.1f, 0.02f, 1.f} : frgb_t{0.7f, 0.6f, 0.9f, 1.f}; }

// Half a step of the stored colours, on the perceptual scale, plus float slack
static const double HALF_COLOUR_STEP = 0.5 / 255. + 1e-5;

// Both rasters must have the same size. The comparison uses the perceptual scale because the
// stored colours have even steps there, not in linear light. Alpha is left out.
static void expect_within_half_step(raster_t r, raster_t d)
{
	for (int i = 0; i < r.dim.x * r.dim.y; i++)
	{
		const float *a = &r.f[i].r, *b = &d.f[i].r;
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(perc(b[c]), perc(a[c]), HALF_COLOUR_STEP) << "pixel " << i << " channel " << c;
	}
}

TEST(TextureCompression, UniformBlockGivesOneColourAndIndexZero)
{
	raster_t r = picture(xyi(8, 8), uniform);
	raster_t t = frgb_to_compressed_texture(r, NULL);
	ASSERT_EQ(t.buf_size, 8u + 30);
	// The bit position just past the 8-byte header. Two colours of three 8-bit channels follow,
	// then one 3-bit index per pixel.
	size_t pos = 64;
	uint64 c[6];
	for (int i = 0; i < 6; i++)
		c[i] = get_bits_in_stream_inc(t.buf, &pos, 8);
	EXPECT_EQ(c[0], c[3]);
	EXPECT_EQ(c[1], c[4]);
	EXPECT_EQ(c[2], c[5]);
	for (int i = 0; i < 64; i++)
		EXPECT_EQ(get_bits_in_stream_inc(t.buf, &pos, 3), 0u) << "index " << i;

	raster_t d = compressed_texture_to_frgb(t);
	ASSERT_NE(d.f, nullptr);
	for (int i = 1; i < 64; i++)
		EXPECT_EQ(memcmp(&d.f[i], &d.f[0], sizeof(frgb_t)), 0);
	expect_within_half_step(r, d);
	// Alpha is not stored, so the source's 1 comes back as 0.
	EXPECT_EQ(d.f[0].a, 0.f);
	free_raster(&d);
	free_raster(&t);
	free_raster(&r);
}

TEST(TextureCompression, TwoToneBlockDecodesWithinHalfAStep)
{
	// The picture has just two colours and a block stores two, so only colour rounding adds error.
	raster_t r = picture(xyi(8, 8), two_tone);
	raster_t t = frgb_to_compressed_texture(r, NULL);
	raster_t d = compressed_texture_to_frgb(t);
	ASSERT_NE(d.f, nullptr);
	expect_within_half_step(r, d);
	free_raster(&d);
	free_raster(&t);
	free_raster(&r);
}

// Grey block whose 4 darkest pixels are 0.2 and 4 brightest 0.8 on the
// perceptual scale, the rest spread between: colour 0 and 1 are those ends
static frgb_t spread(int x, int y)
{
	// 37 and 53 share no factor, so the middle pixels scatter over the range instead of forming a
	// ramp.
	int i = y * 8 + x;
	double v = i < 4 ? 0.2 : i >= 60 ? 0.8 : 0.2 + 0.6 * ((i * 37) % 53) / 52.;
	float c = lin(v);
	return frgb_t{c, c, c, 1.f};
}

TEST(TextureCompression, EveryPixelWithinHalfAnIndexStep)
{
	raster_t r = picture(xyi(8, 8), spread);
	raster_t t = frgb_to_compressed_texture(r, NULL);
	raster_t d = compressed_texture_to_frgb(t);
	ASSERT_NE(d.f, nullptr);
	// Three-bit indices give 8 levels and 7 steps across 0.6, so the nearest level is at most
	// about 0.043 away, before colour rounding.
	double half_index = 0.5 * (0.8 - 0.2) / 7.;
	for (int i = 0; i < 64; i++)
		EXPECT_NEAR(perc(d.f[i].g), perc(r.f[i].g), half_index + HALF_COLOUR_STEP) << "pixel " << i;
	free_raster(&d);
	free_raster(&t);
	free_raster(&r);
}

static frgb_t too_bright(int x, int) { return x < 4 ? frgb_t{3.f, 2.f, 1.5f, 1.f} : frgb_t{-0.5f, -1.f, 0.f, 1.f}; }

TEST(TextureCompression, OutOfRangeChannelsClampInsteadOfWrapping)
{
	raster_t r = picture(xyi(8, 8), too_bright);
	raster_t t = frgb_to_compressed_texture(r, NULL);
	raster_t d = compressed_texture_to_frgb(t);
	ASSERT_NE(d.f, nullptr);
	// One row is enough, as the picture varies only with x. 3.0 and 2.0 must decode as 1, and -0.5
	// and -1.0 as 0.
	for (int x = 0; x < 8; x++)
	{
		EXPECT_NEAR(d.f[x].r, x < 4 ? 1.f : 0.f, 1e-4) << x;
		EXPECT_NEAR(d.f[x].g, x < 4 ? 1.f : 0.f, 1e-4) << x;
	}
	free_raster(&d);
	free_raster(&t);
	free_raster(&r);
}

static frgb_t edge(int x, int) { float v = x < 4 ? 0.02f : 0.8f; return frgb_t{v, v, v, 1.f}; }

TEST(TextureCompression, GradientModeFollowsAnEdge)
{
	compression_param_t p = compression_param_defaults();
	p.pixel_bits = 0;
	p.angle_bits = 8;
	p.sharpness_bits = 4;
	raster_t r = picture(xyi(8, 8), edge);
	raster_t t = frgb_to_compressed_texture(r, &p);
	raster_t d = compressed_texture_to_frgb(t);
	ASSERT_NE(d.f, nullptr);
	// The bounds are loose because 12 bits describe the shape of the whole edge: only the two ends
	// and the direction of the slope are pinned.
	for (int y = 0; y < 8; y++)
	{
		EXPECT_LT(d.f[y * 8 + 0].r, 0.1f) << y;
		EXPECT_GT(d.f[y * 8 + 7].r, 0.5f) << y;
		EXPECT_LT(d.f[y * 8 + 2].r, d.f[y * 8 + 5].r) << y;
	}
	free_raster(&d);
	free_raster(&t);
	free_raster(&r);
}

TEST(TextureCompression, BadBuffersAreRefused)
{
	raster_t r = picture(xyi(16, 16), grey_ramp);
	raster_t good = frgb_to_compressed_texture(r, NULL);
	std::vector<uint8> orig(good.buf, good.buf + good.buf_size);
	// Each case writes one byte and may cut the end. Writing 8 at offset 0 changes nothing, since
	// the block size is already 8, so the last two cases test only the length; the final one
	// leaves just the 8 header bytes.
	struct { const char *what; size_t at; uint8 value; size_t cut; } cases[] = {
		{"block size 0", 0, 0, 0},
		{"window as wide as the block", 4, 8, 0},
		{"bits per block not matching the fields", 2, 241, 0},
		{"colour bits 0", 6, 0, 0},
		{"buffer a byte short", 0, 8, 1},
		{"header only", 0, 8, orig.size() - 8},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> b = orig;
		b[c.at] = c.value;
		b.resize(b.size() - c.cut);
		// A shallow copy that borrows the storage of b, so t must not be freed.
		raster_t t = good;
		t.buf = b.data();
		t.buf_size = b.size();
		raster_t d = compressed_texture_to_frgb(t);
		EXPECT_EQ(d.f, nullptr) << c.what;
		EXPECT_EQ(d.dim.x, 0) << c.what;
		free_raster(&d);
	}
	// The cases edited copies, so the original still has to decode; this shows that the refusals
	// came from the edits.
	raster_t d = compressed_texture_to_frgb(good);
	EXPECT_NE(d.f, nullptr);
	free_raster(&d);
	free_raster(&good);
	free_raster(&r);
}

TEST(TextureCompression, ParametersTheHeaderCannotHoldAreRefused)
{
	// Eight weights on an 8-pixel block would leave a step of 0. 128 * 128 pixels at 8 bits come
	// to 131072 bits, past the 65535 that a 16-bit count can hold.
	struct { const char *what; void (*set)(compression_param_t *p); } cases[] = {
		{"block size 0", [](compression_param_t *p) { p->block_size = 0; }},
		{"window as wide as the block", [](compression_param_t *p) { static const float w[8] = {}; p->window_count = 8; p->window = w; }},
		{"window count without weights", [](compression_param_t *p) { p->window_count = 2; p->window = NULL; }},
		{"gradient fields in index mode", [](compression_param_t *p) { p->angle_bits = 4; }},
		{"more bits per block than 16 bits count", [](compression_param_t *p) { p->block_size = 128; p->pixel_bits = 8; }},
	};
	raster_t r = picture(xyi(8, 8), grey_ramp);
	for (auto &c : cases)
	{
		// Fresh defaults for each case, so one case's setting does not carry over to the next.
		compression_param_t p = compression_param_defaults();
		c.set(&p);
		raster_t t = frgb_to_compressed_texture(r, &p);
		EXPECT_EQ(t.buf, nullptr) << c.what;
		free_raster(&t);
	}
	free_raster(&r);
}

static frgb_t smooth(int x, int y) { return frgb_t{0.5f + 0.4f * sinf(x * 0.01f), 0.3f, 0.5f + 0.4f * cosf(y * 0.013f), 1.f}; }

TEST(TextureCompression, CompressedMipmapTilesDecodeToThePicture)
{
	raster_t r = picture(xyi(600, 300), smooth);
	// The mipmap call frees its source, so the reference for the comparison is copied first.
	raster_t copy = copy_raster(r);
	mipmap_t m = raster_to_mipmap_compr_then_free(&r, IMAGE_USE_FRGB, xyi(0, 0));
	EXPECT_EQ(r.f, nullptr);
	ASSERT_GT(m.lvl_count, 3);
	ASSERT_EQ(m.lvl[0].tilecount.x, 2);
	// The total counts 56 bytes for each level on top of that level's own total_bytes.
	size_t total = 56 * (size_t) m.lvl_count;
	for (int i = 0; i < m.lvl_count; i++)
		total += m.lvl[i].total_bytes;
	EXPECT_EQ(m.total_bytes, total);

	raster_t tile = m.lvl[0].r[1];	// pixels from x = 512
	EXPECT_EQ(tile.buf_fmt, BUF_FMT_COMPRESSED);
	raster_t d = compressed_texture_to_frgb(tile);
	ASSERT_NE(d.f, nullptr);
	// Samples every 17th row and 5th column. The tile is indexed by its own width, the reference
	// by the full 600 plus the offset of 512.
	for (int y = 0; y < d.dim.y; y += 17)
		for (int x = 0; x < d.dim.x; x += 5)
			EXPECT_NEAR(perc(d.f[y * d.dim.x + x].b), perc(copy.f[y * 600 + 512 + x].b), 0.02) << x << ", " << y;
	free_raster(&d);

	// With 100 x 100 as the last argument level 0 gets no tiles, while the smallest level still
	// has them; 0 x 0 above kept level 0.
	mipmap_t small = raster_to_mipmap_compr_then_free(&copy, IMAGE_USE_FRGB, xyi(100, 100));
	EXPECT_EQ(small.lvl[0].r, nullptr);
	EXPECT_NE(small.lvl[small.lvl_count - 1].r, nullptr);
	free_mipmap(&small);
	free_mipmap(&m);
}
