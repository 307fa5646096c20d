// The no-queue ring: its replay builds the same queue as the direct queue
// writers, across wraps of the ring; drains under load lose nothing and never
// miss a sleeping replay thread; without a replay thread drawing still works.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_ring.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/draw_effects.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/blending.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/vobj.h"
#include "support/graphics/blit_rotated.h"

static framebuffer_t *make_queue_fb(int w, int h, int ring)
{
	framebuffer_t *f = fb = init_framebuffer(xyi(w, h), xyi(0, 0), IMAGE_USE_SRGB);
	f->use_drawq = 2;
	f->use_dqnq = ring;
	drawq_alloc();
	return f;
}

static void release_fb(framebuffer_t *f)
{
	if (f == NULL)
		return;
	fb = f;
	drawq_soft_finish();
	dqnq_quit();
	drawq_free();
	data_cl_free();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}

// Runs fn with a time limit: a hang is a failure that ends the program, not the test run's timeout
template <typename F> static void within_seconds(int seconds, F fn)
{
	auto done = std::async(std::launch::async, fn);
	if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
	{
		fprintf(stderr, "the ring did not finish within %d s: a lost wake-up\n", seconds);
		std::_Exit(1);
	}
	done.get();
}

struct QueueRing : ::testing::Test
{
	framebuffer_t *direct = NULL, *ringed = NULL;
	vobj_t *glyph = NULL;
	dqnq_ring_t *ring() { return ringed->dqnq; }

	void SetUp() override
	{
		direct = make_queue_fb(160, 120, 0);
		ringed = make_queue_fb(160, 120, 1);
		ASSERT_NE(ringed->dqnq, nullptr);
		glyph = alloc_vobj(3);
		glyph->seg[0] = seg_make_xy(xy(0., 0.), xy(0., 6.), 1.);
		glyph->seg[1] = seg_make_xy(xy(0., 6.), xy(3., 6.), 1.);
		glyph->seg[2] = seg_make_xy(xy(3., 3.), xy(3., 3.), 1.);
	}
	void TearDown() override
	{
		release_fb(direct);
		release_fb(ringed);
		free_vobj(glyph);
	}

	// Primitive number i of a scene, through the ring writers or through the
	// dispatchers into the queue. Values are exact in floats, as the ring
	// stores most as floats. The ring stores the colour times the intensity
	// and replays it with intensity 1: the direct calls are given that.
	void draw(int i, int through_ring)
	{
		fb = through_ring ? ringed : direct;
		float x = (float) (i * 7 % 150) + 0.25f, y = (float) (i * 13 % 110) + 0.5f;
		frgb_t c = {0.25f, 0.5f, 0.125f, 1.f};
		lrgb_t lc = {8192, 16384, 4096, 32768}, lw = {4096, 8192, 2048, 16384};
		rect_t box = {xy(x, y), xy(x + 9.5, y + 20.25)};
		double m[9] = {0.5, 0.25, 0., 0., 1., 0., 0.125, 0., 1.};
		xy_t p1 = xy(x, y), p2 = xy(x + 30.1, y + 7.3), centre = xy(x, y);
		switch (i % 12)
		{
			case 0: through_ring ? draw_line_thin_dqnq(p1, p2, 1.5, c, 0.5) : draw_line_thin(p1, p2, 1.5, lw, blend_add, 1.); break;
			case 1: through_ring ? draw_point_dqnq(p1, 2., c, 0.5) : draw_point(lw, blend_add, p1, 2., 1.); break;
			case 2: through_ring ? draw_rect_full_dqnq(box, 1., c, 0.5) : draw_rect_full(box, 1., lw, blend_add, 1.); break;
			case 3: through_ring ? draw_black_rect_dqnq(box, 1., 0.75) : draw_black_rect(box, 1., 0.75); break;
			case 4: through_ring ? draw_black_rect_inverted_dqnq(box, 2., 0.5) : draw_black_rect_inverted(box, 2., 0.5); break;
			case 5: through_ring ? draw_circle_dqnq(0, centre, 6., 1., c, 0.5) : draw_circle(0, lw, blend_add, centre, 6., 1., 1.); break;
			case 6: through_ring ? draw_circle_dqnq(1, centre, 6., 1., c, 0.5) : draw_circle(1, lw, blend_add, centre, 6., 1., 1.); break;
			case 7: through_ring ? drawq_bracket_open_dqnq() : drawq_bracket_open(); break;
			case 8: through_ring ? draw_effect_arg_double_dqnq(DQT_GAIN, 0.5) : draw_effect_arg_double(DQT_GAIN, 0.5); break;
			case 9: through_ring ? draw_colour_matrix_dqnq(m) : draw_colour_matrix(m); break;
			case 10: through_ring ? draw_effect_noarg_dqnq(DQT_CLAMP) : draw_effect_noarg(DQT_CLAMP); break;
			case 11:
				if (through_ring)
					draw_vobj_dqnq(glyph, lc, p1, 2., 1.);
				else
					draw_vobj_fullarg(glyph, lc, p1, 2., 0., 1.);
				through_ring ? drawq_bracket_close_dqnq(DQB_ADD) : drawq_bracket_close(DQB_ADD);
				break;
		}
	}
	void draw_both(int from, int count)
	{
		for (int i = from; i < from + count; i++)
		{
			draw(i, 0);
			draw(i, 1);
		}
		fb = ringed;
		dqnq_drain();
	}
	// Puts the ring's both positions at pos, as if that much had been drawn and replayed
	void place_ring_at(int pos)
	{
		fb = ringed;
		dqnq_drain();
		ring()->read_pos = ring()->write_pos = pos;
		ring()->tail_skip = 0;
	}
	static std::vector<int32> words(const int32 *a, size_t n) { return std::vector<int32>(a, a + n); }
	void expect_same_queues()
	{
		ASSERT_EQ(direct->entry_count, ringed->entry_count);
		EXPECT_EQ(words(direct->drawq_data, direct->drawq_data[0]), words(ringed->drawq_data, ringed->drawq_data[0]));
		EXPECT_EQ(words(direct->sector_list, direct->sector_list[0]), words(ringed->sector_list, ringed->sector_list[0]));
		EXPECT_EQ(words(direct->sector_count, direct->sector_total), words(ringed->sector_count, ringed->sector_total));
		EXPECT_EQ(words(direct->pending_bracket, direct->sector_total), words(ringed->pending_bracket, ringed->sector_total));
		EXPECT_EQ(words(direct->entry_pos, direct->entry_count), words(ringed->entry_pos, ringed->entry_count));
	}
};

