// menu_bar.h: the state of the in-window menu bar, owned here: the menu table
// the bar shows, the open menu, the entry under the pointer and whether the
// bar must be drawn again. Everything reads the fields; only the functions
// below change them:
//
//	menu_bar_init(futura16);		// start-up, after the fonts
//	menu_bar_set_opened(k);			// the mouse work: menu k is open
//	menu_bar_set_hover(e);			// and its entry e is under the pointer
//	draw_menu(fb, menu_bar.menu, menu_bar.menu_count, menu_bar.menu_opened, menu_bar.menu_hover, font);
//
// Main thread.
#pragma once
#include "app/font/bitmap_font.h"

struct menu_t;

struct menu_bar_t {
	menu_t *menu;		// the nine menus in bar order (app/gui/menus/menu_table.h), NULL until menu_bar_init
	int menu_count;		// 9 once built
	int menu_opened;	// the open in-window menu, -1 for none
	int menu_hover;		// the entry under the pointer, highlighted in the open menu, -1 for none
	// 1 when the bar or its open menu shows something that changed (a check
	// mark, the layer rows): the presentation draws the bar again (menu_bar_drawn)
	int changed;
};
extern menu_bar_t menu_bar;

void menu_bar_init(bitmap_font_t font);	// builds the table (menu_init) and keeps it
void menu_bar_set_opened(int menu_opened);
void menu_bar_set_hover(int menu_hover);
void menu_bar_close();			// no menu open, no entry under the pointer
void menu_bar_mark_changed();		// the bar must be drawn again
void menu_bar_drawn();			// the presentation drew it
