/*
 * Turns a glyph's text into the line segments of its drawing. process_glyphdata() clears the parse
 * state and the letter's counters, then walks the text line by line, where commands add or move
 * points, add lines or set bounds. A copy command recurses into another glyph's text with the same
 * state and letter, so everything lands in one set of arrays. Points are found through slots, a
 * slot being the name in the text plus the letter's current name_offset. make_glyph_vobj() must
 * follow with the same state: it resolves slots to coordinates and computes the bounds the text
 * left unset.
 */
#include "support/vector_type/glyph_language.h"
#include <cmath>
#include <cstring>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include "support/general/wrappers.h"
#include "support/text/parse.h"

// next_word() has this size less one written into its sscanf format as 127, so the two must change
// together.
#define LINE_BUF 128
// Lies outside the range parse_name() clamps to, so no name in a text can be mistaken for it.
#define NO_NAME INT_MIN

static void process_glyphdata_depth(vector_font_t *font, letter_t *l, const char *text, glyph_parse_state_t *s, int subglyph, int depth);

// The next blank-separated word into w (LINE_BUF bytes); w is empty when there is none
static const char *next_word(const char *p, char *w)
{
	int n = 0;
	w[0] = 0;
	if (sscanf(p, "%127s%n", w, &n) == 1)
		return p + n;
	return p + strlen(p);
}

// A word that starts with "p" and a decimal number names a point
static int parse_name(const char *w, int *name)
{
	long v;
	char *end;
	// A sign is allowed because names may be zero or negative: after a copy, p0 is the highest
	// slot in use when the copy ended and p-1 the one before it, so a glyph can reach copied
	// points.
	if (w[0] != 'p' || (w[1] != '-' && w[1] != '+' && (w[1] < '0' || w[1] > '9')))
		return 0;
	v = strtol(&w[1], &end, 10);
	if (end == &w[1])
		return 0;
	// Far beyond any slot either way; clamped so that adding the offset can't overflow
	*name = v > 1000000 ? 1000000 : v < -1000000 ? -1000000 : (int) v;
	return 1;
}

// The next word as a point name; 0 when it isn't one
static const char *next_name(const char *p, int *name, int *ok)
{
	char w[LINE_BUF];
	p = next_word(p, w);
	*ok = parse_name(w, name);
	return p;
}

// A dozenal number; *got (when given) says whether one was there
static const char *next_doz(const char *p, double *v, int *got = NULL)
{
	const char *q = string_parse_fractional_12(p, v);
	if (got)
		*got = q != p;
	return q;
}

static void add_point(glyph_parse_state_t *s, letter_t *l, int name, xy_t p)
{
	// With name_offset at 7, p3 takes slot 10. Defining a name again appends a new point and
	// redirects the slot; the old point stays in the array, still counted and still transformed.
	long slot = (long) name + l->name_offset;
	if (slot < 0 || slot >= GLYPH_MAX_NAMES || l->point_count < 0 || l->point_count >= GLYPH_MAX_NAMES)
		return;	// beyond the arrays: left out

	s->point[l->point_count] = p;
	s->name_point[slot] = l->point_count;
	l->point_count++;
	if (slot > l->max_name)
		l->max_name = slot;
}

// The point a name stands for; 0 when the name has no point
static int get_named_point(glyph_parse_state_t *s, letter_t *l, int name, xy_t *p)
{
	long slot = (long) name + l->name_offset;
	if (slot < 0 || slot >= GLYPH_MAX_NAMES)
		return 0;
	int32_t i = s->name_point[slot];
	if (i < 0 || i >= l->point_count)
		return 0;
	*p = s->point[i];
	return 1;
}

static double twelfths_to_rad(double a)
{
	return a * (M_PI / 6.);
}

void font_parse_p_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	int name, ok;
	double x, y;
	const char *p = next_name(line, &name, &ok);
	if (ok == 0)
		return;
	p = next_doz(p, &x);
	next_doz(p, &y);
	add_point(s, l, name, xy(x, y));
}

