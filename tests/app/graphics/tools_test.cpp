// The rectangle, move and magnet tools, and window-to-image positions.
#include "canvas.h"
#include "app/gui/panel/spray_strokes.h"
#include "app/gui/panel/recorded_edits.h"
#include "app/graphics/image_flags.h"
#include "app/io/archive.h"
#include "app/io/command_flags.h"

namespace {

TEST(Tools, WindowToImagePositions)
{
	Canvas d(101, 51);
	d.img.display_w = 200;	// two window pixels per image pixel
	d.img.display_h = 100;
	image_view.crop_x = 10;
	image_view.crop_y = 5;
	image_view.crop_w = 51;
	image_view.crop_h = 26;
	struct { int ax, ay; float x, y; int xi, yi; } cases[] = {
		{ 120, image_view.WAVEFORM_H + 47, 10.f, 5.f, 10, 5 },
		{ 121, image_view.WAVEFORM_H + 48, 10.25f, 5.25f, 10, 5 },
		{ 122, image_view.WAVEFORM_H + 49, 10.5f, 5.5f, 10, 6 },	// halves round to even
		{ 320, image_view.WAVEFORM_H + 147, 60.f, 30.f, 60, 30 },
		{ 100, image_view.WAVEFORM_H + 7, 5.f, -5.f, 5, -5 },
	};
	for (auto &c : cases)
	{
		image_view.mouse_ax = c.ax;
		image_view.mouse_ay = c.ay;
		EXPECT_FLOAT_EQ(mouse_ax_to_xf(200), c.x) << c.ax;
		EXPECT_FLOAT_EQ(mouse_ay_to_yf(100), c.y) << c.ay;
		EXPECT_EQ(mouse_ax_to_x(200), c.xi) << c.ax;
		EXPECT_EQ(mouse_ay_to_y(100), c.yi) << c.ay;
	}
	EXPECT_EQ(mouse_ax_to_xf(0), (float) image_view.crop_x) << "no view";
	// the pointer is in whole pixels: nothing of it below a pixel at a fresh start
	EXPECT_EQ(image_view.mouse_ax_sub, 0);
	EXPECT_EQ(image_view.mouse_ay_sub, 0);
}

// The rectangle multiplies the layer as it was at the press by its factor
TEST(Tools, RectangleFactors)
{
	struct { const char *name; float intensity; int inverse; float factor; } cases[] = {
		{ "darken by half", 0.5f, 0, 0.5f },
		{ "lighten by half", 0.5f, 1, 2.f },
		{ "darken fully", 1.f, 0, 0.f },
		{ "lighten fully", 1.f, 1, 1.f / (1.f - 0.99999f) },
		{ "nothing", 0.f, 0, 1.f },
	};
	for (auto &c : cases)
	{
		Canvas d(40, 30);
		d.fill(0, 0.5f);
		layer_to_undo(&d.img);
		int first = -1, last = -1;
		d.s.block_w = 8;
		// a drag from (5, 4) over several frames, ending at (20, 12)
		for (int f = 1; f <= 3; f++)
			paint_rect(NULL, &d.s, (int) Canvas::wx(5 + 5 * f), (int) Canvas::wy(4 + 8 * f / 3), c.inverse, 5, 4, &first, &last, 0.f, c.intensity);
		EXPECT_EQ(d.px(0, 5, 4), 0.5f * c.factor) << c.name;
		EXPECT_EQ(d.px(0, 19, 11), 0.5f * c.factor) << c.name;
		EXPECT_EQ(d.px(0, 20, 11), 0.5f) << c.name << ": the end column is outside";
		EXPECT_EQ(d.px(0, 19, 12), 0.5f) << c.name << ": the end row is outside";
		EXPECT_EQ(d.px(0, 4, 4), 0.5f) << c.name;
		EXPECT_EQ(first, 2 * 5 / 8) << c.name;
		EXPECT_EQ(last, (2 * 20 - 2) / 8) << c.name;
	}
	EXPECT_NEAR(1.f / (1.f - 0.99999f), 99864.f, 1.f);
}

TEST(Tools, RectangleBackOnItsStartColumnIsEmpty)
{
	Canvas d(20, 20);
	d.fill(0, 0.5f);
	layer_to_undo(&d.img);
	int first, last;
	paint_rect(NULL, &d.s, (int) Canvas::wx(15), (int) Canvas::wy(15), 0, 3, 3, &first, &last, 0.f, 0.5f);
	EXPECT_EQ(d.px(0, 10, 10), 0.25f);
	paint_rect(NULL, &d.s, (int) Canvas::wx(3), (int) Canvas::wy(15), 0, 3, 3, &first, &last, 0.f, 0.5f);
	for (int i = 0; i < 20 * 20; i++)
		ASSERT_EQ(d.img.layers[0].data[0][i], 0.5f) << "pixel " << i;
}

// Corners in any order, outside the image or reversed: clipped to the image
TEST(Tools, RectangleCornersClipped)
{
	struct { const char *name; int xa, ya, xb, yb; int x0, y0, x1, y1; } cases[] = {
		{ "reversed", 8, 9, 2, 3, 2, 3, 8, 9 },
		{ "past every edge", -50, -7, 1000, 1000, 0, 0, 12, 10 },
		{ "all outside", 20, 20, 30, 30, 0, 0, 0, 0 },
		{ "far negative", -2000000000, -2000000000, -5, -5, 0, 0, 0, 0 },
	};
	for (auto &c : cases)
	{
		Canvas d(12, 10);
		d.fill(0, 1.f);
		paint_rect_abs(NULL, &d.s, c.xa, c.ya, c.xb, c.yb, 3.f);
		for (int y = 0; y < 10; y++)
			for (int x = 0; x < 12; x++)
			{
				int in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
				ASSERT_EQ(d.px(0, x, y), in ? 3.f : 1.f) << c.name << " at " << x << "," << y;
			}
	}
}

// The layer at the press, shifted; what leaves is lost, what is uncovered 0
TEST(Tools, MoveShiftsFromTheUndoCopy)
{
	struct { const char *name; int dx, dy; int shift; int mx, my; } cases[] = {
		{ "right by 10", 10, 0, 0, 10, 0 },
		{ "left and up", -3, -2, 0, -3, -2 },
		{ "diagonal with Shift: the larger axis", 7, 3, 1, 7, 0 },
		{ "diagonal with Shift, vertical larger", 2, -5, 1, 0, -5 },
		{ "a tie with Shift keeps the vertical", 4, 4, 1, 0, 4 },
		{ "beyond the image", 100, 0, 0, 100, 0 },
		{ "far beyond", -2000000000, 2000000000, 0, -2000000000, 2000000000 },
	};
	const int w = 30, h = 13;
	for (auto &c : cases)
	{
		Canvas d(w, h);
		d.img.display_w = w - 1;
		d.img.display_h = h - 1;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				d.px(0, x, y) = 1.f + x + 100.f * y;
		layer_to_undo(&d.img);
		image_flags.shift_held = c.shift;
		char status[MOVE_STATUS_TEXT_SIZE];
		move_tool_layer(&d.s, status, c.dx / 2, c.dy / 2);	// a frame halfway
		move_tool_layer(&d.s, status, c.dx, c.dy);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				long long sx = (long long) x - c.mx, sy = (long long) y - c.my;
				float want = sx >= 0 && sx < w && sy >= 0 && sy < h ? 1.f + sx + 100.f * sy : 0.f;
				ASSERT_EQ(d.px(0, x, y), want) << c.name << " at " << x << "," << y;
			}
		image_flags.shift_held = 0;
	}
}

