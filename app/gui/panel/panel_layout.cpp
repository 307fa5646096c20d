// panel_layout.cpp: building the panel's controls from their pictures and
// laying them out for the window. See panel_layout.h.
#include "app/gui/panel/panel_layout.h"
#include "app/gui/view/image_display.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/key_flags.h"
#include "app/gui/view/pixel_blit.h"
#include "app/graphics/image_state.h"
#include "app/io/file_loading.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/config.h"
#include "app/spectral/analysis_defaults.h"
#include "app/shell_seam.h"
#include "app/sound/sound_state.h"
#include "app/graphics/tools.h"
#include "support/general/wrappers.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>


static const float PANEL_PI = 3.1415927f;

//==== Pictures ====

// A picture of frames stacked vertically, 4 bytes a pixel (1 when grey). A
// missing picture was reported by the loader; one whose height is not a whole
// number of frames is reported here. Both give NULL and a 0 x 0 frame, so the
// control is drawn without them and nothing reads past a short picture.
static uint8 *load_frames(const char *path, int grey, int frames, int *w, int *h)
{
	int pw = 0, ph = 0;
	uint8 *p = load_image_mv(path, &pw, &ph, grey);
	*w = *h = 0;
	if (p == NULL)
		return NULL;
	if (pw < 1 || ph < frames || ph % frames)
	{
		wrfprintf(stderr, "The panel picture %s is %d x %d pixels, not %d frames of equal height; its control is drawn without it\n",
			path, pw, ph, frames);
		free(p);
		return NULL;
	}
	*w = pw;
	*h = ph / frames;
	return p;
}

// A template or plain control: its picture, frame size and frame count (0 when missing)
static panel_control_t load_sprite_control(const char *path, int frames)
{
	panel_control_t c = {};
	c.sprite = load_frames(path, 0, frames, &c.w, &c.h);
	c.frame_count = c.sprite ? frames : 0;
	c.drawn_frame = -1;
	c.blit_mode = BLIT_CORNER;
	return c;
}

static void set_hit(panel_control_t *c, int centre_x, int centre_y, int hit_radius)
{
	c->centre_x = centre_x;
	c->centre_y = centre_y;
	c->hit_radius = hit_radius;
}

//==== Text slots ====

// "%%" becomes "%", as the texts are written like printf formats without arguments
static void copy_unescaped(char *out, const char *s)
{
	size_t n = 0;
	for (; s && *s && n + 1 < TEXT_SLOT_BYTES; s++)
	{
		if (s[0] == '%' && s[1] == '%')
			s++;
		out[n++] = *s;
	}
	out[n] = 0;
}

static text_slot_t make_slot(bitmap_font_t *font, int flags, const char *initial)
{
	text_slot_t t = {};
	t.font = font;
	t.flags = flags;
	t.text = (char *) wrcalloc(TEXT_SLOT_BYTES, 1);
	t.drawn_text = (char *) wrcalloc(TEXT_SLOT_BYTES, 1);
	copy_unescaped(t.text, initial);
	return t;
}

static void give_slots(panel_control_t *c, int count)
{
	c->text_count = count;
	c->texts = (text_slot_t *) wrcalloc(count, sizeof(text_slot_t));
}

static void place_slot(text_slot_t *t, int x, int y)
{
	t->x = x;
	t->y = y;
}

//==== Building ====

