// The spray dabs, their segments and harmonics, and the paint queue.
#include "canvas.h"
#include <atomic>
#include <thread>
#include <vector>
#include "app/io/archive.h"
#include "app/graphics/resize_float.h"
#include "app/io/layer_commands.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/gamma_jobs.h"

namespace {

const float G = PAINT_NEW_CLICK_GAIN;

// One click of each dab kind, strength 1, radius 10: the centre and a pixel beyond the radius
TEST(Painting, DabTable)
{
	struct Case {
		const char *name;
		int erase, type;
		int layer;		// painted layer: 0 the bottom one, 1 the one above
		int with_orig;
		float v, o;		// layer and original values before the dab
		float centre;		// expected at the centre
	} cases[] = {
		{ "white", 0, PAINT_WHITE, 1, 0, 0.3f, 0, 1.f - (1.f - 0.3f) * (1.f - G) },
		{ "white on black", 0, PAINT_WHITE, 1, 0, 0.f, 0, G },
		{ "dark", 0, PAINT_DARK, 1, 0, 0.8f, 0, 0.8f * (1.f - G) },
		{ "brighten", 0, PAINT_BRIGHTEN, 1, 0, 0.5f, 0, 0.5f * (1.f + G * G) },
		{ "brighten leaves 0 at 0", 0, PAINT_BRIGHTEN, 1, 0, 0.f, 0, 0.f },
		{ "erase on the bottom layer goes towards the original", 1, PAINT_WHITE, 0, 1, 0.2f, 1.f, 0.2f + G * 0.8f },
		{ "erase on a layer above goes towards 0", 1, PAINT_WHITE, 1, 1, 0.2f, 1.f, 0.2f * (1.f - G) },
		{ "erase without an original does nothing", 1, PAINT_DARK, 1, 0, 0.2f, 0, 0.2f },
		{ "smart erase without an original does nothing", 0, PAINT_SMART_ERASE, 1, 0, 0.2f, 0, 0.2f },
	};
	for (auto &c : cases)
	{
		Canvas d(41, 41, 2);
		d.run(c.layer == 0 ? "Selected layer 0" : "Selected layer 1");
		d.fill(c.layer, c.v);
		if (c.with_orig)
			d.give_orig(c.layer, c.o);
		paint_point_abs(NULL, &d.s, 0, c.erase, c.type, 1, 20.f, 20.f, 10.f, 10.f, 1.f);
		EXPECT_NEAR(d.px(c.layer, 20, 20), c.centre, 1e-6f) << c.name;
		EXPECT_EQ(d.px(c.layer, 20, 31), c.v) << c.name << ": below the dab";
		EXPECT_EQ(d.px(c.layer, 31, 20), c.v) << c.name << ": right of the dab";
		float other = d.px(1 - c.layer, 20, 20);
		EXPECT_EQ(other, 0.f) << c.name << ": the other layer";
	}
}

// A dab's rows go four pixels at a time: each kind, over widths whose last
// pixels go one by one, must give every pixel the one-pixel formula's bits
TEST(Painting, DabRowsAreThePixelFormulaToTheBit)
{
	struct Case {
		const char *name;
		int erase, type, layer;
	} cases[] = {
		{ "white", 0, PAINT_WHITE, 1 },
		{ "dark", 0, PAINT_DARK, 1 },
		{ "brighten", 0, PAINT_BRIGHTEN, 1 },
		{ "erase toward the original", 1, PAINT_WHITE, 0 },
		{ "erase toward 0", 1, PAINT_WHITE, 1 },
	};
	const int W = 61, H = 9;
	for (auto &c : cases)
		for (float rx : { 4.3f, 5.f, 7.7f, 13.1f })
		{
			Canvas d(W, H, 2);
			d.run(c.layer == 0 ? "Selected layer 0" : "Selected layer 1");
			d.give_orig(c.layer, 0.f);
			uint32_t seed = 5;
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
				{
					seed = seed * 1664525u + 1013904223u;
					d.px(c.layer, x, y) = (float) (seed >> 8) / 16777216.f;
					d.img.layers[c.layer].orig[y][x] = (float) (seed & 255) / 97.f;
				}
			std::vector<float> want(d.img.layers[c.layer].data[0], d.img.layers[c.layer].data[0] + W * H);
			const float xc = 30.4f, yc = 4.f, ry = 3.f, strength = 0.7f;
			for (int y = (int) (yc - ry); y <= (int) (yc + ry); y++)
				for (int x = (int) trunc(xc - rx); x <= (int) floor(xc + rx); x++)
				{
					float g = strength * gaussianf(3.f * ((float) y - yc) / ry) * gaussianf(3.f * ((float) x - xc) / rx);
					float &v = want[(size_t) y * W + x], o = d.img.layers[c.layer].orig[y][x];
					v = c.erase ? (c.layer == 0 ? v + g * (o - v) : (1.f - g) * v) : c.type == PAINT_DARK ? (1.f - g) * v :
						c.type == PAINT_WHITE ? (1.f - g) * v + g : (1.f + G * g) * v;
				}
			paint_single_point(NULL, &d.s, c.erase, c.type, xc, yc, rx, ry, strength);
			std::vector<float> got(d.img.layers[c.layer].data[0], d.img.layers[c.layer].data[0] + W * H);
			EXPECT_EQ(memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0) << c.name << ", radius " << rx;
		}
}

// Smart erase lowers a peak standing above its column's floor and leaves the floor
TEST(Painting, SmartEraseLowersPeaks)
{
	Canvas d(21, 41);
	d.give_orig(0, 0.1f);
	layer_t *l = &d.img.layers[0];
	l->orig[20][10] = 1.f;		// a peak at the centre
	for (int y = 0; y < 41; y++)
		for (int x = 0; x < 21; x++)
			d.px(0, x, y) = l->orig[y][x];
	paint_point_abs(NULL, &d.s, 0, 0, PAINT_SMART_ERASE, 1, 10.f, 20.f, 8.f, 8.f, 1.f);
	EXPECT_LT(d.px(0, 10, 20), 0.9f);
	EXPECT_GE(d.px(0, 10, 20), 0.f);
	for (int y = 12; y <= 28; y++)
		if (y != 20)
		{
			EXPECT_FLOAT_EQ(d.px(0, 10, y), 0.1f) << "row " << y;
		}
}

// A radius under min_rad paints as min_rad with the strength scaled alike (what
// happens to harmonics, whose radii shrink by 1/sqrt(k))
TEST(Painting, SmallRadiusPaintsAtMinimumWithLessStrength)
{
	Canvas a(30, 30), b(30, 30);
	a.fill(0, 1.f);
	b.fill(0, 1.f);
	ks_mutex_lock(&a.img.image_mutex);
	paint_single_point(NULL, &a.s, 0, PAINT_DARK, 15.f, 15.f, 1.f, 2.f, 0.8f);
	ks_mutex_unlock(&a.img.image_mutex);
	ks_mutex_lock(&b.img.image_mutex);
	paint_single_point(NULL, &b.s, 0, PAINT_DARK, 15.f, 15.f, 2.f, 2.f, 0.4f);
	ks_mutex_unlock(&b.img.image_mutex);
	EXPECT_EQ(memcmp(a.img.layers[0].data[0], b.img.layers[0].data[0], 30 * 30 * sizeof(float)), 0);
	EXPECT_LT(a.px(0, 15, 15), 1.f);
}

// Dark dabs of one stroke segment, as the painter spaces them: n dabs between
// the two points, each of strength * m / n
std::vector<float> dark_segment_model(int n, float m, float x0, float x1, float y, float r, float strength, int w, int h)
{
	std::vector<float> v(w * h, 1.f);
	float sn = strength * m / (float) n;
	for (int i = 1; i <= n; i++)
	{
		float t = (float) i / (float) n, cx = x0 + t * (x1 - x0);
		for (int py = 0; py < h; py++)
			for (int px = 0; px < w; px++)
			{
				if (px < truncf(cx - r) || px > cx + r || py < truncf(y - r) || py > y + r)
					continue;
				float g = sn * gaussianf(3.f * ((float) py - y) / r) * gaussianf(3.f * ((float) px - cx) / r);
				v[py * w + px] = (1.f - g) * v[py * w + px];
			}
	}
	return v;
}

TEST(Painting, SegmentOfTwoAndAHalfRadiiPaintsFifteenDabs)
{
	const int w = 48, h = 20;
	Canvas d(w, h);
	d.fill(0, 1.f);
	paint_point_abs(NULL, &d.s, 0, 0, PAINT_DARK, 1, 10.f, 10.f, 4.f, 4.f, 0.f);	// the stroke's head, painting nothing
	paint_point_abs(NULL, &d.s, 0, 0, PAINT_DARK, 0, 20.f, 10.f, 4.f, 4.f, 0.3f);
	float m = sqrtf(2.f) * 4.f * 2.5f;
	auto want = dark_segment_model(15, m, 10.f, 20.f, 10.f, 4.f, 0.3f, w, h);
	float worst = 0.f;
	for (int i = 0; i < w * h; i++)
		worst = fmaxf(worst, fabsf(d.img.layers[0].data[0][i] - want[i]));
	EXPECT_LT(worst, 1e-6f);
	// 14 or 16 dabs would be told apart
	for (int n : { 14, 16 })
	{
		auto other = dark_segment_model(n, m, 10.f, 20.f, 10.f, 4.f, 0.3f, w, h);
		float diff = 0.f;
		for (int i = 0; i < w * h; i++)
			diff = fmaxf(diff, fabsf(other[i] - want[i]));
		EXPECT_GT(diff, 1e-4f) << n << " dabs";
	}
}

// Zero radii (as a command line may give) paint nothing; absurd ones paint a bounded number of dabs
TEST(Painting, SegmentsFromOddSizes)
{
	Canvas d(40, 20);
	d.fill(0, 1.f);
	paint_point_abs(NULL, &d.s, 0, 0, PAINT_DARK, 1, 5.f, 10.f, 0.f, 0.f, 1.f);
	paint_point_abs(NULL, &d.s, 0, 0, PAINT_DARK, 0, 30.f, 10.f, 0.f, 0.f, 1.f);
	for (int i = 0; i < 40 * 20; i++)
		ASSERT_EQ(d.img.layers[0].data[0][i], 1.f) << "pixel " << i;
	// a tiny radius over a long way: the segment is capped, the layer darkened and finite
	paint_point_abs(NULL, &d.s, HARMONICS_MAX, 0, PAINT_DARK, 0, 1000.f, 10.f, 1e-4f, 1e-4f, 0.01f);
	float darkest = 1.f;
	for (int i = 0; i < 40 * 20; i++)
	{
		ASSERT_TRUE(std::isfinite(d.img.layers[0].data[0][i])) << "pixel " << i;
		darkest = fminf(darkest, d.img.layers[0].data[0][i]);
	}
	EXPECT_LT(darkest, 1.f);
}

// Harmonics: partial k at log_B(k) octaves up on base 2, radius / sqrt(k); the
// white spray's partials weaker by 1/sqrt(k)
TEST(Painting, HarmonicsLandOnTheirPartials)
{
	// 20 Hz .. 20480 Hz is 10 octaves over 101 rows: 10 rows per octave
	Canvas d(30, 101);
	paint_point_abs(NULL, &d.s, 4, 0, PAINT_WHITE, 1, 15.f, 80.f, 6.f, 6.f, 1.f);
	EXPECT_NEAR(d.px(0, 15, 80), G, 1e-6f);
	EXPECT_NEAR(d.px(0, 15, 70), G / sqrtf(2.f), 1e-3f);	// one octave up
	EXPECT_NEAR(d.px(0, 15, 60), G / 2.f, 1e-3f);		// two octaves up
	float y3 = 80.f - 10.f * log2f(3.f);
	EXPECT_GT(d.px(0, 15, (int) roundf(y3)), 0.2f);
	EXPECT_EQ(d.px(0, 15, 45), 0.f);
	EXPECT_FLOAT_EQ(harmonic_row(&d.s, 80.f, 2), 70.f);

	// a linear scale puts partial k at k times the frequency
	d.run("Frequency scale 1");
	d.s.fmin = 0.f;
	d.s.fmax = 1000.f;	// 10 Hz a row
	EXPECT_NEAR(harmonic_row(&d.s, 90.f, 2), 80.f, 1e-4f);	// 100 Hz -> 200 Hz
	EXPECT_NEAR(harmonic_row(&d.s, 90.f, 3), 70.f, 1e-4f);
}

// Axes without a frequency step (one row, an empty or odd range) paint their
// dabs and skip partials that have no place
TEST(Painting, DegenerateAxes)
{
	struct Case { const char *name; int h; float fmin, fmax, base; } cases[] = {
		{ "one row", 1, 20.f, 20480.f, 2.f },
		{ "empty range", 20, 440.f, 440.f, 2.f },
		{ "empty linear range", 20, 440.f, 440.f, 1.f },
		{ "base below 1", 20, 20.f, 20480.f, 0.5f },
		{ "negative base", 20, 20.f, 20480.f, -2.f },
	};
	for (auto &c : cases)
	{
		Canvas d(20, c.h);
		d.s.fmin = c.fmin;
		d.s.fmax = c.fmax;
		d.s.logbase = c.base;
		int y = c.h / 2;
		paint_point_abs(NULL, &d.s, 8, 0, PAINT_WHITE, 1, 10.f, (float) y, 3.f, 3.f, 1.f);
		paint_point_abs(NULL, &d.s, 8, 0, PAINT_WHITE, 0, 12.f, (float) y, 3.f, 3.f, 1.f);
		EXPECT_GT(d.px(0, 10, y), 0.f) << c.name;
		for (int i = 0; i < 20 * c.h; i++)
			ASSERT_TRUE(std::isfinite(d.img.layers[0].data[0][i])) << c.name;
		char status[MOVE_STATUS_TEXT_SIZE];
		layer_to_undo(&d.img);
		move_tool_layer(&d.s, status, 1, -1);
		EXPECT_EQ(strstr(status, "nan"), nullptr) << c.name << ": " << status;
		EXPECT_EQ(strstr(status, "inf"), nullptr) << c.name << ": " << status;
		magnet_coordinates(&d.s, &d.img, TOOL_DARK_SPRAY, Canvas::wx(5), Canvas::wy(0), 10.f);
	}
}

// A dab marks the synthesis blocks it reaches; far-off or huge dabs only the blocks that exist
TEST(Painting, DabsMarkTheirBlocks)
{
	struct Case { const char *name; float x, r; int first, last; } cases[] = {
		{ "middle", 1000.f, 10.f, 3, 5 },		// trunc(985 / 200 - 1) .. 1015 / 200
		{ "start", 0.f, 2.f, 0, 0 },
		{ "past the end", 1e9f, 10.f, -1, -1 },
		{ "huge radius", 1000.f, 1e9f, 0, 9 },
	};
	for (auto &c : cases)
	{
		Canvas d(20, 20);
		d.give_blocks(10);
		ks_mutex_lock(&d.img.image_mutex);
		paint_single_point(NULL, &d.s, 0, PAINT_DARK, c.x, 10.f, c.r, 3.f, 0.5f);
		ks_mutex_unlock(&d.img.image_mutex);
		for (int i = 0; i < 10; i++)
			EXPECT_EQ(d.s.block_status[i].load(), i >= c.first && i <= c.last && c.first >= 0 ? 0 : 2) << c.name << ", block " << i;
	}
}

//==== The queue ====

// Each queued dab is a click at its own column: column k shows whether dab k was painted
paint_dab_t click_at(Canvas &d, int k)
{
	return paint_dab_t{ NULL, &d.s, 4.f + 6.f * k, 4.f, 2.f, 2.f, 1.f, 0, 0, PAINT_WHITE, 1 };
}

TEST(PaintQueue, DropsThe126thPendingDabAndPaintsTheRest)
{
	Canvas d(6 * 130, 9);
	// hold the layer so the consumer stops on the first dab it takes
	ks_mutex_lock(&d.img.image_mutex);
	paint_dab_t first = click_at(d, 0);
	ASSERT_EQ(paint_point_queue(&first), 1);
	while (paint_queue_pending() != 0)
		usleep(1000);
	int accepted[128];
	for (int k = 1; k <= 127; k++)
	{
		paint_dab_t dab = click_at(d, k);
		accepted[k] = paint_point_queue(&dab);
	}
	EXPECT_EQ(paint_queue_pending(), PAINT_QUEUE_MAX);
	EXPECT_EQ(image_flags.paint_queue_busy.load(), 1);
	ks_mutex_unlock(&d.img.image_mutex);
	paint_queue_wait_idle();
	EXPECT_EQ(image_flags.paint_queue_busy.load(), 0);
	EXPECT_GT(d.px(0, 4, 4), 0.5f) << "the dab taken first";
	for (int k = 1; k <= 127; k++)
	{
		EXPECT_EQ(accepted[k], k <= PAINT_QUEUE_MAX) << "dab " << k;
		EXPECT_EQ(d.px(0, 4 + 6 * k, 4) > 0.5f, k <= PAINT_QUEUE_MAX) << "dab " << k;
	}
}

// A Gamma or intensity drag begun while a stroke's dabs are still queued
// starts from the layer with all of them, as a replay of the two lines does
TEST(PaintQueue, AKnobDragStartsFromTheLayerWithEveryQueuedDab)
{
	Canvas d(40, 9);
	// the consumer takes the dab and waits for the layer, held here
	ks_mutex_lock(&d.img.image_mutex);
	paint_dab_t dab = click_at(d, 0);
	ASSERT_EQ(paint_point_queue(&dab), 1);
	while (paint_queue_pending() != 0)
		usleep(1000);
	layer_drag_t drag = {};
	std::atomic<int> begun{0};
	std::thread knob([&] { layer_drag_begin(&drag, &d.s, LAYER_DRAG_GAMMA); begun = 1; });
	usleep(100000);
	EXPECT_EQ(begun.load(), 0) << "the drag waits for the queued dab";
	ks_mutex_unlock(&d.img.image_mutex);
	knob.join();
	ASSERT_NE(drag.src, nullptr);
	EXPECT_GT(drag.src[4][4], 0.5f) << "the drag's copy holds the dab";
	float knob_value = 1.f, applied = 0.f;
	layer_drag_end(&drag, &knob_value, &applied);
	EXPECT_GT(d.px(0, 4, 4), 0.5f);
}

// The last dab of a stroke is painted and, after the release, the drained
// queue asks for the end-of-stroke work
TEST(PaintQueue, DrainedQueueFinishesTheReleasedStroke)
{
	Canvas d(40, 9);
	image_flags.stroke_active = 1;
	paint_dab_t dab = click_at(d, 0);
	paint_point_queue(&dab);
	paint_queue_wait_idle();
	EXPECT_EQ(image_flags.stroke_finish_req.load(), 0) << "the button is still held";

	image_flags.stroke_active = 0;
	dab = click_at(d, 5);
	paint_point_queue(&dab);
	paint_queue_wait_idle();
	EXPECT_GT(d.px(0, 34, 4), 0.5f);
	EXPECT_EQ(image_flags.stroke_finish_req.load(), 1);
	EXPECT_EQ(image_flags.change_level_pending.load(), 1);
	EXPECT_EQ(image_flags.change_level_value.load(), 2);
	EXPECT_EQ(image_flags.redraw_req.load(), 1);
	// the dabs marked their part, which the redraw composites alone: no
	// whole composite is asked of an hour-long image at each stroke's end
	EXPECT_EQ(d.img.needs_processing.load(), 0);
	EXPECT_GT(d.img.changed_x1, d.img.changed_x0);
	EXPECT_EQ(image_flags.paint_queue_busy.load(), 0);
}

// A stop request drops what is pending and clears itself
TEST(PaintQueue, StopDropsPendingDabs)
{
	Canvas d(6 * 12, 9);
	ks_mutex_lock(&d.img.image_mutex);
	paint_dab_t first = click_at(d, 0);
	paint_point_queue(&first);
	while (paint_queue_pending() != 0)
		usleep(1000);
	for (int k = 1; k <= 10; k++)
	{
		paint_dab_t dab = click_at(d, k);
		paint_point_queue(&dab);
	}
	image_flags.paint_queue_stop = 1;
	ks_mutex_unlock(&d.img.image_mutex);
	while (image_flags.paint_queue_stop.load() && image_flags.paint_queue_busy.load())
		usleep(1000);
	paint_queue_wait_idle();
	EXPECT_EQ(image_flags.paint_queue_stop.load(), 0);
	EXPECT_EQ(image_flags.paint_queue_busy.load(), 0);
	EXPECT_EQ(paint_queue_pending(), 0);
	for (int k = 1; k <= 10; k++)
		EXPECT_EQ(d.px(0, 4 + 6 * k, 4), 0.f) << "dab " << k;
	// and the queue works on
	paint_dab_t again = click_at(d, 11);
	EXPECT_EQ(paint_point_queue(&again), 1);
	paint_queue_wait_idle();
	EXPECT_GT(d.px(0, 70, 4), 0.5f);
}

// A stop that finds the consumer idle: the dab it drops was the only one, and
// whoever waits for the queue to be idle meanwhile is woken all the same
TEST(PaintQueue, StopOnAnIdleQueueWakesTheIdleWaiter)
{
	Canvas d(40, 9);
	paint_dab_t first = click_at(d, 0);
	ASSERT_EQ(paint_point_queue(&first), 1);
	paint_queue_wait_idle();	// the consumer now waits for the next dab

	// a guard ends the consumer if the wait below hangs: its end wakes the waiter
	std::atomic<int> woken{0}, rescued{0};
	std::thread guard([&] {
		for (int i = 0; i < 5000 && !woken.load(); i++)
			usleep(1000);
		if (!woken.load())
		{
			rescued = 1;
			paint_queue_end();
		}
	});
	image_flags.paint_queue_stop = 1;
	paint_dab_t dropped = click_at(d, 5);
	EXPECT_EQ(paint_point_queue(&dropped), 1);
	paint_queue_wait_idle();
	woken = 1;
	guard.join();
	EXPECT_EQ(rescued.load(), 0) << "the idle waiter was never woken";
	paint_queue_end();
	EXPECT_EQ(image_flags.paint_queue_stop.load(), 0);
	EXPECT_EQ(d.px(0, 34, 4), 0.f) << "the dropped dab";
}

// Under load, with the redraw compositing meanwhile: every accepted dab is painted
// exactly once. All dabs darken one spot alike, so the centre tells how many were.
TEST(PaintQueue, EveryAcceptedDabIsPaintedUnderStress)
{
	Canvas d(16, 16);
	d.fill(0, 1.f);
	std::atomic<int> stop{0};
	std::thread compositor([&] {
		while (!stop.load())
			process_layers(&d.s);
	});
	const float strength = 0.01f;
	// the producer keeps pushing, dropped dabs included, until 1500 went in
	int accepted = 0, dropped = 0;
	while (accepted < 1500)
	{
		paint_dab_t dab{ NULL, &d.s, 8.f, 8.f, 2.f, 2.f, strength, 0, 0, PAINT_DARK, 1 };
		if (paint_point_queue(&dab))
			accepted++;
		else
		{
			dropped++;
			std::this_thread::yield();
		}
	}
	paint_queue_wait_idle();
	stop = 1;
	compositor.join();
	join_live_volume_thread(&d.s);

	float g = strength * G, want = 1.f;
	for (int i = 0; i < accepted; i++)
		want = (1.f - g) * want;
	EXPECT_EQ(d.px(0, 8, 8), want) << accepted << " dabs accepted, " << dropped << " dropped";
	float fewer = want / (1.f - g);
	EXPECT_NE(fewer, want);
	paint_queue_end();
}

}