// The replayed move is the same without the axis lock
TEST(Tools, MoveAbsIgnoresShift)
{
	Canvas d(10, 10);
	d.px(0, 2, 2) = 1.f;
	layer_to_undo(&d.img);
	image_flags.shift_held = 1;
	move_tool_layer_abs(&d.s, 3, 1);
	image_flags.shift_held = 0;
	EXPECT_EQ(d.px(0, 5, 3), 1.f);
	EXPECT_EQ(d.px(0, 2, 2), 0.f);
}

TEST(Tools, SeparatorsAreLeftAlone)
{
	Canvas d(10, 10);
	d.run("New separator \"S\"");
	layer_to_undo(&d.img);
	int first = 7, last = 7;
	paint_rect(NULL, &d.s, 130, 130, 0, 0, 0, &first, &last, 0.f, 0.5f);
	EXPECT_EQ(first, 7);
	paint_rect_abs(NULL, &d.s, 0, 0, 10, 10, 2.f);
	char status[MOVE_STATUS_TEXT_SIZE] = "unchanged";
	move_tool_layer(&d.s, status, 1, 1);
	move_tool_layer_abs(&d.s, 1, 1);
	EXPECT_STREQ(status, "unchanged");
	print_move_tool_cmd(&d.s, 1, 1);
	EXPECT_EQ(d.history().find("Move"), std::string::npos);
	EXPECT_EQ(d.px(0, 0, 0), 0.f);
}

