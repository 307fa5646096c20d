// load_progress.cpp: see load_progress.h
#include "app/gui/frame/load_progress.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/graphics/image_state.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"
#include "support/general/threading.h"
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>

namespace {

// The status line's text before the replay's first report, put back at its end
struct load_progress_state_t {
	int shown;			// 1 while the status line shows the replay's progress
	char kept[TEXT_SLOT_BYTES];	// the status line's text when it began
};
load_progress_state_t progress;

}	// namespace

void load_progress_text(char *out, size_t size, const char *what, int done, int total)
{
	if (out == NULL || size == 0)
		return;
	if (total < 1)
		total = 1;
	if (done < 0)
		done = 0;
	if (done > total)
		done = total;
	// whole percents going down, so 100% is only the end
	const int percent = (int) ((long long) done * 100 / total);
	snprintf(out, size, "%s: %d%% (%d of %d lines)", what ? what : "Loading", percent, done, total);
}

void shell_load_progress(sound_state_t *s, const char *what, int done, int total)
{
	if (s == NULL)
		return;
	text_slot_t *status = text ? &text[TEXT_STATUS] : NULL;
	if (done >= total)
	{
		if (status && progress.shown)
			memcpy(status->text, progress.kept, sizeof progress.kept);
		progress.shown = 0;
		return;	// the frame after the replay draws the document whole
	}

	// the window system's requests (a ping, an expose) answered; the user's
	// input stays queued for the frames after the replay
	SDL_PumpEvents();
	knobs_from_document(s, NULL);
	if (status)
	{
		if (!progress.shown)
			memcpy(progress.kept, status->text, sizeof progress.kept);
		progress.shown = 1;
		load_progress_text(status->text, TEXT_SLOT_BYTES, what, done, total);
	}
	if (sfb0 == NULL)
		return;
	int flip_needed = 0, screen_dirty = 0;
	image_state_t *img = s->img;
	// the image's redraw threads draw into sfb0 under flip_mutex
	if (img)
		ks_mutex_lock(&img->flip_mutex);
	draw_panel_sprites(sfb0, 0, &flip_needed);
	draw_panel_texts(sfb0, 0, &flip_needed);
	if (img)
		ks_mutex_unlock(&img->flip_mutex);
	present_frame(s, &screen_dirty, &flip_needed, 0);
}
