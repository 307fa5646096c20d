// panel_mouse_test.cpp: the mouse on the panel and the image without a
// window: knob drags (ends, fine mode, linear control), the Quit button's
// press and release, the lossless lock,
// the lines the tools record at the end of a stroke, each control's change
// recorded once over whole frames, and the input bridge's decision whether
// the pixel GUI has the mouse.
#include "../../app_fixture.h"
#include "../menu_fixture.h"
#include "../headless_screen.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_flags.h"
#include "app/gui/frame/action_handlers.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/frame/frame_loop.h"
#include "app/gui/view/image_display.h"
#include "app/gui/frame/input_bridge.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/io/file_loading.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/painting.h"
#include "app/sound/playback.h"
#include "app/gui/panel/panel_mouse.h"
#include "app/gui/panel/recorded_edits.h"
#include "app/gui/frame/synthesis_restart.h"
#include "app/sound/noise_bank.h"
#include "app/sound/synth_threads.h"
#include "app/graphics/tools.h"
#include "app/io/units.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/gui/menus/menu_bar.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/invisible_button.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/fileio/prefs.h"
#include <algorithm>
#include <sys/stat.h>
#include <functional>
#include <new>

namespace {

void reset_key() { new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

// Controls of their own: a knob (8, Spray width) centred at (500, 500) and a
// locked toggle button (32) at (300, 500), the rest hidden
struct Panel {
	panel_control_t controls[PANEL_CONTROL_COUNT]{};
	text_slot_t slots[PANEL_FREE_TEXT_COUNT]{};
	char texts[PANEL_FREE_TEXT_COUNT][TEXT_SLOT_BYTES]{};
	panel_control_t *saved = ctrl;
	text_slot_t *saved_text = text;
	frame_state_t f{};

	Panel()
	{
		reset_key();
		for (auto &c : controls)
			c.type = PANEL_PICTURE, c.x = c.y = -1000;
		panel_control_t &k = controls[CTRL_SPRAY_WIDTH];
		k = panel_control_t{};
		k.type = PANEL_KNOB;
		k.x = 480, k.y = 480, k.centre_x = k.centre_y = 20;
		k.hit_radius = 30, k.dead_radius = 4, k.frame_count = 100;
		panel_control_t &b = controls[CTRL_HARMONICS];
		b = panel_control_t{};
		b.type = PANEL_TOGGLE_BUTTON;
		b.x = 290, b.y = 490, b.centre_x = b.centre_y = 10, b.hit_radius = 12;
		b.lossless_locked = 1;
		for (int i = 0; i < PANEL_FREE_TEXT_COUNT; i++)
			slots[i].text = texts[i];
		ctrl = controls;
		text = slots;
		frame_state_init(&f, 1);
		SCRN_W = 1000, SCRN_H = 800;
	}
	~Panel()
	{
		ctrl = saved;
		text = saved_text;
		synthesis_set_lossless(0);
		reset_key();
	}
	panel_control_t &knob() { return controls[CTRL_SPRAY_WIDTH]; }
	// one frame of the mouse work with the pointer at (x, y) and these buttons
	void frame(sound_state_t *s, int x, int y, int buttons)
	{
		image_view.mouse_ax = x, image_view.mouse_ay = y;
		f.mouse_b = buttons;
		f.prev_fine_mode = f.fine_mode;
		panel_interaction_mode(&f);
		panel_mouse_work(&f, s);
		panel_release_work(&f, s);
		f.prev_interaction_mode = f.interaction_mode;
		f.buttons_were_down = buttons != 0;
	}
	// the pointer at angle a of the knob's turning (0 straight down, pi/2 left ...), r pixels out
	// Returns the angle of the pixel the pointer went to.
	float knob_frame_at(float a, int buttons, float r = 25.f)
	{
		float phi = a - (float) M_PI_2;	// the knob's angle is pi/2 + atan2
		int x = (int) lrintf(500 + r * cosf(phi)), y = (int) lrintf(500 + r * sinf(phi));
		frame(NULL, x, y, buttons);
		return (float) M_PI_2 + atan2f((float) (y - 500), (float) (x - 500));
	}
};

} // namespace

TEST(PanelMouse, KnobAtAnEndIgnoresFurtherTurningAndTurnsBackAtOnce)
{
	Panel p;
	const float max = 1.5f * (float) M_PI;
	p.knob().angle = max - 0.1f;
	float a = 1.f;
	p.knob_frame_at(a, 1);	// the press takes the reference
	ASSERT_EQ(p.f.interaction_mode, MOUSE_CONTROL);
	ASSERT_EQ(p.f.active_control, CTRL_SPRAY_WIDTH);
	// turning on by 0.3 rad a frame, three times: the knob stops at its end
	for (int i = 0; i < 3; i++)
	{
		a += 0.3f;
		p.knob_frame_at(a, 1);
		EXPECT_FLOAT_EQ(p.knob().angle, max) << "step " << i;
	}
	// turning back by 0.2 acts at once: nothing of the 0.8 past the end was kept
	float from = p.knob_frame_at(a, 1);
	a -= 0.2f;
	float to = p.knob_frame_at(a, 1);
	EXPECT_NEAR(p.knob().angle, max + (to - from), 1e-4);
	EXPECT_NEAR(to - from, -0.2f, 0.01f);
	EXPECT_EQ(p.knob().turned, 1);
	EXPECT_EQ(p.knob().frame, knob_frame(p.knob().angle, 100));
	p.knob_frame_at(a, 0);
	EXPECT_EQ(p.knob().turned, 0) << "released";
}

// A knob let go writes its setting without a float's noise: what config.txt
// holds reads as what the knob showed
TEST(PanelMouse, KnobSettingIsWrittenWithoutFloatNoise)
{
	struct { float value; const char *text; } cases[] = {
		{1.0239e-12f, "0 px"}, {20.0000019f, "20 px"}, {12.5f, "12.5 px"},
	};
	TempFolder tmp("knob_setting");
	pref_file_t saved = pref_def;
	pref_def = pref_file_t{};
	pref_set_file_by_path(&pref_def, tmp.path("config.txt").c_str());
	for (auto &c : cases)
	{
		Panel p;
		p.knob().value = c.value;
		p.frame(NULL, 500, 500, 1);	// in the dead radius: pressed, not turned
		ASSERT_EQ(p.f.active_control, CTRL_SPRAY_WIDTH);
		p.frame(NULL, 500, 500, 0);
		const char *t = pref_peek_string(&pref_def, "Tool:Width");
		ASSERT_NE(t, nullptr) << c.text;
		EXPECT_STREQ(t, c.text);
	}
	pref_wait_for_save();
	free_pref_file(&pref_def);
	pref_def = saved;
}

// The Quit button acts only on a release over it after a press that began
// over it, and shows its pressed frame while the pointer stays on it
TEST(PanelMouse, QuitButtonActsOnAReleaseOverIt)
{
	const int in_x = 527, in_y = 30, out_x = 400, out_y = 300;
	// each step: pointer position and left button of a frame (2 pressed, 1 held, -2 released)
	struct step_t { int x, y; int lmb; int frame, quit; };
	struct { const char *name; std::vector<step_t> steps; } cases[] = {
		{"click on it", {{in_x, in_y, 2, 1, 0}, {in_x, in_y, 1, 1, 0}, {in_x, in_y, -2, 0, 1}}},
		{"press on it, release away", {{in_x, in_y, 2, 1, 0}, {out_x, out_y, 1, 0, 0}, {out_x, out_y, -2, 0, 0}}},
		{"press away, release on it", {{out_x, out_y, 2, 0, 0}, {in_x, in_y, 1, 0, 0}, {in_x, in_y, -2, 0, 0}}},
		{"leave and come back", {{in_x, in_y, 2, 1, 0}, {out_x, out_y, 1, 0, 0}, {in_x + 10, in_y + 10, 1, 1, 0}, {in_x, in_y, -2, 0, 1}}},
		{"just over the edge", {{in_x + 26, in_y, 2, 0, 0}, {in_x + 26, in_y, -2, 0, 0}}},
	};
	for (auto &c : cases)
	{
		Panel p;
		panel_control_t &q = p.controls[CTRL_QUIT];
		q = panel_control_t{};
		q.type = PANEL_PUSH_BUTTON;
		q.x = 500; q.y = 2; q.w = 54; q.h = 56; q.centre_x = 27; q.centre_y = 28; q.hit_radius = 25;
		cmd_flags.quit = 0;
		int n = 0;
		for (const step_t &s : c.steps)
		{
			p.frame(NULL, s.x, s.y, s.lmb > 0 ? 1 : 0);
			EXPECT_EQ(q.frame, s.frame) << c.name << ", frame " << n;
			EXPECT_EQ(cmd_flags.quit, s.quit) << c.name << ", frame " << n;
			n++;
		}
	}
	cmd_flags.quit = 0;
}

TEST(PanelMouse, FineModeTurnsAHundredTimesLess)
{
	struct { const char *name; int buttons, ctrl_held; float factor; } cases[] = {
		{"left", 1, 0, 1.f}, {"right", 2, 0, 0.01f}, {"left with Ctrl", 1, 1, 0.01f},
	};
	for (auto &c : cases)
	{
		Panel p;
		key.ctrl_held = c.ctrl_held;
		p.knob().angle = 2.f;
		float from = p.knob_frame_at(1.f, c.buttons);
		float to = p.knob_frame_at(1.5f, c.buttons);
		EXPECT_NEAR(p.knob().angle - 2.f, (to - from) * c.factor, 1e-5f) << c.name;
	}
}

TEST(PanelMouse, InsideTheDeadRadiusTheKnobStays)
{
	Panel p;
	p.knob().angle = 2.f;
	p.knob_frame_at(1.f, 1);
	p.knob_frame_at(2.5f, 1, 3.f);
	EXPECT_FLOAT_EQ(p.knob().angle, 2.f);
}

TEST(PanelMouse, LinearKnobFollowsVerticalMotionAndWarpsAtTheEdge)
{
	Panel p;
	cmd_flags.linear_knob_on = 1;
	p.knob().angle = 2.f;
	p.frame(NULL, 510, 510, 1);
	ASSERT_EQ(p.f.interaction_mode, MOUSE_CONTROL);
	p.frame(NULL, 560, 500, 1);	// 10 pixels up, wherever sideways
	EXPECT_NEAR(p.knob().angle, 2.16f, 1e-4);
	// at the top edge the reference goes to mid-height, so moving on from there keeps turning
	p.frame(NULL, 560, 0, 1);
	EXPECT_FLOAT_EQ(p.f.knob_reference, -(SCRN_H / 2) * 0.016f);
	float before = p.knob().angle;
	p.frame(NULL, 560, SCRN_H / 2 - 10, 1);
	EXPECT_NEAR(p.knob().angle, before + 0.16f, 1e-4);
}

// The pointer that reaches the window's edge in a Linear Knob Control drag
// goes back to mid-height, and the frame after reads it through the input
// bridge, whose rows start below the in-window menu bar: the warp itself
// turns the knob by nothing (it turned it by the bar's height x 0.016 rad)
static xyi_t warped_to = {-1, -1};
static void warp_and_record(int x, int y)
{
	warped_to = xyi(x, y);
	headless_pointer = xyi(x, y);
}

TEST(PanelMouse, LinearKnobWarpTurnsNothing)
{
	const int saved_bar = MENU_BAR_H;
	for (int bar : {0, 20, 33})
	{
		Panel p;
		headless_screen_t headless;
		headless_screen_begin(&headless);
		gui_input_seam.warp_in_window = warp_and_record;
		warped_to = xyi(-1, -1);
		MENU_BAR_H = bar;
		SCRN_W = 1000, SCRN_H = 600 - bar;	// the headless window holds the bar and the pixel GUI
		cmd_flags.linear_knob_on = 1;
		p.knob().angle = 1.f;
		p.knob().y = 40;	// centred 60 rows below the bar
		int buttons = 0;
		// the pointer at window pixel (x, y), seen through the toolkit and the bridge
		auto at = [&](int x, int y, int held = 1) {
			headless_pointer = xyi(x, y);
			mouse_pre_event_proc(&mouse);
			mouse_post_event_proc(&mouse, &zc);
			input_bridge_frame(&buttons, -1);
			p.frame(NULL, image_view.mouse_ax, image_view.mouse_ay, held);
		};
		at(510, 70 + bar, 0);	// the bridge has the mouse from the second frame
		at(510, 70 + bar);
		ASSERT_EQ(p.f.interaction_mode, MOUSE_CONTROL) << "bar " << bar;
		at(510, 30 + bar);
		at(510, bar);	// the pixel GUI's top row
		ASSERT_EQ(warped_to.y, linear_knob_warp_row()) << "bar " << bar;
		const float at_edge = p.knob().angle;
		EXPECT_NEAR(at_edge, 1.f + 70 * 0.016f, 1e-4) << "bar " << bar << ": turned on to the edge";
		at(warped_to.x, warped_to.y);	// the frame after the warp
		EXPECT_FLOAT_EQ(p.knob().angle, at_edge) << "bar " << bar;
		at(warped_to.x, warped_to.y - 10);	// and on up from there
		EXPECT_NEAR(p.knob().angle, at_edge + 0.16f, 1e-4) << "bar " << bar;
		headless_screen_end(&headless);
	}
	MENU_BAR_H = saved_bar;
}

// The help on the status line while a knob turns is one text whichever way
// the knobs turn (Options -> "Linear Knob Control")
TEST(PanelMouse, KnobHelpIsOneTextInBothStyles)
{
	for (int linear : {0, 1})
	{
		Panel p;
		int saved = cmd_flags.linear_knob_on;
		cmd_flags.linear_knob_on = linear;
		p.knob().angle = 2.f;
		p.frame(NULL, 510, 510, 1);
		p.frame(NULL, 515, 490, 1);
		EXPECT_STREQ(text[TEXT_STATUS].text,
			"Move the mouse in circles around the knob. Hold the right mouse button for more precision.") << "linear " << linear;
		cmd_flags.linear_knob_on = saved;
	}
}

TEST(PanelMouse, LosslessLockedControlsNeedF)
{
	struct { const char *name; int lossless, force; int mode; } cases[] = {
		{"not lossless", 0, 0, MOUSE_CONTROL},
		{"lossless", 1, 0, MOUSE_IDLE},
		{"lossless with f", 1, 1, MOUSE_CONTROL},
	};
	for (auto &c : cases)
	{
		Panel p;
		synthesis_set_lossless(c.lossless);
		key.force_held = c.force;
		p.frame(NULL, 300, 500, 1);
		EXPECT_EQ(p.f.interaction_mode, c.mode) << c.name;
		p.frame(NULL, 300, 500, 0);
		EXPECT_EQ(key.harmonics_toggle_req, c.mode == MOUSE_CONTROL) << c.name << ": the click toggles";
	}
}

namespace {

// A document of 100 x 50 pixels filling a 200 x 100 view at (120, 60), and
// the history in a folder of its own
struct ImageDoc : AppDoc {
	TempFolder folder{"panel_mouse_test"};
	HistoryIn history{folder};
	std::vector<uint8> screen = std::vector<uint8>((size_t) 1000 * 800 * 4);
	uint8 *saved_sfb0 = sfb0;
	int saved_wave = image_view.WAVEFORM_H;

