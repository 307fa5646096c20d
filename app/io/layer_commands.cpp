// layer_commands.cpp: layer, operation, stroke and rectangle lines of the command language.
#include "app/io/layer_commands.h"
#include "app/io/command_reader.h"
#include "app/io/units.h"
#include "app/graphics/image_state.h"
#include "app/graphics/compositing.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/shell_seam.h"
#include "app/sound/sound_state.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/interpreter/expression.h"
#include "support/text/string.h"
#include "support/text/parse.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define W "%2049s"
#define Q "%2049[^\"]"
#define REST "%2049[^\n]"

stroke_state_t stroke_state;

void stroke_state_reset()
{
	stroke_state = {};
	stroke_state.brighten = 1;
	stroke_state.rad_x = stroke_state.rad_y = 2.f;
	stroke_state.strength = 0.25f;
	stroke_state.unit_x = stroke_state.unit_y = UNIT_PX;
}

// The state of a fresh start, before main() runs
static struct stroke_state_init_t { stroke_state_init_t() { stroke_state_reset(); } } stroke_state_init;

static char *word(int i) { return cmd_reader.word[i]; }

// The current layer, or NULL after saying that the line needs one
static layer_t *layer_for_line(cmd_line_t *c)
{
	layer_t *l = current_layer(c->img);
	if (l == NULL)
		cmd_refuse("\"%s\" acts on the current layer, and the document has no layer; ignored\n", c->line);
	return l;
}

// The current layer when it has pixels, or NULL after saying why the line can't act
static layer_t *pixel_layer_for_line(cmd_line_t *c)
{
	layer_t *l = layer_for_line(c);
	if (l && l->data == NULL)
	{
		cmd_refuse("\"%s\" acts on pixels, and the current layer \"%s\" is a separator; ignored\n", c->line, l->name ? l->name : "");
		return NULL;
	}
	return l;
}

static void set_gamma_knob(image_state_t *img)
{
	layer_t *l = current_layer(img);
	if (l)
		shell_seam.set_gamma_knob(l->gamma);
}

// Its original image goes too, not only its pixels and name: the entry is
// removed, and nothing else points to that array, which would be lost
static void free_layer(layer_t *l)
{
	free_null_2d((void ***) &l->data, 1);
	free_null_2d((void ***) &l->orig, 1);
	l->orig_w = l->orig_h = 0;
	free_null((void **) &l->name);
}

void layer_remove_current(image_state_t *img)
{
	int k = img->current;
	if (k < 0 || k >= img->count)
		return;
	free_layer(&img->layers[k]);
	memmove(&img->layers[k], &img->layers[k + 1], (size_t) (img->count - k - 1) * sizeof(layer_t));
	img->count--;
	memset(&img->layers[img->count], 0, sizeof(layer_t));
}

int blend_mode_of_name(const char *text)
{
	int mode = -1;
	for (int i = 0; i < BLEND_MODE_COUNT; i++)
		if (strncmp(text, blending_name[i], strlen(blending_name[i])) == 0)
			mode = i;
	return mode;
}

//==== Layers ====

int cmd_original_layer(cmd_line_t *c)
{
	image_state_t *img = c->img;
	long long w, h;
	// set to the original's context only once it is made: a line refused here
	// must not leave the "Base85" lines after it to fill an older original
	cmd_reader.ctx = CTX_NONE;
	if (sscanf(c->line, "Original layer image (%lld x %lld)", &w, &h) != 2)
		return 0;
	layer_t *l = layer_for_line(c);
	if (l == NULL)
		return 0;
	if (!image_size_is_valid((double) w, (double) h))
	{
		cmd_refuse("An original layer image of %lld x %lld pixels is outside the sizes allowed; unchanged\n", w, h);
		return 0;
	}
	float **orig = calloc_2d_contig_t(float, h, w);
	if (orig == NULL)
	{
		cmd_refuse("Not enough memory for an original layer image of %lld x %lld pixels; unchanged\n", w, h);
		return 0;
	}
	ks_mutex_lock(&img->image_mutex);
	free_null_2d((void ***) &l->orig, 1);
	l->orig = orig;
	l->orig_w = (int) w;
	l->orig_h = (int) h;
	ks_mutex_unlock(&img->image_mutex);
	cmd_reader.ctx = CTX_LAYER_ORIG;
	return 0;
}

