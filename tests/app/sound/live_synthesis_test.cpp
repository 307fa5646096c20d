// Tests of live synthesis: the live level from the loudest column, a lit row
// sounds in its own band, the columns before the image's start, silence and
// the 0/0 level, the level follower, the play position's ends and loops, the
// mouse-led position, a bank of other rows or a shorter length than the image,
// and the audio thread against bank rebuilds.
#include "app/sound/audio_device.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/noise_bank.h"
#include "app/fftf.h"
#include "app/sound/sound_flags.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/freq_axis.h"
#include "support/memory/alloc.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct LiveFixture : ::testing::Test {
	image_state_t img{};
	sound_state_t s{};
	int saved_rate = 0;
	void SetUp() override
	{
		saved_rate = SOUND_SAMPLERATE;
		audio_format_restore({8000, SOUND_BUFFERLEN});
		image_state_init(&img);
		ks_mutex_init(&s.stream_mutex);
		s.img = &img;
		s.gain = 1.f;
		s.pps = 100.f;
		s.paused = 0;
		s.norm = 1000.f;
		live_synth_reset();
		bmsq_lut();
	}
	void TearDown() override
	{
		noise_bank_discard(&s);
		free_image(&img, 1);
		free(img.layers);
		ks_mutex_destroy(&s.stream_mutex);
		audio_format_restore({saved_rate, SOUND_BUFFERLEN});
	}
	// a new w x h image, every pixel v
	void image(int w, int h, float v)
	{
		free_image(&img, 0);
		img.w = w;
		img.h = h;
		img.transposed = calloc_2d_contig_t(float, w, h);
		for (int x = 0; x < w; x++)
			for (int y = 0; y < h; y++)
				img.transposed[x][y] = v;
		img.transposed_ready = 1;
	}
	// a bank whose every value is v
	void flat_bank(int rows, int len, float v)
	{
		float *bank = (float *) calloc((size_t) rows * len, sizeof(float));
		for (size_t i = 0; i < (size_t) rows * len; i++)
			bank[i] = v;
		noise_bank_publish(&s, bank, rows, len, (float *) calloc((size_t) rows, sizeof(float)));
	}
	// plays frames frames in one buffer and returns the left channel
	std::vector<float> run(int frames, playback_keys_t *k)
	{
		std::vector<float> out((size_t) frames * 2, 0.f);
		play_live(&s, out.data(), frames, k);
		std::vector<float> left((size_t) frames);
		for (int i = 0; i < frames; i++)
		{
			EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
			left[i] = out[2 * i];
		}
		return left;
	}
};

TEST(LiveSum, EqualsThePlainSumForEveryTail)
{
	live_sum_choose();
	for (int rows : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 571})
	{
		std::vector<float> a(rows), b(rows), c(rows), n(rows);
		double want = 0.;
		for (int r = 0; r < rows; r++)
		{
			a[r] = (float) (r % 5) * 0.25f;
			b[r] = (float) (r % 3) - 1.f;
			c[r] = 1.f / (r + 1);
			n[r] = (float) ((r * 37) % 11) / 11.f - 0.5f;
			want += (a[r] * 0.5 + b[r] * 1.25 + c[r] * -0.75) * n[r];
		}
		float got = live_sum(a.data(), b.data(), c.data(), n.data(), rows, 0.5f, 1.25f, -0.75f);
		EXPECT_NEAR(got, want, 1e-5 * (1. + fabs(want))) << rows << " rows";
	}
}