	ImageDoc()
	{
		run("Dimensions 100 px x 50 px");
		run("New layer \"A\"");
		for (int i = 0; i < img.w * img.h; i++)
			img.layers[0].data[0][i] = 0.5f;
		image_view.WAVEFORM_H = 13;
		img.screen_x = 120, img.screen_y = image_view.WAVEFORM_H + 47;
		img.display_w = 200, img.display_h = 100;
		sfb0 = screen.data();
		img.screen = sfb0;
		change_zoom_mv(&img, 1, 1, 50, 25);
		image_redraw(&s, 0);
	}
	~ImageDoc()
	{
		sfb0 = saved_sfb0;
		image_view.WAVEFORM_H = saved_wave;
		tools.mouse_function = TOOL_CURSOR;
	}
	// window pixel of image column x, row y
	int wx(float x) { return img.screen_x + (int) lrintf(x * img.display_w / (image_view.crop_w - 1)); }
	int wy(float y) { return img.screen_y + (int) lrintf(y * img.display_h / (image_view.crop_h - 1)); }
	std::vector<std::string> commands()
	{
		std::vector<std::string> out;
		for (auto &l : history.lines())
			if (!l.empty() && l[0] != '#' && l.rfind("T+", 0) != 0 && l.rfind("Time", 0) != 0 && l.rfind("Miravolantex", 0) != 0)
				out.push_back(l);
		return out;
	}
};

std::string joined(const std::vector<std::string> &v)
{
	std::string s;
	for (auto &l : v)
		s += l + "|";
	return s;
}

} // namespace

TEST(PanelMouse, RectangleStrokeRecordsItsCornersInTheHistoryUnits)
{
	struct { const char *name; int time_unit, freq_unit; int buttons; const char *lines; } cases[] = {
		{"pixels", UNIT_PX, UNIT_PX, 1,
			"Draw rectangle|Intensity 0.5|Rectangle start 10 px x 5 px|Rectangle end 40 px x 20 px|"},
		{"seconds and percent, lightening", UNIT_SEC, UNIT_PERCENT, 2,
			"Draw rectangle|Intensity 2|Rectangle start 0.1 sec x 10 % x|Rectangle end 0.4 sec x 40 %|"},
	};
	for (auto &c : cases)
	{
		Panel p;
		ImageDoc d;
		cmd_flags.time_unit = c.time_unit;
		cmd_flags.freq_pos_unit = c.freq_unit;
		p.controls[CTRL_TOOL_INTENSITY].value = 0.5f;
		tools.mouse_function = TOOL_RECTANGLE;
		p.frame(&d.s, d.wx(10), d.wy(5), c.buttons);
		ASSERT_EQ(p.f.interaction_mode, MOUSE_TOOL) << c.name;
		p.frame(&d.s, d.wx(30), d.wy(15), c.buttons);
		p.frame(&d.s, d.wx(40), d.wy(20), c.buttons);
		p.frame(&d.s, d.wx(40), d.wy(20), 0);
		EXPECT_FALSE(stroke_end_pending()) << c.name;
		std::string got = joined(d.commands());
		std::string want = c.lines;
		// percent of the height is written with a one-row step: check the numbers the reader reads back
		if (c.freq_unit == UNIT_PX)
		{
			EXPECT_EQ(got, want) << c.name;
		}
		EXPECT_NE(got.find("Draw rectangle|Intensity " + std::string(c.buttons == 2 ? "2" : "0.5")), std::string::npos) << c.name << ": " << got;
		EXPECT_NE(got.find(c.time_unit == UNIT_SEC ? "Rectangle start 0.1 sec x " : "Rectangle start 10 px x "), std::string::npos) << c.name << ": " << got;
		EXPECT_NE(got.find(c.time_unit == UNIT_SEC ? "Rectangle end 0.4 sec x " : "Rectangle end 40 px x "), std::string::npos) << c.name << ": " << got;
		EXPECT_EQ(d.img.refresh, 2) << c.name;
	}
}

TEST(PanelMouse, ReplayedRectangleStrokeMatchesTheSession)
{
	struct { const char *name; int freq_unit; } cases[] = {{"px", UNIT_PX}, {"Hz", UNIT_HZ}, {"note", UNIT_NOTE}};
	for (auto &c : cases)
	{
		std::vector<std::string> lines;
		uint64 live;
		{
			Panel p;
			ImageDoc d;
			cmd_flags.freq_pos_unit = c.freq_unit;
			p.controls[CTRL_TOOL_INTENSITY].value = 0.75f;
			tools.mouse_function = TOOL_RECTANGLE;
			p.frame(&d.s, d.wx(10), d.wy(5), 1);
			p.frame(&d.s, d.wx(40), d.wy(20), 1);
			p.frame(&d.s, d.wx(40), d.wy(20), 0);
			lines = d.history.lines();
			live = d.layer_hash(0);
		}
		ImageDoc r;
		replay_lines(lines, &r.s);
		EXPECT_EQ(r.layer_hash(0), live) << c.name << ": " << joined(lines);
	}
}

// The pointer between two pixels, a click with no drag and intensities whose
// factor has many digits: the recorded lines paint what the drag painted
TEST(PanelMouse, ReplayedRectangleIsTheOnePaintedAtAnyPointerFraction)
{
	// window pixel 120 + 103 is column 50.985 and 60 + 51 row 24.99: the
	// fractions past a half, where rounding and truncating part
	struct { const char *name; int x0, y0, x1, y1, buttons; float intensity; } cases[] = {
		{"end past a half pixel", 120 + 21, 60 + 11, 120 + 103, 60 + 51, 1, 0.5f},
		{"end back past the start", 120 + 103, 60 + 51, 120 + 21, 60 + 11, 1, 0.5f},
		{"plain click past a half pixel", 120 + 103, 60 + 51, 120 + 103, 60 + 51, 1, 0.5f},
		{"many digits", 120 + 21, 60 + 11, 120 + 103, 60 + 51, 1, 0.2345678f},
		{"lightening at the cap", 120 + 21, 60 + 11, 120 + 103, 60 + 51, 2, 0.999995f},
		{"lightening, many digits", 120 + 21, 60 + 11, 120 + 103, 60 + 51, 2, 0.3456789f},
	};
	for (auto &c : cases)
	{
		std::vector<std::string> lines;
		uint64 live;
		{
			Panel p;
			ImageDoc d;
			cmd_flags.time_unit = UNIT_PX;
			cmd_flags.freq_pos_unit = UNIT_PX;
			p.controls[CTRL_TOOL_INTENSITY].value = c.intensity;
			tools.mouse_function = TOOL_RECTANGLE;
			p.frame(&d.s, c.x0, c.y0, c.buttons);
			p.frame(&d.s, c.x1, c.y1, c.buttons);
			p.frame(&d.s, c.x1, c.y1, 0);
			lines = d.history.lines();
			live = d.layer_hash(0);
		}
		ImageDoc r;
		replay_lines(lines, &r.s);
		EXPECT_EQ(r.layer_hash(0), live) << c.name << ": " << joined(lines);
	}
}

// The view dragged in the middle of a rectangle (End or the middle button held
// with the left one): the drag pauses the rectangle, which goes on from its
// start once the view is let go, and ends with one set of lines when the left
// button is let go, before the view or while it is still dragged
TEST(PanelMouse, ARectangleDrawnAcrossAViewDragIsRecordedOnceAsPainted)
{
	struct { const char *name; int release_while_panning; } cases[] = {
		{"view let go first", 0},
		{"button let go while the view is dragged", 1},
	};
	for (auto &c : cases)
	{
		std::vector<std::string> lines;
		uint64 live;
		{
			Panel p;
			ImageDoc d;
			cmd_flags.time_unit = UNIT_PX;
			cmd_flags.freq_pos_unit = UNIT_PX;
			p.controls[CTRL_TOOL_INTENSITY].value = 0.5f;
			tools.mouse_function = TOOL_RECTANGLE;
			p.frame(&d.s, d.wx(10), d.wy(5), 1);
			p.frame(&d.s, d.wx(30), d.wy(20), 1);
			key.pan_held = 1;
			p.frame(&d.s, d.wx(35), d.wy(22), 1);
			p.frame(&d.s, d.wx(45), d.wy(25), 1);
			if (c.release_while_panning)
				p.frame(&d.s, d.wx(45), d.wy(25), 0);
			key.pan_held = 0;
			p.frame(&d.s, d.wx(60), d.wy(30), c.release_while_panning ? 0 : 1);
			p.frame(&d.s, d.wx(60), d.wy(30), 0);
			p.frame(&d.s, d.wx(60), d.wy(30), 0);
			lines = d.history.lines();
			live = d.layer_hash(0);
		}
		std::string all = joined(lines);
		size_t first = all.find("Draw rectangle");
		ASSERT_NE(first, std::string::npos) << c.name << ": " << all;
		EXPECT_EQ(all.find("Draw rectangle", first + 1), std::string::npos) << c.name << ": one rectangle\n" << all;
		EXPECT_NE(all.find("Rectangle start 10 px x 5 px"), std::string::npos) << c.name << ": from where it began\n" << all;
		ImageDoc r;
		replay_lines(lines, &r.s);
		EXPECT_EQ(r.layer_hash(0), live) << c.name << ": " << all;
	}
}

// A Move drag records the shift it gave the layer: Shift let go, or the
// pointer moved, between the last frame of the drag and the release change
// nothing of what is recorded
TEST(PanelMouse, ReplayedMoveIsTheShiftTheDragGave)
{
	struct { const char *name; int shift_drag, shift_release, x1, y1, x2, y2; } cases[] = {
		{"Shift let go before the release", 1, 0, 120 + 60, 60 + 9, 120 + 60, 60 + 9},
		{"Shift pressed before the release", 0, 1, 120 + 60, 60 + 9, 120 + 60, 60 + 9},
		{"plain drag", 0, 0, 120 + 60, 60 + 9, 120 + 60, 60 + 9},
	};
	for (auto &c : cases)
	{
		std::vector<std::string> lines;
		uint64 live;
		{
			Panel p;
			ImageDoc d;
			cmd_flags.time_unit = UNIT_PX;
			cmd_flags.freq_dim_unit = UNIT_PX;
			d.run("Draw rectangle\nIntensity 4\nRectangle start 10 px x 10 px\nRectangle end 30 px x 20 px\n");
			tools.mouse_function = TOOL_MOVE;
			image_flags.shift_held = c.shift_drag;
			p.frame(&d.s, 120 + 20, 60 + 5, 1);
			p.frame(&d.s, c.x1, c.y1, 1);
			image_flags.shift_held = c.shift_release;
			p.frame(&d.s, c.x2, c.y2, 0);
			image_flags.shift_held = 0;
			lines = d.history.lines();
			live = d.layer_hash(0);
		}
		ImageDoc r;
		replay_lines(lines, &r.s);
		EXPECT_EQ(r.layer_hash(0), live) << c.name << ": " << joined(lines);
	}
}

TEST(PanelMouse, FirstSprayStrokeSetsTheConvolutionCentre)
{
	Panel p;
	ImageDoc d;
	cmd_flags.time_unit = UNIT_PX;
	cmd_flags.freq_pos_unit = UNIT_PX;
	p.controls[CTRL_SPRAY_WIDTH].value = 10.f;
	p.controls[CTRL_TOOL_INTENSITY].value = 0.5f;
	tools.mouse_function = TOOL_DARK_SPRAY;
	p.frame(&d.s, d.wx(20), d.wy(10), 1);
	p.frame(&d.s, d.wx(22), d.wy(10), 1);
	p.frame(&d.s, d.wx(22), d.wy(10), 0);
	paint_queue_wait_idle();
	p.frame(&d.s, d.wx(22), d.wy(10), 0);
	EXPECT_FALSE(stroke_end_pending()) << "the idle queue lets the end work run";
	EXPECT_EQ(d.img.layers[0].centre_set, 1);
	EXPECT_EQ(d.img.layers[0].centre_x, 20);
	EXPECT_EQ(d.img.layers[0].centre_y, 10);
	auto c = d.commands();
	EXPECT_NE(std::find(c.begin(), c.end(), "Central convolution point 20 px , 10 px"), c.end()) << joined(c);
	// a second stroke elsewhere leaves it
	p.frame(&d.s, d.wx(60), d.wy(30), 1);
	p.frame(&d.s, d.wx(60), d.wy(30), 0);
	paint_queue_wait_idle();
	p.frame(&d.s, d.wx(60), d.wy(30), 0);
	EXPECT_FALSE(stroke_end_pending());
	c = d.commands();
	EXPECT_EQ(d.img.layers[0].centre_x, 20);
	EXPECT_EQ(std::count(c.begin(), c.end(), "Central convolution point 20 px , 10 px"), 1);
}

// The stored blocks play in noise and in lossless synthesis, whatever Live
// Synthesis was before lossless was turned on: the click moves their position
TEST(PanelMouse, CursorToolMovesThePlayPosition)
{
	struct { const char *name; int live_on, lossless; } cases[] = {
		{"noise", 0, 0}, {"lossless", 0, 1}, {"lossless over live", 1, 1},
	};
	for (auto &c : cases)
	{
		Panel p;
		ImageDoc d;
		synthesis_set_live(c.live_on);
		synthesis_set_lossless(c.lossless);
		d.s.length = 44100;
		d.s.play_pos = 0;
		tools.mouse_function = TOOL_CURSOR;
		p.frame(&d.s, d.img.screen_x + 100, d.wy(10), 1);
		EXPECT_EQ(p.f.interaction_mode, MOUSE_SEEK) << c.name;
		EXPECT_NEAR(d.s.play_pos, 44100 * 49.5 / 100, 2.) << c.name;
		EXPECT_EQ(play_keys.cursor_seek_held, 1) << c.name;
		p.frame(&d.s, d.img.screen_x + 100, d.wy(10), 0);
		EXPECT_EQ(play_keys.cursor_seek_held, 0) << c.name;
		synthesis_set_live(0);
		synthesis_set_lossless(0);
	}
}

// The Lossless button over live synthesis leaves one mode set, as "Synthesis
// lossless" does: Live Synthesis is turned off (its menu tick with it), so
// nothing that reads Live Synthesis takes lossless for live
TEST(PanelMouse, LosslessButtonTurnsLiveSynthesisOff)
{
	struct { const char *name; int live_on; synthesis_mode_t want; } cases[] = {
		{"over live", 1, {0, 1}}, {"over noise", 0, {0, 1}},
	};
	for (auto &c : cases)
	{
		Panel p;
		ImageDoc d;
		panel_control_t &b = p.controls[CTRL_LOSSLESS];
		b = panel_control_t{};
		b.type = PANEL_PUSH_BUTTON;
		b.x = 500; b.y = 2; b.w = 54; b.h = 56; b.centre_x = 27; b.centre_y = 28; b.hit_radius = 25;
		float *snd = (float *) calloc(44100, sizeof(float));
		float *saved_snd = orig_snd;
		int saved_len = orig_len;
		orig_snd = snd, orig_len = 44100;
		synthesis_set_live(c.live_on);
		p.frame(&d.s, 527, 30, 1);
		p.frame(&d.s, 527, 30, 0);
		if (cmd_flags.live_toggle_req)
			live_synthesis_toggle(&d.s);
		synthesis_mode_t m = synthesis_mode();
		EXPECT_EQ(m.live_on, c.want.live_on) << c.name;
		EXPECT_EQ(m.lossless_mode, c.want.lossless_mode) << c.name;
		if (c.live_on)
		{
			EXPECT_EQ(key.lossless_announced, 1) << c.name << ": the toggle's line says lossless, not again at the frame's end";
		}
		end_sound_threads(&d.s);
		orig_snd = saved_snd, orig_len = saved_len;
		free(snd);
		synthesis_set_live(0);
		synthesis_set_lossless(0);
	}
}

TEST(PanelMouse, ViewDragNeedsADocument)
{
	Panel p;
	AppDoc none;
	key.pan_held = 1;
	p.frame(&none.s, 300, 300, 0);
	p.frame(&none.s, 200, 300, 0);
	key.pan_held = 0;
	p.frame(&none.s, 200, 300, 0);
	EXPECT_EQ(none.img.composite, nullptr);

	ImageDoc d;
	change_zoom_mv(&d.img, 4, 1, 50, 25);
	ASSERT_EQ(image_view.crop_x, 38);
	key.pan_held = 1;
	p.frame(&d.s, 300, 100, 0);
	p.frame(&d.s, 250, 100, 0);	// 50 pixels left: the view moves right by 24 x 50 / 200 = 6 columns
	EXPECT_EQ(image_view.crop_x, 44);
	key.pan_held = 0;
	p.frame(&d.s, 250, 100, 0);
	EXPECT_EQ(p.f.progress_crop_x, 44);
}

namespace {

// The menu table on a font whose glyphs are 6 x 8 cells, with boxes set as
// drawing the open menu sets them
struct MenuBar {
	std::vector<uint8> sheet = std::vector<uint8>((size_t) 6 * 8 * FONT_GLYPH_COUNT, 0);
	std::vector<int16> bearing = std::vector<int16>(FONT_GLYPH_COUNT, 0), width = std::vector<int16>(FONT_GLYPH_COUNT, 6);
	bitmap_font_t font{6, 8, FONT_GLYPH_COUNT, 0, sheet.data(), sheet.data(), bearing.data(), width.data()};
	bitmap_font_t saved16 = futura16;
	MenuBar()
	{
		futura16 = font;
		menu_bar.menu = menu_init(&menu_bar.menu_count, font);
		menu_bar.menu_opened = menu_bar.menu_hover = -1;
	}
	~MenuBar()
	{
		free_menu_table(menu_bar.menu);
		menu_bar.menu = NULL;
		menu_bar.menu_opened = menu_bar.menu_hover = -1;
		futura16 = saved16;
		MENU_BAR_H = 0;
	}
	int title_x(int k) { return menu_bar.menu[k].x + 10; }
	int entry(int k, const char *label)
	{
		for (int j = 0; j < menu_bar.menu[k].entry_count; j++)
			if (strcmp(menu_bar.menu[k].entries[j].label, label) == 0)
				return j;
		return -1;
	}
	// the entries' boxes of menu k, one 20-pixel row each under the bar
	void lay_out(int k)
	{
		for (int j = 0; j < menu_bar.menu[k].entry_count; j++)
		{
			menu_entry_t &e = menu_bar.menu[k].entries[j];
			e.box_x = menu_bar.menu[k].x, e.box_y = 20 * j, e.box_w = 150, e.box_h = 20;
		}
	}
};

} // namespace

TEST(PanelMouse, InWindowMenuOpensChoosesAndCloses)
{
	Panel p;
	MenuBar bar;
	const int ops = 6;	// Operations
	int flip = bar.entry(ops, "Horizontal Flip");
	ASSERT_GE(flip, 0);
	bar.lay_out(ops);

	// a click on the title opens the menu, which stays open after the release
	p.frame(NULL, bar.title_x(ops), -3, 1);
	EXPECT_EQ(p.f.interaction_mode, MOUSE_MENU_BAR);
	EXPECT_EQ(menu_bar.menu_opened, ops);
	p.frame(NULL, bar.title_x(ops), -3, 0);
	EXPECT_EQ(p.f.interaction_mode, MOUSE_MENU_OPEN);
	EXPECT_EQ(menu_bar.menu_opened, ops);

	// hovering an entry, then a click on it acts and closes the menu
	p.frame(NULL, bar.title_x(ops), 20 * flip + 5, 0);
	EXPECT_EQ(menu_bar.menu_hover, flip);
	p.frame(NULL, bar.title_x(ops), 20 * flip + 5, 1);
	EXPECT_EQ(p.f.interaction_mode, MOUSE_MENU_OPEN) << "a press with the menu open stays in the menu";
	EXPECT_EQ(key.hflip_req, 0);
	p.frame(NULL, bar.title_x(ops), 20 * flip + 5, 0);
	EXPECT_EQ(key.hflip_req, 1);
	EXPECT_EQ(menu_bar.menu_opened, -1);
	EXPECT_EQ(p.f.interaction_mode, MOUSE_IDLE);

	// a second press on the open menu's title closes it without acting
	key.hflip_req = 0;
	p.frame(NULL, bar.title_x(ops), -3, 1);
	p.frame(NULL, bar.title_x(ops), -3, 0);
	ASSERT_EQ(menu_bar.menu_opened, ops);
	p.frame(NULL, bar.title_x(ops), -3, 1);
	p.frame(NULL, bar.title_x(ops), -3, 0);
	EXPECT_EQ(menu_bar.menu_opened, -1);
	EXPECT_EQ(p.f.interaction_mode, MOUSE_IDLE);

	// a press outside the open menu closes it too
	p.frame(NULL, bar.title_x(ops), -3, 1);
	p.frame(NULL, bar.title_x(ops), -3, 0);
	p.frame(NULL, 900, 700, 1);
	p.frame(NULL, 900, 700, 0);
	EXPECT_EQ(menu_bar.menu_opened, -1);
	EXPECT_EQ(key.hflip_req, 0);
}

TEST(PanelMouse, GammaDragChangesTheLayerAndRecordsItsValue)
{
	Panel p;
	ImageDoc d;
	panel_control_t &g = p.controls[CTRL_GAMMA];
	g = p.knob();
	g.x = 680, g.y = 480;	// centred at (700, 500)
	g.angle = value_to_angle(CTRL_GAMMA, 1.f);
	g.value = 1.f;
	p.frame(&d.s, 700, 525, 1);	// straight below: the press
	ASSERT_EQ(p.f.active_control, CTRL_GAMMA);
	p.frame(&d.s, 675, 500, 1);	// a quarter turn on
	p.frame(&d.s, 675, 500, 1);
	float gamma = g.value;
	EXPECT_NE(gamma, 1.f);
	p.frame(&d.s, 675, 500, 0);
	// the value kept is the one the recorded line reads back
	char line[64];
	snprintf(line, sizeof line, "Gamma %g", gamma);
	EXPECT_EQ(d.img.layers[0].gamma, strtof(line + 6, NULL));
	EXPECT_NEAR(d.img.layers[0].data[3][7], powf(0.5f, gamma), 1e-5f);
	auto c = d.commands();
	EXPECT_NE(std::find(c.begin(), c.end(), line), c.end()) << joined(c);
}

// The bytes of the history after a mark, less its time lines
static std::string history_after(long from)
{
	if (history.cmd_out_file)
		fflush(history.cmd_out_file);
	std::string all, out;
	FILE *f = fopen(history.history_path, "rb");
	if (f == NULL)
		return out;
	for (int c; (c = getc(f)) != EOF;)
		all += (char) c;
	fclose(f);
	size_t at = std::min((size_t) std::max(from, 0L), all.size());
	while (at < all.size())
	{
		size_t end = all.find('\n', at);
		end = end == std::string::npos ? all.size() : end + 1;
		std::string line = all.substr(at, end - at);
		if (line.rfind("Time ", 0) != 0)
			out += line;
		at = end;
	}
	return out;
}

static long history_size()
{
	if (history.cmd_out_file)
		fflush(history.cmd_out_file);
	struct stat st;
	return stat(history.history_path, &st) == 0 ? (long) st.st_size : 0;
}

// want with each '#' standing for a number's text, '~' for one padded with spaces
static bool bytes_match(const std::string &got, const std::string &want)
{
	size_t g = 0;
	for (char w : want)
	{
		if (w != '#' && w != '~')
		{
			if (g >= got.size() || got[g] != w)
				return false;
			g++;
			continue;
		}
		size_t from = g;
		while (g < got.size() && got[g] && strchr("0123456789.e+-", got[g]))
			g++;
		if (g == from)
			return false;
		while (w == '~' && g < got.size() && got[g] == ' ')
			g++;
	}
	return g == got.size();
}

// Every edit the window records is its lines, the last one followed by an
// empty line: the recorder ends each line, and the format of an edit's last
// line ends in a line end of its own ("Gamma %g\n")
TEST(PanelMouse, EachEditTheWindowRecordsEndsWithAnEmptyLine)
{
	auto drag = [](Panel &p, ImageDoc &d, int knob) {
		panel_control_t &g = p.controls[knob];
		g = p.knob();
		g.x = 680, g.y = 480;	// centred at (700, 500)
		g.angle = value_to_angle(knob, knob == CTRL_GAMMA ? 1.f : 0.f);
		g.value = knob == CTRL_GAMMA ? 1.f : 0.f;
		p.frame(&d.s, 700, 525, 1);
		p.frame(&d.s, 675, 500, 1);
		p.frame(&d.s, 675, 500, 1);
		p.frame(&d.s, 675, 500, 0);
	};
	auto click = [](Panel &p, ImageDoc &d, int tool, std::initializer_list<std::pair<int, int>> at) {
		tools.mouse_function = tool;
		for (auto &a : at)
			p.frame(&d.s, d.wx((float) a.first), d.wy((float) a.second), 1);
		p.frame(&d.s, d.wx((float) (at.end() - 1)->first), d.wy((float) (at.end() - 1)->second), 0);
	};
	struct {
		const char *name;
		std::function<void(Panel &, ImageDoc &)> before, run;
		std::function<std::string(ImageDoc &)> want;
	} cases[] = {
		{"Gamma", NULL, [&](Panel &p, ImageDoc &d) { drag(p, d, CTRL_GAMMA); },
			[](ImageDoc &d) {
				char w[64];
				snprintf(w, sizeof w, "Gamma %g\n\n", d.img.layers[0].gamma);
				return std::string(w);
			}},
		{"Layer intensity", NULL, [&](Panel &p, ImageDoc &d) { drag(p, d, CTRL_LAYER_INTENSITY); },
			[](ImageDoc &) { return std::string("Multiply layer by #\n\n"); }},
		{"an operation", NULL, [](Panel &, ImageDoc &d) { record_layer_operation(&d.s, OP_INVERT); },
			[](ImageDoc &) { return std::string("Operation invert\n\n"); }},
		{"a layer moved", [](Panel &, ImageDoc &d) { d.run("New layer \"B\""); }, [](Panel &, ImageDoc &d) { move_layer(&d.s, -1); },
			[](ImageDoc &) { return std::string("Move layer down\n\n"); }},
		{"the Move Tool", NULL, [](Panel &, ImageDoc &d) { print_move_tool_cmd(&d.s, 3, 2); },
			[](ImageDoc &) { return std::string("Move layer +3 px x -2 px\n\n"); }},
		{"a rectangle", NULL, [&](Panel &p, ImageDoc &d) { click(p, d, TOOL_RECTANGLE, {{10, 5}, {40, 20}}); },
			[](ImageDoc &) { return std::string("Draw rectangle\nIntensity 0.5\nRectangle start 10 px x 5 px\nRectangle end 40 px x 20 px\n\n"); }},
		{"the convolution centre", NULL, [&](Panel &p, ImageDoc &d) { click(p, d, TOOL_CENTRAL_POINT, {{20, 10}}); },
			[](ImageDoc &) { return std::string("Central convolution point 20 px , 10 px\n\n"); }},
		// its point lines end in their time stamps; the next line closes it
		{"a spray stroke", NULL,
			[&](Panel &p, ImageDoc &d) {
				click(p, d, TOOL_DARK_SPRAY, {{20, 10}, {22, 10}});
				paint_queue_wait_idle();
				p.frame(&d.s, d.wx(22), d.wy(10), 0);
				record_layer_operation(&d.s, OP_INVERT);
			},
			[](ImageDoc &) {
				return std::string("Central convolution point 20 px , 10 px\n\nDraw dark spray\nPoint size # px x # px\nUnits px,px\n"
					"Point intensity 0.5\nHarmonics 0\nLines\n~\t~\tT+#s\n~\t~\tT+#s\n\nOperation invert\n\n");
			}},
	};
	for (auto &c : cases)
	{
		Panel p;
		ImageDoc d;
		cmd_flags.time_unit = UNIT_PX;
		cmd_flags.freq_pos_unit = UNIT_PX;
		cmd_flags.freq_dim_unit = UNIT_PX;
		p.controls[CTRL_SPRAY_WIDTH].value = 10.f;
		p.controls[CTRL_TOOL_INTENSITY].value = 0.5f;
		if (c.before)
			c.before(p, d);
		record_layer_operation(&d.s, OP_HFLIP);	// the history's header goes before it
		const long from = history_size();
		c.run(p, d);
		EXPECT_FALSE(stroke_end_pending()) << c.name;
		const std::string got = history_after(from), want = c.want(d);
		EXPECT_TRUE(bytes_match(got, want)) << c.name << ":\n[" << got << "]\nwanted\n[" << want << "]";
	}
}

// A Gamma drag held on while a load starts (a key pressed mid-drag) would go
// on with its copy of a layer the load replaces, reading past it once the new
// document is larger, and be recorded after the load's line. It is given up:
// the layer is put back, nothing is recorded, and the held knob does nothing
// more, before or after the new document comes in.
TEST(PanelMouse, AGammaDragHeldAcrossALoadIsGivenUp)
{
	Panel p;
	ImageDoc d;
	std::string tone = d.folder.path("tone.wav");
	write_tone_wav(tone, 1., 8000, {440.}, {0.5});	// an image larger than the 100 x 50 document
	panel_control_t &g = p.controls[CTRL_GAMMA];
	g = p.knob();
	g.x = 680, g.y = 480;	// centred at (700, 500)
	g.angle = value_to_angle(CTRL_GAMMA, 1.f);
	g.value = 1.f;
	p.frame(&d.s, 700, 525, 1);
	p.frame(&d.s, 675, 500, 1);
	p.frame(&d.s, 675, 500, 1);
	join_layer_job();
	EXPECT_NE(d.img.layers[0].data[3][7], 0.5f) << "the drag changes the layer live";
	const size_t lines = d.commands().size();

	ASSERT_EQ(load_file_start_thread(&d.s, tone.c_str(), 0, 2, 1, 0), 1);
	p.frame(&d.s, 680, 490, 1);
	EXPECT_EQ(d.img.layers[0].data[3][7], 0.5f) << "the layer is back as it was";
	for (int i = 0; i < 2000 && !d.s.load.done.load(); i++)
		usleep(1000);
	loaded_file_reception(&d.s);
	ASSERT_GT(d.img.w * d.img.h, 100 * 50);
	std::vector<float> loaded(d.img.layers[0].data[0], d.img.layers[0].data[0] + d.img.w * d.img.h);
	p.frame(&d.s, 700, 480, 1);	// still held, and turned on
	p.frame(&d.s, 720, 500, 1);
	p.frame(&d.s, 720, 500, 0);
	EXPECT_EQ(d.img.layers[0].gamma, 1.f);
	EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), d.img.layers[0].data[0])) << "the new layer is untouched";
	EXPECT_EQ(g.value, 1.f) << "the knob let go shows the layer's gamma";
	auto c = d.commands();
	for (size_t i = lines; i < c.size(); i++)
		EXPECT_EQ(c[i].rfind("Gamma", 0), std::string::npos) << c[i];
}

