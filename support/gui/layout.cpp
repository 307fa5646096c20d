/*
 * Turns the text lines of a GUI layout into arrays of values and elements and writes them back as
 * text. make_gui_layout parses a zeroed layout on its first call and offers it to the registry on
 * later ones. Lines are taken in order: an elem line picks a slot, a type line makes its control
 * data and the following lines fill it, so cur_elem_id carries state from line to line. The
 * registry is a global list that a reset empties and that layouts enter again in the frames right
 * after.
 */
#include "support/gui/layout.h"
#include "support/gui/knob.h"
#include "support/gui/textedit.h"
#include "support/gui/selectmenu.h"
#include "support/graphics/framebuffer.h"
#include "support/memory/alloc.h"
#include "support/text/parse.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

layout_reg_t layout_reg;

// The order must match the layout_type enum, because the parser and the writer use the index as
// the type number: "knob" stands at 7, the value of layout_type_knob.
const char *const layout_elem_type_name[layout_type_count] = {
	"(null)", "none", "label", "rect", "button", "checkbox", "radio", "knob", "textedit", "selmenu"
};

// Labels and knob texts come from layout text that users edit: keep their
// allocations within reason
#define LAYOUT_MAX_LABEL_ALLOC (16 << 20)

// Walks the format by hand and counts the conversions that end in a floating-point letter; another
// letter ends the walk with 0. "%5.1f dB" has one conversion and passes, "%d" fails on its letter,
// and "100%%" fails at the end because it prints no number.
int knob_format_is_safe(const char *fmt)
{
	if (fmt == NULL)
		return 0;
	int conversions = 0;
	for (const char *p = fmt; *p; p++)
	{
		if (*p != '%')
			continue;
		p++;
		if (*p == '%')
			continue;
		// The test of *p comes first because strchr also finds the NUL that ends its set, so
		// without it the loop would run past the end of fmt.
		while (*p && strchr("-+ #0'", *p))
			p++;
		while (*p >= '0' && *p <= '9')	// a '*' width would read an int that isn't passed
			p++;
		if (*p == '.')
		{
			p++;
			while (*p >= '0' && *p <= '9')
				p++;
		}
		if (*p == 'l' || *p == 'L')
			p++;
		if (*p == 0 || strchr("eEfFgGaA", *p) == NULL)
			return 0;
		conversions++;
	}
	return conversions == 1;
}

// Frees the control data of an element as its type says, leaving data NULL
static void free_layout_elem_data(layout_elem_t *e)
{
	if (e->data == NULL)
		return;
	// The type decides how data is read and freed, so it must still be the type the data was made
	// for; make_elem_data puts the old type back for this call.
	if (e->type == layout_type_textedit)
		textedit_free((textedit_t *) e->data);
	else if (e->type == layout_type_knob)
	{
		// main_label isn't freed here: it points at the element's own label, which
		// free_layout_elem frees.
		knob_t *k = (knob_t *) e->data;
		free(k->fmt_str);
		free(k->unit_label);
		textedit_free(&k->edit);
	}
	free_null(&e->data);
}

void free_layout_elem(layout_elem_t *e)
{
	if (e == NULL)
		return;
	free_layout_elem_data(e);
	free(e->label);
	memset(e, 0, sizeof(*e));
}

void free_gui_layout(gui_layout_t *layout)
{
	if (layout == NULL)
		return;
	for (size_t i = 0; i < layout->elem_as; i++)
		free_layout_elem(&layout->elem[i]);
	free(layout->elem);
	free(layout->value);
	memset(layout, 0, sizeof(*layout));
}

// The element that element lines apply to, NULL when none was started
static layout_elem_t *current_elem(gui_layout_t *layout)
{
	// cur_elem_id is 0 in a zeroed layout, so it is the type test that catches an element line
	// coming before any elem line, and also one that follows the dropping of its element.
	int id = layout->cur_elem_id;
	if (id < 0 || (size_t) id >= layout->elem_as || layout->elem[id].type == 0)
		return NULL;
	return &layout->elem[id];
}

