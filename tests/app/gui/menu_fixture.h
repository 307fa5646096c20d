// menu_fixture.h: frees a menu table made by menu_init, which the program
// keeps for its whole run and never frees; tests that make their own free it.
//
//	menu_t *m = menu_init(&count, font);  ...  free_menu_table(m);
#pragma once
#include <cstdlib>
#include "app/gui/menu_table.h"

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
