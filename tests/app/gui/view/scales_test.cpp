// scales_test.cpp: the label texts, where the frequency, note and time scales
// put their labels at a few zooms on linear and logarithmic axes, windows
// larger than any fixed map, the time labels clear of the panel and of one
// another, and the pointer readout.
#include "../panel_fixture.h"
#include "app/graphics/image_view.h"
#include "app/gui/view/scales.h"
#include "app/io/units.h"
#include "app/gui/key_flags.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <string>

// The window the scales are laid out in, restored afterwards
struct ScaleWindow {
	int w = SCRN_W, h = SCRN_H, margin = MARGIN_Y, wave = image_view.WAVEFORM_H;
	int cx = image_view.crop_x, cy = image_view.crop_y, cw = image_view.crop_w, ch = image_view.crop_h;
	ScaleWindow(int sw, int sh)
	{
		SCRN_W = sw;
		SCRN_H = sh;
		MARGIN_Y = 280;
		image_view.WAVEFORM_H = 55;
	}
	~ScaleWindow()
	{
		SCRN_W = w;
		SCRN_H = h;
		MARGIN_Y = margin;
		image_view.WAVEFORM_H = wave;
		image_view.crop_x = cx, image_view.crop_y = cy, image_view.crop_w = cw, image_view.crop_h = ch;
	}
	static int bottom() { return SCRN_H - MARGIN_Y - 7; }
	static int height() { return bottom() - (image_view.WAVEFORM_H + 41) + 1; }
};

TEST(Scales, LeftLabelTexts)
{
	struct { int precision; float hz; const char *text; } cases[] = {
		{3, 20.f, "20.0 Hz \227"}, {3, 99.94f, "99.9 Hz \227"}, {3, 440.f, "440 Hz \227"},
		{3, 20000.f, "20.000 kHz \227"}, {0, 10000.f, "10 kHz \227"}, {1, 1500.f, "1.5 kHz \227"},
		{2, 1250.f, "1.25 kHz \227"}, {5, 2000.f, ""}, {-1, 2000.f, ""}, {7, 50.f, "50.0 Hz \227"},
	};
	for (auto &c : cases)
	{
		char buf[64] = "untouched";
		sprintf_left_scale(buf, c.precision, c.hz);
		EXPECT_STREQ(buf, c.text) << c.precision << " " << c.hz;
	}
}

TEST(Scales, RightLabelTexts)
{
	struct { float note; const char *text; } cases[] = {
		{60.7f, "\227 C5"}, {57.f, "\227 A4"}, {0.f, "\227 C0"}, {71.f, "\227 B5"}, {48.f, "\227 C4"},
		// below C0 the octaves count down, as print_note writes them
		{-1.f, "\227 B-1"}, {-12.f, "\227 C-1"}, {-13.f, "\227 B-2"},
	};
	for (auto &c : cases)
	{
		char buf[64];
		sprintf_right_scale(buf, c.note);
		EXPECT_STREQ(buf, c.text) << c.note;
	}
}

TEST(Scales, BottomLabelTexts)
{
	struct { int precision; float t; const char *text; int ret; } cases[] = {
		{0, 3725.5f, "1:02'05\"", 8}, {3, 3725.5f, "1:02'05\"500", 11}, {3, 59.9996f, "59\"999", 6},
		{0, 59.9996f, "59\"", 3}, {0, 65.f, "1'05\"", 5}, {1, 65.25f, "1'05\"250", 8},
		{2, 0.25f, "0\"250", 5}, {0, 0.f, "0\"", 2}, {4, 1.f, "", 3}, {9, 1.f, "", 8},
	};
	for (auto &c : cases)
	{
		char buf[64] = "untouched";
		EXPECT_EQ(sprintf_bottom_scale(buf, c.precision, c.t), c.ret) << c.text;
		EXPECT_STREQ(buf, c.text) << c.precision << " " << c.t;
	}
}

// The frequency a left label names
static float label_hz(const std::string &text)
{
	float v = strtof(text.c_str(), NULL);
	return text.find("kHz") != std::string::npos ? v * 1000.f : v;
}

// Seconds a bottom label names: [h:]['m]s"[ms]
static double label_seconds(const std::string &text)
{
	double t = 0., part = 0.;
	std::string digits;
	for (char c : text)
	{
		if (c >= '0' && c <= '9')
		{
			digits += c;
			continue;
		}
		part = digits.empty() ? 0. : atof(digits.c_str());
		digits.clear();
		t = c == '"' ? t + part : (t + part) * 60.;
	}
	if (!digits.empty())
		t += atof(digits.c_str()) / 1000.;
	return t;
}