void font_parse_curveseg_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF];
	int name, ok;
	double angle, length;
	const char *p = next_word(line, w);
	p = next_name(p, &name, &ok);
	if (ok == 0)
		return;

	p = next_doz(p, &angle);
	int absolute = *p == 'a';
	if (absolute)
		p++;
	p = next_doz(p, &length);
	int multiple = *p == 'x';

	if (length == 0. || l->point_count < 1)
		return;

	// The new point continues from the last two points added, whatever their names; a lone point
	// counts as coming from the origin. After (0, 0) and (0, 2), angle 3 with length 0;6x turns a
	// quarter clockwise and goes half of 2, giving (1, 2).
	xy_t last = s->point[l->point_count - 1];
	xy_t prev = l->point_count >= 2 ? s->point[l->point_count - 2] : xy(0., 0.);
	xy_t d = sub_xy(last, prev);
	if (multiple)
		length *= hypot(d.x, d.y);

	// Directions are measured clockwise from up: (sin th, cos th)
	double th = twelfths_to_rad(angle);
	if (absolute == 0)
		th += atan2(d.x, d.y);
	add_point(s, l, name, xy(last.x + length * sin(th), last.y + length * cos(th)));
}

void font_parse_rect_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF];
	int name, ok;
	double x0, y0, x1, y1;
	const char *p = next_word(line, w);
	p = next_name(p, &name, &ok);
	if (ok == 0)
		return;
	p = next_doz(p, &x0);
	p = next_doz(p, &y0);
	p = next_doz(p, &x1);
	next_doz(p, &y1);

	// The corners go row by row, not around the edge, so an outline joins name, name + 1, name +
	// 3, name + 2 and name again.
	add_point(s, l, name, xy(x0, y0));
	add_point(s, l, name + 1, xy(x1, y0));
	add_point(s, l, name + 2, xy(x0, y1));
	add_point(s, l, name + 3, xy(x1, y1));
}

void font_parse_circle_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF];
	int a, b, ok_a, ok_b, consumed = 0;
	double n = 0., r, cx, cy, start;
	const char *p = next_word(line, w);
	p = next_name(p, &a, &ok_a);
	p = next_name(p, &b, &ok_b);
	if (ok_a == 0 || ok_b == 0)
		return;
	if (sscanf(p, "%lf%n", &n, &consumed) == 1)
		p += consumed;
	p = next_doz(p, &r);
	p = next_doz(p, &cx);
	p = next_doz(p, &cy);
	next_doz(p, &start);

	if (b < a || r == 0. || n == 0. || std::isfinite(n) == 0)
		return;

	// r reaches to the middle of a side, so the corners lie further out. For n = 4 and r = 1, R is
	// 1.414, and a start of 1;6 (45 degrees) puts the first corners at (1, 1) and (1, -1) from the
	// centre.
	double R = r / cos(M_PI / n);
	for (long i = 0; i <= (long) b - a && i < GLYPH_MAX_NAMES; i++)
	{
		double th = 2.*M_PI * (start / 12. + (double) i / n);
		add_point(s, l, a + i, xy(cx + R * sin(th), cy + R * cos(th)));
	}
}

void font_parse_mirror_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF], axis[LINE_BUF];
	int ns, ne, nd, ok_s, ok_e, ok_d;
	double value;
	const char *p = next_word(line, w);
	p = next_word(p, axis);
	p = next_doz(p, &value);
	p = next_name(p, &ns, &ok_s);
	p = next_name(p, &ne, &ok_e);
	next_name(p, &nd, &ok_d);
	if (ok_s == 0 || ok_e == 0 || ok_d == 0 || ne < ns)
		return;

	// Each result is added before the next source is looked up, so with overlapping ranges later
	// steps mirror points already mirrored. A v axis at 2 takes x = 0.5 to 3.5.
	for (long i = 0; i <= (long) ne - ns && i < GLYPH_MAX_NAMES; i++)
	{
		xy_t q;
		if (get_named_point(s, l, ns + i, &q) == 0)
			continue;	// a mirror of an undefined point makes nothing
		if (axis[0] == 'v')
			q.x = 2.*value - q.x;
		else if (axis[0] == 'h')
			q.y = 2.*value - q.y;
		add_point(s, l, nd + i, q);
	}
}