TEST_F(LiveFixture, LiveLevelFromTheLoudestColumn)
{
	const float K = 5.196152f;
	struct {
		const char *name;
		std::vector<std::vector<float>> columns;	// the image by column, none for no image
		std::vector<float> rms;				// the bank's rows, none for no bank
		float norm;					// the level after, from 7
	} cases[] = {
		// column 1 is the loudest: (1*1)^2 + (2*0.5)^2 + (2*2)^2 = 18
		{ "loudest column", { { 0.5f, 0.5f, 0.5f }, { 1, 2, 2 }, { 0, 0, 0 } }, { 1, 0.5f, 2 }, sqrtf(18.f) * K },
		// the column is chosen by its pixels, the level weighs it by the rows' RMS
		{ "chosen by the pixels", { { 3, 0, 0 }, { 0, 0, 2 } }, { 0.1f, 1, 1 }, 0.3f * K },
		{ "silent image", { { 0, 0, 0 }, { 0, 0, 0 } }, { 1, 1, 1 }, 0.f },
		// a bank still of the height before a resize: only its rows count
		{ "bank of fewer rows", { { 1, 1, 1 } }, { 1, 1 }, sqrtf(2.f) * K },
		{ "no bank", { { 1, 1, 1 } }, {}, 7.f },
		{ "no image", {}, { 1, 1, 1 }, 7.f },
	};
	for (auto &c : cases)
	{
		if (c.columns.empty())
			free_image(&img, 0);
		else
		{
			image((int) c.columns.size(), (int) c.columns[0].size(), 0.f);
			for (size_t x = 0; x < c.columns.size(); x++)
				for (size_t y = 0; y < c.columns[x].size(); y++)
					img.transposed[x][y] = c.columns[x][y];
		}
		if (c.rms.empty())
			noise_bank_discard(&s);
		else
		{
			flat_bank((int) c.rms.size(), 16, 0.f);
			for (size_t r = 0; r < c.rms.size(); r++)
				s.row_rms[r] = c.rms[r];
		}
		s.norm = 7.f;
		EXPECT_EQ(calc_max_vol_live(&s), 0) << c.name;
		EXPECT_NEAR(s.norm.load(), c.norm, 1e-5f * (1.f + c.norm)) << c.name;
	}
}

TEST_F(LiveFixture, OneLitRowSoundsInItsBand)
{
	noise_bank_params_t p = {LIVE_BLOCK_W, 12, 8000, 100.f, 3000.f, LIVE_PPS, 2.f, 2};
	float *bank, *rms;
	int len;
	ASSERT_EQ(noise_bank_build(&p, &bank, &rms, &len, NULL), 1);
	noise_bank_publish(&s, bank, p.h, len, rms);
	image(20, 12, 0.f);
	const int lit = 5;
	for (int x = 0; x < 20; x++)
		img.transposed[x][lit] = 1.f;

	// one whole period of the bank, so the spectrum has no leakage of its own
	playback_keys_t k = {};
	k.loop_on = 1;
	std::vector<float> out;
	for (int b = 0; b < len / 1000; b++)
	{
		std::vector<float> v = run(1000, &k);
		out.insert(out.end(), v.begin(), v.end());
	}
	ASSERT_EQ((int) out.size(), len);
	EXPECT_EQ(s.norm.load(), 1000.f);	// never raised: the output is the row's noise scaled
	fftf(out.data(), out.data(), len, 0);

	freq_axis_t ax = make_freq_axis(2., p.fmin, p.fmax);
	double u = 1. / (p.h - 1), i = p.h - 1 - lit;
	double lo = freq_axis_pos(&ax, (i - 1) * u) / p.samplerate * len, hi = freq_axis_pos(&ax, (i + 1) * u) / p.samplerate * len;
	double in = 0., outside = 0.;
	for (int b = 1; b <= len / 2; b++)
	{
		double e = (double) out[b] * out[b] + (b < len - b ? (double) out[len - b] * out[len - b] : 0.);
		(b >= floor(lo) && b <= ceil(hi) ? in : outside) += e;
	}
	EXPECT_GT(in, 0.);
	EXPECT_LT(outside, 1e-8 * in);
}

