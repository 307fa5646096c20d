// The block-synthesis workers on a small document: every block rendered once in
// view order, redo marks made during a render, suspend and stop, the save
// renderers against the workers, lossless synthesis of a whole sound.
#include "app/sound/audio_device.h"
#include "app/sound/synth_threads.h"
#include "app/sound/sound_blocks.h"
#include "app/spectral/noise_synthesis.h"
#include "app/sound/sound_flags.h"
#include "support/platform/platform_linux.h"
#include "support/memory/alloc.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A low rate keeps the 4 s blocks small
const int SR = 8000;

// What the render hook saw; the hook runs on the workers
struct render_log_t {
	std::atomic<int> renders[64];
	std::mutex order_mutex;
	std::vector<int> order;
	int mark_block = -1;	// marked for redo during its first render
	std::atomic<int> marked{0};
};
render_log_t *log_now;

void log_render(sound_state_t *s, int p)
{
	render_log_t *l = log_now;
	l->renders[p]++;
	{
		std::lock_guard<std::mutex> g(l->order_mutex);
		l->order.push_back(p);
	}
	if (p == l->mark_block && !l->marked.exchange(1))
		block_mark_redo(s, p);
}

struct SynthFixture : ::testing::Test {
	image_state_t img{};
	sound_state_t s{};
	render_log_t log;
	int saved_cores = 0, saved_rate = 0;
	float *saved_orig = NULL;
	int saved_orig_len = 0;

	void SetUp() override
	{
		saved_cores = CORE_COUNT;
		saved_rate = SOUND_SAMPLERATE;
		audio_format_restore({SR, SOUND_BUFFERLEN});
		saved_orig = orig_sound_take(&saved_orig_len);
		CORE_COUNT = 3;
		ks_mutex_init(&img.image_mutex);
		ks_mutex_init(&s.claim_mutex);
		ks_mutex_init(&s.stream_mutex);
		s.img = &img;
		log_now = &log;
		synth_after_render_hook = log_render;
	}
	void TearDown() override
	{
		end_sound_threads(&s);
		synth_after_render_hook = NULL;
		sound_flags.suspend_on = 0;
		unmake();
		orig_sound_set(saved_orig, saved_orig_len);
		CORE_COUNT = saved_cores;
		audio_format_restore({saved_rate, SOUND_BUFFERLEN});
		ks_mutex_destroy(&img.image_mutex);
		ks_mutex_destroy(&s.claim_mutex);
		ks_mutex_destroy(&s.stream_mutex);
	}

	// A document of w x h at 10 px/s: blocks of 40 columns, 4 s each (at the
	// fixture's rate unless a test sets another first)
	void make(int w, int h, int length = 0)
	{
		img.w = w;
		img.h = h;
		img.composite = calloc_2d_contig_t(float, h, w);
		s.fmin = 100;
		s.fmax = 3000;
		s.pps = 10;
		s.logbase = 2;
		s.length = length ? length : (int) nearbyintf(w * SOUND_SAMPLERATE / s.pps);
		ASSERT_EQ(resize_sound(&s, NULL, s.length), 1);
		ASSERT_EQ(set_block_geometry(&s, w, h, 0), 1);
		ASSERT_EQ(s.block_w, 40);
		free_noise_array(&s.band_noise);
		s.band_noise = init_noise_array(s.block_w, h, &s.block_len, SOUND_SAMPLERATE, s.fmin, s.pps, s.fmax, s.logbase);
		ASSERT_NE(s.band_noise, nullptr);
		s.noise_rows = h;
	}
	// Frees what make() and a lossless case made, for the next case
	void unmake()
	{
		free_synth_state(&s);
		free_sound_blocks(&s);
		if (img.composite)
			free_2d((void **) img.composite, 1);
		if (img.orig)
			free_2d((void **) img.orig, 1);
		img.composite = img.orig = NULL;
	}
	// The original image of lossless synthesis: a copy of the composite as it is
	void keep_as_original()
	{
		img.orig = (float **) copy_2d_contig((void **) img.composite, img.h, img.w, sizeof(float));
		img.orig_w = img.w;
		img.orig_h = img.h;
	}
	// An unedited lossless document: pixels of 1 to 3 and the original their copy
	void unedited_image()
	{
		for (int y = 0; y < img.h; y++)
			for (int x = 0; x < img.w; x++)
				img.composite[y][x] = 1.f + (x + y) % 3;
		keep_as_original();
	}
	void light(int row, float level)
	{
		for (int x = 0; x < img.w; x++)
			img.composite[row][x] = level;
	}
	std::vector<float> sound() const
	{
		std::vector<float> v((size_t) s.length);
		for (int i = 0; i < s.length; i++)
			v[i] = s.blocks[i / SOUND_BLOCK_SIZE][i % SOUND_BLOCK_SIZE];
		return v;
	}
	int status(int p) const { return s.block_status[p].load(); }
	void run(int lossless, int view_x = 0)
	{
		ASSERT_GT(start_sound_threads(&s, lossless, view_x), 0);
		join_sound_threads(&s);
	}
};

