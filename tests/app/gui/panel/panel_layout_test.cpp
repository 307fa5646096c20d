// panel_layout_test.cpp: building the panel from its pictures, the button
// sprites, the layout for several window sizes and panel modes, and the
// knobs' texts, which never meet in any layout.
#include "../panel_fixture.h"
#include "app/graphics/image_view.h"
#include "app/io/config.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/key_flags.h"
#include "app/gui/view/pixel_blit.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/shell_seam.h"
#include "app/spectral/analysis_defaults.h"
#include "app/graphics/tools.h"
#include <sys/stat.h>
#include <algorithm>
#include <set>

static const float PI_F = 3.1415927f;

// The panel built in the current folder, freed at the end
struct Panel {
	bitmap_font_t font12{}, font24{};
	panel_control_t *own_ctrl;
	text_slot_t *own_text;
	Panel() { own_ctrl = ctrl = control_text_init(&text, &font12, &font24); own_text = text; }
	~Panel()
	{
		control_text_free(own_ctrl, own_text);
		ctrl = NULL;
		text = NULL;
	}
};

TEST(ControlPanel, BuildsEveryControlFromItsPictures)
{
	PanelFolder gfx;
	Panel panel;
	struct { int index, type, w, h, frame_count, frame, blit_mode, text_count; } cases[] = {
		{CTRL_KNOB_BASE, PANEL_KNOB_BASE, BASE_W, BASE_H, 1, 0, 2, 0},
		{CTRL_VOLUME, PANEL_KNOB, KNOB_W, KNOB_H, KNOB_FRAMES, 96, 10, 10},
		{CTRL_FREQ_SCALE, PANEL_KNOB, KNOB_W, KNOB_H, KNOB_FRAMES, 192, 10, 10},
		{CTRL_PLAY, PANEL_PLAY_BUTTON, BIG, BIG, 4, 0, 2, 1},
		{CTRL_OPEN, PANEL_PUSH_BUTTON, MED, MED, 2, 0, 2, 0},
		{CTRL_QUIT, PANEL_PUSH_BUTTON, MED, MED, 2, 0, 2, 0},
		{CTRL_CORNER, PANEL_PICTURE, CORNER, CORNER, 3, 0, 2, 0},
		{CTRL_CURSOR, PANEL_TOGGLE_BUTTON, SMALL, SMALL, 2, 1, 2, 0},
		{CTRL_RECTANGLE, PANEL_TOGGLE_BUTTON, SMALL, SMALL, 2, 0, 2, 0},
		{CTRL_ROT0, PANEL_PUSH_BUTTON, SMALL, SMALL, 4, 0, 2, 1},
		{CTRL_INVERT, PANEL_TOGGLE_BUTTON, SMALL, SMALL, 4, 0, 2, 2},
		{CTRL_MASK_INVERT, PANEL_PUSH_BUTTON, SMALL, SMALL, 4, 0, 2, 3},
		{CTRL_LOSSLESS, PANEL_PUSH_BUTTON, SMALL, SMALL, 4, 0, 2, 4},
		{CTRL_MAGNET, PANEL_TOGGLE_BUTTON, SMALL, SMALL, 2, 0, 2, 0},
	};
	for (auto &c : cases)
	{
		const panel_control_t &p = ctrl[c.index];
		EXPECT_EQ(p.type, c.type) << c.index;
		EXPECT_EQ(p.w, c.w) << c.index;
		EXPECT_EQ(p.h, c.h) << c.index;
		EXPECT_EQ(p.frame_count, c.frame_count) << c.index;
		EXPECT_NE(p.sprite, nullptr) << c.index;
		EXPECT_EQ(p.frame, c.frame) << c.index;
		EXPECT_EQ(p.drawn_frame, -1) << c.index;
		EXPECT_EQ(p.blit_mode, c.blit_mode) << c.index;
		EXPECT_EQ(p.text_count, c.text_count) << c.index;
	}

	// hit geometry from the templates and the knobs
	EXPECT_EQ(ctrl[CTRL_PLAY].centre_x, 54);
	EXPECT_EQ(ctrl[CTRL_PLAY].hit_radius, 48);
	EXPECT_EQ(ctrl[CTRL_SAVE].centre_y, 28);
	EXPECT_EQ(ctrl[CTRL_MAGNET].hit_radius, 16);
	EXPECT_EQ(ctrl[CTRL_GAMMA].hit_radius, 28);
	EXPECT_EQ(ctrl[CTRL_GAMMA].dead_radius, 10);
	EXPECT_EQ(ctrl[CTRL_CURSOR].value, 1.f);

	for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
	{
		bool locked = i == CTRL_MIN_FREQ || i == CTRL_MAX_FREQ || i == CTRL_TIME_RES || i == CTRL_FREQ_SCALE ||
			(i >= CTRL_ROT0 && i <= CTRL_FLIP);
		EXPECT_EQ(ctrl[i].lossless_locked, locked) << i;
	}
	EXPECT_EQ(ctrl[CTRL_TIME_RES].redraw_all, 1);
	EXPECT_EQ(ctrl[CTRL_GAMMA].redraw_all, 0);
}

