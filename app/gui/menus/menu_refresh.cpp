// menu_refresh.cpp: see menu_refresh.h
#include "app/gui/menus/menu_refresh.h"
#include "support/text/unicode.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_bar.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Brings the check marks and layer rows of the menu table in step with the image and the chosen
// units. menu_check finds an entry by its label, stores the mark and passes it to mac_menu_check,
// which asks for a redraw if the bar shows it. refresh_layers_menu rebuilds the layer rows, hands
// them to the bar and ends with the blend marks. The labels below are indexed by a layer's mode,
// so their order must follow the modes and their spelling the menu entries.
static const char *const blend_labels[BLEND_MODE_COUNT] = {
	"Addition", "Multiplication", "Division", "Division (Reverse Order)", "Subtraction",
	"Subtraction (Reverse Order)", "Difference", "Minimum", "Maximum", "Vertical Propagation",
	"Horizontal Propagation", "Horizontal Propagation (Looped)", "Convolution", "Convolution (Looped)",
};

// Returns the first match in table order, whichever menu it is in, so a label that gets checked
// must not also occur in an earlier menu.
menu_entry_t *find_menu_entry(menu_t *menus, int menu_count, const char *label)
{
	for (int i = 0; menus && label && i < menu_count; i++)
		for (int j = 0; j < menus[i].entry_count; j++)
			if (menus[i].entries[j].label && strcmp(menus[i].entries[j].label, label) == 0)
				return &menus[i].entries[j];
	wrfprintf(stderr, "Menu entry \"%s\" not found.\n", label ? label : "(null)");
	return NULL;
}

// The entry is found by label alone; menu_title only goes to the bar. The mark is stored in the
// table even when its menu is not shown.
void menu_check(menu_t *menus, int menu_count, const char *menu_title, const char *label, int checked)
{
	menu_entry_t *e = find_menu_entry(menus, menu_count, label);
	if (e == NULL)
		return;
	e->checked = checked;
	mac_menu_check(menu_title, label, checked, e->action);
}

void menu_check_shell(const char *menu_title, const char *label, int checked)
{
	if (menu_bar.menu)
		menu_check(menu_bar.menu, menu_bar.menu_count, menu_title, label, checked);
}

// out must hold MENU_LAYER_LABEL_BYTES. A disabled layer gets "(off) " when its own off is set,
// else "(group-off) ": a disabled layer named Pad with off set and tag x reads "(off) Pad [x]".
void layer_row_label(char *out, const image_state_t *img, int l)
{
	const layer_t *layer = &img->layers[l];
	const char *prefix = !layer->disabled ? "" : layer->off ? "(off) " : "(group-off) ";
	const char *tag = layer->mode >= 0 && layer->mode < BLEND_MODE_COUNT ? blending_tag[layer->mode] : "?";
	char tail[64];
	snprintf(tail, sizeof tail, " [%s]", tag);
	// the name takes what the prefix and the tag leave, so the tag always shows
	int room = MENU_LAYER_LABEL_BYTES - (int) strlen(prefix) - (int) strlen(tail);
	char name[MENU_LAYER_LABEL_BYTES];
	utf8_copy_bounded(name, room, layer->name ? layer->name : "");
	// the parts fit by construction: joined without a formatted bound
	int n = 0;
	for (const char *part : {prefix, (const char *) name, (const char *) tail})
	{
		int len = (int) strlen(part);
		memcpy(&out[n], part, (size_t) len);
		n += len;
	}
	out[n] = 0;
}

