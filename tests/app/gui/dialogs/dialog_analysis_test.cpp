// Tests of the analysis-parameters window: its built-in layouts, the defaults
// of each field, the check of every field, what typing stores in the sound
// state, the channel choice, and "Save as the new defaults" writing the
// preference file only with usable values. The window runs through the
// window manager on a memory frame buffer.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_flags.h"
#include "app/gui/dialogs/dialog_analysis.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/io/config.h"
#include "app/spectral/analysis_defaults.h"
#include "support/fileio/prefs.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include "support/gui/zoom.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/vector_font.h"
#include <string>

namespace {

// The analysis defaults as config_load left them, put back after each test
struct SavedDefaults {
	// Copied when the object is built, so a test must declare it before its first set_defaults.
	// The destructor runs at the end of the scope, also when a failed ASSERT leaves the test
	// early.
	analysis_params_t saved = analysis_defaults();
	~SavedDefaults() { analysis_defaults_set(&saved); }
};

// Sets every default, as the preferences would
static void set_defaults(float fmin, float fmax, float pps, float bpo, float min_bpo, float transition_pps)
{
	// The base isn't a parameter here: it is 2 in each call, which is why the tests expect "2" in
	// the base field without setting it.
	analysis_params_t p = { .fmin = fmin, .fmax = fmax, .pps = pps, .transition_pps = transition_pps,
		.bpo = bpo, .min_bpo = min_bpo, .logbase = 2.f };
	// ASSERT returns from this helper only, so after a refused set the calling test goes on and
	// fails again at its own checks.
	ASSERT_EQ(analysis_defaults_set(&p), 1);
}

TEST(AnalysisDefaults, EachFieldTakesItsPreferenceAndOtherIdsZero)
{
	SavedDefaults keep;
	set_defaults(31.f, 15000.f, 120.f, 48.f, 12.f, 90.f);
	// All the values are exact as floats, so comparing them with doubles for equality holds. The
	// last two rows are ids that aren't fields: a button and -1 must both give 0.
	struct { int id; double want; } cases[] = {
		{ANAL_FMIN_EDIT, 31.}, {ANAL_FMAX_EDIT, 15000.}, {ANAL_PPS_EDIT, 120.}, {ANAL_BPO_EDIT, 48.},
		{ANAL_MIN_BPO_EDIT, 12.}, {ANAL_TRANSITION_EDIT, 90.}, {ANAL_BASE_EDIT, 2.}, {ANAL_SAVE, 0.}, {-1, 0.},
	};
	for (auto &c : cases)
		EXPECT_EQ(get_anal_default_value(c.id), c.want) << c.id;
}

TEST(AnalysisCheck, EachFieldRefusesWhatTheAnalysisOrThePreferencesCannotUse)
{
	// The struct's order differs from the rows' order: here transition_pps follows pps, so the
	// second 100 is the transition and 60 and 24 are bpo and min_bpo. In the array below the
	// transition comes sixth.
	analysis_params_t p = {27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f};
	// rows: fmin, fmax, pps, bpo, min_bpo, transition_pps, base
	const double good[ANAL_FIELDS] = {27.5, 20000., 100., 60., 24., 100., 2.};
	// Each case puts v into field k and names the fields that must be marked, -1 standing for
	// none. A value unusable by itself marks its own field, while a crossed range such as fmin
	// 20000 against fmax 20000 marks both ends, 0 and 1.
	struct { const char *name; int k; double v; int bad_a, bad_b; } cases[] = {
		{"all usable", 0, 27.5, -1, -1},
		{"fmin 0", 0, 0., 0, -1}, {"fmin negative", 0, -3., 0, -1}, {"fmin NaN", 0, NAN, 0, -1},
		{"fmin infinite", 0, INFINITY, 0, -1},
		{"fmin at fmax", 0, 20000., 0, 1}, {"fmin above fmax", 0, 30000., 0, 1},
		{"fmax below fmin", 1, 20., 0, 1}, {"fmax NaN", 1, NAN, 1, -1}, {"fmax above 1 MHz", 1, 2e6, 1, -1},
		{"fmax at 1 MHz", 1, 1e6, -1, -1},
		{"pps 0", 2, 0., 2, -1}, {"pps negative", 2, -100., 2, -1}, {"pps above its maximum", 2, 20001., 2, -1},
		{"pps infinite", 2, INFINITY, 2, -1}, {"pps at its maximum", 2, 20000., -1, -1},
		{"bpo 0", 3, 0., 3, -1}, {"bpo above its maximum", 3, 5000., 3, -1}, {"bpo NaN", 3, NAN, 3, -1},
		{"min bpo 0", 4, 0., 4, -1}, {"min bpo above its maximum", 4, 4001., 4, -1},
		{"transition 0", 5, 0., 5, -1}, {"transition infinite", 5, INFINITY, 5, -1},
		{"base below 1", 6, 0.5, 6, -1}, {"base 0", 6, 0., 6, -1}, {"base NaN", 6, NAN, 6, -1},
		{"base 1 linear", 6, 1., -1, -1}, {"base 10", 6, 10., -1, -1},
		{"base overflowing the scale", 6, 1e30, 6, -1},
	};
	for (auto &c : cases)
	{
		double v[ANAL_FIELDS];
		for (int k = 0; k < ANAL_FIELDS; k++)
			v[k] = good[k];
		// The other fields are copied from the good row for each case, so a mark can only come
		// from this one value.
		v[c.k] = c.v;
		int invalid[ANAL_FIELDS];
		char msg[256];
		int n = anal_fields_check(v, &p, invalid, msg, sizeof msg);
		// No index equals -1, so an unused bad_a or bad_b asks for no mark. Each field is checked,
		// which also catches a mark on a neighbour.
		for (int k = 0; k < ANAL_FIELDS; k++)
			EXPECT_EQ(invalid[k], k == c.bad_a || k == c.bad_b) << c.name << ", field " << k;
		// The return value is the number of marked fields: "fmax below fmin" gives 1 + 1 = 2, "pps
		// 0" gives 1 + 0 = 1.
		EXPECT_EQ(n, (c.bad_a >= 0) + (c.bad_b >= 0)) << c.name;
		EXPECT_EQ(msg[0] != 0, n > 0) << c.name << ": " << msg;
	}
}

TEST(AnalysisCheck, AnUnusableEndIsCheckedAgainstTheStoredRange)
{
	// fmax typed as text that doesn't evaluate: fmin is held against the stored 20000 Hz
	analysis_params_t p = {27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f};
	// 25000 lies above the stored 20000, so fmin is marked besides the NaN in fmax and the count
	// is 2. With 50 in its place further down, fmin fits the stored range and only fmax stays
	// marked.
	double v[ANAL_FIELDS] = {25000., NAN, 100., 60., 24., 100., 2.};
	int invalid[ANAL_FIELDS];
	char msg[256];
	EXPECT_EQ(anal_fields_check(v, &p, invalid, msg, sizeof msg), 2);
	EXPECT_EQ(invalid[0], 1);
	EXPECT_EQ(invalid[1], 1);
	v[0] = 50.;
	EXPECT_EQ(anal_fields_check(v, &p, invalid, msg, sizeof msg), 1);
	EXPECT_EQ(invalid[0], 0);
}

// The window run by the window manager on a 1000 x 600 memory frame buffer,
// with a preference file of its own
struct AnalWindow : ::testing::Test {
	headless_screen_t screen;
	TempFolder folder{"anal_window"};
	// Members are built in the order they are declared, so folder must stay above this line: the
	// path is made from it.
	std::string config = folder.path("config.txt");
	// Built before SetUp changes the defaults and destroyed after TearDown, so it holds and puts
	// back the values from before the test.
	SavedDefaults keep;
	AppDoc d;
	// Its address goes to window_register as the window's open flag, and frame stops registering
	// the window once it is 0.
	int on = 1;
	// the text edits sit in the gaps the labels' text leaves: the text must be drawn
	static inline vector_font_t *own_font = NULL, *saved_font = NULL;
	// Done once for the whole suite. The global font is swapped for the built-in one and put back
	// at the end, so suites that run later find the font they had.
	static void SetUpTestSuite() { saved_font = font; font = own_font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size); }
	static void TearDownTestSuite() { free_font(own_font); font = saved_font; }

