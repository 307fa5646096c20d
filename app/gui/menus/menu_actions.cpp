// menu_actions.cpp: see menu_actions.h
#include "app/gui/menus/menu_actions.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include <atomic>

// The tool an entry selects, -1 for the other codes
static int tool_of(int code)
{
	switch (code)
	{
		case MENU_TOOL_CURSOR: return 0;
		case MENU_TOOL_DARK: return 1;
		case MENU_TOOL_WHITE: return 2;
		case MENU_TOOL_BRIGHTEN: return 3;
		case MENU_TOOL_ERASE: return 4;
		case MENU_TOOL_RECT: return 5;
		case MENU_TOOL_MOVE: return 6;
		case MENU_CENTRE_POINT: return 7;
		default: return -1;
	}
}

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
	int tool = tool_of(code);
	if (tool >= 0)
	{
		mouse_function = tool;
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