TEST_F(LiveFixture, ColumnBeforeTheStart)
{
	// only the last column is lit: at t < 0.5 the columns read are -1, 0, 1
	struct Case {
		const char *name;
		int loop_on;
	} cases[] = {{"without loop", 0}, {"with loop", 1}};
	for (const Case &c : cases)
	{
		live_synth_reset();
		noise_bank_discard(&s);
		flat_bank(3, 64, 1.f);
		image(4, 3, 0.f);
		for (int y = 0; y < 3; y++)
			img.transposed[3][y] = 2.f;
		s.play_x = 0.;
		playback_keys_t k = {};
		k.loop_on = c.loop_on;
		std::vector<float> out = run(39, &k);	// t = 0.0125 .. 0.4875
		for (int n = 0; n < 39; n++)
		{
			double t = 0.0125 * (n + 1);
			float want = c.loop_on ? bmsq_kernel(t + 2.5) * 2.f * 3.f / 1000.f : 0.f;
			EXPECT_NEAR(out[n], want, 1e-6f * fabsf(want) + 1e-12f) << c.name << ", frame " << n;
		}
		if (c.loop_on)
		{
			EXPECT_GT(out[0], 0.f);
		}
	}
}

// Read from the composite's rows (as after an Open, when the image holds no
// copy by column), live synthesis gives the same samples, bit for bit, and the
// same live level as from the copy: forwards over the end with Loop, backwards,
// across buffers, and with two equally loud columns for the level to choose from
// Ending the sound threads joins the live-volume thread: a scan asked to stop
// ends with the level as it was, read by column or from the composite's rows,
// and the next scan finds the level
TEST_F(LiveFixture, StoppedScanLeavesTheLevel)
{
	for (int from_composite = 0; from_composite < 2; from_composite++)
	{
		image(3, 2, 0.f);
		const float columns[3][2] = {{1, 1}, {2, 2}, {0, 1}};
		for (int x = 0; x < 3; x++)
			for (int y = 0; y < 2; y++)
				img.transposed[x][y] = columns[x][y];
		if (from_composite)
		{
			img.composite = calloc_2d_contig_t(float, 2, 3);
			for (int x = 0; x < 3; x++)
				for (int y = 0; y < 2; y++)
					img.composite[y][x] = columns[x][y];
			img.live_reads_composite = 1;
		}
		flat_bank(2, 16, 0.f);
		s.row_rms[0] = s.row_rms[1] = 1.f;
		s.norm = 7.f;
		s.stop = 1;
		calc_max_vol_live(&s);
		EXPECT_EQ(s.norm.load(), 7.f) << (from_composite ? "from the composite" : "by column");
		s.stop = 0;
		calc_max_vol_live(&s);
		EXPECT_NEAR(s.norm.load(), sqrtf(8.f) * 5.196152f, 1e-4f) << (from_composite ? "from the composite" : "by column");
	}
}

