/*
 * Feeds SDL events into the frame's mouse and keyboard state, keeps a list of dropped file paths
 * and fetches clipboard text. The event loop hands the same event to the three event procedures,
 * which ignore types that are not theirs, except that the mouse one refreshes the modifier keys on
 * every call. Dropped paths wait in the global dropfile until popped, in order of arrival.
 */
#include "support/gui/events.h"
#include "support/gui/mouse.h"
#include "support/gui/input_seam.h"
#include "support/gui/textedit.h"
#include "support/graphics/framebuffer.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

// Initialised empty so that counting and popping are safe before the first event
dropfile_t dropfile = {NULL, 0, -1};

static void mouse_button_by_sdl(mouse_t *m, int button, int dir)
{
	switch (button)
	{
		case SDL_BUTTON_LEFT:	mouse_button_event(&m->lmb, &m->lmb_queue, dir);	break;
		case SDL_BUTTON_MIDDLE:	mouse_button_event(&m->mmb, &m->mmb_queue, dir);	break;
		case SDL_BUTTON_RIGHT:	mouse_button_event(&m->rmb, &m->rmb_queue, dir);	break;
	}
}

// The first button event of a frame gives the frame its pointer position
static void note_button_position(mouse_t *m, int x, int y)
{
	// Later button events leave the position alone, so a press and release within one frame both
	// count at the place of the first.
	if (m->a_button_set)
		return;
	m->a_button = xy(x, y);
	m->a_button_set = 1;
}

void sdl_mouse_event_proc(mouse_t *m, zoom_t *zc, SDL_Event e)
{
	switch (e.type)
	{
		case SDL_WINDOWEVENT:
			switch (e.window.event)
			{
				case SDL_WINDOWEVENT_MINIMIZED:		m->minimised = 2;	break;
				case SDL_WINDOWEVENT_RESTORED:		m->minimised = -2;	break;
				case SDL_WINDOWEVENT_FOCUS_GAINED:	m->window_focus = 2;	break;
				case SDL_WINDOWEVENT_FOCUS_LOST:	m->window_focus = -2;	break;
			}
			break;

		case SDL_MOUSEMOTION:
			// A jump right after a warp is the warp itself, not movement
			if (!(m->discard_jump && abs(e.motion.xrel) + abs(e.motion.yrel) >= 40))
				m->d = xy(m->d.x + e.motion.xrel, m->d.y + e.motion.yrel);
			// Cleared by the first motion event whether or not it was dropped, so a warp costs at
			// most one event. Movement of 30 and -15 sums to 45 and is dropped; 20 and 10 is kept.
			m->discard_jump = 0;
			break;

		case SDL_MOUSEBUTTONDOWN:
			note_button_position(m, e.button.x, e.button.y);
			mouse_button_by_sdl(m, e.button.button, 1);
			// Set on presses only, so the count is still there when the release decides on a
			// double click.
			if (e.button.clicks)
				m->clicks = e.button.clicks;
			break;

		case SDL_MOUSEBUTTONUP:
			note_button_position(m, e.button.x, e.button.y);
			mouse_button_by_sdl(m, e.button.button, -1);
			break;

		case SDL_MOUSEWHEEL:
			m->wheel += e.wheel.y;
			if (m->zoom_mode)
				zoom_wheel(zc, 1, e.wheel.y);
			break;

		case SDL_DROPBEGIN:
			if (fb->window)
				SDL_RaiseWindow(fb->window);
			break;
	}

	SDL_Keymod mod = SDL_GetModState();
	// These hold the masked SDL bits rather than 0 or 1.
	m->mod_ctrl = mod & KMOD_CTRL;
	m->mod_alt = mod & KMOD_ALT;
	m->mod_shift = mod & KMOD_SHIFT;
	m->mod_gui = mod & KMOD_GUI;
}

void sdl_keyboard_event_proc(mouse_t *m, SDL_Event e)
{
	if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
		keyboard_scancode_event(m, e.key.keysym.scancode, e.type == SDL_KEYDOWN ? 1 : -1, e.key.repeat ? 1 : 0);
	else if (e.type == SDL_TEXTINPUT)
		textedit_take_typed_text(e.text.text);
}

void dropfile_event_proc(SDL_Event e)
{
	if (e.type != SDL_DROPFILE)
		return;
	if (e.drop.file == NULL)
		return;

	// One more than the new entry's index. Capacity grows by half or to this need: 0, 1, 2, 3, 4,
	// 6.
	int need = dropfile.last + 2;
	if (need > dropfile.alloc)
	{
		int na = dropfile.alloc * 3 / 2;
		if (na < need)
			na = need;
		// Kept in a separate pointer so that the old list survives a failed allocation.
		char **np = (char **) realloc(dropfile.paths, na * sizeof(char *));
		if (np == NULL)
		{
			wrfprintf(stderr, "Dropped file \"%s\" not kept: out of memory\n", e.drop.file);
			SDL_free(e.drop.file);
			return;
		}
		memset(&np[dropfile.alloc], 0, (na - dropfile.alloc) * sizeof(char *));
		dropfile.paths = np;
		dropfile.alloc = na;
	}
	dropfile.last++;
	dropfile.paths[dropfile.last] = strdup(e.drop.file);
	// The path belongs to the receiver of the event and is freed here, so e.drop.file must not be
	// used after this call.
	SDL_free(e.drop.file);
}

int dropfile_get_count()
{
	int count = 0;
	for (int i = 0; i <= dropfile.last; i++)
		count += dropfile.paths[i] != NULL;
	return count;
}

char *dropfile_pop_first()
{
	for (int i = 0; i <= dropfile.last; i++)
		if (dropfile.paths[i])
		{
			char *path = dropfile.paths[i];
			dropfile.paths[i] = NULL;
			// Pops take the lowest filled slot, so taking the last one means that the list is
			// empty. The array itself stays allocated.
			if (i == dropfile.last)
				dropfile.last = -1;	// empty: slots are reused from 0
			return path;
		}
	return NULL;
}

char *convert_dos_line_ends(char *s)
{
	if (s == NULL)
		return NULL;
	char *w = s;
	// The write position never overtakes the read position, which makes working in place possible.
	// CR CR LF becomes CR LF, since only the CR directly before the LF goes.
	for (const char *r = s; *r; r++)
		if (!(r[0] == '\r' && r[1] == '\n'))
			*w++ = *r;
	*w = '\0';
	return s;
}

char *sdl_get_clipboard_dos_conv()
{
	if (SDL_HasClipboardText() == SDL_FALSE)
		return NULL;
	char *sdl_text = SDL_GetClipboardText();
	if (sdl_text == NULL)
		return NULL;
	// Copied so that the caller can release it with free rather than SDL_free.
	char *s = strdup(sdl_text);
	SDL_free(sdl_text);
	return convert_dos_line_ends(s);
}

void sdl_set_mouse_pos_screen(xy_t pos)
{
	double x = nearbyint(pos.x), y = nearbyint(pos.y);
	// Keeps the casts within int range; a NaN fails the test too and nothing is warped.
	if (fabs(x) < 1e9 && fabs(y) < 1e9)
		gui_input_seam.warp_in_window((int) x, (int) y);
}