//==== Magnet ====

struct MagnetCanvas : Canvas {
	MagnetCanvas() : Canvas(60, 101) { give_orig(0, 0.f); }
	float &o(int x, int y) { return img.layers[0].orig[y][x]; }
	void find(float x, float y, int tool = TOOL_DARK_SPRAY) { magnet_coordinates(&s, &img, tool, wx(x), wy(y), 10.f); }
};

TEST(Magnet, ZeroOriginalKeepsThePointer)
{
	MagnetCanvas d;
	d.find(20.6f, 40.2f);
	EXPECT_EQ(tools.magnet_x, 20);
	EXPECT_EQ(tools.magnet_y, 40);
}

TEST(Magnet, SnapsToTheStrongestNearbyPoint)
{
	MagnetCanvas d;
	d.o(22, 45) = 2.f;
	d.o(21, 38) = 0.5f;
	d.o(40, 40) = 9.f;	// too far to the right
	d.find(20.f, 40.f);
	EXPECT_EQ(tools.magnet_x, 22);
	EXPECT_EQ(tools.magnet_y, 45);
	// the same pointer again is not searched anew
	d.o(22, 45) = 0.f;
	d.find(20.f, 40.f);
	EXPECT_EQ(tools.magnet_y, 45);
	d.find(20.f, 40.5f);
	EXPECT_EQ(tools.magnet_y, 38);
}

// With the Harmonics Modifier, a point whose partials are present wins over a
// somewhat stronger lone one; not for the Rectangle Tool. 10 rows an octave here.
TEST(Magnet, HarmonicsJudgeByThePartials)
{
	MagnetCanvas d;
	d.o(20, 50) = 0.8f;	// a fundamental...
	d.o(20, 40) = 0.8f;	// ...its second partial, 10 rows up
	d.o(20, 34) = 0.8f;	// ...and its third, 15.85 rows up
	d.o(20, 44) = 1.f;	// a lone peak
	tools.harmonics = 1;
	d.find(20.f, 47.f);
	EXPECT_EQ(tools.magnet_y, 50);
	d.find(20.f, 47.5f, TOOL_RECTANGLE);
	EXPECT_EQ(tools.magnet_y, 44) << "the Rectangle Tool ignores partials";
	tools.harmonics = 0;
	d.find(20.f, 47.f);
	EXPECT_EQ(tools.magnet_y, 44);
}

// Too few rows an octave for partials to stand apart, a linear scale, one row:
// the magnet still finds the plain peak
TEST(Magnet, OddAxes)
{
	struct { const char *name; float fmin, fmax, base; } cases[] = {
		{ "one row an octave", 20.f * 1.f, 20.f * 1.f * 1267650600228229401496703205376.f, 2.f },	// 100 octaves
		{ "linear", 0.f, 1000.f, 1.f },
		{ "empty range", 440.f, 440.f, 2.f },
	};
	for (auto &c : cases)
	{
		MagnetCanvas d;
		d.s.fmin = c.fmin;
		d.s.fmax = c.fmax;
		d.s.logbase = c.base;
		d.o(20, 60) = 1.f;
		tools.harmonics = 1;
		d.find(20.f, 58.f);
		EXPECT_EQ(tools.magnet_x, 20) << c.name;
		EXPECT_EQ(tools.magnet_y, 60) << c.name;
		tools.harmonics = 0;
	}
}

}
