// frame_drawing.cpp: drawing what changed into the screen buffer and presenting
// it. See frame_drawing.h.
#include "app/gui/frame/frame_drawing.h"
#include "support/text/unicode.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/view/overlays.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_flags.h"
#include "app/gui/view/pixel_blit.h"
#include "app/gui/view/scales.h"
#include "app/gui/view/waveform_strip.h"
#include "app/gui/view/image_display.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_bar.h"
#include "support/gui/invisible_button.h"
#include "app/graphics/image_state.h"
#include "app/io/file_loading.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/config.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "app/graphics/tools.h"
#include "support/general/threading.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/screen.h"
#include "support/gui/mouse.h"
#include "support/gui/window.h"
#include <cstdio>
#include <cstring>

void draw_screen_base(uint8 *fb, sound_state_t *s, int screen_dirty)
{
	image_state_t *img = s ? s->img : NULL;
	if (screen_dirty)
	{
		screen_background(fb);
		image_rect(fb);
		if (ctrl)
		{
			draw_left_scale(fb, img, futura12, ctrl[CTRL_MIN_FREQ], ctrl[CTRL_MAX_FREQ], ctrl[CTRL_FREQ_SCALE]);
			draw_right_scale(fb, img, futura12, ctrl[CTRL_MIN_FREQ], ctrl[CTRL_MAX_FREQ], ctrl[CTRL_FREQ_SCALE]);
			if (img && img->display)
				draw_bottom_scale(fb, image_view.crop_w, image_view.crop_x, futura12, ctrl[CTRL_TIME_RES]);
		}
	}

	// the view as the last image redraw left it; the redraw threads swap it under the same lock
	if (img && screen_dirty && img->pic_w + img->pic_h > 0)
	{
		ks_mutex_lock(&img->display_mutex);
		if (img->display)
			blit_sprite_mv(fb, img->display, img->display_w, img->display_h, img->screen_x, img->screen_y, BLIT_CORNER, 0);
		ks_mutex_unlock(&img->display_mutex);
	}
}

// Whether a slot's text or place differs from what was drawn last
static bool slot_changed(const text_slot_t *t)
{
	return t->x != t->drawn_x || t->y != t->drawn_y || strcmp(t->text, t->drawn_text) != 0;
}

// blit_text remembers what it drew too, but draws nothing (and so remembers
// nothing) with a font that failed to load: without this such a slot would
// count as changed, and the screen be presented, on every frame
static void remember_drawn(text_slot_t *t)
{
	memcpy(t->drawn_text, t->text, strnlen(t->text, TEXT_SLOT_BYTES - 1) + 1);
	t->drawn_text[TEXT_SLOT_BYTES - 1] = 0;
	t->drawn_x = t->x;
	t->drawn_y = t->y;
	t->dirty = 0;
}

// A knob (or the play button) whose erasable texts changed must be redrawn
// whole, or the old ink would stay where the new text doesn't cover it. The
// play button's "Play" / "Pause" can change without its frame, as the sound
// state pauses itself at the end of the sound.
static bool erasable_texts_changed(const panel_control_t *c)
{
	for (int i = 0; i < c->text_count; i++)
		if (c->texts[i].font && (c->texts[i].flags & TEXT_ERASE) && slot_changed(&c->texts[i]))
			return true;
	return false;
}

// Whether a slot's text, as last drawn, lies on the rectangle of a control's
// sprite, which drawing the sprite again paints over
static bool slot_on_sprite(const text_slot_t *t, const panel_control_t *c)
{
	if (t->font == NULL || t->drawn_text == NULL || t->drawn_text[0] == 0)
		return false;
	int w = text_width(t->drawn_text, *t->font);
	int left = t->drawn_x - (t->flags & TEXT_RIGHT ? w : t->flags & TEXT_LEFT ? 0 : w / 2);
	return left < c->x + c->w && left + w > c->x && t->drawn_y < c->y + c->h && t->drawn_y + t->font->h > c->y;
}