void make_button_sprite(panel_control_t *button, uint8 *icon, panel_control_t tmpl)
{
	int iw = button->w, ih = button->h, tw = tmpl.w, th = tmpl.h;
	button->w = tw;
	button->h = th;
	button->centre_x = tmpl.centre_x;
	button->centre_y = tmpl.centre_y;
	button->hit_radius = tmpl.hit_radius;
	button->sprite = NULL;
	button->frame_count = 0;

	// the up and pressed frames and their two ink frames
	if (tmpl.sprite && tmpl.frame_count >= 4 && tw > 0 && th > 0)
	{
		const size_t frame_bytes = (size_t) tw * th * 4;
		button->sprite = (uint8 *) wrcalloc(2 * frame_bytes, 1);
		button->frame_count = 2;
		for (int f = 0; f < 2; f++)
		{
			uint8 *out = &button->sprite[f * frame_bytes];
			const uint8 *bg = &tmpl.sprite[f * frame_bytes], *ink = &tmpl.sprite[(f + 2) * frame_bytes];
			memcpy(out, bg, frame_bytes);
			if (icon == NULL)
				continue;
			// only the part of the icon that lies within the button
			for (int i = 0; i < std::min(th, ih); i++)
				for (int j = 0; j < std::min(tw, iw); j++)
				{
					int g = icon[(size_t) i * iw + j];
					if (g == 255)
						continue;
					size_t k = ((size_t) i * tw + j) * 4;
					for (int c = 0; c < 3; c++)
						out[k + c] = (uint8) ((ink[k + c] * (255 - g)) / 256 + (bg[k + c] * g) / 256);
				}
		}
	}
	free(icon);
}

// The grey icon at path on a two-frame button made from tmpl
static void icon_button(panel_control_t *c, int type, const char *icon_path, panel_control_t tmpl)
{
	c->type = type;
	uint8 *icon = load_image_mv(icon_path, &c->w, &c->h, 1);
	if (icon == NULL)
		c->w = c->h = 0;
	make_button_sprite(c, icon, tmpl);
	c->frame = 0;
	c->drawn_frame = -1;
	c->angle = 0.f;
	c->blit_mode = BLIT_CORNER;
}

void knob_init(panel_control_t *knob, int number, bitmap_font_t *font, const char *tick0, const char *tick1,
	const char *tick2, panel_control_t tmpl, const char *tick3, const char *tick4,
	const char *tick5, const char *tick6, const char *unit, const char *label, const char *value_text)
{
	knob->type = PANEL_KNOB;
	knob->sprite = tmpl.sprite;
	knob->w = tmpl.w;
	knob->h = tmpl.h;
	knob->frame_count = tmpl.frame_count;
	knob->hit_radius = 28;
	knob->dead_radius = 10;
	knob->centre_x = knob->centre_y = 50;
	knob->frame = 0;
	knob->drawn_frame = -1;
	knob->background = CTRL_KNOB_BASE;
	knob->blit_mode = BLIT_CORNER | BLIT_MULTIPLY;
	// the analysis knobs resynthesise the whole view as they turn
	knob->redraw_all = number == CTRL_MIN_FREQ || number == CTRL_MAX_FREQ || number == CTRL_TIME_RES || number == CTRL_FREQ_SCALE;

	struct { int flags; const char *s; } slots[KNOB_TEXT_COUNT] = {
		{TEXT_ERASE | TEXT_RIGHT, tick0}, {TEXT_ERASE | TEXT_RIGHT, tick1}, {TEXT_ERASE | TEXT_RIGHT, tick2},
		{TEXT_ERASE, tick3},
		{TEXT_ERASE | TEXT_LEFT, tick4}, {TEXT_ERASE | TEXT_LEFT, tick5}, {TEXT_ERASE | TEXT_LEFT, tick6},
		{TEXT_ERASE, unit}, {TEXT_ERASE, label}, {TEXT_ERASE, value_text},
	};
	give_slots(knob, KNOB_TEXT_COUNT);
	for (int i = 0; i < KNOB_TEXT_COUNT; i++)
		knob->texts[i] = make_slot(font, slots[i].flags, slots[i].s);
}

