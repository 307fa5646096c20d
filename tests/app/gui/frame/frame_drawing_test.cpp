// frame_drawing_test.cpp: the panel drawn into a memory screen buffer: where
// the sprites land, what is redrawn when something changes, the greyed look of
// lossless mode, the texts (kept on a button pressed and let go), and the copy
// that is presented.
#include "../panel_fixture.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/gui/key_flags.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_flags.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/io/file_loading.h"
#include "app/sound/sound_state.h"

// A font whose every glyph but the space is a full-ink 6 x 8 cell
struct SolidFont {
	enum { W = 6, H = 8 };
	bitmap_font_t f{};
	std::vector<uint8> sheet;
	std::vector<int16> bearing, width;
	SolidFont() : sheet((size_t) W * H * FONT_GLYPH_COUNT, 0), bearing(FONT_GLYPH_COUNT, 0), width(FONT_GLYPH_COUNT, W)
	{
		memset(sheet.data(), 255, W * H);	// the space
		f = {W, H, FONT_GLYPH_COUNT, 0, sheet.data(), sheet.data(), bearing.data(), width.data()};
	}
};

// The panel built from the test pictures and laid out in a 1000 x 800 screen
struct DrawnPanel {
	PanelFolder gfx;
	PanelScreen screen;
	SolidFont font12, font24;
	bitmap_font_t none12{}, none24{};
	int saved_lossless = key.panel_lossless_shown, saved_several = key.several_layers;
	int screen_dirty = 1, flip_needed = 0;

	// with_fonts 0: fonts without glyphs, so that only sprites are drawn
	explicit DrawnPanel(int with_fonts = 0, int knob_anim_rows = KNOB_H * KNOB_FRAMES)
		: gfx(1, knob_anim_rows), screen(1000, 800)
	{
		ctrl = with_fonts ? control_text_init(&text, &font12.f, &font24.f) : control_text_init(&text, &none12, &none24);
		key.panel_lossless_shown = 0;
		key.several_layers = 1;
		after_res_change(ctrl, text, NULL);
	}
	~DrawnPanel()
	{
		control_text_free(ctrl, text);
		ctrl = NULL;
		text = NULL;
		key.panel_lossless_shown = saved_lossless;
		key.several_layers = saved_several;
	}
	void draw() { draw_screen(screen.pixels.data(), NULL, &screen_dirty, &flip_needed); }
	// one full redraw, then the flags as the presentation leaves them
	void draw_all()
	{
		screen_dirty = 1;
		draw();
		screen_dirty = flip_needed = 0;
	}
};

static srgb_t multiply(srgb_t d, srgb_t s)
{
	return {(uint8) (d.r * s.r >> 8), (uint8) (d.g * s.g >> 8), (uint8) (d.b * s.b >> 8), d.a};
}

static srgb_t ink_colour(int picture, int frame)	// a full-ink icon pixel on a button frame
{
	srgb_t c = frame_colour(picture, frame + 2);
	return {(uint8) (c.r * 255 / 256), (uint8) (c.g * 255 / 256), (uint8) (c.b * 255 / 256), 255};
}

TEST(FrameDrawing, FullRedrawPutsEverySpriteAtItsPlace)
{
	DrawnPanel p;
	p.draw();
	EXPECT_EQ(p.flip_needed, 1);
	const panel_control_t &vol = ctrl[CTRL_VOLUME];
	ASSERT_EQ(vol.x, 630);
	ASSERT_EQ(vol.frame, 96);
	const srgb_t base = frame_colour(0, 0), grey = {90, 90, 90, 255};
	struct { const char *what; int x, y; srgb_t colour; } cases[] = {
		{"background", 500, 300, grey},
		{"image frame", 119, 101, {150, 150, 150, 255}},
		{"Open, plain part", 2 + MED - 1, 2 + MED - 1, frame_colour(2, 0)},
		{"Open, icon ink", 2, 2, ink_colour(2, 0)},
		{"Quit, icon ink", 968, 2, ink_colour(2, 0)},
		{"Cursor, selected", 8 + SMALL - 1, 128 + SMALL - 1, frame_colour(4, 1)},
		{"Cursor icon on the pressed frame", 8, 128, ink_colour(4, 1)},
		{"Move, up", 8 + SMALL - 1, 170 + SMALL - 1, frame_colour(4, 0)},
		{"Volume knob on its base", 630 + KNOB_W - 1, 548 + KNOB_H - 1, multiply(base, frame_colour(1, 96))},
		{"Volume base beyond the knob", 630 + BASE_W - 1, 548 + BASE_H - 1, base},
		{"Frequency scale knob at its last frame", ctrl[CTRL_FREQ_SCALE].x, ctrl[CTRL_FREQ_SCALE].y, multiply(base, frame_colour(1, 192))},
		{"Play over the base", 500 + BIG - 1, 596 + BIG - 1, frame_colour(3, 0)},
		{"Play icon", 500, 596, ink_colour(3, 0)},
		{"FLIP", 490, 678, frame_colour(4, 0)},
		{"resize corner", 999, 799, frame_colour(5, 0)},
		{"left of the corner", 983, 799, grey},
	};
	for (auto &c : cases)
		EXPECT_TRUE(same_rgb(p.screen.rgb(c.x, c.y), c.colour)) << c.what << ": " << show(p.screen.rgb(c.x, c.y)) << " instead of " << show(c.colour);
}