void font_add_line(int first_name, int second_name, int32_t *line_start, int32_t *line_end, letter_t *l)
{
	if (l->line_count < 0 || l->line_count >= GLYPH_MAX_NAMES)
	{
		wrfprintf(stderr, "l->line_count has become too large in font_add_line()\n");
		return;
	}
	// Slots, resolved to points when the object is built, so a redefined name moves the line
	line_start[l->line_count] = first_name + l->name_offset;
	line_end[l->line_count] = second_name + l->name_offset;
	l->line_count++;
}

// Adds a line unless the glyph is full; a full glyph is reported (by
// font_add_line) the first time only. 0 when it was full
static int add_line_reported_once(int first_name, int second_name, glyph_parse_state_t *s, letter_t *l)
{
	if (l->line_count >= GLYPH_MAX_NAMES)
	{
		// The glyph is full here, so this call stores nothing and only prints its message. The
		// flag is in the parse state, so it holds for one build of the glyph, copies included.
		if (s->lines_full_reported == 0)
			font_add_line(first_name, second_name, s->line_start, s->line_end, l);
		s->lines_full_reported = 1;
		return 0;
	}
	font_add_line(first_name, second_name, s->line_start, s->line_end, l);
	return 1;
}

void font_parse_lines_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF];
	// prev is the end of the last line added, so names chain: p1 p2 to p5 gives 1-2, 2-3, 3-4 and
	// 4-5. No word resets it, so a separate stroke needs its own lines command.
	int prev = NO_NAME, name;
	const char *p = next_word(line, w);

	while (1)
	{
		p = next_word(p, w);
		if (w[0] == 0)
			break;

		if (parse_name(w, &name))
		{
			if (prev != NO_NAME && add_line_reported_once(prev, name, s, l) == 0)
				return;
			prev = name;
		}
		else if (strcmp(w, "to") == 0)
		{
			int ok;
			p = next_name(p, &name, &ok);
			if (ok == 0)
				continue;
			if (prev == NO_NAME)
			{
				prev = name;
				continue;
			}
			if (name == prev)
			{
				char shown[LINE_BUF];
				snprintf(shown, sizeof shown, "%s", line);
				shown[strcspn(shown, "\n")] = 0;
				wrfprintf(stderr, "Forbidden \"p%d to p%d\" in line \"%s\"\n", prev, name, shown);
				return;
			}
			int step = name > prev ? 1 : -1;
			for (long i = prev; i != name; i += step)
				if (add_line_reported_once(i, i + step, s, l) == 0)
					return;
			prev = name;
		}
	}
}

void font_parse_bounds_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF];
	const char *p = next_word(line, w);
	p = next_doz(p, &l->bl);
	next_doz(p, &l->br);
	s->bounds_set = 1;
}

void font_parse_vbounds_line(const char *line, glyph_parse_state_t *s, letter_t *l)
{
	char w[LINE_BUF];
	const char *p = next_word(line, w);
	p = next_doz(p, &l->bb);
	next_doz(p, &l->bt);
	s->vbounds_set = 1;
}

void font_parse_transform_line(const char *line, glyph_parse_state_t *s, letter_t *l, int entry_start, int last_start)
{
	char kw[LINE_BUF], w[LINE_BUF];
	const char *p = next_word(line, kw);

	// Without a start word only what this text made is moved, so a copied glyph's own transforms
	// leave the copying glyph's earlier points alone. "all" reaches those too, "last" begins with
	// the newest copy in this text, and "loc" begins after it.
	int start = entry_start;
	const char *after = next_word(p, w);
	if (strcmp(w, "all") == 0)
		start = 0, p = after;
	else if (strcmp(w, "last") == 0)
		start = last_start, p = after;
	else if (strcmp(w, "loc") == 0)
		start = l->name_offset, p = after;
	if (start < 0)
		start = 0;

	double v[4] = {0., 0., 0., 0.};
	int got[4] = {0, 0, 0, 0};
	for (int i = 0; i < 4; i++)
		p = next_doz(p, &v[i], &got[i]);

	// The start comes from slot numbers but indexes points here; the two agree while names run
	// from p1 without gaps or repeats. Points change in place, so lines already joined to them
	// follow.
	for (int i = start; i < l->point_count && i < GLYPH_MAX_NAMES; i++)
	{
		xy_t *q = &s->point[i];
		if (strcmp(kw, "scale") == 0)
		{
			double sx = v[0], sy = got[1] ? v[1] : v[0];
			xy_t c = xy(v[2], v[3]);
			*q = xy(sx * (q->x - c.x) + c.x, sy * (q->y - c.y) + c.y);
		}
		else if (strcmp(kw, "move") == 0)
			*q = xy(q->x + v[0], q->y + v[1]);
		else
		{
			double a = twelfths_to_rad(v[0]);
			xy_t c = xy(v[1], v[2]);
			xy_t d = sub_xy(*q, c);
			// With d = (0, 1) and an angle of 3, a quarter turn, the point lands at c + (1, 0),
			// which is clockwise.
			if (strcmp(kw, "rotate") == 0)
				*q = xy(c.x + d.x*cos(a) + d.y*sin(a), c.y - d.x*sin(a) + d.y*cos(a));
			else if (strcmp(kw, "shearX") == 0)
				q->x += tan(a) * d.y;
			else if (strcmp(kw, "shearY") == 0)
				q->y += tan(a) * d.x;
		}
	}
}