void knob_text_reposition(panel_control_t *k)
{
	if (k->texts == NULL || k->text_count < KNOB_TEXT_COUNT)
		return;
	const int x = k->x, y = k->y, mid = x + k->w / 2;
	const int place[KNOB_TEXT_COUNT][2] = {
		{x + 24, y + 75}, {x + 14, y + 45}, {x + 24, y + 17}, {x + 50, y + 3},
		{x + 77, y + 17}, {x + 87, y + 45}, {x + 77, y + 75},
		{mid, y + k->h - 10}, {mid, y + k->h + 2}, {mid, y + k->h - 56},
	};
	for (int i = 0; i < KNOB_TEXT_COUNT; i++)
		place_slot(&k->texts[i], place[i][0], place[i][1]);
}

// The nine knobs with their ticks, units and labels, at their start angles
static void build_knobs(panel_control_t *c, bitmap_font_t *font12, panel_control_t tmpl)
{
	struct { const char *ticks[7], *unit, *label; } k[10] = {
		{},
		{{"-30", "-20", "-10", "0", "+10", "+20", "+30"}, "dB", "Volume"},
		{{"0", "25", "125", "500", "1.8 k", "7 k", "26 k"}, "Hz", "Min. frequency"},
		{{"0", "25", "125", "500", "1.8 k", "7 k", "26 k"}, "Hz", "Max. frequency"},
		{{"0", "5", "35", "100", "200", "500", "2,400"}, "pixels/second", "Time resolution"},
		{{"16:1", "4:1", "2:1", "1:1", "1:2", "1:4", "1:16"}, "Gamma", ""},
		{{"-60", "-40", "-20", "0", "+20", "+40", "+60"}, "dB", "Layer intensity"},
		{{"1", "1.17", "1.33", "1.5", "1.67", "1.83", "2"}, "Frequency scale", "logarithmic base"},
		{{"0", "5", "20", "45", "80", "125", "180"}, "pixels", "Spray width"},
		{{"0", "2.8", "11", "25", "44", "69", "100"}, "%%", "Tool intensity"},
	};
	const float middle = 0.75f * PANEL_PI;
	float angle[10] = {0.f, middle, value_to_angle(CTRL_MIN_FREQ, MIN_FREQ), value_to_angle(CTRL_MAX_FREQ, MAX_FREQ),
		value_to_angle(CTRL_TIME_RES, ANAL_PPS), middle, middle, 1.5f * PANEL_PI,
		tools.tool_width == -1.f ? 0.5f * PANEL_PI : value_to_angle(CTRL_SPRAY_WIDTH, tools.tool_width),
		tools.tool_intensity == -1.f ? middle : value_to_angle(CTRL_TOOL_INTENSITY, tools.tool_intensity)};

	for (int i = CTRL_VOLUME; i <= CTRL_TOOL_INTENSITY; i++)
	{
		const char *const *t = k[i].ticks;
		knob_init(&c[i], i, font12, t[0], t[1], t[2], tmpl, t[3], t[4], t[5], t[6], k[i].unit, k[i].label, "");
		c[i].angle = angle[i];
		c[i].lossless_locked = i == CTRL_MIN_FREQ || i == CTRL_MAX_FREQ || i == CTRL_TIME_RES || i == CTRL_FREQ_SCALE;
	}
}

