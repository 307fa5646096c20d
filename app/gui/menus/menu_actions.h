// menu_actions.h: a menu action code (app/gui/menus/menu_table.h) turned into its
// effect. Almost every effect is deferred: the slot of key that the entry's
// row in the menu table names is set (a request to 1, a unit to its code) or
// the tool in use, mouse_function, changes, and the frame loop acts on the
// slot on the next frame. Choosing an entry twice
// before that frame is choosing it once, except "Relative selection index",
// whose second choice flips it back. The Help entries that open the manual,
// the download page and the files folder act at once.
//
//	menu_do_action(MENU_HFLIP);	// key.hflip_req = 1
//	menu_do_action(10003);		// key.select_layer_row = 3: the third row from the top
//
// Codes no entry carries do nothing, as do Close and Paste. Main thread.
#pragma once

void menu_do_action(int code);