static void copy_line(vector_font_t *font, letter_t *l, const char *line, glyph_parse_state_t *s, int depth)
{
	char w[LINE_BUF], target[LINE_BUF], sub[LINE_BUF];
	const char *p = next_word(line, w);
	p = next_word(p, target);
	next_word(p, sub);

	unsigned int cp = 0;
	if (target[0] == '\'')
	{
		if (target[1] == 0)
			return;
		cp = (unsigned char) target[1];
	}
	else if (sscanf(target, "%X", &cp) != 1)
		return;
	int subglyph = (unsigned char) sub[0];

	// Names in the copied text start above the slots in use: if 4 is the highest, its p1 takes
	// slot 5. Should it use three slots, the offset set at the end becomes 7, and the next p1 in
	// the copying text is slot 8.
	l->name_offset = l->max_name;
	// This refuses a copy of the whole glyph being built; copying one of its own subglyph blocks
	// is allowed. Longer cycles end at the depth limit.
	if (cp == l->codepoint && subglyph == 0)
		wrfprintf(stderr, "Error in process_glyphdata_core(): glyph %04X tries to copy itself.\n", cp);
	else if (depth < GLYPH_MAX_COPY_DEPTH)
	{
		const char *text = get_letter_glyphdata(font, cp);
		if (text)
			process_glyphdata_depth(font, l, text, s, subglyph, depth + 1);
	}
	l->name_offset = l->max_name;
}

