// overlays_test.cpp: the marks drawn over the image view in a memory screen
// buffer: the 4/4 rhythm guide's dashed columns and their contrast colours,
// the play bar drawn and removed, the crosshair of a spray tool and its
// removal when the pointer leaves the view, and the progress strip's block
// colours.
#include "../../app_fixture.h"
#include "app/gui/view/overlays.h"
#include "app/gui/control_panel.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/units.h"
#include "app/graphics/tools.h"
#include "app/sound/sound_flags.h"
#include "support/gui/mouse.h"
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// A document of W x 10 pixels shown 1:1 in a view of VW x VH at (120, top)
// of a 400 x 300 screen; the view's pixels all of one grey
struct OverlayView {
	enum { SW = 400, SH = 300, VW = 64, VH = 100, IMG_W = 65 };
	AppDoc d;
	std::vector<uint8> display, screen;
	int saved_w = SCRN_W, saved_h = SCRN_H, saved_crop[4] = {image_view.crop_x, image_view.crop_y, image_view.crop_w, image_view.crop_h};
	int redraw = 0;
	static constexpr uint32 UNTOUCHED = 0x07070707u;

	explicit OverlayView(uint8 grey)
	{
		new (&key) key_flags_t{};
		d.run("Dimensions 65 px x 10 px");
		SCRN_W = SW;
		SCRN_H = SH;
		image_view.crop_x = 0;
		image_view.crop_y = 0;
		image_view.crop_w = IMG_W;
		image_view.crop_h = 10;
		display.assign((size_t) VW * VH * 4, grey);
		screen.assign((size_t) SW * SH * 4, 7);
		image_state_t &img = d.img;
		img.display = display.data();
		img.display_w = VW;
		img.display_h = VH;
		img.screen_x = 120;
		img.screen_y = image_view.WAVEFORM_H + 47;
	}
	~OverlayView()
	{
		d.img.display = NULL;
		SCRN_W = saved_w;
		SCRN_H = saved_h;
		image_view.crop_x = saved_crop[0];
		image_view.crop_y = saved_crop[1];
		image_view.crop_w = saved_crop[2];
		image_view.crop_h = saved_crop[3];
		new (&key) key_flags_t{};
	}
	uint32 *fb() { return (uint32 *) screen.data(); }
	// the screen pixel over view pixel (vx, vy)
	uint32 at(int vx, int vy) { return fb()[(size_t) (d.img.screen_y + vy) * SW + d.img.screen_x + vx]; }
	int marked_in_column(int vx)
	{
		int n = 0;
		for (int vy = 0; vy < VH; vy++)
			n += at(vx, vy) != UNTOUCHED;
		return n;
	}
};

TEST(Overlays, RhythmGuideDrawsSixteenDashedColumns)
{
	// over a dark view the dashes are white, over a light one black
	struct { uint8 grey; uint32 ink; } cases[] = {{20, 0xFFFFFFFFu}, {230, 0u}};
	for (auto &c : cases)
	{
		OverlayView v(c.grey);
		draw_beat_bars(v.fb(), &v.d.s);
		EXPECT_EQ(v.marked_in_column(0), 0) << "nothing while the guide is off";
		key.rhythm_overlay_on = 1;
		draw_beat_bars(v.fb(), &v.d.s);

		// line i at column trunc(64 x (i x 65 / 16) / 64 + 0.5)
		std::vector<int> columns;
		for (int i = 0; i < 16; i++)
			columns.push_back((int) (64. * (i * 0.0625 * 65) / 64 + 0.5));
		for (int vx = 0; vx < OverlayView::VW; vx++)
		{
			bool line = std::find(columns.begin(), columns.end(), vx) != columns.end();
			EXPECT_EQ(v.marked_in_column(vx) > 0, line) << "column " << vx << " grey " << (int) c.grey;
		}
		// a bar start (line 0): dashes from 12 above to 19 below every 48 rows
		for (int vy = 0; vy < OverlayView::VH; vy++)
		{
			int k = (vy + 12) / 48, off = vy - 48 * k;
			bool dash = off >= -12 && off <= 19;
			EXPECT_EQ(v.at(0, vy), dash ? c.ink : OverlayView::UNTOUCHED) << "bar start, row " << vy;
		}
		// a beat (line 1): dashes from 2 above to 1 below every 16 rows
		int x1 = columns[1];
		for (int vy = 0; vy < OverlayView::VH; vy++)
		{
			int k = (vy + 2) / 16, off = vy - 16 * k;
			bool dash = off >= -2 && off <= 1;
			EXPECT_EQ(v.at(x1, vy), dash ? c.ink : OverlayView::UNTOUCHED) << "beat, row " << vy;
		}
	}
}