int cmd_duplicate(cmd_line_t *c)
{
	image_state_t *img = c->img;
	layer_t *src = layer_for_line(c);
	if (src == NULL)
		return 0;

	// The copies are made before the table changes, so that a failure changes nothing
	float **data = NULL, **orig = NULL;
	int ok = 1;
	if (src->data)
	{
		data = (float **) copy_2d_contig((void **) src->data, img->h, img->w, sizeof(float));
		ok = data != NULL;
	}
	if (ok && src->orig)
	{
		orig = (float **) copy_2d_contig((void **) src->orig, src->orig_h, src->orig_w, sizeof(float));
		ok = orig != NULL;
	}
	if (!ok)
	{
		free_null_2d((void ***) &data, 1);
		free_null_2d((void ***) &orig, 1);
		cmd_refuse("Not enough memory to duplicate the layer \"%s\"\n", src->name ? src->name : "");
		return 0;
	}

	ks_mutex_lock(&img->image_mutex);
	layer_t copy = *src;
	if (layer_insert(img) < 0)
	{
		ks_mutex_unlock(&img->image_mutex);
		free_null_2d((void ***) &data, 1);
		free_null_2d((void ***) &orig, 1);
		return 0;
	}
	layer_t *l = &img->layers[img->current];
	*l = copy;
	l->data = data;
	l->orig = orig;
	if (orig == NULL)
		l->orig_w = l->orig_h = 0;
	if (data)
	{
		char name[32];
		img->name_counter++;
		snprintf(name, sizeof(name), "Layer %d", img->name_counter);
		l->name = make_string_copy(name);
	}
	else
		l->name = make_string_copy(copy.name ? copy.name : "");
	ks_mutex_unlock(&img->image_mutex);
	// The undo copy taken from the new current layer: without it an Undo
	// would write the pixels of the layer duplicated, or of an older edit
	// elsewhere, into the copy
	layer_to_undo(img);
	set_gamma_knob(img);
	return 0;
}

// Why the current layer can't be merged into the one below; NULL when it can.
// A merge or a delete that can't be done says why (cmd_refuse, which the
// console puts on the status line) rather than doing nothing silently: a
// menu entry that seems to do nothing leaves the user guessing.
static const char *merge_down_refusal(image_state_t *img)
{
	if (img->composite == NULL || img->layers == NULL || img->current < 0 || img->current >= img->count)
		return "the document has no layer";
	if (img->current == 0)
		return "the current layer has no layer below it";
	if (img->layers[img->current].data == NULL)
		return "the current layer is a separator";
	if (img->layers[img->current - 1].data == NULL)
		return "the layer below is a separator";
	return NULL;
}

int cmd_merge(cmd_line_t *c)
{
	image_state_t *img = c->img;
	if (sscanf(c->line, W " " REST, word(0), word(1)) != 2)
		return 0;

	if (strcmp(word(1), "down layer") == 0)
	{
		ks_mutex_lock(&img->image_mutex);
		const char *why = merge_down_refusal(img);
		if (why == NULL)
		{
			merge_two_layers(img);
			layer_remove_current(img);
			img->current--;
		}
		ks_mutex_unlock(&img->image_mutex);
		if (why == NULL)
		{
			// The undo copy taken from the merged layer, now current: without it
			// an Undo would write the removed layer's pixels into it
			layer_to_undo(img);
			set_gamma_knob(img);
		}
		else
			cmd_refuse("\"Merge down layer\" not done: %s\n", why);
	}

	if (strcmp(word(1), "all to new layer") == 0)
	{
		if (img->composite == NULL || img->layers == NULL)
		{
			cmd_refuse("\"Merge all to new layer\" needs an image (a \"Dimensions\" line); no layer added\n");
			return 0;
		}
		if (img->needs_processing)
			process_layers(c->s);
		ks_mutex_lock(&img->image_mutex);
		if (img->count >= LAYER_MAX || img->composite == NULL)
		{
			ks_mutex_unlock(&img->image_mutex);
			cmd_refuse("The document already has %d layers, the most it can hold; no layer added\n", LAYER_MAX);
			return 0;
		}
		float **data = (float **) copy_2d_contig((void **) img->composite, img->h, img->w, sizeof(float));
		if (data == NULL)
		{
			ks_mutex_unlock(&img->image_mutex);
			cmd_refuse("Not enough memory for a merged layer of %d x %d pixels\n", img->w, img->h);
			return 0;
		}
		img->current = img->count;
		img->count++;
		layer_t *l = &img->layers[img->current];
		memset(l, 0, sizeof(layer_t));
		l->data = data;
		layer_defaults(img);
		img->name_counter++;
		char name[32];
		snprintf(name, sizeof(name), "Layer %d", img->name_counter);
		l->name = make_string_copy(name);
		ks_mutex_unlock(&img->image_mutex);
		// The undo copy taken from the merged layer, now current: without it
		// an Undo would write the previous layer's pixels into it
		layer_to_undo(img);
		set_gamma_knob(img);
	}
	return 0;
}

