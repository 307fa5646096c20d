// Tests of the dialog windows: their built-in layouts (every dialog's; each
// dialog's own behaviour has its own test file), the console's run and
// recall of lines, the duration dialog's conversions and command, the About
// labels, the Help menu's pages in the browser, and the on-flags through
// the window manager.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_flags.h"
#include "app/io/command_flags.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_about.h"
#include "app/graphics/layer_convolution.h"
#include "app/gui/dialogs/dialog_analysis.h"
#include "app/gui/dialogs/dialog_audio.h"
#include "app/gui/dialogs/dialog_crop_duration.h"
#include "app/gui/dialogs/dialog_new_file.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/key_flags.h"
#include "app/gui/frame/keyboard_map.h"
#include "app/graphics/tools.h"
#include "app/gui/key_flags.h"
#include "app/gui/menus/menu_native.h"
#include "support/fileio/prefs.h"
#include "support/graphics/colour_spaces.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/knob.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "app/gui/dialogs/dialog_save_progress.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include "support/gui/zoom.h"
#include "support/text/unicode.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include <SDL2/SDL_scancode.h>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// The flag records are rebuilt in place by placement new rather than assigned, because key holds
// std::atomic slots, which cannot be copied. Their addresses stay the same, so pointers to a slot
// such as &key.new_file_open remain valid after a reset.
void reset_key() { new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

// One built-in layout: its text lines and the elements, with their types, that the dialog's code
// addresses. elems is NULL and elem_count 0 in the rows that only the glyph test adds, since that
// test never looks at them.
struct layout_case_t { const char *name; const char *const *lines; int count; const dialog_elem_t *elems; int elem_count; };
// Two tests run over this table, the parse check and the glyph check, so a dialog added here gets
// both. The name appears in the failure messages and is also handed to dialog_layout_check.
const layout_case_t layout_cases[] = {
	{"Miravolantex Console", console_layout_lines, console_layout_count, console_layout_elems, console_layout_elem_count},
	{"About", about_layout_lines, about_layout_count, about_layout_elems, about_layout_elem_count},
	{"HSL picker", hsl_layout_lines, hsl_layout_count, hsl_layout_elems, hsl_layout_elem_count},
	{"Extend/cut duration", crop_layout_lines, crop_layout_count, crop_layout_elems, crop_layout_elem_count},
	{"Miravolantex New...", new_file_layout_lines, new_file_layout_count, new_file_layout_elems, new_file_layout_elem_count},
	{"Sound analysis parameters window", anal_win_layout_lines, anal_win_layout_count, anal_win_layout_elems, anal_win_layout_elem_count},
	{"Sound analysis parameters", anal_layout_lines, anal_layout_count, anal_layout_elems, anal_layout_elem_count},
	{"Volume limiter", limiter_layout_lines, limiter_layout_count, limiter_layout_elems, limiter_layout_elem_count},
	{"Audio output", audio_layout_lines, audio_layout_count, audio_layout_elems, audio_layout_elem_count},
	{"Save progress", save_progress_layout_lines, save_progress_layout_count, save_progress_layout_elems, save_progress_layout_elem_count},
};

TEST(DialogLayouts, EachBuiltInLayoutParsesWithEveryElementItsCodeAddresses)
{
	for (auto &c : layout_cases)
	{
		// Capturing per layout ties any parser output to the layout that caused it. GoogleTest
		// allows one stderr capture at a time, so each round must end its capture before the next
		// begins.
		testing::internal::CaptureStderr();
		EXPECT_EQ(dialog_layout_check(c.lines, c.count, c.elems, c.elem_count, c.name), 1) << c.name;
		// a layout line the parser had to skip is a fault of the built-in text too
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
	}
}

// Every character of every built-in label is one the built-in font draws: a
// sign it has no glyph for shows as an empty box
TEST(DialogLayouts, TheFontDrawsEveryCharacterOfTheLabels)
{
	// The font is made here from the built-in data and kept in a local, so the test neither
	// depends on the global font nor changes it.
	vector_font_t *f = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
	ASSERT_NE(f, nullptr);
	// the layouts whose elements their own tests check, beside those above
	std::vector<layout_case_t> all(std::begin(layout_cases), std::end(layout_cases));
	// These three rows carry no element list, because only their labels are read below. A layout
	// that is in neither layout_cases nor this list does not get its characters checked.
	all.push_back({"Miravolantex Import", import_layout_lines, import_layout_count, NULL, 0});
	all.push_back({"Import load progress", import_progress_layout_lines, import_progress_layout_count, NULL, 0});
	all.push_back({"Saving Format Selection", save_layout_lines, save_layout_count, NULL, 0});
	for (auto &c : all)
	{
		gui_layout_t l{};
		// The parser is called directly and must return 1, so a layout that cannot be read stops
		// the test here instead of passing with no labels to look at.
		ASSERT_EQ(gui_layout_parse_lines(&l, c.lines, c.count), 1) << c.name;
		for (size_t id = 0; id < l.elem_as; id++)
		{
			const char *label = l.elem[id].label;
			// An element may have no label, hence the test of the pointer before the character.
			// The decoder is given i as well, so that it can move over the further bytes of a
			// multi-byte character, and the loop's i++ takes the remaining step.
			for (size_t i = 0; label && label[i]; i++)
			{
				int32_t cp = utf8_to_unicode32(&label[i], &i);
				// U+E0100 on end the runs that mark a field's place in a label: nothing is drawn for them
				if (cp >= 0xE0100 && cp <= 0xE01EF)
					continue;
				// A negative index means the font has no such letter. The message prints the code
				// point in hexadecimal, so the character can be looked up even if the terminal
				// cannot show it.
				EXPECT_GE(get_letter_index(f, (uint32_t) cp), 0) << c.name << ", label " << id << " \"" << label
					<< "\": no glyph for U+" << std::hex << std::uppercase << cp;
			}
		}
		free_gui_layout(&l);
	}
	free_font(f);
}

TEST(DialogLayouts, TheCheckRefusesAMissingOrMistypedElement)
{
	// the console's lines without element 12, and with 11 asked as a knob
	const dialog_elem_t as_knob[] = {{CONSOLE_RUN, layout_type_knob}};
	testing::internal::CaptureStderr();
	// Leaving out the last 8 lines is what removes element 12, so this count depends on how the
	// console's layout text ends. If lines are added to or taken from that end, the 8 has to
	// follow.
	EXPECT_EQ(dialog_layout_check(console_layout_lines, console_layout_count - 8, console_layout_elems, console_layout_elem_count, "cut"), 0);
	// Element 11 exists here but has another type. It is reported in the same words as a missing
	// one, "no element 11 of type knob", so the caller need not tell the two cases apart. Both
	// checks write into one capture, which is why err is searched for both messages.
	EXPECT_EQ(dialog_layout_check(console_layout_lines, console_layout_count, as_knob, 1, "mistyped"), 0);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("no element 12 of type label"), std::string::npos) << err;
	EXPECT_NE(err.find("no element 11 of type knob"), std::string::npos) << err;
}