TEST(ControlPanel, KnobsStartWithTheirTexts)
{
	PanelFolder gfx(0);
	float saved_w = tools.tool_width, saved_i = tools.tool_intensity;
	tools.tool_width = 45.f;
	tools.tool_intensity = -1.f;	// no stored intensity: the middle of the knob
	Panel panel;
	struct { int knob, slot; const char *text; } cases[] = {
		{CTRL_VOLUME, 9, "0.0"}, {CTRL_VOLUME, 8, "Volume"}, {CTRL_VOLUME, 7, "dB"}, {CTRL_VOLUME, 0, "-30"},
		{CTRL_GAMMA, 9, "1 : 1"}, {CTRL_GAMMA, 7, "Gamma"}, {CTRL_GAMMA, 8, ""}, {CTRL_GAMMA, 6, "1:16"},
		{CTRL_FREQ_SCALE, 9, "LOG"}, {CTRL_FREQ_SCALE, 7, "Frequency scale"},
		{CTRL_TIME_RES, 4, "200"}, {CTRL_TIME_RES, 7, "pixels/second"},
		{CTRL_SPRAY_WIDTH, 9, "45"}, {CTRL_TOOL_INTENSITY, 9, "25.0%"}, {CTRL_TOOL_INTENSITY, 7, "%"},
		{CTRL_MIN_FREQ, 5, "7 k"}, {CTRL_LAYER_INTENSITY, 9, "0.0"},
	};
	for (auto &c : cases)
		EXPECT_STREQ(ctrl[c.knob].texts[c.slot].text, c.text) << "knob " << c.knob << " slot " << c.slot;
	// the analysis knobs show the preferences' values
	EXPECT_NEAR(ctrl[CTRL_MIN_FREQ].value, MIN_FREQ, 0.01);
	EXPECT_NEAR(ctrl[CTRL_MAX_FREQ].value, MAX_FREQ, 0.5);
	EXPECT_NEAR(ctrl[CTRL_TIME_RES].value, ANAL_PPS, 0.01);
	EXPECT_NEAR(ctrl[CTRL_TOOL_INTENSITY].angle, 0.75f * PI_F, 1e-6);

	struct { int index, slot; const char *text; } buttons[] = {
		{CTRL_PLAY, 0, "Play"}, {CTRL_ROT90, 0, "90\xb0"}, {CTRL_FLIP, 1, "Horizontal flip"},
		{CTRL_HELP, 0, "?"}, {CTRL_MASK_INVERT, 2, "Invert"}, {CTRL_LOSSLESS, 1, "Lossless"}, {CTRL_LOSSLESS, 3, ""},
	};
	for (auto &c : buttons)
		EXPECT_STREQ(ctrl[c.index].texts[c.slot].text, c.text) << c.index;
	EXPECT_EQ(ctrl[CTRL_HELP].texts[0].font, &panel.font24);
	EXPECT_EQ(ctrl[CTRL_HELP].texts[1].font, &panel.font12);
	EXPECT_EQ(ctrl[CTRL_PLAY].texts[0].font, &panel.font24);

	struct { int slot, flags; bitmap_font_t *font; const char *text; } free_slots[] = {
		{TEXT_OPEN_LABEL, TEXT_LEFT, &panel.font24, "Open"}, {TEXT_QUIT_LABEL, TEXT_LEFT, &panel.font24, "Quit"},
		{TEXT_STATUS, TEXT_LEFT | TEXT_ERASE, &panel.font12, "Miravolantex 1.11.2"},
		{TEXT_TITLE, 0, &panel.font24, "Miravolantex 1.11.2"}, {TEXT_STATUS2, TEXT_ERASE, &panel.font12, ""},
		{TEXT_ROTATION, 0, &panel.font12, "Rotation"},
	};
	for (auto &c : free_slots)
	{
		EXPECT_EQ(text[c.slot].flags, c.flags) << c.slot;
		EXPECT_EQ(text[c.slot].font, c.font) << c.slot;
		EXPECT_STREQ(text[c.slot].text, c.text) << c.slot;
	}
	tools.tool_width = saved_w;
	tools.tool_intensity = saved_i;
}

TEST(ControlPanel, MissingPicturesLeaveControlsWithoutSprites)
{
	PanelFolder gfx(0);
	Panel panel;
	for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
	{
		EXPECT_EQ(ctrl[i].sprite, nullptr) << i;
		EXPECT_EQ(ctrl[i].frame_count, 0) << i;
	}
	// the knobs still work with their values
	EXPECT_STREQ(ctrl[CTRL_GAMMA].texts[KNOB_VALUE_SLOT].text, "1 : 1");
	EXPECT_EQ(ctrl[CTRL_GAMMA].frame, 0);
}

TEST(ControlPanel, AKnobAnimationOfTheWrongHeightIsReportedAndLeftOut)
{
	PanelFolder gfx(1, KNOB_H * KNOB_FRAMES - 7);
	testing::internal::CaptureStderr();
	Panel panel;
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("gfx/knob_anim.png"), std::string::npos) << err;
	for (int i = CTRL_VOLUME; i <= CTRL_TOOL_INTENSITY; i++)
	{
		EXPECT_EQ(ctrl[i].sprite, nullptr) << i;
		EXPECT_EQ(ctrl[i].frame_count, 0) << i;
	}
	EXPECT_NE(ctrl[CTRL_KNOB_BASE].sprite, nullptr);
	EXPECT_NE(ctrl[CTRL_PLAY].sprite, nullptr);
}

