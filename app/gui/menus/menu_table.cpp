// menu_table.cpp: see menu_table.h
#include "app/gui/menus/menu_table.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_native.h"
#include "support/general/wrappers.h"
#include "support/text/string.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

// Holds the fixed rows of the nine menus and builds the live menu table from them. menu_init
// copies the static rows into entries it allocates, then works out title positions, drop-down
// widths and the bar's height. menu_row_of and menu_clear_requests read the static rows and so
// don't depend on that table, while menu_key_equivalent_action searches the live entries and so
// respects their current disabled state. Commands are tied to the rest of the program by pointers
// to atomic slots in key and cmd_flags, and several rows may share one slot.
int MENU_BAR_H = 0;

// Names the 1 in a row's third column. An entry built with it is greyed, and its key equivalent
// yields 0 for as long as the entry's disabled field stays set.
enum { START_DISABLED = 1 };

// Columns follow menu_row_t: key, shortcut, disabled, checked, action, label, then request, value,
// flags and op. Columns left out take the defaults NULL, 0, 0 and -1, so Close and Reload have no
// slot and menu_clear_requests passes over them. The shortcut column is display text only; the key
// column is what menu_key_equivalent_action matches.
static const menu_row_t file_rows[] = {
	{"n", "Ctrl+N", 0, 0, MENU_NEW, "New...", &key.new_file_open, 1},	// shown as Ctrl+N, the key that opens it: N alone is "New Layer"
	{"o", "O", 0, 0, MENU_OPEN, "Open...", &key.open_window_open, 1},
	{"", "", 0, 0, MENU_RESUME, "Resume Last Session", &key.resume_history_req, 1},
	{"", "", START_DISABLED, 0, MENU_CLOSE, "Close"},
	{"", "", 0, 0, 0, "-"},
	{"s", "S", 0, 0, MENU_SAVE, "Save...", &key.save_format_open, 1},
	{"r", "R", 0, 0, MENU_RELOAD, "Reload"},
	{"", "", 0, 0, 0, "-"},
	{"", "Alt+F4", 0, 0, MENU_QUIT, "Quit", &cmd_flags.quit, 1},
};

// Copy and the duration entry lack MENU_EDITS_DOCUMENT, so dropping document edits leaves their
// requests standing, while Undo, Erase Mask and Default Values are dropped.
static const menu_row_t edit_rows[] = {
	{"z", "Ctrl+Z / U", 0, 0, MENU_UNDO, "Undo", &key.undo_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 0, "-"},
	{"c", "C", 0, 0, MENU_COPY, "Copy", &key.copy_req, 1},
	{"v", "", START_DISABLED, 0, MENU_PASTE, "Paste"},
	{"", "", 0, 0, 0, "-"},
	{"e", "E", 0, 0, MENU_ERASE_MASK, "Erase Mask", &key.erase_mask_req, 1, MENU_EDITS_DOCUMENT, OP_ERASE},
	{"d", "D", 0, 0, MENU_DEFAULTS, "Default Values", &key.defaults_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_CROP_DURATION, "Extend/cut duration...", &key.crop_duration_open, 1},
};

// None of these rows has a flag, so menu_clear_requests reaches their slots only when called with
// flags 0. A toggle's slot is set to 1 to ask for a change; it does not hold the option's state.
static const menu_row_t options_rows[] = {
	{"", "", 0, 0, MENU_LOOP, "Loop Playback", &key.loop_toggle_req, 1},
	{"", "Shift+Space", 0, 0, MENU_PAUSE_AFTER_LOOP, "Pause After Current Loop", &key.pause_after_loop_toggle_req, 1},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_LIVE, "Live Synthesis", &cmd_flags.live_toggle_req, 1},
	{"", "", 0, 0, MENU_LIVE_TO_FILE, "Save Live Synthesis Output to File...", &key.live_to_file_req, 1},
	{"", "", 0, 0, MENU_LIVE_TO_FILE_SUSPEND, "Suspend Output to File", &key.live_to_file_suspend_req, 1},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_UNNORMALISED, "Unnormalised Output", &key.unnormalised_toggle_req, 1},
	{"", "", 0, 0, MENU_STEREO_MERGE, "Mix Channel Files to Stereo...", &key.stereo_merge_req, 1},
	{"", "", 0, 0, 0, "-"},
	{"k", "K", 0, 0, MENU_SUSPEND, "Suspend Processing", &key.suspend_toggle_req, 1},
	{"", "", 0, 0, MENU_LONG_BLOCK, "Long Block Duration", &key.long_block_toggle_req, 1},
	{"", "", 0, 0, MENU_CONSTANT_TR, "Constant Time Resolution Analysis", &key.constant_tr_toggle_req, 1},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_LINEAR_KNOB, "Linear Knob Control", &cmd_flags.linear_knob_toggle_req, 1},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_AUDIO_OUTPUT, "Audio Output Device...", &key.audio_output_open, 1},
	{"", "", 0, 0, MENU_LIMITER, "Volume Limiter...", &key.limiter_open, 1},
};