TEST(DialogLayouts, TheKnobsHoldTheirRangesAndUnits)
{
	// The limits are compared exactly, with no tolerance, so a value written here must give the
	// same double as the layout's text does, for instance 0.1 and 2.3 for the limiter's times. The
	// pixel knob starts at 1 while the seconds and percent knobs start at 0, as a width of 1 pixel
	// spans no time.
	struct { const char *name; const char *const *lines; int count; int id; double min, def, max; const char *unit; } cases[] = {
		{"Extend/cut", crop_layout_lines, crop_layout_count, CROP_SEC_KNOB, 0., 0., 4e4, "sec"},
		{"Extend/cut", crop_layout_lines, crop_layout_count, CROP_PCT_KNOB, 0., 100., 10000., "%"},
		{"Extend/cut", crop_layout_lines, crop_layout_count, CROP_PX_KNOB, 1., 1., 4e6, "px"},
		{"Volume limiter", limiter_layout_lines, limiter_layout_count, LIMITER_THRESHOLD_KNOB, -30., -6., 12., "dB"},
		{"Volume limiter", limiter_layout_lines, limiter_layout_count, LIMITER_SUSTAIN_KNOB, 0.1, 2.3, 10., "sec"},
		{"Volume limiter", limiter_layout_lines, limiter_layout_count, LIMITER_RELEASE_KNOB, 0.1, 2.3, 10., "sec"},
	};
	for (auto &c : cases)
	{
		gui_layout_t l{};
		make_gui_layout(&l, c.lines, c.count, NULL);
		knob_t *k = get_knob_data_fromlayout(&l, c.id);
		ASSERT_NE(k, nullptr) << c.name << " " << c.id;
		EXPECT_EQ(k->min, c.min) << c.name << " " << c.id;
		EXPECT_EQ(k->default_value, c.def) << c.name << " " << c.id;
		EXPECT_EQ(k->max, c.max) << c.name << " " << c.id;
		ASSERT_NE(k->unit_label, nullptr) << c.name << " " << c.id;
		EXPECT_STREQ(k->unit_label, c.unit) << c.name << " " << c.id;
		free_gui_layout(&l);
	}
}

//==== The console ====

struct ConsoleRun : ::testing::Test {
	// Members are built in the order they are declared and destroyed in reverse. folder must
	// therefore stand before hist, which is built from it, and it outlives hist when the test
	// ends.
	TempFolder folder{"console_test"};
	HistoryIn hist{folder};
	AppDoc d;
	// This is the test's own console state, separate from the global console_dialog that the
	// window tests use. The -1 is history_index before anything was run or recalled.
	console_dialog_t c{{}, {}, {}, -1, NULL};
	int dirty = 0;
	void TearDown() override { text_history_free(&c.history); }
};

TEST_F(ConsoleRun, ALineIsRecordedWithoutStampRunAtOnceAndKeptForRecall)
{
	// console_run_line needs the line, the document and the dirty flag, but no window, so the run,
	// the recording and the recall list can be tested without drawing. The width is checked before
	// the second line runs, which shows that the command is not left for a later frame.
	console_run_line(&c, &d.s, &dirty, "Dimensions 1001 px x 100 px");
	EXPECT_EQ(d.img.w, 1001) << "run at once";
	EXPECT_EQ(d.img.h, 100);
	console_run_line(&c, &d.s, &dirty, "Dimensions 10 sec x 100 %");
	std::vector<std::string> lines = hist.lines();
	ASSERT_GE(lines.size(), 2u);
	// time mode 2: the command lines follow one another with no time line between
	EXPECT_EQ(lines[lines.size() - 2], "Dimensions 1001 px x 100 px");
	EXPECT_EQ(lines.back(), "Dimensions 10 sec x 100 %");
	EXPECT_EQ(c.history.count, 2);
	// The index is set to the count, one past the last line. With two lines kept it is 2, so the
	// next step of -1 lands on 1, the latest line.
	EXPECT_EQ(c.history_index, 2) << "after a run, Up recalls the latest line first";
}

TEST_F(ConsoleRun, UpAndDownWalkTheLinesRunAndStopAtBothEnds)
{
	// on an empty history Up stays at 0, which is the count: an empty line
	EXPECT_STREQ(console_recall(&c, -1), "");
	// The index started at -1 and is now 0, so a recall brings it into the range 0 to count even
	// when there is nothing to show.
	EXPECT_EQ(c.history_index, 0);
	for (const char *line : {"Dimensions 11 px x 10 px", "Crop 21 px x 100 %", "Crop 21 px x 100 %"})
		console_run_line(&c, &d.s, &dirty, line);
	EXPECT_EQ(c.history.count, 2) << "a line run twice in a row is kept once";
	// The list holds "Dimensions 11..." at 0 and "Crop 21..." at 1, and the index starts at 2. Up
	// gives 1, then 0, then stays at 0. Down gives 1, then 2, which is the empty line past the
	// end, and stays there. The last Up returns to 1, so the step that was refused at the end is
	// not counted.
	struct { int step; const char *text; int index; } walk[] = {
		{-1, "Crop 21 px x 100 %", 1}, {-1, "Dimensions 11 px x 10 px", 0}, {-1, "Dimensions 11 px x 10 px", 0},
		{+1, "Crop 21 px x 100 %", 1}, {+1, "", 2}, {+1, "", 2}, {-1, "Crop 21 px x 100 %", 1},
	};
	int n = 0;
	for (auto &w : walk)
	{
		EXPECT_STREQ(console_recall(&c, w.step), w.text) << "step " << n;
		EXPECT_EQ(c.history_index, w.index) << "step " << n;
		n++;
	}
}

TEST_F(ConsoleRun, AnEmptyLineIsNeitherRunNorKept)
{
	console_run_line(&c, &d.s, &dirty, "");
	EXPECT_EQ(c.history.count, 0);
	// A line that runs would set the index to the count, here 0. That it is still -1 shows the
	// empty line is turned away before any of the console's state is touched.
	EXPECT_EQ(c.history_index, -1);
	EXPECT_TRUE(hist.lines().empty());
}

//==== The duration dialog ====

