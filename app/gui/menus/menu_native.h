// menu_native.h: the menu bar layer behind the table (app/gui/menus/menu_table.h).
// A desktop with a system menu bar would get its menus here; on Linux this
// layer drives the in-window bar instead: it keeps which menus the bar shows
// (not the hidden History menu), its own copies of the layer rows' labels
// (UTF-8, cut at a whole character, which the bitmap font draws as they are),
// and whether the bar must be drawn again; and it routes a key equivalent to
// its entry as choosing it does.
//
//	mac_menu_init(menu);			// at the end of menu_init
//	if (ctrl held && menu_native_key('z')) ...	// the keyboard map: Ctrl+Z chose Undo
//	const char *s = menu_native_label(MENU_LAYERS, j);	// what the bar draws
//
// The platform actions of the Help and Edit menus are here too: the manual
// opens in the browser through system_open_url, its address a build setting
// (MIRAVOLANTEX_MANUAL_URL), and so does the download page for the update
// check (MIRAVOLANTEX_UPDATES_URL): the program makes no request itself.
// Copy puts text on SDL's clipboard. Main thread.
#pragma once
#include <cstddef>

struct menu_t;
struct image_state_t;

void mac_menu_init(menu_t *menus);	// the bar's menus and their initial checks; NULL: no bar
// Mirrors a check mark to the bar; nothing when the menu is not shown (the
// hidden History menu) or has no such label
void mac_menu_check(const char *menu_title, const char *label, int state, int action);
// The layer rows as the bar shows them: layers_menu has the old entry_count
// and already the new row labels and actions
void mac_refresh_layers_menu(menu_t *layers_menu, image_state_t *img);
// What the bar draws for entry j of menu i: the label, a layer row's from the copies above
const char *menu_native_label(int i, int j);
int menu_native_shown(int i);	// 1 when the bar shows menu i

// The entry chosen: menu_do_action(code), then the whole window redrawn (mac_redraw)
void menu_native_choose(int code);
// Ctrl + letter c: chooses the entry whose key equivalent it is; 1 when one
// did (the keyboard map then leaves the letter alone)
int menu_native_key(int c);

void open_manual();	// the online manual in the browser
const char *manual_url();	// the manual's address, as built
// The download page in the browser; a failure to open it shows a message box
void check_updates();
const char *updates_url();	// the download page's address, as built
void open_appdata();	// the application-data folder in the file browser
// Copy: the clipboard takes text only here, so the document's description
// goes there and the second status line says so
void copy_image();
void copy_image_text(char *desc, size_t size, const image_state_t *img);	// what Copy puts on the clipboard