TEST(ControlPanel, ButtonSpriteInksTheIconIntoTheTemplate)
{
	// a 3 x 2 template: up, pressed, ink of up, ink of pressed
	const int tw = 3, th = 2;
	uint8 *frames = (uint8 *) malloc(4 * tw * th * 4);
	for (int f = 0; f < 4; f++)
		for (int i = 0; i < tw * th; i++)
		{
			uint8 *p = &frames[(f * tw * th + i) * 4];
			p[0] = (uint8) (40 * f + 20);
			p[1] = (uint8) (200 - 30 * f);
			p[2] = (uint8) (100 + i);
			p[3] = (uint8) (7 + f);
		}
	panel_control_t tmpl{};
	tmpl.sprite = frames;
	tmpl.w = tw;
	tmpl.h = th;
	tmpl.frame_count = 4;
	tmpl.centre_x = 5;
	tmpl.centre_y = 6;
	tmpl.hit_radius = 7;

	// an icon larger than the button: only its top-left 3 x 2 counts
	const int iw = 5, ih = 4;
	uint8 *icon = (uint8 *) malloc(iw * ih);
	for (int i = 0; i < iw * ih; i++)
		icon[i] = (uint8) (i * 13);
	icon[1] = 255;	// no ink: the background stays
	panel_control_t b{};
	b.w = iw;
	b.h = ih;
	make_button_sprite(&b, icon, tmpl);	// frees icon

	ASSERT_NE(b.sprite, nullptr);
	EXPECT_EQ(b.frame_count, 2);
	EXPECT_EQ(b.w, tw);
	EXPECT_EQ(b.h, th);
	EXPECT_EQ(b.centre_x, 5);
	EXPECT_EQ(b.hit_radius, 7);
	for (int f = 0; f < 2; f++)
		for (int y = 0; y < th; y++)
			for (int x = 0; x < tw; x++)
			{
				int g = y * iw + x == 1 ? 255 : (y * iw + x) * 13;
				const uint8 *bg = &frames[(f * tw * th + y * tw + x) * 4], *ink = &frames[((f + 2) * tw * th + y * tw + x) * 4];
				const uint8 *out = &b.sprite[(f * tw * th + y * tw + x) * 4];
				for (int c = 0; c < 3; c++)
				{
					int want = g == 255 ? bg[c] : ink[c] * (255 - g) / 256 + bg[c] * g / 256;
					EXPECT_EQ(out[c], want) << "frame " << f << " at " << x << "," << y << " byte " << c;
				}
				EXPECT_EQ(out[3], bg[3]) << "frame " << f << " at " << x << "," << y;
			}
	free(b.sprite);

	// without an icon the button is the template's plain up and pressed frames
	panel_control_t plain{};
	make_button_sprite(&plain, NULL, tmpl);
	ASSERT_NE(plain.sprite, nullptr);
	EXPECT_EQ(memcmp(plain.sprite, frames, 2 * tw * th * 4), 0);
	free(plain.sprite);

	// a template without its ink frames gives no sprite
	tmpl.frame_count = 2;
	panel_control_t none{};
	make_button_sprite(&none, (uint8 *) malloc(4), tmpl);
	EXPECT_EQ(none.sprite, nullptr);
	EXPECT_EQ(none.frame_count, 0);
	free(frames);
}

//==== Layout ====

struct Layout {
	int W, H, lossless, several;
};

// The panel laid out for a window (the saved key slots come back at the end)
struct LaidOut {
	PanelFolder gfx;
	Panel panel;
	PanelScreen screen;
	int saved_lossless = key.panel_lossless_shown, saved_several = key.several_layers;
	explicit LaidOut(Layout l, sound_state_t *s = NULL) : screen(l.W, l.H)
	{
		key.panel_lossless_shown = l.lossless;
		key.several_layers = l.several;
		after_res_change(ctrl, text, s);
	}
	~LaidOut()
	{
		key.panel_lossless_shown = saved_lossless;
		key.several_layers = saved_several;
	}
};

