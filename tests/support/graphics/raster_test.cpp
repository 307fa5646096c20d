/*
 * Checks the raster struct, which holds a picture in one or more pixel planes, from creation
 * through pixel access, conversion, blanking and copying to release. Most tests run a table of
 * cases on a raster built by make_raster or on an empty one given heap planes by hand. The reader
 * functions are then compared with expected values, often to the bit, and the planes go back
 * through free_raster. The tests share no state with one another.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/graphics/raster.h"
#include "support/graphics/srgb.h"
#include "support/graphics/sqrgb.h"

// A nonzero alloc sets the element count in place of dim, so 640x480 with room for 1920x1080 holds
// 2073600 elements, while 3x2 with alloc 0x0 holds 6. An unknown mode still reports its 16
// elements but has no plane. A negative side, or 100000 * 100000 = 10^10, which a 32-bit int can't
// hold, gives a count of 0 and no plane.
TEST(Raster, MakeRaster)
{
	struct
	{
		const char *name;
		xyi_t dim, alloc;
		int mode;
		int as;
		int has_plane;
	} cases[] = {
		{"empty", {0, 0}, {0, 0}, IMAGE_USE_LRGB, 0, 0},
		{"for a larger maximum", {640, 480}, {1920, 1080}, IMAGE_USE_LRGB, 1920 * 1080, 1},
		{"own size", {3, 2}, {0, 0}, IMAGE_USE_FRGB, 6, 1},
		{"byte plane", {5, 1}, {0, 0}, IMAGE_USE_BUF, 5, 1},
		{"unknown mode", {4, 4}, {0, 0}, 3, 16, 0},
		{"negative size", {-4, 4}, {0, 0}, IMAGE_USE_SRGB, 0, 0},
		{"overflowing size", {100000, 100000}, {0, 0}, IMAGE_USE_SRGB, 0, 0},
	};
	for (auto &c : cases)
	{
		raster_t r = make_raster(NULL, c.dim, c.alloc, c.mode);
		EXPECT_EQ(r.as, c.as) << c.name;
		EXPECT_EQ(r.table_index, -1) << c.name;
		EXPECT_EQ(get_raster_buffer(&r) != NULL, c.has_plane != 0) << c.name;
		if (c.has_plane)
		{
			EXPECT_EQ(get_raster_mode(r), c.mode) << c.name;
			EXPECT_EQ(get_raster_buffer_for_mode(c.mode, r), get_raster_buffer(&r)) << c.name;
			// zero-filled over the whole allocation
			const uint8 *p = (const uint8 *) get_raster_buffer(&r);
			// The byte count comes from as, not from dim, so the part beyond the visible picture
			// is checked too: 2073600 elements of 8 bytes in the larger-maximum case.
			size_t bytes = (size_t) r.as * get_raster_mode_elem_size(c.mode), nonzero = 0;
			for (size_t i = 0; i < bytes; i++)
				nonzero += p[i] != 0;
			EXPECT_EQ(nonzero, 0u) << c.name;
		}
		else
			EXPECT_EQ(get_raster_mode(r), -1) << c.name;
		free_raster(&r);
	}

	// An empty raster reads as NaN pixels
	raster_t e = make_raster(NULL, xyi(0, 0), xyi(0, 0), IMAGE_USE_LRGB);
	// NaN compares unequal even to itself, so an equality check could not detect it.
	EXPECT_TRUE(std::isnan(get_raster_pixel_in_frgb(e, 0).r));
	EXPECT_TRUE(std::isnan(get_raster_pixel_in_frgb(e, 0).a));

	// Given data is taken over as the plane
	srgb_t *data = (srgb_t *) calloc(4, sizeof(srgb_t));
	raster_t d = make_raster(data, xyi(2, 2), xyi(0, 0), IMAGE_USE_SRGB);
	EXPECT_EQ(d.srgb, data);
	free_raster(&d);
}

TEST(Raster, NoopRasterIsEmpty)
{
	raster_t r = noop_raster("load_picture");
	EXPECT_EQ(r.table_index, -1);
	EXPECT_EQ(r.l, nullptr);
	EXPECT_EQ(r.dim.x, 0);
}

TEST(Raster, ElemSizesAndPlaneLookup)
{
	// A valid mode is a single bit. Zero, several bits such as 3, an unknown bit and a negative
	// mode give size 0.
	struct { int mode, size; } sizes[] = {{1, 4}, {2, 8}, {4, 16}, {8, 4}, {16, 1}, {0, 0}, {3, 0}, {32, 0}, {-1, 0}};
	for (auto &c : sizes)
		EXPECT_EQ(get_raster_mode_elem_size(c.mode), c.size) << "mode " << c.mode;

	raster_t r = make_raster_empty();
	EXPECT_EQ(get_raster_buffer_ptr(&r), nullptr);
	EXPECT_EQ(get_raster_buffer_for_mode(0, r), nullptr);
	EXPECT_EQ(get_raster_buffer_for_mode_ptr(&r, 3), nullptr);
	// For a known mode the pointer variant returns the field's address even while the plane is
	// null, so a caller can fill it in. get_raster_buffer_ptr needs an existing plane, hence its
	// null above.
	EXPECT_EQ(get_raster_buffer_for_mode_ptr(&r, IMAGE_USE_SQRGB), (void **) &r.sq);
	// Several bits: the lowest wins, even when that plane is absent
	r.f = (frgb_t *) calloc(1, sizeof(frgb_t));
	// 2 | 4 has lowest bit 2, the absent l plane, so the result is null although f exists. 4 | 16
	// picks f.
	EXPECT_EQ(get_raster_buffer_for_mode(IMAGE_USE_LRGB | IMAGE_USE_FRGB, r), nullptr);
	EXPECT_EQ(get_raster_buffer_for_mode(IMAGE_USE_FRGB | IMAGE_USE_BUF, r), r.f);
	EXPECT_EQ(get_raster_buffer_ptr(&r), (void **) &r.f);
	free_raster(&r);
}

// One pixel held in several planes, each with a distinct value, so the plane
// a reader chose shows in its result
TEST(Raster, PlanePriorityOfPixelReaders)
{
	const srgb_t s = {10, 20, 30, 255};
	const frgb_t f = {0.5f, 0.25f, 0.125f, 1.f};
	const lrgb_t l = {32768, 0, 16384, 32768};
	const uint32 sq = frgb_to_sqrgb(frgb_t{1.f, 0.25f, 0.f, 1.f});

	enum { S = 1, L = 2, F = 4, Q = 8 };
	// The 8-bit reader takes srgb first and l last; the float reader goes f, l, sq, srgb. The mode
	// is the lowest bit among the planes present, whichever plane a reader used: L | Q is 10 and
	// gives 2.
	struct { int planes; int srgb_from, frgb_from, mode; } cases[] = {
		{S | F, S, F, 1},
		{S | L | F | Q, S, F, 1},
		{L | F, F, F, 2},
		{L | Q, Q, L, 2},
		{Q | S, S, Q, 1},
		{L, L, L, 2},
		{Q, Q, Q, 8},
		{S, S, S, 1},
	};
	for (auto &c : cases)
	{
		raster_t r = make_raster_empty();
		r.dim = xyi(1, 1);
		if (c.planes & S) { r.srgb = (srgb_t *) malloc(sizeof(srgb_t)); r.srgb[0] = s; }
		if (c.planes & L) { r.l = (lrgb_t *) malloc(sizeof(lrgb_t)); r.l[0] = l; }
		if (c.planes & F) { r.f = (frgb_t *) malloc(sizeof(frgb_t)); r.f[0] = f; }
		if (c.planes & Q) { r.sq = (uint32 *) malloc(sizeof(uint32)); r.sq[0] = sq; }

		srgb_t got_s = get_raster_pixel_in_srgb(r, 0), want_s;
		switch (c.srgb_from)
		{
			case S: want_s = s; break;
			// Linear 0.5 encodes to about 187.52 and rounds to 188, 0.25 to 137 and 0.125 to 99.
			case F: want_s = srgb_t{188, 137, 99, 255}; break;
			case Q: want_s = srgb_t{255, 137, 0, 255}; break;
			default: want_s = srgb_t{255, 0, 188, 255}; break;
		}
		EXPECT_EQ(memcmp(&got_s, &want_s, 4), 0) << "planes " << c.planes << " gave " << (int) got_s.r << "," << (int) got_s.g << "," << (int) got_s.b << "," << (int) got_s.a;

		frgb_t got_f = get_raster_pixel_in_frgb(r, 0), want_f;
		switch (c.frgb_from)
		{
			case F: want_f = f; break;
			case L: want_f = frgb_t{1.f, 0.f, 0.5f, 1.f}; break;
			// The check below compares bits, so the expected value goes through the same decoder
			// instead of being written out in decimals.
			case Q: want_f = sqrgb_to_frgb(sq); break;
			default: want_f = srgb_to_frgb(s); break;
		}
		EXPECT_EQ(memcmp(&got_f, &want_f, sizeof(frgb_t)), 0) << "planes " << c.planes;
		EXPECT_EQ(get_raster_mode(r), c.mode) << "planes " << c.planes;
		free_raster(&r);
	}
}

TEST(Raster, PixelAtPosition)
{
	raster_t r = make_raster(NULL, xyi(3, 2), xyi(0, 0), IMAGE_USE_FRGB);
	// Pixels are stored row by row, so position (2, 1) is element 1 * 3 + 2 = 5, the last of the
	// six.
	r.f[1 * 3 + 2] = frgb_t{0.1f, 0.2f, 0.3f, 0.4f};
	EXPECT_FLOAT_EQ(get_raster_pixel_in_frgb_xyi(r, xyi(2, 1)).g, 0.2f);
	// A position off any side reads as zeros, alpha included, unlike the NaN of an empty raster.
	// The first column outside is x = 3, the first row outside y = 2.
	xyi_t outside[] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}};
	for (auto p : outside)
	{
		frgb_t v = get_raster_pixel_in_frgb_xyi(r, p);
		EXPECT_TRUE(v.r == 0.f && v.g == 0.f && v.b == 0.f && v.a == 0.f) << p.x << "," << p.y;
	}
	free_raster(&r);
}

TEST(Raster, SinglePixelConversions)
{
	// Values are clamped to 0..1 and scaled so that 1.0 gives 32768; NaN becomes 0. 1 / 65536
	// scales to 0.5 and rounds to 0, while 3 / 65536 scales to 1.5 and rounds to 2.
	struct { frgb_t in; lrgb_t out; } to_l[] = {
		{{1.5f, -0.2f, 0.5f, 1.f}, {32768, 0, 16384, 32768}},
		{{NAN, 1.f / 65536.f, 3.f / 65536.f, 0.f}, {0, 0, 2, 0}},	// ties to even
		{{0.25f, 0.75f, 1e-9f, 2.f}, {8192, 24576, 0, 32768}},
	};
	for (auto &c : to_l)
	{
		lrgb_t a = frgb_to_lrgb(c.in), b = frgb_to_lrgb_sse(c.in);
		EXPECT_EQ(memcmp(&a, &c.out, 8), 0) << c.in.r << " " << c.in.g << " -> " << a.r << " " << a.g << " " << a.b << " " << a.a;
		EXPECT_EQ(memcmp(&b, &c.out, 8), 0) << "sse, " << c.in.r << " " << c.in.g;
	}

	// Decoding does not clamp: 65535 comes back as just under 2.
	frgb_t f = lrgb_to_frgb(lrgb_t{32768, 16384, 1, 65535});
	EXPECT_EQ(f.r, 1.f);
	EXPECT_EQ(f.g, 0.5f);
	EXPECT_EQ(f.b, 1.f / 32768.f);
	EXPECT_EQ(f.a, 65535.f / 32768.f);

	srgb_t s = frgb_to_srgb(frgb_t{2.f, -1.f, 0.5f, 1.f});
	EXPECT_EQ(s.r, 255);
	EXPECT_EQ(s.g, 0);
	EXPECT_EQ(s.b, 188);
	EXPECT_EQ(s.a, 255);

	frgb_t c = clamp_frgba(frgb_t{-1.f, 0.5f, 7.f, NAN});
	EXPECT_TRUE(c.r == 0.f && c.g == 0.5f && c.b == 1.f && c.a == 0.f);
}

TEST(Raster, BlankCopyFree)
{
	struct { int mode; } modes[] = {{IMAGE_USE_SRGB}, {IMAGE_USE_LRGB}, {IMAGE_USE_FRGB}, {IMAGE_USE_SQRGB}};
	for (auto &m : modes)
	{
		raster_t r = make_raster(NULL, xyi(4, 3), xyi(0, 0), m.mode);
		// Filled with junk first, since make_raster zero-fills and black pixels would otherwise
		// prove nothing about blanking.
		memset(get_raster_buffer(&r), 0x5A, 12 * get_raster_mode_elem_size(m.mode));
		// The second argument chooses the alpha of the black pixels: 1 makes them opaque, 0
		// transparent.
		blank_raster(&r, 1);
		for (int i = 0; i < 12; i++)
		{
			frgb_t p = get_raster_pixel_in_frgb(r, i);
			EXPECT_EQ(p.r, 0.f) << "mode " << m.mode;
			EXPECT_EQ(p.a, 1.f) << "mode " << m.mode << " pixel " << i;	// sq has no alpha and decodes to 1
		}
		if (r.srgb)
		{
			EXPECT_EQ(r.srgb[5].a, 255);
		}
		blank_raster(&r, 0);
		if (r.l)
		{
			EXPECT_EQ(r.l[5].a, 0);
		}
		free_raster(&r);
		// free_raster clears the whole struct, so table_index ends as 0, not as the -1 of a new
		// raster.
		raster_t zero = {};
		EXPECT_EQ(memcmp(&r, &zero, sizeof(raster_t)), 0) << "mode " << m.mode;
		EXPECT_EQ(r.table_index, 0);
	}

	// A frame made for a larger size: the copy holds w*h pixels and says so,
	// and is not the original's device-table entry
	raster_t big = make_raster(NULL, xyi(4, 2), xyi(64, 64), IMAGE_USE_LRGB);
	big.table_index = 7;
	big.buf = (uint8 *) malloc(3);
	big.buf_size = 3;
	memcpy(big.buf, "abc", 3);
	for (int i = 0; i < 8; i++)
		big.l[i] = lrgb_t{(uint16) i, 1, 2, 3};
	raster_t c = copy_raster(big);
	EXPECT_EQ(c.as, 8);
	EXPECT_EQ(c.table_index, -1);
	// The copy has planes of its own, so each raster is freed separately below.
	EXPECT_NE(c.l, big.l);
	EXPECT_EQ(memcmp(c.l, big.l, 8 * sizeof(lrgb_t)), 0);
	EXPECT_EQ(memcmp(c.buf, "abc", 3), 0);
	EXPECT_EQ(c.f, nullptr);
	EXPECT_EQ(c.srgb, nullptr);
	free_raster(&big);
	free_raster(&c);
}

TEST(Raster, FloatChannelConversion)
{
	// -7 marks channels that must stay unwritten. Colour reduced to grey is the mean of three
	// channels, grey spreads to all three colours, and a missing alpha becomes 1. Two channels
	// widened to three repeat the first one: 0.2, 0.4, 0.2.
	struct
	{
		const char *name;
		float in[4];
		int in_chan, out_chan;
		float out[4];
	} cases[] = {
		{"rgb to grey", {0.3f, 0.6f, 0.9f}, 3, 1, {(0.3f + 0.6f + 0.9f) * 0.33333334f, -7, -7, -7}},
		{"grey to rgba", {0.5f}, 1, 4, {0.5f, 0.5f, 0.5f, 1.f}},
		{"two to rgb", {0.2f, 0.4f}, 2, 3, {0.2f, 0.4f, 0.2f, -7}},
		{"rgba to rgba", {0.1f, 0.2f, 0.3f, 0.4f}, 4, 4, {0.1f, 0.2f, 0.3f, 0.4f}},
		{"rgb to rgba", {0.1f, 0.2f, 0.3f}, 3, 4, {0.1f, 0.2f, 0.3f, 1.f}},
		{"rgba to two", {0.1f, 0.2f, 0.3f, 0.4f}, 4, 2, {0.1f, 0.2f, -7, -7}},
		{"grey to grey", {0.7f}, 1, 1, {0.7f, -7, -7, -7}},
	};
	for (auto &c : cases)
	{
		float out[4] = {-7, -7, -7, -7};
		image_float_channel_conversion(c.in, c.in_chan, out, c.out_chan);
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(out[i], c.out[i]) << c.name << ", channel " << i;
	}

	float grey[6] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
	raster_t cache = make_raster_empty();
	raster_t r = convert_float_array_to_frgb(grey, xyi(3, 2), &cache);
	// The result borrows the cache's plane, so only the cache is freed at the end, and a later
	// call can overwrite what an earlier result shows.
	EXPECT_EQ(r.f, cache.f);
	EXPECT_EQ(r.f[4].g, 0.4f);
	EXPECT_EQ(r.f[4].a, 1.f);
	frgb_t *kept = cache.f;
	grey[4] = 0.9f;
	r = convert_float_array_to_frgb(grey, xyi(3, 2), &cache);
	EXPECT_EQ(r.f, kept);	// same size: reused
	EXPECT_EQ(r.f[4].b, 0.9f);
	// Still six pixels but another shape: the cache must take the new dimensions, while element 4
	// still comes from grey[4].
	r = convert_float_array_to_frgb(grey, xyi(2, 3), &cache);
	EXPECT_EQ(cache.dim.x, 2);
	EXPECT_EQ(r.f[4].r, 0.9f);
	free_raster(&cache);
}
