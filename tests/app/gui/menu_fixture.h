// menu_fixture.h: frees a menu table made by menu_init, which the program
// keeps for its whole run and never frees; tests that make their own free it.
// BlockFont is a font to build the table on whose widths are easy to count.
//
//	BlockFont font;  menu_t *m = menu_init(&count, font.f);  ...  free_menu_table(m);
#pragma once
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/gui/menus/menu_table.h"

// A font whose every glyph is a full-ink 6 x 8 cell, so text_width(s) is
// 6 x length + 3
struct BlockFont {
	enum { W = 6, H = 8 };
	bitmap_font_t f{};
	std::vector<uint8> sheet;
	std::vector<int16> bearing, width;
	BlockFont() : sheet((size_t) W * H * FONT_GLYPH_COUNT, 0), bearing(FONT_GLYPH_COUNT, 0), width(FONT_GLYPH_COUNT, W)
	{
		f = {W, H, FONT_GLYPH_COUNT, 0, sheet.data(), sheet.data(), bearing.data(), width.data()};
	}
	int tw(const char *s) const { return 6 * (int) strlen(s) + 3; }
};

inline void free_menu_table(menu_t *m)
{
	for (int i = 0; m && i < MENU_COUNT; i++)
	{
		int n = i == MENU_LAYERS ? MENU_LAYERS_CAPACITY : m[i].entry_count;
		for (int j = 0; j < n; j++)
		{
			free(m[i].entries[j].label);
			free(m[i].entries[j].shortcut);
			free(m[i].entries[j].key_equivalent);
		}
		free(m[i].entries);
		free(m[i].title);
	}
	free(m);
}