// The rows of one group share a slot and differ only in value, which is a unit code and not the
// row's position: Hertz is the third frequency position but stores 4. These slots hold settings
// where other menus hold one-off requests, so clearing them would lose the chosen unit.
static const menu_row_t history_rows[] = {
	{"", "", 0, 0, MENU_TIME_PX, "Time in pixels", &cmd_flags.time_unit, 1, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_TIME_PERCENT, "Time in percents", &cmd_flags.time_unit, 2, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_TIME_SEC, "Time in seconds", &cmd_flags.time_unit, 3, MENU_SETS_UNIT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_FPOS_PX, "Frequency positions in pixels", &cmd_flags.freq_pos_unit, 1, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_FPOS_PERCENT, "Frequency positions in percents", &cmd_flags.freq_pos_unit, 2, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_FPOS_HZ, "Frequency positions in Hertz", &cmd_flags.freq_pos_unit, 4, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_FPOS_NOTE, "Frequency positions in notes", &cmd_flags.freq_pos_unit, 6, MENU_SETS_UNIT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_FDIM_PX, "Frequency dimensions in pixels", &cmd_flags.freq_dim_unit, 1, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_FDIM_PERCENT, "Frequency dimensions in percents", &cmd_flags.freq_dim_unit, 2, MENU_SETS_UNIT},
	{"", "", 0, 0, MENU_FDIM_ST, "Frequency dimensions in semitones", &cmd_flags.freq_dim_unit, 5, MENU_SETS_UNIT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_RELATIVE_SELECTION, "Relative selection index", &cmd_flags.relative_selection, 1, MENU_SETS_UNIT | MENU_FLIPS},
};

static const menu_row_t view_rows[] = {
	{"", "", 0, 0, MENU_FORCE_FAST, "Force Fast Image Display", &key.force_fast_toggle_req, 1},
	{"", "", 0, 0, MENU_FORCE_SMOOTH, "Force Smooth Image Display", &key.force_smooth_toggle_req, 1},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_RHYTHM_OVERLAY, "4/4 Rhythm Overlay", &key.rhythm_overlay_toggle_req, 1},
	{"", "", 0, 0, MENU_SEMITONE_OVERLAY, "Semitone Overlay", &key.semitone_overlay_toggle_req, 1},
};

// For the tool rows the value is the tool's number, which doesn't follow the order shown: Move
// Tool comes second but is 6. Having no slot, they are untouched by menu_clear_requests. Cursor,
// tool 0, starts checked.
static const menu_row_t tools_rows[] = {
	{"", "", 0, 1, MENU_TOOL_CURSOR, "Cursor", NULL, 0, MENU_SELECTS_TOOL},
	{"", "", 0, 0, MENU_TOOL_MOVE, "Move Tool", NULL, 6, MENU_SELECTS_TOOL},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_TOOL_RECT, "Rectangle Tool", NULL, 5, MENU_SELECTS_TOOL},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_TOOL_DARK, "Dark Spray", NULL, 1, MENU_SELECTS_TOOL},
	{"", "", 0, 0, MENU_TOOL_WHITE, "White Paint Spray", NULL, 2, MENU_SELECTS_TOOL},
	{"", "", 0, 0, MENU_TOOL_BRIGHTEN, "Brighten Spray", NULL, 3, MENU_SELECTS_TOOL},
	{"", "", 0, 0, MENU_TOOL_ERASE, "Smart Erase", NULL, 4, MENU_SELECTS_TOOL},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_HARMONICS, "Harmonics Modifier", &key.harmonics_toggle_req, 1},
	{"", "", 0, 0, MENU_MAGNET, "Magnet Modifier", &key.magnet_toggle_req, 1},
};

