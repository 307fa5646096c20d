// menu_table.h: every menu command of the editor in one table: nine menus in
// bar order, each an array of entries with a label, a shortcut text, a key
// equivalent, disabled and checked states and the action code that
// menu_do_action (app/gui/menus/menu_actions.h) turns into its effect.
// Each command is one row (menu_row_t) that also names the slot of key the
// command sets, its flags and, for a whole-layer operation, the operation its
// request runs; rules that depend on the kind of command read the flags (a
// pending load drops the requests flagged MENU_EDITS_DOCUMENT) and the
// request's handler reads the operation, instead of keeping lists of their own.
// The table is built once after the fonts are loaded and cmd_flags.history_menu_on
// has been set from the preferences; only the check marks, the Layers rows
// (app/gui/menus/menu_refresh.h) and the in-window geometry change afterwards.
//
//	menu_t *m = menu_init(&count, futura16);	// x, widths, the bar's height
//	int code = menu_key_equivalent_action(m, count, 'z');	// Ctrl+Z: 2010
//	menu_row_of(MENU_HFLIP)->request;	// &key.hflip_req
//	menu_row_of(MENU_HFLIP)->op;		// OP_HFLIP
//
// Labels and shortcut texts of the fixed entries are Latin-1 bytes (the
// rotation labels hold the degree sign 0xB0); layer rows are UTF-8.
// The table lives for the run and is never freed; main thread only.
#pragma once
#include "app/font/bitmap_font.h"
#include "app/graphics/image_state.h"
#include "app/graphics/layer_operations.h"
#include <atomic>

// Action codes, grouped by menu
enum menu_action_code_t
{
	MENU_NEW = 1010, MENU_OPEN = 1020, MENU_RESUME = 1040, MENU_CLOSE = 1050, MENU_SAVE = 1060,
	MENU_SAVE_ARCHIVE = 1061,	// carried by no entry
	MENU_RELOAD = 1070, MENU_QUIT = 1080,
	MENU_UNDO = 2010, MENU_COPY = 2020, MENU_PASTE = 2030, MENU_ERASE_MASK = 2040, MENU_DEFAULTS = 2050,
	MENU_CROP_DURATION = 2060,
	MENU_LOOP = 3010, MENU_PAUSE_AFTER_LOOP = 3020, MENU_LIVE = 3030, MENU_LIVE_TO_FILE = 3040,
	MENU_LIVE_TO_FILE_SUSPEND = 3050, MENU_UNNORMALISED = 3060, MENU_STEREO_MERGE = 3072,
	MENU_SUSPEND = 3080, MENU_LONG_BLOCK = 3090, MENU_CONSTANT_TR = 3100, MENU_LINEAR_KNOB = 3110,
	MENU_AUDIO_OUTPUT = 3120, MENU_LIMITER = 3130,
	MENU_TIME_PX = 4010, MENU_TIME_PERCENT = 4011, MENU_TIME_SEC = 4012,
	MENU_FPOS_PX = 4020, MENU_FPOS_PERCENT = 4021, MENU_FPOS_HZ = 4022, MENU_FPOS_NOTE = 4023,
	MENU_FDIM_PX = 4030, MENU_FDIM_PERCENT = 4031, MENU_FDIM_ST = 4032,
	MENU_RELATIVE_SELECTION = 4040,
	MENU_FORCE_FAST = 5010, MENU_FORCE_SMOOTH = 5020, MENU_RHYTHM_OVERLAY = 5030, MENU_SEMITONE_OVERLAY = 5040,
	MENU_TOOL_CURSOR = 6010, MENU_TOOL_MOVE = 6020, MENU_TOOL_RECT = 6030, MENU_TOOL_DARK = 6040,
	MENU_TOOL_WHITE = 6050, MENU_TOOL_BRIGHTEN = 6060, MENU_TOOL_ERASE = 6070,
	MENU_HARMONICS = 6080, MENU_MAGNET = 6090,
	MENU_INVERT = 7010, MENU_MASK_INVERT = 7020, MENU_HFLIP = 7030, MENU_VFLIP = 7040,
	MENU_ROTATE_CW = 7050, MENU_ROTATE_180 = 7060, MENU_ROTATE_CCW = 7070,
	MENU_OP_FIRST = 7080, MENU_OP_LAST = 7230,	// sixteen operations, 10 apart
	MENU_RECIPROCAL = 7180,		// "1 / x", one of them
	MENU_GROUP_SEMITONE = 7240,
	MENU_NEW_LAYER = 8010, MENU_DUPLICATE_LAYER = 8020, MENU_ADD_SEPARATOR = 8030, MENU_MERGE_DOWN = 8040,
	MENU_DELETE_LAYER = 8050, MENU_MERGE_ALL = 8060, MENU_LAYER_UP = 8070, MENU_LAYER_DOWN = 8080,
	MENU_VIEW_LAYER = 8090, MENU_VIEW_GROUP = 8100, MENU_CENTRE_POINT = 8110, MENU_LAYER_OFF = 8120,
	MENU_BLEND_FIRST = 8130,	// 8130 + 10 m for blend_mode_t m = 0..13
	MENU_MANUAL = 9010, MENU_ABOUT = 9015, MENU_UPDATES = 9020, MENU_APPDATA = 9030,
	MENU_NO_LAYER = 10000,		// layer row r (0 at the top) is 10001 + r
};