TEST(Overlays, PlayBarDrawnMovedAndRemoved)
{
	OverlayView v(20);
	v.d.s.length = 1000;
	const uint32 WHITE = 0xFFFFFFFFu, VIEW = 0x14141414u, NONE = OverlayView::UNTOUCHED;
	// what each column of row 50 holds: never drawn, the bar, or the view put back
	std::vector<uint32> want(OverlayView::VW, NONE);
	struct { int pos; int redraw; } steps[] = {{500, 1}, {500, 0}, {750, 1}, {0, 1}, {0, 0}, {1000, 0}, {250, 1}};
	int bar = -1;
	for (auto &st : steps)
	{
		v.d.s.play_pos = st.pos;
		v.redraw = 0;
		draw_bar(v.fb(), &v.d.img, &v.redraw, 0, &v.d.s);
		if (bar >= 0)
			want[bar] = VIEW;
		bar = st.pos > 0 && st.pos < 1000 ? (int) (64. * (65. * st.pos / 1000) / 64 + 0.5) : -1;
		if (bar >= 0)
			want[bar] = WHITE;
		for (int vx = 0; vx < OverlayView::VW; vx++)
			EXPECT_EQ(v.at(vx, 50), want[vx]) << "position " << st.pos << " column " << vx;
		EXPECT_EQ(v.marked_in_column(bar >= 0 ? bar : 0), bar >= 0 ? OverlayView::VH : 0) << st.pos;
		EXPECT_EQ(v.redraw, st.redraw) << "position " << st.pos;
	}
}

TEST(Overlays, SprayCrosshairFollowsThePointerAndLeavesTheView)
{
	OverlayView v(20);
	int cx = 120 + 30, cy = v.d.img.screen_y + 40;
	// tool width 10: half size 7, a gap of 1 around the centre
	draw_cursor(v.fb(), &v.d.s, &v.d.img, cx, cy, 10, TOOL_DARK_SPRAY, &v.redraw);
	EXPECT_TRUE(tool_cursor_drawn(&v.d.img, cx, cy, TOOL_DARK_SPRAY)) << "the crosshair stands for the pointer";
	EXPECT_EQ(v.at(30, 40), OverlayView::UNTOUCHED) << "the gap at the centre";
	EXPECT_EQ(v.at(30, 41), OverlayView::UNTOUCHED);
	EXPECT_EQ(v.at(30, 42), 0xFFFFFFFFu);
	EXPECT_EQ(v.at(30, 47), 0xFFFFFFFFu);
	EXPECT_EQ(v.at(30, 48), OverlayView::UNTOUCHED) << "past the half size";
	EXPECT_EQ(v.at(23, 40), 0xFFFFFFFFu);
	EXPECT_EQ(v.at(22, 40), OverlayView::UNTOUCHED);
	EXPECT_EQ(v.redraw, 1);

	// out of the view: the crosshair is erased and the system cursor shows
	draw_cursor(v.fb(), &v.d.s, &v.d.img, 10, 10, 10, TOOL_DARK_SPRAY, &v.redraw);
	EXPECT_FALSE(tool_cursor_drawn(&v.d.img, 10, 10, TOOL_DARK_SPRAY));
	for (int d = -7; d <= 7; d++)
	{
		EXPECT_NE(v.at(30, 40 + d), 0xFFFFFFFFu) << d;
		EXPECT_NE(v.at(30 + d, 40), 0xFFFFFFFFu) << d;
	}
	// the cursor tool never draws one
	draw_cursor(v.fb(), &v.d.s, &v.d.img, cx, cy, 10, TOOL_CURSOR, &v.redraw);
	EXPECT_FALSE(tool_cursor_drawn(&v.d.img, cx, cy, TOOL_CURSOR));
	EXPECT_NE(v.at(30, 45), 0xFFFFFFFFu);
	// a width of 0 still gives a crosshair of half size 2, no gap
	draw_cursor(v.fb(), &v.d.s, &v.d.img, cx, cy, 0, TOOL_WHITE_PAINT_SPRAY, &v.redraw);
	EXPECT_EQ(v.at(30, 42), 0xFFFFFFFFu);
	EXPECT_EQ(v.at(31, 40), 0xFFFFFFFFu);
	EXPECT_NE(v.at(30, 43), 0xFFFFFFFFu);
}

// The marked rows of a view of VW x h: one entry per row with any mark
static std::vector<int> marked_rows(OverlayView &v, int h)
{
	std::vector<int> rows;
	for (int vy = 0; vy < h; vy++)
		for (int vx = 0; vx < OverlayView::VW; vx++)
			if (v.at(vx, vy) != OverlayView::UNTOUCHED)
			{
				rows.push_back(vy);
				break;
			}
	return rows;
}