// The three rotations share rotate_req and are told apart by the turn stored in it (2, 3 or 4),
// each with its own op. In a label, a hex escape swallows any hex digits that follow it, so text
// starting with 0-9 or a-f right after \xB0 would need a split literal.
static const menu_row_t operations_rows[] = {
	{"", "", 0, 0, MENU_INVERT, "Invert", &key.invert_req, 1, MENU_EDITS_DOCUMENT, OP_INVERT},
	{"", "", 0, 0, MENU_MASK_INVERT, "Mask Invert", &key.mask_invert_req, 1, MENU_EDITS_DOCUMENT, OP_MASK_INVERT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_HFLIP, "Horizontal Flip", &key.hflip_req, 1, MENU_EDITS_DOCUMENT, OP_HFLIP},
	{"", "", 0, 0, MENU_VFLIP, "Vertical Flip", &key.vflip_req, 1, MENU_EDITS_DOCUMENT, OP_VFLIP},
	{"", "", 0, 0, MENU_ROTATE_CW, "Rotate Clockwise (90\xB0)", &key.rotate_req, 2, MENU_EDITS_DOCUMENT, OP_ROTATE_90},
	{"", "", 0, 0, MENU_ROTATE_180, "Rotate 180\xB0", &key.rotate_req, 3, MENU_EDITS_DOCUMENT, OP_ROTATE_180},
	{"", "", 0, 0, MENU_ROTATE_CCW, "Rotate Counter-Clockwise (270\xB0)", &key.rotate_req, 4, MENU_EDITS_DOCUMENT, OP_ROTATE_270},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7080, "Horizontal Average", &key.op_horz_average_req, 1, MENU_EDITS_DOCUMENT, OP_HAVERAGE},
	{"", "", 0, 0, 7090, "Vertical Average", &key.op_vert_average_req, 1, MENU_EDITS_DOCUMENT, OP_VAVERAGE},
	{"", "", 0, 0, 7100, "Horizontal Curves", &key.op_horz_curves_req, 1, MENU_EDITS_DOCUMENT, OP_HCURVES},
	{"", "", 0, 0, 7110, "Vertical Curves", &key.op_vert_curves_req, 1, MENU_EDITS_DOCUMENT, OP_VCURVES},
	{"", "", 0, 0, 7120, "Fill from Maxima to Left", &key.op_fill_left_req, 1, MENU_EDITS_DOCUMENT, OP_FILL_LEFT},
	{"", "", 0, 0, 7130, "Fill from Maxima to Bottom", &key.op_fill_bottom_req, 1, MENU_EDITS_DOCUMENT, OP_FILL_BOTTOM},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7140, "Normalise to 1.0", &key.op_normalise_req, 1, MENU_EDITS_DOCUMENT, OP_NORMALISATION},
	{"", "", 0, 0, 7150, "Set Pixel Sum to 1.0", &key.op_pixel_sum_req, 1, MENU_EDITS_DOCUMENT, OP_SET_SUM},
	{"", "", 0, 0, 7160, "Horizontal Normalisation", &key.op_horz_norm_req, 1, MENU_EDITS_DOCUMENT, OP_HNORM},
	{"", "", 0, 0, 7170, "Vertical Normalisation", &key.op_vert_norm_req, 1, MENU_EDITS_DOCUMENT, OP_VNORM},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_RECIPROCAL, "1 / x", &key.op_reciprocal_req, 1, MENU_EDITS_DOCUMENT, OP_RECIPROCAL},
	{"", "", 0, 0, 7190, "Square", &key.op_square_req, 1, MENU_EDITS_DOCUMENT, OP_SQUARE},
	{"", "", 0, 0, 7200, "Square Root", &key.op_sqrt_req, 1, MENU_EDITS_DOCUMENT, OP_SQRT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7210, "Fill with White Noise", &key.op_white_noise_req, 1, MENU_EDITS_DOCUMENT, OP_FILL_WHITE},
	{"", "", 0, 0, 7220, "Fill with Pink Noise", &key.op_pink_noise_req, 1, MENU_EDITS_DOCUMENT, OP_FILL_PINK},
	{"", "", 0, 0, 7230, "Fill with Brown Noise", &key.op_brown_noise_req, 1, MENU_EDITS_DOCUMENT, OP_FILL_BROWN},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_GROUP_SEMITONE, "Group to Nearest Semitone", &key.op_group_semitone_req, 1, MENU_EDITS_DOCUMENT, OP_GROUP_SEMITONE},
};