TEST(FrameDrawing, OnlyWhatChangedIsRedrawn)
{
	DrawnPanel p;
	p.draw_all();
	std::vector<uint8> before = p.screen.pixels;

	// nothing changed: nothing drawn, nothing to present
	p.draw();
	EXPECT_EQ(p.flip_needed, 0);
	EXPECT_EQ(p.screen.pixels, before);

	// the Volume knob turned: its place only
	ctrl[CTRL_VOLUME].frame = 0;
	p.draw();
	EXPECT_EQ(p.flip_needed, 1);
	EXPECT_TRUE(same_rgb(p.screen.rgb(630 + KNOB_W - 1, 548 + KNOB_H - 1), multiply(frame_colour(0, 0), frame_colour(1, 0))));
	for (int y = 0; y < 800; y++)
		for (int x = 0; x < 1000; x++)
		{
			bool in_knob = x >= 630 && x < 630 + BASE_W && y >= 548 && y < 548 + BASE_H;
			if (!in_knob && memcmp(p.screen.at(x, y), &before[((size_t) y * 1000 + x) * 4], 4) != 0)
			{
				ADD_FAILURE() << "pixel " << x << "," << y << " changed";
				return;
			}
		}
}

TEST(FrameDrawing, FramesPastTheEndShowTheLastOne)
{
	DrawnPanel p;
	p.draw_all();
	struct { int frame, shown; } cases[] = {{5000, 192}, {193, 192}, {-3, 0}};
	for (auto &c : cases)
	{
		ctrl[CTRL_VOLUME].frame = c.frame;
		p.draw();
		EXPECT_TRUE(same_rgb(p.screen.rgb(630, 548), multiply(frame_colour(0, 0), frame_colour(1, c.shown)))) << c.frame;
		EXPECT_EQ(ctrl[CTRL_VOLUME].frame, c.frame) << "the control keeps its frame";
	}
	// drawn once: the clamped frame isn't drawn again and again
	p.flip_needed = 0;
	p.draw();
	EXPECT_EQ(p.flip_needed, 0);
}

TEST(FrameDrawing, KnobsWithoutTheirAnimationDrawOnlyTheBase)
{
	DrawnPanel p(0, KNOB_H * KNOB_FRAMES + 1);
	ASSERT_EQ(ctrl[CTRL_VOLUME].sprite, nullptr);
	ctrl[CTRL_VOLUME].frame = 192;
	p.draw();
	// a knob without a sprite has no size: the base sits at the knob's reference
	EXPECT_EQ(ctrl[CTRL_VOLUME].x, 650);
	EXPECT_TRUE(same_rgb(p.screen.rgb(650, 548), frame_colour(0, 0)));
	EXPECT_TRUE(same_rgb(p.screen.rgb(500 + BIG - 1, 596 + BIG - 1), frame_colour(3, 0)));
}

TEST(FrameDrawing, LockedControlsAreGreyedInLosslessMode)
{
	DrawnPanel p;
	int saved = synthesis_mode().lossless_mode;
	synthesis_set_lossless(1);
	p.draw();
	synthesis_set_lossless(saved);

	// the locked Min. frequency knob: base averaged with the background, knob at half strength
	const panel_control_t &k = ctrl[CTRL_MIN_FREQ];
	srgb_t b = frame_colour(0, 0), s = frame_colour(1, k.frame);
	srgb_t base = {(uint8) ((b.r + 90) / 2), (uint8) ((b.g + 90) / 2), (uint8) ((b.b + 90) / 2), 255};
	srgb_t want = {(uint8) (base.r * ((s.r + 255) / 2) >> 8), (uint8) (base.g * ((s.g + 255) / 2) >> 8), (uint8) (base.b * ((s.b + 255) / 2) >> 8), 255};
	EXPECT_TRUE(same_rgb(p.screen.rgb(k.x, k.y), want)) << show(p.screen.rgb(k.x, k.y)) << " instead of " << show(want);
	// the Volume knob isn't locked
	EXPECT_TRUE(same_rgb(p.screen.rgb(630, 548), multiply(b, frame_colour(1, 96))));
	// a locked plain button averages with the background
	srgb_t f = frame_colour(4, 0);
	srgb_t flip = {(uint8) ((f.r + 90) / 2), (uint8) ((f.g + 90) / 2), (uint8) ((f.b + 90) / 2), 255};
	EXPECT_TRUE(same_rgb(p.screen.rgb(490, 678), flip));
}

