// control_panel.cpp: the panel's table and the image area it leaves. See
// control_panel.h.
#include "app/gui/control_panel.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"
#include <algorithm>

panel_control_t *ctrl = nullptr;
text_slot_t *text = nullptr;
int MARGIN_Y = 280;

void panel_image_area(int margin_y, int *x, int *y, int *w, int *h)
{
	const image_area_t a = image_area(SCRN_W, SCRN_H, margin_y);
	*x = a.x;
	*y = a.y;
	// a small window or a tall waveform strip would leave no room: keep one
	// pixel so that nothing divides by the view's size or allocates nothing
	*w = std::max(1, a.w);
	*h = std::max(1, a.h);
}

int play_state_flip(panel_control_t *play, sound_state_t *s)
{
	int was_playing = play ? (play->frame & 2) != 0 : s && s->paused == 0;
	if (play)
		play->frame = (play->frame & 2) ^ 2;
	if (s)
		s->paused = was_playing ? 1 : 0;
	return was_playing;
}