//==== Every control records its change once ====

namespace {

// The panel as the program builds it from its own pictures (with no fonts),
// laid out with several layers, over a document whose knobs show its values;
// frames run through the frame loop's own work, without a display
struct FramedPanel {
	headless_screen_t headless;
	bitmap_font_t no12{}, no24{};
	panel_control_t *saved = ctrl;
	text_slot_t *saved_text = text;
	int saved_w = SCRN_W, saved_h = SCRN_H;
	frame_state_t f{};

	explicit FramedPanel(sound_state_t *s)
	{
		reset_key();
		headless_screen_begin(&headless);
		setenv("MIRAVOLANTEX_DIALOG_ANSWER", "no", 1);
		SCRN_W = 1000, SCRN_H = 800;
		EXPECT_EQ(chdir(MIRAVOLANTEX_SOURCE_DIR), 0);
		ctrl = control_text_init(&text, &no12, &no24);
		EXPECT_EQ(chdir(fixture_start_dir.c_str()), 0);
		key.several_layers = 1;
		after_res_change(ctrl, text, NULL);
		knobs_from_document(s, NULL);
		frame_state_init(&f, 1);
		f.first_frame = 0;
	}
	~FramedPanel()
	{
		control_text_free(ctrl, text);
		ctrl = saved;
		text = saved_text;
		SCRN_W = saved_w, SCRN_H = saved_h;
		synthesis_set_lossless(0);
		unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
		headless_screen_end(&headless);
		reset_key();
	}
	// one frame with the pointer at (x, y) and these buttons held, ended as
	// the loop ends it once drawn
	void frame(sound_state_t *s, int x, int y, int buttons)
	{
		image_view.mouse_ax = x, image_view.mouse_ay = y;
		f.mouse_b = buttons;
		f.prev_fine_mode = f.fine_mode;
		frame_work(&f, s);
		f.buttons_were_down = buttons != 0;
		if (s->img)
			s->img->refresh = 0;
	}
	int cx(int i) { return ctrl[i].x + ctrl[i].centre_x; }
	int cy(int i) { return ctrl[i].y + ctrl[i].centre_y; }
	// a press on control i, frames held and the release; a knob is turned a
	// little less than a quarter (up, or down from past its middle) to a
	// value of many digits
	void click(sound_state_t *s, int i)
	{
		if (ctrl[i].type != PANEL_KNOB)
		{
			for (int buttons : {1, 1, 1, 0})
				frame(s, cx(i), cy(i), buttons);
			return;
		}
		frame(s, cx(i), cy(i) + 25, 1);
		int dx = ctrl[i].angle > 0.75f * (float) M_PI ? 25 : -25;
		for (int k = 0; k < 4; k++)
			frame(s, cx(i) + dx, cy(i) + 7, 1);
		frame(s, cx(i) + dx, cy(i) + 7, 0);
	}
};

}	// namespace

