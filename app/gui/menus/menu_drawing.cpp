// menu_drawing.cpp: see menu_drawing.h
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_bar.h"
#include "app/graphics/window_screen.h"
#include "app/io/file_loading.h"
#include "support/graphics/screen.h"
#include "support/graphics/framebuffer.h"
#include <cstdlib>
#include <cstring>


// The look of the bar and its drop-downs
static const uint8 BAR_BG[3] = {232, 232, 232}, BOX_BG[3] = {248, 248, 248}, BORDER[3] = {150, 150, 150};
static const uint8 INK[3] = {20, 20, 20}, GREYED[3] = {160, 160, 160}, HILITE[3] = {52, 101, 164}, HILITE_INK[3] = {255, 255, 255};
enum { SEPARATOR_H = 7, LABEL_X = 14, SHORTCUT_MARGIN = 8 };

// The window buffer drawn into: SCRN_W x (SCRN_H + MENU_BAR_H)
static int win_w() { return SCRN_W; }
static int win_h() { return SCRN_H + MENU_BAR_H; }

// Cuts the rectangle to the window before writing, so callers may pass boxes that hang over an
// edge; one wholly outside, or with w or h of 0 or less, leaves an empty loop and writes nothing.
static void fill_rect(uint8 *fb, int x, int y, int w, int h, const uint8 *c)
{
	int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
	int x1 = x + w > win_w() ? win_w() : x + w, y1 = y + h > win_h() ? win_h() : y + h;
	for (int j = y0; j < y1; j++)
		for (int i = x0; i < x1; i++)
		{
			uint8 *p = &fb[((size_t) j * win_w() + i) * 4];
			p[0] = c[0];
			p[1] = c[1];
			p[2] = c[2];
			p[3] = 255;
		}
}

// s in font at the pen's left edge x, cell top y, clipped to the window
static void draw_label(uint8 *fb, const char *s, int x, int y, bitmap_font_t *font, const uint8 *c)
{
	draw_text_at(fb, win_w(), win_h(), s, x, y, font, c);
}

// A check mark in a box of side s at (x, y): two strokes, two pixels thick
static void draw_check(uint8 *fb, int x, int y, int s, const uint8 *c)
{
	// With s 9, mid is 3: the short stroke goes from (x, y + 4) down to (x + 3, y + 7), the long
	// one from there up to (x + 9, y - 2).
	int mid = s * 2 / 5;
	for (int i = 0; i <= mid; i++)
		fill_rect(fb, x + i, y + s / 2 + i, 2, 2, c);
	for (int i = 0; i <= s - mid; i++)
		fill_rect(fb, x + mid + i, y + s / 2 + mid - i * 3 / 2, 2, 2, c);
}

// The drop-down's height, its rows and the printed geometry all take their heights from here,
// which keeps them in agreement; a label of "-" is a separator.
static int entry_height(const menu_entry_t *e, const bitmap_font_t *font)
{
	return strcmp(e->label, "-") == 0 ? SEPARATOR_H : font->h + 4;
}

static void clear_boxes(menu_t *m)
{
	for (int j = 0; j < m->entry_count; j++)
		m->entries[j].box_x = m->entries[j].box_y = m->entries[j].box_w = m->entries[j].box_h = 0;
}

static void draw_bar(uint8 *fb, menu_t *menus, int menu_count, int opened, bitmap_font_t *font)
{
	fill_rect(fb, 0, 0, win_w(), MENU_BAR_H, BAR_BG);
	fill_rect(fb, 0, MENU_BAR_H - 1, win_w(), 1, BORDER);
	for (int i = 0; i < menu_count; i++)
	{
		if (!menu_native_shown(i))
			continue;
		const menu_t *m = &menus[i];
		int tw = text_width(m->title, *font);
		// The highlight spans m->x + 6 up to m->x + tw + 18, the same span menu_bar_title_at
		// tests, and stops above the bar's bottom border row.
		if (i == opened)
			fill_rect(fb, m->x + 6, 0, tw + 12, MENU_BAR_H - 1, HILITE);
		draw_label(fb, m->title, m->x + 12, 2, font, i == opened ? HILITE_INK : INK);
	}
}