// Frame f of a control's sprite, limited to the frames there are; NULL when it has none
static const uint8 *sprite_frame(const panel_control_t *c, int f)
{
	if (c->sprite == NULL || c->frame_count < 1 || c->w < 1 || c->h < 1)
		return NULL;
	f = f < 0 ? 0 : f >= c->frame_count ? c->frame_count - 1 : f;
	return &c->sprite[(size_t) f * c->w * c->h * 4];
}

void draw_panel_sprites(uint8 *fb, int screen_dirty, int *flip_needed)
{
	if (ctrl == NULL)
		return;
	for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
	{
		panel_control_t *c = &ctrl[i];
		if ((c->type == PANEL_KNOB || c->type == PANEL_PLAY_BUTTON) && !screen_dirty && erasable_texts_changed(c))
			c->drawn_frame = c->frame - 1;
		if (c->type == PANEL_KNOB_BASE || (c->frame == c->drawn_frame && !screen_dirty))
			continue;

		*flip_needed = 1;
		c->drawn_frame = c->frame;
		const int greyed = synthesis_mode().lossless_mode && c->lossless_locked;
		if (c->type == PANEL_KNOB || c->type == PANEL_PLAY_BUTTON)
		{
			for (int k = 0; k < c->text_count; k++)
			{
				if (!screen_dirty && c->texts[k].font && (c->texts[k].flags & TEXT_ERASE))
					erase_text(&c->texts[k], fb);
				c->texts[k].dirty = 1;
			}
			if (c->background >= 0 && c->background < PANEL_CONTROL_COUNT)
			{
				const panel_control_t *bg = &ctrl[c->background];
				const uint8 *pic = sprite_frame(bg, 0);
				if (pic)
					blit_sprite_mv(fb, pic, bg->w, bg->h, c->x, c->y, c->blit_mode & ~BLIT_MULTIPLY, greyed);
			}
		}
		const uint8 *pic = sprite_frame(c, c->frame);
		if (pic)
			blit_sprite_mv(fb, pic, c->w, c->h, c->x, c->y, c->blit_mode, greyed);
		// a button's text ("?", "FLIP") is painted over with its pressed or
		// released frame: it is drawn again on the new one
		if (pic && c->type != PANEL_KNOB && c->type != PANEL_PLAY_BUTTON)
			for (int k = 0; k < c->text_count; k++)
				if (slot_on_sprite(&c->texts[k], c))
					c->texts[k].dirty = 1;
	}
}

void update_state_texts(sound_state_t *s)
{
	if (ctrl == NULL)
		return;
	panel_control_t *play = &ctrl[CTRL_PLAY], *lossless = &ctrl[CTRL_LOSSLESS];
	// playback that stopped by itself (the sound's end, Pause After Current
	// Loop, live synthesis off an end) shows the button stopped with its
	// label: bit 2 of its frame is the playing picture
	if (s && s->paused.load() == 1 && (play->frame & 2))
		play->frame &= ~2;
	if (play->text_count > 0)
		snprintf(play->texts[0].text, TEXT_SLOT_BYTES, "%s", s == NULL || s->paused == 1 ? "Play" : "Pause");
	if (lossless->text_count >= 4)
	{
		snprintf(lossless->texts[2].text, TEXT_SLOT_BYTES, "%s", synthesis_mode().lossless_mode ? "ON" : "OFF");
		if (synthesis_mode().lossless_mode)
		{
			// the name cut whole so the slot holds it with its frame and stays UTF-8
			char name[TEXT_SLOT_BYTES - 22];
			utf8_copy_bounded(name, sizeof name, input_audio_name);
			snprintf(lossless->texts[3].text, TEXT_SLOT_BYTES, "(Reference audio : %s)", name);
		}
		else
			lossless->texts[3].text[0] = 0;
	}
}

// Whether two spans of rows or columns [a0, a1) and [b0, b1) meet
static bool spans_meet(int a0, int a1, int b0, int b1)
{
	return a0 < b1 && b0 < a1;
}