	void SetUp() override
	{
		headless_screen_begin(&screen);
		// These flags have atomic members, which can't be assigned from a fresh object, so each
		// struct is built anew in place to return to its initial values.
		new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{};
		ASSERT_NE(pref_set_file_by_path(&pref_def, config.c_str()), nullptr);
		// The tests below take these numbers as the defaults: 27.5 to 20000 Hz, 100 pixels per
		// second, 60 and 24 per octave, transition 100.
		set_defaults(27.5f, 20000.f, 100.f, 60.f, 24.f, 100.f);
	}
	void TearDown() override
	{
		// closed and forgotten by the window manager
		on = 0;
		frame();
		frame();
		new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{};
		// A save still under way must end before the preferences are freed on the next line.
		pref_wait_for_save();
		free_pref_file(&pref_def);
		headless_screen_end(&screen);
	}
	// lmb 1 presses the left button, -1 releases it
	void frame(int lmb = 0)
	{
		// A rectangle of NaN stands for "no parent".
		const rect_t no_parent = rect(xy(NAN, NAN), xy(NAN, NAN));
		// One turn of the main loop, in its order: button events go between the pre and post steps
		// of the mouse, then the window is registered, then the window manager runs it. Whatever a
		// test changes beforehand is seen by the window in this same turn.
		mouse_pre_event_proc(&mouse);
		if (lmb)
			mouse_button_event(&mouse.lmb, &mouse.lmb_queue, lmb);
		mouse_post_event_proc(&mouse, &zc);
		if (on)
			window_register(1, (window_func_t) dialog_analysis_param, NULL, &on, 1, no_parent, &d.s);
		window_manager();
	}
	std::string field(int id)
	{
		// A missing edit gives a null pointer, from which a std::string must not be built. The
		// placeholder makes the comparison fail with a readable text instead.
		const char *t = get_textedit_string_fromlayout(&anal_dialog.layout, id);
		return t ? t : "(none)";
	}
	// A click on an element of the main layout where it was drawn last
	void click(int id)
	{
		// The area is in the layout's own coordinates while the pointer is in screen pixels, hence
		// the conversion through zc below. The window must have been drawn at least once before.
		rect_t box = gui_layout_elem_comp_area_os(&anal_dialog.layout, id, xy(0., 0.));
		xy_t p = to_screen_coord_xy(get_rect_centre(box), zc);
		headless_pointer.x = (int) p.x;
		headless_pointer.y = (int) p.y;
		frame();
		frame();	// the window under the pointer takes the mouse
		// Press and release go into separate frames, so the button is seen held down for one run
		// of the window.
		frame(1);
		frame(-1);
		// The pointer is parked near the corner, so that later frames don't find it over the
		// element just clicked.
		headless_pointer = xyi(5, 5);
		frame();
	}
	// The text as typed: the edit reports a modification on its next run
	void type(int id, const char *text)
	{
		print_to_layout_textedit(&anal_dialog.layout, id, 0, "%s", text);
		textedit_t *te = get_textedit_fromlayout(&anal_dialog.layout, id);
		ASSERT_NE(te, nullptr) << id;
		// Set before the frame, since the window reads the flag while it runs in it.
		te->return_flag = 4;
		frame();
	}
	int field_index(int id)
	{
		// The result is used as an index by param and by the typing test, so they must be given
		// the id of an entry in anal_fields; -1 would be no valid index.
		for (int k = 0; k < ANAL_FIELDS; k++)
			if (anal_fields[k].id == id)
				return k;
		return -1;
	}
	// The table's param is a byte offset into the analysis parameters, so the float is read at
	// that distance from the start of d.s.anal.
	float param(int id) { return *(float *) ((char *) &d.s.anal + anal_fields[field_index(id)].param); }
};

