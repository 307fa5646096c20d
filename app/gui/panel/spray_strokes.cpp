// spray_strokes.cpp: a spray stroke under the mouse, recorded and queued.
#include "app/gui/panel/spray_strokes.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/graphics/window_screen.h"
#include "app/gui/control_panel.h"
#include "app/io/command_flags.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/io/layer_commands.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char *const spray_name[] = { "dark spray", "white spray", "brighten spray", "smart erase spray" };

// A recorded unit: the history's choice when it is one of the allowed ones,
// else pixels. config.txt and the History menu give only allowed ones; this
// keeps any other (Hz for a time, a note for a size) out of the lines, as
// the replay would get no number of pixels from it and paint nothing.
static int recorded_unit(int u, int a, int b, int c)
{
	return u == UNIT_PX || u == a || u == b || u == c ? u : UNIT_PX;
}

// The value a reader gets back from "%g" of v
static float through_text(float v)
{
	char t[64];
	snprintf(t, sizeof t, "%g", v);
	return strtof(t, NULL);
}

// A size in pixels recorded in unit u: *text_value is the number to print with
// "%g" and the result the size a reader gets back from it, kept within what a
// line may give. Pixels when the unit gives no finite number on this axis.
static float recorded_size(sound_state_t *s, float px, int *u, int horizontal, int side, float *text_value)
{
	*text_value = through_text(convert_unit(NULL, UNIT_PX, *u, s, horizontal, 0, px));
	float back = convert_unit(NULL, *u, UNIT_PX, s, horizontal, 0, *text_value);
	if (!std::isfinite(back))
	{
		*u = UNIT_PX;
		*text_value = through_text(px);
		back = *text_value;
	}
	double max = POINT_SIZE_PER_SIDE * (side > 1 ? side : 1);
	if (back < 0.f)
		back = 0.f;
	if (back > max)
		back = (float) max;
	return back;
}

// The settings of the stroke being painted, as recorded at its press
static struct {
	float rad_x, rad_y, strength;
	int harm_count;
	int unit_x, unit_y;
	int erase, type;
	int head_pending;	// the stroke's first point is still to be recorded and painted
	char prev_point[96];	// the last point line recorded
} stroke;

// Formats the point line of (x, y) and reads it back the way a replay does.
// 0 when the position doesn't survive its text.
static int point_line(sound_state_t *s, float x, float y, char *line, size_t size, float *rx, float *ry)
{
	float vx = convert_unit(NULL, UNIT_PX, stroke.unit_x, s, 1, 0, x);
	if (stroke.unit_y == UNIT_NOTE)
	{
		char note[64] = "";
		convert_unit(note, UNIT_PX, UNIT_NOTE, s, 0, 1, y);
		snprintf(line, size, "%-8g\t%s%s\t", vx, note, strlen(note) < 9 ? "   " : "");
	}
	else
		snprintf(line, size, "%-8g\t%-8g\t", vx, convert_unit(NULL, UNIT_PX, stroke.unit_y, s, 0, 0, y));

	float xv;
	char word[CMD_WORD_SIZE];
	if (sscanf(line, "%g %2049s", &xv, word) != 2)
		return 0;
	*rx = convert_unit(NULL, stroke.unit_x, UNIT_PX, s, 1, 0, xv);
	return std::isfinite(*rx) && cmd_value_to_px(word, unit_name[stroke.unit_y], s, 0, ry);
}

void paint_point(unsigned char *screen, sound_state_t *s, int erase, int type, int new_click, float mouse_x, float mouse_y, float size, float strength)
{
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	if (current_pixel_layer(img) == NULL || img->display_w <= 0 || img->display_h <= 0)
		return;

	// image pixels per window pixel
	float sx = (float) (image_view.crop_w - 1) / (float) img->display_w;
	float sy = (float) (image_view.crop_h - 1) / (float) img->display_h;
	float rad_x = 1.5f * size * sx, rad_y = 1.5f * size * sy;
	if (!(rad_x >= min_rad))
		rad_x = min_rad;
	if (!(rad_y >= min_rad))
		rad_y = min_rad;

	float x, y;
	if (tools.magnet)
	{
		x = (float) tools.magnet_x;
		y = (float) tools.magnet_y;
	}
	else
	{
		const image_area_t a = image_area(SCRN_W, SCRN_H, MARGIN_Y);
		x = (float) image_view.crop_x + (mouse_x - (float) a.x) * sx;
		y = (float) image_view.crop_y + (mouse_y - (float) a.y) * sy;
	}
	erase = erase != 0;
	if (type < PAINT_DARK || type > PAINT_SMART_ERASE)
		type = stroke.type;	// an unknown tool keeps the previous spray

	// the type and the erase modifier too, not only a new click: a tool
	// changed mid-stroke without its own Draw line would replay the rest of
	// the stroke with the old spray
	if (new_click || erase != stroke.erase || type != stroke.type)
		print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "Draw %s", erase ? "erase spray" : spray_name[type]);
	stroke.erase = erase;
	stroke.type = type;

	char line[96];
	float px, py;
	if (new_click)
	{
		// the stroke paints the settings its lines give back to a replay
		int ux = recorded_unit(cmd_flags.time_unit, UNIT_PERCENT, UNIT_SEC, UNIT_PX);
		int ud = recorded_unit(cmd_flags.freq_dim_unit, UNIT_PERCENT, UNIT_ST, UNIT_PX);
		float tx, ty;
		stroke.rad_x = recorded_size(s, rad_x, &ux, 1, img->w, &tx);
		stroke.rad_y = recorded_size(s, rad_y, &ud, 0, img->h, &ty);
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Point size %g %s x %g %s", tx, unit_name[ux], ty, unit_name[ud]);

		stroke.unit_x = recorded_unit(cmd_flags.time_unit, UNIT_PERCENT, UNIT_SEC, UNIT_PX);
		stroke.unit_y = recorded_unit(cmd_flags.freq_pos_unit, UNIT_PERCENT, UNIT_HZ, UNIT_NOTE);
		// an axis with no place for the point (an empty frequency range) records pixels
		if (!point_line(s, x, y, line, sizeof line, &px, &py))
			stroke.unit_x = stroke.unit_y = UNIT_PX;
		stroke.strength = std::isfinite(strength) ? through_text(strength) : 0.f;
		int hc = tools.harmonics ? tools.spray_harmonics : 0;
		stroke.harm_count = hc < 0 ? 0 : hc > HARMONICS_MAX ? HARMONICS_MAX : hc;
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Units %s,%s\nPoint intensity %g\nHarmonics %d\nLines",
			unit_name[stroke.unit_x], unit_name[stroke.unit_y], stroke.strength, stroke.harm_count);
	}

	if (new_click)
		stroke.head_pending = 1;
	if (!point_line(s, x, y, line, sizeof line, &px, &py))
		return;
	// a position unchanged in its text paints nothing more
	if (!stroke.head_pending && strcmp(line, stroke.prev_point) == 0)
		return;
	// a full queue would drop the dab while the history kept it: neither this
	// frame, the next point then paints the way from the last one recorded
	if (paint_queue_pending() >= PAINT_QUEUE_MAX)
		return;
	print_cmd_and_run(HISTORY_INLINE_STAMP, 0, s, NULL, "%s", line);
	snprintf(stroke.prev_point, sizeof stroke.prev_point, "%s", line);

	paint_dab_t d = { screen, s, px, py, stroke.rad_x, stroke.rad_y, stroke.strength, stroke.harm_count, erase, type, stroke.head_pending };
	stroke.head_pending = 0;
	paint_point_queue(&d);
}