// Copies s into the element's label buffer, growing it exactly, and keeps a
// knob's main label pointing at it
static void set_elem_label(layout_elem_t *e, const char *s)
{
	size_t len = strlen(s);
	if (len >= LAYOUT_MAX_LABEL_ALLOC)
		len = LAYOUT_MAX_LABEL_ALLOC - 1;
	e->label_as = alloc_enough2((void **) &e->label, len + 1, e->label_as, 1, 1.);
	if (e->label == NULL)
		return;
	if (len >= e->label_as)	// the growth failed: keep what fits
		len = e->label_as - 1;
	memcpy(e->label, s, len);
	e->label[len] = 0;
	// Growing can move the buffer, and a knob that kept the former address would read freed
	// memory.
	if (e->type == layout_type_knob && e->data)
		((knob_t *) e->data)->main_label = e->label;
}

// Makes the control data of the element's type (after freeing what it had:
// a second type line must not leak or misread the old record)
static void make_elem_data(layout_elem_t *e, int old_type)
{
	int new_type = e->type;
	e->type = old_type;
	free_layout_elem_data(e);
	e->type = new_type;

	if (new_type == layout_type_selmenu)
		e->data = calloc(1, sizeof(ctrl_selectmenu_state_t));
	else if (new_type == layout_type_textedit)
	{
		textedit_t *te = (textedit_t *) calloc(1, sizeof(textedit_t));
		if (te)
			te->max_scale = 1e30;
		e->data = te;
	}
	else if (new_type == layout_type_knob)
	{
		knob_t *k = (knob_t *) calloc(1, sizeof(knob_t));
		if (k)
		{
			// The label line may come before or after the type line: a label that exists already
			// is taken here, and set_elem_label updates the pointer for a later one.
			k->main_label = e->label;
			k->knob_func = knobf_linear;
			k->min = 0.;
			k->max = 1.;
			k->default_value = 0.;
			k->edit.max_scale = 1e30;
		}
		e->data = k;
	}
}

// Reads one dozenal number at s; *s_after past it
static double read_doz(const char *s, const char **s_after)
{
	double v = 0.;
	*s_after = string_parse_fractional_12(s, &v);
	return v;
}

// Reads x, then y when text other than blanks remains (else y = x, or 0 with zero_y)
static xy_t read_doz_pair(const char *s, int zero_y, int *has_y)
{
	// "1;3" alone gives (1.25, 1.25), or (1.25, 0) with zero_y; "1;3 0;6" gives (1.25, 0.5). has_y
	// tells the two forms apart and may be NULL.
	const char *p;
	xy_t v;
	v.x = read_doz(s, &p);
	if (has_y)
		*has_y = 0;
	if (*p)
	{
		v.y = read_doz(p, &p);
		if (has_y)
			*has_y = 1;
	}
	else
		v.y = zero_y ? 0. : v.x;
	return v;
}

// Reads "min default max function rest" shared by knob lines and knob data
// strings; returns the scanf item count, rest points after the name and its blanks
static int read_knob_numbers(const char *s, double *min, double *def, double *max, char *func_name, const char **rest)
{
	// %n isn't counted in the result and is stored only when the scan gets past the name. "0 0.5 1
	// linear %.1f" returns 4 with rest at "%.1f"; "0 0.5 1" returns 3, n stays -1 and rest is the
	// empty end of the string.
	int n = -1;
	func_name[0] = 0;
	int ret = sscanf(s, "%lg %lg %lg %31s %n", min, def, max, func_name, &n);
	*rest = n >= 0 ? s + n : s + strlen(s);
	return ret;
}

// The three range checks of knob settings: the reason they are refused, NULL when they are fine
static const char *knob_range_fault(double min, double def, double max, knob_func_t f)
{
	// The negated form refuses a NaN limit as well as min equal to max.
	if (!(min < max))
		return "The maximum value of a knob cannot be lower than the minimum";
	if (def < min || def > max)
		return "The default value of a knob cannot be outside of the [min , max] range";
	if (f == knobf_log && !(min > 0.))
		return "When the knob function is logarithmic no value can be 0 or lower";
	return NULL;
}