TEST_F(AnalWindow, OpeningPutsEveryParameterBackToTheDefaultsWithEveryBoxTicked)
{
	// Every value differs from its default, so each one shows whether opening the window replaced
	// it.
	d.s.anal = analysis_params_t{5.f, 500.f, 7.f, 8.f, 9.f, 10.f, 1.f};
	frame();
	EXPECT_EQ(d.s.anal.fmin, 27.5f);
	EXPECT_EQ(d.s.anal.fmax, 20000.f);
	EXPECT_EQ(d.s.anal.pps, 100.f);
	EXPECT_EQ(d.s.anal.bpo, 60.f);
	EXPECT_EQ(d.s.anal.min_bpo, 24.f);
	EXPECT_EQ(d.s.anal.transition_pps, 100.f);
	EXPECT_EQ(d.s.anal.logbase, 2.f);
	EXPECT_EQ(field(ANAL_FMIN_EDIT), "27.5");
	EXPECT_EQ(field(ANAL_BASE_EDIT), "2");
	for (int i = 0; i < ANAL_ROWS; i++)
		EXPECT_EQ(anal_dialog.def_state[i], 1) << i;
}

TEST_F(AnalWindow, ADefaultOfMoreThanSixDigitsStillTicksItsBox)
{
	// With six digits the text reads 27.1235, which is not the default itself. A box state found
	// by comparing that text with the exact value would come out unticked.
	set_defaults(27.123456f, 20000.f, 100.f, 60.f, 24.f, 100.f);
	frame();
	EXPECT_EQ(d.s.anal.fmin, 27.123456f);
	// The first frame opens the window; this one runs it with the shortened text already in the
	// field.
	frame();
	EXPECT_EQ(anal_dialog.def_state[0], 1) << field(ANAL_FMIN_EDIT);
}