TEST(ControlPanel, LayoutPlacesControlsForTheWindow)
{
	const Layout normal = {1000, 800, 0, 1}, narrow = {871, 700, 0, 1}, just_wider = {872, 700, 0, 1},
		wide = {1400, 900, 0, 1}, almost_wide = {1399, 900, 0, 1}, lossless = {1000, 800, 1, 1}, one_layer = {1000, 800, 0, 0};
	// knobs are KNOB_W wide (x = reference + dx - 20), buttons SMALL (- 10), play BIG
	struct { Layout l; int index, x, y; } cases[] = {
		// normal: reference 530 = 500 + 30
		{normal, CTRL_VOLUME, 630, 548}, {normal, CTRL_MIN_FREQ, 150, 548}, {normal, CTRL_GAMMA, 630, 668},
		{normal, CTRL_LAYER_INTENSITY, 750, 668}, {normal, CTRL_SPRAY_WIDTH, 270, 668},
		{normal, CTRL_FLIP, 490, 678}, {normal, CTRL_MASK_INVERT, 550, 728},
		{normal, CTRL_PLAY, 500, 596}, {normal, CTRL_OPEN, 2, 2}, {normal, CTRL_QUIT, 968, 2},
		{normal, CTRL_SAVE, 945, 745}, {normal, CTRL_CORNER, 984, 784},
		{normal, CTRL_LOSSLESS, 8, 76}, {normal, CTRL_HELP, 8, 506}, {normal, CTRL_SMART_ERASE, 8, 380},
		{normal, CTRL_ROT0, -1000, -1000}, {normal, CTRL_ROT90, -970, -970}, {normal, CTRL_ROT270, -1030, -970},
		// up to 871 pixels the panel stays where an 872-pixel window has it (reference 466)
		{narrow, CTRL_VOLUME, 566, 448}, {just_wider, CTRL_VOLUME, 566, 448},
		{narrow, CTRL_PLAY, 436, 496}, {just_wider, CTRL_PLAY, 436, 496},
		// wide from 1400 pixels: reference W/2, one row of knobs
		{wide, CTRL_VOLUME, 748, 759}, {wide, CTRL_SPRAY_WIDTH, 28, 759}, {wide, CTRL_VISION_MODE, 1097, 819},
		{wide, CTRL_PLAY, 618, 807}, {almost_wide, CTRL_VOLUME, 829, 648},
		// lossless: the analysis knobs and rotation buttons out of the way
		{lossless, CTRL_MIN_FREQ, -1000, -1000}, {lossless, CTRL_FREQ_SCALE, -1000, -1000},
		{lossless, CTRL_VOLUME, 630, 659}, {lossless, CTRL_SPRAY_WIDTH, 150, 659}, {lossless, CTRL_FLIP, 370, 669},
		{lossless, CTRL_PLAY, 500, 707}, {lossless, CTRL_ROT90, -1000, -1000},
		// the Layer intensity knob only with several layers
		{one_layer, CTRL_LAYER_INTENSITY, -1000, -1000}, {one_layer, CTRL_GAMMA, 630, 668},
	};
	for (auto &c : cases)
	{
		LaidOut panel(c.l);
		std::string where = std::to_string(c.l.W) + "x" + std::to_string(c.l.H) + (c.l.lossless ? " lossless" : "") +
			" control " + std::to_string(c.index);
		EXPECT_EQ(ctrl[c.index].x, c.x) << where;
		EXPECT_EQ(ctrl[c.index].y, c.y) << where;
	}
}

TEST(ControlPanel, LayoutPlacesTheTexts)
{
	LaidOut panel({1000, 800, 0, 1});
	const panel_control_t &vol = ctrl[CTRL_VOLUME], &flip = ctrl[CTRL_FLIP], &help = ctrl[CTRL_HELP];
	struct { const text_slot_t &t; int x, y; } cases[] = {
		{vol.texts[0], vol.x + 24, vol.y + 75}, {vol.texts[3], vol.x + 50, vol.y + 3}, {vol.texts[5], vol.x + 87, vol.y + 45},
		{vol.texts[7], vol.x + 20, vol.y + KNOB_H - 10}, {vol.texts[8], vol.x + 20, vol.y + KNOB_H + 2},
		{vol.texts[9], vol.x + 20, vol.y + KNOB_H - 56},
		{ctrl[CTRL_PLAY].texts[0], 530, 652},
		{flip.texts[0], flip.x + 11, flip.y + 5}, {flip.texts[1], flip.x + 11, flip.y + 30},
		{help.texts[0], help.x + 11, help.y}, {ctrl[CTRL_MASK_INVERT].texts[2], ctrl[CTRL_MASK_INVERT].x + 11, ctrl[CTRL_MASK_INVERT].y + 42},
		{ctrl[CTRL_LOSSLESS].texts[1], 18, 106}, {ctrl[CTRL_LOSSLESS].texts[2], 19, 81}, {ctrl[CTRL_LOSSLESS].texts[3], 500, 28},
		{text[TEXT_OPEN_LABEL], 58, 18}, {text[TEXT_SAVE_LABEL], 884, 748}, {text[TEXT_QUIT_LABEL], 894, 18},
		{text[TEXT_STATUS], 2, 785}, {text[TEXT_TITLE], 500, 4}, {text[TEXT_STATUS2], 500, 785},
		{text[TEXT_ROTATION], -990, -910},
	};
	int i = 0;
	for (auto &c : cases)
	{
		EXPECT_EQ(c.t.x, c.x) << "case " << i;
		EXPECT_EQ(c.t.y, c.y) << "case " << i;
		i++;
	}
	EXPECT_EQ(MARGIN_Y, 280);
	LaidOut wide({1600, 1000, 0, 1});
	EXPECT_EQ(MARGIN_Y, 169);
	EXPECT_EQ(ctrl[CTRL_PLAY].texts[0].y, 963);	// fonts without cells here: the real ones are below
}

// A document image with the locks the layout takes
struct LayoutDoc {
	image_state_t img{};
	sound_state_t snd{};
	LayoutDoc()
	{
		ks_mutex_init(&img.display_mutex);
		ks_mutex_init(&img.flip_mutex);
		snd.img = &img;
	}
	~LayoutDoc()
	{
		free(img.display);
		ks_mutex_destroy(&img.display_mutex);
		ks_mutex_destroy(&img.flip_mutex);
	}
};

