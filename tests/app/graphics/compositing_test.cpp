// Compositing: every blend mode over 0, negative and NaN pixels, empty and filled
// destinations, propagation and convolution kernels, groups and separators, the
// live copy by column and the live-volume thread.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "app/graphics/compositing.h"
#include "app/graphics/layer_convolution.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "support/memory/alloc.h"

namespace {

const float NaN = NAN;

// Two equal floats, NaN equal to NaN
bool same(float a, float b)
{
	return (std::isnan(a) && std::isnan(b)) || a == b || fabsf(a - b) <= 1e-6f * fabsf(b);
}

std::string show(float v)
{
	char b[32];
	snprintf(b, sizeof(b), "%g", v);
	return b;
}

// An image of w x h filled with v
struct Rows {
	float **p;
	int w, h;
	Rows(int w_, int h_, float v = 0.f) : w(w_), h(h_)
	{
		p = calloc_2d_contig_t(float, h, w);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				p[y][x] = v;
	}
	~Rows() { free_2d((void **) p, 1); }
	float *operator[](int y) { return p[y]; }
};

// A document of w x h with layers added by hand
struct Stack {
	image_state_t img{};
	sound_state_t s{};
	Stack(int w, int h)
	{
		image_state_init(&img);
		s.img = &img;
		new_dimensions(&img, w, h, 1);
		synthesis_set_live(0);
		image_flags.view_group_only = 0;
		image_flags.loading_layers = 0;
	}
	~Stack()
	{
		join_live_volume_thread(&s);
		free_image(&img, 1);
		free(img.layers);
		synthesis_set_live(0);
		image_flags.view_group_only = 0;
	}
	// a layer filled with v (a separator when sep), above the current one
	int add(int mode, float v, int sep = 0, int off = 0)
	{
		int k = layer_insert(&img);
		layer_t *l = &img.layers[k];
		if (!sep)
		{
			l->data = calloc_2d_contig_t(float, img.h, img.w);
			for (int i = 0; i < img.w * img.h; i++)
				l->data[0][i] = v;
		}
		layer_defaults(&img);
		l->mode = mode;
		l->off = off;
		return k;
	}
	float out(int x = 0, int y = 0) { return img.composite[y][x]; }
};

TEST(Compositing, PixelModesOverZeroNegativeAndNaN)
{
	// Results of modes 0..8 (Add Mul Div RDiv Sub RSub Diff Min Max) over a filled destination
	struct {
		float d, s;
		float r[9];
	} cases[] = {
		{ 3, 2, { 5, 6, 1.5f, 2.f / 3.f, 1, 0, 1, 2, 3 } },
		{ 0, 2, { 2, 0, 0, 0, 0, 2, 2, 0, 2 } },
		{ -2, 2, { 0, -4, -1, 0, 0, 4, 4, -2, 2 } },
		{ 3, 0, { 3, 0, 0, 0, 3, 0, 3, 0, 3 } },
		{ 3, -1.5f, { 1.5f, -4.5f, -2, -0.5f, 4.5f, 0, 4.5f, -1.5f, 3 } },
		{ 3, NaN, { NaN, NaN, 0, NaN, 0, 0, NaN, NaN, 3 } },
		{ NaN, 2, { NaN, NaN, NaN, NaN, 0, 0, NaN, 2, NaN } },
	};
	for (auto &c : cases)
		for (int mode = 0; mode < 9; mode++)
		{
			// 11 columns: the four-pixel path and the scalar tail
			Rows s(11, 2, c.s), d(11, 2, c.d);
			blend_two_layers(s.p, d.p, 11, 2, 1, 1, mode, 1);
			for (int i = 0; i < 22; i++)
				ASSERT_TRUE(same(d.p[0][i], c.r[mode]))
					<< blending_name[mode] << " pixel " << i << " D=" << c.d << " S=" << c.s << " gives " << show(d.p[0][i]) << " not " << show(c.r[mode]);
		}
}

TEST(Compositing, EmptyDestinationCopiesOrKeeps)
{
	// Over an empty destination only the modes whose result over zero is the source copy it
	for (int mode = 0; mode < BLEND_MODE_COUNT; mode++)
		for (float sv : { -1.5f, 0.f, NaN, 2.f })
		{
			Rows s(4, 3, sv), d(4, 3, 7.f);
			blend_two_layers(s.p, d.p, 4, 3, 1, 1, mode, 0);
			int copies = mode == BLEND_ADD || mode == BLEND_RSUB || mode == BLEND_DIFF || mode == BLEND_MAX;
			for (int i = 0; i < 12; i++)
				ASSERT_TRUE(same(d.p[0][i], copies ? sv : 7.f)) << blending_name[mode] << " S=" << sv;
		}
	// Modes past the table do nothing even over a filled destination
	Rows s(2, 2, 1.f), d(2, 2, 5.f);
	blend_two_layers(s.p, d.p, 2, 2, 0, 0, BLEND_MODE_COUNT, 1);
	blend_two_layers(s.p, d.p, 2, 2, 0, 0, -1, 1);
	EXPECT_EQ(d[1][1], 5.f);
}

// One kernel pixel of value k at (kx, ky), the destination a ramp 1..w*h with
// a NaN and a zero in it; the expected image computed by moving the ramp
struct KernelCase {
	const char *name;
	int mode, w, h, cx, cy, kx, ky;
	float k;
	int dx, dy;		// the move the kernel makes
	int wrap;		// what passes the right or left edge comes back
};

void check_kernel(const KernelCase &c)
{
	// propagation takes one kernel per column (vertical) or row (horizontal): the
	// same in each here
	Rows s(c.w, c.h), d(c.w, c.h);
	for (int y = 0; y < c.h; y++)
		for (int x = 0; x < c.w; x++)
			if ((c.mode == BLEND_VPROP && y == c.ky) || ((c.mode == BLEND_HPROP || c.mode == BLEND_HPROP_LOOPED) && x == c.kx)
				|| (x == c.kx && y == c.ky))
				s[y][x] = c.k;
	for (int y = 0; y < c.h; y++)
		for (int x = 0; x < c.w; x++)
			d[y][x] = (float) (1 + y * c.w + x);
	if (c.mode < BLEND_CONV)
		d[0][1] = NaN;	// a NaN pixel adds nothing to a propagation
	d[1][0] = 0.f;
	Rows old(c.w, c.h);
	memcpy(old.p[0], d.p[0], sizeof(float) * c.w * c.h);
	blend_two_layers(s.p, d.p, c.w, c.h, c.cx, c.cy, c.mode, 1);
	for (int y = 0; y < c.h; y++)
		for (int x = 0; x < c.w; x++)
		{
			int sx = x - c.dx, sy = y - c.dy;
			if (c.wrap)
				sx = ((sx % c.w) + c.w) % c.w;
			float e = 0.f;
			if (sx >= 0 && sx < c.w && sy >= 0 && sy < c.h && !std::isnan(old[sy][sx]))
				e = c.k * old[sy][sx];
			ASSERT_NEAR(d[y][x], e, 1e-3f) << c.name << " at (" << x << ", " << y << ")";
		}
}

TEST(Compositing, PropagationAndConvolutionKernels)
{
	KernelCase cases[] = {
		{ "vprop 1 at the centre keeps", BLEND_VPROP, 5, 6, 2, 3, 1, 3, 1.f, 0, 0, 0 },
		{ "vprop 0.5 at the centre halves", BLEND_VPROP, 5, 6, 2, 3, 4, 3, 0.5f, 0, 0, 0 },
		{ "vprop at centre+2 moves down and drops", BLEND_VPROP, 5, 6, 2, 3, 0, 5, 1.f, 0, 2, 0 },
		{ "vprop negative kernel", BLEND_VPROP, 5, 6, 2, 3, 2, 2, -2.f, 0, -1, 0 },
		{ "hprop at centre+3 moves right and drops", BLEND_HPROP, 8, 3, 2, 1, 5, 0, 1.f, 3, 0, 0 },
		{ "hprop looped brings it back", BLEND_HPROP_LOOPED, 8, 3, 2, 1, 5, 0, 1.f, 3, 0, 1 },
		{ "hprop at centre-2 moves left", BLEND_HPROP, 8, 3, 4, 1, 2, 2, 1.f, -2, 0, 0 },
		{ "hprop looped left past the edge", BLEND_HPROP_LOOPED, 8, 3, 4, 1, 1, 1, 1.f, -3, 0, 1 },
		{ "hprop negative centre", BLEND_HPROP, 8, 3, -2, 1, 0, 1, 1.f, 2, 0, 0 },
		{ "hprop looped negative centre", BLEND_HPROP_LOOPED, 8, 3, -3, 1, 2, 0, 0.5f, 5, 0, 1 },
		{ "hprop looped centre past the width", BLEND_HPROP_LOOPED, 8, 3, 13, 1, 0, 0, 1.f, -13, 0, 1 },
		{ "conv 1 at the centre keeps", BLEND_CONV, 7, 5, 3, 2, 3, 2, 1.f, 0, 0, 0 },
		{ "conv moves right and down, dropping", BLEND_CONV, 7, 5, 3, 2, 5, 3, 1.f, 2, 1, 0 },
		{ "conv looped wraps in time only", BLEND_CONV_LOOPED, 7, 5, 3, 2, 6, 3, 2.f, 3, 1, 1 },
		{ "conv looped to the left", BLEND_CONV_LOOPED, 7, 5, 3, 2, 0, 2, 1.f, -3, 0, 1 },
	};
	for (auto &c : cases)
		check_kernel(c);

	// Echoes add up; an all-zero kernel clears the destination
	Rows s(6, 1), d(6, 1);
	s[0][2] = 1.f;
	s[0][3] = 0.5f;
	d[0][0] = 4.f;
	blend_two_layers(s.p, d.p, 6, 1, 2, 0, BLEND_HPROP, 1);
	float echoes[6] = { 4, 2, 0, 0, 0, 0 };
	for (int x = 0; x < 6; x++)
		EXPECT_FLOAT_EQ(d[0][x], echoes[x]) << "echo at " << x;
	for (int mode : { BLEND_VPROP, BLEND_HPROP, BLEND_HPROP_LOOPED, BLEND_CONV, BLEND_CONV_LOOPED })
	{
		Rows z(4, 4), e(4, 4, 3.f);
		blend_two_layers(z.p, e.p, 4, 4, 1, 1, mode, 1);
		for (int i = 0; i < 16; i++)
			ASSERT_EQ(e.p[0][i], 0.f) << blending_name[mode] << " with a zero kernel";
	}
}

// The convolution modes run the FFT convolution, whose cache then holds the
// transforms, and give the plain sum up to rounding
TEST(Compositing, ConvolutionIsTheFftOne)
{
	for (int mode : { BLEND_CONV, BLEND_CONV_LOOPED })
	{
		Rows s(5, 4), d(5, 4), want(5, 4);
		for (int i = 0; i < 20; i++)
		{
			s.p[0][i] = (float) ((i * 7) % 5) * 0.25f;
			d.p[0][i] = want.p[0][i] = 1.f + (float) ((i * 3) % 4);
		}
		conv_cache_purge_unused();
		conv_cache_purge_unused();
		blend_two_layers(s.p, d.p, 5, 4, 2, 1, mode, 1);
		blend_layers_conv_direct(s.p, want.p, 5, 4, 2, 1, mode == BLEND_CONV_LOOPED);
		for (int i = 0; i < 20; i++)
			EXPECT_NEAR(d.p[0][i], want.p[0][i], 1e-4f) << blending_name[mode] << " pixel " << i;
		int cached = 0;
		for (size_t i = 0; i < conv_cache_as; i++)
			cached += conv_cache[i].data != NULL;
		EXPECT_GT(cached, 0) << blending_name[mode];
		// an empty destination stays untouched
		Rows e(5, 4);
		blend_two_layers(s.p, e.p, 5, 4, 2, 1, mode, 0);
		for (int i = 0; i < 20; i++)
			EXPECT_EQ(e.p[0][i], 0.f) << blending_name[mode];
	}
	conv_cache_purge_unused();
	conv_cache_purge_unused();
}

TEST(Compositing, GroupsAndSeparators)
{
	struct Layer { int mode; float v; int sep, off; };
	struct {
		const char *name;
		std::vector<Layer> layers;
		float expect;
		int group_only = 0;
		int current = 0;	// for the group-only view
	} cases[] = {
		{ "a lone subtraction layer gives zeros", { { BLEND_SUB, 3, 0, 0 } }, 0 },
		{ "a lone addition layer is copied, negative", { { BLEND_ADD, -3, 0, 0 } }, -3 },
		{ "a lone reverse subtraction layer is copied", { { BLEND_RSUB, -3, 0, 0 } }, -3 },
		{ "a lone difference layer is copied", { { BLEND_DIFF, -3, 0, 0 } }, -3 },
		{ "a lone maximum layer is copied", { { BLEND_MAX, -3, 0, 0 } }, -3 },
		{ "a lone multiplication layer gives zeros", { { BLEND_MUL, 3, 0, 0 } }, 0 },
		{ "A + B in multiplication", { { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 5, 0, 0 } }, 15 },
		{ "B turned off", { { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 5, 0, 1 } }, 3 },
		{ "a multiplication separator over two groups",
			{ { BLEND_ADD, 3, 0, 0 }, { BLEND_ADD, 1, 0, 0 }, { BLEND_MUL, 0, 1, 0 }, { BLEND_ADD, 2, 0, 0 }, { BLEND_ADD, 0.5f, 0, 0 } }, 10 },
		{ "a separator that is off hides its group",
			{ { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 0, 1, 1 }, { BLEND_ADD, 2, 0, 0 } }, 3 },
		{ "the group-only view shows the hidden group",
			{ { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 0, 1, 1 }, { BLEND_ADD, 2, 0, 0 }, { BLEND_MUL, 4, 0, 0 } }, 8, 1, 3 },
		{ "the group-only view skips layers that are off",
			{ { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 0, 1, 0 }, { BLEND_ADD, 2, 0, 1 }, { BLEND_ADD, 4, 0, 0 } }, 4, 1, 2 },
		{ "the group-only view of the bottom group", { { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 0, 1, 0 }, { BLEND_ADD, 2, 0, 0 } }, 3, 1, 0 },
		{ "a subtraction separator", { { BLEND_ADD, 3, 0, 0 }, { BLEND_SUB, 0, 1, 0 }, { BLEND_ADD, 1, 0, 0 } }, 2 },
		{ "an empty group under a separator still blends", { { BLEND_ADD, 3, 0, 0 }, { BLEND_MUL, 0, 1, 0 } }, 0 },
		{ "record 0 a multiplication separator: an empty group first",
			{ { BLEND_MUL, 0, 1, 0 }, { BLEND_ADD, 3, 0, 0 } }, 0 },
		{ "record 0 an addition separator", { { BLEND_ADD, 0, 1, 0 }, { BLEND_ADD, 3, 0, 0 } }, 3 },
		{ "record 0 a separator that is off", { { BLEND_ADD, 0, 1, 1 }, { BLEND_ADD, 3, 0, 0 } }, 0 },
		{ "a group with a subtraction layer over a bottom one",
			{ { BLEND_ADD, 2, 0, 0 }, { BLEND_ADD, 0, 1, 0 }, { BLEND_ADD, 5, 0, 0 }, { BLEND_SUB, 1, 0, 0 } }, 6 },
	};
	for (auto &c : cases)
	{
		Stack st(3, 2);
		for (auto &l : c.layers)
			st.add(l.mode, l.v, l.sep, l.off);
		st.img.current = c.current;
		// the group-only view is shown from the group buffer; the composite,
		// which the sound is made of, is the whole stack's all the same
		float whole = 0.f;
		if (c.group_only)
		{
			process_layers(&st.s);
			whole = st.img.composite[0][0];
		}
		image_flags.view_group_only = c.group_only;
		st.img.needs_processing = 1;
		process_layers(&st.s);
		float **shown = c.group_only ? st.img.group_acc : st.img.composite;
		EXPECT_EQ(st.img.group_view, c.group_only) << c.name;
		for (int i = 0; i < 6; i++)
			ASSERT_FLOAT_EQ(shown[0][i], c.expect) << c.name;
		for (int i = 0; c.group_only && i < 6; i++)
			ASSERT_FLOAT_EQ(st.img.composite[0][i], whole) << c.name << ": the option changed the composite";
		EXPECT_EQ(st.img.needs_processing, 0) << c.name;
	}
}

// A stack without separators is summed in the composite itself, not in the
// group buffer: it must give what the same layers give as the group of an
// Add separator at the bottom, pixel for pixel, in every mode and order,
// with layers off and NaN pixels
TEST(Compositing, OneGroupInPlaceIsTheGroupOfASeparator)
{
	struct Layer { int mode, off; };
	struct { const char *name; std::vector<Layer> layers; } cases[] = {
		{"a lone difference layer", {{BLEND_DIFF, 0}}},
		{"a first layer that keeps zeros", {{BLEND_MUL, 0}, {BLEND_ADD, 0}, {BLEND_MAX, 0}}},
		{"every pixel mode in turn",
			{{BLEND_ADD, 0}, {BLEND_MUL, 0}, {BLEND_DIV, 0}, {BLEND_RDIV, 0}, {BLEND_SUB, 0}, {BLEND_RSUB, 0},
			 {BLEND_DIFF, 0}, {BLEND_MIN, 0}, {BLEND_MAX, 0}}},
		{"the bottom layer off", {{BLEND_ADD, 1}, {BLEND_SUB, 0}, {BLEND_MUL, 0}}},
		{"every layer off", {{BLEND_ADD, 1}, {BLEND_MAX, 1}}},
		{"kernels over pixels", {{BLEND_ADD, 0}, {BLEND_VPROP, 0}, {BLEND_HPROP_LOOPED, 0}, {BLEND_ADD, 0}}},
	};
	const int w = 13, h = 7;
	for (auto &c : cases)
	{
		Stack plain(w, h), grouped(w, h);
		grouped.add(BLEND_ADD, 0, 1);
		int n = 0;
		for (auto &l : c.layers)
			for (Stack *st : {&plain, &grouped})
			{
				layer_t *layer = &st->img.layers[st->add(l.mode, 0, 0, l.off)];
				for (int i = 0; i < w * h; i++)
					layer->data[0][i] = i == 17 + n ? NaN : 0.25f + (float) ((i * 7 + n * 5) % 11);
				n += st == &grouped;
			}
		for (Stack *st : {&plain, &grouped})
		{
			st->img.needs_processing = 1;
			process_layers(&st->s);
		}
		for (int i = 0; i < w * h; i++)
			ASSERT_TRUE(same(plain.img.composite[0][i], grouped.img.composite[0][i]))
				<< c.name << ", pixel " << i << ": " << show(plain.img.composite[0][i]) << " against " << show(grouped.img.composite[0][i]);
	}
}

TEST(Compositing, GroupNumbersAndDisabling)
{
	Stack st(2, 2);
	st.add(BLEND_ADD, 1);
	st.add(BLEND_ADD, 0, 1, 1);	// 1: a separator that is off
	st.add(BLEND_ADD, 1);
	st.add(BLEND_ADD, 0, 1);	// 3: a separator
	st.add(BLEND_ADD, 1, 0, 1);
	process_layers(&st.s);
	int group[] = { 0, 1, 1, 3, 3 }, disabled[] = { 0, 1, 1, 0, 1 };
	for (int k = 0; k < 5; k++)
	{
		EXPECT_EQ(st.img.layers[k].group, group[k]) << "layer " << k;
		EXPECT_EQ(st.img.layers[k].disabled, disabled[k]) << "layer " << k;
	}
}

TEST(Compositing, NothingWithoutACompositeOrWhileLoading)
{
	image_state_t img{};
	sound_state_t s{};
	image_state_init(&img);
	s.img = &img;
	img.needs_processing = 1;
	process_layers(&s);	// no document
	EXPECT_EQ(img.needs_processing, 1);
	free(img.layers);

	Stack st(2, 2);
	st.add(BLEND_ADD, 4);
	image_flags.loading_layers = 1;
	process_layers(&st.s);
	image_flags.loading_layers = 0;
	EXPECT_EQ(st.out(), 0.f);
	process_layers(&st.s);
	EXPECT_EQ(st.out(), 4.f);
}

TEST(Compositing, MergeTwoLayers)
{
	Stack st(2, 2);
	st.add(BLEND_ADD, 3);
	st.add(BLEND_MUL, 5);
	st.img.layers[1].off = 1;	// groups and on/off play no part
	merge_two_layers(&st.img);
	EXPECT_EQ(st.img.layers[0].data[1][1], 15.f);
	EXPECT_EQ(st.img.layers[1].data[1][1], 5.f);

	// a separator below, or the bottom layer current: nothing
	Stack sep(2, 2);
	sep.add(BLEND_ADD, 0, 1);
	sep.add(BLEND_ADD, 2);
	merge_two_layers(&sep.img);
	sep.img.current = 0;
	merge_two_layers(&sep.img);
	EXPECT_EQ(sep.img.layers[1].data[0][0], 2.f);
}

TEST(Compositing, TransposeKeepsEveryPixel)
{
	for (auto wh : { std::pair<int, int>{ 1, 1 }, { 33, 70 }, { 64, 31 }, { 100, 1 } })
	{
		int w = wh.first, h = wh.second;
		Rows src(w, h), dst(h, w);
		for (int i = 0; i < w * h; i++)
			src.p[0][i] = (float) i;
		transpose_image(src.p, dst.p, w, h);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				ASSERT_EQ(dst[x][y], src[y][x]) << w << " x " << h << " at " << x << ", " << y;
	}
}

int thread_count()
{
	FILE *f = fopen("/proc/self/status", "r");
	char line[256];
	int n = -1;
	while (f && fgets(line, sizeof(line), f))
		if (sscanf(line, "Threads: %d", &n) == 1)
			break;
	if (f)
		fclose(f);
	return n;
}

// A composite that is a view of the one layer's unwritten pages, as an Open
// leaves it, is not copied by column: live synthesis reads the composite, and
// the level comes from it. The first composite that writes the composite makes
// the copy, which then holds the composite by column.
TEST(Compositing, LiveReadsAViewUntilTheCompositeIsWritten)
{
	const int w = 70, h = 5;
	Stack st(w, h);
	int k = layer_insert(&st.img);
	layer_t *l = &st.img.layers[k];
	l->data = calloc_2d_contig_shared_t(float, h, w);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			l->data[y][x] = x == 40 ? 2.f : 0.25f * (float) ((x + y) % 3);
	seal_2d_contig((void **) l->data);
	layer_defaults(&st.img);
	float rms[h] = { 1, 1, 1, 1, 1 }, noise = 0;
	st.s.live_noise = &noise;
	st.s.row_rms = rms;
	st.s.live_noise_rows = h;
	synthesis_set_live(1);
	process_layers(&st.s);
	join_live_volume_thread(&st.s);
	ASSERT_EQ(st.img.composite_is_view, 1);
	EXPECT_EQ(st.img.live_reads_composite, 1);
	EXPECT_EQ(st.img.transposed_ready, 1);
	for (int x = 0; x < w; x++)
		for (int y = 0; y < h; y++)
			ASSERT_EQ(st.img.transposed[x][y], 0.f) << "the copy is written at " << x << ", " << y;
	// column 40 is the loudest: 5 pixels of 2
	EXPECT_NEAR(st.s.norm, sqrtf(20.f) * 5.196152f, 1e-4f);

	// a second layer makes the composite a blend: the copy is made, and follows it
	st.add(BLEND_ADD, 1.f);
	process_layers(&st.s);
	join_live_volume_thread(&st.s);
	EXPECT_EQ(st.img.composite_is_view, 0);
	EXPECT_EQ(st.img.live_reads_composite, 0);
	for (int x = 0; x < w; x++)
		for (int y = 0; y < h; y++)
			ASSERT_EQ(st.img.transposed[x][y], st.img.composite[y][x]) << x << ", " << y;
	EXPECT_NEAR(st.s.norm, sqrtf(45.f) * 5.196152f, 1e-4f);
	st.s.live_noise = NULL;
	st.s.row_rms = NULL;
}

TEST(Compositing, LiveCopyAndLevel)
{
	Stack st(4, 3);
	int k = st.add(BLEND_ADD, 0);
	float col2[3] = { 1, 2, 2 };
	for (int y = 0; y < 3; y++)
	{
		st.img.layers[k].data[y][2] = col2[y];
		st.img.layers[k].data[y][0] = 0.5f;
	}
	float rms[3] = { 1, 0.5f, 2 }, noise = 0;
	st.s.live_noise = &noise;
	st.s.row_rms = rms;
	st.s.live_noise_rows = 3;
	synthesis_set_live(1);
	process_layers(&st.s);
	join_live_volume_thread(&st.s);
	EXPECT_EQ(st.img.transposed_ready, 1);
	for (int x = 0; x < 4; x++)
		for (int y = 0; y < 3; y++)
			ASSERT_EQ(st.img.transposed[x][y], st.img.composite[y][x]);
	// the loudest column is 2: (1*1)^2 + (2*0.5)^2 + (2*2)^2 = 18
	EXPECT_NEAR(st.s.norm, sqrtf(18.f) * 5.196152f, 1e-4f);

	// a silent image gives 0; without a noise bank the level is left as it was
	memset(st.img.layers[k].data[0], 0, sizeof(float) * 12);
	process_layers(&st.s);
	join_live_volume_thread(&st.s);
	EXPECT_EQ(st.s.norm, 0.f);
	st.s.live_noise = NULL;
	st.s.norm = 7.f;
	st.img.layers[k].data[0][0] = 1.f;
	process_layers(&st.s);
	join_live_volume_thread(&st.s);
	EXPECT_EQ(st.s.norm, 7.f);
}

TEST(Compositing, LiveCompositesKeepOneVolumeThread)
{
	Stack st(16, 8);
	st.add(BLEND_ADD, 1);
	float rms[8] = { 1, 1, 1, 1, 1, 1, 1, 1 }, noise = 0;
	st.s.live_noise = &noise;
	st.s.row_rms = rms;
	st.s.live_noise_rows = 8;
	synthesis_set_live(1);
	int before = thread_count(), most = before;
	for (int i = 0; i < 10000; i++)
	{
		process_layers(&st.s);
		if (i % 100 == 0)
		{
			int n = thread_count();
			most = n > most ? n : most;
		}
	}
	join_live_volume_thread(&st.s);
	EXPECT_LE(most, before + 1);
	EXPECT_EQ(thread_count(), before);
	EXPECT_NEAR(st.s.norm, sqrtf(8.f) * 5.196152f, 1e-4f);
}

}	// namespace