// A knob format from layout text, or "%.2f" when it's empty or could make printf read arguments it hasn't got
static char *knob_format_copy(const char *rest, int *fmt_set, int line)
{
	*fmt_set = 0;
	if (rest[0] == 0)
		return make_string_copy("%.2f");
	if (knob_format_is_safe(rest) == 0)
	{
		wrfprintf(stderr, "The knob format '%s' must print one number and nothing else, '%%.2f' is used instead (line %d)\n", rest, line);
		return make_string_copy("%.2f");
	}
	*fmt_set = 1;
	return make_string_copy(rest);
}

// Parses one line; 0 when the parse must stop
static int parse_layout_line(gui_layout_t *layout, const char *line, int il)
{
	// The first word picks the command. Empty lines and unknown words return 1 and are passed
	// over; 0 comes from an elem line that yields no slot, a knob line with missing or refused
	// settings, or a knob command on an element without knob data.
	char word[128];
	int n = -1;
	if (sscanf(line, "%127s %n", word, &n) < 1)
		return 1;
	const char *rest = n >= 0 ? line + n : line + strlen(line);

	if (strcmp(word, "v") == 0)
	{
		int id, nv = -1;
		if (sscanf(line, "v %d %n", &id, &nv) < 1 || nv < 0)
			return 1;
		if (id < 0 || id > LAYOUT_MAX_ID)
			return 1;
		if (id >= layout->value_as)
		{
			size_t as = alloc_enough2((void **) &layout->value, id + 1, layout->value_as, sizeof(layout_value_t), 1.5);
			layout->value_as = (int) as;
			if (id >= layout->value_as)
				return 1;
		}
		layout_value_t *v = &layout->value[id];
		memset(v, 0, sizeof(*v));
		xy_t p = read_doz_pair(line + nv, 0, &v->has_y);
		v->x = p.x;
		v->y = p.y;
		v->set = 1;
		return 1;
	}

	if (strcmp(word, "elem") == 0)
	{
		int id;
		if (sscanf(line, "elem %d", &id) < 1)
		{
			wrfprintf(stderr, "No valid element ID in line %d: \"%s\"\n", il, line);
			return 0;
		}
		if (id < 0 || id > LAYOUT_MAX_ID)
		{
			wrfprintf(stderr, "ID %d is out of the valid [0 , 1000000] range in line %d: \"%s\"\n", id, il, line);
			return 0;
		}
		if ((size_t) id >= layout->elem_as)
		{
			layout->elem_as = alloc_enough2((void **) &layout->elem, id + 1, layout->elem_as, sizeof(layout_elem_t), 1.5);
			if ((size_t) id >= layout->elem_as)
				return 0;
		}
		layout->cur_elem_id = id;
		layout_elem_t *e = &layout->elem[id];
		// An elem line for an ID in use starts that element afresh, without its old label and
		// data. The freeing reads the slot's pointers, so slots added by growth have to be zeroed.
		free_layout_elem(e);
		e->type = layout_type_none;
		e->colour = gui_col_def;
		e->link_id = -1;
		e->link_anchor = xy(NAN, NAN);
		e->pos_vid = e->dim_vid = -1;
		return 1;
	}

	static const char *const elem_words[] = { "type", "label", "label_alloc", "pos", "dim", "off", "link_pos_id", "knob", "knob_unit", "knob_arg" };
	int is_elem_word = 0;
	for (const char *w : elem_words)
		if (strcmp(word, w) == 0)
			is_elem_word = 1;
	if (is_elem_word == 0)
		return 1;

	layout_elem_t *e = current_elem(layout);
	if (e == NULL)
	{
		wrfprintf(stderr, "No element for '%s' to apply to in line %d: \"%s\"; an elem line must come first\n", word, il, line);
		return 1;
	}
	knob_t *knob = e->type == layout_type_knob ? (knob_t *) e->data : NULL;

	if (strcmp(word, "type") == 0)
	{
		// The name alone: blanks after it don't make it another name
		size_t len = strlen(rest);
		while (len && (rest[len - 1] == ' ' || rest[len - 1] == '\t' || rest[len - 1] == '\r' || rest[len - 1] == '\n'))
			len--;
		int old_type = e->type, matched = 0;
		// Length and text must both match, so a prefix such as "rad" isn't taken for "radio".
		for (int i = 0; i < layout_type_count; i++)
			if (strlen(layout_elem_type_name[i]) == len && strncmp(rest, layout_elem_type_name[i], len) == 0)
			{
				e->type = i;
				matched = 1;
				break;
			}
		if (matched == 0 || e->type == 0)
			wrfprintf(stderr, "No valid element type in line %d: \"%s\"\n", il, line);
		if (e->type == 0)
		{
			// A free slot holds nothing: the element is dropped whole
			e->type = old_type;
			free_layout_elem(e);
			return 1;
		}
		make_elem_data(e, old_type);
		return 1;
	}

	if (strcmp(word, "label_alloc") == 0)
	{
		int count;
		if (sscanf(line, "label_alloc %d", &count) < 1 || count < 0)
		{
			wrfprintf(stderr, "No valid label allocation size in line %d: \"%s\"\n", il, line);
			return 1;
		}
		if (count >= LAYOUT_MAX_LABEL_ALLOC)
		{
			wrfprintf(stderr, "The label allocation size %d is too large in line %d: \"%s\"\n", count, il, line);
			return 1;
		}
		int was_null = e->label == NULL;
		e->label_as = alloc_enough2((void **) &e->label, (size_t) count + 1, e->label_as, 1, 1.);
		if (was_null && e->label)
			e->label[0] = 0;
		e->label_alloc_set = 1;
		if (knob)
			knob->main_label = e->label;
		return 1;
	}

	if (strcmp(word, "label") == 0)
	{
		set_elem_label(e, rest);
		e->label_set = 1;
		if (e->type == layout_type_textedit && e->data)
		{
			// A text edit starts with the label as its content and the cursor at its end: "OK"
			// gives alloc 3 and cursor 2. The record exists only after the type line, so a label
			// line before that doesn't reach it.
			textedit_t *te = (textedit_t *) e->data;
			textedit_free(te);
			te->max_scale = 1e30;
			te->string = make_string_copy(rest);
			if (te->string)
			{
				te->alloc = strlen(te->string) + 1;
				te->cursor = (int) te->alloc - 1;
			}
		}
		return 1;
	}

	if (strcmp(word, "pos") == 0)
	{
		// "pos v5" stores value ID 5 in place of coordinates. With numbers a missing y is 0 here,
		// while dim and off repeat x.
		if (rest[0] == 'v')
			sscanf(rest, "v%d", &e->pos_vid);
		else
			e->pos = read_doz_pair(rest, 1, NULL);
		return 1;
	}

	if (strcmp(word, "dim") == 0)
	{
		if (rest[0] == 'v')
			sscanf(rest, "v%d", &e->dim_vid);
		else
			e->dim = read_doz_pair(rest, 0, NULL);
		return 1;
	}

	if (strcmp(word, "off") == 0)
	{
		e->off = read_doz_pair(rest, 0, NULL);
		return 1;
	}

	if (strcmp(word, "link_pos_id") == 0)
	{
		// "link_pos_id 12.rt" gives link_id 12 and the anchor (1, 1), the top right corner of
		// element 12; "12.cb" gives (0.5, 0), the middle of its lower edge. Without two letters
		// both axes stay NaN, and an unknown letter leaves NaN on its own axis.
		memset(e->link_letters, 0, sizeof(e->link_letters));
		int id = e->link_id;
		if (sscanf(line, "link_pos_id %d.%2s", &id, e->link_letters) < 1)
			wrfprintf(stderr, "No ID provided for link_pos_id in line %d: \"%s\"\n", il, line);
		else
			e->link_id = id;
		e->link_anchor = xy(NAN, NAN);
		if (e->link_letters[0] && e->link_letters[1])
		{
			char lx = e->link_letters[0], ly = e->link_letters[1];
			if (lx == '0' || lx == 'l') e->link_anchor.x = 0.;
			if (lx == 'c' || lx == 'm') e->link_anchor.x = 0.5;
			if (lx == '1' || lx == 'r') e->link_anchor.x = 1.;
			if (ly == '0' || ly == 'b') e->link_anchor.y = 0.;
			if (ly == 'c' || ly == 'm') e->link_anchor.y = 0.5;
			if (ly == '1' || ly == 't') e->link_anchor.y = 1.;
		}
		return 1;
	}

	// The knob lines
	if (knob == NULL)
	{
		wrfprintf(stderr, "Knob element data should have been initialised by a 'type knob' command before line %d: \"%s\"\n", il, line);
		return 0;
	}

	if (strcmp(word, "knob") == 0)
	{
		double min, def, max;
		char fname[32];
		const char *fmt;
		if (read_knob_numbers(rest, &min, &def, &max, fname, &fmt) < 4)
		{
			wrfprintf(stderr, "The 'knob' command needs at least the first 4 arguments: '<min> <default> <max> <function (linear|log|recip)> (<format string>)' at line %d: \"%s\"\n", il, line);
			return 0;
		}
		knob->min = min;
		knob->default_value = def;
		knob->max = max;
		knob_func_t f = knob_func_name_to_ptr(fname);
		if (f == NULL)
		{
			wrfprintf(stderr, "The knob function name '%s' isn't valid in line %d: \"%s\"\n", fname, il, line);
			return 0;
		}
		knob->knob_func = f;
		const char *fault = knob_range_fault(min, def, max, f);
		if (fault)
		{
			wrfprintf(stderr, "%s in line %d: \"%s\"\n", fault, il, line);
			return 0;
		}
		free(knob->fmt_str);
		knob->fmt_str = knob_format_copy(fmt, &e->fmt_set, il);
		return 1;
	}

	if (strcmp(word, "knob_unit") == 0)
	{
		free_null((void **) &knob->unit_label);
		if (rest[0])
			knob->unit_label = make_string_copy_len(rest, LAYOUT_MAX_LABEL_ALLOC);
		return 1;
	}

	if (strcmp(word, "knob_arg") == 0)
	{
		double a[4];
		// sscanf returns a negative count when the line ends before the first number, which is
		// taken as no arguments. Arguments beyond count keep their values, and arg_count tells the
		// writer how many to write.
		int count = sscanf(line, "knob_arg %lg %lg %lg %lg", &a[0], &a[1], &a[2], &a[3]);
		if (count < 0)
			count = 0;
		for (int i = 0; i < count; i++)
			knob->arg[i] = a[i];
		knob->arg_count = count;
		return 1;
	}
	return 1;
}