int status_line_end(const text_slot_t *status)
{
	int end = SCRN_W;
	if (status == NULL || status->font == NULL)
		return end;
	const int y0 = status->y, y1 = status->y + status->font->h, x0 = status->x;
	auto stop_at = [&](const text_slot_t *t) {
		if (t == status || t->font == NULL || t->text == NULL || t->text[0] == 0 || !spans_meet(y0, y1, t->y, t->y + t->font->h))
			return;
		int left = text_slot_left(t), right = left + text_width(t->text, *t->font);
		if (right > x0)
			end = std::min(end, std::max(left, x0));
	};
	for (int i = 0; text && i < PANEL_FREE_TEXT_COUNT; i++)
		stop_at(&text[i]);
	for (int i = 0; ctrl && i < PANEL_CONTROL_COUNT; i++)
	{
		const panel_control_t *c = &ctrl[i];
		if (c->frame_count > 0 && c->w > 0 && c->x + c->w > x0 && spans_meet(y0, y1, c->y, c->y + c->h))
			end = std::min(end, std::max(c->x, x0));
		for (int k = 0; k < c->text_count; k++)
			stop_at(&c->texts[k]);
	}
	return end;
}

void status_line_fit(text_slot_t *status)
{
	if (status == NULL || status->font == NULL || status->text == NULL || status->font->glyph_count < FONT_GLYPH_COUNT)
		return;
	const int room = status_line_end(status) - 2 - text_slot_left(status);
	const bitmap_font_t &f = *status->font;
	if (text_width(status->text, f) <= room)
		return;
	static const char more[] = "...";
	size_t n = text_fit_bytes(status->text, room - text_width(more, f), f);
	// the words whole where a word ends near the cut
	size_t space = n;
	while (space > 0 && status->text[space - 1] != ' ')
		space--;
	if (space > n * 3 / 4)
		n = space;
	while (n > 0 && (status->text[n - 1] == ' ' || status->text[n - 1] == ',' || status->text[n - 1] == ':'))
		n--;
	if (n + sizeof more > TEXT_SLOT_BYTES)
		return;
	memcpy(&status->text[n], more, sizeof more);
}

void draw_panel_texts(uint8 *fb, int screen_dirty, int *flip_needed)
{
	// A notice longer than the status line's room (the full disk's) ran on
	// under the panel's lowest labels ("Mask Invert"): it is cut at the room,
	// its end shown as "..."
	if (text)
		status_line_fit(&text[TEXT_STATUS]);
	// Text slot 4 keeps the document title that the "Title" command and the
	// archives write into it: the frame drawing copies nothing over it.
	if (text)
		for (int i = 0; i < PANEL_FREE_TEXT_COUNT; i++)
		{
			text_slot_t *t = &text[i];
			if (t->font == NULL || (!screen_dirty && !slot_changed(t)))
				continue;
			*flip_needed = 1;
			blit_text(t, fb, 0, !screen_dirty, i == TEXT_ROTATION && synthesis_mode().lossless_mode);
			remember_drawn(t);
		}

	if (ctrl)
		for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
		{
			panel_control_t *c = &ctrl[i];
			for (int k = 0; k < c->text_count; k++)
			{
				text_slot_t *t = &c->texts[k];
				if (t->font == NULL || (!screen_dirty && !t->dirty && !slot_changed(t)))
					continue;
				*flip_needed = 1;
				blit_text(t, fb, 0, 0, synthesis_mode().lossless_mode && c->lossless_locked);
				remember_drawn(t);
			}
		}
}