struct CropDuration : ::testing::Test {
	TempFolder folder{"crop_test"};
	HistoryIn hist{folder};
	AppDoc d;
	// The three NANs stand for seconds, percent and pixels that have no value yet, with seconds
	// chosen as the leading unit.
	crop_dialog_t c{{}, {}, NAN, NAN, NAN, CROP_SEC_RADIO};
	int dirty = 0;
	void SetUp() override { d.run("Dimensions 1001 px x 100 px"); }	// 1000 columns, 10 s at 100 px/s
};

TEST_F(CropDuration, TheOtherValuesFollowTheLeadingOneAndMakeItsCommand)
{
	// The document has 1001 pixels, so 10 s is 1000 columns and a width is seconds x 100 + 1. Thus
	// 5 s gives 501 px and 50 %, and 150 % gives 15 s and 1501 px. For 1000.4 px the width is
	// rounded before it is converted: 999 columns make 9.99 s, where 999.4 would make 9.994 and
	// miss the tolerance of 1e-3. The knob's own value stays 1000.4.
	struct { int sel; double value; double sec, pct, px; const char *cmd; } cases[] = {
		// a width of 1000 pixels spans 999 columns
		{CROP_PX_RADIO, 1000., 9.99, 99.9, 1000., "Crop 1000 px x 100 %"},
		{CROP_PX_RADIO, 1000.4, 9.99, 99.9, 1000.4, "Crop 1000 px x 100 %"},
		{CROP_SEC_RADIO, 5., 5., 50., 501., "Crop 5 sec x 100 %"},
		{CROP_SEC_RADIO, 20., 20., 200., 2001., "Crop 20 sec x 100 %"},
		{CROP_PCT_RADIO, 150., 15., 150., 1501., "Crop 150 % x 100 %"},
	};
	for (auto &k : cases)
	{
		c.unit_sel = k.sel;
		// Clearing all three first means that the two values which follow can only come from the
		// leading one. A value left from the row before could otherwise match by chance.
		c.sec = c.pct = c.px = NAN;
		(k.sel == CROP_PX_RADIO ? c.px : k.sel == CROP_PCT_RADIO ? c.pct : c.sec) = k.value;
		crop_duration_follow(&c, &d.s);
		EXPECT_NEAR(c.sec, k.sec, 1e-3) << k.cmd;
		EXPECT_NEAR(c.pct, k.pct, 1e-3) << k.cmd;
		EXPECT_NEAR(c.px, k.px, 1e-2) << k.cmd;
		char line[128];
		// The command is written in the leading unit and not in pixels: 5 s gives "Crop 5 sec",
		// not "Crop 501 px". The height is given as 100 %, which keeps it.
		EXPECT_EQ(crop_duration_command(&c, line, sizeof line), 1) << k.cmd;
		EXPECT_STREQ(line, k.cmd);
	}
}

TEST_F(CropDuration, ApplyRecordsTheCommandAndSetsTheWidth)
{
	c.unit_sel = CROP_PX_RADIO;
	c.px = 1501.;
	crop_duration_follow(&c, &d.s);
	EXPECT_EQ(crop_duration_apply(&c, &d.s, &dirty), 1);
	EXPECT_EQ(d.img.w, 1501) << "a longer duration extends the image";
	EXPECT_EQ(d.img.h, 100) << "the height is kept";
	std::vector<std::string> lines = hist.lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.back(), "Crop 1501 px x 100 %");
	// Only px is changed and crop_duration_follow is not called again. As px is still the chosen
	// unit, the width comes out as 401 whatever sec and pct last held.
	c.px = 401.;
	crop_duration_apply(&c, &d.s, &dirty);
	EXPECT_EQ(d.img.w, 401) << "a shorter one cuts it";
}

TEST_F(CropDuration, WithNoDocumentNothingIsConvertedRecordedOrRun)
{
	AppDoc empty;
	sound_state_t no_image{};
	// Three ways to have no document: no sound state at all, the state of an AppDoc in which
	// nothing was run, and a zeroed state. Each has to be turned down before a width or a time
	// resolution is read from it.
	struct { const char *name; sound_state_t *s; } cases[] = {{"no sound state", NULL}, {"empty document", &empty.s}, {"no image", &no_image}};
	for (auto &k : cases)
	{
		EXPECT_EQ(crop_has_document(k.s), 0) << k.name;
		c.unit_sel = CROP_SEC_RADIO;
		c.sec = 5.;
		EXPECT_EQ(crop_duration_apply(&c, k.s, &dirty), 0) << k.name;
	}
	EXPECT_TRUE(hist.lines().empty()) << "nothing was recorded";
	EXPECT_EQ(crop_has_document(&d.s), 1);
	// a value that is not a number gives no command either
	c.sec = NAN;
	// The buffer starts as "x" so that the check for an empty string below proves the text was
	// cleared, and not merely left as it was.
	char line[128] = "x";
	EXPECT_EQ(crop_duration_command(&c, line, sizeof line), 0);
	EXPECT_STREQ(line, "");
	EXPECT_EQ(crop_duration_apply(&c, &d.s, &dirty), 0);
	EXPECT_TRUE(hist.lines().empty());
}

//==== New project ====

struct NewFile : ::testing::Test {
	TempFolder folder{"new_file_test"};
	HistoryIn hist{folder};
	AppDoc d;
	gui_layout_t l{};
	int dirty = 0;
	void SetUp() override { make_gui_layout(&l, new_file_layout_lines, new_file_layout_count, NULL); }
	void TearDown() override { free_gui_layout(&l); }
	// px, sec, height, bpo, pps, fmin, fmax
	void fill(std::vector<const char *> v)
	{
		// The order of these ids is the order in which each test lists its texts. A shorter list
		// fills only the first fields and leaves the rest as they were. A list may have at most
		// seven entries, as v[i] is paired with ids[i].
		int ids[] = {NEW_PX_EDIT, NEW_SEC_EDIT, NEW_H_EDIT, NEW_BPO_EDIT, NEW_PPS_EDIT, NEW_FMIN_EDIT, NEW_FMAX_EDIT};
		for (size_t i = 0; i < v.size(); i++)
			print_to_layout_textedit(&l, ids[i], 1, "%s", v[i]);
	}
	std::string text(int id) { return get_textedit_string_fromlayout(&l, id); }
};