// Plain buttons on the small template, with their texts in the 12-pixel font
// (the Help button's "?" in the 24-pixel one)
static void build_text_buttons(panel_control_t *c, bitmap_font_t *font12, bitmap_font_t *font24, panel_control_t small)
{
	struct { int index, type, locked; const char *texts[4]; int text_count; } b[] = {
		{CTRL_ROT0, PANEL_PUSH_BUTTON, 1, {"0\xb0"}, 1},
		{CTRL_ROT90, PANEL_PUSH_BUTTON, 1, {"90\xb0"}, 1},
		{CTRL_ROT180, PANEL_PUSH_BUTTON, 1, {"180\xb0"}, 1},
		{CTRL_ROT270, PANEL_PUSH_BUTTON, 1, {"270\xb0"}, 1},
		{CTRL_FLIP, PANEL_PUSH_BUTTON, 1, {"FLIP", "Horizontal flip"}, 2},
		{CTRL_HELP, PANEL_PUSH_BUTTON, 0, {"?", "Help"}, 2},
		{CTRL_INVERT, PANEL_TOGGLE_BUTTON, 0, {"INV.", "Invert"}, 2},
		{CTRL_MASK_INVERT, PANEL_PUSH_BUTTON, 0, {"M.I.", "Mask", "Invert"}, 3},
		{CTRL_VISION_MODE, PANEL_PUSH_BUTTON, 0, {"V.M.", "Vision Mode"}, 2},
		{CTRL_LOSSLESS, PANEL_PUSH_BUTTON, 0, {"", "Lossless", "", ""}, 4},
	};
	for (auto &d : b)
	{
		panel_control_t *p = &c[d.index];
		*p = small;	// the plain 4-frame background, no icon
		p->type = d.type;
		p->lossless_locked = d.locked;
		p->frame = 0;
		p->drawn_frame = -1;
		p->blit_mode = BLIT_CORNER;
		give_slots(p, d.text_count);
		for (int i = 0; i < d.text_count; i++)
			p->texts[i] = make_slot(d.index == CTRL_HELP && i == 0 ? font24 : font12, 0, d.texts[i]);
	}
}

panel_control_t *control_text_init(text_slot_t **text_out, bitmap_font_t *font12, bitmap_font_t *font24)
{
	panel_control_t *c = (panel_control_t *) wrcalloc(PANEL_CONTROL_COUNT, sizeof(panel_control_t));

	// Open, Save and Quit on the medium button
	panel_control_t med = load_sprite_control("gfx/button_med.png", 4);
	set_hit(&med, 27, 28, 25);
	const char *file_icons[3] = {"gfx/open.png", "gfx/save.png", "gfx/quit.png"};
	for (int i = 0; i < 3; i++)
		icon_button(&c[CTRL_OPEN + i], PANEL_PUSH_BUTTON, file_icons[i], med);
	free(med.sprite);	// each button has its own frames now

	c[CTRL_CORNER] = load_sprite_control("gfx/corner.png", 3);
	c[CTRL_CORNER].type = PANEL_PICTURE;

	// the knob base under every knob, then the knobs on the animation
	c[CTRL_KNOB_BASE] = load_sprite_control("gfx/knob.png", 1);
	c[CTRL_KNOB_BASE].type = PANEL_KNOB_BASE;
	panel_control_t knob = load_sprite_control("gfx/knob_anim.png", 193);
	build_knobs(c, font12, knob);

	// play: the play frames, then the pause frames, on the big button
	panel_control_t big = load_sprite_control("gfx/button_big.png", 4);
	set_hit(&big, 54, 56, 48);
	panel_control_t play = {}, pause = {};
	icon_button(&play, PANEL_PLAY_BUTTON, "gfx/play.png", big);
	icon_button(&pause, PANEL_PLAY_BUTTON, "gfx/pause.png", big);
	panel_control_t *p = &c[CTRL_PLAY];
	*p = play;
	if (play.sprite && pause.sprite)
	{
		size_t half = (size_t) play.w * play.h * 4 * 2;
		p->sprite = (uint8 *) wrcalloc(2 * half, 1);
		memcpy(p->sprite, play.sprite, half);
		memcpy(p->sprite + half, pause.sprite, half);
		p->frame_count = 4;
	}
	else	// no big button: no play frames (a missing icon still leaves the plain button)
	{
		p->sprite = NULL;
		p->frame_count = 0;
	}
	free(play.sprite);
	free(pause.sprite);
	free(big.sprite);
	give_slots(p, 1);
	p->texts[0] = make_slot(font24, TEXT_ERASE, "Play");

	// the tools and modifiers on the small button
	panel_control_t small = load_sprite_control("gfx/button_small.png", 4);
	set_hit(&small, 18, 18, 16);
	const char *tool_icons[7] = {"gfx/mouse.png", "gfx/move.png", "gfx/spray_black.png", "gfx/spray_white.png",
		"gfx/flashlight.png", "gfx/roadroller.png", "gfx/rectool.png"};
	for (int i = 0; i < 7; i++)
		icon_button(&c[CTRL_CURSOR + i], PANEL_TOGGLE_BUTTON, tool_icons[i], small);
	c[CTRL_CURSOR].frame = 1;
	c[CTRL_CURSOR].value = 1.f;
	build_text_buttons(c, font12, font24, small);
	icon_button(&c[CTRL_HARMONICS], PANEL_TOGGLE_BUTTON, "gfx/harmonics.png", small);
	icon_button(&c[CTRL_MAGNET], PANEL_TOGGLE_BUTTON, "gfx/magnet.png", small);

	for (int i = CTRL_VOLUME; i <= CTRL_TOOL_INTENSITY; i++)
	{
		c[i].value = (float) angle_to_value(i, NULL, c[i].angle);
		knob_value_print(i, c[i]);
		c[i].frame = knob_frame(c[i].angle, c[i].frame_count);
	}

	struct { bitmap_font_t *font; int flags; const char *s; } free_slots[PANEL_FREE_TEXT_COUNT] = {
		{font24, TEXT_LEFT, "Open"}, {font24, TEXT_LEFT, "Save"}, {font24, TEXT_LEFT, "Quit"},
		{font12, TEXT_LEFT | TEXT_ERASE, PANEL_TITLE}, {font24, 0, PANEL_TITLE},
		{font12, TEXT_ERASE, ""}, {font12, 0, "Rotation"},
	};
	text_slot_t *t = (text_slot_t *) wrcalloc(PANEL_FREE_TEXT_COUNT, sizeof(text_slot_t));
	for (int i = 0; i < PANEL_FREE_TEXT_COUNT; i++)
		t[i] = make_slot(free_slots[i].font, free_slots[i].flags, free_slots[i].s);
	*text_out = t;
	return c;
}