int cmd_delete(cmd_line_t *c)
{
	image_state_t *img = c->img;
	ks_mutex_lock(&img->image_mutex);
	int have = img->composite && img->layers && img->current >= 0 && img->current < img->count;
	int ok = have && img->count >= 2;
	if (ok)
	{
		int was_top = img->current == img->count - 1;
		layer_remove_current(img);
		if (was_top)
			img->current--;
	}
	ks_mutex_unlock(&img->image_mutex);
	if (ok)
	{
		// The undo copy taken from the layer now current: without it an Undo
		// would write the deleted layer's pixels into it
		layer_to_undo(img);
		set_gamma_knob(img);
	}
	else
		cmd_refuse("\"%s\" not done: %s\n", c->line, have ? "the last layer of a document stays" : "the document has no layer");
	return 0;
}

int cmd_blending(cmd_line_t *c)
{
	image_state_t *img = c->img;
	if (sscanf(c->line, "Blending " REST, word(1)) != 1)
		return 0;
	layer_t *l = layer_for_line(c);
	if (l == NULL)
		return 0;
	int mode = blend_mode_of_name(word(1));
	if (mode < 0)
	{
		cmd_refuse("Blending mode \"%s\" unknown for layer \"%s\"\n", word(1), l->name ? l->name : "");
		return 0;
	}
	ks_mutex_lock(&img->image_mutex);
	l->mode = mode;
	ks_mutex_unlock(&img->image_mutex);
	return 0;
}

int cmd_gamma(cmd_line_t *c)
{
	image_state_t *img = c->img;
	float g;
	if (sscanf(c->line, "Gamma %g", &g) != 1)
		return 0;
	layer_t *l = layer_for_line(c);
	if (l == NULL)
		return 0;
	// the next line divides by this gamma: 0 or NaN would make every later
	// change infinite; the Gamma knob turns from 1/16 to 16
	if (!(g >= GAMMA_LINE_MIN && g <= GAMMA_LINE_MAX))
	{
		cmd_refuse("A gamma of %g is outside the range allowed (%g to %g, as the Gamma knob); the layer is unchanged\n", g, GAMMA_LINE_MIN, GAMMA_LINE_MAX);
		return 0;
	}
	stroke_state.old_gamma = l->gamma;
	l->gamma = g;
	layer_to_undo(img);
	if (l->data)
		gamma_layer(img, l->data, l->data, g / stroke_state.old_gamma);
	return 0;
}

// Rounds a pixel position to an int, far from overflow
static int round_px(float v)
{
	double r = nearbyint((double) v);
	if (r > 1e9)
		r = 1e9;
	if (r < -1e9)
		r = -1e9;
	return (int) r;
}

int cmd_central(cmd_line_t *c)
{
	image_state_t *img = c->img;
	float x, y;
	if (sscanf(c->line, "Central convolution point " W " " W " , " W " " W, word(1), word(2), word(3), word(4)) != 4)
		return 0;
	layer_t *l = layer_for_line(c);
	if (l == NULL)
		return 0;
	if (!cmd_value_to_px(word(1), word(2), c->s, 1, &x) || !cmd_value_to_px(word(3), word(4), c->s, 0, &y))
		return 0;
	ks_mutex_lock(&img->image_mutex);
	l->centre_x = round_px(x);
	l->centre_y = round_px(y);
	l->centre_set = 1;
	ks_mutex_unlock(&img->image_mutex);
	// An undo copy of this layer, as the tool that sets the point takes at its
	// press: without it an Undo after a replayed point would write the pixels
	// of the layer last edited into this one
	layer_to_undo(img);
	return 0;
}