TEST_F(QueueRing, ReplayEqualsTheDirectQueueAcrossWraps)
{
	const int size = 0x100000;
	// Ring positions before the scene: the start; a line (56 bytes) with 36
	// bytes left; a record ending exactly at the end; 2 bytes left; and enough
	// records from the start to wrap several times
	struct { int pos, count; } cases[] = {
		{0, 48}, {size - 36, 24}, {size - 56, 24}, {size - 2, 24}, {size - 4, 24}, {0, 60000},
	};
	for (auto &c : cases)
	{
		place_ring_at(c.pos);
		draw_both(0, c.count);
		expect_same_queues();
		fb = direct;
		drawq_reinit();
		fb = ringed;
		drawq_reinit();
	}
	EXPECT_GT(direct->sector_total, 1);
}

TEST_F(QueueRing, WrapPlacesTheMarkerAndRecord)
{
	const int size = 0x100000;
	place_ring_at(size - 36);
	fb = ringed;
	uint8 *p = (uint8 *) dqnq_new_entry(DQNQT_LINE_THIN_ADD);
	// Nothing is committed yet: the replay thread only sees the marker
	int32 marker;
	memcpy(&marker, &ring()->buf[size - 36], 4);
	EXPECT_EQ(marker, DQNQT_WRAP);
	EXPECT_EQ(p, &ring()->buf[4]);
	EXPECT_EQ(ring()->tail_skip, 36);
	memset(p, 0, 52);
	dqnq_finish_entry(DQNQT_LINE_THIN_ADD);

	// A record ending at the very end sends the next one to 0 without a marker
	place_ring_at(size - 32);
	p = (uint8 *) dqnq_new_entry(DQNQT_CIRCLE_FULL);
	EXPECT_EQ(p, &ring()->buf[size - 28]);
	memset(p, 0, 28);
	dqnq_finish_entry(DQNQT_CIRCLE_FULL);
	EXPECT_EQ(ring()->write_pos, 0);
	EXPECT_EQ(ring()->tail_skip, 0);
	dqnq_drain();
	EXPECT_EQ(ring()->read_pos, 0);
}

TEST_F(QueueRing, UnknownRecordsAreReportedAndSkipped)
{
	fb = ringed;
	// A type outside the size table is refused before the table is read
	EXPECT_EQ(dqnq_new_entry(DQNQT_COUNT), nullptr);
	EXPECT_EQ(dqnq_new_entry(-1), nullptr);
	dqnq_finish_entry(DQNQT_COUNT);

	testing::internal::CaptureStderr();
	dqnq_new_entry(9);
	dqnq_finish_entry(9);
	draw_both(0, 2);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Unhandled DQNQ type 9 in dqnq_read_execute().\n"), std::string::npos);
	expect_same_queues();
}

