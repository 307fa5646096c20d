// menu_drawing.h: the in-window menu bar: drawn in a strip of MENU_BAR_H rows
// at the top of the window, above the pixel GUI, whose coordinates start
// below it (so a pointer row mouse_ay < 0 is the bar). The open menu's
// drop-down hangs over the pixel GUI with a shadow; drawing it writes every
// shown entry's box (pixel-GUI coordinates) for the hover test.
//
//	present: menu_compose_window(sfb0, sfb1, dialogs_drew);	// sfb1 is then the window
//	mouse:   k = menu_bar_title_at(menu_bar.menu, menu_bar.menu_count, mouse_ax, mouse_ay);
//	         e = menu_entry_at(&menu_bar.menu[k], mouse_ax, mouse_ay);
//
// Window buffers are SCRN_W x (SCRN_H + MENU_BAR_H) pixels of 4 bytes (r, g,
// b, a); window coordinates have row 0 at the top of the bar. Main thread.
#pragma once
#include "support/general/int_types.h"
#include "app/font/bitmap_font.h"
#include <cstdio>

struct menu_t;

// The bar and, when opened >= 0, that menu's drop-down with entry highlighted
// marked, into the window buffer fb; writes the entries' boxes (those of the
// other menus and of entries outside the window become 0)
void draw_menu(uint8 *fb, menu_t *menus, int menu_count, int opened, int highlighted, bitmap_font_t font);
// Darkens the window buffer around the box (x, y, w, h), window coordinates,
// with the shadow picture "gfx/menu_shadow.png", loaded on the first call and
// kept; clipped to the window on all four sides. fb NULL only loads it.
void draw_menu_shadow(uint8 *fb, int x, int y, int w, int h);

// The window the presentation shows: the pixel GUI's buffer gui (SCRN_W x
// SCRN_H) below the bar in window, the GUI toolkit's layer over both when
// dialogs_drew, then the bar and the open menu (menu_bar, app/gui/menus/menu_bar.h)
void menu_compose_window(const uint8 *gui, uint8 *window, int dialogs_drew);

// Hit tests in pixel-GUI coordinates: the menu whose title spans [x + 6,
// x + title width + 18) in the bar row (y < 0), -1 for none; the entry of m
// whose drawn box holds (x, y), -1 for none (separators and disabled entries
// included: choosing them does nothing)
int menu_bar_title_at(menu_t *menus, int menu_count, int x, int y);
int menu_entry_at(const menu_t *m, int x, int y);

// Where the bar puts every title and entry, in window coordinates, one line
// each, for scripts that drive the window from outside:
//	Menu bar height 20
//	Menu "Operations" title 290 378
//	Menu entry "Horizontal Flip" 7030 box 296 64 250 20
// (an entry's box is where its menu's drop-down shows it when opened).
// menu_init prints it on stdout when MIRAVOLANTEX_PRINT_MENU_GEOMETRY is set.
void menu_print_geometry(FILE *out, menu_t *menus, int menu_count, bitmap_font_t font);