TEST(Overlays, SemitoneGuideThinsOutWhenZoomedOut)
{
	// 20 Hz to 20480 Hz over view heights that put the lowest semitones (at
	// 16 Hz) 0.8, 11.7 and 20 pixels apart: nothing, then C D E G A, then all
	struct { int h; std::vector<int> classes; } cases[] = {
		{100, {}}, {1400, {0, 2, 4, 7, 9}}, {2400, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
	};
	for (auto &c : cases)
	{
		OverlayView v(20);
		v.display.assign((size_t) OverlayView::VW * c.h * 4, 20);
		v.d.img.display = v.display.data();
		v.d.img.display_h = c.h;
		SCRN_H = v.d.img.screen_y + c.h + 10;
		v.screen.assign((size_t) OverlayView::SW * SCRN_H * 4, 7);
		key.semitone_overlay_on = 1;
		draw_semitone_overlay(v.fb(), &v.d.s);

		// the rows of the notes of those classes in the range, by the guide's formulas
		std::vector<int> want;
		float lo = v.d.s.fmin, hi = v.d.s.fmax;
		for (int n = (int) (logf(lo / 440.f) * 17.31234049066756f + 57.f); n < logf(hi / 440.f) * 17.31234049066756f + 57.f; n++)
		{
			float q = log_pos_inv_b(440.f * exp2f((float) n / 12.f - 4.75f), lo, hi, v.d.s.logbase);
			int p = ((n % 12) + 12) % 12;
			if (q > 0.f && q < 1.f && std::find(c.classes.begin(), c.classes.end(), p) != c.classes.end())
				want.push_back(c.h - 1 - (int) (q * c.h));
		}
		std::sort(want.begin(), want.end());
		want.erase(std::unique(want.begin(), want.end()), want.end());
		EXPECT_EQ(marked_rows(v, c.h), want) << "view height " << c.h;
		EXPECT_EQ(want.empty(), c.h == 100) << "view height " << c.h;
	}
}

// The progress strip draws each block over the samples it puts into the sound:
// a minute at 100 px/s in blocks of 400 columns, zoomed to one pixel a column
// over columns 5000-5400, with block 25 (which keeps columns 5100.4 - 5300.4)
// still to do and the others done. Its block_len of 177147 samples is rounded
// up from the 176400 its columns span; spans drawn at block_len / 2 apart fell
// behind by 0.85 columns a block, 21 pixels here.
TEST(Overlays, ProgressStripDrawsBlocksWhereTheirSamplesLie)
{
	enum { SW = 600, SH = 300, VW = 400, SHOW_X = 5000, NBLOCKS = 30 };
	AppDoc d;
	d.run("Dimensions 6000 px x 10 px");
	ASSERT_EQ(d.img.w, 6000);
	int saved_w = SCRN_W, saved_h = SCRN_H, saved_crop_w = image_view.crop_w;
	int saved_live = synthesis_mode().live_on;
	SCRN_W = SW;
	SCRN_H = SH;
	image_view.crop_w = VW + 1;	// VW + 1 columns over VW pixels: one a column
	synthesis_set_live(0);
	sound_state_t &s = d.s;
	s.length = 2646000;
	s.block_w = 400;
	s.block_len = 177147;
	free(s.block_status);
	s.block_status = (std::atomic<uint8_t> *) calloc(NBLOCKS, sizeof(std::atomic<uint8_t>));
	s.block_count = NBLOCKS;
	for (int i = 0; i < NBLOCKS; i++)
		s.block_status[i] = i == 25 ? 0 : 2;
	d.img.display_w = d.img.strip_w = VW;
	std::vector<uint8> strip((size_t) VW * image_view.WAVEFORM_H * 4, 0x11), screen((size_t) SW * SH * 4, 7);
	// a palette whose status colours (pixels 4, 5, 6) are their own
	std::vector<uint32> colours = {0, 0, 0, 0, 0x44444444u, 0x55555555u, 0x66666666u, 0};
	uint8 *saved_pic = palette.pic;
	int saved_pic_w = palette.pic_w, saved_pic_h = palette.pic_h;
	palette.pic = (uint8 *) colours.data();
	palette.pic_w = (int) colours.size();
	palette.pic_h = 1;
	const uint32 todo = colours[4], shown = 0x11111111u;
	int redraw = 0;
	draw_progress(screen.data(), &s, strip.data(), &redraw, 1, SHOW_X);
	EXPECT_EQ(redraw, 1);
	auto px = [&](int x) { return ((const uint32 *) screen.data())[(size_t) 45 * SW + 120 + x]; };
	EXPECT_EQ(px(99), shown) << "block 24, done";
	EXPECT_EQ(px(100), todo) << "block 25 from column 5100.4";
	EXPECT_EQ(px(299), todo) << "block 25 to column 5300.4";
	EXPECT_EQ(px(300), shown) << "block 26, done";
	palette.pic = saved_pic;
	palette.pic_w = saved_pic_w;
	palette.pic_h = saved_pic_h;
	SCRN_W = saved_w;
	SCRN_H = saved_h;
	image_view.crop_w = saved_crop_w;
	synthesis_set_live(saved_live);
}
