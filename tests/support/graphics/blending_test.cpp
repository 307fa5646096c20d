/*
 * Tests the integer and floating-point blend functions and the colour helpers, mostly through
 * tables that pair inputs with the expected pixel. In lrgb_t channels 32768 stands for 1.0, so a
 * product of two of them is scaled back by 32768, while frgb_t channels are plain floats. The
 * blend functions change the background through a pointer, so a table row is copied before it is
 * blended. Failed rows are reported by name.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "support/graphics/blending.h"
#include "support/graphics/colour.h"

// Comparing the bytes covers alpha as well, so a blend that should leave the background's alpha
// alone is caught if it touches it.
static bool same(lrgb_t a, lrgb_t b) { return memcmp(&a, &b, sizeof(a)) == 0; }

static std::string str(lrgb_t c)
{
	return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + std::to_string(c.a) + ")";
}

TEST(Blending, EveryBlendFunctionOnATableOfCases)
{
	struct
	{
		const char *name;
		blend_func_t f;
		lrgb_t bg, fg;
		// Intensity, with 32768 as full strength. At 16384 blend_add turns a background of 100 and
		// a foreground of 1000 into 100 + 1000 / 2 = 600.
		int i;
		lrgb_t want;
	} cases[] = {
		{"add saturates", blend_add, {20000, 5, 5, 123}, {32768, 0, 0, 0}, 32768, {32768, 5, 5, 123}},
		{"add half intensity", blend_add, {100, 0, 32000, 9}, {1000, 1000, 1000, 1000}, 16384, {600, 500, 32500, 9}},
		{"add zero intensity", blend_add, {1, 2, 3, 4}, {32768, 32768, 32768, 32768}, 0, {1, 2, 3, 4}},
		{"sub floors at 0", blend_sub, {1000, 300, 0, 7}, {500, 32768, 32768, 32768}, 32768, {500, 0, 0, 7}},
		{"sub half", blend_sub, {1000, 1000, 1000, 7}, {1000, 2000, 0, 0}, 16384, {500, 0, 1000, 7}},
		{"solid copies alpha", blend_solid, {1, 2, 3, 4}, {5, 6, 7, 8}, 0, {5, 6, 7, 8}},
		{"mul full", blend_mul, {32768, 16384, 1000, 5}, {16384, 16384, 32768, 0}, 32768, {16384, 8192, 1000, 5}},
		{"mul half", blend_mul, {32768, 32768, 32768, 5}, {0, 16384, 32768, 0}, 16384, {16384, 24576, 32768, 5}},
		{"mul4 saturates", blend_mul4, {32768, 32768, 16384, 1}, {32768, 8192, 4096, 0}, 32768, {32768, 32768, 8192, 1}},
		{"mul4 zero intensity", blend_mul4, {32768, 100, 0, 1}, {32768, 32768, 32768, 0}, 0, {32768, 100, 0, 1}},
		{"blend", blend_blend, {0, 32768, 1000, 3}, {32768, 0, 1000, 9}, 8192, {8192, 24576, 1000, 3}},
		{"alphablendfg", blend_alphablendfg, {0, 0, 0, 0}, {32768, 16384, 0, 16384}, 32768, {16384, 8192, 0, 8192}},
		{"alphablendfg opaque", blend_alphablendfg, {100, 200, 300, 32768}, {32768, 32768, 32768, 32768}, 32768, {32768, 32768, 32768, 32768}},
		{"blendalphaonly", blend_blendalphaonly, {1, 2, 3, 0}, {9, 9, 9, 32768}, 16384, {1, 2, 3, 16384}},
		{"alphablend over nothing", blend_alphablend, {5, 5, 5, 0}, {32768, 1000, 0, 32768}, 16384, {32768, 1000, 0, 16384}},
		{"alphablend opaque bg", blend_alphablend, {0, 32768, 0, 32768}, {32768, 0, 0, 32768}, 8192, {8192, 24576, 0, 32768}},
		{"alphablend transparent fg", blend_alphablend, {7, 8, 9, 10}, {32768, 32768, 32768, 0}, 32768, {7, 8, 9, 10}},
		{"alphablend full fg", blend_alphablend, {7, 8, 9, 10}, {1, 2, 3, 32768}, 32768, {1, 2, 3, 32768}},
		{"alphablend half over half", blend_alphablend, {0, 32768, 0, 16384}, {32768, 0, 0, 16384}, 32768, {21845, 10922, 0, 24576}},
	};
	// The last row needs a division by the resulting alpha: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 =
	// 0.75, stored as 24576. Red is then 0.5 / 0.75 of 32768, or 21845, and green 0.25 / 0.75 of
	// it, 10922.67, cut to 10922.
	for (auto &c : cases)
	{
		lrgb_t bg = c.bg;
		c.f(&bg, c.fg, c.i);
		EXPECT_TRUE(same(bg, c.want)) << c.name << ": got " << str(bg) << ", want " << str(c.want);
	}
	EXPECT_EQ(cur_blend, blend_add);
}

TEST(Blending, SeparateAlphaCompositing)
{
	// With an opaque background it is the plain mix
	for (int a = 1; a < 32768; a += 1237)
	{
		// The foreground's own alpha is 0, yet the expected mix follows a, so the weight has to
		// come from the separate argument.
		lrgb_t bg = {1000, 30000, 0, 32768}, fg = {20000, 5, 32768, 0};
		lrgb_t o = blend_alphablend_sep_alpha(bg, fg, 32768, a);
		EXPECT_EQ(o.r, (20000 * a + 1000 * (32768 - a)) >> 15) << a;
		// The two weights add up to 32768, so the sum stays below 30000 * 32768 and fits an int
		// before the shift.
		EXPECT_NEAR(o.g, (5 * a + 30000 * (32768 - a)) >> 15, 1) << a;
		EXPECT_NEAR(o.b, (32768 * a) >> 15, 1) << a;
		EXPECT_EQ(o.a, 32768) << a;
	}
	EXPECT_EQ(alphablend_one_channel(0, 32768, 0, 32768, 1 << 15), 32768);
	EXPECT_EQ(alphablend_one_channel(32768, 32768, 32768 * 32768, 32768, 1 << 15), 32768);	// capped

	frgb_t bg = {0.5f, 0.9f, 0.f, 0.25f};
	blend_add_fl(&bg, frgb_t{1.f, 1.f, 1.f, 1.f}, 0.5f);
	// Nothing is limited here: green reaches 0.9 + 0.5 = 1.4. Alpha is left out of the addition.
	EXPECT_TRUE(bg.r == 1.f && bg.g == 1.4f && bg.b == 0.5f && bg.a == 0.25f);
	bg = frgb_t{0.5f, 0.9f, 0.2f, 0.25f};
	blend_add_limit_fl(&bg, frgb_t{1.f, 1.f, -1.f, 1.f}, 0.5f);
	// The limiting variant cuts the same 1.4 to 1 and raises 0.2 - 0.5 to 0.
	EXPECT_TRUE(bg.r == 1.f && bg.g == 1.f && bg.b == 0.f && bg.a == 0.25f);
	EXPECT_EQ(get_blend_fl_equivalent(blend_sub), blend_add_limit_fl);
	EXPECT_EQ(get_blend_fl_equivalent(blend_add), blend_add_limit_fl);
}

TEST(Colour, Constructors)
{
	struct { const char *name; lrgb_t got, want; } cases[] = {
		{"srgb_l", make_colour_srgb_l(255, 128, 0, 255), {32768, 7073, 0, 32768}},
		{"lin", make_colour_lin(1., 0.5, 0.25, 0.), {32768, 16384, 8192, 0}},
		{"lin above 1 kept", make_colour_lin(1.5, 0, 0, 1), {49152, 0, 0, 32768}},
		{"grey", make_grey_l(0.25), {8192, 8192, 8192, 32768}},
		{"xyz", xyz_to_lrgb(xyz(1., 0.5, 0.)), {32768, 16384, 0, 32768}},
		{"xyz old name", xyz_to_col(xyz(0., 0., 1.)), {0, 0, 32768, 32768}},
		{"colour_mul sets alpha", colour_mul(lrgb_t{32768, 1000, 3, 0}, 0.25), {8192, 250, 1, 32768}},
		{"add saturates", add_lrgb(lrgb_t{30000, 1, 2, 32000}, lrgb_t{30000, 1, 2, 32000}), {32768, 2, 4, 32768}},
		{"mul_scalar", mul_scalar_lrgb(lrgb_t{32768, 1000, 3, 77}, 16384), {16384, 500, 1, 77}},
		{"mix", mix_colours(lrgb_t{0, 32768, 100, 0}, lrgb_t{32768, 0, 100, 0}, 0.25), {8192, 24576, 100, 32768}},
		{"adjust lum", adjust_colour_lum(lrgb_t{32768, 32768, 32768, 0}, 0.5), {16384, 16384, 16384, 32768}},
		{"adjust lum of black", adjust_colour_lum(lrgb_t{0, 0, 0, 0}, 0.5), {0, 0, 0, 32768}},
	};
	// Rounding differs between the helpers: colour_mul takes 3 * 0.25 = 0.75 to 1, while
	// mul_scalar_lrgb takes 3 * 0.5 = 1.5 down to 1.
	for (auto &c : cases)
		EXPECT_TRUE(same(c.got, c.want)) << c.name << ": got " << str(c.got) << ", want " << str(c.want);

	srgb_t s = make_colour_srgb_s(0x1FF, 2, 3, 4);
	EXPECT_TRUE(s.r == 0xFF && s.g == 2 && s.b == 3 && s.a == 4);
	// Linear 0.5 encodes to about 0.7354 in sRGB, and 255 times that rounds to 188. Values outside
	// 0 to 1 end at the nearest limit.
	srgb_t fs = make_colour_f_srgb(0.5f, 2.f, -1.f, 1.f);
	EXPECT_TRUE(fs.r == 188 && fs.g == 255 && fs.b == 0 && fs.a == 255);
	frgb_t f = make_colour_srgb_f(255, 0, 0, 255);
	EXPECT_TRUE(f.r == 1.f && f.g == 0.f && f.a == 1.f);
	frgb_t g = make_grey_f(0.3);
	EXPECT_TRUE(g.r == 0.3f && g.b == 0.3f && g.a == 1.f);
	EXPECT_EQ(xyz_to_frgb(xyz(1, 2, 3)).a, 1.f);
}

TEST(Colour, ChannelsAndFloatArithmetic)
{
	lrgb_t c = {32768, 16384, 0, 8192};
	EXPECT_EQ(get_lrgb_channel(c, 1), 0.5);
	EXPECT_EQ(get_lrgb_channel(c, 3), 0.25);
	// Indices 0 to 3 name the channels. Reading index 4 gives 0, and writing index 9 below leaves
	// the colour as it was.
	EXPECT_EQ(get_lrgb_channel(c, 4), 0.);
	set_lrgb_channel(&c, 2, 0.75);
	set_lrgb_channel(&c, 9, 1.);
	EXPECT_TRUE(same(c, lrgb_t{32768, 16384, 24576, 8192}));
	double r, g, b;
	lrgb_to_rgb(c, &r, &g, &b);
	EXPECT_TRUE(r == 1. && g == 0.5 && b == 0.75);
	EXPECT_EQ(is0_col(lrgb_t{0, 0, 0, 0}), 1);
	// Alpha counts too: a colour that is black but has alpha 1 is not zero.
	EXPECT_EQ(is0_col(lrgb_t{0, 0, 0, 1}), 0);

	// These values and the results in the table are exact in binary, so the memcmp below can
	// demand identical bits.
	frgb_t a = {1.f, 2.f, 3.f, 0.5f}, d = {0.5f, 4.f, -1.f, 0.25f};
	struct { const char *name; frgb_t got, want; } cases[] = {
		{"add", add_frgb(a, d), {1.5f, 6.f, 2.f, 0.5f}},
		{"adda", add_frgba(a, d), {1.5f, 6.f, 2.f, 0.75f}},
		{"sub", sub_frgb(a, d), {0.5f, -2.f, 4.f, 0.5f}},
		{"mul", mul_frgb(a, d), {0.5f, 8.f, -3.f, 0.5f}},
		{"div", div_frgb(a, d), {2.f, 0.5f, -3.f, 0.5f}},
		{"scalar", mul_scalar_frgb(a, 2.f), {2.f, 4.f, 6.f, 0.5f}},
		{"scalara", mul_scalar_frgba(a, 2.f), {2.f, 4.f, 6.f, 1.f}},
		{"diff", frgb_diff(a, d), {0.5f, 2.f, 4.f, 0.25f}},
		{"func1", func1_frgb(sqrtf, frgb_t{4.f, 9.f, 16.f, 0.5f}), {2.f, 3.f, 4.f, 0.5f}},
	};
	for (auto &k : cases)
		EXPECT_EQ(memcmp(&k.got, &k.want, sizeof(frgb_t)), 0) << k.name;
	frgb_t lim = {-1.f, 0.5f, 3.f, 7.f};
	rangelimit_frgb(&lim);
	// Alpha is not limited and keeps its 7.
	EXPECT_TRUE(lim.r == 0.f && lim.g == 0.5f && lim.b == 1.f && lim.a == 7.f);
	// Alpha takes no part: it is 0.5 in a, which would otherwise be the minimum.
	EXPECT_EQ(min_of_frgb(a), 1.f);
	EXPECT_EQ(max_of_frgb(d), 4.f);
	EXPECT_NEAR(frgb_to_grey_level(frgb_t{1.f, 1.f, 1.f, 0.f}), 1., 1e-12);
	frgb_t s = {0, 0, 0, 0};
	set_frgb_channel(&s, 3, 0.5f);
	EXPECT_EQ(get_frgb_channel(s, 3), 0.5);
}