TEST(Scales, FrequencyLabelsSitAtTheirHeightsWithoutOverlapping)
{
	struct {
		const char *name;
		float fmin, fmax, base;
		int crop_y, crop_h, h;
	} cases[] = {
		{"log, whole image", 20.f, 20000.f, 2.f, 0, 1000, 1000},
		{"log, zoomed 4x on the middle", 20.f, 20000.f, 2.f, 375, 250, 1000},
		{"log, zoomed 64x", 20.f, 20000.f, 2.f, 500, 16, 1000},
		{"linear, whole image", 0.f, 22050.f, 1.f, 0, 600, 600},
		{"linear, zoomed 8x", 0.f, 22050.f, 1.f, 300, 75, 600},
	};
	const int font_h = 8, foot = 2 * font_h;
	for (auto &c : cases)
	{
		ScaleWindow win(1000, 800);
		image_view.crop_y = c.crop_y;
		image_view.crop_h = c.crop_h;
		float lo, hi;
		view_frequency_range(c.h, c.fmin, c.fmax, c.base, &lo, &hi);
		auto labels = left_scale_labels(c.h, c.fmin, c.fmax, c.base, font_h);
		ASSERT_GE(labels.size(), 4u) << c.name;
		EXPECT_EQ(labels[0].pos, ScaleWindow::bottom()) << c.name;
		EXPECT_NEAR(label_hz(labels[0].text), lo, lo * 0.01f + 0.1f) << c.name;
		EXPECT_EQ(labels[1].pos, image_view.WAVEFORM_H + 41) << c.name;
		EXPECT_NEAR(label_hz(labels[1].text), hi, hi * 0.01f + 0.1f) << c.name;
		for (size_t i = 2; i < labels.size(); i++)
		{
			const float f = label_hz(labels[i].text);
			const int n = (int) (log_pos_inv_b(f, lo, hi, c.base) * ScaleWindow::height());
			EXPECT_EQ(labels[i].pos, ScaleWindow::bottom() - n) << c.name << ": " << labels[i].text;
			for (size_t j = 0; j < i; j++)
				EXPECT_GE(abs(labels[i].pos - labels[j].pos), foot) << c.name << ": " << labels[i].text << " / " << labels[j].text;
		}
	}
}

TEST(Scales, WholeHearingRangeShowsTheRoundKilohertz)
{
	ScaleWindow win(1000, 800);
	image_view.crop_y = 0;
	image_view.crop_h = 1000;
	auto labels = left_scale_labels(1000, 20.f, 20000.f, 2.f, 8);
	ASSERT_GE(labels.size(), 6u);
	EXPECT_EQ(labels[0].text, "20.0 Hz \227");
	EXPECT_EQ(labels[1].text, "20.000 kHz \227");
	const char *round[] = {"10 kHz \227", "5 kHz \227", "2 kHz \227", "1 kHz \227"};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(labels[2 + i].text, round[i]);
}

TEST(Scales, NoteLabelsAreOctavesThenSemitones)
{
	ScaleWindow win(1000, 800);
	image_view.crop_y = 0;
	image_view.crop_h = 1000;
	auto labels = right_scale_labels(1000, 20.f, 20000.f, 2.f, 8);
	ASSERT_GE(labels.size(), 9u);
	// the first step places every C from C1 on: ten octaves over 418 pixels
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(labels[i].text, "\227 C" + std::to_string(i + 1)) << i;
	for (size_t i = 0; i < labels.size(); i++)
		for (size_t j = 0; j < i; j++)
			EXPECT_GE(abs(labels[i].pos - labels[j].pos), 16) << labels[i].text << " / " << labels[j].text;
}

// A font of full-ink 6 x 8 glyphs, enough to draw into a screen buffer
struct InkFont {
	bitmap_font_t f{};
	std::vector<uint8> sheet;
	std::vector<int16> bearing, width;
	InkFont() : sheet((size_t) 6 * 8 * FONT_GLYPH_COUNT, 0), bearing(FONT_GLYPH_COUNT, 0), width(FONT_GLYPH_COUNT, 6)
	{
		f = {6, 8, FONT_GLYPH_COUNT, 0, sheet.data(), sheet.data(), bearing.data(), width.data()};
	}
};