TEST(ControlPanel, ImageAreaIsNeverEmpty)
{
	int saved_wave = image_view.WAVEFORM_H;
	struct { int W, H, wave, lossless, x, y, w, h; } cases[] = {
		{1000, 800, 55, 0, 120, 102, 820, 418},
		{1000, 800, 55, 1, 120, 102, 820, 529},
		{1920, 1080, 55, 0, 120, 102, 1740, 809},	// the wide layout
		{150, 300, 55, 0, 120, 102, 1, 1},		// narrower than the panel's margins, shorter than the panel
		{181, 430, 55, 0, 120, 102, 1, 48},
		{1920, 1080, 2000, 0, 120, 2047, 1740, 1},	// a waveform strip taller than the window
	};
	for (auto &c : cases)
	{
		image_view.WAVEFORM_H = c.wave;
		LayoutDoc doc;
		LaidOut panel({c.W, c.H, c.lossless, 0}, &doc.snd);
		std::string where = std::to_string(c.W) + "x" + std::to_string(c.H) + " waveform " + std::to_string(c.wave);
		EXPECT_EQ(doc.img.screen_x, c.x) << where;
		EXPECT_EQ(doc.img.screen_y, c.y) << where;
		EXPECT_EQ(doc.img.display_w, c.w) << where;
		EXPECT_EQ(doc.img.display_h, c.h) << where;
	}
	image_view.WAVEFORM_H = saved_wave;
}

TEST(ControlPanel, AResizeDropsTheViewOfTheOldSizeAndRedrawsTheImage)
{
	LayoutDoc doc;
	static sound_state_t *redrawn;
	redrawn = NULL;
	shell_seam.image_redraw = [](sound_state_t *s, int) { redrawn = s; };
	{
		LaidOut panel({1000, 800, 0, 0}, &doc.snd);
		EXPECT_EQ(redrawn, &doc.snd);
		// a view of the laid-out size stays through another layout of the same size
		doc.img.display = (uint8 *) calloc((size_t) doc.img.display_w * doc.img.display_h, 4);
		uint8 *view = doc.img.display;
		after_res_change(ctrl, text, &doc.snd);
		EXPECT_EQ(doc.img.display, view);
		// a larger window: the old view is too small to be blitted at the new size
		SCRN_W = 1200;
		after_res_change(ctrl, text, &doc.snd);
		EXPECT_EQ(doc.img.display, nullptr);
		EXPECT_EQ(doc.img.display_w, 1020);
	}
	shell_seam = default_shell_seam();
}

// A refresh asked (a line run, a load taken in) is redrawn by the frame's
// synthesis_restart after the layout: the layout sizes the view and leaves
// the redraw to it, for each kind of refresh
TEST(ControlPanel, ALayoutWithARefreshAskedLeavesTheRedrawToTheFrame)
{
	LayoutDoc doc;
	static int redraws;
	shell_seam.image_redraw = [](sound_state_t *, int) { redraws++; };
	{
		LaidOut panel({1000, 800, 0, 0}, &doc.snd);
		struct { int refresh, width, redraws; } cases[] = {{0, 1100, 1}, {1, 1200, 0}, {2, 1300, 0}, {3, 1000, 0}};
		for (auto &c : cases)
		{
			redraws = 0;
			doc.img.refresh = c.refresh;
			doc.img.display = (uint8 *) calloc((size_t) doc.img.display_w * doc.img.display_h, 4);
			SCRN_W = c.width;
			after_res_change(ctrl, text, &doc.snd);
			EXPECT_EQ(redraws, c.redraws) << "refresh " << c.refresh;
			EXPECT_EQ(doc.img.display, nullptr) << "refresh " << c.refresh;	// the old size's view is dropped all the same
			EXPECT_EQ(doc.img.display_w, c.width - 180) << "refresh " << c.refresh;
		}
		doc.img.refresh = 0;
	}
	shell_seam = default_shell_seam();
}