TEST(FrameDrawing, ChangedKnobTextRedrawsTheKnobUnderIt)
{
	DrawnPanel p(1);
	p.draw_all();
	const int x = 630 + KNOB_W - 1, y = 548 + KNOB_H - 1;	// no text covers this corner of the knob
	srgb_t knob = p.screen.rgb(x, y);
	memset((void *) p.screen.at(x, y), 255, 3);	// something drawn over the knob

	// the value text changes while the angle (the frame) stays
	snprintf(ctrl[CTRL_VOLUME].texts[KNOB_VALUE_SLOT].text, TEXT_SLOT_BYTES, "+0.1");
	p.draw();
	EXPECT_EQ(p.flip_needed, 1);
	EXPECT_TRUE(same_rgb(p.screen.rgb(x, y), knob)) << show(p.screen.rgb(x, y));
	EXPECT_STREQ(ctrl[CTRL_VOLUME].texts[KNOB_VALUE_SLOT].drawn_text, "+0.1");
	EXPECT_EQ(ctrl[CTRL_VOLUME].drawn_frame, ctrl[CTRL_VOLUME].frame);
}

TEST(FrameDrawing, PlayTextChangeRedrawsTheButton)
{
	DrawnPanel p(1);
	p.draw_all();
	sound_state_t snd{};
	snd.paused = 0;	// playing, with the button's frame not yet following
	const int x = 500 + BIG - 1, y = 596;	// the button's top-right corner, under no text
	srgb_t button = p.screen.rgb(x, y);
	memset((void *) p.screen.at(x, y), 255, 3);
	draw_screen(p.screen.pixels.data(), &snd, &p.screen_dirty, &p.flip_needed);
	EXPECT_STREQ(ctrl[CTRL_PLAY].texts[0].drawn_text, "Pause");
	EXPECT_TRUE(same_rgb(p.screen.rgb(x, y), button)) << show(p.screen.rgb(x, y));
}

// A button's sprite drawn again covers the text on it: the text is drawn again
// over it, so a press and its release leave the window as it was
TEST(FrameDrawing, AButtonPressedAndLetGoKeepsItsText)
{
	struct { const char *name; int index; } cases[] = {
		{"Help", CTRL_HELP}, {"FLIP", CTRL_FLIP}, {"INV.", CTRL_INVERT}, {"M.I.", CTRL_MASK_INVERT},
		{"V.M.", CTRL_VISION_MODE}, {"Lossless", CTRL_LOSSLESS},
	};
	for (auto &c : cases)
	{
		DrawnPanel p(1);
		p.draw_all();
		const panel_control_t &b = ctrl[c.index];
		const text_slot_t &t = b.texts[c.index == CTRL_LOSSLESS ? 2 : 0];
		// the text is on the button: some of the sprite's pixels are its ink
		ASSERT_TRUE(same_rgb(p.screen.rgb(t.x, t.y + 1), {0, 0, 0, 255})) << c.name << ": " << show(p.screen.rgb(t.x, t.y + 1));
		std::vector<uint8> before = p.screen.pixels;
		for (int frame : {1, 0})
		{
			ctrl[c.index].frame = frame;
			p.draw();
			EXPECT_EQ(p.flip_needed, 1) << c.name << ", frame " << frame;
			p.flip_needed = 0;
		}
		EXPECT_TRUE(same_rgb(p.screen.rgb(t.x, t.y + 1), {0, 0, 0, 255})) << c.name << ": the text is gone";
		EXPECT_EQ(p.screen.pixels, before) << c.name;
	}
}

TEST(FrameDrawing, TextsAreDrawnAtTheirPlaceAndErasedWhenTheyChange)
{
	DrawnPanel p(1);
	p.draw_all();
	// the status line, left-aligned at (2, a cell above the bottom), in palette colour 0
	const int sy = text[TEXT_STATUS].y;
	EXPECT_EQ(sy, 800 - text[TEXT_STATUS].font->h);
	EXPECT_TRUE(same_rgb(p.screen.rgb(2, sy), {0, 0, 0, 255})) << show(p.screen.rgb(2, sy));
	EXPECT_TRUE(same_rgb(p.screen.rgb(2, sy - 1), {90, 90, 90, 255}));
	EXPECT_STREQ(text[TEXT_STATUS].drawn_text, "Miravolantex 1.11.2");

	// a shorter text: the old ink beyond it is erased
	snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "Dark Spray");
	int past = 2 + 13 * SolidFont::W;	// the old text's '1', past the new text
	p.draw();
	EXPECT_EQ(p.flip_needed, 1);
	EXPECT_TRUE(same_rgb(p.screen.rgb(past, sy), {90, 90, 90, 255})) << show(p.screen.rgb(past, sy));
	EXPECT_TRUE(same_rgb(p.screen.rgb(2, sy), {0, 0, 0, 255}));

	// moved: drawn again at the new place
	p.flip_needed = 0;
	text[TEXT_STATUS].y = 700;
	p.draw();
	EXPECT_EQ(p.flip_needed, 1);
	EXPECT_TRUE(same_rgb(p.screen.rgb(2, 700), {0, 0, 0, 255}));
	EXPECT_EQ(text[TEXT_STATUS].drawn_y, 700);
}