static int failing_starter(dqnq_ring_t *) { return 0; }

TEST_F(QueueRing, WithoutAReplayThreadDrawingGoesToTheQueue)
{
	auto saved = dqnq_thread_starter;
	dqnq_thread_starter = failing_starter;
	testing::internal::CaptureStderr();
	release_fb(ringed);
	ringed = make_queue_fb(160, 120, 1);
	testing::internal::GetCapturedStderr();
	dqnq_thread_starter = saved;
	EXPECT_EQ(ringed->dqnq, nullptr);
	EXPECT_EQ(ringed->use_dqnq, 0);

	within_seconds(20, [&] {
		draw_both(0, 36);
		fb = ringed;
		drawq_bracket_open();
		draw_effect_noarg(DQT_CLAMP);
		drawq_bracket_close(DQB_SUB);
		fb = direct;
		drawq_bracket_open();
		draw_effect_noarg(DQT_CLAMP);
		drawq_bracket_close(DQB_SUB);
		expect_same_queues();
		fb = ringed;
		drawq_run();
		drawq_soft_finish();
	});
}

TEST_F(QueueRing, QueueWritesOnTheDrawingThreadWaitForTheReplay)
{
	// A queue writer without a ring form (here the test gradient) runs on the
	// drawing thread: its entry must come after the records drawn before it,
	// whatever the replay thread is doing
	for (int i = 0; i < 200; i++)
	{
		draw(i, 0);
		draw(i, 1);
		fb = direct;
		drawq_test1();
		fb = ringed;
		drawq_test1();
	}
	dqnq_drain();
	expect_same_queues();
}

TEST_F(QueueRing, DrainsNeverMissTheSleepingReplayThread)
{
	// Drains against a replay thread that is just going to sleep, with and
	// without a record before them: each must return
	fb = ringed;
	within_seconds(60, [&] {
		fb = ringed;
		for (int i = 0; i < 20000; i++)
		{
			if (i & 1)
				draw_effect_noarg_dqnq(DQT_CLAMP);
			dqnq_drain();
			if ((i & 255) == 0)
				drawq_reinit();
		}
	});
}

TEST(QueueRingSleep, WorkBeforeTheSleepIsNotMissed)
{
	// The replay thread saw nothing to do; before it announces its sleep the
	// drawing thread requests a drain (or commits a record), finds it awake
	// and posts nothing. The sleep must see that and return.
	struct { int avail, finish; } cases[] = {{0, 1}, {4, 0}};
	for (auto &c : cases)
	{
		dqnq_ring_t ring;
		ring.avail = c.avail;
		ring.finish = c.finish;
		ring.sleeping = 0;
		ring.running = 1;
		within_seconds(10, [&] { dqnq_wait_for_work(&ring); });
		EXPECT_EQ(ring.sleeping.load(), 0);
	}
}

TEST_F(QueueRing, MillionRecordsWithDrainsLoseNone)
{
	// A one-sector frame keeps the replay cheap; every point's position says
	// which record it was, so a lost, doubled or reordered record shows
	release_fb(ringed);
	ringed = make_queue_fb(16, 16, 1);
	fb = ringed;
	ASSERT_NE(ringed->dqnq, nullptr);
	const int total = 1000000, frame = 20000;
	const frgb_t c = {0.25f, 0.25f, 0.25f, 1.f};
	long checked = 0;
	within_seconds(120, [&] {
		fb = ringed;
		for (int start = 0; start < total; start += frame)
		{
			for (int i = start; i < start + frame; i++)
			{
				draw_point_dqnq(xy((double) (i % 16), (double) (i / 16 % 16)), 1., c, 1.);
				if (i % 5000 == 4999)
					dqnq_drain();
			}
			dqnq_drain();
			ASSERT_EQ(fb->entry_count, frame);
			for (int k = 0; k < frame; k++)
			{
				const int32 *e = &fb->drawq_data[DQ_ENTRY_START + k * 7];
				float px, py;
				memcpy(&px, &e[1], 4);
				memcpy(&py, &e[2], 4);
				int i = start + k;
				if (e[0] != DQT_POINT_ADD || px != (float) (i % 16) || py != (float) (i / 16 % 16))
				{
					ADD_FAILURE() << "record " << i << " replayed wrong";
					return;
				}
				checked++;
			}
			drawq_reinit();
		}
	});
	EXPECT_EQ(checked, total);
}