TEST_F(AnalWindow, TypingStoresAUsableValueAtOnceAndMarksAnUnusableOneStoringNothing)
{
	frame();
	// Each case starts from the defaults, as the loop types them back. That is why 20000 is
	// unusable in fmin (it meets fmax) and 10 in fmax (it is below 27.5). The stored column is
	// read only for usable rows.
	struct { int id; const char *text; int usable; double stored; } cases[] = {
		{ANAL_FMIN_EDIT, "30", 1, 30.}, {ANAL_FMIN_EDIT, "2*20", 1, 40.}, {ANAL_FMIN_EDIT, "0", 0, 0.},
		{ANAL_FMIN_EDIT, "-5", 0, 0.}, {ANAL_FMIN_EDIT, "1/0", 0, 0.}, {ANAL_FMIN_EDIT, "abc", 0, 0.},
		{ANAL_FMIN_EDIT, "20000", 0, 0.}, {ANAL_FMAX_EDIT, "10", 0, 0.}, {ANAL_FMAX_EDIT, "18000", 1, 18000.},
		{ANAL_PPS_EDIT, "0", 0, 0.}, {ANAL_PPS_EDIT, "1e9", 0, 0.}, {ANAL_PPS_EDIT, "250", 1, 250.},
		{ANAL_BPO_EDIT, "-1", 0, 0.}, {ANAL_BPO_EDIT, "36", 1, 36.},
		{ANAL_MIN_BPO_EDIT, "0", 0, 0.}, {ANAL_MIN_BPO_EDIT, "12", 1, 12.},
		{ANAL_TRANSITION_EDIT, "inf", 0, 0.}, {ANAL_TRANSITION_EDIT, "50", 1, 50.},
		{ANAL_BASE_EDIT, "0.5", 0, 0.}, {ANAL_BASE_EDIT, "1", 1, 1.},
	};
	for (auto &c : cases)
	{
		int k = field_index(c.id);
		// Fields and boxes are counted differently: fmin and fmax share row 0, so changing either
		// one unticks the same box.
		int row = anal_fields[k].row;
		double def = get_anal_default_value(c.id);
		float before = param(c.id);
		type(c.id, c.text);
		EXPECT_EQ(anal_dialog.invalid[k], !c.usable) << c.text << " in " << c.id;
		if (c.usable)
			EXPECT_EQ(param(c.id), (float) c.stored) << c.text << " in " << c.id;
		else
			EXPECT_EQ(param(c.id), before) << c.text << " in " << c.id << ": nothing unusable is stored";
		EXPECT_EQ(anal_dialog.def_state[row], 0) << c.text << " in " << c.id;
		EXPECT_EQ(anal_dialog.fault[0] != 0, !c.usable) << c.text << " in " << c.id;
		// typing the default back ticks the box again
		char text[32];
		// The defaults set by the fixture all have few digits, so %g writes them exactly and
		// reading the text back gives the same float.
		snprintf(text, sizeof text, "%g", def);
		type(c.id, text);
		EXPECT_EQ(param(c.id), (float) def) << c.text << " in " << c.id;
		EXPECT_EQ(anal_dialog.invalid[k], 0) << c.text << " in " << c.id;
		frame();
		EXPECT_EQ(anal_dialog.def_state[row], 1) << c.text << " in " << c.id;
	}
}

