// scales.cpp: the frequency, note and time scales and the pointer readout.
// See scales.h.
#include "app/gui/view/scales.h"
#include "app/gui/control_panel.h"
#include "app/graphics/image_state.h"
#include "app/io/units.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Below this a logarithmic scale has no meaning (the lowest the knobs reach)
static const float LOWEST_LOG_HZ = 0.026855469f;

//==== Label texts ====

void sprintf_left_scale(char *buf, int precision, float hz)
{
	buf[0] = 0;
	if (hz < 100.f)
		snprintf(buf, 64, "%.1f Hz \227", hz);
	else if (hz < 1000.f)
		snprintf(buf, 64, "%.0f Hz \227", hz);
	else if (precision >= 0 && precision <= 3)
		snprintf(buf, 64, "%.*f kHz \227", precision, hz * 0.001f);
}

void sprintf_right_scale(char *buf, float note)
{
	int name = ((int) note % 12 + 12) % 12;
	// The octave by floor division, as print_note counts it: truncated, the
	// notes just under C0 were labelled B0 (note 11, 30.9 Hz) at 15.4 Hz, and
	// every octave below was labelled one octave too high
	int n = (int) nearbyintf(note);
	int octave = n >= 0 ? n / 12 : -((11 - n) / 12);
	snprintf(buf, 64, "\227 %s%d", note_name[name], octave);
}

int sprintf_bottom_scale(char *buf, int precision, float seconds)
{
	buf[0] = 0;
	if (precision < 0 || precision > 3)
		return precision - 1;
	const double t = seconds;
	const double h = floor(t / 3600.), m = floor(fmod(t, 3600.) / 60.), s = floor(fmod(t, 60.));
	if (precision == 0)
	{
		if (t >= 3600.)
			return snprintf(buf, 64, "%.0f:%02.0f'%02.0f\"", h, m, s);
		if (t >= 60.)
			return snprintf(buf, 64, "%.0f'%02.0f\"", floor(t / 60.), s);
		return snprintf(buf, 64, "%.0f\"", floor(t));
	}
	// 999 rather than a rounded 1000 at the end of a second
	const double frac = t - floor(t);
	const double ms = frac >= 0.999 ? 999. : nearbyint(frac * 1000.);
	if (t >= 3600.)
		return snprintf(buf, 64, "%.0f:%02.0f'%02.0f\"%03.0f", h, m, s, ms);
	if (t >= 60.)
		return snprintf(buf, 64, "%.0f'%02.0f\"%03.0f", floor(t / 60.), s, ms);
	return snprintf(buf, 64, "%.0f\"%03.0f", floor(t), ms);
}

//==== Geometry ====

static int scale_bottom() { return SCRN_H - MARGIN_Y - 7; }
static int scale_top() { return image_view.WAVEFORM_H + 41; }
static int scale_height() { return std::max(scale_bottom() - scale_top() + 1, 0); }

void view_frequency_range(int h, float fmin, float fmax, float base, float *low, float *high)
{
	if (base != 1.f)
	{
		fmin = std::max(fmin, LOWEST_LOG_HZ);
		fmax = std::max(fmax, LOWEST_LOG_HZ);
	}
	*low = fmin;
	*high = fmax;
	if (h != 0)
	{
		*low = log_pos_b(1.f - (float) (image_view.crop_y + image_view.crop_h) / (float) h, fmin, fmax, base);
		*high = log_pos_b(1.f - (float) image_view.crop_y / (float) h, fmin, fmax, base);
	}
}

//==== Occupancy maps ====

struct occupancy_t {
	std::vector<uint8> map;