// The dispatchers in ring mode against the same calls without the ring:
// intensities that are not exact in float, lines whose reach follows them,
// discs weighed by their peak, and the queue writers without a ring record
// (polygons, blits), which must come after the records drawn before them
struct DispatchRing : QueueRing
{
	raster_t pics[2] = {};
	void SetUp() override
	{
		QueueRing::SetUp();
		for (auto &p : pics)
		{
			p = make_raster(NULL, xyi(4, 3), xyi(0, 0), IMAGE_USE_FRGB);
			for (int i = 0; i < 12; i++)
				p.f[i] = frgb_t{i / 12.f, 0.5f, 1.f - i / 12.f, 1.f};
			p.table_index = -1;
		}
	}
	void TearDown() override
	{
		for (auto &p : pics)
			free_raster(&p);
		QueueRing::TearDown();
	}
	// Call i of the scene on the frame buffer f; its first call is a line,
	// whose record takes 56 bytes
	void call(int i, framebuffer_t *f)
	{
		fb = f;
		float x = (float) (i * 7 % 150) + 0.25f, y = (float) (i * 13 % 110) + 0.5f;
		const double k[4] = {0.3, 0.7, 1.7, 0.05};
		double kk = k[i / 16 % 4];
		lrgb_t lc = {9001, 17003, 4099, 32768}, lt = {20000, 3000, 11000, 21000};
		rect_t box = {xy(x, y), xy(x + 9.5, y + 20.25)};
		xy_t p1 = xy(x, y), p2 = xy(x + 30.1, y + 7.3 * (i % 3 - 1));
		xy_t tri[3] = {p1, xy(x + 20, y + 3), xy(x + 4, y + 17)};
		switch (i % 16)
		{
			case 0: draw_line_thin(p1, p2, 1.5, lc, blend_add, kk); break;
			case 1: draw_line_thin(p2, p1, 0.75, lt, blend_add, kk); break;	// translucent: reach from the strongest channel
			case 2: draw_point(lc, blend_add, p1, 2., kk); break;
			case 3: draw_rect_full(box, 1., lc, blend_add, kk); break;
			case 4: draw_black_rect(box, 1., kk * 0.5); break;
			case 5: draw_black_rect_inverted(box, 2., 0.5); break;
			case 6: draw_circle(0, lc, blend_add, p1, 6., 1., kk); break;
			case 7: draw_circle(1, lt, blend_add, p1, 6., 1.5, kk); break;
			case 8: drawq_bracket_open(); break;
			case 9: draw_polygon(tri, 3, lc, 1., kk); break;
			case 10: draw_line_thin(p1, xy(x, y + 40), 1., lc, blend_add, kk); break;
			case 11: blit_scale(&pics[f == ringed], 4, xy(2, 2), p1); break;
			case 12: drawq_bracket_close(DQB_BLEND); break;
			case 13: draw_rect_full(box, 1., lc, blend_add, 0.); break;	// nothing
			case 14: draw_circle(0, lc, blend_add, p1, 6., 1., 0.); break;	// nothing
			case 15: blit_scale_rotated(&pics[f == ringed], 3, xy(3, 3), p1, 0.4, p2); break;
		}
	}
	void call_both(int from, int count)
	{
		for (int i = from; i < from + count; i++)
		{
			call(i, direct);
			call(i, ringed);
		}
		fb = ringed;
		dqnq_drain();
	}
};

TEST_F(DispatchRing, RingModeBuildsTheQueueOfTheQueueMode)
{
	const int size = 0x100000;
	// Ring positions before the scene: the start; the first line with 36
	// bytes left; the first line ending exactly at the ring's end; 2 and 4
	// bytes left; and enough calls to wrap the ring several times
	struct { int pos, count; } cases[] = {
		{0, 64}, {size - 36, 32}, {size - 56, 32}, {size - 2, 32}, {size - 4, 32}, {0, 40000},
	};
	for (auto &c : cases)
	{
		place_ring_at(c.pos);
		int entries = ringed->entry_count;
		call_both(0, c.count);
		EXPECT_GT(ringed->entry_count, entries + c.count / 2) << "from " << c.pos;
		expect_same_queues();
		if (HasFailure())
			return;
		fb = direct;
		drawq_reinit();
		fb = ringed;
		drawq_reinit();
	}
}

TEST_F(DispatchRing, RingModeDrawsTheScreenOfTheQueueMode)
{
	call_both(0, 48);
	std::vector<uint32> screens[2];
	framebuffer_t *fbs2[2] = {direct, ringed};
	for (int k = 0; k < 2; k++)
	{
		fb = fbs2[k];
		drawq_run();
		drawq_soft_finish();
		screens[k].assign((uint32 *) fb->r.srgb, (uint32 *) fb->r.srgb + fb->w * fb->h);
	}
	EXPECT_EQ(screens[0], screens[1]);
	int lit = 0;
	for (uint32 v : screens[0])
		lit += (v & 0xFFFFFF) != 0;
	EXPECT_GT(lit, 2000);
}