TEST_F(SynthFixture, Geometry)
{
	make(200, 20);
	EXPECT_EQ(s.block_count, 10);
	EXPECT_EQ(s.block_len, 32000);
	s.pps = 100;
	ASSERT_EQ(set_block_geometry(&s, 1000, 20, 0), 1);
	EXPECT_EQ(s.block_w, 400);
	EXPECT_EQ(s.block_count, 6) << "the last block starts at the image's end";
	ASSERT_EQ(set_block_geometry(&s, 800, 20, 0), 1);
	EXPECT_EQ(s.block_count, 4);
	ASSERT_EQ(set_block_geometry(&s, 1001, 2000, 0), 1);
	EXPECT_EQ(s.block_w, 1200) << "taller than 1000 rows: (h/1000 + 1) times wider";
	EXPECT_EQ(s.block_count, 2);
	ASSERT_EQ(set_block_geometry(&s, 1000, 20, 1), 1);
	EXPECT_EQ(s.block_w, 12000) << "long blocks";
	s.pps = 1;
	ASSERT_EQ(set_block_geometry(&s, 1000, 20, 0), 1);
	EXPECT_EQ(s.block_w, 24) << "never below 24";
	s.length = 0;
	EXPECT_EQ(set_block_geometry(&s, 1000, 20, 0), 0);
}

// Every block is rendered exactly once; a block marked for redo while it
// renders is rendered again: by a worker whose pass has not reached it yet, or
// (one worker) by the next start.
TEST_F(SynthFixture, EveryBlockOnceAndAMarkedBlockAgain)
{
	struct { int cores; int mark; } cases[] = { {3, -1}, {1, 3}, {3, 3}, {3, 0} };
	for (auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.cores << " workers, block " << c.mark << " marked");
		CORE_COUNT = c.cores;
		free_synth_state(&s);
		make(200, 12);
		light(6, 1.f);
		for (auto &r : log.renders)
			r = 0;
		log.marked = 0;
		log.mark_block = c.mark;
		run(0);
		for (int p = 0; p < s.block_count; p++)
		{
			if (p != c.mark)
			{
				EXPECT_EQ(log.renders[p].load(), 1) << "block " << p;
				EXPECT_EQ(status(p), 2) << "block " << p;
			}
			else if (status(p) == 0)
				EXPECT_EQ(log.renders[p].load(), 1) << "left to do after one render";
			else
				EXPECT_EQ(log.renders[p].load(), 2) << "done after two renders";
		}
		if (c.cores == 1 && c.mark >= 0)
		{
			EXPECT_EQ(status(c.mark), 0) << "one worker's pass has passed it";
		}
		run(0);
		for (int p = 0; p < s.block_count; p++)
		{
			EXPECT_EQ(log.renders[p].load(), p == c.mark ? 2 : 1) << "block " << p;
			EXPECT_EQ(status(p), 2) << "block " << p;
		}
		// the normalisation follows the loudest sample
		std::vector<float> v = sound();
		float peak = 0;
		for (float x : v)
			peak = std::max(peak, fabsf(x));
		ASSERT_GT(peak, 0.f);
		EXPECT_FLOAT_EQ(s.norm.load(), 1.f / peak);
		free_2d((void **) img.composite, 1);
		img.composite = NULL;
	}
}