// Row positions matter here: "No Layer" has to stay at index 30, MENU_LAYERS_FIRST_ROW, so adding
// or removing a row above it means changing that constant too. Blend mode m has action 8130 + 10 m
// and slot blend_req[m], and separators don't use up a number: Convolution is m = 12, action 8250.
static const menu_row_t layers_rows[] = {
	{"", "N", 0, 0, MENU_NEW_LAYER, "New Layer", &key.new_layer_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, MENU_DUPLICATE_LAYER, "Duplicate Layer", &key.duplicate_layer_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, MENU_ADD_SEPARATOR, "Add Separator", &key.add_separator_req, 1, MENU_EDITS_DOCUMENT},
	{"", "J", 0, 0, MENU_MERGE_DOWN, "Merge Down", &key.merge_down_req, 1, MENU_EDITS_DOCUMENT},
	{"", "Del", 0, 0, MENU_DELETE_LAYER, "Delete Layer", &key.delete_layer_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, MENU_MERGE_ALL, "Merge All to New Layer", &key.merge_all_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, MENU_LAYER_UP, "Move Layer Up", &key.layer_up_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, MENU_LAYER_DOWN, "Move Layer Down", &key.layer_down_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 0, "-"},
	{"", "V", 0, 0, MENU_VIEW_LAYER, "View Current Layer Only", &key.view_layer_toggle_req, 1},
	{"", "Shift+V", 0, 0, MENU_VIEW_GROUP, "View Current Group Only", &key.view_group_toggle_req, 1},
	{"", "", 0, 0, MENU_CENTRE_POINT, "Set Central Convolution Point", NULL, 7, MENU_SELECTS_TOOL},
	{"", "T", 0, 0, MENU_LAYER_OFF, "Turn Off Layer", &key.layer_off_toggle_req, 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 1, 8130, "Addition", &key.blend_req[0], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8140, "Multiplication", &key.blend_req[1], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8150, "Division", &key.blend_req[2], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8160, "Division (Reverse Order)", &key.blend_req[3], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8170, "Subtraction", &key.blend_req[4], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8180, "Subtraction (Reverse Order)", &key.blend_req[5], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8190, "Difference", &key.blend_req[6], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8200, "Minimum", &key.blend_req[7], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8210, "Maximum", &key.blend_req[8], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 8220, "Vertical Propagation", &key.blend_req[9], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8230, "Horizontal Propagation", &key.blend_req[10], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8240, "Horizontal Propagation (Looped)", &key.blend_req[11], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8250, "Convolution", &key.blend_req[12], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 8260, "Convolution (Looped)", &key.blend_req[13], 1, MENU_EDITS_DOCUMENT},
	{"", "", 0, 0, 0, "-"},
	// the layer rows that replace it (10001 + r) set this slot to their row
	// number (menu_do_action), so this row speaks for them too
	{"", "", START_DISABLED, 0, MENU_NO_LAYER, "No Layer", &key.select_layer_row, 0, MENU_EDITS_DOCUMENT},
};

// Only About sets a slot; the other commands are known by their action code alone.
static const menu_row_t help_rows[] = {
	{"", "", 0, 0, MENU_MANUAL, "Open Manual..."},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_ABOUT, "About...", &key.about_open, 1},
	{"", "", 0, 0, MENU_UPDATES, "Check for Updates Online..."},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_APPDATA, "Open Miravolantex Files Folder"},
};

// The commands no menu shows: their codes still act through menu_do_action
static const menu_row_t unlisted_rows[] = {
	{"", "", 0, 0, MENU_SAVE_ARCHIVE, "Save Archive", &key.save_archive_req, 1},
};