TEST(ControlPanel, ImageRectFramesTheImageArea)
{
	int saved_wave = image_view.WAVEFORM_H, saved_margin = MARGIN_Y;
	image_view.WAVEFORM_H = 55;
	MARGIN_Y = 280;
	PanelScreen screen(400, 600);
	image_rect(screen.pixels.data());
	// from (119, 101) to (340, 320) in palette colour 2 (150), nothing around it
	struct { int x, y, grey; } cases[] = {
		{119, 101, 150}, {340, 101, 150}, {119, 320, 150}, {340, 320, 150}, {200, 101, 150}, {119, 200, 150},
		{120, 102, 0}, {118, 101, 0}, {341, 101, 0}, {119, 100, 0}, {119, 321, 0}, {200, 200, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(screen.at(c.x, c.y)[0], c.grey) << c.x << "," << c.y;
	// a window too small for the frame draws what fits and nothing outside
	PanelScreen tiny(100, 80);
	image_rect(tiny.pixels.data());
	MARGIN_Y = saved_margin;
	image_view.WAVEFORM_H = saved_wave;
}

TEST(ControlPanel, TheProgramsPicturesGiveEveryControlItsSprite)
{
	ASSERT_EQ(chdir(MIRAVOLANTEX_SOURCE_DIR), 0);
	testing::internal::CaptureStderr();
	{
		Panel panel;
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err, "");
		for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
		{
			EXPECT_NE(ctrl[i].sprite, nullptr) << i;
			EXPECT_GT(ctrl[i].w, 0) << i;
		}
		EXPECT_EQ(ctrl[CTRL_VOLUME].frame_count, KNOB_FRAMES);
		EXPECT_EQ(ctrl[CTRL_PLAY].frame_count, 4);
		EXPECT_EQ(ctrl[CTRL_CORNER].frame_count, 3);
	}
	EXPECT_EQ(chdir(fixture_start_dir.c_str()), 0);
}

//==== The knobs' texts ====

// The box of a text's ink as the window shows it: the slot drawn alone on a
// white screen, then the rows and columns its ink reached (x1, y1 past the end)
struct InkBox {
	int x0, y0, x1, y1;
	bool empty() const { return x1 <= x0; }
	// closer than gap pixels of background (0: sharing a row and a column)
	bool near(const InkBox &o, int gap) const { return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap; }
};

static InkBox ink_box(PanelScreen &screen, text_slot_t slot)
{
	std::fill(screen.pixels.begin(), screen.pixels.end(), 255);
	std::vector<char> drawn(TEXT_SLOT_BYTES, 0);
	slot.drawn_text = drawn.data();
	blit_text(&slot, screen.pixels.data(), 0, 0, 0);
	// the ink lies within a few cells of the slot's anchor
	InkBox b = {SCRN_W, SCRN_H, 0, 0};
	const int w = text_width(slot.text, *slot.font);
	for (int y = std::max(0, slot.y - 8); y < std::min(SCRN_H, slot.y + 3 * slot.font->h); y++)
		for (int x = std::max(0, slot.x - w - 8); x < std::min(SCRN_W, slot.x + w + 8); x++)
			if (screen.at(x, y)[0] != 255)
			{
				b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
				b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
			}
	return b;
}

// The program's fonts and pictures, as the window has them
struct RealPanel {
	bitmap_font_t font12{}, font24{};
	int saved_lossless = key.panel_lossless_shown, saved_several = key.several_layers;
	RealPanel()
	{
		EXPECT_EQ(chdir(MIRAVOLANTEX_SOURCE_DIR), 0);
		font_load(&font12, "gfx/font/font12.png", "gfx/font/font12_limits.png", -5);
		font_load(&font24, "gfx/font/font24.png", "gfx/font/font24_limits.png", -11);
		ctrl = control_text_init(&text, &font12, &font24);
	}
	~RealPanel()
	{
		control_text_free(ctrl, text);
		ctrl = NULL;
		text = NULL;
		font_free(&font12);
		font_free(&font24);
		key.panel_lossless_shown = saved_lossless;
		key.several_layers = saved_several;
		EXPECT_EQ(chdir(fixture_start_dir.c_str()), 0);
	}
};

// The texts of two knobs keep a space between them, so that the ticks facing
// each other across the gap read as two ("+20" of Volume, "4:1" of Gamma), and
// the texts of one knob don't overlap. A knob's unit and label are the two
// lines of one caption, 12 pixels apart, where a descender may reach the row
// of the next line's capitals: that pair is left out.
TEST(ControlPanel, KnobTextsKeepApart)
{
	const int gap = 4;	// pixels of background between two knobs' texts, about a space
	const int unit_slot = 7, label_slot = 8;	// the caption's lines, under the knob
	RealPanel panel;
	ASSERT_EQ(panel.font12.glyph_count, FONT_GLYPH_COUNT);
	struct { const char *name; int W, H, lossless; } layouts[] = {
		{"normal", 1000, 800, 0}, {"wide", 1600, 900, 0}, {"lossless", 1000, 800, 1}, {"lossless, wide window", 1600, 900, 1},
	};
	// the value texts at both ends and in the middle, the widest they get
	const float angles[] = {0.f, 0.75f * PI_F, 1.5f * PI_F};
	for (auto &l : layouts)
		for (float a : angles)
		{
			PanelScreen screen(l.W, l.H);
			key.panel_lossless_shown = l.lossless;
			key.several_layers = 1;
			after_res_change(ctrl, text, NULL);
			struct Label { int knob, slot; InkBox box; };
			std::vector<Label> labels;
			for (int i = CTRL_VOLUME; i <= CTRL_TOOL_INTENSITY; i++)
			{
				panel_control_t &k = ctrl[i];
				if (k.x < -500)
					continue;	// hidden in this layout
				k.angle = a;
				k.value = (float) angle_to_value(i, NULL, a);
				knob_value_print(i, k);
				for (int j = 0; j < k.text_count; j++)
				{
					InkBox b = ink_box(screen, k.texts[j]);
					if (!b.empty())
						labels.push_back({i, j, b});
				}
			}
			ASSERT_GE(labels.size(), 40u) << l.name;
			for (size_t m = 0; m < labels.size(); m++)
				for (size_t n = m + 1; n < labels.size(); n++)
				{
					const Label &p = labels[m], &q = labels[n];
					bool caption = p.knob == q.knob && p.slot == unit_slot && q.slot == label_slot;
					if (caption)
						continue;
					bool apart = !p.box.near(q.box, p.knob == q.knob ? 0 : gap);
					EXPECT_TRUE(apart) << l.name << ", knobs at " << a << " rad: knob " << p.knob << " \""
						<< ctrl[p.knob].texts[p.slot].text << "\" (" << p.box.x0 << "-" << p.box.x1 << ", " << p.box.y0 << "-" << p.box.y1
						<< ") and knob " << q.knob << " \"" << ctrl[q.knob].texts[q.slot].text << "\" (" << q.box.x0 << "-" << q.box.x1
						<< ", " << q.box.y0 << "-" << q.box.y1 << ")";
				}
		}
}

// The status lines are drawn whole: the last row of a cell, where the
// descenders and the underscore are, is inside the window
TEST(ControlPanel, StatusLinesShowTheirDescenders)
{
	RealPanel panel;
	ASSERT_EQ(panel.font12.glyph_count, FONT_GLYPH_COUNT);
	for (int H : {800, 900, 333})
	{
		PanelScreen screen(1000, H);
		after_res_change(ctrl, text, NULL);
		for (int slot : {TEXT_STATUS, TEXT_STATUS2})
		{
			text_slot_t s = text[slot];
			EXPECT_LE(s.y + s.font->h, H) << "slot " << slot << ", window height " << H;
			char line[] = "huge_dims.png";
			s.text = line;
			// the underscore's ink reaches the cell's last row, and so must the drawing
			InkBox box = ink_box(screen, s);
			EXPECT_EQ(box.y1, s.y + s.font->h) << "slot " << slot << ", window height " << H << ": the underscore is cut off";
		}
	}
}

// What the real panel puts on the screen at a size and in a mode: each visible
// control's sprite rectangle and each text's ink, named for the messages
struct PanelPiece { std::string name; InkBox box; int control; };

static std::vector<PanelPiece> panel_pieces(PanelScreen &screen)
{
	std::vector<PanelPiece> v;
	for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
	{
		const panel_control_t &c = ctrl[i];
		if (c.x < -500 || c.type == PANEL_KNOB_BASE || c.type == PANEL_PICTURE)
			continue;
		// the sprites have transparent margins: a control is where it reacts
		const int cx = c.x + c.centre_x, cy = c.y + c.centre_y, r = c.hit_radius;
		v.push_back({"control " + std::to_string(i), {cx - r, cy - r, cx + r, cy + r}, i});
		for (int j = 0; j < c.text_count; j++)
		{
			InkBox b = ink_box(screen, c.texts[j]);
			if (!b.empty())
				v.push_back({"control " + std::to_string(i) + " \"" + c.texts[j].text + "\"", b, i});
		}
	}
	for (int j = 0; j < PANEL_FREE_TEXT_COUNT; j++)
	{
		if (j == TEXT_TITLE || j == TEXT_ROTATION)
			continue;	// the big title sits above the image; the rotation caption is off-screen
		InkBox b = ink_box(screen, text[j]);
		if (!b.empty())
			v.push_back({std::string("text \"") + text[j].text + "\"", b, -1 - j});
	}
	return v;
}

// The pairs of pieces drawn over one another, by name
static std::set<std::string> panel_clashes(const std::vector<PanelPiece> &p)
{
	std::set<std::string> out;
	for (size_t i = 0; i < p.size(); i++)
		for (size_t j = i + 1; j < p.size(); j++)
			if ((p[i].control != p[j].control || p[i].control < 0) && p[i].box.near(p[j].box, 0))
				out.insert(p[i].name + " and " + p[j].name);
	return out;
}

// At the smallest panel, in every layout, nothing of the panel is drawn over
// anything it stays clear of in a roomy window, nor outside the window, nor
// over the image area, which keeps room for its frequency labels
TEST(ControlPanel, TheSmallestPanelHasEverythingApart)
{
	RealPanel panel;
	ASSERT_EQ(panel.font12.glyph_count, FONT_GLYPH_COUNT);
	struct { const char *name; int lossless, several; } modes[] = {
		{"normal", 0, 0}, {"normal, several layers", 0, 1}, {"lossless", 1, 0}, {"lossless, several layers", 1, 1},
	};
	const char *status = "File 'a_rather_long_name_jpg.wav' ends early: read 0.21 s of 3.00 s";
	for (auto &m : modes)
	{
		key.panel_lossless_shown = m.lossless;
		key.several_layers = m.several;
		// the pieces that touch by design (a button's label beside it) touch in a
		// roomy window too, one size short of the wide layout
		std::set<std::string> roomy;
		{
			PanelScreen screen(1399, 1200);
			after_res_change(ctrl, text, NULL);
			snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "%s", status);
			roomy = panel_clashes(panel_pieces(screen));
		}
		// the least width of the mode: the lossless layout's with several layers is its own
		EXPECT_EQ(panel_min_w(), m.lossless && m.several ? (int) PANEL_MIN_W_LOSSLESS_LAYERS : (int) PANEL_MIN_W) << m.name;
		PanelScreen screen(panel_min_w(), PANEL_MIN_H);
		after_res_change(ctrl, text, NULL);
		snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "%s", status);
		const image_area_t a = image_area(SCRN_W, SCRN_H, MARGIN_Y);
		EXPECT_GE(a.h, PANEL_MIN_IMAGE_H) << m.name;
		std::vector<PanelPiece> p = panel_pieces(screen);
		ASSERT_GT(p.size(), 40u) << m.name;
		for (const PanelPiece &piece : p)
		{
			const InkBox &b = piece.box;
			EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= SCRN_W && b.y1 <= SCRN_H) << m.name << ": " << piece.name
				<< " (" << b.x0 << "-" << b.x1 << ", " << b.y0 << "-" << b.y1 << ") leaves the window";
			bool in_image = b.x0 < a.x + a.w && b.x1 > a.x && b.y0 < a.y + a.h && b.y1 > a.y;
			EXPECT_FALSE(in_image) << m.name << ": " << piece.name << " is drawn over the image area";
		}
		for (const std::string &c : panel_clashes(p))
			EXPECT_TRUE(roomy.count(c)) << m.name << ": " << c << " are drawn over one another";
	}
}

