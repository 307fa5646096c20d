// menu_refresh.h: the menus' check marks and Layers rows kept in step with
// the program: the tool, the options, the History units, the current layer's
// blend mode and the list of layers. Entries are found by their label, which
// is unique in the table except for the separators' "-".
//
//	menu_check(menu, menu_count, "Options", "Loop Playback", 1);
//	refresh_layers_menu(menu, menu_count, &img);	// after every layer change
//	shell_seam.menu_check = menu_check_shell;	// the document side's calls, at start-up
//
// Layer rows start at index key.layers_menu_first_row (30) of the Layers
// menu, top layer first: row j shows layer (count - 1 - j), action 10001 + j,
// checked for the current layer, labelled "%s [%s]" with the layer's name and
// its blend tag, "(off) " before it when the layer is off and "(group-off) "
// when its group's separator is. Labels are UTF-8 and at most 255 bytes: a
// long name is cut on a character boundary so the tag still shows.
// Main thread only.
#pragma once

struct menu_t;
struct menu_entry_t;
struct image_state_t;

enum { MENU_LAYER_LABEL_BYTES = 256 };

// The first entry labelled label, in menu then entry order; NULL with
// "Menu entry \"%s\" not found." when none is
menu_entry_t *find_menu_entry(menu_t *menus, int menu_count, const char *label);
// Sets the entry's check mark and mirrors it to the bar; nothing when not found
void menu_check(menu_t *menus, int menu_count, const char *menu_title, const char *label, int checked);
// menu_check on the program's table: the shell seam's entry; nothing before menu_init
void menu_check_shell(const char *menu_title, const char *label, int checked);

void refresh_layers_menu(menu_t *menus, int menu_count, image_state_t *img);	// the rows and the Layers checks
void refresh_blend_menu_checks(menu_t *menus, int menu_count, image_state_t *img);	// the current layer's blend mode
void refresh_history_menu_checks(menu_t *menus, int menu_count);	// the History units

// The row label of layer l into out (MENU_LAYER_LABEL_BYTES bytes)
void layer_row_label(char *out, const image_state_t *img, int l);
