// menu_actions.cpp: see menu_actions.h
#include "app/gui/menus/menu_actions.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/tools.h"
#include <atomic>

void menu_do_action(int code)
{
	// the layer rows past "No Layer" are made as layers come and go, and
	// carry their row number in their code
	if (code > MENU_NO_LAYER)
	{
		key.select_layer_row = code - MENU_NO_LAYER;
		return;
	}
	const menu_row_t *row = menu_row_of(code);
	if (row && (row->flags & MENU_SELECTS_TOOL))
	{
		tool_select(row->value);
		return;
	}
	if (row && row->request)
	{
		if (row->flags & MENU_FLIPS)
			*row->request = !*row->request;
		else
			*row->request = row->value;
		if (row->flags & MENU_SETS_UNIT)
			key.units_changed = 1;
		return;
	}
	if (code == MENU_RELOAD)
	{
		key.reopen_req = 1;
		key.open_file_req = 1;
		return;
	}
	switch (code)
	{
		case MENU_MANUAL: open_manual(); break;
		case MENU_UPDATES: check_updates(); break;
		case MENU_APPDATA: open_appdata(); break;
		default: break;	// Close, Paste and codes no entry carries
	}
}