void make_gui_layout(gui_layout_t *layout, const char *const *lines, int count, const char *name)
{
	if (layout == NULL)
		return;
	if (layout->init)
	{
		gui_layout_registry_add(layout, name);
		return;
	}
	// Set before parsing, so a layout whose lines stop the parse isn't parsed and reported again
	// in every frame.
	layout->init = 1;
	layout->sel_id = -1;
	gui_layout_parse_lines(layout, lines, count);
}

int gui_layout_parse_lines(gui_layout_t *layout, const char *const *lines, int count)
{
	if (layout == NULL || lines == NULL)
		return 0;
	// Adds to what the layout holds: elements from earlier lines and calls stay, even when a line
	// stops the parse. NULL lines are skipped, and il, counted from 0, is the line number in the
	// messages.
	for (int il = 0; il < count; il++)
		if (lines[il] && parse_layout_line(layout, lines[il], il) == 0)
			return 0;
	return 1;
}

// The dozenal form of v, written into a small buffer of the caller
static const char *doz(char *buf, double v)
{
	return sprint_fractional_12(buf, v);
}

// Whether a second number must be written: only when it differs from the first by more than rounding
static int differs(double a, double b)
{
	// Subtracting the bit patterns as integers counts the steps between neighbouring doubles of
	// the same sign. Just above 1 a step is about 2.2e-16, so the limit of 1000000 steps is a
	// difference of about 2.2e-10. The 128-bit type keeps the subtraction from overflowing when
	// the signs differ.
	int64 ia, ib;
	memcpy(&ia, &a, sizeof(ia));
	memcpy(&ib, &b, sizeof(ib));
	__int128 d = (__int128) ib - (__int128) ia;
	return d > 1000000 || d < -1000000;
}