void draw_screen(uint8 *fb, sound_state_t *s, int *screen_dirty, int *flip_needed, int progress_crop_x)
{
	// the progress strip changes under an open menu: everything is redrawn,
	// so that the menu is drawn again over it
	if (s && s->blocks_changed && menu_bar.menu_opened >= 0)
		*screen_dirty = 1;
	if (image_flags.redraw_req.exchange(0))
		*screen_dirty = 1;
	draw_screen_base(fb, s, *screen_dirty);
	// the waveform strip with the blocks still being synthesised, as they were
	// laid out when the view last moved
	if (s && s->block_status)
		draw_progress(fb, s, strip, flip_needed, *screen_dirty, progress_crop_x >= 0 ? progress_crop_x : image_view.crop_x);
	// the state's texts first, so that a changed "Play" / "Pause" has its
	// button redrawn under it (and the old ink erased) in the same frame
	update_state_texts(s);
	draw_panel_sprites(fb, *screen_dirty, flip_needed);
	draw_panel_texts(fb, *screen_dirty, flip_needed);
	// the overlays over the view as it now is: the play bar, the tool cursor
	// with the Spray width knob's size, the rhythm and semitone guides
	if (s && s->img && s->img->composite)
	{
		const int tool_width = ctrl ? (int) ctrl[CTRL_SPRAY_WIDTH].value : 0;
		// the redraw threads draw the overlays over each new view with these
		display_overlay_inputs(image_view.mouse_ax, image_view.mouse_ay, tool_width, tools.mouse_function);
		draw_overlays((uint32 *) fb, s, s->img, image_view.mouse_ax, image_view.mouse_ay, tool_width, tools.mouse_function, flip_needed);
		mouse.show_cursor = tool_cursor_drawn(s->img, image_view.mouse_ax, image_view.mouse_ay, tools.mouse_function) ? -1 : 1;
	}
}

// The first and last pixel columns where rows a and b (w pixels) differ, into *x0, *x1
static void row_damage(const uint32 *a, const uint32 *b, int w, int *x0, int *x1)
{
	// chunks first: memcmp is fast even in an unoptimised build
	enum { CHUNK = 32 };
	int l = 0, r = w - 1;
	while (l + CHUNK <= w && memcmp(&a[l], &b[l], CHUNK * 4) == 0)
		l += CHUNK;
	while (l < w && a[l] == b[l])
		l++;
	while (r - CHUNK + 1 > l && memcmp(&a[r - CHUNK + 1], &b[r - CHUNK + 1], CHUNK * 4) == 0)
		r -= CHUNK;
	while (r > l && a[r] == b[r])
		r--;
	*x0 = l;
	*x1 = r;
}

int screen_damage(const uint8 *gui, const uint8 *shown, int w, int h, recti_t *rects, int max)
{
	if (gui == NULL || shown == NULL || w < 1 || h < 1 || rects == NULL || max < 1)
		return 0;
	const size_t row_bytes = (size_t) w * 4;
	int n = 0, gap = 0;
	for (int y = 0; y < h; y++)
	{
		const uint8 *a = &gui[y * row_bytes], *b = &shown[y * row_bytes];
		if (memcmp(a, b, row_bytes) == 0)
		{
			gap++;
			continue;
		}
		int x0, x1;
		row_damage((const uint32 *) a, (const uint32 *) b, w, &x0, &x1);
		// a row close below the last band, or one past the last band allowed, joins it
		if (n > 0 && (gap < SCREEN_DAMAGE_GAP || n == max))
		{
			recti_t *r = &rects[n - 1];
			r->p0.x = x0 < r->p0.x ? x0 : r->p0.x;
			r->p1.x = x1 > r->p1.x ? x1 : r->p1.x;
			r->p1.y = y;
		}
		else
			rects[n++] = recti_t{xyi(x0, y), xyi(x1, y)};
		gap = 0;
	}
	return n;
}

// The size of the window sfb1 was last presented at: the texture holds sfb1
// as it was then, and a frame of the same size can send only what changed
static int shown_w = -1, shown_h = -1, shown_bar = -1;

// The plain case: only the pixel GUI changed. Its rows that differ from sfb1
// are copied there, under flip_mutex; only they are then sent to the window
// (into rects, their count returned).
static int copy_damage(recti_t rects[SCREEN_DAMAGE_BANDS])
{
	const size_t row_bytes = (size_t) SCRN_W * 4;
	uint8 *shown = &sfb1[MENU_BAR_H * row_bytes];
	int n = screen_damage(sfb0, shown, SCRN_W, SCRN_H, rects, SCREEN_DAMAGE_BANDS);
	for (int i = 0; i < n; i++)
	{
		const size_t bytes = (size_t) (rects[i].p1.x - rects[i].p0.x + 1) * 4;
		for (int y = rects[i].p0.y; y <= rects[i].p1.y; y++)
			memcpy(&shown[y * row_bytes + (size_t) rects[i].p0.x * 4], &sfb0[y * row_bytes + (size_t) rects[i].p0.x * 4], bytes);
		rects[i].p0.y += MENU_BAR_H;
		rects[i].p1.y += MENU_BAR_H;
	}
	return n;
}

