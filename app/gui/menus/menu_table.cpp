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

int MENU_BAR_H = 0;

// One row of the table as written below: key equivalent, shortcut text,
// start state, action code, label
struct menu_row_t
{
	const char *key, *shortcut;
	int disabled, checked, action;
	const char *label;
};

enum { START_DISABLED = 1 };

static const menu_row_t file_rows[] = {
	{"n", "", 0, 0, MENU_NEW, "New..."},
	{"o", "O", 0, 0, MENU_OPEN, "Open..."},
	{"", "", 0, 0, MENU_RESUME, "Resume Last Session"},
	{"", "", START_DISABLED, 0, MENU_CLOSE, "Close"},
	{"", "", 0, 0, 0, "-"},
	{"s", "S", 0, 0, MENU_SAVE, "Save..."},
	{"r", "R", 0, 0, MENU_RELOAD, "Reload"},
	{"", "", 0, 0, 0, "-"},
	{"", "Alt+F4", 0, 0, MENU_QUIT, "Quit"},
};

static const menu_row_t edit_rows[] = {
	{"z", "Ctrl+Z / U", 0, 0, MENU_UNDO, "Undo"},
	{"", "", 0, 0, 0, "-"},
	{"c", "C", 0, 0, MENU_COPY, "Copy"},
	{"v", "", START_DISABLED, 0, MENU_PASTE, "Paste"},
	{"", "", 0, 0, 0, "-"},
	{"e", "E", 0, 0, MENU_ERASE_MASK, "Erase Mask"},
	{"d", "D", 0, 0, MENU_DEFAULTS, "Default Values"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_CROP_DURATION, "Extend/cut duration..."},
};

static const menu_row_t options_rows[] = {
	{"", "", 0, 0, MENU_LOOP, "Loop Playback"},
	{"", "Shift+Space", 0, 0, MENU_PAUSE_AFTER_LOOP, "Pause After Current Loop"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_LIVE, "Live Synthesis"},
	{"", "", 0, 0, MENU_LIVE_TO_FILE, "Save Live Synthesis Output to File..."},
	{"", "", 0, 0, MENU_LIVE_TO_FILE_SUSPEND, "Suspend Output to File"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_UNNORMALISED, "Unnormalised Output"},
	{"", "", 0, 0, MENU_STEREO_MERGE, "Mix Channel Files to Stereo..."},
	{"", "", 0, 0, 0, "-"},
	{"k", "K", 0, 0, MENU_SUSPEND, "Suspend Processing"},
	{"", "", 0, 0, MENU_LONG_BLOCK, "Long Block Duration"},
	{"", "", 0, 0, MENU_CONSTANT_TR, "Constant Time Resolution Analysis"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_LINEAR_KNOB, "Linear Knob Control"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_AUDIO_OUTPUT, "Audio Output Device..."},
	{"", "", 0, 0, MENU_LIMITER, "Volume Limiter..."},
};

static const menu_row_t history_rows[] = {
	{"", "", 0, 0, MENU_TIME_PX, "Time in pixels"},
	{"", "", 0, 0, MENU_TIME_PERCENT, "Time in percents"},
	{"", "", 0, 0, MENU_TIME_SEC, "Time in seconds"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_FPOS_PX, "Frequency positions in pixels"},
	{"", "", 0, 0, MENU_FPOS_PERCENT, "Frequency positions in percents"},
	{"", "", 0, 0, MENU_FPOS_HZ, "Frequency positions in Hertz"},
	{"", "", 0, 0, MENU_FPOS_NOTE, "Frequency positions in notes"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_FDIM_PX, "Frequency dimensions in pixels"},
	{"", "", 0, 0, MENU_FDIM_PERCENT, "Frequency dimensions in percents"},
	{"", "", 0, 0, MENU_FDIM_ST, "Frequency dimensions in semitones"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_RELATIVE_SELECTION, "Relative selection index"},
};

static const menu_row_t view_rows[] = {
	{"", "", 0, 0, MENU_FORCE_FAST, "Force Fast Image Display"},
	{"", "", 0, 0, MENU_FORCE_SMOOTH, "Force Smooth Image Display"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_RHYTHM_OVERLAY, "4/4 Rhythm Overlay"},
	{"", "", 0, 0, MENU_SEMITONE_OVERLAY, "Semitone Overlay"},
};