static void free_slots(text_slot_t *t, int count)
{
	for (int i = 0; t && i < count; i++)
	{
		free(t[i].text);
		free(t[i].drawn_text);
	}
	free(t);
}

void control_text_free(panel_control_t *c, text_slot_t *t)
{
	if (c)
	{
		// the knobs share one animation and the text buttons one background
		for (int i = 0; i < PANEL_CONTROL_COUNT; i++)
		{
			bool first = true;
			for (int j = 0; j < i && first; j++)
				first = c[j].sprite != c[i].sprite;
			if (first)
				free(c[i].sprite);
			free_slots(c[i].texts, c[i].text_count);
		}
		free(c);
	}
	free_slots(t, PANEL_FREE_TEXT_COUNT);
}

//==== Layout ====

enum { LAYOUT_NORMAL, LAYOUT_WIDE, LAYOUT_LOSSLESS };

// Places of the knobs and the four bottom text buttons in each layout: the
// horizontal offset from the layout's reference and the distance of the top
// from the window's bottom; HIDDEN_DX hides the control.
// Knobs 120 pixels apart leave 47 pixels for the two ticks that face each
// other across the gap. Where both are wide ("7 k" of Max. frequency and
// "1.17" of Frequency scale, "+20" of Volume and "4:1" of Gamma, "500" of
// Time resolution and "4:1") they would nearly touch and read as one: those
// knobs stand a few pixels further apart, so that facing ticks keep at
// least 4 pixels between them.
#define HIDDEN_DX 100000
struct panel_place_t { int index; int dx[3], up[3]; };
static const panel_place_t panel_places[] = {
	{CTRL_VOLUME,		{120, 68, 120},		{252, 141, 141}},
	{CTRL_MIN_FREQ,		{-360, -412, HIDDEN_DX},	{252, 141, 0}},
	{CTRL_MAX_FREQ,		{-244, -296, HIDDEN_DX},	{252, 141, 0}},
	{CTRL_TIME_RES,		{240, 188, HIDDEN_DX},	{252, 141, 0}},
	{CTRL_GAMMA,		{120, 312, 246},	{132, 141, 141}},
	{CTRL_LAYER_INTENSITY,	{240, 548, 366},	{132, 141, 141}},
	{CTRL_FREQ_SCALE,	{-120, -172, HIDDEN_DX},	{252, 141, 0}},
	{CTRL_SPRAY_WIDTH,	{-240, -652, -360},	{132, 141, 141}},
	{CTRL_TOOL_INTENSITY,	{-120, -532, -240},	{132, 141, 141}},
	{CTRL_FLIP,		{-30, 407, -150},	{122, 131, 131}},
	{CTRL_INVERT,		{30, 467, -90},		{122, 131, 131}},
	{CTRL_MASK_INVERT,	{30, 467, -90},		{72, 81, 81}},
	{CTRL_VISION_MODE,	{-30, 407, -150},	{72, 81, 81}},
};

