// menu_test.cpp: the menu table (every entry's code, shortcut text, key and
// start state, the bar's geometry), the actions' key slots, the check marks
// that follow the actions, the Layers rows after layer edits, the key
// equivalents, and the in-window bar's drawing and hit tests.
#include "../../app_fixture.h"
#include "../menu_fixture.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_flags.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/gui/frame/keyboard_map.h"
#include "app/gui/menus/menu_actions.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/window_screen.h"
#include "app/graphics/compositing.h"
#include "app/graphics/tools.h"
#include "app/gui/menus/menu_bar.h"
#include "support/picture_files/picture.h"
#include "support/text/unicode.h"
#include <SDL2/SDL.h>
#include <new>
#include <string>
#include <vector>

// Checks the menus from the table's text down to the pixels drawn. Most tests build a Menus, which
// makes a fresh table and publishes it through menu_bar. From there menu_do_action turns an
// entry's code into values in key, cmd_flags or tools, and the refresh functions turn such values,
// or an image's layers, back into check marks and rows that are read from the same table. Drawing
// records the entry boxes that the hit tests use, so a menu must be drawn before it can be probed.
// The flag globals are shared by the tests and hold atomics, which cannot be copied over, so
// reset_key constructs them anew in place.
static void reset_key() { new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

// The table built on the block font, with or without the History menu
struct Menus {
	// The glyph sheet and the width arrays belong to this member and font.f only points at them,
	// so the font has to live as long as the table and futura16 use it.
	BlockFont font;
	// Member initialisers run before the constructor's body, so this takes the real font before
	// the body replaces it.
	bitmap_font_t saved16 = futura16;
	menu_t *m;
	explicit Menus(int history_on = 1)
	{
		// The reset comes before history_menu_on is set, as it would otherwise wipe the choice,
		// and both come before menu_init, because the table is built with the History title shown
		// or empty.
		reset_key();
		cmd_flags.history_menu_on = history_on;
		futura16 = font.f;
		m = menu_init(&menu_bar.menu_count, font.f);
		menu_bar.menu = m;
		// -1 means no menu is open and no title is under the pointer; 0 would stand for File.
		menu_bar.menu_opened = -1;
		menu_bar.menu_hover = -1;
	}
	~Menus()
	{
		// the program keeps its table; tests free theirs
		free_menu_table(m);
		// The bar is global and outlives this object, so it must not keep the address of the table
		// just freed.
		menu_bar.menu = NULL;
		mac_menu_init(NULL);
		menu_bar.changed = 0;
		futura16 = saved16;
		// Building the table sets the bar height, 12 with this font. Tests that run later without
		// a bar expect window rows and GUI rows to coincide.
		MENU_BAR_H = 0;
		reset_key();
	}
	// Gives a reference into the live table, not a copy: a test that holds one sees the boxes,
	// check marks and states change with each later draw or refresh.
	const menu_entry_t &e(int i, int j) const { return m[i].entries[j]; }
};

TEST(MenuTable, EveryEntryCodeAndLabel)
{
	Menus t;
	// Listed in the table's own order, since menus and entries are compared by index. A separator
	// is a "-" with code 0. The degree sign is the single Latin-1 byte B0, not UTF-8.
	struct { const char *title; std::vector<std::pair<const char *, int>> entries; } menus[] = {
		{"File", {{"New...", 1010}, {"Open...", 1020}, {"Resume Last Session", 1040}, {"Close", 1050}, {"-", 0},
			{"Save...", 1060}, {"Reload", 1070}, {"-", 0}, {"Quit", 1080}}},
		{"Edit", {{"Undo", 2010}, {"-", 0}, {"Copy", 2020}, {"Paste", 2030}, {"-", 0}, {"Erase Mask", 2040},
			{"Default Values", 2050}, {"-", 0}, {"Extend/cut duration...", 2060}}},
		{"Options", {{"Loop Playback", 3010}, {"Pause After Current Loop", 3020}, {"-", 0}, {"Live Synthesis", 3030},
			{"Save Live Synthesis Output to File...", 3040}, {"Suspend Output to File", 3050}, {"-", 0},
			{"Unnormalised Output", 3060}, {"Mix Channel Files to Stereo...", 3072}, {"-", 0},
			{"Suspend Processing", 3080}, {"Long Block Duration", 3090}, {"Constant Time Resolution Analysis", 3100},
			{"-", 0}, {"Linear Knob Control", 3110}, {"-", 0}, {"Audio Output Device...", 3120}, {"Volume Limiter...", 3130}}},
		{"History", {{"Time in pixels", 4010}, {"Time in percents", 4011}, {"Time in seconds", 4012}, {"-", 0},
			{"Frequency positions in pixels", 4020}, {"Frequency positions in percents", 4021},
			{"Frequency positions in Hertz", 4022}, {"Frequency positions in notes", 4023}, {"-", 0},
			{"Frequency dimensions in pixels", 4030}, {"Frequency dimensions in percents", 4031},
			{"Frequency dimensions in semitones", 4032}, {"-", 0}, {"Relative selection index", 4040}}},
		{"View", {{"Force Fast Image Display", 5010}, {"Force Smooth Image Display", 5020}, {"-", 0},
			{"4/4 Rhythm Overlay", 5030}, {"Semitone Overlay", 5040}}},
		{"Tools", {{"Cursor", 6010}, {"Move Tool", 6020}, {"-", 0}, {"Rectangle Tool", 6030}, {"-", 0},
			{"Dark Spray", 6040}, {"White Paint Spray", 6050}, {"Brighten Spray", 6060}, {"Smart Erase", 6070},
			{"-", 0}, {"Harmonics Modifier", 6080}, {"Magnet Modifier", 6090}}},
		{"Operations", {{"Invert", 7010}, {"Mask Invert", 7020}, {"-", 0}, {"Horizontal Flip", 7030},
			{"Vertical Flip", 7040}, {"Rotate Clockwise (90\xB0)", 7050}, {"Rotate 180\xB0", 7060},
			{"Rotate Counter-Clockwise (270\xB0)", 7070}, {"-", 0}, {"Horizontal Average", 7080},
			{"Vertical Average", 7090}, {"Horizontal Curves", 7100}, {"Vertical Curves", 7110},
			{"Fill from Maxima to Left", 7120}, {"Fill from Maxima to Bottom", 7130}, {"-", 0},
			{"Normalise to 1.0", 7140}, {"Set Pixel Sum to 1.0", 7150}, {"Horizontal Normalisation", 7160},
			{"Vertical Normalisation", 7170}, {"-", 0}, {"1 / x", 7180}, {"Square", 7190}, {"Square Root", 7200},
			{"-", 0}, {"Fill with White Noise", 7210}, {"Fill with Pink Noise", 7220},
			{"Fill with Brown Noise", 7230}, {"-", 0}, {"Group to Nearest Semitone", 7240}}},
		{"Layers", {{"New Layer", 8010}, {"Duplicate Layer", 8020}, {"Add Separator", 8030}, {"Merge Down", 8040},
			{"Delete Layer", 8050}, {"Merge All to New Layer", 8060}, {"Move Layer Up", 8070},
			{"Move Layer Down", 8080}, {"-", 0}, {"View Current Layer Only", 8090}, {"View Current Group Only", 8100},
			{"Set Central Convolution Point", 8110}, {"Turn Off Layer", 8120}, {"-", 0}, {"Addition", 8130},
			{"Multiplication", 8140}, {"Division", 8150}, {"Division (Reverse Order)", 8160}, {"Subtraction", 8170},
			{"Subtraction (Reverse Order)", 8180}, {"Difference", 8190}, {"Minimum", 8200}, {"Maximum", 8210},
			{"-", 0}, {"Vertical Propagation", 8220}, {"Horizontal Propagation", 8230},
			{"Horizontal Propagation (Looped)", 8240}, {"Convolution", 8250}, {"Convolution (Looped)", 8260},
			{"-", 0}, {"No Layer", 10000}}},
		{"Help", {{"Open Manual...", 9010}, {"-", 0}, {"About...", 9015}, {"Check for Updates Online...", 9020},
			{"-", 0}, {"Open Miravolantex Files Folder", 9030}}},
	};
	// A wrong count stops the test here, because the loops below index the expected lists by the
	// same numbers.
	ASSERT_EQ(menu_bar.menu_count, MENU_COUNT);
	for (int i = 0; i < MENU_COUNT; i++)
	{
		EXPECT_STREQ(t.m[i].title, menus[i].title);
		// Also fatal on a mismatch: a longer menu would make the inner loop read past the end of
		// the expected entries.
		ASSERT_EQ(t.m[i].entry_count, (int) menus[i].entries.size()) << menus[i].title;
		for (int j = 0; j < t.m[i].entry_count; j++)
		{
			EXPECT_STREQ(t.e(i, j).label, menus[i].entries[j].first) << menus[i].title << " " << j;
			EXPECT_EQ(t.e(i, j).action, menus[i].entries[j].second) << t.e(i, j).label;
		}
	}
	// Menus clears key before it builds the table, so a right value here was written by the
	// building. The row is 30: the Layers menu has 30 fixed entries, 0 to 29, ahead of "No Layer".
	EXPECT_EQ(key.layers_menu_first_row, MENU_LAYERS_FIRST_ROW);
}

TEST(MenuTable, ShortcutsKeysAndStartStates)
{
	Menus t;
	// Only the exceptions are listed. An entry whose label is not here must have no shortcut, an
	// empty key, and be enabled and unchecked, so a new entry with a shortcut needs a line of its
	// own.
	struct { const char *label, *shortcut, *key; int disabled, checked; } marked[] = {
		{"New...", "Ctrl+N", "n", 0, 0}, {"Open...", "O", "o", 0, 0}, {"Close", NULL, "", 1, 0},
		{"Save...", "S", "s", 0, 0}, {"Reload", "R", "r", 0, 0}, {"Quit", "Alt+F4", "", 0, 0},
		{"Undo", "Ctrl+Z / U", "z", 0, 0}, {"Copy", "C", "c", 0, 0}, {"Paste", NULL, "v", 1, 0},
		{"Erase Mask", "E", "e", 0, 0}, {"Default Values", "D", "d", 0, 0},
		{"Pause After Current Loop", "Shift+Space", "", 0, 0}, {"Suspend Processing", "K", "k", 0, 0},
		{"Cursor", NULL, "", 0, 1}, {"New Layer", "N", "", 0, 0}, {"Merge Down", "J", "", 0, 0},
		{"Delete Layer", "Del", "", 0, 0}, {"View Current Layer Only", "V", "", 0, 0},
		{"View Current Group Only", "Shift+V", "", 0, 0}, {"Turn Off Layer", "T", "", 0, 0},
		{"Addition", NULL, "", 0, 1}, {"No Layer", NULL, "", 1, 0},
	};
	for (int i = 0; i < MENU_COUNT; i++)
		for (int j = 0; j < t.m[i].entry_count; j++)
		{
			const menu_entry_t &e = t.e(i, j);
			const char *shortcut = NULL, *k = "";
			int disabled = 0, checked = 0;
			for (auto &c : marked)
				if (strcmp(c.label, e.label) == 0)
				{
					shortcut = c.shortcut;
					k = c.key;
					disabled = c.disabled;
					checked = c.checked;
				}
			if (shortcut)
				EXPECT_STREQ(e.shortcut, shortcut) << e.label;
			else
				EXPECT_EQ(e.shortcut, nullptr) << e.label;
			// An entry without a key carries an empty string, not NULL. Paste keeps its "v"
			// although it is disabled and shows no shortcut.
			EXPECT_STREQ(e.key_equivalent, k) << e.label;
			EXPECT_EQ(e.disabled, disabled) << e.label;
			EXPECT_EQ(e.checked, checked) << e.label;
		}
}

// Every entry a Ctrl key chooses shows a shortcut, so the menus show every
// key that works alike: its letter where the plain key acts too, or Ctrl+ it
TEST(MenuTable, EveryWorkingKeyIsShown)
{
	Menus t;
	for (int i = 0; i < MENU_COUNT; i++)
		for (int j = 0; j < t.m[i].entry_count; j++)
		{
			const menu_entry_t &e = t.e(i, j);
			// Disabled entries are left out because their key does nothing: Paste has the key "v"
			// but rightly shows no shortcut.
			if (e.key_equivalent == NULL || e.key_equivalent[0] == 0 || e.disabled)
				continue;
			// Fatal, since a std::string is made from the shortcut below and must not be given a
			// null pointer.
			ASSERT_NE(e.shortcut, nullptr) << e.label << ": Ctrl+" << e.key_equivalent << " works but isn't shown";
			std::string plain(1, (char) toupper((unsigned char) e.key_equivalent[0]));
			std::string shown = e.shortcut;
			// "Ctrl+Z / U" passes by containing "Ctrl+Z", and "O" by being exactly the letter. A
			// bare letter has to match the whole text, or "Del" would pass for the key d.
			EXPECT_TRUE(shown.find("Ctrl+" + plain) != std::string::npos || shown == plain) << e.label << ": " << shown;
		}
}

TEST(MenuTable, BarGeometry)
{
	// Each round's table is destroyed before the next one is built, so the two never compete for
	// menu_bar, futura16 or MENU_BAR_H.
	for (int history_on : {1, 0})
	{
		Menus t(history_on);
		const char *titles[] = {"File", "Edit", "Options", "History", "View", "Tools", "Operations", "Layers", "Help"};
		int x = 0;
		for (int i = 0; i < MENU_COUNT; i++)
		{
			// A hidden History has an empty title and takes no width, so View moves into its
			// place: File 39, Edit 39 and Options 57 put History at 135, and View at 192 with
			// History shown or at 135 without it.
			int hidden = i == MENU_HISTORY && !history_on;
			EXPECT_STREQ(t.m[i].title, hidden ? "" : titles[i]);
			EXPECT_EQ(t.m[i].x, x) << titles[i] << " history " << history_on;
			if (!hidden)
				x += t.font.tw(titles[i]) + 12;
		}
		EXPECT_EQ(t.m[MENU_HISTORY].entry_count, 14) << "the hidden menu keeps its entries";
		EXPECT_EQ(menu_native_shown(MENU_HISTORY), history_on);
		EXPECT_EQ(MENU_BAR_H, BlockFont::H + 4);
	}
	// widths: 24 + the widest of the title, label + 16, label + shortcut + 32
	Menus t;
	// The widest row need not have the longest label. In Options, "Pause After Current Loop" with
	// "Shift+Space" needs 24 + 147 + 69 + 32 = 272, which beats the longer "Save Live Synthesis
	// Output to File..." without a shortcut at 24 + 225 + 16 = 265.
	struct { int menu; int width; } cases[] = {
		{0, 24 + t.font.tw("Resume Last Session") + 16},
		{1, 24 + t.font.tw("Extend/cut duration...") + 16},
		{2, 24 + t.font.tw("Pause After Current Loop") + t.font.tw("Shift+Space") + 32},
		{6, 24 + t.font.tw("Rotate Counter-Clockwise (270\xB0)") + 16},
		{8, 24 + t.font.tw("Open Miravolantex Files Folder") + 16},
	};
	for (auto &c : cases)
		EXPECT_EQ(t.m[c.menu].width, c.width) << t.m[c.menu].title;
}

TEST(MenuActions, EachCodeSetsItsSlot)
{
	// A code that writes two slots is listed once for each, as 1070 and 4022 are. The units share
	// one slot per group and differ in the value stored, and so do the rotations. 1061 works
	// although no entry of the table carries it, and 10003 stands for the third layer row.
	struct { int code; std::atomic<int> *slot; int value; } cases[] = {
		{1010, &key.new_file_open, 1}, {1020, &key.open_window_open, 1}, {1040, &key.resume_history_req, 1},
		{1060, &key.save_format_open, 1}, {1061, &key.save_archive_req, 1}, {1070, &key.reopen_req, 1},
		{1070, &key.open_file_req, 1}, {1080, &cmd_flags.quit, 1}, {2010, &key.undo_req, 1}, {2020, &key.copy_req, 1},
		{2040, &key.erase_mask_req, 1}, {2050, &key.defaults_req, 1}, {2060, &key.crop_duration_open, 1},
		{3010, &key.loop_toggle_req, 1}, {3020, &key.pause_after_loop_toggle_req, 1}, {3030, &cmd_flags.live_toggle_req, 1},
		{3040, &key.live_to_file_req, 1}, {3050, &key.live_to_file_suspend_req, 1},
		{3060, &key.unnormalised_toggle_req, 1}, {3072, &key.stereo_merge_req, 1}, {3080, &key.suspend_toggle_req, 1},
		{3090, &key.long_block_toggle_req, 1}, {3100, &key.constant_tr_toggle_req, 1},
		{3110, &cmd_flags.linear_knob_toggle_req, 1}, {3120, &key.audio_output_open, 1}, {3130, &key.limiter_open, 1},
		{4010, &cmd_flags.time_unit, 1}, {4011, &cmd_flags.time_unit, 2}, {4012, &cmd_flags.time_unit, 3},
		{4020, &cmd_flags.freq_pos_unit, 1}, {4021, &cmd_flags.freq_pos_unit, 2}, {4022, &cmd_flags.freq_pos_unit, 4},
		{4023, &cmd_flags.freq_pos_unit, 6}, {4030, &cmd_flags.freq_dim_unit, 1}, {4031, &cmd_flags.freq_dim_unit, 2},
		{4032, &cmd_flags.freq_dim_unit, 5}, {4040, &cmd_flags.relative_selection, 1}, {4022, &key.units_changed, 1},
		{5010, &key.force_fast_toggle_req, 1}, {5020, &key.force_smooth_toggle_req, 1},
		{5030, &key.rhythm_overlay_toggle_req, 1}, {5040, &key.semitone_overlay_toggle_req, 1},
		{6080, &key.harmonics_toggle_req, 1}, {6090, &key.magnet_toggle_req, 1}, {7010, &key.invert_req, 1},
		{7020, &key.mask_invert_req, 1}, {7030, &key.hflip_req, 1}, {7040, &key.vflip_req, 1},
		{7050, &key.rotate_req, 2}, {7060, &key.rotate_req, 3}, {7070, &key.rotate_req, 4},
		{7080, &key.op_horz_average_req, 1}, {7090, &key.op_vert_average_req, 1}, {7100, &key.op_horz_curves_req, 1},
		{7110, &key.op_vert_curves_req, 1}, {7120, &key.op_fill_left_req, 1}, {7130, &key.op_fill_bottom_req, 1},
		{7140, &key.op_normalise_req, 1}, {7150, &key.op_pixel_sum_req, 1}, {7160, &key.op_horz_norm_req, 1},
		{7170, &key.op_vert_norm_req, 1}, {7180, &key.op_reciprocal_req, 1}, {7190, &key.op_square_req, 1},
		{7200, &key.op_sqrt_req, 1}, {7210, &key.op_white_noise_req, 1}, {7220, &key.op_pink_noise_req, 1},
		{7230, &key.op_brown_noise_req, 1}, {7240, &key.op_group_semitone_req, 1}, {8010, &key.new_layer_req, 1},
		{8020, &key.duplicate_layer_req, 1}, {8030, &key.add_separator_req, 1}, {8040, &key.merge_down_req, 1},
		{8050, &key.delete_layer_req, 1}, {8060, &key.merge_all_req, 1}, {8070, &key.layer_up_req, 1},
		{8080, &key.layer_down_req, 1}, {8090, &key.view_layer_toggle_req, 1}, {8100, &key.view_group_toggle_req, 1},
		{8120, &key.layer_off_toggle_req, 1}, {8130, &key.blend_req[0], 1}, {8190, &key.blend_req[6], 1},
		{8260, &key.blend_req[13], 1}, {9015, &key.about_open, 1}, {10003, &key.select_layer_row, 3},
	};
	for (auto &c : cases)
	{
		// Every case starts from cleared flags, so the value found was written by this code and
		// not left over from the case before.
		reset_key();
		menu_do_action(c.code);
		EXPECT_EQ(c.slot->load(), c.value) << c.code;
		// a request chosen twice before the frame acts is chosen once
		if (c.code != 4040)
		{
			// 4040 is kept out of this because it flips its flag, so a second choice would bring
			// it back to 0; the next test covers that.
			menu_do_action(c.code);
			EXPECT_EQ(c.slot->load(), c.value) << c.code << " twice";
		}
	}
	reset_key();
}

TEST(MenuActions, ToolsRowsAndCodesThatDoNothing)
{
	struct { int code, tool; } tool_codes[] = {{6010, TOOL_CURSOR}, {6040, TOOL_DARK_SPRAY}, {6050, TOOL_WHITE_PAINT_SPRAY}, {6060, TOOL_BRIGHTEN_SPRAY},
		{6070, TOOL_SMART_ERASE}, {6030, TOOL_RECTANGLE}, {6020, TOOL_MOVE}, {8110, TOOL_CENTRAL_POINT}};
	for (auto &c : tool_codes)
	{
		// Starting from a value that is no tool shows that the code wrote the tool, even when it
		// is the one the program starts with.
		tools.mouse_function = -1;
		menu_do_action(c.code);
		EXPECT_EQ(tools.mouse_function, c.tool) << c.code;
	}
	// Relative selection flips back on a second choice
	reset_key();
	menu_do_action(4040);
	menu_do_action(4040);
	EXPECT_EQ(cmd_flags.relative_selection.load(), 0);
	// The flag went back to 0 but the notice stays set: two flips still leave the units marked as
	// changed.
	EXPECT_EQ(key.units_changed.load(), 1);

	// "No Layer" selects nothing; Close, Paste and codes no entry carries leave key alone
	for (int code : {1050, 2030, 9031, 9999, 8131, 7081, 0, -5})
	{
		// The list mixes codes of disabled entries, the separator's 0, a negative number and
		// neighbours of real codes such as 8131 next to 8130, which a range test or a rounding
		// division would let through.
		reset_key();
		// Set to something other than 0 before the snapshot, so that a code which wrongly clears
		// the selected row shows up as a difference.
		key.select_layer_row = 7;
		tools.mouse_function = TOOL_BRIGHTEN_SPRAY;
		key_flags_t before;
		// key holds atomics and cannot be copied as an object, so its bytes are. Comparing the
		// whole struct catches a write to any slot, including ones added later.
		memcpy((void *) &before, (const void *) &key, sizeof key);
		menu_do_action(code);
		EXPECT_EQ(memcmp((const void *) &before, (const void *) &key, sizeof key), 0) << code;
		EXPECT_EQ(tools.mouse_function, TOOL_BRIGHTEN_SPRAY) << code;
	}
	reset_key();
	key.select_layer_row = 7;
	menu_do_action(10000);
	// The row is the code less 10000, so 10000 gives 0, no row, where 10003 gives 3.
	EXPECT_EQ(key.select_layer_row.load(), 0);
	reset_key();
	// reset_key does not touch tools, so the tool is put back by hand for the tests that follow.
	tools.mouse_function = TOOL_CURSOR;
}

TEST(MenuActions, KeyEquivalents)
{
	Menus t;
	// Upper case finds the same entry as lower case. 0 must find nothing even though entries
	// without a key hold an empty string, whose first character is 0, and 300 does not fit in a
	// char at all.
	struct { int c, code; } cases[] = {
		{'n', 1010}, {'o', 1020}, {'s', 1060}, {'r', 1070}, {'z', 2010}, {'c', 2020}, {'e', 2040},
		{'d', 2050}, {'k', 3080}, {'Z', 2010}, {'v', 0}, {'q', 0}, {'j', 0}, {0, 0}, {300, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(menu_key_equivalent_action(menu_bar.menu, menu_bar.menu_count, c.c), c.code) << c.c;
	// taken by the table: the entry acts and the window is redrawn
	reset_key();
	// Cleared first, so that the 1 seen afterwards comes from this key press.
	mac_redraw = 0;
	EXPECT_EQ(menu_native_key('z'), 1);
	EXPECT_EQ(key.undo_req.load(), 1);
	EXPECT_EQ(mac_redraw, 1);
	mac_redraw = 0;
	// A return of 0 says the key was not taken; nothing is asked of the window either, so the
	// redraw flag stays 0.
	EXPECT_EQ(menu_native_key('v'), 0) << "Paste is disabled";
	EXPECT_EQ(mac_redraw, 0);
}

// The labels of the entries of menu i that are checked
static std::vector<std::string> checked_in(const Menus &t, int i)
{
	// The labels come out in table order, not in the order the entries were chosen, so the
	// expected lists have to be written in table order too.
	std::vector<std::string> v;
	for (int j = 0; j < t.m[i].entry_count; j++)
		if (t.e(i, j).checked)
			v.push_back(t.e(i, j).label);
	return v;
}

TEST(MenuRefresh, HistoryChecksFollowTheUnitActions)
{
	using S = std::vector<std::string>;
	// Within a group the last choice wins: 4010 then 4011 leaves only "Time in percents". 4040
	// chosen twice cancels itself, and in the last case no time unit was ever chosen, so that
	// group has no mark.
	struct { std::vector<int> codes; S checked; } cases[] = {
		{{4012, 4022, 4032}, {"Time in seconds", "Frequency positions in Hertz", "Frequency dimensions in semitones"}},
		{{4010, 4011, 4023, 4021, 4030, 4040}, {"Time in percents", "Frequency positions in percents",
			"Frequency dimensions in pixels", "Relative selection index"}},
		{{4040, 4040, 4031}, {"Frequency dimensions in percents"}},
	};
	for (auto &c : cases)
	{
		Menus t;
		for (int code : c.codes)
			menu_do_action(code);
		// The actions above only store units; the marks are brought in line with them by this
		// call.
		refresh_history_menu_checks(menu_bar.menu, menu_bar.menu_count);
		EXPECT_EQ(checked_in(t, MENU_HISTORY), c.checked) << c.codes[0];
	}
	// a position unit no entry stands for leaves its group unchecked
	Menus t;
	// The entries for frequency positions store 1, 2, 4 and 6, so 3 matches none of them. The time
	// unit set next to it shows that the other groups are still marked as usual.
	cmd_flags.freq_pos_unit = 3;
	cmd_flags.time_unit = 1;
	refresh_history_menu_checks(menu_bar.menu, menu_bar.menu_count);
	EXPECT_EQ(checked_in(t, MENU_HISTORY), S{"Time in pixels"});
	// menu_check on the shell seam reaches the table
	menu_check_shell("Options", "Loop Playback", 1);
	EXPECT_EQ(checked_in(t, 2), S{"Loop Playback"});
	// An unknown label must change nothing, neither adding a mark nor clearing the one just set.
	menu_check_shell("Options", "No such entry", 1);
	EXPECT_EQ(checked_in(t, 2), S{"Loop Playback"});
}

// The Layers rows: label, action code and check mark, top row first
struct Row { std::string label; int action, checked; };
static std::vector<Row> layer_rows(const Menus &t)
{
	// Starts after the fixed entries and stops at entry_count, since the table has room for more
	// rows than are in use.
	std::vector<Row> v;
	for (int j = MENU_LAYERS_FIRST_ROW; j < t.m[MENU_LAYERS].entry_count; j++)
		v.push_back({t.e(MENU_LAYERS, j).label, t.e(MENU_LAYERS, j).action, t.e(MENU_LAYERS, j).checked});
	return v;
}

static std::string rows_text(const std::vector<Row> &rows)
{
	// One line per row, such as "Mid [Add] 10002 *" with the star for a check mark. It serves both
	// for comparing whole menus and for readable failure messages.
	std::string s;
	for (auto &r : rows)
		s += r.label + " " + std::to_string(r.action) + (r.checked ? " *" : "") + "\n";
	return s;
}

TEST(MenuRefresh, LayersRowsFollowLayerEdits)
{
	Menus t;
	AppDoc d;
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
	// The table starts with a "No Layer" row; refreshing for an empty image removes it, leaving
	// the fixed entries alone.
	EXPECT_EQ(t.m[MENU_LAYERS].entry_count, MENU_LAYERS_FIRST_ROW) << "No Layer is gone with no layers";

	d.runs({"Dimensions 4 px x 3 px", "New layer \"Bass\"", "New layer \"Mid\"", "New layer \"Top\""});
	d.run("Selected layer 1");
	struct { const char *line; const char *rows; } cases[] = {
		{NULL, ""},
		{"Duplicate layer", ""},
		{"Delete layer", ""},
		{"Merge down layer", ""},
		{"Blending multiplication", ""},
		{"New separator \"Group\"", ""},
		{"Turn layer off", ""},
	};
	std::vector<std::string> seen;
	for (auto &c : cases)
	{
		if (c.line)
			d.run(c.line);
		// The edits change only the image, so the table is refreshed after each of them before its
		// rows are read.
		refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
		std::vector<Row> rows = layer_rows(t);
		ASSERT_EQ((int) rows.size(), d.img.count) << (c.line ? c.line : "start");
		for (int j = 0; j < (int) rows.size(); j++)
		{
			// Rows run from the top layer down while layers are stored from the bottom up. With
			// three layers, row 0 is layer 2 and row 2 is layer 0.
			int l = d.img.count - 1 - j;
			const layer_t &layer = d.img.layers[l];
			// disabled covers both reasons a layer is silent: its own switch, or that of its
			// group. The layer's own switch is named first when it is set.
			std::string prefix = !layer.disabled ? "" : layer.off ? "(off) " : "(group-off) ";
			EXPECT_EQ(rows[j].label, prefix + layer.name + " [" + blending_tag[layer.mode] + "]") << rows_text(rows);
			// The code counts rows from the top, so it names a place in the menu and not a fixed
			// layer: the same layer gets another code when one is added above it.
			EXPECT_EQ(rows[j].action, 10001 + j);
			EXPECT_EQ(rows[j].checked, l == d.img.current) << rows_text(rows);
		}
		seen.push_back(rows_text(rows));
	}
	// the edits did change the rows: three layers with the middle one current
	EXPECT_EQ(seen[0], "Top [Add] 10001\nMid [Add] 10002 *\nBass [Add] 10003\n");
	EXPECT_NE(seen[1], seen[0]);
	EXPECT_EQ(seen[2], "Top [Add] 10001 *\nMid [Add] 10002\nBass [Add] 10003\n") << "the duplicate deleted, the layer above current";
	// Turn layer off: the current layer checked as off, the row says so
	EXPECT_EQ(find_menu_entry(menu_bar.menu, menu_bar.menu_count, "Turn Off Layer")->checked, 1);
	// The separator is the current layer when the last edit runs, so it is the one turned off.
	EXPECT_NE(seen.back().find("(off) Group"), std::string::npos) << seen.back();
	// the blend check follows the current layer
	d.run("Selected layer 1");
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
	layer_t *cur = current_layer(&d.img);
	ASSERT_NE(cur, nullptr);
	// Which layer has index 1 depends on the edits above, so the expected entry is taken from the
	// layer's own mode.
	EXPECT_EQ(find_menu_entry(menu_bar.menu, menu_bar.menu_count, cur->mode == 1 ? "Multiplication" : "Addition")->checked, 1);
	int blend_checks = 0;
	// Entries 14 to 28 are the 14 blend modes and one separator at 23, which is never checked, so
	// the sum is the number of modes marked.
	for (int j = 14; j <= 28; j++)
		blend_checks += t.e(MENU_LAYERS, j).checked;
	EXPECT_EQ(blend_checks, 1);
}

TEST(MenuRefresh, GroupOffRowsAndNoCurrentLayer)
{
	Menus t;
	AppDoc d;
	d.runs({"Dimensions 4 px x 3 px", "New layer \"Below\"", "New separator \"Group\"", "New layer \"Inside\""});
	// the separator off: it shows "(off) ", the layer of its group "(group-off) "
	d.img.layers[1].off = 1;
	// The switch was set straight in the record with no command run, so the refresh has to work
	// out for itself that Inside, in the separator's group, is disabled while Below is not.
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
	EXPECT_EQ(rows_text(layer_rows(t)), "(group-off) Inside [Add] 10001 *\n(off) Group [Add] 10002\nBelow [Add] 10003\n");
	// no current layer: no blend mode and Turn Off Layer unchecked
	menu_check(menu_bar.menu, menu_bar.menu_count, "Layers", "Turn Off Layer", 1);
	// The mark was set by hand just before, so the refresh must actively clear it; an entry that
	// was merely never checked would prove nothing.
	d.img.current = -1;
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
	EXPECT_EQ(find_menu_entry(menu_bar.menu, menu_bar.menu_count, "Turn Off Layer")->checked, 0);
	for (int j = 14; j <= 28; j++)
		EXPECT_EQ(t.e(MENU_LAYERS, j).checked, 0) << t.e(MENU_LAYERS, j).label;
}

TEST(MenuRefresh, RowsForAFullLayerTableAndLongNames)
{
	Menus t;
	AppDoc d;
	// every record of the layer table in use gets its row
	for (int i = 0; i < LAYER_MAX; i++)
		d.img.layers[i] = layer_t{};
	// Blank records without names are enough here, as only the number of rows, their codes and the
	// check mark are looked at.
	d.img.count = LAYER_MAX;
	d.img.current = 0;
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
	// The capacity is the fixed entries plus one row for each possible layer, so a full table
	// fills the entries to the last one and must not go beyond it.
	EXPECT_EQ(t.m[MENU_LAYERS].entry_count, MENU_LAYERS_CAPACITY);
	EXPECT_EQ(t.e(MENU_LAYERS, MENU_LAYERS_CAPACITY - 1).action, 10000 + (int) LAYER_MAX);
	// Layer 0 is the bottom one and so lands in the very last row.
	EXPECT_EQ(t.e(MENU_LAYERS, MENU_LAYERS_CAPACITY - 1).checked, 1);
	// The image is made empty again before commands are run on it, so that the next layer is layer
	// 0.
	d.img.count = 0;
	d.img.current = -1;

	// a name of 300 two-byte characters: cut whole, the tag kept
	std::string name;
	for (int i = 0; i < 300; i++)
		name += "\xC3\xA9";
	d.runs({"Dimensions 4 px x 3 px", ("New layer \"" + name + "\"").c_str()});
	// The layer owns its name as a malloc'd string, so the old one is freed and the new one comes
	// from strdup.
	free(d.img.layers[0].name);
	d.img.layers[0].name = strdup((name + "\xE2\x82\xAC").c_str());	// and a character Latin-1 lacks
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, &d.img);
	std::string label = t.e(MENU_LAYERS, MENU_LAYERS_FIRST_ROW).label;
	// The name alone is 603 bytes. Of 255 bytes the tag takes 6 and leaves 249, which no whole
	// number of two-byte characters fills, so at most 124 of them fit, 248 bytes.
	EXPECT_LE(label.size(), 255u);
	EXPECT_EQ(label.substr(label.size() - 6), " [Add]");
	// The decoder is given the address of i to step over a character's further bytes, and i++ then
	// moves to the next one. A negative result means the bytes are not a whole character.
	for (size_t i = 0; i < label.size(); i++)
		EXPECT_GE(utf8_to_unicode32(&label[i], &i), 0) << "cut inside a character at " << i;
	// the bar draws the row's own UTF-8, which its font takes whole
	std::string shown = menu_native_label(MENU_LAYERS, MENU_LAYERS_FIRST_ROW);
	EXPECT_EQ(shown.substr(0, 4), "\xC3\xA9\xC3\xA9");
	EXPECT_EQ(shown.substr(shown.size() - 6), " [Add]");
	for (size_t i = 0; i < shown.size(); i++)
		EXPECT_GE(utf8_to_unicode32(&shown[i], &i), 0) << "cut inside a character at " << i;
}

// A window buffer for the bar: SCRN_W x (SCRN_H + MENU_BAR_H)
struct MenuWindow {
	// Initialised before the constructor's body runs, so these hold the size from before the
	// change, and the destructor can restore it.
	int saved_w = SCRN_W, saved_h = SCRN_H;
	std::vector<uint8> px;
	MenuWindow(int w, int gui_h)
	{
		SCRN_W = w;
		SCRN_H = gui_h;
		// Four bytes a pixel, all set to 100 so that untouched pixels can be told from drawn ones.
		// The size depends on MENU_BAR_H, so a test that wants the bar must build its Menus first:
		// 800 x (600 + 12) x 4 bytes.
		px.assign((size_t) w * (gui_h + MENU_BAR_H) * 4, 100);
	}
	~MenuWindow()
	{
		SCRN_W = saved_w;
		SCRN_H = saved_h;
	}
};

TEST(MenuDrawing, BarHitTestsAndEntryBoxes)
{
	Menus t;
	MenuWindow win(800, 600);
	// titles: hit from x + 6 to x + title width + 18, only in the bar row
	int ops_x = t.m[6].x, ops_w = t.font.tw("Operations");
	struct { int x, y, menu; } hits[] = {
		{6, -1, 0}, {5, -1, -1}, {t.font.tw("File") + 17, -1, 0}, {ops_x + 6, -MENU_BAR_H, 6},
		{ops_x + ops_w + 17, -3, 6}, {ops_x + 20, 0, -1}, {ops_x + 20, -MENU_BAR_H - 1, -1}, {799, -2, -1},
	};
	// Rows are counted from the top of the GUI, which puts the 12 rows of the bar at -12 to -1;
	// row 0 already belongs to the GUI.
	for (auto &h : hits)
		EXPECT_EQ(menu_bar_title_at(menu_bar.menu, menu_bar.menu_count, h.x, h.y), h.menu) << h.x << "," << h.y;

	// nothing drawn: nothing hoverable
	EXPECT_EQ(menu_entry_at(&t.m[6], ops_x + 20, 40), -1);
	// Opens menu 6 with no entry highlighted. Drawing is what fills in the entries' boxes, and the
	// hit tests below read them.
	draw_menu(win.px.data(), menu_bar.menu, menu_bar.menu_count, 6, -1, t.font.f);
	const menu_entry_t &flip = t.e(6, 3);
	ASSERT_STREQ(flip.label, "Horizontal Flip");
	EXPECT_GT(flip.box_w, 0);
	EXPECT_GE(flip.box_y, 0) << "the drop-down is below the bar, in pixel-GUI rows";
	EXPECT_EQ(menu_entry_at(&t.m[6], flip.box_x + flip.box_w / 2, flip.box_y + flip.box_h / 2), 3);
	// A separator is reported like any other entry. Choosing it is harmless because its code is 0,
	// which does nothing.
	EXPECT_EQ(menu_entry_at(&t.m[6], flip.box_x + flip.box_w / 2, flip.box_y - 1), 2) << "the separator above";
	EXPECT_EQ(menu_entry_at(&t.m[6], flip.box_x - 1, flip.box_y + 1), -1);
	// boxes of entries do not overlap and run down in order
	for (int j = 1; j < t.m[6].entry_count; j++)
		EXPECT_EQ(t.e(6, j).box_y, t.e(6, j - 1).box_y + t.e(6, j - 1).box_h) << j;
	// choosing it: the request the frame loop acts on
	reset_key();
	menu_do_action(t.e(6, menu_entry_at(&t.m[6], flip.box_x + 5, flip.box_y + 2)).action);
	EXPECT_EQ(key.hflip_req.load(), 1);
	// another menu opened: the first one's boxes are gone
	draw_menu(win.px.data(), menu_bar.menu, menu_bar.menu_count, 0, -1, t.font.f);
	EXPECT_EQ(menu_entry_at(&t.m[6], flip.box_x + 5, flip.box_y + 2), -1);
	EXPECT_EQ(t.e(6, 3).box_w, 0);
}

TEST(MenuDrawing, DrawsTitlesChecksAndGreyedEntries)
{
	Menus t;
	MenuWindow win(800, 600);
	const int W = 800;
	// Rows here count from the top of the window, bar included, while entry boxes count from the
	// top of the GUI; that is why MENU_BAR_H is added wherever a box is looked up.
	auto at = [&](int x, int y) { return &win.px[((size_t) y * W + x) * 4]; };
	draw_menu(win.px.data(), menu_bar.menu, menu_bar.menu_count, 0, 1, t.font.f);
	// the bar is drawn over its rows, the GUI's rows below the drop-down untouched
	EXPECT_NE(at(700, 1)[0], 100);
	// Column 700 lies to the right of the last title and of the File drop-down, so it shows the
	// bar's own background above and an untouched GUI pixel below.
	EXPECT_EQ(at(700, MENU_BAR_H + 5)[0], 100);
	// "Open..." highlighted, "Close" greyed: their ink differs from a plain label's
	const menu_entry_t &open = t.e(0, 1), &close = t.e(0, 3), &resume = t.e(0, 2);
	// Labels start 14 pixels into the box. Every glyph of the block font is solid, so one pixel 2
	// further in and 4 rows down is sure to be ink and shows the label's colour.
	int lx = open.box_x + 14 + 2;
	auto ink = [&](const menu_entry_t &e) { return at(lx, e.box_y + MENU_BAR_H + 4)[0]; };
	EXPECT_LT(ink(resume), 60) << "a plain label is dark";
	EXPECT_GT(ink(close), 120) << "a disabled label is grey";
	EXPECT_GT(ink(open), 200) << "the highlighted label is light on the highlight";
	// the check mark of Cursor, in the Tools menu
	draw_menu(win.px.data(), menu_bar.menu, menu_bar.menu_count, 5, -1, t.font.f);
	const menu_entry_t &cursor = t.e(5, 0), &move = t.e(5, 1);
	// Counts dark pixels in columns 2 to 12 of the box, the margin for the check mark. The label
	// starts at 14, so its own ink is not counted.
	auto dark_in_margin = [&](const menu_entry_t &e) {
		int n = 0;
		for (int y = e.box_y + MENU_BAR_H; y < e.box_y + MENU_BAR_H + e.box_h; y++)
			for (int x = e.box_x + 2; x < e.box_x + 13; x++)
				n += at(x, y)[0] < 60;
		return n;
	};
	EXPECT_GT(dark_in_margin(cursor), 0);
	EXPECT_EQ(dark_in_margin(move), 0);
}

TEST(MenuDrawing, ShadowStaysInTheWindow)
{
	// a shadow picture of its own: every pixel halves the colour
	TempFolder dir("menu_shadow");
	std::string gfx = dir.path("gfx");
	mkdir(gfx.c_str(), 0755);
	// 128 of 255 is about a half, so the 200 used for the buffers below becomes 100 where the
	// shadow falls.
	std::vector<srgb_t> pic(24 * 19, srgb_t{128, 128, 128, 255});
	raster_t r = make_raster(pic.data(), xyi(24, 19), xyi(0, 0), IMAGE_USE_SRGB);
	ASSERT_NE(save_image((gfx + "/menu_shadow.png").c_str(), 0, r), 0);
	ASSERT_EQ(chdir(dir.dir), 0);
	// Run with nothing to draw while the temporary folder is current, so that the picture saved in
	// its gfx folder is the one taken up; the draws below happen after the folder has been left.
	draw_menu_shadow(NULL, 0, 0, 0, 0);
	fixture_back_to_start_dir();

	int saved_bar = MENU_BAR_H;
	// With no bar, a box's row is also its row in the buffer, and the buffer needs just the
	// window's 50 rows.
	MENU_BAR_H = 0;
	// In turn: against the left edge, in the top left corner, filling the bottom right corner
	// exactly (34 + 30 = 64, 30 + 20 = 50), and partly outside at the top left.
	struct { int x, y, w, h; } cases[] = {{0, 10, 30, 20}, {0, 0, 30, 20}, {34, 30, 30, 20}, {-3, -4, 20, 10}};
	for (auto &c : cases)
	{
		// Needed for the screen size it sets; the drawing goes to the guarded buffer below and not
		// to its own pixels.
		MenuWindow win(64, 50);
		const int W = 64, H = 50;
		// guard pixels on both sides of the window's buffer
		std::vector<uint8> buf((size_t) (W * H + 2 * W) * 4, 200);
		// The window begins one full row into the buffer, which leaves a guard row of 64 pixels
		// before it and another after it.
		uint8 *fb = &buf[(size_t) W * 4];
		draw_menu_shadow(fb, c.x, c.y, c.w, c.h);
		for (int i = 0; i < W * 4; i++)
		{
			EXPECT_EQ(buf[i], 200) << "before the window, case x " << c.x << " y " << c.y;
			EXPECT_EQ(buf[buf.size() - 1 - i], 200) << "after the window, case x " << c.x << " y " << c.y;
		}
		// no strip wraps onto the other side of a row: the last columns stay
		// as they were when the box is at the left edge
		for (int y = 0; y < H && c.x <= 0; y++)
			for (int x = W - 5; x < W; x++)
				EXPECT_EQ(fb[((size_t) y * W + x) * 4], 200) << x << "," << y << " case y " << c.y;
		// darkened below the box, inside the window
		int below = c.y + c.h + 2, col = c.x + 8;
		if (below >= 0 && below < H && col >= 0 && col < W)
		{
			EXPECT_EQ(fb[((size_t) below * W + col) * 4], 100) << c.x << "," << c.y;
		}
	}
	MENU_BAR_H = saved_bar;
}

TEST(MenuActions, CtrlLettersChooseTheirEntries)
{
	Menus t;
	// Ctrl+letter through the keyboard map: the entry's slot, never the plain
	// letter's (n alone is New Layer, Ctrl+N the New-file window)
	struct { SDL_Keycode k; std::atomic<int> *slot; } cases[] = {
		{SDLK_n, &key.new_file_open}, {SDLK_o, &key.open_window_open}, {SDLK_s, &key.save_format_open},
		{SDLK_r, &key.reopen_req}, {SDLK_z, &key.undo_req}, {SDLK_c, &key.copy_req},
		{SDLK_e, &key.erase_mask_req}, {SDLK_d, &key.defaults_req}, {SDLK_k, &key.suspend_toggle_req},
	};
	for (auto &c : cases)
	{
		// Without this a slot set by an earlier letter would still read 1, and the test could not
		// tell which key had set it.
		reset_key();
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = c.k;
		e.key.keysym.mod = KMOD_LCTRL;
		keyboard_map_event(&e, 0);
		EXPECT_EQ(c.slot->load(), 1) << "Ctrl+" << (char) c.k;
		EXPECT_EQ(key.new_layer_req.load(), 0) << "Ctrl+" << (char) c.k;
	}
	// Ctrl+V: Paste is disabled, nothing changes
	reset_key();
	key_flags_t before;
	// The bytes are compared as a whole, so this also catches Ctrl+V falling through to whatever
	// the plain letter v would do.
	memcpy((void *) &before, (const void *) &key, sizeof key);
	SDL_Event e{};
	e.type = SDL_KEYDOWN;
	e.key.keysym.sym = SDLK_v;
	e.key.keysym.mod = KMOD_LCTRL;
	keyboard_map_event(&e, 0);
	EXPECT_EQ(memcmp((const void *) &before, (const void *) &key, sizeof key), 0);
}

// What Copy puts on the clipboard counts its layers in English
TEST(MenuNative, CopyDescribesTheImage)
{
	struct { int count; const char *want; } cases[] = {
		{1, "Miravolantex image, 4 x 3 pixels, 1 layer"}, {2, "Miravolantex image, 4 x 3 pixels, 2 layers"},
	};
	// composite is an array of row pointers, and a single cell is enough for it to be non-null.
	// This holds only while the text is made from the width, height and layer count without
	// reading pixels.
	float cell = 0.f, *row = &cell;
	for (auto &c : cases)
	{
		image_state_t img{};
		img.w = 4, img.h = 3, img.count = c.count;
		img.composite = &row;
		char desc[512];
		copy_image_text(desc, sizeof desc, &img);
		EXPECT_STREQ(desc, c.want);
	}
	char desc[512];
	// No image at all is a valid input and gives a sentence of its own.
	copy_image_text(desc, sizeof desc, NULL);
	EXPECT_STREQ(desc, "Miravolantex: no image");
}