// The open menu's drop-down below the bar, its entries' boxes written
static void draw_drop_down(uint8 *fb, menu_t *menus, int opened, int highlighted, bitmap_font_t *font)
{
	menu_t *m = &menus[opened];
	const int x = m->x + 6, top = MENU_BAR_H;
	// The 2 covers one row above the entries and the bottom border: heights 20, 7 and 20 give h
	// 49, and the last entry ends just before the border at top + 48.
	int h = 2;
	for (int j = 0; j < m->entry_count; j++)
		h += entry_height(&m->entries[j], font);
	if (top + h > win_h())
		h = win_h() - top;
	// The shadow goes first because it also darkens pixels inside the box's lower corners, which
	// the box then covers.
	draw_menu_shadow(fb, x, top, m->width, h);
	fill_rect(fb, x, top, m->width, h, BORDER);
	fill_rect(fb, x + 1, top, m->width - 2, h - 1, BOX_BG);

	int y = top + 1;
	for (int j = 0; j < m->entry_count; j++)
	{
		menu_entry_t *e = &m->entries[j];
		int eh = entry_height(e, font);
		if (y + eh > top + h - 1)
			break;	// below the window: not shown, so not hoverable
		e->box_x = x;
		// Boxes are kept in pixel-GUI coordinates like the pointer, so the bar's height comes off:
		// the first entry gets box_y 1.
		e->box_y = y - MENU_BAR_H;
		e->box_w = m->width;
		e->box_h = eh;
		if (strcmp(e->label, "-") == 0)
			fill_rect(fb, x + 6, y + eh / 2, m->width - 12, 1, BORDER);
		else
		{
			int lit = j == highlighted && !e->disabled;
			if (lit)
				fill_rect(fb, x + 1, y, m->width - 2, eh, HILITE);
			const uint8 *ink = e->disabled ? GREYED : lit ? HILITE_INK : INK;
			// The mark's size is eh - 6 held between 4 and 9; at 9 its last column is x + 13, just
			// left of the label at LABEL_X.
			if (e->checked)
				draw_check(fb, x + 3, y + 2, eh - 6 > 4 ? (eh - 6 < 9 ? eh - 6 : 9) : 4, ink);
			draw_label(fb, menu_native_label(opened, j), x + LABEL_X, y + 2, font, ink);
			if (e->shortcut)
				draw_label(fb, e->shortcut, x + m->width - SHORTCUT_MARGIN - text_width(e->shortcut, *font), y + 2, font, ink);
		}
		y += eh;
	}
}

void draw_menu(uint8 *fb, menu_t *menus, int menu_count, int opened, int highlighted, bitmap_font_t font)
{
	if (menus == NULL)
		return;
	// Boxes are cleared even when nothing can be drawn: menu_entry_at passes over a width of 0, so
	// a closed menu or a NULL buffer leaves no entry to hit.
	for (int i = 0; i < menu_count; i++)
		clear_boxes(&menus[i]);
	if (fb == NULL || win_w() < 1 || MENU_BAR_H < 1)
		return;
	draw_bar(fb, menus, menu_count, opened, &font);
	if (opened >= 0 && opened < menu_count && menu_native_shown(opened))
		draw_drop_down(fb, menus, opened, highlighted, &font);
}

// The shadow picture: 24 x 19 pixels, 4 bytes each
static uint8 *shadow_pic;
static int shadow_w, shadow_h;

static void shadow_pixel(uint8 *fb, int x, int y, int row, int col)
{
	if (x < 0 || y < 0 || x >= win_w() || y >= win_h() || row < 0 || col < 0 || row >= shadow_h || col >= shadow_w)
		return;
	uint8 *p = &fb[((size_t) y * win_w() + x) * 4];
	const uint8 *s = &shadow_pic[((size_t) row * shadow_w + col) * 4];
	// The picture is a factor per channel: 200 under a picture value of 128 becomes 100. The
	// window's alpha is left alone.
	for (int k = 0; k < 3; k++)
		p[k] = p[k] * s[k] / 256;
}