static void process_glyphdata_depth(vector_font_t *font, letter_t *l, const char *text, glyph_parse_state_t *s, int subglyph, int depth)
{
	if (l == NULL || text == NULL || s == NULL)
		return;

	int entry_offset = l->name_offset;
	int last_mark = l->max_name;
	int cur_sub = 0;
	const char *p = text;

	while (*p)
	{
		size_t len = strcspn(p, "\n");
		if (len == 0)
			break;
		// The count is in the shared state, so it spans copies. Once it runs out, each outer call
		// with text left stops at this same test, while the flag keeps the message single.
		if (s->lines_read >= GLYPH_MAX_BUILD_LINES)
		{
			if (s->budget_reported == 0)
				wrfprintf(stderr, "Glyph %04X reads more than %d text lines to build, copies included; the rest is left out\n",
						l->codepoint, GLYPH_MAX_BUILD_LINES);
			s->budget_reported = 1;
			return;
		}
		s->lines_read++;
		char line[LINE_BUF];
		size_t keep = len < LINE_BUF - 1 ? len : LINE_BUF - 1;	// the rest of a longer line is dropped
		memcpy(line, p, keep);
		line[keep] = 0;
		p += len;
		if (*p == '\n')
			p = skip_whitespace(p);

		char w[LINE_BUF], arg[LINE_BUF];
		const char *rest = next_word(line, w);
		if (strcmp(w, "subglyph") == 0)
		{
			next_word(rest, arg);
			if (arg[0])
				cur_sub = (unsigned char) arg[0];
		}
		else if (strcmp(w, "subend") == 0)
			cur_sub = 0;

		// Only lines of the wanted block run. The subglyph line itself passes when it opens that
		// block, but no branch below matches it.
		if (cur_sub != subglyph)
			continue;

		int name;
		if (parse_name(w, &name))
			font_parse_p_line(line, s, l);
		else if (strcmp(w, "curveseg") == 0)
			font_parse_curveseg_line(line, s, l);
		else if (strcmp(w, "rect") == 0)
			font_parse_rect_line(line, s, l);
		else if (strcmp(w, "circle") == 0)
			font_parse_circle_line(line, s, l);
		else if (strcmp(w, "mirror") == 0)
			font_parse_mirror_line(line, s, l);
		else if (strcmp(w, "lines") == 0)
			font_parse_lines_line(line, s, l);
		else if (strcmp(w, "bounds") == 0)
			font_parse_bounds_line(line, s, l);
		else if (strcmp(w, "vbounds") == 0)
			font_parse_vbounds_line(line, s, l);
		else if (strcmp(w, "clear_bounds") == 0)
		{
			// Bounds set by a copied glyph land in this letter too; clearing them lets the extent
			// be computed from the segments instead.
			s->bounds_set = 0;
			l->bl = l->br = 0.;
		}
		else if (strcmp(w, "copy") == 0)
		{
			last_mark = l->max_name;
			copy_line(font, l, line, s, depth);
		}
		else if (strcmp(w, "scale") == 0 || strcmp(w, "move") == 0 || strcmp(w, "rotate") == 0
				|| strcmp(w, "shearX") == 0 || strcmp(w, "shearY") == 0)
			font_parse_transform_line(line, s, l, entry_offset, last_mark);
	}
}

void process_glyphdata_core(vector_font_t *font, letter_t *l, const char *text, glyph_parse_state_t *s, int subglyph)
{
	process_glyphdata_depth(font, l, text, s, subglyph, 0);
}

void process_glyphdata(vector_font_t *font, letter_t *l, glyph_parse_state_t *s)
{
	if (l == NULL || l->glyphdata.string == NULL || s == NULL)
		return;

	l->point_count = l->line_count = l->name_offset = l->max_name = 0;
	// Computed bounds start from x = 0 again, so an edited glyph doesn't keep the old extent
	l->bl = l->br = 0.;
	memset(s, 0, sizeof(*s));
	memset(s->name_point, 0xFF, sizeof(s->name_point));

	process_glyphdata_core(font, l, l->glyphdata.string, s, 0);
}

void make_glyph_vobj(letter_t *l, glyph_parse_state_t *s)
{
	if (l == NULL || s == NULL)
		return;

	if (s->vbounds_set == 0)
	{
		l->bb = 10.;
		l->bt = 0.;
	}

	int count = l->line_count;
	if (count < 0)
		count = 0;
	if (count > GLYPH_MAX_NAMES)
		count = GLYPH_MAX_NAMES;
	free_vobj(l->obj);
	l->obj = make_vobj(count, 1., xy(0., 0.));

	for (int i = 0; i < count; i++)
	{
		int32_t sa = s->line_start[i], sb = s->line_end[i];
		if (sa < 0 || sa >= GLYPH_MAX_NAMES || sb < 0 || sb >= GLYPH_MAX_NAMES)
			continue;
		int32_t ia = s->name_point[sa], ib = s->name_point[sb];
		if (ia < 0 || ia >= l->point_count || ib < 0 || ib >= l->point_count)
			continue;	// an undefined end: the segment stays zeroed and draws nothing

		xy_t a = s->point[ia], b = s->point[ib];
		l->obj->seg[i] = seg_make_xy(a, b, 1.);
		if (s->bounds_set == 0)
		{
			// Both start at 0, so the extent takes in x = 0: segments from x = 1 to x = 4 give a
			// width of 4, not 3.
			l->bl = fmin(l->bl, fmin(a.x, b.x));
			l->br = fmax(l->br, fmax(a.x, b.x));
		}
		if (s->vbounds_set == 0)
		{
			l->bb = fmin(l->bb, fmin(a.y, b.y));
			l->bt = fmax(l->bt, fmax(a.y, b.y));
		}
	}
	l->width = l->br - l->bl;
}