TEST_F(AnalWindow, ARangeMendedAtTheOtherEndStoresBothEnds)
{
	frame();
	// 25000 is above the stored fmax of 20000, so it is marked and not stored, but its text stays
	// in the field. Once fmax becomes 40000 the range holds, and fmin must be stored too although
	// only the fmax edit was changed.
	type(ANAL_FMIN_EDIT, "25000");
	EXPECT_EQ(anal_dialog.invalid[0], 1);
	EXPECT_EQ(d.s.anal.fmin, 27.5f);
	type(ANAL_FMAX_EDIT, "40000");
	EXPECT_EQ(anal_dialog.invalid[0], 0);
	EXPECT_EQ(anal_dialog.invalid[1], 0);
	EXPECT_EQ(d.s.anal.fmin, 25000.f);
	EXPECT_EQ(d.s.anal.fmax, 40000.f);
}

TEST_F(AnalWindow, TickingTheFrequencyRowsDefaultBoxPutsBothEndsBack)
{
	frame();
	type(ANAL_FMIN_EDIT, "100");
	type(ANAL_FMAX_EDIT, "5000");
	ASSERT_EQ(anal_dialog.def_state[0], 0);
	// The typed range has unticked the box, so this click ticks it, and one click has to restore
	// both ends.
	click(ANAL_DEFAULT_CHECK);
	EXPECT_EQ(field(ANAL_FMIN_EDIT), "27.5");
	EXPECT_EQ(field(ANAL_FMAX_EDIT), "20000");
	EXPECT_EQ(d.s.anal.fmin, 27.5f);
	EXPECT_EQ(d.s.anal.fmax, 20000.f);
	EXPECT_EQ(anal_dialog.def_state[0], 1);
	EXPECT_EQ(d.s.anal.pps, 100.f) << "the other rows are left alone";
}

TEST_F(AnalWindow, TheSaveButtonRefusesWhileAFieldIsMarkedAndSavesOnceItIsMended)
{
	frame();
	type(ANAL_BPO_EDIT, "0");
	click(ANAL_SAVE);
	EXPECT_NE(std::string(anal_dialog.refusal).find("Not saved"), std::string::npos) << anal_dialog.refusal;
	EXPECT_EQ(ANAL_BPO, 60.f);
	type(ANAL_BPO_EDIT, "48");
	EXPECT_STREQ(anal_dialog.refusal, "") << "mended, the refusal goes";
	// The dialog is a global that outlives each test, so the time may already be set by an earlier
	// save. Only a later time than this one proves a new save.
	double before = anal_dialog.saved_time;
	click(ANAL_SAVE);
	EXPECT_GT(anal_dialog.saved_time, before);
	EXPECT_EQ(ANAL_BPO, 48.f);
	pref_wait_for_save();
	EXPECT_NE(read_text_file(config).find("Pitch resolution: 48 pixels/octave"), std::string::npos);
}