int cmd_operation(cmd_line_t *c)
{
	image_state_t *img = c->img;
	if (layer_for_line(c) == NULL)
		return 0;
	cmd_reader.ctx = CTX_LAYER;
	if (sscanf(c->line, W " " REST, word(0), word(1)) != 2)
		return 0;
	layer_to_undo(img);
	int op = 0;
	while (op < OP_COUNT && strcmp(word(1), layer_operation_name[op]) != 0)
		op++;
	if (op == OP_COUNT)
	{
		cmd_refuse("Operation \"%s\" unknown; the layer is unchanged\n", word(1));
		return 0;
	}
	if (pixel_layer_for_line(c) == NULL)
		return 0;
	// archives up to version 1.1 called brown noise pink
	int run = op == OP_FILL_PINK && cmd_reader.doc_version <= 1.1f ? OP_FILL_BROWN : op;
	// the line is in the history already, or being replayed from it
	layer_operation(c->s, run);
	return 0;
}

// A plain number and its unit to pixels on one axis; NaN when either is not understood
static float plain_to_px(float v, const char *unit, sound_state_t *s, int horizontal)
{
	return convert_unit(NULL, identify_unit(unit), UNIT_PX, s, horizontal, 0, v);
}

int cmd_move(cmd_line_t *c)
{
	image_state_t *img = c->img;
	cmd_reader.ctx = CTX_LAYER;
	if (sscanf(c->line, W " " W " " REST, word(0), word(1), word(2)) != 3 || strcmp(word(1), "layer") != 0)
		return 0;
	if (layer_for_line(c) == NULL)
		return 0;

	if (strcmp(word(2), "up") == 0 || strcmp(word(2), "down") == 0)
	{
		if (!layer_move(img, word(2)[0] == 'u' ? 1 : -1))
			cmd_refuse("\"%s\" not done: the current layer is already at the %s\n", c->line, word(2)[0] == 'u' ? "top" : "bottom");
		return 0;
	}

	if (word(2)[0] == '+' || word(2)[0] == '-')
	{
		float dxv, dyv;
		if (sscanf(c->line, "Move layer %g " W " x %g " W, &dxv, word(3), &dyv, word(4)) != 4)
		{
			// a time shift written as the time scale writes it: "Move layer +1\"500 sec x +0 px"
			char t[CMD_WORD_SIZE];
			if (sscanf(c->line, "Move layer " W " " W " x %g " W, t, word(3), &dyv, word(4)) != 4
				|| strcmp(word(3), unit_name[UNIT_SEC]) != 0)
				return 0;
			const double shift = parse_time_text(t);
			if (!std::isfinite(shift))
				return 0;
			dxv = (float) shift;
		}
		if (pixel_layer_for_line(c) == NULL)
			return 0;
		float dx = plain_to_px(dxv, word(3), c->s, 1), dy = plain_to_px(dyv, word(4), c->s, 0);
		if (!std::isfinite(dx) || !std::isfinite(dy) || fabsf(dx) > 1e9f || fabsf(dy) > 1e9f)
		{
			cmd_refuse("The move \"%s\" is not a move by a number of pixels; the layer is unchanged\n", c->line);
			return 0;
		}
		// archives before 1.1 counted rows upwards
		if (cmd_reader.doc_version > 1.0f)
			dy = -dy;
		layer_to_undo(img);
		move_tool_layer_abs(c->s, (int) dx, (int) dy);
		img->refresh.fetch_or(1);
	}
	return 0;
}

int cmd_turn(cmd_line_t *c)
{
	image_state_t *img = c->img;
	if (sscanf(c->line, "Turn layer " W, word(1)) != 1)
		return 0;
	layer_t *l = layer_for_line(c);
	if (l == NULL)
		return 0;
	int off = -1;
	if (strcmp(word(1), "on") == 0)
		off = 0;
	if (strcmp(word(1), "off") == 0)
		off = 1;
	if (off < 0)
		return 0;
	ks_mutex_lock(&img->image_mutex);
	l->off = off;
	ks_mutex_unlock(&img->image_mutex);
	img->refresh.fetch_or(1);
	return 0;
}