static void place(panel_control_t *c, int x, int y)
{
	c->x = x;
	c->y = y;
}

static void hide(panel_control_t *c) { place(c, -1000, -1000); }


// The texts of the buttons around their new places
static void place_control_texts(panel_control_t *c, text_slot_t *t, int mode)
{
	const int W = SCRN_W, H = SCRN_H;
	for (int i = CTRL_VOLUME; i <= CTRL_TOOL_INTENSITY; i++)
		knob_text_reposition(&c[i]);

	// the status lines' whole cells stay in the window: descenders and underscores
	// are in a cell's last row
	const int status_h = t && t[TEXT_STATUS].font && t[TEXT_STATUS].font->h > 0 ? t[TEXT_STATUS].font->h : 15;
	panel_control_t *p = &c[CTRL_PLAY];
	if (p->text_count > 0)
	{
		// at H - 37 the cell of "Play" reaches into the second status line's,
		// centred below it: its descender would lie over the line's text
		int y = H - 37;
		const bitmap_font_t *pf = p->texts[0].font;
		if (mode != LAYOUT_NORMAL && pf && y + pf->h > H - status_h)
			y = H - status_h - pf->h;
		place_slot(&p->texts[0], p->x + p->w / 2, mode == LAYOUT_NORMAL ? H - 148 : y);
	}

	for (int i = CTRL_ROT0; i <= CTRL_VISION_MODE; i++)
	{
		panel_control_t *b = &c[i];
		const int mx = b->x + b->w / 2 + 1, my = b->y + b->h / 2;
		const int dy[3] = {i == CTRL_HELP ? -10 : -5, 20, 32};
		for (int k = 0; k < std::min(b->text_count, 3); k++)
			place_slot(&b->texts[k], mx, my + dy[k]);
	}

	panel_control_t *l = &c[CTRL_LOSSLESS];
	if (l->text_count >= 4)
	{
		const int mx = l->x + l->w / 2, my = l->y + l->h / 2;
		place_slot(&l->texts[0], mx + 1, my - 5);
		place_slot(&l->texts[1], mx, my + 20);
		place_slot(&l->texts[2], mx + 1, my - 5);
		place_slot(&l->texts[3], W / 2, 28);
	}

	const panel_control_t *rot = &c[CTRL_ROT180];
	const int free_place[PANEL_FREE_TEXT_COUNT][2] = {
		{58, 18}, {W - 116, H - 52}, {W - 106, 18}, {2, H - status_h}, {W / 2, 4}, {W / 2, H - status_h},
		{rot->x + rot->w / 2, rot->y + rot->h / 2 + 20},
	};
	if (t)
		for (int i = 0; i < PANEL_FREE_TEXT_COUNT; i++)
			place_slot(&t[i], free_place[i][0], free_place[i][1]);
}

int panel_min_w()
{
	return key.panel_lossless_shown && key.several_layers ? PANEL_MIN_W_LOSSLESS_LAYERS : PANEL_MIN_W;
}