TEST_F(LiveFixture, ColumnsFromTheCompositeAreTheCopysColumns)
{
	noise_bank_params_t p = {LIVE_BLOCK_W, 9, 8000, 100.f, 3000.f, LIVE_PPS, 2.f, 2};
	const int w = 37, h = 9;
	auto pixel = [](int x, int y) { return (x == 5 || x == 30) ? 3.f : (float) ((x * 7 + y * 3) % 11) * 0.125f; };
	struct Case {
		const char *name;
		int loop_on, backwards;
		double start;
	} cases[] = {{"forwards over the end", 1, 0, 30.}, {"backwards", 1, 1, 12.}, {"to the end without loop", 0, 0, 20.}};
	// one bank for both ways (each build draws new noise)
	float *bank0, *rms0;
	int len;
	ASSERT_EQ(noise_bank_build(&p, &bank0, &rms0, &len, NULL), 1);
	std::vector<float> bank_copy(bank0, bank0 + (size_t) p.h * len), rms_copy(rms0, rms0 + p.h);
	free(bank0);
	free(rms0);
	for (const Case &c : cases)
	{
		std::vector<float> got[2];
		float level[2] = {0.f, 0.f};
		for (int from_composite = 0; from_composite < 2; from_composite++)
		{
			live_synth_reset();
			noise_bank_discard(&s);
			float *bank = (float *) malloc(bank_copy.size() * sizeof(float)), *rms = (float *) malloc(rms_copy.size() * sizeof(float));
			memcpy(bank, bank_copy.data(), bank_copy.size() * sizeof(float));
			memcpy(rms, rms_copy.data(), rms_copy.size() * sizeof(float));
			noise_bank_publish(&s, bank, p.h, len, rms);
			image(w, h, 0.f);
			if (from_composite)
			{
				// the copy stays zeros: every sound must come from the rows
				img.composite = calloc_2d_contig_t(float, h, w);
				for (int y = 0; y < h; y++)
					for (int x = 0; x < w; x++)
						img.composite[y][x] = pixel(x, y);
				img.live_reads_composite = 1;
			}
			else
				for (int x = 0; x < w; x++)
					for (int y = 0; y < h; y++)
						img.transposed[x][y] = pixel(x, y);
			s.norm = 7.f;
			calc_max_vol_live(&s);
			level[from_composite] = s.norm.load();
			s.play_x = c.start;
			s.live_noise_pos = 0;
			s.paused = 0;
			playback_keys_t k = {};
			k.loop_on = c.loop_on;
			k.play_backwards = c.backwards;
			for (int b = 0; b < 6; b++)
			{
				std::vector<float> v = run(700, &k);
				got[from_composite].insert(got[from_composite].end(), v.begin(), v.end());
			}
		}
		ASSERT_EQ(got[0].size(), got[1].size()) << c.name;
		EXPECT_EQ(memcmp(got[0].data(), got[1].data(), got[0].size() * sizeof(float)), 0) << c.name;
		EXPECT_GT(level[0], 0.f) << c.name;
		EXPECT_EQ(level[0], level[1]) << c.name;
		float loudest = 0.f;
		for (float v : got[1])
			loudest = fmaxf(loudest, fabsf(v));
		EXPECT_GT(loudest, 0.f) << c.name;
	}
}

TEST_F(LiveFixture, SilenceAndTheZeroLevel)
{
	// a black image, and one too faint to raise the level, at norm 0: silence, never NaN
	struct Case {
		const char *name;
		float pixel;
	} cases[] = {{"black", 0.f}, {"below the follower", 1e-36f}};
	for (const Case &c : cases)
	{
		noise_bank_discard(&s);
		flat_bank(4, 128, 1.f);
		image(8, 4, c.pixel);
		s.norm = 0.f;
		s.play_x = 1.;
		playback_keys_t k = {};
		k.loop_on = 1;
		std::vector<float> out = run(500, &k);
		for (int n = 0; n < 500; n++)
			ASSERT_EQ(out[n], 0.f) << c.name << ", frame " << n;
		EXPECT_EQ(s.norm.load(), 0.f) << c.name;
		EXPECT_NE(s.play_x.load(), 1.) << c.name;	// the position still moves
	}
}

TEST_F(LiveFixture, LevelFollowerRaisesAtOnce)
{
	flat_bank(2, 64, 1.f);
	image(8, 2, 1.f);
	s.norm = 1e-3f;
	s.play_x = 2.;
	playback_keys_t k = {};
	std::vector<float> out = run(3, &k);
	// x = 1.5 * 2 rows: norm becomes 4 and the sample comes out at 0.75
	EXPECT_NEAR(s.norm.load(), 1.333333f * 3.f, 1e-4f);	// the three taps sum to 1.5 within the table's precision
	EXPECT_NEAR(out[0], 0.75f, 1e-5f);
	EXPECT_NEAR(out[2], 0.75f, 1e-5f);
}