static const menu_row_t tools_rows[] = {
	{"", "", 0, 1, MENU_TOOL_CURSOR, "Cursor"},
	{"", "", 0, 0, MENU_TOOL_MOVE, "Move Tool"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_TOOL_RECT, "Rectangle Tool"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_TOOL_DARK, "Dark Spray"},
	{"", "", 0, 0, MENU_TOOL_WHITE, "White Paint Spray"},
	{"", "", 0, 0, MENU_TOOL_BRIGHTEN, "Brighten Spray"},
	{"", "", 0, 0, MENU_TOOL_ERASE, "Smart Erase"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_HARMONICS, "Harmonics Modifier"},
	{"", "", 0, 0, MENU_MAGNET, "Magnet Modifier"},
};

static const menu_row_t operations_rows[] = {
	{"", "", 0, 0, MENU_INVERT, "Invert"},
	{"", "", 0, 0, MENU_MASK_INVERT, "Mask Invert"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_HFLIP, "Horizontal Flip"},
	{"", "", 0, 0, MENU_VFLIP, "Vertical Flip"},
	{"", "", 0, 0, MENU_ROTATE_CW, "Rotate Clockwise (90\xB0)"},
	{"", "", 0, 0, MENU_ROTATE_180, "Rotate 180\xB0"},
	{"", "", 0, 0, MENU_ROTATE_CCW, "Rotate Counter-Clockwise (270\xB0)"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7080, "Horizontal Average"},
	{"", "", 0, 0, 7090, "Vertical Average"},
	{"", "", 0, 0, 7100, "Horizontal Curves"},
	{"", "", 0, 0, 7110, "Vertical Curves"},
	{"", "", 0, 0, 7120, "Fill from Maxima to Left"},
	{"", "", 0, 0, 7130, "Fill from Maxima to Bottom"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7140, "Normalise to 1.0"},
	{"", "", 0, 0, 7150, "Set Pixel Sum to 1.0"},
	{"", "", 0, 0, 7160, "Horizontal Normalisation"},
	{"", "", 0, 0, 7170, "Vertical Normalisation"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7180, "1 / x"},
	{"", "", 0, 0, 7190, "Square"},
	{"", "", 0, 0, 7200, "Square Root"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 7210, "Fill with White Noise"},
	{"", "", 0, 0, 7220, "Fill with Pink Noise"},
	{"", "", 0, 0, 7230, "Fill with Brown Noise"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_GROUP_SEMITONE, "Group to Nearest Semitone"},
};

static const menu_row_t layers_rows[] = {
	{"", "N", 0, 0, MENU_NEW_LAYER, "New Layer"},
	{"", "", 0, 0, MENU_DUPLICATE_LAYER, "Duplicate Layer"},
	{"", "", 0, 0, MENU_ADD_SEPARATOR, "Add Separator"},
	{"", "J", 0, 0, MENU_MERGE_DOWN, "Merge Down"},
	{"", "Del", 0, 0, MENU_DELETE_LAYER, "Delete Layer"},
	{"", "", 0, 0, MENU_MERGE_ALL, "Merge All to New Layer"},
	{"", "", 0, 0, MENU_LAYER_UP, "Move Layer Up"},
	{"", "", 0, 0, MENU_LAYER_DOWN, "Move Layer Down"},
	{"", "", 0, 0, 0, "-"},
	{"", "V", 0, 0, MENU_VIEW_LAYER, "View Current Layer Only"},
	{"", "Shift+V", 0, 0, MENU_VIEW_GROUP, "View Current Group Only"},
	{"", "", 0, 0, MENU_CENTRE_POINT, "Set Central Convolution Point"},
	{"", "T", 0, 0, MENU_LAYER_OFF, "Turn Off Layer"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 1, 8130, "Addition"},
	{"", "", 0, 0, 8140, "Multiplication"},
	{"", "", 0, 0, 8150, "Division"},
	{"", "", 0, 0, 8160, "Division (Reverse Order)"},
	{"", "", 0, 0, 8170, "Subtraction"},
	{"", "", 0, 0, 8180, "Subtraction (Reverse Order)"},
	{"", "", 0, 0, 8190, "Difference"},
	{"", "", 0, 0, 8200, "Minimum"},
	{"", "", 0, 0, 8210, "Maximum"},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, 8220, "Vertical Propagation"},
	{"", "", 0, 0, 8230, "Horizontal Propagation"},
	{"", "", 0, 0, 8240, "Horizontal Propagation (Looped)"},
	{"", "", 0, 0, 8250, "Convolution"},
	{"", "", 0, 0, 8260, "Convolution (Looped)"},
	{"", "", 0, 0, 0, "-"},
	{"", "", START_DISABLED, 0, MENU_NO_LAYER, "No Layer"},
};