// Whatever wrote the sound (the workers, the save renderer, or nothing since
// the blocks were made), a clear leaves silence: the clear skips only blocks
// that no renderer has written since they came zeroed
TEST_F(SynthFixture, ClearLeavesSilenceWhateverWroteTheSound)
{
	enum { NOTHING, WORKERS, SAVE_RENDERER, WORKERS_THEN_CLEAR };
	struct { int writer; const char *name; } cases[] = {
		{NOTHING, "fresh blocks"}, {WORKERS, "the workers"}, {SAVE_RENDERER, "the save renderer"},
		{WORKERS_THEN_CLEAR, "the workers, a clear, then the workers again"},
	};
	for (auto &c : cases)
	{
		free_synth_state(&s);
		free_sound_blocks(&s);
		if (img.composite)
			free_2d((void **) img.composite, 1);
		make(200, 12);
		light(6, 1.f);
		if (c.writer == WORKERS || c.writer == WORKERS_THEN_CLEAR)
			run(0);
		if (c.writer == WORKERS_THEN_CLEAR)
		{
			clear_synth_blocks(&s);
			run(0);
		}
		if (c.writer == SAVE_RENDERER)
			synth_thread_save(&s);
		if (c.writer != NOTHING)
		{
			float peak = 0.f;
			for (float v : sound())
				peak = std::max(peak, fabsf(v));
			ASSERT_GT(peak, 0.f) << c.name << " wrote nothing";
		}
		clear_synth_blocks(&s);
		size_t loud = 0;
		for (float v : sound())
			loud += v != 0.f;
		EXPECT_EQ(loud, 0u) << "samples left after a clear of what " << c.name << " wrote";
	}
}

// One worker starts at the block under the view's left edge and wraps round
TEST_F(SynthFixture, ViewOrder)
{
	CORE_COUNT = 1;
	make(200, 8);
	struct { int view_x; int first; } cases[] = { {0, 0}, {100, 4}, {199, 9}, {30, 1} };
	for (auto &c : cases)
	{
		clear_synth_blocks(&s);
		log.order.clear();
		run(0, c.view_x);
		ASSERT_EQ((int) log.order.size(), s.block_count) << "view at " << c.view_x;
		for (int k = 0; k < s.block_count; k++)
			EXPECT_EQ(log.order[k], (c.first + k) % s.block_count) << "view at " << c.view_x << " step " << k;
	}
}

// Workers waiting on Suspend Processing end at once when stopped, rendering nothing
TEST_F(SynthFixture, EndDuringSuspend)
{
	make(200, 8);
	light(3, 1.f);
	sound_flags.suspend_on = 1;
	ASSERT_EQ(start_sound_threads(&s, 0, 0), 3);
	end_sound_threads(&s);
	for (int p = 0; p < s.block_count; p++)
	{
		EXPECT_EQ(status(p), 0);
		EXPECT_EQ(log.renders[p].load(), 0);
	}
	for (int i = 0; i < s.worker_count; i++)
	{
		EXPECT_EQ(s.workers[i], (ks_thread_t) 0);
		EXPECT_EQ(s.worker_block[i].load(), -1);
	}
	EXPECT_EQ(s.stop.load(), 0);
	sound_flags.suspend_on = 0;
	run(0);	// and a later start renders everything
	for (int p = 0; p < s.block_count; p++)
		EXPECT_EQ(status(p), 2);
}

// The block edges: under a constant lit row the waveform does not jump where
// one block's kept range meets the next (a low band, so any step stands out
// against the sample-to-sample changes), and each block's kept range has the
// level of the others
TEST_F(SynthFixture, BlocksJoinWithoutAStep)
{
	make(200, 30);
	light(25, 1.f);
	run(0);
	std::vector<float> v = sound();
	auto rms = [&](int64_t a, int64_t b) {
		double e = 0;
		for (int64_t i = a; i < b; i++)
			e += (double) v[i] * v[i];
		return sqrt(e / (b - a));
	};
	block_geometry_t g = block_geometry_of(&s, img.w);
	double level = rms(block_keep_start(1, g), block_keep_start(2, g));
	ASSERT_GT(level, 0.);
	for (int p = 1; p + 1 < s.block_count; p++)
	{
		int64_t b = block_keep_start(p, g);
		float jump = fabsf(v[b] - v[b - 1]), typical = 0;
		for (int64_t i = b - 4000; i < b + 4000; i++)
			if (i != b)
				typical = std::max(typical, fabsf(v[i] - v[i - 1]));
		EXPECT_LE(jump, typical) << "junction of block " << p;
		int64_t e = std::min<int64_t>(block_keep_start(p + 1, g), s.length);
		EXPECT_NEAR(rms(b, e) / level, 1., 0.05) << "level of block " << p;
	}
}