void sprint_gui_layout(gui_layout_t *layout, char **text, size_t *text_as)
{
	if (layout == NULL || text == NULL || text_as == NULL)
		return;
	char b1[32], b2[32];
	sprintf_realloc(text, text_as, 0, "%s", "");

	int values_written = 0;
	for (int i = 0; i < layout->value_as; i++)
	{
		layout_value_t *v = &layout->value[i];
		if (v->set != 1)
			continue;
		sprintf_realloc(text, text_as, 1, "v %d\t%s", i, doz(b1, v->x));
		if (v->has_y)
			sprintf_realloc(text, text_as, 1, "\t%s", doz(b1, v->y));
		sprintf_realloc(text, text_as, 1, "\n");
		values_written = 1;
	}
	if (values_written)
		sprintf_realloc(text, text_as, 1, "\n");

	for (size_t i = 0; i < layout->elem_as; i++)
	{
		layout_elem_t *e = &layout->elem[i];
		if (e->type <= 0 || e->type >= layout_type_count)
			continue;
		// The type line goes before the label and knob lines because the parser makes the control
		// data there, and those lines fill it.
		sprintf_realloc(text, text_as, 1, "elem %zu\ntype %s\n", i, layout_elem_type_name[e->type]);
		if (e->label_set && e->label)
			sprintf_realloc(text, text_as, 1, "label %s\n", e->label);
		if (e->label_alloc_set && e->label_as > 1)
			sprintf_realloc(text, text_as, 1, "label_alloc %d\n", (int) (e->label_as - 1));
		if (e->type == layout_type_knob && e->data)
		{
			knob_t *k = (knob_t *) e->data;
			const char *fname = knob_func_ptr_to_name(k->knob_func);
			sprintf_realloc(text, text_as, 1, "knob %g %g %g %s", k->min, k->default_value, k->max, fname ? fname : "linear");
			if (e->fmt_set && k->fmt_str)
				sprintf_realloc(text, text_as, 1, " %s", k->fmt_str);
			sprintf_realloc(text, text_as, 1, "\n");
			if (k->arg_count > 0)
			{
				sprintf_realloc(text, text_as, 1, "knob_arg");
				for (int ia = 0; ia < k->arg_count && ia < 4; ia++)
					sprintf_realloc(text, text_as, 1, " %lg", k->arg[ia]);
				sprintf_realloc(text, text_as, 1, "\n");
			}
			if (k->unit_label)
				sprintf_realloc(text, text_as, 1, "knob_unit %s\n", k->unit_label);
		}
		if (e->link_id >= 0)
		{
			if ((std::isnan(e->link_anchor.x) && std::isnan(e->link_anchor.y)) || e->link_letters[0] == 0)
				sprintf_realloc(text, text_as, 1, "link_pos_id %d\n", e->link_id);
			else
				sprintf_realloc(text, text_as, 1, "link_pos_id %d.%s\n", e->link_id, e->link_letters);
		}
		if (e->pos_vid >= 0)
			sprintf_realloc(text, text_as, 1, "pos\tv%d\n", e->pos_vid);
		else
			sprintf_realloc(text, text_as, 1, "pos\t%s\t%s\n", doz(b1, e->pos.x), doz(b2, e->pos.y));
		if (e->dim_vid >= 0)
			sprintf_realloc(text, text_as, 1, "dim\tv%d\n", e->dim_vid);
		else
		{
			// A size of (3, 3) is written as "dim 3", since the parser repeats x for a missing y.
			// The pos line above can't be shortened this way: there a missing y is read as 0.
			sprintf_realloc(text, text_as, 1, "dim\t%s", doz(b1, e->dim.x));
			if (differs(e->dim.x, e->dim.y))
				sprintf_realloc(text, text_as, 1, "\t%s", doz(b1, e->dim.y));
			sprintf_realloc(text, text_as, 1, "\n");
		}
		sprintf_realloc(text, text_as, 1, "off\t%s", doz(b1, e->off.x));
		if (differs(e->off.x, e->off.y))
			sprintf_realloc(text, text_as, 1, "\t%s", doz(b1, e->off.y));
		sprintf_realloc(text, text_as, 1, "\n\n");
	}
}