int cmd_multiply(cmd_line_t *c)
{
	image_state_t *img = c->img;
	float f;
	cmd_reader.ctx = CTX_LAYER;
	if (sscanf(c->line, "Multiply layer by %g", &f) != 1)
		return 0;
	layer_t *l = pixel_layer_for_line(c);
	if (l == NULL)
		return 0;
	// the Layer intensity knob multiplies by 10^(dB / 20) for -60 to +60 dB
	if (!(f >= 0.f && f <= MULTIPLY_LINE_MAX))
	{
		cmd_refuse("The layer cannot be multiplied by %g: the factor must be from 0 to %g (+60 dB, as the Layer intensity knob); unchanged\n", f, MULTIPLY_LINE_MAX);
		return 0;
	}
	layer_to_undo(img);
	if (l->data)
		intensitify_layer(img, l->data, l->data, f);
	img->refresh.fetch_or(1);
	return 0;
}

int cmd_rename(cmd_line_t *c)
{
	image_state_t *img = c->img;
	if (sscanf(c->line, "Rename layer \"" Q "\"", word(1)) != 1)
		return 0;
	layer_t *l = layer_for_line(c);
	if (l == NULL)
		return 0;
	// the name is written back on its own "New layer" or "New separator" line
	cut_utf8_text(word(1), l->data ? LAYER_NAME_MAX : SEPARATOR_NAME_MAX);
	char *name = make_string_copy(word(1));
	ks_mutex_lock(&img->image_mutex);
	free(l->name);
	l->name = name;
	ks_mutex_unlock(&img->image_mutex);
	return 0;
}

//==== Strokes and rectangles ====

int cmd_draw(cmd_line_t *c)
{
	stroke_state_t *st = &stroke_state;
	if (sscanf(c->line, "Draw " REST, word(1)) == 1)
	{
		const char *t = word(1);
		const char *spray[] = { "dark spray", "white spray", "brighten spray", "smart erase spray" };
		if (strcmp(t, "rectangle") == 0)
		{
			cmd_reader.ctx = CTX_RECTANGLE;
			st->rect_start_set = st->rect_end_set = st->rect_int_set = 0;
		}
		if (strcmp(t, "erase spray") == 0)
		{
			cmd_reader.ctx = CTX_SPRAY;
			st->erase = 1;
		}
		for (int i = 0; i < 4; i++)
			if (strcmp(t, spray[i]) == 0)
			{
				cmd_reader.ctx = CTX_SPRAY;
				st->erase = 0;
				st->brighten = i;
			}
	}
	// the whole stroke is undone as one step: a stroke begins with its
	// settings; a "Draw" line followed straight by a point changed the spray
	// within the stroke, whose undo copy was taken at its start
	const char *n = c->next_line;
	int within_stroke = n && ((n[0] >= '0' && n[0] <= '9') || n[0] == '-' || n[0] == '.' || n[0] == '+');
	if (cmd_reader.ctx == CTX_SPRAY && !within_stroke)
		layer_to_undo(c->img);
	return 1;
}

int cmd_intensity(cmd_line_t *c)
{
	if (cmd_reader.ctx != CTX_RECTANGLE || sscanf(c->line, "Intensity " W, word(1)) != 1)
		return 0;
	double v = strcmp(word(1), "1.#INF") == 0 ? 100000. : ksip_expression_interp_double(word(1), NULL);
	if (!std::isfinite(v))
	{
		cmd_refuse("The rectangle intensity \"%s\" is not a number; unchanged\n", word(1));
		return 0;
	}
	stroke_state.strength = (float) v;
	stroke_state.rect_int_set = 1;
	return 0;
}

int cmd_rectangle(cmd_line_t *c)
{
	stroke_state_t *st = &stroke_state;
	if (cmd_reader.ctx != CTX_RECTANGLE || sscanf(c->line, W " " W, word(0), word(1)) != 2)
		return 0;
	int start = strcmp(word(1), "start") == 0, end = strcmp(word(1), "end") == 0;
	if (!start && !end)
		return 0;
	const char *pattern = start ? "Rectangle start " W " " W " x " W " " W : "Rectangle end " W " " W " x " W " " W;
	float x, y;
	if (sscanf(c->line, pattern, word(1), word(2), word(3), word(4)) != 4)
		return 0;
	if (!cmd_value_to_px(word(1), word(2), c->s, 1, &x) || !cmd_value_to_px(word(3), word(4), c->s, 0, &y))
		return 0;
	if (start)
	{
		st->ox = round_px(x);
		st->oy = round_px(y);
		st->rect_start_set = 1;
	}
	else
	{
		st->rx = round_px(x);
		st->ry = round_px(y);
		st->rect_end_set = 1;
	}
	return 0;
}