TEST_F(LiveFixture, UnnormalisedOutputIsTheLevelTheImageGives)
{
	// two rows of v over a bank of 1: x = 1.5 * 2 v; with Unnormalised Output
	// the kernel's 1.5 is undone and nothing else: 2 v whatever the level
	// follower holds, past full scale too (the callback's limiter takes it)
	// the level follower goes on meanwhile (norm_after), for when the option is turned off
	struct Case { const char *name; float pixel, norm, want, norm_after; } cases[] = {
		{"quiet image, high level", 0.25f, 1000.f, 0.5f, 1000.f},
		{"no level yet", 0.25f, 0.f, 0.5f, 1.333333f * 0.75f},
		{"past full scale", 1.f, 1e-3f, 2.f, 1.333333f * 3.f},
		{"black", 0.f, 0.f, 0.f, 0.f},
	};
	for (const Case &c : cases)
	{
		noise_bank_discard(&s);
		flat_bank(2, 64, 1.f);
		image(8, 2, c.pixel);
		s.norm = c.norm;
		s.play_x = 2.;
		sound_flags.unnormalised_on = 1;
		playback_keys_t k = {};
		std::vector<float> out = run(3, &k);
		sound_flags.unnormalised_on = 0;
		// the three taps sum to 1.5 within the table's precision
		for (int n = 0; n < 3; n++)
			EXPECT_NEAR(out[n], c.want, 1e-4f * c.want) << c.name << ", frame " << n;
		EXPECT_NEAR(s.norm.load(), c.norm_after, 1e-4f * c.norm_after) << c.name;
	}
	// turned off, the output is normalised again
	std::vector<float> out = [&] { playback_keys_t k = {}; image(8, 2, 1.f); s.play_x = 2.; return run(3, &k); }();
	EXPECT_NEAR(out[0], 0.75f, 1e-5f);
}

TEST_F(LiveFixture, PlayPositionEndsAndLoops)
{
	// 4 columns, 0.25 column per sample: one frame per buffer
	struct Case {
		const char *name;
		playback_keys_t k;
		double start;
		std::vector<double> want;	// play_x after each frame; -1 once paused
		int backwards_after;
	};
	auto keys = [](int loop_on, int loop_held, int backwards) {
		playback_keys_t k = {};
		k.loop_on = loop_on;
		k.loop_held = loop_held;
		k.play_backwards = backwards;
		return k;
	};
	Case cases[] = {
		{"forward to the end", keys(0, 0, 0), 2.5, {2.75, 3., -1}, 0},
		{"forward loop", keys(1, 0, 0), 2.5, {2.75, 3., 0., 0.25}, 0},
		{"backward loop", keys(1, 0, 1), 0.5, {0.25, 0., 3.5, 3.25, 3.}, 1},
		{"backward to the start", keys(0, 0, 1), 0.25, {0., -1}, 1},
		{"ping-pong", keys(0, 1, 1), 2.75, {3., 2.75, 2.5}, -1},
		{"ping-pong at the start", keys(0, 1, -1), 0.5, {0.25, 0., 0.25}, 1},
	};
	s.pps = 2000.f;
	for (Case &c : cases)
	{
		noise_bank_discard(&s);
		flat_bank(1, 16, 1.f);
		image(4, 1, 1.f);
		s.paused = 0;
		s.play_x = c.start;
		for (size_t n = 0; n < c.want.size(); n++)
		{
			run(1, &c.k);
			if (c.want[n] < 0.)
			{
				EXPECT_EQ(s.paused.load(), 1) << c.name << ", frame " << n;
				EXPECT_EQ(s.play_x.load(), 0.) << c.name;
				EXPECT_EQ(s.play_pos.load(), 0) << c.name;
				break;
			}
			EXPECT_EQ(s.paused.load(), 0) << c.name << ", frame " << n;
			EXPECT_EQ(s.play_x.load(), c.want[n]) << c.name << ", frame " << n;
			EXPECT_EQ(s.play_pos.load(), (int) nearbyint(c.want[n] * 4.)) << c.name << ", frame " << n;
		}
		EXPECT_EQ(c.k.play_backwards, c.backwards_after) << c.name;
	}
}

