// waveform_strip_test.cpp: the strip of known images: silence, one loud row,
// the envelope of a tone that swells, a 1-pixel image, a resize, and the
// thread's handle taken over by the next start.
#include "../panel_fixture.h"
#include "app/gui/view/image_display.h"
#include "app/gui/view/waveform_strip.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include <limits>

// Three bands and a background: rainbow pixels 0..2 are bands 2..0, pixel 3 the background
struct StripDoc {
	AppDoc d;
	PanelScreen screen{400, 300};
	uint8 colours[16] = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 10, 20, 30, 255};
	image_state_t saved{};
	int saved_wave = image_view.WAVEFORM_H;

	StripDoc(int w, int h, float base = 1.f)
	{
		saved.pic = rainbow.pic;
		saved.pic_w = rainbow.pic_w;
		saved.pic_h = rainbow.pic_h;
		rainbow.pic = colours;
		rainbow.pic_w = 4;
		rainbow.pic_h = 1;
		image_view.WAVEFORM_H = 55;
		char line[64];
		snprintf(line, sizeof line, "Dimensions %d px x %d px", w, h);
		d.run(line);
		d.s.logbase = base;
		d.img.display_w = w;
		d.img.display_h = 50;
		change_zoom_mv(&d.img, 1, 1, w * .5f, h * .5f);
	}
	~StripDoc()
	{
		rainbow.pic = saved.pic;
		rainbow.pic_w = saved.pic_w;
		rainbow.pic_h = saved.pic_h;
		image_view.WAVEFORM_H = saved_wave;
	}
	float &comp(int x, int y) { return d.img.composite[y][x]; }
	const uint8 *at(int x, int y) const { return &strip.load()[((size_t) y * d.img.strip_w + x) * 4]; }
	bool is(int x, int y, int colour) const
	{
		const uint8 *p = at(x, y), *c = &colours[colour * 4];
		return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
	}
	// rows from the middle up (and down) in the colour at column x
	int rows_of(int x, int colour) const
	{
		int n = 0;
		for (int y = image_view.WAVEFORM_H / 2; y >= 0; y--)
			n += is(x, y, colour);
		return n;
	}
};

TEST(WaveformStrip, SilenceIsAllBackground)
{
	StripDoc doc(100, 30);
	ASSERT_NE(waveform_gen(&doc.d.s, 100, image_view.WAVEFORM_H), nullptr);
	EXPECT_EQ(doc.d.img.strip_w, 100);
	for (int y = 0; y < image_view.WAVEFORM_H; y++)
		for (int x = 0; x < 100; x++)
			ASSERT_TRUE(doc.is(x, y, 3)) << x << "," << y;
}

// While the strip does not show what is heard (the live bank being rebuilt,
// processing suspended outside live synthesis) the background is palette
// colour 4, else the rainbow's last pixel
TEST(WaveformStrip, TheBackgroundSaysWhenTheStripIsNotWhatIsHeard)
{
	struct { const char *name; int live, rebuilding, suspended; bool grey; } cases[] = {
		{"playing", 0, 0, 0, false},
		{"suspended", 0, 0, 1, true},
		{"live, bank rebuilding", 1, 1, 0, true},
		{"live, bank ready", 1, 0, 0, false},
		{"live, rebuilding, suspended", 1, 1, 1, false},
		{"live, suspended", 1, 0, 1, false},
	};
	uint8 pal[20] = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255, 77, 88, 99, 255};
	const int saved_live = synthesis_mode().live_on, saved_suspend = sound_flags.suspend_on;
	for (auto &c : cases)
	{
		StripDoc doc(100, 30);
		// the doc's screen puts its own palette back when it goes
		palette.pic = pal, palette.pic_w = 5, palette.pic_h = 1;
		synthesis_set_live(c.live);
		doc.d.s.noise_bank_rebuilding = c.rebuilding;
		sound_flags.suspend_on = c.suspended;
		ASSERT_NE(waveform_gen(&doc.d.s, 100, image_view.WAVEFORM_H), nullptr) << c.name;
		const uint8 *p = doc.at(50, 3);
		if (c.grey)
			EXPECT_TRUE(p[0] == 77 && p[1] == 88 && p[2] == 99) << c.name << ": " << (int) p[0] << "," << (int) p[1] << "," << (int) p[2];
		else
			EXPECT_TRUE(doc.is(50, 3, 3)) << c.name;
		doc.d.s.noise_bank_rebuilding = 0;
	}
	synthesis_set_live(saved_live);
	sound_flags.suspend_on = saved_suspend;
}

TEST(WaveformStrip, OneLoudRowIsOneBandAsHighAsTheStrip)
{
	StripDoc doc(100, 30);
	for (int x = 0; x < 100; x++)
		doc.comp(x, 5) = 1.f;	// rows 0..9 are band 0: rainbow pixel 2
	waveform_gen(&doc.d.s, 100, image_view.WAVEFORM_H);
	const int mid = image_view.WAVEFORM_H / 2;
	for (int x : {0, 37, 99})
	{
		// 27.5 rows of the band's colour each way: 27 whole rows, the last half background
		EXPECT_EQ(doc.rows_of(x, 2), mid) << x;
		EXPECT_FALSE(doc.is(x, 0, 2)) << x;
		for (int i = 0; i <= mid; i++)
			EXPECT_EQ(memcmp(doc.at(x, mid - i), doc.at(x, mid + i), 3), 0) << x << " row " << i;
	}
}