TEST_F(NewFile, TheFieldNotChosenFollowsTheOneTyped)
{
	// A width is seconds x resolution + 1, so 1001 px at 100 px/s is 10 s and 1:30 is 9001 px. A
	// height is octaves x pixels per octave + 1: 100 to 1600 Hz is 4 octaves, which at 12 makes
	// 49, and 27.5 to 20000 Hz is about 9.51, which at 60 makes 571. An "x" marks a field that
	// must be overwritten, or left alone where the inputs give no result.
	struct { const char *name; std::vector<const char *> fields; int hor, vert; const char *px, *sec, *h, *bpo; } cases[] = {
		{"pixels give seconds", {"1001", "x", "x", "60", "100", "27.5", "20000"}, NEW_PX_RADIO, NEW_BPO_RADIO, "1001", "10", "571", "60"},
		{"a time stamp gives pixels", {"x", "1:30", "x", "60", "100", "27.5", "20000"}, NEW_SEC_RADIO, NEW_BPO_RADIO, "9001", "1:30", "571", "60"},
		{"a time as the time scale writes it", {"x", "4\"500", "x", "60", "100", "27.5", "20000"}, NEW_SEC_RADIO, NEW_BPO_RADIO, "451", "4\"500", "571", "60"},
		{"an expression is evaluated", {"501", "x", "x", "6*2", "50", "100", "1600"}, NEW_PX_RADIO, NEW_BPO_RADIO, "501", "10", "49", "6*2"},
		// the command reads a width as a time text only
		{"an expression for seconds", {"7", "2*5", "x", "12", "50", "100", "1600"}, NEW_SEC_RADIO, NEW_BPO_RADIO, "7", "2*5", "49", "12"},
		{"a height gives pixels per octave", {"1001", "x", "49", "x", "100", "100", "1600"}, NEW_PX_RADIO, NEW_H_RADIO, "1001", "10", "49", "12"},
		// a resolution of 0 or none and a range upside down leave the other fields be
		{"zero resolution", {"1001", "7", "x", "60", "0", "100", "50"}, NEW_PX_RADIO, NEW_BPO_RADIO, "1001", "7", "x", "60"},
		{"unreadable resolution", {"500", "7", "33", "60", "abc", "-5", "1600"}, NEW_SEC_RADIO, NEW_H_RADIO, "500", "7", "33", "60"},
		{"unreadable seconds", {"500", "abc", "33", "60", "100", "0", "1600"}, NEW_SEC_RADIO, NEW_BPO_RADIO, "500", "abc", "33", "60"},
	};
	for (auto &c : cases)
	{
		fill(c.fields);
		// hor names the leading field of pixels and seconds, vert that of height and pixels per
		// octave. The leading field keeps its text as typed, for instance "6*2", and only its
		// partner is rewritten.
		update_dialog_new_file_textedits(&l, &d.s, c.hor, c.vert);
		EXPECT_EQ(text(NEW_PX_EDIT), c.px) << c.name;
		EXPECT_EQ(text(NEW_SEC_EDIT), c.sec) << c.name;
		EXPECT_EQ(text(NEW_H_EDIT), c.h) << c.name;
		EXPECT_EQ(text(NEW_BPO_EDIT), c.bpo) << c.name;
	}
}

TEST_F(NewFile, EveryFieldIsCheckedBeforeAnythingChanges)
{
	d.run("Dimensions 301 px x 40 px");
	// run changes the document without recording, while rec records the line as well. This leaves
	// a document of 201 x 40 and a history that is not empty, so a refusal that altered either one
	// would show below.
	d.rec("Crop 201 px x 100 %");
	size_t recorded = hist.lines().size();
	// Each row spoils one thing in a set of fields that is otherwise accepted, and says is a piece
	// of the message expected. The seconds are read only when their radio is chosen, so the rows
	// that spoil them pass NEW_SEC_RADIO. There is no vertical choice, as the height field is read
	// in each case.
	struct { const char *name; std::vector<const char *> fields; int hor; const char *says; } bad[] = {
		{"zero resolution", {"1001", "10", "571", "60", "0", "27.5", "20000"}, NEW_SEC_RADIO, "time resolution"},
		{"resolution above the maximum", {"1001", "10", "571", "60", "1e9", "27.5", "20000"}, NEW_PX_RADIO, "time resolution"},
		{"unreadable resolution", {"1001", "10", "571", "60", "fast", "27.5", "20000"}, NEW_PX_RADIO, "time resolution"},
		{"no lowest frequency", {"1001", "10", "571", "60", "100", "0", "20000"}, NEW_PX_RADIO, "lowest frequency"},
		{"range upside down", {"1001", "10", "571", "60", "100", "20000", "27.5"}, NEW_PX_RADIO, "highest frequency"},
		{"no width", {"0", "10", "571", "60", "100", "27.5", "20000"}, NEW_PX_RADIO, "isn't allowed"},
		{"unreadable seconds", {"1001", "soon", "571", "60", "100", "27.5", "20000"}, NEW_SEC_RADIO, "isn't allowed"},
		{"no height", {"1001", "10", "", "60", "100", "27.5", "20000"}, NEW_PX_RADIO, "isn't allowed"},
		{"too large", {"1e12", "10", "571", "60", "100", "27.5", "20000"}, NEW_PX_RADIO, "isn't allowed"},
		{"an expression for seconds", {"1001", "2*5", "571", "60", "100", "27.5", "20000"}, NEW_SEC_RADIO, "isn't allowed"},
		{"a blank in the height", {"1001", "10", "5 71", "60", "100", "27.5", "20000"}, NEW_PX_RADIO, "blank"},
		{"a blank in the range", {"1001", "10", "571", "60", "100", "27.5", "20 000"}, NEW_PX_RADIO, "blank"},
	};
	// With an answer in the environment the message box is logged to stderr instead of waiting for
	// a click, which would hang the test.
	setenv("MIRAVOLANTEX_DIALOG_ANSWER", "ok", 1);
	for (auto &c : bad)
	{
		fill(c.fields);
		char msg[512] = "";
		EXPECT_EQ(new_file_check_fields(&l, c.hor, msg, sizeof msg), 0) << c.name;
		EXPECT_NE(std::string(msg).find(c.says), std::string::npos) << c.name << ": " << msg;
		testing::internal::CaptureStderr();
		// new_file_create has to refuse the same fields with the same message as the check just
		// made, so msg from above is searched for in what it logs.
		EXPECT_EQ(new_file_create(&l, c.hor, &d.s, &dirty), 0) << c.name;
		EXPECT_NE(testing::internal::GetCapturedStderr().find(msg), std::string::npos) << c.name << ": the fault is shown";
		EXPECT_EQ(d.img.w, 201) << c.name << ": the document is kept";
		EXPECT_EQ(d.img.h, 40) << c.name;
		EXPECT_EQ(hist.lines().size(), recorded) << c.name << ": the history is kept";
	}
	unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
}