static const menu_row_t help_rows[] = {
	{"", "", 0, 0, MENU_MANUAL, "Open Manual..."},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_ABOUT, "About..."},
	{"", "", 0, 0, MENU_UPDATES, "Check for Updates Online..."},
	{"", "", 0, 0, 0, "-"},
	{"", "", 0, 0, MENU_APPDATA, "Open Miravolantex Files Folder"},
};

struct menu_source_t
{
	const char *title;
	const menu_row_t *rows;
	int count;
};

#define ROWS(a) a, (int) (sizeof(a) / sizeof(a[0]))

static const menu_source_t menu_sources[MENU_COUNT] = {
	{"File", ROWS(file_rows)}, {"Edit", ROWS(edit_rows)}, {"Options", ROWS(options_rows)},
	{"History", ROWS(history_rows)}, {"View", ROWS(view_rows)}, {"Tools", ROWS(tools_rows)},
	{"Operations", ROWS(operations_rows)}, {"Layers", ROWS(layers_rows)}, {"Help", ROWS(help_rows)},
};

menu_entry_t init_menu_entry(const char *key_equivalent, const char *shortcut, int disabled, int checked, int action, const char *label)
{
	menu_entry_t e = {};
	e.label = make_string_copy(label);
	e.key_equivalent = make_string_copy(key_equivalent ? key_equivalent : "");
	e.shortcut = shortcut && shortcut[0] ? make_string_copy(shortcut) : NULL;
	e.disabled = disabled;
	e.checked = checked;
	e.action = action;
	return e;
}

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
		int need = e->shortcut ? text_width(e->label, font) + text_width(e->shortcut, font) + 32
			: text_width(e->label, font) + 16;
		if (w < need)
			w = need;
	}
	return w + 24;
}

menu_t *menu_init(int *menu_count_out, bitmap_font_t font)
{
	*menu_count_out = MENU_COUNT;
	menu_t *m = (menu_t *) calloc_or_die(MENU_COUNT, sizeof(menu_t));
	for (int i = 0; i < MENU_COUNT; i++)
	{
		const menu_source_t *src = &menu_sources[i];
		int hidden = i == MENU_HISTORY && !cmd_flags.history_menu_on;
		m[i].title = make_string_copy(hidden ? "" : src->title);
		m[i].entry_count = src->count;
		// a layer row for every layer the table can hold, past the fixed entries
		int room = i == MENU_LAYERS ? MENU_LAYERS_CAPACITY : src->count;
		m[i].entries = (menu_entry_t *) calloc_or_die(room, sizeof(menu_entry_t));

		if (i > 0)
		{
			// a hidden History title leaves no gap: View takes its place
			int history_gap = i == MENU_VIEW && m[MENU_HISTORY].title[0] == 0;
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
	key.layers_menu_first_row = MENU_LAYERS_FIRST_ROW;

	for (int i = 0; i < MENU_COUNT; i++)
		m[i].width = menu_drop_down_width(&m[i], font);
	// the bar holds one line of the menu font with a little air
	MENU_BAR_H = font.h + 4;
	mac_menu_init(m);
	const char *print = getenv("MIRAVOLANTEX_PRINT_MENU_GEOMETRY");
	if (print && print[0])
		menu_print_geometry(stdout, m, MENU_COUNT, font);
	return m;
}

int menu_key_equivalent_action(menu_t *menus, int menu_count, int c)
{
	if (menus == NULL || c <= 0 || c > 255)
		return 0;
	c = tolower(c);
	for (int i = 0; i < menu_count; i++)
		for (int j = 0; j < menus[i].entry_count; j++)
		{
			const menu_entry_t *e = &menus[i].entries[j];
			if (e->key_equivalent && e->key_equivalent[0] == c && e->key_equivalent[1] == 0)
				return e->disabled ? 0 : e->action;
		}
	return 0;
}
