// Gamma and intensity of the current layer: the two pixel functions, drags that
// must end exactly where their final value says, a knob held still starting no
// pass, drags over a layer as an Open leaves it (a sealed memory file) that
// must give, undo and give up what a plain layer does, a knob's redraw shown
// each pass before the next, and a stress of one step a
// millisecond against a reader of the layer (also run under ThreadSanitizer).
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "app/graphics/compositing.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/io/layer_commands.h"
#include "app/sound/sound_state.h"
#include "app/sound/sound_flags.h"
#include "support/memory/alloc.h"

namespace {

// Ends a drag; what it applied is the shell's to record
void end_drag(layer_drag_t *d, float *knob)
{
	float applied;
	layer_drag_end(d, knob, &applied);
}

// A document of 16 x 8 with one layer of positive values (0 and a subnormal among them)
struct Doc {
	image_state_t img{};
	sound_state_t s{};
	int redraw = 0;
	std::vector<float> start;

	Doc(int w = 16, int h = 8)
	{
		// the drags record their lines: into a history of this process, not the working folder's
		snprintf(history.history_path, sizeof history.history_path, "/tmp/gamma_jobs_test_%d.mva", (int) getpid());
		document_fixture_reset(&img, &s);
		synthesis_set_live(0);
		run("Clear image");
		char line[64];
		snprintf(line, sizeof line, "Dimensions %d px x %d px", w, h);
		run(line);
		run("New layer \"A\"");
		for (size_t i = 0; i < n(); i++)
			p()[i] = i == 0 ? 0.f : i == 1 ? 1e-40f : (float) ((i * 37) % 101) * 0.0173f;
		start = pixels();
	}
	~Doc()
	{
		join_layer_job();
		document_fixture_free(&img, &s);
		history_close();
		unlink(history.history_path);
	}
	void run(const char *line) { run_line(line, &s, NULL, &redraw, NULL); }
	layer_t *layer() { return &img.layers[img.current]; }
	float *p() { return layer()->data[0]; }
	size_t n() { return (size_t) img.w * img.h; }
	std::vector<float> pixels() { return std::vector<float>(p(), p() + n()); }
};

bool same_bits(const std::vector<float> &a, const std::vector<float> &b)
{
	return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(GammaJobs, PixelFunctions)
{
	Doc doc(3, 2);
	std::vector<float> src = { 0.f, 0.25f, 1.f, 4.f, -1.f, 9.f };
	std::vector<float> dst(6, -7.f);
	float *sr = src.data(), *dr = dst.data();
	gamma_layer(&doc.img, &sr, &dr, 0.5f);
	std::vector<float> roots = { 0.f, 0.5f, 1.f, 2.f, 0.f, 3.f };
	for (int i = 0; i < 6; i++)
		if (i == 4)
			EXPECT_TRUE(std::isnan(dst[i])) << "the square root of -1";
		else
			EXPECT_EQ(dst[i], roots[i]) << "the square root of " << src[i];
	intensitify_layer(&doc.img, &sr, &dr, -2.f);
	EXPECT_EQ(dst, (std::vector<float>{ -0.f, -0.5f, -2.f, -8.f, 2.f, -18.f }));
	// in place, and nothing without a source or a destination
	gamma_layer(&doc.img, &dr, &dr, 2.f);
	EXPECT_EQ(dst, (std::vector<float>{ 0.f, 0.25f, 4.f, 64.f, 4.f, 324.f }));
	gamma_layer(&doc.img, NULL, &dr, 3.f);
	intensitify_layer(&doc.img, &sr, NULL, 3.f);
	EXPECT_EQ(dst[3], 64.f);
}

TEST(GammaJobs, GammaDragThereAndBackIsExact)
{
	Doc doc;
	layer_drag_t drag;
	layer_drag_begin(&drag, &doc.s, LAYER_DRAG_GAMMA);
	for (float g : { 1.2f, 1.6f, 2.f })
		layer_drag_step(&drag, g);
	join_layer_job();
	for (size_t i = 0; i < doc.n(); i++)
		ASSERT_EQ(doc.p()[i], powf(doc.start[i], 2.f)) << i;
	for (float g : { 1.7f, 1.3f, 1.f })
		layer_drag_step(&drag, g);
	float knob = 1.f;
	end_drag(&drag, &knob);
	EXPECT_TRUE(same_bits(doc.pixels(), doc.start));
	EXPECT_EQ(doc.layer()->gamma, 1.f);
	EXPECT_EQ(drag.src, nullptr);
	EXPECT_EQ(layer_job_running.load(), 0);
	// the undo copy holds the layer of the drag's start
	EXPECT_EQ(memcmp(doc.img.undo[0], doc.start.data(), doc.n() * sizeof(float)), 0);
}

TEST(GammaJobs, EndsAtTheValueRecorded)
{
	struct {
		const char *name;
		int kind;
		float layer_gamma;	// before the drag
		float knob;		// at release
		float applied;		// power or factor the layer ends with
		float gamma_after;
	} cases[] = {
		{ "gamma already 2, ending at 2", LAYER_DRAG_GAMMA, 2.f, 2.f, 1.f, 2.f },
		{ "gamma 1 to 2.5", LAYER_DRAG_GAMMA, 1.f, 2.5f, 2.5f, 2.5f },
		// the line keeps 6 digits: the layer gets what a replay of "Gamma 1.23457" gives
		{ "gamma 0.5 to 1.2345678", LAYER_DRAG_GAMMA, 0.5f, 1.2345678f, 1.23457f / 0.5f, 1.23457f },
		{ "intensity +6 dB", LAYER_DRAG_INTENSITY, 1.f, 6.f, 1.99526f, 1.f },
		{ "intensity -20 dB", LAYER_DRAG_INTENSITY, 1.f, -20.f, 0.1f, 1.f },
	};
	for (auto &c : cases)
	{
		Doc doc;
		doc.layer()->gamma = c.layer_gamma;
		layer_drag_t drag;
		layer_drag_begin(&drag, &doc.s, c.kind);
		layer_drag_step(&drag, c.knob * 0.7f);
		layer_drag_step(&drag, c.knob);
		float knob = c.knob;
		end_drag(&drag, &knob);
		for (size_t i = 0; i < doc.n(); i++)
		{
			float want = c.kind == LAYER_DRAG_GAMMA ? (c.applied == 1.f ? doc.start[i] : powf(doc.start[i], c.applied))
				: doc.start[i] * c.applied;
			ASSERT_EQ(doc.p()[i], want) << c.name << ", pixel " << i;
		}
		EXPECT_EQ(doc.layer()->gamma, c.gamma_after) << c.name;
		EXPECT_EQ(knob, c.kind == LAYER_DRAG_INTENSITY ? 0.f : c.knob) << c.name;
		EXPECT_EQ(doc.img.refresh.load() & 1, 1) << c.name;
	}
	EXPECT_NEAR(exp2f(6.f * 0.1660964f), 1.9952623f, 1e-6f);
}

TEST(GammaJobs, SeparatorChangesNothing)
{
	Doc doc;
	doc.run("New separator \"S\"");
	for (int kind : { LAYER_DRAG_GAMMA, LAYER_DRAG_INTENSITY })
	{
		layer_drag_t drag;
		layer_drag_begin(&drag, &doc.s, kind);
		layer_drag_step(&drag, 3.f);
		float knob = 3.f;
		end_drag(&drag, &knob);
	}
	EXPECT_EQ(doc.img.layers[1].data, nullptr);
	doc.img.current = 0;
	EXPECT_TRUE(same_bits(doc.pixels(), doc.start));
}

// A step every millisecond while another thread reads the layer under image_mutex,
// as compositing does: it never sees a half-computed layer, and the layer ends as
// the final value says
TEST(GammaJobs, StressOneStepAMillisecond)
{
	Doc doc(256, 64);
	std::fill(doc.p(), doc.p() + doc.n(), 0.7f);
	std::atomic<int> stop{0}, torn{0}, reads{0};
	std::thread reader([&] {
		while (!stop)
		{
			ks_mutex_lock(&doc.img.image_mutex);
			const float *p = doc.img.layers[0].data[0];
			for (size_t i = 1; i < doc.n(); i++)
				if (p[i] != p[0])
				{
					torn++;
					break;
				}
			ks_mutex_unlock(&doc.img.image_mutex);
			reads++;
			std::this_thread::yield();
		}
	});
	for (int kind : { LAYER_DRAG_GAMMA, LAYER_DRAG_INTENSITY })
	{
		std::vector<float> src = doc.pixels();
		layer_drag_t drag;
		layer_drag_begin(&drag, &doc.s, kind);
		uint32_t x = 99;
		for (int i = 0; i < 150; i++)
		{
			x = x * 1664525u + 1013904223u;
			layer_drag_step(&drag, 0.5f + (float) (x >> 8) / 16777216.f * 2.5f);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		float knob = 1.7654321f;
		end_drag(&drag, &knob);
		float v = kind == LAYER_DRAG_GAMMA ? powf(src[0], 1.76543f) : src[0] * exp2f(1.7654321f * 0.1660964f);
		if (kind == LAYER_DRAG_INTENSITY)
		{
			char t[32];
			snprintf(t, sizeof t, "%g", exp2f(1.7654321f * 0.1660964f));
			v = src[0] * strtof(t, NULL);
		}
		for (size_t i = 0; i < doc.n(); i++)
			ASSERT_EQ(doc.p()[i], v) << "pixel " << i << (kind == LAYER_DRAG_GAMMA ? " of gamma" : " of intensity");
		EXPECT_EQ(layer_job_running.load(), 0);
	}
	stop = 1;
	reader.join();
	EXPECT_EQ(torn.load(), 0);
	EXPECT_GT(reads.load(), 0);
}

// A knob held still steps every frame with the value it already asked for:
// that starts no new pass (endless passes kept the view from ever showing
// the change while the button was held), a new value starts one, and going
// back to an earlier value starts one too
TEST(GammaJobs, AKnobHeldStillStartsNoNewPass)
{
	struct { const char *name; int kind; float first, second; } cases[] = {
		{"gamma", LAYER_DRAG_GAMMA, 1.8f, 0.6f},
		{"intensity", LAYER_DRAG_INTENSITY, 6.f, -3.f},
	};
	for (auto &c : cases)
	{
		Doc doc(64, 32);
		const std::vector<float> src = doc.pixels();
		auto made_by = [&](float knob) {
			std::vector<float> v(src.size());
			for (size_t i = 0; i < v.size(); i++)
				v[i] = c.kind == LAYER_DRAG_GAMMA ? powf(src[i], knob) : src[i] * exp2f(knob * 0.1660964f);
			return v;
		};
		layer_drag_t drag;
		layer_drag_begin(&drag, &doc.s, c.kind);
		const unsigned before = layer_job_passes.load();
		layer_drag_step(&drag, c.first);
		join_layer_job();
		EXPECT_EQ(layer_job_passes.load(), before + 1) << c.name;
		for (int frame = 0; frame < 30; frame++)
			layer_drag_step(&drag, c.first);	// held still
		join_layer_job();
		EXPECT_EQ(layer_job_passes.load(), before + 1) << c.name << ": held still, no pass";
		EXPECT_EQ(layer_job_running.load(), 0) << c.name;
		EXPECT_TRUE(same_bits(doc.pixels(), made_by(c.first))) << c.name << ": the layer as the held value makes it";
		layer_drag_step(&drag, c.second);
		join_layer_job();
		EXPECT_EQ(layer_job_passes.load(), before + 2) << c.name << ": a new value";
		EXPECT_TRUE(same_bits(doc.pixels(), made_by(c.second))) << c.name;
		layer_drag_step(&drag, c.first);
		join_layer_job();
		EXPECT_EQ(layer_job_passes.load(), before + 3) << c.name << ": back to the first value";
		EXPECT_TRUE(same_bits(doc.pixels(), made_by(c.first))) << c.name;
		float knob = c.first;
		end_drag(&drag, &knob);
	}
}

// Jobs started faster than they finish are not lost: the newest waiting one runs last
TEST(GammaJobs, TheNewestWaitingJobRunsLast)
{
	Doc doc(512, 256);
	std::vector<float> src = doc.pixels();
	float *s = src.data();
	float **srows = &s;
	for (int i = 1; i <= 40; i++)
	{
		layer_job_t job = { intensitify_layer, &doc.img, (float) i, srows, doc.layer()->data };
		EXPECT_EQ(start_layer_job(&job), 1);
	}
	join_layer_job();
	EXPECT_EQ(layer_job_running.load(), 0);
	for (size_t i = 0; i < doc.n(); i++)
		ASSERT_EQ(doc.p()[i], src[i] * 40.f) << i;
}

// A document of several pages a buffer, rows across page edges
const int OPEN_W = 3000, OPEN_H = 7;

// The layer's pixels moved into a sealed memory file, its original a view of
// it: what the Open of a sound leaves
void as_opened(Doc &d)
{
	layer_t *l = d.layer();
	float **sealed = calloc_2d_contig_shared_t(float, d.img.h, d.img.w);
	ASSERT_NE(sealed, nullptr);
	memcpy(sealed[0], l->data[0], d.n() * sizeof(float));
	seal_2d_contig((void **) sealed);
	free_2d((void **) l->data, 1);
	l->data = sealed;
	l->orig = (float **) view_2d_contig((void **) sealed, d.img.h, d.img.w, sizeof(float));
	l->orig_w = d.img.w;
	l->orig_h = d.img.h;
}

// A stroke's dabs on the layer after the Open: pages of the sealed block written
void dab(Doc &d)
{
	for (int y = 0; y < d.img.h; y++)
		d.layer()->data[y][d.img.w / 2 + 100 * y] = 9.f;
}

std::vector<float> composite_of(Doc &d)
{
	process_layers(&d.s);
	return std::vector<float>(d.img.composite[0], d.img.composite[0] + d.n());
}

std::vector<float> undo_of(Doc &d)
{
	return std::vector<float>(d.img.undo[0], d.img.undo[0] + d.n());
}

void drag(Doc &d, int kind, const std::vector<float> &steps, float release)
{
	layer_drag_t drag;
	layer_drag_begin(&drag, &d.s, kind);
	for (float v : steps)
		layer_drag_step(&drag, v);
	join_layer_job();
	end_drag(&drag, &release);
}

// A drag over an opened layer starts from the layer's pixels as they are
// (also when a stroke wrote it after the Open), ends to the bit where a plain
// layer's does, leaves the layer sealed (its composite a view of it), keeps
// the undo copy and the original, and undoes back to the start
TEST(GammaJobs, OpenedLayerDragsGiveWhatAPlainLayerGives)
{
	struct {
		const char *name;
		int kind;
		std::vector<float> steps;
		float release;
		int dabbed;	// the layer written after the Open
		int back;	// the drag ends where it began
	} cases[] = {
		{"gamma 1 to 2.5", LAYER_DRAG_GAMMA, {1.5f, 2.5f}, 2.5f, 0, 0},
		{"intensity +6 dB", LAYER_DRAG_INTENSITY, {3.f, 6.f}, 6.f, 0, 0},
		{"gamma away and back", LAYER_DRAG_GAMMA, {2.f, 0.5f}, 1.f, 0, 1},
		{"gamma released before any step", LAYER_DRAG_GAMMA, {}, 1.7f, 0, 0},
		{"gamma of a layer written after the Open", LAYER_DRAG_GAMMA, {1.5f}, 2.f, 1, 0},
		{"intensity of a layer written after the Open", LAYER_DRAG_INTENSITY, {-6.f}, -20.f, 1, 0},
		{"gamma away and back on a written layer", LAYER_DRAG_GAMMA, {3.f}, 1.f, 1, 1},
	};
	for (auto &c : cases)
	{
		Doc plain(OPEN_W, OPEN_H), opened(OPEN_W, OPEN_H);
		as_opened(opened);
		const std::vector<float> original = opened.pixels();
		if (c.dabbed)
		{
			dab(plain);
			dab(opened);
		}
		const std::vector<float> start = opened.pixels();
		ASSERT_TRUE(same_bits(start, plain.pixels())) << c.name;
		for (Doc *d : {&plain, &opened})
			drag(*d, c.kind, c.steps, c.release);
		EXPECT_TRUE(same_bits(opened.pixels(), plain.pixels())) << c.name;
		EXPECT_EQ(same_bits(opened.pixels(), start), c.back == 1) << c.name << ": the layer at the end";
		EXPECT_EQ(opened.layer()->gamma, plain.layer()->gamma) << c.name;
		EXPECT_TRUE(same_bits(undo_of(opened), start)) << c.name << ": undo copy";
		EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << c.name << ": composite";
		EXPECT_EQ(opened.img.composite_is_view, 1) << c.name << ": the composite of the layer the drag sealed is no view";
		EXPECT_EQ(memcmp(opened.layer()->orig[0], original.data(), opened.n() * sizeof(float)), 0) << c.name << ": the original";

		for (Doc *d : {&plain, &opened})
			d->run("Undo");
		EXPECT_TRUE(same_bits(opened.pixels(), start)) << c.name << ": undone";
		EXPECT_TRUE(same_bits(plain.pixels(), start)) << c.name << ": undone";
		EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << c.name << ": composite undone";
		for (Doc *d : {&plain, &opened})
			d->run("Undo");	// the redo
		EXPECT_TRUE(same_bits(opened.pixels(), plain.pixels())) << c.name << ": redone";
	}
}

// A drag over an opened layer given up puts the layer back to the bit, as
// unwritten as it was when the Open's pages were untouched, and a drag after
// it starts from those pixels
TEST(GammaJobs, OpenedLayerDragGivenUp)
{
	struct {
		const char *name;
		int kind;
		int dabbed;
	} cases[] = {
		{"gamma", LAYER_DRAG_GAMMA, 0},
		{"intensity", LAYER_DRAG_INTENSITY, 0},
		{"gamma of a layer written after the Open", LAYER_DRAG_GAMMA, 1},
	};
	for (auto &c : cases)
	{
		Doc doc(OPEN_W, OPEN_H);
		as_opened(doc);
		if (c.dabbed)
			dab(doc);
		const std::vector<float> start = doc.pixels();
		layer_drag_t drag;
		layer_drag_begin(&drag, &doc.s, c.kind);
		for (float v : {2.f, 3.f})
			layer_drag_step(&drag, v);
		join_layer_job();
		ASSERT_FALSE(same_bits(doc.pixels(), start)) << c.name << ": the steps changed nothing";
		layer_drag_cancel(&drag);
		EXPECT_EQ(drag.src, nullptr) << c.name;
		EXPECT_TRUE(same_bits(doc.pixels(), start)) << c.name << ": given up";
		EXPECT_TRUE(same_bits(undo_of(doc), start)) << c.name << ": undo copy";
		EXPECT_TRUE(same_bits(composite_of(doc), start)) << c.name << ": composite";
		EXPECT_EQ(doc.img.composite_is_view, 1) << c.name << ": the composite of the layer given back is no view";
		if (!c.dabbed)
		{
			EXPECT_EQ(unwritten_2d_contig((void **) doc.layer()->data), 1) << c.name << ": the Open's pages again";
		}

		float knob = 2.f;
		layer_drag_begin(&drag, &doc.s, LAYER_DRAG_GAMMA);
		layer_drag_step(&drag, 1.5f);
		end_drag(&drag, &knob);
		for (size_t i = 0; i < doc.n(); i++)
			ASSERT_EQ(doc.p()[i], powf(start[i], 2.f)) << c.name << ", pixel " << i;
	}
}

// While a knob drag's redraw shows its passes, a step that arrives during a
// pass waits until the view shows that pass: the composite made after it has
// its pixels, not the next step's (started at once, the next pass took the
// lock between the composite and the view, which showed each pass one late)
TEST(GammaJobs, AKnobsRedrawShowsEachPassBeforeTheNext)
{
	Doc doc(512, 64);
	const std::vector<float> src = doc.pixels();
	struct Shown {
		Shown() { image_flags.knob_drag_redraw = 1; }
		~Shown() { image_flags.knob_drag_redraw = 0; }	// also when an assertion ends the test
	} shown;
	layer_drag_t drag;
	layer_drag_begin(&drag, &doc.s, LAYER_DRAG_INTENSITY);
	const unsigned before = layer_job_passes.load();
	layer_drag_step(&drag, 6.f);
	while (layer_job_passes.load() == before)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	layer_drag_step(&drag, -6.f);	// waits as the next job, or starts one
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	std::vector<float> first(src.size());
	for (size_t i = 0; i < src.size(); i++)
		first[i] = src[i] * exp2f(6.f * 0.1660964f);
	EXPECT_TRUE(same_bits(composite_of(doc), first)) << "the composite after the first pass";
	EXPECT_EQ(layer_job_passes.load(), before + 1);
	// made but not shown: the redraw composites again though the composite
	// above cleared the pass's request
	EXPECT_TRUE(layer_pass_unshown(&doc.img));
	// the redraw shows it: the next pass goes on
	doc.img.shown_passes = doc.img.composite_passes;
	join_layer_job();
	EXPECT_EQ(layer_job_passes.load(), before + 2);
	EXPECT_TRUE(layer_pass_unshown(&doc.img)) << "the second pass is not shown yet";
	composite_of(doc);
	doc.img.shown_passes = doc.img.composite_passes;
	EXPECT_FALSE(layer_pass_unshown(&doc.img));
	for (size_t i = 0; i < src.size(); i++)
		ASSERT_EQ(doc.p()[i], src[i] * exp2f(-6.f * 0.1660964f)) << i;
	float knob = -6.f;
	end_drag(&drag, &knob);
}

}