// A radius read from a line, limited to what a tool can record on that side
static int radius_in_range(float *r, int side)
{
	if (!std::isfinite(*r))
		return 0;
	double max = POINT_SIZE_PER_SIDE * (side > 1 ? side : 1);
	if (*r < 0.f)
		*r = 0.f;
	if (*r > max)
		*r = (float) max;
	return 1;
}

int cmd_point(cmd_line_t *c)
{
	stroke_state_t *st = &stroke_state;
	if (cmd_reader.ctx != CTX_SPRAY)
		return 0;
	if (sscanf(c->line, W " " W, word(0), word(1)) != 2)
		return 1;
	if (strcmp(word(1), "size") == 0)
	{
		float a, b;
		if (sscanf(c->line, "Point size %g " W " x %g " W, &a, word(2), &b, word(3)) == 4)
		{
			float rx = plain_to_px(a, word(2), c->s, 1), ry = plain_to_px(b, word(3), c->s, 0);
			if (radius_in_range(&rx, c->img->w) && radius_in_range(&ry, c->img->h))
			{
				st->rad_x = rx;
				st->rad_y = ry;
			}
			else
				cmd_refuse("The point size \"%s\" is not a size in pixels; unchanged\n", c->line);
		}
	}
	if (strcmp(word(1), "intensity") == 0)
	{
		float v;
		if (sscanf(c->line, "Point intensity %g", &v) == 1)
		{
			if (std::isfinite(v))
				st->strength = v;
			else
				cmd_refuse("The point intensity %g is not a number; unchanged\n", v);
		}
	}
	return 1;
}

int cmd_units(cmd_line_t *c)
{
	if (cmd_reader.ctx != CTX_SPRAY)
		return 0;
	if (sscanf(c->line, "Units %2049[^, ],%2049s", word(1), word(2)) == 2)
	{
		stroke_state.unit_x = identify_unit(word(1));
		stroke_state.unit_y = identify_unit(word(2));
	}
	return 1;
}

int cmd_harmonics(cmd_line_t *c)
{
	if (cmd_reader.ctx != CTX_SPRAY)
		return 0;
	long long n;
	if (sscanf(c->line, "Harmonics %lld", &n) == 1)
	{
		// each harmonic is one more dab per point: an unbounded count would stall painting
		if (n < 0)
			n = 0;
		if (n > HARMONICS_MAX)
			n = HARMONICS_MAX;
		stroke_state.harm_count = (int) n;
	}
	return 1;
}

int cmd_lines(cmd_line_t *)
{
	if (cmd_reader.ctx != CTX_SPRAY)
		return 0;
	stroke_state.new_click = 0;
	return 1;
}

void stroke_line_after_table(cmd_line_t *c)
{
	stroke_state_t *st = &stroke_state;
	if (cmd_reader.ctx == CTX_RECTANGLE && st->rect_start_set && st->rect_end_set && st->rect_int_set)
	{
		layer_to_undo(c->img);
		paint_rect_abs(c->img->screen, c->s, st->rx, st->ry, st->ox, st->oy, st->strength);
		st->rect_start_set = st->rect_end_set = st->rect_int_set = 0;
		c->img->refresh.fetch_or(1);
	}

	if (cmd_reader.ctx != CTX_SPRAY)
		return;
	float xv, t;
	if (sscanf(c->line, "%g " W, &xv, word(1)) != 2)
		return;
	if (sscanf(c->line, "%*g %*s T+%gs", &t) == 1)
		st->time_off = t;
	float x = plain_to_px(xv, st->unit_x >= 0 && st->unit_x < UNIT_COUNT ? unit_name[st->unit_x] : "", c->s, 1);
	float y;
	const char *uy = st->unit_y >= 0 && st->unit_y < UNIT_COUNT ? unit_name[st->unit_y] : "";
	if (!std::isfinite(x) || !cmd_value_to_px(word(1), uy, c->s, 0, &y))
	{
		cmd_refuse("The point \"%s\" is not a position in the image; not painted\n", c->line);
		return;
	}
	st->x = x;
	st->y = y;
	paint_point_abs(c->img->screen, c->s, st->harm_count, st->erase, st->brighten, !st->new_click,
		x, y, st->rad_x, st->rad_y, st->strength);
	st->new_click = 1;
	c->img->refresh.fetch_or(1);
}