// What a row says of its command besides its request slot
enum menu_row_flag_t
{
	// the command changes the document: while a load is pending its request
	// is dropped, as it would be recorded after the load's line but made on
	// the document the load replaces
	MENU_EDITS_DOCUMENT = 1,
	// the slot is a History unit: key.units_changed is set with it, so that
	// the checks and the stored preferences follow even an unchanged unit
	MENU_SETS_UNIT = 2,
	// choosing the entry flips the slot instead of setting it to its value
	MENU_FLIPS = 4,
	// the entry selects the tool of its value (mouse_function) and has no slot
	MENU_SELECTS_TOOL = 8,
};

// One command as the table is written: the entry's key equivalent, shortcut
// text, start state, action code and label, then what choosing it does
struct menu_row_t
{
	const char *key, *shortcut;
	int disabled, checked, action;
	const char *label;
	std::atomic<int> *request = NULL;	// the slot of key (or cmd_flags) it sets, NULL when it acts otherwise
	int value = 0;			// what the slot is set to: 1 for a request, the turn of a rotation, a unit_code_t; the tool
	int flags = 0;			// menu_row_flag_t
	int op = -1;			// the whole-layer operation (OP_*) the request runs, -1 for none
};

struct menu_entry_t
{
	char *label;		// owned; "-" makes a separator
	char *shortcut;		// owned text shown right of the label, NULL for none
	char *key_equivalent;	// owned key used with Ctrl, "" for none
	int disabled;		// shown greyed, not selectable
	int checked;		// a check mark is shown
	int action;		// menu_action_code_t; 0 for separators
	int box_x, box_y, box_w, box_h;	// the entry's box in the open in-window menu, pixel-GUI coordinates; 0 until drawn
};

struct menu_t
{
	int entry_count;	// entries in use
	char *title;		// owned; an empty title hides the menu
	int x;			// left edge of the title in the bar
	int width;		// width of the drop-down box
	menu_entry_t *entries;	// owned; the Layers menu has room for MENU_LAYERS_CAPACITY
};

enum
{
	MENU_COUNT = 9,
	MENU_LAYERS = 7,		// index of the Layers menu
	MENU_HISTORY = 3,		// index of the History menu
	MENU_VIEW = 4,
	MENU_LAYERS_FIRST_ROW = 30,	// index of the first layer row
};

// The Layers menu holds its fixed entries and one row for every layer the
// table can hold
#define MENU_LAYERS_CAPACITY ((int) MENU_LAYERS_FIRST_ROW + (int) LAYER_MAX)

// The shell's table and the bar's state are in menu_bar (app/gui/menus/menu_bar.h)
// Height of the in-window bar at the top of the window, from the menu font's
// cell; 0 until menu_init. The pixel GUI's coordinates start below it, so
// mouse_ay < 0 is the bar row.
extern int MENU_BAR_H;

// Copies label and key_equivalent, shortcut only when not empty (else NULL)
menu_entry_t init_menu_entry(const char *key_equivalent, const char *shortcut, int disabled, int checked, int action, const char *label);
// Builds the table, its geometry in font and the bar's height; writes 9 to
// *menu_count_out. Returns the table (never NULL; a failed allocation ends
// the program with a message, as nothing of the shell works without it).
menu_t *menu_init(int *menu_count_out, bitmap_font_t font);

// The row of the command with action code `action`, NULL when none has one
// (the Layers rows past "No Layer", codes no command carries). Save Archive
// (1061) has its row though no menu shows it.
const menu_row_t *menu_row_of(int action);
// Clears the request slot of every row that has all of `flags`; the number of
// slots that were set
int menu_clear_requests(int flags);

// The action code of the entry whose key equivalent is the letter c (either
// case), 0 when none carries it; a disabled entry (Paste on "v") gives 0
int menu_key_equivalent_action(menu_t *menus, int menu_count, int c);