	explicit occupancy_t(int n) : map(std::max(n, 0), 0) {}
	int size() const { return (int) map.size(); }
	bool taken(int i) const { return i < 0 || i >= size() || map[i]; }
	void mark(int from, int count)
	{
		for (int i = std::max(from, 0); i < from + count && i < size(); i++)
			map[i] = 1;
	}
	// every free position within r of a taken one is taken
	void widen(int r)
	{
		std::vector<uint8> wide = map;
		for (int i = 0; i < size(); i++)
			if (map[i])
				for (int j = std::max(0, i - r); j <= std::min(size() - 1, i + r); j++)
					wide[j] = 1;
		map.swap(wide);
	}
	// the highest position free with the two above it, -1 for none
	int highest_free_run() const
	{
		for (int i = size() - 3; i >= 0; i--)
			if (!map[i] && !map[i + 1] && !map[i + 2])
				return i;
		return -1;
	}
};

static scale_label_t label(int pos, const char *text)
{
	return scale_label_t{pos, std::string(text)};
}

//==== Left and right ====

std::vector<scale_label_t> left_scale_labels(int image_h, float fmin, float fmax, float base, int font_h)
{
	static const float steps[] = {10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
	static const int precision[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
	std::vector<scale_label_t> out;
	const int bottom = scale_bottom(), g = scale_height(), foot = 2 * font_h;
	float low, high;
	view_frequency_range(image_h, fmin, fmax, base, &low, &high);
	occupancy_t map(g + foot);
	char buf[64];

	sprintf_left_scale(buf, 3, low);
	out.push_back(label(bottom, buf));
	map.mark(0, foot);
	sprintf_left_scale(buf, 3, high);
	out.push_back(label(scale_top(), buf));
	map.mark(g, foot);

	int limit = g, empty_steps = 0;
	bool placed_any = false;
	for (int i = 0; i < 13; i++)
	{
		const float s = steps[i];
		int placed = 0;
		// a range no knob gives would count past an int: no labels then
		if (!(low / s > -1e6f && high / s < 1e6f))
			continue;
		for (int k = (int) (low / s); (float) k < high / s; k++)
		{
			float q = log_pos_inv_b((float) k * s, low, high, base);
			if (!(q > 0.f && q < 1.f))
				continue;
			float p = q * (float) g;
			if (p > (float) limit)
				break;
			int n = (int) p;
			if (!map.taken(n) && !map.taken(n + foot))
			{
				sprintf_left_scale(buf, precision[i], (float) k * s);
				out.push_back(label(bottom - n, buf));
				map.mark(n, foot);
				placed++;
			}
		}
		map.widen(4);
		limit = map.highest_free_run();
		if (placed)
			placed_any = true;
		else if (placed_any && ++empty_steps == 3)
			break;
	}
	return out;
}

std::vector<scale_label_t> right_scale_labels(int image_h, float fmin, float fmax, float base, int font_h)
{
	std::vector<scale_label_t> out;
	const int bottom = scale_bottom(), g = scale_height(), foot = 2 * font_h;
	float low, high;
	view_frequency_range(image_h, fmin, fmax, base, &low, &high);
	const float low_note = freq_to_note(low), high_note = freq_to_note(high);
	if (!std::isfinite(low_note) || !std::isfinite(high_note))
		return out;
	// as tall as the left scale's map, not a fixed 2000: a scale taller than
	// that would mark and read past the map's end
	occupancy_t map(g + foot);
	char buf[64];
	for (float s : {12.f, 1.f})
	{
		for (int k = (int) (low_note / s); (float) k < high_note / s; k++)
		{
			const float note = (float) k * s;
			float q = log_pos_inv_b(note_to_freq(note), low, high, base);
			if (!(q > 0.f && q < 1.f))
				continue;
			int n = (int) (q * (float) g);
			if (!map.taken(n) && !map.taken(n + foot))
			{
				sprintf_right_scale(buf, note);
				out.push_back(label(bottom - n, buf));
				map.mark(n, foot);
			}
		}
		map.widen(8);
	}
	return out;
}

//==== Bottom ====

// TIME_FOOT: the pixels a time label keeps to itself, its own and the next
// TIME_FOOT to its right; TIME_SPACING: the scale's pixels per label, which
// holds the labels to at most one per 96 pixels of the scale in all
enum { TIME_FOOT = 48, TIME_SPACING = 96, TIME_MAP = 4000 };

// A label placed on the time scale: its pixel on the scale and its text's width
struct time_label_t {
	int n, w;
};

// 1 when a text w pixels wide (text_width, which leaves a little room around
// the ink) centred on pixel n of the scale meets no placed label's text
static int time_label_clear(const std::vector<time_label_t> &placed, int n, int w)
{
	for (const time_label_t &p : placed)
		if (2 * std::abs(n - p.n) < w + p.w)
			return 0;
	return 1;
}

std::vector<scale_label_t> bottom_scale_labels(int crop_w, int crop_x, float pps, bitmap_font_t font)
{
	static const double steps[] = {60, 30, 10, 5, 1, 0.5, 0.1, 0.05, 0.01, 0.005, 0.001};
	static const int precision[] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3};
	std::vector<scale_label_t> out;
	if (!(pps >= 0.01f))
		pps = 0.01f;
	const image_area_t area = image_area(SCRN_W, SCRN_H, MARGIN_Y);
	const int W = area.w;
	const double left = crop_x / (double) pps, duration = view_steps(crop_w) / (double) pps;
	// TIME_MAP bytes hold a scale up to 3952 pixels wide with the end label's
	// footprint; a wider window gets a map as wide as its scale, so the labels
	// at its right end are kept apart as well
	occupancy_t map(std::max((int) TIME_MAP, W + TIME_FOOT));
	std::vector<time_label_t> placed;
	char buf[64];

	sprintf_bottom_scale(buf, crop_x != 0 ? 3 : 0, (float) left);
	out.push_back(label(area.x + 1, buf));
	placed.push_back({0, text_width(buf, font)});
	map.mark(0, TIME_FOOT);
	sprintf_bottom_scale(buf, 3, (float) (left + duration));
	out.push_back(label(area.x + area.w, buf));
	placed.push_back({W, text_width(buf, font)});
	map.mark(W, TIME_FOOT);
	if (SCRN_W < 276)
		return out;

	// From coarse steps to fine ones, each label taking the first free place
	// of its footprint, until the scale holds one label per TIME_SPACING pixels.
	// A step whose places outnumber the room left is the last, and is taken at
	// a multiple m of itself, m the least of a clock's multiples that fits:
	// taken left to right up to the cap, its labels stopped part way and left
	// the rest of the scale bare (a 60-minute sound in a 1600-pixel window was
	// labelled every 3' up to 42'00" and then only at 59'59"990). Every m-th
	// of its free places instead spread them unevenly, the coarser labels
	// among them shifting the count (0"100, 0"300, 0"500, 0"600 on a 2 s
	// sound); the multiples of m steps are as even as the labels of a step
	// that fits. Once the coarser steps fill half the cap, they are kept
	// alone.
	static const int multiples[] = {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30};
	const int most = W / TIME_SPACING;
	int grid = 0;
	struct candidate_t {
		time_label_t at;
		std::string text;
	};
	std::vector<candidate_t> step_labels;
	for (int i = 0; i < 11 && grid < most; i++)
	{
		const int room = most - grid;
		// m runs through the clock's multiples, then through those times 60
		// (minutes to hours), until the step's places fit or none is left
		bool last = false;	// a step that didn't fit whole ends the labels
		for (int tries = 0; ; tries++)
		{
			const double m = multiples[tries % 11] * pow(60., tries / 11);
			const double s = steps[i] * m, end = (left + duration) / s;
			// the step's places, each taken as it is found, on copies of the
			// map and of the labels, so that the ones kept are kept apart from
			// all the others
			occupancy_t step_map = map;
			std::vector<time_label_t> step_placed = placed;
			step_labels.clear();
			for (double k = floor(left / s); k < end; k++)
			{
				const double q = (k * s - left) / duration;
				if (!(q > 0. && q < 1.))
					continue;
				const int n = (int) (q * W);
				if (!step_map.taken(n) && !step_map.taken(n + TIME_FOOT))
				{
					sprintf_bottom_scale(buf, precision[i], (float) (k * s));
					// a footprint of TIME_FOOT holds a label of seconds or of
					// minutes; one with minutes or hours and milliseconds is
					// wider (1:02'16"800 is 74 pixels in the 12-pixel font),
					// and at TIME_FOOT from the next one the two texts were
					// drawn over each other: such a label needs its own width
					const int w = text_width(buf, font);
					if (time_label_clear(step_placed, n, w))
					{
						step_labels.push_back({{n, w}, buf});
						step_placed.push_back({n, w});
						step_map.mark(n, TIME_FOOT);
					}
				}
				// the times that fall on the same pixel meet the same map: a
				// long view at a fine step goes on from the next pixel, not
				// time by time
				const double next = floor(((n + 1) * duration / W + left) / s) - 1.;
				if (next > k)
					k = next;
			}
			last = m > 1;
			if ((int) step_labels.size() <= room || s > duration)
				break;
			// a scale already half full keeps the coarser labels alone: a
			// multiple of this step falls out of step with them (2", 12",
			// 22", 32" among 5" to 35" on a 40 s sound)
			if (2 * grid >= most)
			{
				step_labels.clear();
				last = true;
				break;
			}
		}
		for (const candidate_t &c : step_labels)
		{
			out.push_back(label(c.at.n + 121, c.text.c_str()));
			placed.push_back(c.at);
			map.mark(c.at.n, TIME_FOOT);
		}
		grid = last ? most : grid + (int) step_labels.size();
	}
	return out;
}

// The first and the last row of a glyph cell that the characters of chars
// ink; (h, -1) when none does
static void ink_rows(const bitmap_font_t &font, const char *chars, int *top, int *bottom)
{
	*top = font.h;
	*bottom = -1;
	if (font.sheet == NULL || font.glyph_count < FONT_GLYPH_COUNT)
		return;
	for (const char *c = chars; *c; c++)
	{
		const int g = (uint8) *c - 32;
		for (int y = 0; y < font.h; y++)
			for (int x = 0; x < font.w; x++)
				if (font.sheet[((size_t) g * font.h + y) * font.w + x] != 255)
				{
					*top = std::min(*top, y);
					*bottom = std::max(*bottom, y);
				}
	}
}

int bottom_scale_tick_y()
{
	return SCRN_H - MARGIN_Y - 1;
}

int bottom_scale_label_y(const panel_control_t *controls, int count, bitmap_font_t font)
{
	const int tick_y = bottom_scale_tick_y(), under = tick_y + font.h;
	int label_top, label_bottom, tick_top, tick_bottom;
	ink_rows(font, "0123456789:'\"", &label_top, &label_bottom);
	ink_rows(font, "|", &tick_top, &tick_bottom);
	if (label_bottom < 0 || tick_bottom < 0)
		return under;
	// the top of the panel under the scale: the highest control (or control
	// text) below the ticks that stands where a label may reach
	// (the edge labels stand at area.x + 1 and area.x + area.w)
	const image_area_t area = image_area(SCRN_W, SCRN_H, MARGIN_Y);
	const int x0 = area.x + 1 - 8 * font.w, x1 = area.x + area.w + 8 * font.w;
	int panel_top = INT_MAX;
	for (int i = 0; controls && i < count; i++)
	{
		const panel_control_t &c = controls[i];
		if (c.sprite && c.y > tick_y && c.x < x1 && c.x + c.w > x0)
			panel_top = std::min(panel_top, c.y);
		for (int j = 0; j < c.text_count && c.texts; j++)
		{
			const text_slot_t &t = c.texts[j];
			if (t.font && t.text && t.text[0] && t.y > tick_y && t.x > x0 && t.x < x1)
				panel_top = std::min(panel_top, t.y);
		}
	}
	if (panel_top == INT_MAX)
		return under;
	// One font height under the ticks the labels met the panel (the Play
	// button's box rose over "1'20"" in a 1600-pixel window) and were drawn
	// under its controls: lifted as far as the panel needs, never onto the
	// ticks' ink
	const int highest = tick_y + tick_bottom + 1 - label_top;
	return std::max(highest, std::min(under, panel_top - 1 - label_bottom));
}

//==== Drawing ====

// A scale's text slot: its own text buffers, and its own copy of the font
struct scale_slot_t {
	bitmap_font_t font;
	char text[TEXT_SLOT_LEN], drawn[TEXT_SLOT_LEN];
	text_slot_t slot;

	void draw(uint8 *fb, const bitmap_font_t &f, int flags, int x, int y, const std::string &s)
	{
		font = f;
		slot.font = &font;
		slot.text = text;
		slot.drawn_text = drawn;
		slot.flags = flags;
		slot.x = x;
		slot.y = y;
		snprintf(text, sizeof text, "%s", s.c_str());
		blit_text(&slot, fb, 2, 1, 0);
	}
};

static scale_slot_t left_slot, right_slot, bottom_slot, tick_slot;

void draw_left_scale(uint8 *fb, const image_state_t *image, bitmap_font_t font, const panel_control_t &fmin_knob,
	const panel_control_t &fmax_knob, const panel_control_t &base_knob)
{
	for (auto &l : left_scale_labels(image ? image->h : 0, fmin_knob.value, fmax_knob.value, base_knob.value, font.h))
		left_slot.draw(fb, font, TEXT_RIGHT, 121, l.pos, l.text);
}

void draw_right_scale(uint8 *fb, const image_state_t *image, bitmap_font_t font, const panel_control_t &fmin_knob,
	const panel_control_t &fmax_knob, const panel_control_t &base_knob)
{
	for (auto &l : right_scale_labels(image ? image->h : 0, fmin_knob.value, fmax_knob.value, base_knob.value, font.h))
		right_slot.draw(fb, font, TEXT_LEFT, SCRN_W - 61, l.pos, l.text);
}

void draw_bottom_scale(uint8 *fb, int cw, int cx, bitmap_font_t font, const panel_control_t &pps_knob)
{
	const int tick_y = bottom_scale_tick_y(), label_y = bottom_scale_label_y(ctrl, ctrl ? PANEL_CONTROL_COUNT : 0, font);
	for (auto &l : bottom_scale_labels(cw, cx, pps_knob.value, font))
	{
		tick_slot.draw(fb, font, 0, l.pos, tick_y, "|");
		bottom_slot.draw(fb, font, 0, l.pos, label_y, l.text);
	}
}

//==== Readout ====

void mouse_freq_time_pos(char *buf, int image_h, float mx, float my, float fmin, float fmax, float base, const panel_control_t &pps_knob)
{
	const image_area_t a = image_area(SCRN_W, SCRN_H, MARGIN_Y);
	const float top = (float) a.y, bottom = (float) (a.y + a.h);
	if (my < top || mx < (float) a.x || mx >= (float) (a.x + a.w) || my >= bottom)
		return;
	// at least a pixel and 0.01 px/s, as on the time scale: a window with
	// no image rows or a knob at 0 would divide by zero
	const float D = std::max(bottom - top, 1.f), r = my - top;
	const float pps = std::max(pps_knob.value, 0.01f);
	const float v = image_h != 0 ? 1.f - ((float) image_view.crop_y + r * (float) image_view.crop_h / D) / (float) image_h : 1.f - r / D;
	const float f = log_pos_b(v, fmin, fmax, base);
	const float t = (float) image_view.crop_x / pps + (mx - (float) a.x) * (float) (image_view.crop_w - 1) / ((float) std::max(a.w, 1) * pps);
	if (t == 0.f)
		snprintf(buf, 256, "%.2f Hz", f);
	else
	{
		char time[64];
		sprintf_bottom_scale(time, 3, t);
		snprintf(buf, 256, "%s - %.2f Hz", time, f);
	}
	print_note(buf, 1, freq_to_note(f));
}