// Where the image's columns come out in the sound, in a late block: at 44.1 kHz
// a block of 40 columns at 10 px/s spans 176400 samples but is synthesised into
// 177147 (the fast size above), and blocks that started half of that apart
// fell 373.5 samples further behind the image at every block, 0.19 s by block
// 22. Noise synthesis of five lit columns, and a lossless edit painting five
// columns out, must come out where those columns lie: the centre of the
// sound's energy (noise), or of what the edit took away (lossless), within
// 20 ms of the columns' centre.
TEST_F(SynthFixture, LateColumnsComeOutWhereTheyLie)
{
	const int rate = 44100, w = 600, h = 8, x0 = 455, x1 = 460;	// 45.5 - 46 s, block 22
	audio_format_restore({rate, SOUND_BUFFERLEN});
	for (int lossless = 0; lossless <= 1; lossless++)
	{
		SCOPED_TRACE(lossless ? "lossless" : "noise");
		unmake();
		make(w, h);
		ASSERT_EQ(s.block_len, 177147);
		ASSERT_EQ(s.block_count, 30);
		std::vector<float> orig;
		if (lossless)
		{
			orig_sound_set((float *) calloc(s.length, sizeof(float)), s.length);
			for (int i = 0; i < orig_len; i++)
				orig_snd[i] = (float) (0.5 * sin(2 * M_PI * 700. * i / rate));
			orig.assign(orig_snd, orig_snd + orig_len);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
					img.composite[y][x] = 1.f;
			keep_as_original();
			for (int y = 0; y < h; y++)
				for (int x = x0; x < x1; x++)
					img.composite[y][x] = 0.f;	// the edit
		}
		else	// every band but the lowest: new noise, so many bands for a steady centre
			for (int y = 0; y + 1 < h; y++)
				for (int x = x0; x < x1; x++)
					img.composite[y][x] = 1.f;
		run(lossless);
		std::vector<float> v = sound();
		// the energy's centre over 2 s round the columns
		// (column x's value is centred at x's instant, x * spc)
		const double spc = (double) rate / s.pps, centre = (x0 + x1 - 1) / 2. * spc;
		double e = 0, ei = 0, total = 0;
		for (int64_t i = (int64_t) (centre - 1. * rate); i < (int64_t) (centre + 1. * rate); i++)
		{
			double d = lossless ? 1.5 * orig[i] - v[i] : v[i];
			e += d * d;
			ei += d * d * (double) i;
		}
		for (int64_t i = 0; i < s.length; i++)
			total += (double) v[i] * v[i];
		ASSERT_GT(e, 0.);
		if (!lossless)
			EXPECT_GT(e / total, 0.99) << "the sound lies round the lit columns";
		else	// what was taken away: the original's 0.5 s, scaled by 1.5
			EXPECT_NEAR(e / (2.25 * 0.125 * (x1 - x0) * spc), 1., 0.2);
		EXPECT_NEAR((ei / e - centre) / rate * 1000., 0., 20.) << "ms late, at " << centre / rate << " s";
	}
	orig_sound_set(NULL, 0);
}

// The save renderers give the same samples as the workers
void check_save_equals_workers(SynthFixture *f, int lossless)
{
	image_state_t &img = f->img;
	sound_state_t &s = f->s;
	f->make(120, 16);
	for (int y = 0; y < img.h; y++)
		for (int x = 0; x < img.w; x++)
			img.composite[y][x] = (float) ((x * 7 + y * 13) % 10) / 10.f;
	if (lossless)
	{
		orig_sound_set((float *) calloc(s.length, sizeof(float)), s.length);
		for (int i = 0; i < orig_len; i++)
			orig_snd[i] = (float) (sin(i * 0.05) + 0.5 * sin(i * 0.31));
		img.orig = (float **) copy_2d_contig((void **) img.composite, img.h, img.w, sizeof(float));
		img.orig_w = img.w;
		img.orig_h = img.h;
		for (int x = 0; x < img.w; x++)
			img.composite[5][x] *= 0.25f;	// an edit
	}
	f->run(lossless);
	std::vector<float> a = f->sound();
	float norm_a = s.norm.load();
	clear_synth_blocks(&s);
	s.norm = 0;
	if (lossless)
		synth_thread_lossless_save(&s);
	else
		synth_thread_save(&s);
	std::vector<float> b = f->sound();
	ASSERT_EQ(a.size(), b.size());
	size_t diff = 0;
	for (size_t i = 0; i < a.size(); i++)
		diff += a[i] != b[i];
	EXPECT_EQ(diff, 0u);
	EXPECT_GT(norm_a, 0.f);
	EXPECT_EQ(s.norm.load(), norm_a);
}