// A duration typed as the time scale writes it makes the document of that length
TEST_F(NewFile, CreateTakesATimeAsTheTimeScaleWritesIt)
{
	// At 50 px/s the width is seconds x 50 + 1: 4.5 s makes 226, 3 s makes 151 and 2 s makes 101.
	struct { const char *sec; int w; } cases[] = { {"4\"500", 226}, {"0'03\"", 151}, {"0:02", 101} };
	for (auto &c : cases)
	{
		fill({"x", c.sec, "x", "12", "50", "100", "1600"});
		// The fields have to be brought up to date before Create, because the height was filled
		// with "x" and Create reads it. Here it becomes 4 octaves x 12 + 1 = 49.
		update_dialog_new_file_textedits(&l, &d.s, NEW_SEC_RADIO, NEW_BPO_RADIO);
		ASSERT_EQ(new_file_create(&l, NEW_SEC_RADIO, &d.s, &dirty), 1) << c.sec;
		EXPECT_EQ(d.img.w, c.w) << c.sec << " at 50 px/s";
	}
}

TEST_F(NewFile, CreateStartsAHistoryOfTheLinesThatMakeTheDocument)
{
	d.run("Dimensions 301 px x 40 px");
	d.rec("Crop 201 px x 100 %");
	fill({"x", "4", "x", "12", "50", "100", "1600"});
	update_dialog_new_file_textedits(&l, &d.s, NEW_SEC_RADIO, NEW_BPO_RADIO);
	ASSERT_EQ(new_file_create(&l, NEW_SEC_RADIO, &d.s, &dirty), 1);
	// The old document was also 201 pixels wide, so it is the height, 40 before and 49 now, that
	// tells the two apart.
	EXPECT_EQ(d.img.w, 201) << "4 s at 50 px/s";
	EXPECT_EQ(d.img.h, 49) << "4 octaves at 12 px/octave";
	EXPECT_EQ(d.img.count, 1);
	std::vector<std::string> lines = hist.lines();
	std::string all;
	for (auto &s : lines)
		all += s + "\n";
	EXPECT_EQ(all.find("Crop 201"), std::string::npos) << "the history starts afresh: " << all;
	// The first text holds four lines, so finding it in the joined history proves that they follow
	// one another in this order with nothing between. The layer's line is looked for separately,
	// so lines may stand between it and the others.
	for (const char *want : {"Clear image\nFrequency range 100 Hz - 1600 Hz\nTime resolution 50 px/s\nDimensions 4 sec x 49 px\n",
		"New layer \"Layer 0\"\n"})
		EXPECT_NE(all.find(want), std::string::npos) << want << " in " << all;
}

//==== About ====

int opencl_calls;
int fake_opencl_ready() { opencl_calls++; return 0; }
int fake_opencl_missing() { opencl_calls++; return -1; }
uint64_t fake_gpu() { return CL_DEVICE_TYPE_GPU; }
uint64_t fake_cpu() { return CL_DEVICE_TYPE_CPU; }
uint64_t fake_accelerator() { return CL_DEVICE_TYPE_ACCELERATOR; }
uint64_t fake_unknown() { return 0; }

// The OpenCL line says what the device is, and so whether layer convolution
// runs on it: a CPU driver (PoCL) is left for the CPU's own code unless
// conv_device_allow_cpu is set, and only a GPU is called one
TEST(About, TheLabelsTellNameBuildYearsAndWhetherOpenClRuns)
{
	// Without a start function, or when it fails, the device's type does not matter and the label
	// is the plain CPU one. cpu_allowed changes the text for a CPU device only: the GPU row reads
	// the same with it set, and the device of unknown type is still left unused with it set.
	struct { int (*start)(); uint64_t (*type)(); int cpu_allowed; const char *opencl; } cases[] = {
		{fake_opencl_ready, fake_gpu, 0, ABOUT_OPENCL_GPU},
		{fake_opencl_missing, fake_gpu, 0, ABOUT_OPENCL_CPU},
		{NULL, fake_gpu, 0, ABOUT_OPENCL_CPU},
		{fake_opencl_ready, fake_gpu, 1, ABOUT_OPENCL_GPU},
		{fake_opencl_ready, fake_cpu, 0, "\xe2\x9c\x94 OpenCL is detected on a CPU device only, therefore layer convolution is done on the CPU"},
		{fake_opencl_ready, fake_cpu, 1, "\xe2\x9c\x94 OpenCL is detected and used for layer convolution on a CPU device"},
		{fake_opencl_ready, fake_accelerator, 0,
			"\xe2\x9c\x94 OpenCL is detected on an accelerator device only, therefore layer convolution is done on the CPU"},
		{fake_opencl_ready, fake_unknown, 1,
			"\xe2\x9c\x94 OpenCL is detected on a device of unknown type only, therefore layer convolution is done on the CPU"},
	};
	for (auto &k : cases)
	{
		gui_layout_t l{};
		make_gui_layout(&l, about_layout_lines, about_layout_count, NULL);
		opencl_calls = 0;
		// This is a global setting that layer convolution reads too, so it is put back to 0 right
		// after the labels are filled, before any check can end the test early.
		conv_device_allow_cpu = k.cpu_allowed;
		// The date has the form of the compiler's __DATE__, which pads a day below 10 with a
		// space. The two spaces are therefore intended, and they must not show in "December 5th,
		// 2026".
		about_fill_labels(&l, "Dec  5 2026", "21:07:09", k.start, k.type);
		conv_device_allow_cpu = 0;
		EXPECT_EQ(opencl_calls, k.start ? 1 : 0);
		EXPECT_STREQ(l.elem[ABOUT_NAME].label, "Miravolantex 1.11.2");
		EXPECT_STREQ(l.elem[ABOUT_BUILD].label, "Compiled on December 5th, 2026 at 21:07:09");
		EXPECT_NE(std::string(l.elem[ABOUT_YEARS].label).find("2008 to 2026"), std::string::npos) << l.elem[ABOUT_YEARS].label;
		EXPECT_STREQ(l.elem[ABOUT_OPENCL].label, k.opencl);
		// The word GPU may appear only when OpenCL started and the device is a GPU. This catches a
		// label that mentions one in any other case, even if its row above were changed to match.
		bool gpu = k.start == fake_opencl_ready && k.type() == CL_DEVICE_TYPE_GPU;
		EXPECT_EQ(strstr(l.elem[ABOUT_OPENCL].label, "GPU") != NULL, gpu) << l.elem[ABOUT_OPENCL].label;
		free_gui_layout(&l);
	}
}

