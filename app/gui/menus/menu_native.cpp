// menu_native.cpp: see menu_native.h
#include "app/gui/menus/menu_native.h"
#include "app/io/user_notice.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_actions.h"
#include "app/gui/menus/menu_bar.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/io/app_data.h"
#include "support/general/wrappers.h"
#include "support/platform/platform_linux.h"
#include "support/text/unicode.h"
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The build sets both (CMakeLists.txt: MIRAVOLANTEX_MANUAL_URL, MIRAVOLANTEX_UPDATES_URL)
#ifndef MIRAVOLANTEX_MANUAL_URL
#define MIRAVOLANTEX_MANUAL_URL "https://miravolantex.org/manual/"
#endif
#ifndef MIRAVOLANTEX_UPDATES_URL
#define MIRAVOLANTEX_UPDATES_URL "https://miravolantex.org/download/"
#endif

enum { LAYER_LABEL_BYTES = 256 };

static menu_t *bar_menus;		// the table the bar shows
static int bar_shown[MENU_COUNT];	// 1 for every menu with a title, up to Help
// The bar's layer-row labels (UTF-8, cut whole), LAYER_MAX of LAYER_LABEL_BYTES, made at the first refresh
static char (*bar_layer_rows)[LAYER_LABEL_BYTES];
static int bar_layer_row_count;

static int bar_menu_by_title(const char *title)
{
	if (bar_menus == NULL || title == NULL)
		return -1;
	for (int i = 0; i < MENU_COUNT; i++)
		if (bar_shown[i] && strcmp(bar_menus[i].title, title) == 0)
			return i;
	return -1;
}

void mac_menu_init(menu_t *menus)
{
	bar_menus = menus;
	bar_layer_row_count = 0;
	for (int i = 0; i < MENU_COUNT; i++)
		bar_shown[i] = menus && menus[i].title && menus[i].title[0];
	if (menus == NULL)
		return;
	for (int i = 0; i < MENU_COUNT; i++)
		for (int j = 0; j < menus[i].entry_count; j++)
			mac_menu_check(menus[i].title, menus[i].entries[j].label, menus[i].entries[j].checked, menus[i].entries[j].action);
	menu_bar_mark_changed();
}

void mac_menu_check(const char *menu_title, const char *label, int state, int action)
{
	(void) action;
	int i = bar_menu_by_title(menu_title);
	if (i < 0 || label == NULL)
		return;
	menu_t *m = &bar_menus[i];
	for (int j = 0; j < m->entry_count; j++)
		if (m->entries[j].label && strcmp(m->entries[j].label, label) == 0)
		{
			// the table holds the mark the bar draws; an open menu shows it at once
			(void) state;
			menu_bar_mark_changed();
			return;
		}
}

void mac_refresh_layers_menu(menu_t *layers_menu, image_state_t *img)
{
	if (bar_layer_rows == NULL)
		bar_layer_rows = (char (*)[LAYER_LABEL_BYTES]) calloc(LAYER_MAX, LAYER_LABEL_BYTES);
	int count = img ? img->count : 0;
	if (bar_layer_rows == NULL || count > LAYER_MAX)
		count = 0;
	int first = key.layers_menu_first_row;
	for (int j = 0; j < count; j++)
		utf8_copy_bounded(bar_layer_rows[j], LAYER_LABEL_BYTES, layers_menu->entries[first + j].label);
	bar_layer_row_count = count;
	menu_bar_mark_changed();
}

const char *menu_native_label(int i, int j)
{
	if (bar_menus == NULL || i < 0 || i >= MENU_COUNT || j < 0 || j >= bar_menus[i].entry_count)
		return "";
	int row = j - key.layers_menu_first_row;
	if (i == MENU_LAYERS && row >= 0 && row < bar_layer_row_count)
		return bar_layer_rows[row];
	const char *label = bar_menus[i].entries[j].label;
	return label ? label : "";
}

int menu_native_shown(int i)
{
	return bar_menus && i >= 0 && i < MENU_COUNT && bar_shown[i];
}

void menu_native_choose(int code)
{
	menu_do_action(code);
	mac_redraw_request();
}

int menu_native_key(int c)
{
	int code = menu_key_equivalent_action(menu_bar.menu, menu_bar.menu_count, c);
	if (code == 0)
		return 0;
	menu_native_choose(code);
	return 1;
}

const char *manual_url()
{
	return MIRAVOLANTEX_MANUAL_URL;
}

const char *updates_url()
{
	return MIRAVOLANTEX_UPDATES_URL;
}

void open_manual()
{
	system_open_url(MIRAVOLANTEX_MANUAL_URL);
}

void check_updates()
{
	// the browser shows the download page and its versions: the program
	// itself makes no request; an opener that can't start says so in a box
	system_open_url(MIRAVOLANTEX_UPDATES_URL);
}

void open_appdata()
{
	// the folder this run keeps its files in, the fallback one when the
	// user's data folder could not be had
	const char *folder = app_data_folder();
	if (folder && folder[0])
		system_open(folder);
}

void copy_image_text(char *desc, size_t size, const image_state_t *img)
{
	if (img == NULL || img->composite == NULL)
		snprintf(desc, size, "Miravolantex: no image");
	else
		snprintf(desc, size, "Miravolantex image, %d x %d pixels, %d layer%s", img->w, img->h, img->count, img->count == 1 ? "" : "s");
}

void copy_image()
{
	char desc[512];
	copy_image_text(desc, sizeof desc, psnd ? psnd->img : NULL);
	int ok = SDL_SetClipboardText(desc) == 0;
	// on the status line, where it stands for a while in place of the tool's
	// help, never over it
	user_notice_set("%s", ok ? "Copy: the clipboard takes text only here, so the image's description was copied" :
		"Copy: the clipboard could not be written");
}