// In the layouts that put "Play" at the window's foot its ink keeps off the
// status lines': its descender is never drawn over their text
TEST(ControlPanel, PlayTextStaysAboveTheStatusLine)
{
	RealPanel panel;
	struct { const char *name; int W, H, lossless; } layouts[] = {
		{"lossless", 1000, 800, 1}, {"wide", 1600, 1000, 0}, {"lossless, wide window", 1600, 900, 1}, {"normal", 1000, 800, 0},
	};
	for (auto &l : layouts)
	{
		PanelScreen screen(l.W, l.H);
		key.panel_lossless_shown = l.lossless;
		after_res_change(ctrl, text, NULL);
		text_slot_t play = ctrl[CTRL_PLAY].texts[0], status = text[TEXT_STATUS2], left = text[TEXT_STATUS];
		play.text = (char *) "Play";
		// a status text as wide as the window, tall letters and descenders
		std::string line(l.W / 8, 'M');
		status.text = left.text = (char *) line.c_str();
		InkBox p = ink_box(screen, play), st = ink_box(screen, status), lt = ink_box(screen, left);
		ASSERT_FALSE(p.empty()) << l.name;
		EXPECT_FALSE(p.near(st, 1)) << l.name << ": Play's ink ends at row " << p.y1 << ", the status line's begins at " << st.y0;
		EXPECT_FALSE(p.near(lt, 1)) << l.name << ": Play's ink ends at row " << p.y1 << ", the status line's begins at " << lt.y0;
	}
}