TEST(Scales, TimeLabelsSitAtTheirTimes)
{
	struct {
		const char *name;
		int crop_x, crop_w;
		float pps;
		bool milliseconds;
	} cases[] = {
		{"10 s from the start", 0, 1001, 100.f, false},
		{"an hour", 0, 360001, 100.f, false},
		{"a tenth of a second in", 50, 9, 100.f, true},
		{"a long view at the lowest resolution", 1000, 16000000, 0.01f, false},
		// billions of whole minutes, which the steps go through pixel by pixel
		{"the longest view at the lowest resolution", 0, INT_MAX, 0.01f, false},
		{"a 1-pixel image", 0, 1, 100.f, false},
	};
	InkFont font;
	for (auto &c : cases)
	{
		ScaleWindow win(1000, 800);
		const int W = SCRN_W - 180;
		auto labels = bottom_scale_labels(c.crop_w, c.crop_x, c.pps, font.f);
		ASSERT_GE(labels.size(), 2u) << c.name;
		EXPECT_EQ(labels[0].pos, 121) << c.name;
		EXPECT_EQ(labels[1].pos, SCRN_W - 60) << c.name;
		EXPECT_LE((int) labels.size() - 2, W / 96) << c.name;
		const double left = c.crop_x / c.pps, dur = std::max(c.crop_w - 1, 1) / c.pps;
		for (size_t i = 2; i < labels.size(); i++)
		{
			const double t = label_seconds(labels[i].text);
			// within the pixel the label's rounded text leaves
			EXPECT_NEAR(labels[i].pos, (t - left) / dur * W + 121, 1.5) << c.name << ": " << labels[i].text;
			if (c.milliseconds)
			{
				EXPECT_NE(labels[i].text.find('"'), labels[i].text.size() - 1) << c.name << ": " << labels[i].text;
			}
			for (size_t j = 0; j < i; j++)
				EXPECT_GE(abs(labels[i].pos - labels[j].pos), 48) << c.name << ": " << labels[i].text;
		}
	}
}

TEST(Scales, WindowsTallerAndWiderThanAnyFixedMap)
{
	// 2600 rows leave a scale taller than 2000 pixels, 4400 columns a time
	// scale wider than 4000: the maps follow the window
	PanelScreen screen(4400, 2600);
	ScaleWindow win(4400, 2600);
	InkFont font;
	panel_control_t fmin{}, fmax{}, base{}, pps{};
	fmin.value = 20.f;
	fmax.value = 20000.f;
	base.value = 2.f;
	pps.value = 100.f;
	image_state_t img{};
	img.h = 4000;
	image_view.crop_y = 0;
	image_view.crop_h = 4000;
	draw_left_scale(screen.pixels.data(), &img, font.f, fmin, fmax, base);
	draw_right_scale(screen.pixels.data(), &img, font.f, fmin, fmax, base);
	draw_bottom_scale(screen.pixels.data(), 100000, 0, font.f, pps);
	// the semitone labels reach the top of the tall scale
	auto notes = right_scale_labels(4000, 20.f, 20000.f, 2.f, 8);
	int highest = SCRN_H;
	for (auto &l : notes)
		highest = std::min(highest, l.pos);
	EXPECT_LT(highest, ScaleWindow::bottom() - 2000);
	auto times = bottom_scale_labels(100000, 0, 100.f, font.f);
	int rightmost = 0;
	for (size_t i = 2; i < times.size(); i++)
		rightmost = std::max(rightmost, times[i].pos);
	EXPECT_GT(rightmost, 4000);
}