TEST_F(SynthFixture, NoiseSaveRendererEqualsTheWorkers) { check_save_equals_workers(this, 0); }
TEST_F(SynthFixture, LosslessSaveRendererEqualsTheWorkers) { check_save_equals_workers(this, 1); }

// Lossless synthesis of an unedited document gives the original back (level
// 1.5) over the whole sound, across every block junction.
TEST_F(SynthFixture, LosslessUneditedGivesTheOriginal)
{
	make(200, 40);
	orig_sound_set((float *) calloc(s.length, sizeof(float)), s.length);
	for (int i = 0; i < orig_len; i++)
		orig_snd[i] = (float) (0.5 * sin(2 * M_PI * 440. * i / SR) + 0.3 * sin(2 * M_PI * 1233. * i / SR) * sin(i * 1e-4));
	unedited_image();
	run(1);
	std::vector<float> v = sound();
	double sig = 0, err = 0;
	// to the very end: past the image the mask holds the last column
	for (int64_t i = 0; i < s.length; i++)
	{
		double e = v[i] - 1.5 * orig_snd[i];
		sig += 2.25 * orig_snd[i] * orig_snd[i];
		err += e * e;
	}
	EXPECT_GT(10 * log10(sig / err), 40.);
}

// An unedited sound keeps its level from its very start to its very end,
// whether it ends in the first block or a later one: past the image's last
// column the mask (and the image of noise synthesis) used to step to 0, which
// the interpolation spread over that last column (100 ms at 10 px/s), taking
// some 5 dB off a sound's last 10 ms at 100 px/s; before column 0 the mask
// counted as 0 and the interpolation had no tap, which took up to 6% off the
// first half column and left a start some 20 dB signal-to-error
TEST_F(SynthFixture, UneditedSoundKeepsItsEnds)
{
	struct { int w; const char *where; } cases[] = {{30, "in block 0"}, {200, "in the last block"}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.where);
		unmake();
		make(c.w, 40);
		orig_sound_set((float *) calloc(s.length, sizeof(float)), s.length);
		for (int i = 0; i < orig_len; i++)
			orig_snd[i] = (float) (0.5 * sin(2 * M_PI * 440. * i / SR));
		unedited_image();
		run(1);
		std::vector<float> v = sound();
		// the first and the last 50 ms, half a column each
		struct { int64_t from; const char *what; } ends[] = {{0, "first"}, {s.length - SR / 20, "last"}};
		for (auto &e : ends)
		{
			double sig = 0, err = 0, got = 0;
			for (int64_t i = e.from; i < e.from + SR / 20; i++)
			{
				double want = 1.5 * orig_snd[i];
				sig += want * want;
				got += (double) v[i] * v[i];
				err += (v[i] - want) * (v[i] - want);
			}
			EXPECT_NEAR(10 * log10(got / sig), 0., 0.2) << "dB, the level of the " << e.what << " 50 ms";
			EXPECT_GT(10 * log10(sig / err), 30.) << "signal to error of the " << e.what << " 50 ms";
		}
	}
}

// An edit of the first columns still takes effect from the sound's first
// sample: the columns before the image hold column 0's value, 0 here, not 1.
// Painted out over its first two columns (200 ms), the sound's first 50 ms
// and 100 ms stay far below the original, while the fourth column is back.
TEST_F(SynthFixture, EditOfTheFirstColumnsHoldsFromTheStart)
{
	make(200, 40);
	orig_sound_set((float *) calloc(s.length, sizeof(float)), s.length);
	for (int i = 0; i < orig_len; i++)
		orig_snd[i] = (float) (0.5 * sin(2 * M_PI * 440. * i / SR));
	unedited_image();
	for (int y = 0; y < img.h; y++)
		img.composite[y][0] = img.composite[y][1] = 0.f;
	run(1);
	std::vector<float> v = sound();
	const int col = SR / 10;
	struct { int from, to; double least, most; const char *what; } spans[] = {
		{0, col / 2, 60., 1000., "first 50 ms"}, {0, col, 30., 1000., "first column"},
		{3 * col, 4 * col, -0.2, 0.2, "fourth column"},
	};
	for (auto &c : spans)
	{
		double want = 0, got = 0;
		for (int i = c.from; i < c.to; i++)
		{
			want += 2.25 * orig_snd[i] * orig_snd[i];
			got += (double) v[i] * v[i];
		}
		double below = got > 0. ? 10 * log10(want / got) : 1000.;
		EXPECT_GE(below, c.least) << "dB below the original over the " << c.what;
		EXPECT_LE(below, c.most) << "dB below the original over the " << c.what;
	}
}