// The Help menu's pages open in the browser through the opener
// (MIRAVOLANTEX_OPEN_COMMAND stands for xdg-open): the manual and, for the
// update check, the download page, each address as built. An opener that
// can't start is said in a message box (answered here, so its line is logged).
TEST(HelpPages, OpenInTheBrowser)
{
	// mkdtemp writes the final name over the X's, so this must be an array that can be changed and
	// not a pointer to a literal.
	char dir[] = "/tmp/help_pages_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string got = std::string(dir) + "/url", opener = std::string(dir) + "/opener";
	FILE *f = fopen(opener.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	// The script writes the address to a .tmp file and then renames it. The rename happens in one
	// step, so the loop that waits for the file can never read half an address. The doubled
	// percent sign leaves a plain '%s' for the shell's printf.
	fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s.tmp' && mv '%s.tmp' '%s'\n", got.c_str(), got.c_str(), got.c_str());
	fclose(f);
	chmod(opener.c_str(), 0755);
	// An unset variable and an empty one are different, so the earlier value is either set again
	// or the variable is removed, as had tells.
	auto restore = [](const char *name, const char *had, const std::string &saved) {
		if (had)
			setenv(name, saved.c_str(), 1);
		else
			unsetenv(name);
	};
	const char *had_opener = getenv("MIRAVOLANTEX_OPEN_COMMAND"), *had_answer = getenv("MIRAVOLANTEX_DIALOG_ANSWER");
	// The values are copied before the first setenv, because a pointer from getenv may no longer
	// be valid once the variable changes. had_opener and had_answer are used afterwards only as
	// null or not null.
	std::string saved_opener = had_opener ? had_opener : "", saved_answer = had_answer ? had_answer : "";
	setenv("MIRAVOLANTEX_DIALOG_ANSWER", "ok", 1);

	struct { const char *name; void (*open)(); std::string url; } cases[] = {
		{"Open Manual...", open_manual, manual_url()},
		{"Check for Updates Online...", check_updates, updates_url()},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(c.url.compare(0, 8, "https://"), 0) << c.name << ": " << c.url;
		setenv("MIRAVOLANTEX_OPEN_COMMAND", opener.c_str(), 1);
		// The file of the page opened before is removed, or the second page would be checked
		// against the first one's address.
		unlink(got.c_str());
		c.open();
		std::string url;
		// The opener runs as a process of its own, so its file is waited for, 500 times 10 ms or
		// about 5 s at most. If it never comes, url stays empty and the comparison below fails.
		for (int i = 0; i < 500; i++)
		{
			FILE *r = fopen(got.c_str(), "rb");
			if (r)
			{
				char buf[512];
				size_t n = fread(buf, 1, sizeof buf, r);
				fclose(r);
				url.assign(buf, n);
				break;
			}
			usleep(10000);
		}
		EXPECT_EQ(url, c.url) << c.name;

		setenv("MIRAVOLANTEX_OPEN_COMMAND", "/nonexistent/xdg-open", 1);
		testing::internal::CaptureStderr();
		// Nothing is waited for this time. The message must be logged by the time the call
		// returns, since the capture ends on the next line.
		c.open();
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("Nothing could be opened: " + c.url + " could not be opened."), std::string::npos) << c.name << ": " << err;
	}
	restore("MIRAVOLANTEX_OPEN_COMMAND", had_opener, saved_opener);
	restore("MIRAVOLANTEX_DIALOG_ANSWER", had_answer, saved_answer);
	std::string cmd = std::string("rm -rf ") + dir;
	(void) !system(cmd.c_str());
}

//==== The windows, headless ====

// The toolkit's mouse and view of a 1000 x 600 frame buffer
struct DialogWindows : ::testing::Test {
	headless_screen_t screen;
	TempFolder folder{"dialog_windows"};
	HistoryIn hist{folder};
	void SetUp() override
	{
		headless_screen_begin(&screen);
		dialogs_register();	// as at start-up: dialogs_frame runs the table
		reset_key();
	}
	void TearDown() override
	{
		// every window closed and forgotten, the focus dropped
		reset_key();
		int drew = 0, dirty = 0;
		dialogs_frame(NULL, NULL, &dirty, &drew);
		dialogs_frame(NULL, NULL, &dirty, &drew);
		headless_screen_end(&screen);
	}
	int frame(sound_state_t *s, int f3 = 0)
	{
		int drew = 0, dirty = 0;
		// The key is set for this one call and cleared straight after. If it stayed set, the next
		// frame would take it as another press and toggle the console again.
		mouse.key_state[SDL_SCANCODE_F3] = f3 ? 2 : 0;
		dialogs_frame(s, NULL, &dirty, &drew);
		mouse.key_state[SDL_SCANCODE_F3] = 0;
		return drew;
	}
};

TEST_F(DialogWindows, F3OpensTheConsoleFocusedAndF3AgainClosesItKeepingTheText)
{
	AppDoc d;
	EXPECT_EQ(frame(&d.s, 1), 1) << "the console drew";
	EXPECT_EQ(key.console_open.load(), 1);
	textedit_t *te = get_textedit_fromlayout(&console_dialog.layout, CONSOLE_EDIT);
	ASSERT_NE(te, nullptr) << "the layout was parsed";
	EXPECT_EQ(cur_textedit, te) << "the first run gives the line the focus";
	EXPECT_EQ(frame(&d.s), 1);
	EXPECT_EQ(key.console_open.load(), 1) << "it stays open without F3";
	// The text is put in while the console is open and not run, so finding it after a close and a
	// reopening shows that the layout and its fields outlive the window.
	print_to_layout_textedit(&console_dialog.layout, CONSOLE_EDIT, 1, "%s", "Crop 5 sec");
	frame(&d.s, 1);
	EXPECT_EQ(key.console_open.load(), 0);
	EXPECT_EQ(cur_textedit, nullptr) << "the closed console leaves the keys to the panel";
	EXPECT_EQ(frame(&d.s), 0) << "nothing drew while closed";
	frame(&d.s, 1);
	EXPECT_EQ(key.console_open.load(), 1);
	EXPECT_STREQ(get_textedit_string_fromlayout(&console_dialog.layout, CONSOLE_EDIT), "Crop 5 sec");
	EXPECT_TRUE(hist.lines().empty()) << "nothing was run";
}

// A field of the New window had the focus when the window closed: the keys
// must reach the panel again, as after the console
TEST_F(DialogWindows, AWindowClosedWithAFocusedFieldGivesTheKeysBack)
{
	AppDoc d;
	key.new_file_open = 1;
	EXPECT_EQ(frame(&d.s), 1) << "the New window drew";
	set_cur_textedit_fromlayout(&new_file_dialog.layout, NEW_FMIN_EDIT);
	ASSERT_NE(cur_textedit, nullptr);
	frame(&d.s);
	EXPECT_NE(cur_textedit, nullptr) << "the field keeps the focus while its window is open";
	// The slot is cleared directly, as code elsewhere would do it, and not through the close box,
	// so the focus has to be dropped by the frame that notices the change.
	key.new_file_open = 0;
	frame(&d.s);
	EXPECT_EQ(cur_textedit, nullptr);
}