TEST(Scales, PointerReadout)
{
	ScaleWindow win(1000, 800);
	const int top = image_view.WAVEFORM_H + 47, D = SCRN_H - MARGIN_Y - top;
	panel_control_t pps{};
	pps.value = 100.f;
	struct {
		const char *name;
		int cx, cw, cy, ch, image_h;
		float mx, my, fmin, fmax, base;
		const char *starts;	// the text before the note
		const char *note;
	} cases[] = {
		{"top-left corner, time 0", 0, 821, 0, 100, 100, 120, (float) top, 20.f, 20480.f, 2.f, "20480.00 Hz (", "D#10"},
		{"left edge scrolled by 1.5 s", 150, 821, 0, 100, 100, 120, (float) top, 20.f, 20480.f, 2.f, "1\"500 - 20480.00 Hz (", "D#10"},
		{"halfway right, no image height", 0, 821, 0, 1, 0, 530, top + D / 2.f, 0.f, 1000.f, 1.f, "4\"100 - 500.00 Hz (", "B4"},
		{"a 1-pixel image", 0, 1, 0, 1, 1, 530, top + D / 2.f, 20.f, 20480.f, 2.f, "", ""},
	};
	for (auto &c : cases)
	{
		image_view.crop_x = c.cx, image_view.crop_w = c.cw, image_view.crop_y = c.cy, image_view.crop_h = c.ch;
		char buf[256] = "";
		mouse_freq_time_pos(buf, c.image_h, c.mx, c.my, c.fmin, c.fmax, c.base, pps);
		std::string text = buf;
		EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.name << ": " << text;
		EXPECT_NE(text.find(c.note), std::string::npos) << c.name << ": " << text;
		EXPECT_EQ(text.find("nan"), std::string::npos) << c.name << ": " << text;
		EXPECT_EQ(text.find("inf"), std::string::npos) << c.name << ": " << text;
	}
	// outside the image area nothing is written
	struct { float mx, my; } outside[] = {{119, 300}, {500, (float) top - 1}, {(float) SCRN_W - 60, 300}, {500, (float) (SCRN_H - MARGIN_Y)}};
	for (auto &o : outside)
	{
		char buf[256] = "untouched";
		mouse_freq_time_pos(buf, 100, o.mx, o.my, 20.f, 20480.f, 2.f, pps);
		EXPECT_STREQ(buf, "untouched") << o.mx << "," << o.my;
	}
}

// The box a text slot inks, found by drawing it on a blank screen
struct InkBox {
	int x0, y0, x1, y1;	// x1, y1 past the last inked pixel; x1 <= x0 when nothing is inked
	bool meets(int bx0, int by0, int bx1, int by1) const { return x0 < bx1 && bx0 < x1 && y0 < by1 && by0 < y1; }
};
static InkBox ink_of(PanelScreen &screen, bitmap_font_t *font, int x, int y, const std::string &s)
{
	// only the part of the screen that is looked at is cleared: a whole
	// screen per label made the tests of many views slow
	const int w = text_width(s.c_str(), *font);
	const int y0 = std::max(0, y - 4), y1 = std::min(SCRN_H, y + 2 * font->h);
	const int x0 = std::max(0, x - w - 8), x1 = std::min(SCRN_W, x + w + 8);
	for (int yy = y0; yy < y1; yy++)
		if (x1 > x0)
			std::fill(&screen.pixels[((size_t) yy * SCRN_W + x0) * 4], &screen.pixels[((size_t) yy * SCRN_W + x1) * 4], 255);
	std::vector<char> text(TEXT_SLOT_LEN, 0), drawn(TEXT_SLOT_LEN, 0);
	snprintf(text.data(), text.size(), "%s", s.c_str());
	text_slot_t slot = {font, x, y, text.data(), drawn.data(), 0, 0, 0, 0};
	blit_text(&slot, screen.pixels.data(), 0, 0, 0);
	InkBox b = {SCRN_W, SCRN_H, 0, 0};
	for (int yy = y0; yy < y1; yy++)
		for (int xx = x0; xx < x1; xx++)
			if (screen.pixels[((size_t) yy * SCRN_W + xx) * 4] != 255)
			{
				b.x0 = std::min(b.x0, xx), b.y0 = std::min(b.y0, yy);
				b.x1 = std::max(b.x1, xx + 1), b.y1 = std::max(b.y1, yy + 1);
			}
	return b;
}

// The program's 12-pixel font, read from the source folder
struct Font12 {
	bitmap_font_t f{};
	Font12()
	{
		EXPECT_EQ(chdir(MIRAVOLANTEX_SOURCE_DIR), 0);
		font_load(&f, "gfx/font/font12.png", "gfx/font/font12_limits.png", -5);
		EXPECT_EQ(chdir(fixture_start_dir.c_str()), 0);
		EXPECT_EQ(f.glyph_count, FONT_GLYPH_COUNT);
	}
	~Font12() { font_free(&f); }
};

// The first two time labels whose ink (drawn at row 700) stands less than
// least_gap pixels of background apart, as "A" beside "B"; "" when none does
static std::string labels_too_close(PanelScreen &screen, bitmap_font_t *font, const std::vector<scale_label_t> &labels, int least_gap = 4)
{
	std::vector<InkBox> ink;
	for (auto &l : labels)
		ink.push_back(ink_of(screen, font, l.pos, 700, l.text));
	for (size_t i = 0; i < labels.size(); i++)
		for (size_t j = i + 1; j < labels.size(); j++)
		{
			const InkBox &a = ink[i], &b = ink[j];
			if ((a.x0 < b.x0 ? b.x0 - a.x1 : a.x0 - b.x1) < least_gap)
				return "\"" + labels[j].text + "\" beside \"" + labels[i].text + "\"";
		}
	return "";
}