TEST_F(LiveFixture, PauseAfterTheCurrentLoop)
{
	flat_bank(1, 16, 1.f);
	image(4, 1, 1.f);
	s.pps = 2000.f;
	s.play_x = 2.5;
	playback_keys_t k = {};
	k.loop_on = 1;
	k.pause_after_loop_on = 1;
	std::vector<float> out = run(8, &k);
	EXPECT_EQ(s.paused.load(), 1);
	EXPECT_EQ(s.play_x.load(), 0.);
	EXPECT_NE(out[1], 0.f);
	for (int n = 2; n < 8; n++)
		EXPECT_EQ(out[n], 0.f) << "frame " << n;
}

TEST_F(LiveFixture, CursorJumpAndFollow)
{
	flat_bank(1, 16, 1.f);
	image(8, 1, 1.f);
	// paused: the jump moves the position and makes no sound
	s.paused = 1;
	playback_keys_t k = {};
	k.cursor_jump = 1;
	k.current_x = 2.5f;
	std::vector<float> out = run(64, &k);
	for (float v : out)
		ASSERT_EQ(v, 0.f);
	EXPECT_EQ(k.cursor_jump, 0);
	EXPECT_EQ(s.play_x.load(), 2.5);
	EXPECT_EQ(s.play_pos.load(), 200);

	// playing, following the mouse: a new mouse column every 400 samples,
	// approached linearly
	s.paused = 0;
	k.cursor_seek_held = 1;
	k.cursor_jump = 1;
	k.current_x = 2.f;
	run(1, &k);
	EXPECT_EQ(k.cursor_jump, 0);
	EXPECT_EQ(s.play_x.load(), 2.);
	k.current_x = 3.f;
	run(399, &k);
	EXPECT_EQ(s.play_x.load(), 2.);
	run(201, &k);
	EXPECT_EQ(s.play_x.load(), 2.5);
	// beyond the end without Loop the mouse keeps leading: silent, not stopped
	k.current_x = 20.f;
	run(1000, &k);
	EXPECT_EQ(s.paused.load(), 0);
}

TEST_F(LiveFixture, BankOfOtherRowsAndShorterLength)
{
	// a bank of 3 rows: an image of 6 or 2 rows waits, silent and in place,
	// for the bank of its own rows
	struct Case {
		const char *name;
		int h;
		float want;	// 1.5 x rows summed / norm
	} cases[] = {{"taller image", 6, 0.f}, {"shorter image", 2, 0.f}, {"same", 3, 1.5f * 3 / 1000.f}};
	flat_bank(3, 64, 1.f);
	for (const Case &c : cases)
	{
		image(8, c.h, 1.f);
		s.play_x = 2.;
		playback_keys_t k = {};
		std::vector<float> out = run(100, &k);
		for (int n = 0; n < 100; n++)
			ASSERT_NEAR(out[n], c.want, 1e-6f) << c.name << ", frame " << n;
		if (c.want == 0.f)
		{
			EXPECT_EQ(s.play_x.load(), 2.) << c.name << ": the play position waits";
		}
	}

	// a shorter bank arrives: the read position wraps into it
	s.live_noise_pos = 50;
	flat_bank(3, 16, 1.f);
	playback_keys_t k = {};
	run(10, &k);
	EXPECT_GE(s.live_noise_pos, 0);
	EXPECT_LT(s.live_noise_pos, 16);
}