TEST_F(DialogWindows, ReturnInTheConsoleRunsTheLineAndUpBringsItBack)
{
	AppDoc d;
	// console_dialog is global and keeps its lines from one test to the next. They are dropped
	// here and again at the end, so the Up key below can only find the line run in this test.
	text_history_free(&console_dialog.history);
	console_dialog.history_index = -1;
	frame(&d.s, 1);
	print_to_layout_textedit(&console_dialog.layout, CONSOLE_EDIT, 1, "%s", "Dimensions 1001 px x 100 px");
	// Return as the frame loop hands it to the focused edit
	ASSERT_NE(cur_textedit, nullptr);
	mouse.key_state[SDL_SCANCODE_RETURN] = 2;
	// Return reaches the edit first, and the console finds the entered line on its next frame. The
	// key is cleared between the two, so the frame acts on the edit's state and not on the key.
	textedit_add(cur_textedit, NULL);
	mouse.key_state[SDL_SCANCODE_RETURN] = 0;
	frame(&d.s);
	EXPECT_EQ(d.img.w, 1001) << "the line ran on this frame";
	std::vector<std::string> lines = hist.lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.back(), "Dimensions 1001 px x 100 px");
	EXPECT_STREQ(get_textedit_string_fromlayout(&console_dialog.layout, CONSOLE_EDIT), "") << "emptied for the next line";
	EXPECT_EQ(cur_textedit, get_textedit_fromlayout(&console_dialog.layout, CONSOLE_EDIT)) << "and focused again";
	mouse.key_state[SDL_SCANCODE_UP] = 2;
	frame(&d.s);
	mouse.key_state[SDL_SCANCODE_UP] = 0;
	EXPECT_STREQ(get_textedit_string_fromlayout(&console_dialog.layout, CONSOLE_EDIT), "Dimensions 1001 px x 100 px");
	text_history_free(&console_dialog.history);
	console_dialog.history_index = -1;
}

TEST_F(DialogWindows, TheDurationWindowWithNoDocumentSaysSoAndRecordsNothing)
{
	AppDoc empty;
	key.crop_duration_open = 1;
	// This frame has to come first: the window's first run parses its layout, and only then can
	// the Apply button's element be addressed.
	EXPECT_EQ(frame(&empty.s), 1);
	// the layout lives for the run: an earlier opening may have drawn the button
	crop_dialog.layout.elem[CROP_APPLY].used = 0;
	for (int i = 0; i < 2; i++)
		EXPECT_EQ(frame(&empty.s), 1) << i;
	EXPECT_STREQ(get_textedit_string_fromlayout(&crop_dialog.layout, CROP_CMD_EDIT), "No document is open");
	EXPECT_EQ(crop_dialog.layout.elem[CROP_APPLY].used, 0) << "no Apply button was drawn";
	EXPECT_TRUE(hist.lines().empty());
	key.crop_duration_open = 0;
	EXPECT_EQ(frame(&empty.s), 0) << "closing the slot closes the window";
}

TEST_F(DialogWindows, TheDurationWindowOpensOnTheCurrentDuration)
{
	AppDoc d;
	d.run("Dimensions 1001 px x 100 px");
	key.crop_duration_open = 1;
	frame(&d.s);
	frame(&d.s);
	// A width of 1001 pixels has 1000 columns between its first and last pixel, which at 100 px/s
	// is 10 s.
	EXPECT_NEAR(crop_dialog.sec, 10., 1e-4) << "the seconds knob takes the current duration";
	EXPECT_NEAR(crop_dialog.px, 1001., 1e-2);
	EXPECT_NEAR(crop_dialog.pct, 100., 1e-3);
	EXPECT_STREQ(get_textedit_string_fromlayout(&crop_dialog.layout, CROP_CMD_EDIT), "Crop 10 sec x 100 %");
	EXPECT_EQ(d.img.w, 1001) << "opening runs nothing";
}

TEST_F(DialogWindows, EachOpeningOfTheDurationWindowStartsFromTheDocumentsDuration)
{
	AppDoc d;
	d.run("Dimensions 1001 px x 100 px");
	key.crop_duration_open = 1;
	frame(&d.s);
	frame(&d.s);
	EXPECT_NEAR(crop_dialog.sec, 10., 1e-4);
	key.crop_duration_open = 0;
	frame(&d.s);
	frame(&d.s);	// forgotten by the window manager
	// The document changes while the window is forgotten: 501 pixels are 500 columns, or 5 s. The
	// new opening has to show this, not the 10 s it showed before.
	d.run("Crop 501 px x 100 %");
	key.crop_duration_open = 1;
	frame(&d.s);
	frame(&d.s);
	// values kept from the last opening would crop back to the old duration
	EXPECT_NEAR(crop_dialog.sec, 5., 1e-4);
	EXPECT_STREQ(get_textedit_string_fromlayout(&crop_dialog.layout, CROP_CMD_EDIT), "Crop 5 sec x 100 %");
}

// The look registers the dialogs of its table in the table's order: a slot
// paired with another dialog's window, or rows added out of order, would open
// the wrong window or stack the windows differently
TEST_F(DialogWindows, EachSlotOpensItsOwnWindowStackedInTheTablesOrder)
{
	AppDoc d;
	// The rows stand in the order the windows are expected to be stacked, from back to front. The
	// loop below compares each with the one before it, so moving a row changes what is tested.
	struct { const char *name; std::atomic<int> *slot; window_func_t func; } cases[] = {
		{"New", &key.new_file_open, (window_func_t) dialog_new_file},
		{"Save format", &key.save_format_open, (window_func_t) dialog_save_format_all_types},
		{"Volume limiter", &key.limiter_open, (window_func_t) dialog_limiter},
		{"Audio output", &key.audio_output_open, (window_func_t) dialog_audio_output},
		{"About", &key.about_open, (window_func_t) dialog_about},
		{"Duration", &key.crop_duration_open, (window_func_t) dialog_crop_duration},
	};
	// the audio windows read their settings from the preferences
	ASSERT_NE(pref_set_file_by_path(&pref_def, folder.path("config.txt").c_str()), nullptr);
	dialogs_register();	// a second registration adds no row
	for (auto &c : cases)
		c.slot->store(1);
	EXPECT_EQ(frame(&d.s), 1);
	// Starting from the smallest int lets the first window have any order value.
	int before = INT_MIN;
	for (auto &c : cases)
	{
		int id = window_find_id_by_func(c.func, NULL);
		ASSERT_GE(id, 0) << c.name << " is registered";
		EXPECT_GT(wind_man.entries[id].order, before) << c.name << " is in front of the one before it";
		before = wind_man.entries[id].order;
		EXPECT_EQ(c.slot->load(), 1) << c.name << " stays open";
	}
	EXPECT_EQ(window_find_id_by_func((window_func_t) dialog_console, NULL), -1) << "the console's slot is not set";
	for (auto &c : cases)
		c.slot->store(0);
	frame(&d.s);
	frame(&d.s);
	for (auto &c : cases)
		EXPECT_EQ(window_find_id_by_func(c.func, NULL), -1) << c.name << " is forgotten once its slot is cleared";
	// The preferences must have finished saving before they are freed, and before the temporary
	// folder that holds their file goes away with the fixture.
	pref_wait_for_save();
	free_pref_file(&pref_def);
}