void gui_layout_registry_add(gui_layout_t *layout, const char *name)
{
	if (name == NULL)
		return;
	// Only the frame of the reset and the next one are open: with reset_frame 100, frames 100 and
	// 101 add layouts and frame 102 returns here. Without fb there is no such limit.
	if (fb && fb->frame_count > layout_reg.reset_frame + 1)
		return;
	// A layout offered every frame while the counter stands still is listed once
	for (int i = 0; i < layout_reg.count; i++)
		if (layout_reg.entries[i].layout == layout)
			return;
	if (layout_reg.count >= layout_reg.entry_as)
	{
		layout_reg.entry_as = (int) alloc_enough2((void **) &layout_reg.entries, layout_reg.count + 1, layout_reg.entry_as, sizeof(layout_reg_entry_t), 2.);
		if (layout_reg.count >= layout_reg.entry_as)
			return;
	}
	layout_reg_entry_t *en = &layout_reg.entries[layout_reg.count];
	snprintf(en->name, sizeof(en->name), "%s", name);
	en->layout = layout;
	// The edited layout can land at another index after a reset, so its index is noted again when
	// it is listed.
	if (layout == layout_reg.edited)
		layout_reg.edited_index = layout_reg.count;
	layout_reg.count++;
}

void gui_layout_registry_reset()
{
	// The array stays allocated for the next round and only its used part is cleared. The edited
	// pointer is left alone, so gui_layout_registry_add can recognise that layout when it returns.
	if (layout_reg.entries && layout_reg.count > 0)
		memset(layout_reg.entries, 0, layout_reg.count * sizeof(layout_reg_entry_t));
	layout_reg.count = 0;
	layout_reg.reset_frame = fb ? fb->frame_count : 0;
}

