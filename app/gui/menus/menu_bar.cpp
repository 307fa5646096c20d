// menu_bar.cpp: see menu_bar.h
#include "app/gui/menus/menu_bar.h"
#include "app/gui/menus/menu_table.h"

// Holds the state the bar is drawn from, changed by plain setters that check nothing and draw
// nothing; until menu_bar_init runs, the count of 0 keeps loops over the menus off the NULL table.
menu_bar_t menu_bar = {.menu = NULL, .menu_count = 0, .menu_opened = -1, .menu_hover = -1, .changed = 0};

void menu_bar_init(bitmap_font_t font)
{
	menu_bar.menu = menu_init(&menu_bar.menu_count, font);
}

void menu_bar_set_opened(int menu_opened) { menu_bar.menu_opened = menu_opened; }
void menu_bar_set_hover(int menu_hover) { menu_bar.menu_hover = menu_hover; }

void menu_bar_close()
{
	menu_bar.menu_opened = -1;
	menu_bar.menu_hover = -1;
}

void menu_bar_mark_changed() { menu_bar.changed = 1; }
void menu_bar_drawn() { menu_bar.changed = 0; }