// No two time labels are drawn into each other, nor so close that they read
// as one: labels with minutes or hours and milliseconds are wider than the
// 48 pixels a label keeps ("1:02'16"800" was drawn over "1:02'16"900"), and
// a label by an edge's ("0"160" beside "0"170") is as close as any other
TEST(Scales, TimeLabelsKeepTheirNeighboursApart)
{
	Font12 font;
	struct { const char *name; int crop_x; } starts[] = {{"from the start", 0}, {"from 1'05\"", 6500}, {"from 1:01'52\"", 371234}};
	for (int W : {1100, 1600})
	{
		ScaleWindow win(W, 800);
		PanelScreen screen(W, 800);
		for (auto &st : starts)
			for (int crop_w = 12; crop_w <= 1200; crop_w += 6)
			{
				auto labels = bottom_scale_labels(crop_w, st.crop_x, 100.f, font.f);
				EXPECT_EQ(labels_too_close(screen, &font.f, labels), "") << W << " px, " << st.name << ", " << crop_w << " columns";
			}
	}
}

// The grid of the time scale, from the coarsest step with a time inside the
// view to finer ones, each label placed where its 48 pixels are free, until
// the scale holds one label per 96 of its pixels: in a window 1000 pixels
// wide (a scale of 820 pixels, 8 labels). The step with more places than
// room left gets every second, third ... of them, across the whole scale.
TEST(Scales, TimeLabelsGoFromCoarseStepsToFine)
{
	struct label_t { int pos; const char *text; };
	struct { const char *name; int crop_x, crop_w; std::vector<label_t> labels; } cases[] = {
		// 5" first, then the seconds at the least multiple that fits the
		// seven left, 2": as evenly spaced as a step that fits
		{"10 s", 0, 1001, {{121, "0\""}, {940, "10\"000"}, {531, "5\""}, {285, "2\""}, {449, "4\""}, {613, "6\""}, {777, "8\""}}},
		// whole minutes, taken at the least of a clock's multiples that fits,
		// 15': the labels reach the right end, evenly
		{"2 hours", 0, 730001, {{121, "0\""}, {940, "2:01'40\"000"}, {222, "15'00\""}, {323, "30'00\""}, {424, "45'00\""},
			{525, "1:00'00\""}, {626, "1:15'00\""}, {727, "1:30'00\""}, {828, "1:45'00\""}}},
		// 50 ms, then 10 ms; the multiples of 5 ms that would fit the one place
		// left all fall on the labels of 10 ms
		{"80 ms from 0.5 s", 50, 9, {{121, "0\"500"}, {940, "0\"580"}, {633, "0\"550"}, {223, "0\"510"}, {326, "0\"520"},
			{428, "0\"530"}, {531, "0\"540"}, {736, "0\"560"}, {838, "0\"570"}}},
	};
	Font12 font;
	ScaleWindow win(1000, 800);
	for (auto &c : cases)
	{
		auto labels = bottom_scale_labels(c.crop_w, c.crop_x, 100.f, font.f);
		ASSERT_EQ(labels.size(), c.labels.size()) << c.name;
		for (size_t i = 0; i < labels.size(); i++)
		{
			EXPECT_EQ(labels[i].text, c.labels[i].text) << c.name << ", label " << i;
			EXPECT_NEAR(labels[i].pos, c.labels[i].pos, 1) << c.name << ": " << labels[i].text;
		}
	}
}