// A silent original leaves every block silent and the normalisation as it was
TEST_F(SynthFixture, LosslessSilentOriginal)
{
	make(120, 10);
	orig_sound_set((float *) calloc(s.length, sizeof(float)), s.length);
	img.orig = (float **) copy_2d_contig((void **) img.composite, img.h, img.w, sizeof(float));
	img.orig_w = img.w;
	img.orig_h = img.h;
	light(4, 1.f);
	s.norm = 0.25f;
	run(1);
	for (float x : sound())
		ASSERT_EQ(x, 0.f);
	EXPECT_EQ(s.norm.load(), 0.25f);
	for (int p = 0; p < s.block_count; p++)
		EXPECT_EQ(status(p), 2);
}

// Band noise made for another height: the workers stop their pass instead of
// reading past it, leaving the blocks to do
TEST_F(SynthFixture, StaleBandNoiseIsNotRead)
{
	make(120, 10);
	light(4, 1.f);
	band_noise_t *other = init_noise_array(s.block_w, 6, &s.block_len, SR, s.fmin, s.pps, s.fmax, s.logbase);
	free_noise_array(&s.band_noise);
	s.band_noise = other;
	run(0);
	for (int p = 0; p < s.block_count; p++)
		EXPECT_EQ(status(p), 0);
}

}

namespace {

// An original shorter than the sound (its end inside a block, then blocks past
// it): read only as far as it goes (ASan watches the exact-size array), and the
// blocks past it stay silent
TEST_F(SynthFixture, LosslessOriginalShorterThanTheSound)
{
	make(200, 16);
	orig_sound_set((float *) calloc(s.length / 3 + 1234, sizeof(float)), s.length / 3 + 1234);
	for (int i = 0; i < orig_len; i++)
		orig_snd[i] = (float) sin(i * 0.2);
	light(8, 1.f);
	img.orig = (float **) copy_2d_contig((void **) img.composite, img.h, img.w, sizeof(float));
	img.orig_w = img.w;
	img.orig_h = img.h;
	run(1);
	std::vector<float> v = sound();
	// from the kept range of the first block that starts past the original
	block_geometry_t g = block_geometry_of(&s, img.w);
	int past = 0;
	while (block_start(past, g) < orig_len)
		past++;
	int64_t quiet_from = block_keep_start(past, g);
	for (int64_t i = quiet_from; i < s.length; i++)
		ASSERT_EQ(v[i], 0.f) << "sample " << i << " of " << s.length << ", original " << orig_len;
	double e = 0;
	for (int64_t i = 0; i < orig_len; i++)
		e += v[i] * v[i];
	EXPECT_GT(e, 0.);
	for (int p = 0; p < s.block_count; p++)
		EXPECT_EQ(status(p), 2);
}

TEST_F(SynthFixture, SoundStructCopy)
{
	s.fmin = 50;
	s.fmax = 9000;
	s.pps = 33;
	s.logbase = 1.5f;
	s.block_w = 132;
	s.anal.bpo = 24;
	image_state_t other{};
	sound_state_t c{};
	make_sound_struct_copy(&s, &c, &other);
	EXPECT_EQ(c.img, &other);
	EXPECT_EQ(c.fmin, 50.f);
	EXPECT_EQ(c.fmax, 9000.f);
	EXPECT_EQ(c.pps, 33.f);
	EXPECT_EQ(c.logbase, 1.5f);
	EXPECT_EQ(c.block_w, 132);
	EXPECT_EQ(c.anal.bpo, 24.f);
	EXPECT_EQ(c.worker_count, 3);
	ASSERT_NE(c.worker_block, nullptr);
	EXPECT_EQ(c.worker_block[2].load(), -1);
	ASSERT_EQ(resize_sound(&c, NULL, 1000), 1);
	free_sound_struct_copy(&c);
	EXPECT_EQ(c.blocks, nullptr);
	EXPECT_EQ(c.workers, nullptr);
}

}