void draw_menu_shadow(uint8 *fb, int x, int y, int w, int h)
{
	// start-up loads it with fb NULL (a new load replaces the picture); a
	// drawing call without one tries once by itself
	static int tried;
	// tried is set before the load, so a picture that can't be loaded costs one attempt and not
	// one per frame; a call with fb NULL loads regardless.
	if (fb == NULL || (shadow_pic == NULL && !tried))
	{
		tried = 1;
		free(shadow_pic);
		shadow_pic = load_image_mv("gfx/menu_shadow.png", &shadow_w, &shadow_h, 0);
		if (shadow_pic == NULL)
			shadow_w = shadow_h = 0;
	}
	if (fb == NULL || shadow_pic == NULL)
		return;
	// The picture is cut into fixed corners and stretched edges: its columns 0 to 4 and 19 to 23
	// fall beside the box, while row 8 is repeated down the sides and column 13 along the bottom.
	const int x1 = x + w;
	for (int row = y; row <= y + 6; row++)
		for (int i = 0; i < 5; i++)
		{
			shadow_pixel(fb, x - 5 + i, row, row - y, i);
			shadow_pixel(fb, x1 + i, row, row - y, 19 + i);
		}
	for (int row = y + 7; row <= y + h - 6; row++)
		for (int i = 0; i < 5; i++)
		{
			shadow_pixel(fb, x - 5 + i, row, 8, i);
			shadow_pixel(fb, x1 + i, row, 8, 19 + i);
		}
	for (int row = y + h - 5; row <= y + h + 5; row++)
	{
		int srow = 8 + row - (y + h - 5);
		for (int i = 0; i < 12; i++)
			shadow_pixel(fb, x - 5 + i, row, srow, i);
		for (int i = 0; i < 11; i++)
			shadow_pixel(fb, x1 - 6 + i, row, srow, 13 + i);
	}
	if (x + 7 < x1 - 6)
		for (int row = y + h; row <= y + h + 5; row++)
			for (int col = x + 7; col <= x1 - 7; col++)
				shadow_pixel(fb, col, row, 13 + row - (y + h), 13);
}

void menu_compose_window(const uint8 *gui, uint8 *window, int dialogs_drew)
{
	if (gui == NULL || window == NULL || SCRN_W < 1)
		return;
	// the window's rows must fit the buffers start-up made for the frame
	// buffer (a buffer of a test is the caller's to size)
	size_t room = screen_buffers_pixels();
	if (room && (size_t) SCRN_W * win_h() > room)
		return;
	const size_t row_bytes = (size_t) SCRN_W * 4;
	memcpy(&window[MENU_BAR_H * row_bytes], gui, row_bytes * SCRN_H);
	// the toolkit's layer covers the whole window, bar rows included
	if (dialogs_drew && fb && fb->w == SCRN_W && fb->h == win_h())
		blit_lrgb_on_srgb((const srgb_t *) window, (srgb_t *) window);
	// The bar is drawn last so that an open menu lies over the toolkit's layer. The early returns
	// above skip menu_bar_drawn, so a pending redraw stays pending.
	draw_menu(window, menu_bar.menu, menu_bar.menu_count, menu_bar.menu_opened, menu_bar.menu_hover, futura16);
	menu_bar_drawn();
}

// Measures titles with futura16, the font menu_compose_window draws them in; a different font
// there would move the drawn titles away from the spans tested here.
int menu_bar_title_at(menu_t *menus, int menu_count, int x, int y)
{
	if (menus == NULL || y >= 0 || y < -MENU_BAR_H)
		return -1;
	int found = -1;
	for (int i = 0; i < menu_count; i++)
		if (menu_native_shown(i) && x >= menus[i].x + 6 && x < menus[i].x + text_width(menus[i].title, futura16) + 18)
			found = i;
	return found;
}

// Answers from the boxes the last draw_menu wrote, so a menu that was not drawn open has no hits.
// Right and bottom edges are exclusive, so stacked entries share no pixel.
int menu_entry_at(const menu_t *m, int x, int y)
{
	if (m == NULL)
		return -1;
	for (int j = 0; j < m->entry_count; j++)
	{
		const menu_entry_t *e = &m->entries[j];
		if (e->box_w > 0 && x >= e->box_x && x < e->box_x + e->box_w && y >= e->box_y && y < e->box_y + e->box_h)
			return j;
	}
	return -1;
}

void menu_print_geometry(FILE *out, menu_t *menus, int menu_count, bitmap_font_t font)
{
	if (out == NULL || menus == NULL)
		return;
	fprintf(out, "Menu bar height %d\n", MENU_BAR_H);
	for (int i = 0; i < menu_count; i++)
	{
		if (!menu_native_shown(i))
			continue;
		const menu_t *m = &menus[i];
		fprintf(out, "Menu \"%s\" title %d %d\n", m->title, m->x + 6, m->x + text_width(m->title, font) + 18);
		// the drop-down's layout of draw_drop_down
		int y = MENU_BAR_H + 1;
		for (int j = 0; j < m->entry_count; j++)
		{
			const menu_entry_t *e = &m->entries[j];
			int eh = entry_height(e, &font);
			// Entries with action 0 get no line but still add their height, so the ones below them
			// are placed right.
			if (e->action)
				fprintf(out, "Menu entry \"%s\" %d box %d %d %d %d\n", e->label, e->action, m->x + 6, y, m->width, eh);
			y += eh;
		}
	}
	fflush(out);
}