TEST(WaveformStrip, EnvelopeOfASwellingTone)
{
	// one row whose level rises from 0 to 1 across the image: the envelope
	// follows it, from nothing at the left to the strip's height at the right
	StripDoc doc(400, 30);
	for (int x = 0; x < 400; x++)
		doc.comp(x, 15) = x / 399.f;	// band 1: rainbow pixel 1
	waveform_gen(&doc.d.s, 400, image_view.WAVEFORM_H);
	const float half = image_view.WAVEFORM_H / 2 + 0.5f;
	struct { int x; } cases[] = {{0}, {100}, {200}, {300}, {399}};
	for (auto &c : cases)
	{
		const float level = c.x / 399.f;
		EXPECT_NEAR(doc.rows_of(c.x, 1), level * half, 1.5f) << c.x;
	}
	// louder to the right, never the other way
	for (int x = 1; x < 400; x++)
		ASSERT_GE(doc.rows_of(x, 1), doc.rows_of(x - 1, 1)) << x;
}

TEST(WaveformStrip, OnePixelImageOnALogScale)
{
	StripDoc doc(1, 1, 2.f);
	doc.comp(0, 0) = 1.f;
	ASSERT_NE(waveform_gen(&doc.d.s, 20, image_view.WAVEFORM_H), nullptr);
	// the one row falls in the last band (rows h j / n .. h (j + 1) / n - 1) and fills the strip
	EXPECT_TRUE(doc.is(10, image_view.WAVEFORM_H / 2, 0));
	EXPECT_TRUE(doc.is(10, 1, 0));
}

TEST(WaveformStrip, FollowsTheViewWidth)
{
	StripDoc doc(100, 30);
	struct { int w; } widths[] = {{100}, {333}, {64}, {1900}};
	for (auto &c : widths)
	{
		ASSERT_NE(waveform_gen(&doc.d.s, c.w, image_view.WAVEFORM_H), nullptr) << c.w;
		EXPECT_EQ(doc.d.img.strip_w, c.w);
		EXPECT_TRUE(doc.is(c.w - 1, image_view.WAVEFORM_H - 1, 3)) << c.w;
	}
}

TEST(WaveformStrip, NoDocumentKeepsTheStrip)
{
	AppDoc d;
	uint8 *before = strip;
	EXPECT_EQ(waveform_gen(&d.s, 100, 55), before);
}

TEST(WaveformStrip, EachStartTakesOverTheHandle)
{
	StripDoc doc(200, 30);
	for (int x = 0; x < 200; x++)
		doc.comp(x, 25) = 1.f;	// band 2: rainbow pixel 0
	doc.d.img.display_w = 200;
	ks_thread_t handle = 0;
	image_flags.redraw_req = 0;
	for (int i = 0; i < 5; i++)
		ASSERT_EQ(waveform_thread_start(&handle, &doc.d.s), 1);
	ks_thread_join_and_null(&handle);
	// the ones detached while they ran end by themselves
	waveform_threads_wait();
	EXPECT_EQ(image_flags.redraw_req.exchange(0), 1);
	EXPECT_TRUE(doc.is(100, image_view.WAVEFORM_H / 2, 0));
	EXPECT_EQ(doc.d.img.strip_w, 200);
}

// Pixels an operation can leave (below zero, NaN, infinite, a band louder than
// the ones below it) give bands that stay inside the strip: no band is drawn
// outside its rows, and the picture stays mirrored about the middle row
TEST(WaveformStrip, OddPixelsStayInsideTheStrip)
{
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	struct { const char *name; float band0, band1, band2; } cases[] = {
		{"negative", -5.f, 1.f, 0.f},
		{"a high band louder", 0.f, 0.f, 1e30f},
		{"NaN", nan, 1.f, 1.f},
		{"infinite", 1.f, inf, 1.f},
		{"minus infinity", -inf, 0.f, 1.f},
	};
	for (auto &c : cases)
	{
		StripDoc doc(60, 30);
		for (int x = 0; x < 60; x++)
		{
			doc.comp(x, 5) = c.band0;
			doc.comp(x, 15) = c.band1;
			doc.comp(x, 25) = c.band2;
		}
		ASSERT_NE(waveform_gen(&doc.d.s, 60, image_view.WAVEFORM_H), nullptr) << c.name;
		const int mid = image_view.WAVEFORM_H / 2;
		for (int x : {0, 30, 59})
			for (int i = 0; i <= mid; i++)
				ASSERT_EQ(memcmp(doc.at(x, mid - i), doc.at(x, mid + i), 3), 0) << c.name << ", " << x << " row " << i;
	}
}