// A status text too long for the status line (the full disk's notice) is cut
// at the first panel piece on its rows, "Mask Invert" in the normal layout:
// its ink meets nothing of the panel, it stays a start of the text and ends in
// "...". A text that fits is drawn whole.
TEST(ControlPanel, ALongStatusTextIsCutBeforeThePanel)
{
	RealPanel panel;
	ASSERT_EQ(panel.font12.glyph_count, FONT_GLYPH_COUNT);
	const std::string full = "The history can't be written (No space left on device): recording has stopped, "
		"later edits can't be replayed. Free disk space, save with File > Save, reopen to record again";
	struct { const char *name; int W, H, lossless, several; } layouts[] = {
		{"normal", 1280, 777, 0, 0}, {"normal, small", 1000, 600, 0, 0}, {"wide", 1600, 900, 0, 0},
		{"lossless", 1000, 800, 1, 0}, {"lossless, several layers", PANEL_MIN_W_LOSSLESS_LAYERS, 700, 1, 1},
		{"smallest", PANEL_MIN_W, PANEL_MIN_H, 0, 0},
	};
	for (auto &l : layouts)
	{
		key.panel_lossless_shown = l.lossless;
		key.several_layers = l.several;
		PanelScreen screen(l.W, l.H);
		after_res_change(ctrl, text, NULL);
		text[TEXT_STATUS].text[0] = 0;
		std::vector<PanelPiece> pieces = panel_pieces(screen);
		snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "%s", full.c_str());
		status_line_fit(&text[TEXT_STATUS]);
		const std::string shown = text[TEXT_STATUS].text;
		ASSERT_GE(shown.size(), 3u) << l.name;
		if (shown != full)
		{
			EXPECT_EQ(shown.substr(shown.size() - 3), "...") << l.name << ": " << shown;
			EXPECT_EQ(full.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << l.name << ": " << shown;
		}
		InkBox st = ink_box(screen, text[TEXT_STATUS]);
		EXPECT_LE(st.x1, SCRN_W) << l.name;
		for (const PanelPiece &p : pieces)
			EXPECT_FALSE(st.near(p.box, 1)) << l.name << ": \"" << shown << "\" (" << st.x0 << "-" << st.x1 << ", " << st.y0
				<< "-" << st.y1 << ") is drawn over " << p.name << " (" << p.box.x0 << "-" << p.box.x1 << ", " << p.box.y0 << "-" << p.box.y1 << ")";
		snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "%s", "Saved");
		status_line_fit(&text[TEXT_STATUS]);
		EXPECT_STREQ(text[TEXT_STATUS].text, "Saved") << l.name;
	}
}