// Joins a title to its row array, as the arrays differ in length and need their count kept beside
// the pointer.
struct menu_source_t
{
	const char *title;
	const menu_row_t *rows;
	// Separators are counted too.
	int count;
};

// Expands to two initialisers, the pointer and the count. It needs a real array: given a pointer,
// sizeof would measure the pointer and the count would be wrong.
#define ROWS(a) a, (int) (sizeof(a) / sizeof(a[0]))

// The order is the bar order and must agree with MENU_HISTORY (3), MENU_VIEW (4) and MENU_LAYERS
// (7), which index the built table directly.
static const menu_source_t menu_sources[MENU_COUNT] = {
	{"File", ROWS(file_rows)}, {"Edit", ROWS(edit_rows)}, {"Options", ROWS(options_rows)},
	{"History", ROWS(history_rows)}, {"View", ROWS(view_rows)}, {"Tools", ROWS(tools_rows)},
	{"Operations", ROWS(operations_rows)}, {"Layers", ROWS(layers_rows)}, {"Help", ROWS(help_rows)},
};

// A linear search of the static rows, so the pointer returned stays valid for the whole run and
// shows the start states, not the live check marks.
const menu_row_t *menu_row_of(int action)
{
	// Without this test, 0 would match the first separator of the File menu and return a row that
	// is no command.
	if (action == 0)
		return NULL;	// the separators'
	for (const menu_source_t &src : menu_sources)
		for (int j = 0; j < src.count; j++)
			if (src.rows[j].action == action)
				return &src.rows[j];
	for (const menu_row_t &r : unlisted_rows)
		if (r.action == action)
			return &r;
	return NULL;
}

// A row qualifies only when it has all the bits of flags, so flags 0 matches every row with a
// slot, units included. Exchange reads and clears in one step, which also counts a shared slot
// once: with rotate_req at 3, the Rotate Clockwise row clears it and adds 1, and the other two
// rotations then find 0.
int menu_clear_requests(int flags)
{
	int cleared = 0;
	for (const menu_source_t &src : menu_sources)
		for (int j = 0; j < src.count; j++)
			if (src.rows[j].request && (src.rows[j].flags & flags) == flags)
				cleared += src.rows[j].request->exchange(0) != 0;
	for (const menu_row_t &r : unlisted_rows)
		if (r.request && (r.flags & flags) == flags)
			cleared += r.request->exchange(0) != 0;
	return cleared;
}

// The entry owns its copies, so a label can be replaced later without touching the static rows.
// Ownership passes to the caller with the returned struct.
menu_entry_t init_menu_entry(const char *key_equivalent, const char *shortcut, int disabled, int checked, int action, const char *label)
{
	// Zeroes the box fields, which stay 0 until the entry is drawn.
	menu_entry_t e = {};
	e.label = make_string_copy(label);
	e.key_equivalent = make_string_copy(key_equivalent ? key_equivalent : "");
	// An empty shortcut becomes NULL because the width calculation tests the pointer to decide
	// whether to reserve a shortcut column.
	e.shortcut = shortcut && shortcut[0] ? make_string_copy(shortcut) : NULL;
	e.disabled = disabled;
	e.checked = checked;
	e.action = action;
	return e;
}

// The zero fill is relied on: the first title's x is never assigned, and Layers slots past the
// fixed entries start out empty. A count of 0 may give NULL and end the program, so each menu
// needs at least one row.
static void *calloc_or_die(size_t count, size_t size)
{
	void *p = calloc(count, size);
	if (p == NULL)
	{
		wrfprintf(stderr, "The menu table could not be allocated\n");
		exit(EXIT_FAILURE);
	}
	return p;
}

// The widest of the title and every entry, plus the drop-down's margins
static int menu_drop_down_width(const menu_t *m, bitmap_font_t font)
{
	int w = text_width(m->title, font);
	for (int j = 0; j < m->entry_count; j++)
	{
		const menu_entry_t *e = &m->entries[j];
		// A shortcut needs a wider gap: a label of 100 pixels with a shortcut of 40 needs 172, or
		// 196 with the final margin, against 116 and 140 without one.
		int need = e->shortcut ? text_width(e->label, font) + text_width(e->shortcut, font) + 32
			: text_width(e->label, font) + 16;
		if (w < need)
			w = need;
	}
	return w + 24;
}