int present_frame(sound_state_t *s, int *screen_dirty, int *flip_needed, int dialogs_drew)
{
	if (fb->use_drawq)
	{
		sdl_flip_fb();
		return 1;
	}
	// flip_needed is also set by the image's redraw thread, under flip_mutex
	image_state_t *img = s ? s->img : NULL;
	if (img)
		ks_mutex_lock(&img->flip_mutex);
	if (!(*screen_dirty || *flip_needed || menu_bar.changed) || sfb0 == NULL || sfb1 == NULL || SCRN_W < 1 || SCRN_H < 1)
	{
		if (img)
			ks_mutex_unlock(&img->flip_mutex);
		return 0;
	}

	// Without the toolkit's layer, an open menu or a changed bar, sfb1 is the
	// bar over a copy of sfb0: what differs from that copy is all there is to send
	const int plain = !dialogs_drew && menu_bar.menu_opened < 0 && !menu_bar.changed && !*screen_dirty;
	const size_t room = screen_buffers_pixels();
	const int fits = room == 0 || (size_t) SCRN_W * (SCRN_H + MENU_BAR_H) <= room;
	recti_t rects[SCREEN_DAMAGE_BANDS];
	int damage = -1;	// the rectangles to send, or -1 for the whole window
	if (plain && fits && shown_w == SCRN_W && shown_h == SCRN_H && shown_bar == MENU_BAR_H && fb->w == SCRN_W)
		damage = copy_damage(rects);
	else
	{
		// sfb1 is the whole window: the menu bar, sfb0 below it, the toolkit's
		// layer and the open menu, so neither ever touches sfb0
		menu_compose_window(sfb0, sfb1, dialogs_drew);
		shown_w = SCRN_W;
		shown_h = SCRN_H;
		shown_bar = MENU_BAR_H;
	}
	*screen_dirty = 0;
	*flip_needed = 0;
	// sfb1 is the frame loop's alone: sent without the lock, which the
	// redraw threads wait for to blit their next view into sfb0
	if (img)
		ks_mutex_unlock(&img->flip_mutex);
	if (damage >= 0)
		sdl_flip_fb_srgb_rects((const srgb_t *) sfb1, rects, damage);
	else
		sdl_flip_fb_srgb((const srgb_t *) sfb1);
	return 1;
}

void request_present(sound_state_t *s, int *flip_needed)
{
	image_state_t *img = s ? s->img : NULL;
	if (img)
		ks_mutex_lock(&img->flip_mutex);
	*flip_needed = 1;
	if (img)
		ks_mutex_unlock(&img->flip_mutex);
}

int draw_frame(sound_state_t *s, int *screen_dirty, int *flip_needed, int dialogs_drew, int *buttons_were_down, int progress_crop_x)
{
	*buttons_were_down = mouse.lmb > 0 || mouse.mmb > 0 || mouse.rmb > 0;
	// the system cursor unless the tool cursor drawn over the image hides it
	mouse.show_cursor = 1;
	if (sfb0)
	{
		image_state_t *img = s ? s->img : NULL;
		// the redraw threads blit the view into sfb0 under flip_mutex
		if (img)
			ks_mutex_lock(&img->flip_mutex);
		draw_screen(sfb0, s, screen_dirty, flip_needed, progress_crop_x);
		if (img)
			ks_mutex_unlock(&img->flip_mutex);
	}
	mousecursor_logic_and_draw();
	// while an in-window menu is open, a button over everything keeps the
	// mouse for the pixel GUI, so that no toolkit control under it reacts
	if (menu_bar.menu_opened >= 0)
		ctrl_button_invis(NULL, make_rect_centred(xy(0., 0.), xy(1e30, 1e30)));
	return present_frame(s, screen_dirty, flip_needed, dialogs_drew);
}