void after_res_change(panel_control_t *c, text_slot_t *t, sound_state_t *s)
{
	if (c == NULL)
		return;
	const int W = SCRN_W, H = SCRN_H;
	// narrow windows keep the panel where an 872-pixel window has it
	const int cx = W > 871 ? 30 : 466 - W / 2, Xc = W / 2 + cx;
	const int mode = key.panel_lossless_shown ? LAYOUT_LOSSLESS : W >= 1400 ? LAYOUT_WIDE : LAYOUT_NORMAL;
	const int ref = mode == LAYOUT_WIDE ? W / 2 : Xc;

	place(&c[CTRL_OPEN], 2, 2);
	place(&c[CTRL_QUIT], W - c[CTRL_QUIT].w - 2, 2);
	place(&c[CTRL_SAVE], W - 40 - c[CTRL_SAVE].w / 2, H - 40 - c[CTRL_SAVE].h / 2);
	place(&c[CTRL_CORNER], W - c[CTRL_CORNER].w, H - c[CTRL_CORNER].h);
	const int column[][2] = {
		{CTRL_LOSSLESS, 76}, {CTRL_CURSOR, 128}, {CTRL_MOVE, 170}, {CTRL_RECTANGLE, 212},
		{CTRL_DARK_SPRAY, 254}, {CTRL_WHITE_SPRAY, 296}, {CTRL_BRIGHTEN, 338}, {CTRL_SMART_ERASE, 380},
		{CTRL_HARMONICS, 422}, {CTRL_MAGNET, 464}, {CTRL_HELP, 506},
	};
	for (auto &e : column)
		place(&c[e[0]], 8, e[1]);

	for (auto &e : panel_places)
	{
		panel_control_t *p = &c[e.index];
		if (e.dx[mode] == HIDDEN_DX)
			hide(p);
		else
			place(p, ref + e.dx[mode] - p->w / 2, H - e.up[mode]);
	}
	if (!key.several_layers)
		hide(&c[CTRL_LAYER_INTENSITY]);

	panel_control_t *p = &c[CTRL_PLAY];
	if (mode == LAYOUT_WIDE)
		place(p, (W - p->w) / 2 - 52, H - p->h - 33);
	else
		place(p, cx + (W - p->w) / 2, H - p->h - (mode == LAYOUT_NORMAL ? 144 : 33));

	// off-screen in a diamond, or stacked in lossless mode
	const int rot[4][2] = {{-1000, -1000}, {-970, -970}, {-1000, -940}, {-1030, -970}};
	for (int i = 0; i < 4; i++)
		if (mode == LAYOUT_LOSSLESS)
			hide(&c[CTRL_ROT0 + i]);
		else
			place(&c[CTRL_ROT0 + i], rot[i][0], rot[i][1]);

	place_control_texts(c, t, mode);
	MARGIN_Y = mode == LAYOUT_NORMAL ? 280 : 169;

	if (s && s->img)
	{
		view_to_image_area(s->img);
		// With a refresh asked (a line run, a load taken in, a stroke's end)
		// the frame's synthesis_restart redraws the image after this, at the
		// size set just above: a redraw here too composited and showed the
		// same view twice
		if (s->img->refresh.load() == 0)
			shell_seam.image_redraw(s, 0);
	}
}

void image_rect(uint8 *fb)
{
	const int grey = palette_byte(8);	// palette colour 2
	// one pixel outside the image area on each side
	const image_area_t a = image_area(SCRN_W, SCRN_H, MARGIN_Y);
	const int left = a.x - 1, top = a.y - 1, right = a.x + a.w, bottom = a.y + a.h;
	blit_grey_rect(fb, grey, a.w + 2, 1, left, top);
	blit_grey_rect(fb, grey, a.w + 2, 1, left, bottom);
	blit_grey_rect(fb, grey, 1, a.h + 2, left, top);
	blit_grey_rect(fb, grey, 1, a.h + 2, right, top);
}