// Windows opened one after another don't hide each other: the New window,
// whose place is the console's, opens a title bar lower and to the right of
// it. A window closed by its close box leaves the screen on the next frame. Esc closes no window: it takes the Cursor with windows
// open or not
TEST_F(DialogWindows, WindowsOpenedTogetherStepAsideAndEscTakesTheCursor)
{
	AppDoc d;
	// Gives the top left corner of a window from its element 0. The y axis points up, so the top
	// is the larger y. The min and max are needed because the two corners of the area may come in
	// either order.
	auto corner = [](gui_layout_t *l) {
		rect_t r = gui_layout_elem_comp_area_os(l, 0, xy(0., 0.));
		return xy(std::min(r.p0.x, r.p1.x), std::max(r.p0.y, r.p1.y));
	};
	// The event goes straight to the keyboard map, past the SDL queue, so its effect can be
	// checked without a frame loop.
	auto esc = []() {
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = SDLK_ESCAPE;
		keyboard_map_event(&e, 0);
	};
	frame(&d.s, 1);
	ASSERT_EQ(key.console_open.load(), 1);
	frame(&d.s);
	key.new_file_open = 1;
	frame(&d.s);
	frame(&d.s);
	// the console's title bar is 0.5 layout units at its scale of 2
	const xy_t c = corner(&console_dialog.layout), n = corner(&new_file_dialog.layout);
	EXPECT_LE(n.y, c.y - 0.5 * console_dialog.layout.scale + 1e-9) << "the New window's top is below the console's title, at " << n.y << " for " << c.y;
	EXPECT_GT(n.x, c.x - 0.5) << "and stepped right as much";

	// One of the open windows has a field with the focus, and keys go to a focused field first, so
	// it is dropped before Esc is sent.
	cur_textedit = NULL;	// the keys go to the panel's map
	tools.mouse_function = TOOL_RECTANGLE;
	esc();
	frame(&d.s);
	EXPECT_EQ(key.new_file_open.load(), 1) << "Esc closes no window";
	EXPECT_EQ(key.console_open.load(), 1);
	EXPECT_EQ(tools.mouse_function, TOOL_CURSOR) << "Esc takes the Cursor with windows open";
	mac_redraw_take();

	// The New window was opened last and so is the front one. Its slot is cleared on the next
	// frame, while the console behind it stays open.
	window_close_front();	// the New window's close box
	frame(&d.s);
	EXPECT_EQ(key.new_file_open.load(), 0);
	// dialogs_frame is called directly from here because the fixture's frame() keeps its dirty
	// flag to itself.
	int drew = 0, dirty = 0;
	dialogs_frame(&d.s, NULL, &dirty, &drew);
	EXPECT_EQ(dirty, 1) << "the frame after the close presents the screen without the window";
	// dialogs_frame is not counted on to clear the flag, so it is reset by hand. Otherwise the 1
	// from the frame before would still stand.
	dirty = 0;
	dialogs_frame(&d.s, NULL, &dirty, &drew);
	EXPECT_EQ(dirty, 0) << "once";
	key.console_open = 0;
	frame(&d.s);
	tools.mouse_function = TOOL_RECTANGLE;
	esc();
	EXPECT_EQ(tools.mouse_function, TOOL_CURSOR) << "and with none open";
	mac_redraw_take();
}

// A window stepped aside from another stays inside the editor's window: the
// tall "Saving Format Selection" stepped down from "Create New Project"
// reached past the bottom, and its Proceed button could not be clicked
TEST_F(DialogWindows, AWindowSteppedAsideStaysInsideTheEditorWindow)
{
	AppDoc d;
	ASSERT_NE(pref_set_file_by_path(&pref_def, folder.path("config.txt").c_str()), nullptr);
	key.new_file_open = 1;
	frame(&d.s);
	frame(&d.s);
	key.save_format_open = 1;
	frame(&d.s);
	frame(&d.s);
	// Both this rectangle and the windows' areas are sorted, so p0 is the lower left corner and p1
	// the upper right one. The checks below rely on that, and allow 1e-9 for rounding.
	const rect_t view = sort_rect(zc.corners);
	struct { const char *name; gui_layout_t *layout; } cases[] = {
		{"Create New Project", &new_file_dialog.layout},
		{"Saving Format Selection", &save_dialog.layout},
	};
	for (auto &c : cases)
	{
		ASSERT_TRUE(c.layout->init) << c.name;
		rect_t r = sort_rect(gui_layout_elem_comp_area_os(c.layout, 0, xy(0., 0.)));
		EXPECT_GE(r.p0.y, view.p0.y - 1e-9) << c.name << ": its bottom at " << r.p0.y << " is below the window's, " << view.p0.y;
		EXPECT_LE(r.p1.y, view.p1.y + 1e-9) << c.name << ": its top at " << r.p1.y << " is above the window's, " << view.p1.y;
		EXPECT_LE(r.p1.x, view.p1.x + 1e-9) << c.name << ": its right side at " << r.p1.x << " is past the window's, " << view.p1.x;
	}
	key.new_file_open = 0;
	key.save_format_open = 0;
	pref_wait_for_save();
	free_pref_file(&pref_def);
}

TEST_F(DialogWindows, TheColourPickerStartsOnItsKnobsDefaults)
{
	// The picker is drawn by a direct call with no window slot, and its return value is the colour
	// its knobs give. Nothing moves them, so it must equal the colour made from their defaults:
	// 220, 0.19 and 0.4. The match is exact, with no tolerance.
	lrgb_t c = dialog_hsl_picker();
	lrgb_t want = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);
	EXPECT_EQ(c.r, want.r);
	EXPECT_EQ(c.g, want.g);
	EXPECT_EQ(c.b, want.b);
	gui_layout_registry_reset();
}

}	// namespace