TEST_F(AnalWindow, TheChannelChoiceIsOneOfMixLeftAndRight)
{
	// The fourth row sets both flags at once, which is no valid choice: the window must clear
	// both, giving the mix.
	struct { int left, right, want_left, want_right; } cases[] = {
		{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 0, 0},
	};
	frame();
	for (auto &c : cases)
	{
		// The flags are changed from outside the window, as a command could do, and the next frame
		// must bring them to a valid choice.
		cmd_flags.left_channel_only = c.left;
		cmd_flags.right_channel_only = c.right;
		frame();
		EXPECT_EQ(cmd_flags.left_channel_only.load(), c.want_left) << c.left << c.right;
		EXPECT_EQ(cmd_flags.right_channel_only.load(), c.want_right) << c.left << c.right;
	}
}

TEST_F(AnalWindow, SaveWritesTheUsableValuesAsTheNewDefaults)
{
	frame();
	type(ANAL_FMIN_EDIT, "30");
	type(ANAL_PPS_EDIT, "150");
	type(ANAL_BPO_EDIT, "36");
	char msg[300];
	// Calls the save directly, without the button, so the result and the message can be checked.
	ASSERT_EQ(anal_save_defaults(&anal_dialog, &d.s, msg, sizeof msg), 1) << msg;
	EXPECT_GT(anal_dialog.saved_time, 0.);
	EXPECT_EQ(MIN_FREQ, 30.f);
	EXPECT_EQ(ANAL_PPS, 150.f);
	EXPECT_EQ(ANAL_BPO, 36.f);
	pref_wait_for_save();
	std::string text = read_text_file(config);
	// The lines also hold values that weren't typed, 20000, 24 and 100: the save writes the whole
	// set, not just what changed.
	for (const char *line : {"Frequency range: 30 - 20000 Hz", "Pitch resolution: 36 pixels/octave",
		"Minimum pitch resolution: 24 pixels/octave", "Time resolution: 150 pixels/second",
		"Transition time resolution: 100 pixels/second"})
		EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
	EXPECT_EQ(field(ANAL_FMIN_EDIT), "30") << "the fields are left as they are";
}

TEST_F(AnalWindow, SaveRefusesWhileAFieldIsMarkedOrAParameterIsUnusable)
{
	frame();
	// This value is usable and is stored in the sound state at once. The save must still leave the
	// default at 27.5, because one marked field refuses the whole set.
	type(ANAL_FMIN_EDIT, "33");
	type(ANAL_PPS_EDIT, "-4");
	double saved_before = anal_dialog.saved_time;
	char msg[300];
	EXPECT_EQ(anal_save_defaults(&anal_dialog, &d.s, msg, sizeof msg), 0);
	EXPECT_NE(std::string(msg).find("time resolution"), std::string::npos) << msg;
	EXPECT_EQ(MIN_FREQ, 27.5f) << "nothing stored";
	EXPECT_EQ(ANAL_PPS, 100.f);
	EXPECT_EQ(anal_dialog.saved_time, saved_before);
	pref_wait_for_save();
	EXPECT_EQ(read_text_file(config).find("33 - 20000"), std::string::npos);

	// mended in the field, then spoilt by a command behind the window's back
	type(ANAL_PPS_EDIT, "100");
	// All the fields are usable again, so only a check of the parameters themselves can refuse
	// this save.
	d.s.anal.bpo = 0.f;
	EXPECT_EQ(anal_save_defaults(&anal_dialog, &d.s, msg, sizeof msg), 0);
	EXPECT_EQ(MIN_FREQ, 27.5f);
	EXPECT_EQ(ANAL_BPO, 60.f);
}

} // namespace