void refresh_layers_menu(menu_t *menus, int menu_count, image_state_t *img)
{
	if (menus == NULL || menu_count <= MENU_LAYERS)
		return;
	menu_t *m = &menus[MENU_LAYERS];
	layer_t *cur = img ? current_layer(img) : NULL;
	menu_check(menus, menu_count, "Layers", "Turn Off Layer", cur ? cur->off : 0);

	int count = img ? img->count : 0;
	int group = 0;
	for (int i = 0; i < count; i++)
	{
		// A layer without data opens a group that runs to the next such layer: data, NULL, data,
		// data gives groups 0, 1, 1, 1.
		if (img->layers[i].data == NULL)
			group = i;
		img->layers[i].group = group;
	}

	int first = key.layers_menu_first_row;
	for (int j = first; j < m->entry_count; j++)
	{
		free(m->entries[j].label);
		free(m->entries[j].shortcut);
		free(m->entries[j].key_equivalent);
		// Zeroing the row drops the freed pointers, so a label search made before the new rows are
		// in place skips it instead of reading freed text.
		m->entries[j] = menu_entry_t{};
	}
	if (img)
		process_layer_disabling(img);
	// the menu has a row for every record of the layer table
	if (count > MENU_LAYERS_CAPACITY - first)
		count = MENU_LAYERS_CAPACITY - first;
	for (int j = 0; j < count; j++)
	{
		// Rows run from the last layer to the first: with 3 layers, row 0 shows layer 2, and its
		// code MENU_NO_LAYER + 1 makes menu_do_action request row 1.
		int l = count - 1 - j;
		char label[MENU_LAYER_LABEL_BYTES];
		layer_row_label(label, img, l);
		m->entries[first + j] = init_menu_entry("", "", 0, l == img->current, MENU_NO_LAYER + 1 + j, label);
	}
	mac_refresh_layers_menu(m, img);
	m->entry_count = first + count;
	refresh_blend_menu_checks(menus, menu_count, img);
}

void refresh_blend_menu_checks(menu_t *menus, int menu_count, image_state_t *img)
{
	// The marks are cleared before one is set, so at most one stays; no current layer or a mode
	// out of range leaves none.
	for (int m = 0; m < BLEND_MODE_COUNT; m++)
		menu_check(menus, menu_count, "Layers", blend_labels[m], 0);
	layer_t *cur = img ? current_layer(img) : NULL;
	if (cur && cur->mode >= 0 && cur->mode < BLEND_MODE_COUNT)
		menu_check(menus, menu_count, "Layers", blend_labels[cur->mode], 1);
}

void refresh_history_menu_checks(menu_t *menus, int menu_count)
{
	static const struct { int value; const char *label; } time_units[] = {
		{1, "Time in pixels"}, {2, "Time in percents"}, {3, "Time in seconds"},
	}, pos_units[] = {
		{1, "Frequency positions in pixels"}, {2, "Frequency positions in percents"},
		{4, "Frequency positions in Hertz"}, {6, "Frequency positions in notes"},
	}, dim_units[] = {
		{1, "Frequency dimensions in pixels"}, {2, "Frequency dimensions in percents"},
		{5, "Frequency dimensions in semitones"},
	};
	for (auto &u : time_units)
		menu_check(menus, menu_count, "History", u.label, 0);
	for (auto &u : pos_units)
		menu_check(menus, menu_count, "History", u.label, 0);
	for (auto &u : dim_units)
		menu_check(menus, menu_count, "History", u.label, 0);
	menu_check(menus, menu_count, "History", "Relative selection index", 0);

	// Each code is looked up in its own list, so freq_pos_unit 4 marks only the Hertz entry; a
	// code the list lacks leaves that list unmarked.
	for (auto &u : time_units)
		if (cmd_flags.time_unit == u.value)
			menu_check(menus, menu_count, "History", u.label, 1);
	for (auto &u : pos_units)
		if (cmd_flags.freq_pos_unit == u.value)
			menu_check(menus, menu_count, "History", u.label, 1);
	for (auto &u : dim_units)
		if (cmd_flags.freq_dim_unit == u.value)
			menu_check(menus, menu_count, "History", u.label, 1);
	if (cmd_flags.relative_selection)
		menu_check(menus, menu_count, "History", "Relative selection index", 1);
}