// The order of steps matters: each title's x is worked out from the previous menu's title and x,
// and the widths need the entries filled in. history_menu_on is read only here, so changing it
// later doesn't show or hide the title in this table.
menu_t *menu_init(int *menu_count_out, bitmap_font_t font)
{
	*menu_count_out = MENU_COUNT;
	menu_t *m = (menu_t *) calloc_or_die(MENU_COUNT, sizeof(menu_t));
	for (int i = 0; i < MENU_COUNT; i++)
	{
		const menu_source_t *src = &menu_sources[i];
		// A hidden History menu keeps its place and its entries and only loses its title, so the
		// fixed menu indexes stay right.
		int hidden = i == MENU_HISTORY && !cmd_flags.history_menu_on;
		m[i].title = make_string_copy(hidden ? "" : src->title);
		m[i].entry_count = src->count;
		// a layer row for every layer the table can hold, past the fixed entries
		int room = i == MENU_LAYERS ? MENU_LAYERS_CAPACITY : src->count;
		// The Layers array gets its full capacity at once, 30 + LAYER_MAX entries, while
		// entry_count covers just those in use. "No Layer" occupies the first of the layer slots.
		m[i].entries = (menu_entry_t *) calloc_or_die(room, sizeof(menu_entry_t));

		if (i > 0)
		{
			// a hidden History title leaves no gap: View takes its place
			int history_gap = i == MENU_VIEW && m[MENU_HISTORY].title[0] == 0;
			// A title starts 12 pixels after the end of the one before: at x 0 and 30 wide, the
			// next is at 42. View copies the x of a hidden History, as the 12 pixels would
			// otherwise still be added.
			m[i].x = history_gap ? m[i - 1].x : m[i - 1].x + text_width(m[i - 1].title, font) + 12;
		}
		for (int j = 0; j < src->count; j++)
		{
			const menu_row_t *r = &src->rows[j];
			m[i].entries[j] = init_menu_entry(r->key, r->shortcut, r->disabled, r->checked, r->action, r->label);
		}
	}
	// "No Layer" is the only row until the first refresh replaces it
	m[MENU_LAYERS].entry_count = MENU_LAYERS_FIRST_ROW + 1;
	// Layer rows are placed from this index, so it has to be set before the first
	// refresh_layers_menu.
	key.layers_menu_first_row = MENU_LAYERS_FIRST_ROW;

	// A separate pass, run once entry_count is final. For Layers it measures the fixed entries and
	// "No Layer", not the names of layers added later.
	for (int i = 0; i < MENU_COUNT; i++)
		m[i].width = menu_drop_down_width(&m[i], font);
	// the bar holds one line of the menu font with a little air
	MENU_BAR_H = font.h + 4;
	// Called once the titles, entries and widths are complete.
	mac_menu_init(m);
	const char *print = getenv("MIRAVOLANTEX_PRINT_MENU_GEOMETRY");
	// An empty value counts as unset; any other text, even "0", prints the geometry.
	if (print && print[0])
		menu_print_geometry(stdout, m, MENU_COUNT, font);
	return m;
}

// The first entry with the letter decides, and a disabled one gives 0 without searching further.
// The N and T shown in the Layers menu are shortcut text with an empty key, so 'n' gives MENU_NEW.
int menu_key_equivalent_action(menu_t *menus, int menu_count, int c)
{
	// tolower is defined only for unsigned char values and EOF, so other codes are turned away
	// first. Refusing 0 also keeps c from matching the terminator of an empty key.
	if (menus == NULL || c <= 0 || c > 255)
		return 0;
	// The keys in the rows are lower case, so 'Z' (90) becomes 'z' (122) and finds Undo, 2010.
	c = tolower(c);
	for (int i = 0; i < menu_count; i++)
		for (int j = 0; j < menus[i].entry_count; j++)
		{
			const menu_entry_t *e = &menus[i].entries[j];
			// The test of the second byte accepts one-character keys only, so a longer key text
			// would not match on its first letter.
			if (e->key_equivalent && e->key_equivalent[0] == c && e->key_equivalent[1] == 0)
				return e->disabled ? 0 : e->action;
		}
	return 0;
}