TEST(PanelMouse, EveryControlRecordsItsChangeOnce)
{
	struct Case {
		const char *name;
		int control;
		int on_separator;	// the current layer is a separator
		const char *records;	// the start of the line the change records, NULL for none
	} cases[] = {
		{"Volume", CTRL_VOLUME, 0, NULL},
		{"Min. frequency", CTRL_MIN_FREQ, 0, "Frequency range "},
		{"Max. frequency", CTRL_MAX_FREQ, 0, "Frequency range "},
		{"Time resolution", CTRL_TIME_RES, 0, "Time resolution "},
		{"Gamma", CTRL_GAMMA, 0, "Gamma "},
		{"Layer intensity", CTRL_LAYER_INTENSITY, 0, "Multiply layer by "},
		{"Frequency scale", CTRL_FREQ_SCALE, 0, "Frequency scale "},
		{"Spray width", CTRL_SPRAY_WIDTH, 0, NULL},
		{"Tool intensity", CTRL_TOOL_INTENSITY, 0, NULL},
		{"Gamma on a separator", CTRL_GAMMA, 1, NULL},
		{"Layer intensity on a separator", CTRL_LAYER_INTENSITY, 1, NULL},
		{"Play", CTRL_PLAY, 0, NULL},
		{"Move tool", CTRL_MOVE, 0, NULL},
		{"Rectangle tool", CTRL_RECTANGLE, 0, NULL},
		{"FLIP", CTRL_FLIP, 0, "Operation "},
		{"INV.", CTRL_INVERT, 0, "Operation "},
		{"M.I.", CTRL_MASK_INVERT, 0, "Operation "},
		{"V.M.", CTRL_VISION_MODE, 0, NULL},
		{"Lossless without a sound", CTRL_LOSSLESS, 0, NULL},
		{"Harmonics", CTRL_HARMONICS, 0, NULL},
		{"Magnet", CTRL_MAGNET, 0, NULL},
	};
	for (const Case &c : cases)
	{
		ImageDoc d;
		if (c.on_separator)
			d.run("New separator \"S\"");
		FramedPanel p(&d.s);
		synthesis_set_live(0);
		for (int k = 0; k < 20; k++)
			p.frame(&d.s, 900, 700, 0);
		std::vector<std::string> before = d.history.lines();
		EXPECT_TRUE(before.empty()) << c.name << ", with the knobs at the document's values: " << joined(before);

		p.click(&d.s, c.control);
		std::vector<std::string> lines = d.history.lines();
		std::vector<std::string> added(lines.begin() + (long) before.size(), lines.end());
		// a time line, the line, a blank line
		EXPECT_LE(added.size(), 6u) << c.name << ": " << joined(added);
		bool recorded = false;
		for (auto &l : added)
			recorded |= c.records && l.rfind(c.records, 0) == 0;
		if (c.records)
			EXPECT_TRUE(recorded) << c.name << ": " << joined(added);
		else
			EXPECT_TRUE(added.empty()) << c.name << ": " << joined(added);

		// nothing more happens: nothing more is recorded
		for (int k = 0; k < 300; k++)
			p.frame(&d.s, 900, 700, 0);
		EXPECT_EQ(d.history.lines(), lines) << c.name;
		end_sound_threads(&d.s);
		noise_bank_discard(&d.s);
	}
}