void gui_parse_knob_data_string(gui_layout_t *layout, int id, const char *text, buffer_t *log)
{
	if (layout == NULL || text == NULL || id < 0 || (size_t) id >= layout->elem_as)
		return;
	layout_elem_t *e = &layout->elem[id];
	if (e->type < 1 || e->type >= layout_type_count)
		return;
	if (e->type != layout_type_knob || e->data == NULL)
	{
		if (log)
			bufprintf(log, "Element %d isn't a knob, its knob data \"%s\" is ignored\n", id, text);
		return;
	}
	knob_t *k = (knob_t *) e->data;
	double min, def, max;
	char fname[32];
	const char *fmt;
	// Three items are enough here, unlike in a knob line: a missing or unknown function name
	// becomes knobf_linear. "0 5 10" gives a linear knob from 0 to 10 with default 5 and the
	// format "%.2f".
	if (read_knob_numbers(text, &min, &def, &max, fname, &fmt) < 3)
	{
		if (log)
			bufprintf(log, "The 'knob' command needs at least the first 3 arguments: '<min> <default> <max> (<function (linear|log|recip)>) (<format string>)' at line \"%s\"\n", text);
		return;
	}
	k->min = min;
	k->default_value = def;
	k->max = max;
	knob_func_t f = knob_func_name_to_ptr(fname);
	k->knob_func = f ? f : knobf_linear;
	const char *fault = knob_range_fault(min, def, max, k->knob_func);
	if (fault)
	{
		if (log)
			bufprintf(log, "%s in line \"%s\"\n", fault, text);
		return;
	}
	free(k->fmt_str);
	int fmt_set;
	k->fmt_str = knob_format_copy(fmt, &fmt_set, -1);
}