// A long view's time labels spread over the whole scale: the labels of the
// step that meets the cap of one label per 96 pixels are not the first ones
// from the left (a 60-minute sound in a 1600-pixel window was labelled every
// 3' up to 42'00" and then not until 59'59"990, 3 minutes every 10" up to
// 2'10" then only at 2'30"), and no two of them meet
TEST(Scales, TimeLabelsSpreadOverTheWholeScale)
{
	Font12 font;
	for (int W : {1100, 1600})
	{
		ScaleWindow win(W, 800);
		PanelScreen screen(W, 800);
		for (int minutes : {3, 10, 60, 180})
		{
			auto labels = bottom_scale_labels(minutes * 6000 + 1, 0, 100.f, font.f);
			ASSERT_GE(labels.size(), 3u) << W << " px, " << minutes << " min";
			EXPECT_LE((int) labels.size() - 2, (W - 180) / 96) << W << " px, " << minutes << " min";
			// no gap between neighbours (the edges' labels among them) is
			// wider than twice their mean: the labels reach both ends
			std::vector<int> pos;
			for (auto &l : labels)
				pos.push_back(l.pos);
			std::sort(pos.begin(), pos.end());
			const double mean = (double) (pos.back() - pos.front()) / (double) (pos.size() - 1);
			for (size_t i = 1; i < pos.size(); i++)
				EXPECT_LE(pos[i] - pos[i - 1], 2. * mean) << W << " px, " << minutes << " min: no label from x = " << pos[i - 1]
					<< " to " << pos[i];
			EXPECT_EQ(labels_too_close(screen, &font.f, labels), "") << W << " px, " << minutes << " min";
		}
	}
}

// The time labels under the image, with the program's own panel and font:
// their ink stays off every control of the panel (the Play button's box rose
// over "1'20"" of a 3-minute sound in a 1600-pixel window)
TEST(Scales, TimeLabelsClearOfThePanel)
{
	bitmap_font_t font12{}, font24{};
	int saved_lossless = key.panel_lossless_shown, saved_several = key.several_layers;
	ASSERT_EQ(chdir(MIRAVOLANTEX_SOURCE_DIR), 0);
	font_load(&font12, "gfx/font/font12.png", "gfx/font/font12_limits.png", -5);
	font_load(&font24, "gfx/font/font24.png", "gfx/font/font24_limits.png", -11);
	ctrl = control_text_init(&text, &font12, &font24);
	ASSERT_EQ(font12.glyph_count, FONT_GLYPH_COUNT);
	struct { const char *name; int W, H, lossless; } layouts[] = {
		{"normal", 1000, 800, 0}, {"wide", 1600, 900, 0}, {"lossless", 1600, 900, 1}, {"narrow", 700, 600, 0},
	};
	struct { const char *name; int crop_x, crop_w; float pps; } views[] = {
		{"3 minutes", 0, 18000, 100.f}, {"10 minutes", 0, 60000, 100.f}, {"10 s", 0, 1001, 100.f},
		{"an hour", 0, 360001, 100.f}, {"2.5 s from 37.3 s", 3730, 251, 100.f}, {"80 ms", 50, 9, 100.f},
		{"a long view at the lowest resolution", 1000, 16000000, 0.01f}, {"a day at 2400 px/s", 0, 207360000, 2400.f},
	};
	for (auto &l : layouts)
		for (auto &v : views)
		{
			const std::string name = std::string(l.name) + ", " + v.name;
			PanelScreen screen(l.W, l.H);
			key.panel_lossless_shown = l.lossless;
			key.several_layers = 1;
			after_res_change(ctrl, text, NULL);
			auto labels = bottom_scale_labels(v.crop_w, v.crop_x, v.pps, font12);
			const int y = bottom_scale_label_y(ctrl, PANEL_CONTROL_COUNT, font12);
			const InkBox tick = ink_of(screen, &font12, 500, bottom_scale_tick_y(), "|");
			for (auto &lab : labels)
			{
				const InkBox b = ink_of(screen, &font12, lab.pos, y, lab.text);
				ASSERT_LT(b.x0, b.x1) << name << ": " << lab.text;
				EXPECT_GE(b.y0, tick.y1) << name << ": " << lab.text << " under its tick";
				for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
				{
					const panel_control_t &c = ctrl[i];
					if (c.sprite && c.x > -500)
					{
						EXPECT_FALSE(b.meets(c.x, c.y, c.x + c.w, c.y + c.h)) << name << ": \"" << lab.text << "\" (" << b.x0 << "-"
							<< b.x1 << ", " << b.y0 << "-" << b.y1 << ") on control " << i << " at (" << c.x << ", " << c.y << ")";
					}
				}
			}
			// the edge labels first, then the grid
			if (l.W >= 1000 && strcmp(v.name, "a long view at the lowest resolution") != 0)
			{
				ASSERT_GE(labels.size(), 5u) << name;
			}
		}
	control_text_free(ctrl, text);
	ctrl = NULL;
	text = NULL;
	font_free(&font12);
	font_free(&font24);
	key.panel_lossless_shown = saved_lossless;
	key.several_layers = saved_several;
	EXPECT_EQ(chdir(fixture_start_dir.c_str()), 0);
}