TEST_F(LiveFixture, NoColumnsWithLoopIsSilentAndEnds)
{
	// an image of no columns (a table being replaced) with Loop and with the
	// mouse leading: the buffer ends, silent, instead of wrapping for ever
	flat_bank(1, 16, 1.f);
	image(4, 1, 1.f);
	img.w = 0;
	struct { const char *name; int loop_on, seek; } cases[] = {{"Loop", 1, 0}, {"Loop, mouse leading", 1, 1}, {"mouse leading", 0, 1}};
	for (auto &c : cases)
	{
		playback_keys_t k = {};
		k.loop_on = c.loop_on;
		k.cursor_seek_held = c.seek;
		k.current_x = 3.f;
		s.play_x = 1.;
		std::vector<float> out = run(256, &k);
		for (float v : out)
			ASSERT_EQ(v, 0.f) << c.name;
	}
	img.w = 4;
}

TEST_F(LiveFixture, CallbackChoosesLiveSynthesis)
{
	flat_bank(2, 64, 1.f);
	image(8, 2, 1.f);
	s.play_x = 2.;
	s.norm = 0.f;
	limiter_set_defaults(&out_limiter);
	play_keys.loop_held = play_keys.pause_after_loop_on = play_keys.play_backwards = play_keys.cursor_seek_held = 0;
	synthesis_set_live(1);
	float buf[2 * 64];
	audio_callback(&s, buf, (int) sizeof buf);
	EXPECT_GT(buf[0], 0.f);
	EXPECT_LE(buf[0], (float) out_limiter.threshold);
	EXPECT_GT(s.play_x.load(), 2.);

	// paused: a jump is taken from the key slots and cleared there
	s.paused = 1;
	play_keys.current_x = 5.f;
	play_keys.cursor_jump = 1;
	audio_callback(&s, buf, (int) sizeof buf);
	EXPECT_EQ(play_keys.cursor_jump.load(), 0);
	EXPECT_EQ(s.play_x.load(), 5.);
	synthesis_set_live(0);
	out_limiter.peak = out_limiter.since_peak = 0.;	// hold nothing over into other tests
}

// The audio thread plays while the bank is rebuilt twice over and the
// composite columns are rewritten: clean under ThreadSanitizer
TEST_F(LiveFixture, AudioThreadDuringRebuilds)
{
	image(16, 24, 0.5f);
	s.live_block_w = LIVE_BLOCK_W;
	s.live_pps = LIVE_PPS;
	s.live_logbase = 2.f;
	s.live_fmin = 100.f;
	s.live_fmax = 3000.f;
	play_keys.loop_held = play_keys.pause_after_loop_on = play_keys.play_backwards = play_keys.cursor_seek_held = 0;
	play_keys.cursor_jump = 0;
	limiter_set_defaults(&out_limiter);
	sound_flags.loop_on = 1;
	synthesis_set_live(1);
	std::atomic<int> done{0};
	std::atomic<int> heard{0};
	std::thread audio([&] {
		float buf[2 * 256];
		while (!done.load())
		{
			audio_callback(&s, buf, (int) sizeof buf);
			if (buf[0] != 0.f)
				heard = 1;
			// a device asks once per buffer period, leaving the locks free in between
			std::this_thread::sleep_for(std::chrono::microseconds(300));
		}
	});
	for (int round = 0; round < 3; round++)
	{
		noise_bank_rebuild(&s);
		s.live_fmin = round % 2 ? 100.f : 150.f;
		noise_bank_rebuild(&s);
		for (int c = 0; c < 50; c++)
		{
			// what compositing does to the columns
			ks_mutex_lock(&img.transposed_mutex);
			for (int x = 0; x < 16; x++)
				img.transposed[x][c % 24] = (float) (c % 3);
			img.transposed_ready = 1;
			ks_mutex_unlock(&img.transposed_mutex);
			std::this_thread::yield();
		}
		noise_bank_wait(&s);
	}
	for (int i = 0; i < 2000 && !heard.load(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	done = 1;
	audio.join();
	synthesis_set_live(0);
	sound_flags.loop_on = 0;
	out_limiter.peak = out_limiter.since_peak = 0.;
	EXPECT_EQ(s.live_noise_rows, 24);
	EXPECT_EQ(heard.load(), 1);
}

} // namespace