TEST(FrameDrawing, StateTextsFollowPlaybackAndLosslessMode)
{
	DrawnPanel p;
	sound_state_t snd{};
	int saved = synthesis_mode().lossless_mode;
	char saved_name[sizeof input_audio_name];
	memcpy(saved_name, input_audio_name, sizeof saved_name);
	snprintf(input_audio_name, sizeof input_audio_name, "tone.wav");
	struct { int paused, lossless; const char *play, *state, *reference; } cases[] = {
		{1, 0, "Play", "OFF", ""},
		{0, 1, "Pause", "ON", "(Reference audio : tone.wav)"},
		{2, 0, "Pause", "OFF", ""},
	};
	for (auto &c : cases)
	{
		snd.paused = c.paused;
		synthesis_set_lossless(c.lossless);
		update_state_texts(&snd);
		EXPECT_STREQ(ctrl[CTRL_PLAY].texts[0].text, c.play) << c.paused;
		EXPECT_STREQ(ctrl[CTRL_LOSSLESS].texts[2].text, c.state) << c.lossless;
		EXPECT_STREQ(ctrl[CTRL_LOSSLESS].texts[3].text, c.reference) << c.lossless;
	}
	synthesis_set_lossless(saved);
	memcpy(input_audio_name, saved_name, sizeof saved_name);
}

TEST(FrameDrawing, ARedrawRequestRedrawsTheWholeScreen)
{
	DrawnPanel p;
	p.draw_all();
	memset(p.screen.pixels.data(), 7, 4 * 1000);	// the first row spoilt
	image_flags.redraw_req = 1;
	p.draw();
	EXPECT_EQ(image_flags.redraw_req, 0);
	EXPECT_EQ(p.screen_dirty, 1);
	EXPECT_TRUE(same_rgb(p.screen.rgb(500, 0), {90, 90, 90, 255}));
}

TEST(FrameDrawing, PresentingCopiesTheScreenAndClearsTheFlags)
{
	PanelScreen screen(64, 32);
	std::vector<uint8> shown(screen.pixels.size(), 0);
	uint8 *saved = sfb1;
	sfb1 = shown.data();
	for (size_t i = 0; i < screen.pixels.size(); i++)
		screen.pixels[i] = (uint8) i;

	// nothing changed: nothing copied
	int dirty = 0, flip = 0;
	present_frame(NULL, &dirty, &flip, 0);
	EXPECT_EQ(shown[5], 0);

	flip = 1;
	present_frame(NULL, &dirty, &flip, 0);
	EXPECT_EQ(shown, screen.pixels);
	EXPECT_EQ(flip, 0);

	dirty = 1;
	screen.pixels[9] = 1;
	present_frame(NULL, &dirty, &flip, 0);
	EXPECT_EQ(dirty, 0);
	EXPECT_EQ(shown[9], 1);
	sfb1 = saved;
}

// Playback the sound ended by itself (its end, Pause After Current Loop, live
// synthesis off an end) sets paused to 1 from the audio side: the button's
// playing picture (bit 2 of its frame) goes with the "Play" label, and is
// drawn again; a hold while synthesis restarts (2) changes nothing
TEST(FrameDrawing, PlaybackThatStoppedByItselfShowsThePlayButtonStopped)
{
	DrawnPanel d(1);
	static sound_state_t s;
	struct { int paused, before, after; const char *label; } cases[] = {
		{1, 2, 0, "Play"}, {1, 3, 1, "Play"}, {1, 0, 0, "Play"}, {0, 2, 2, "Pause"}, {2, 2, 2, "Pause"},
	};
	for (auto &c : cases)
	{
		d.draw_all();
		s.paused = c.paused;
		ctrl[CTRL_PLAY].frame = ctrl[CTRL_PLAY].drawn_frame = c.before;
		update_state_texts(&s);
		EXPECT_EQ(ctrl[CTRL_PLAY].frame, c.after) << "paused " << c.paused << ", frame " << c.before;
		EXPECT_STREQ(ctrl[CTRL_PLAY].texts[0].text, c.label);
		d.draw();
		if (c.after != c.before)
		{
			EXPECT_EQ(d.flip_needed, 1) << "the button is drawn again";
		}
	}
}
