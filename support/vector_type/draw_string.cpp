// draw_string.cpp: placing, drawing and measuring glyphs of the vector font.
#include "support/vector_type/draw_string.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "support/graphics/blending.h"
#include "support/graphics/colour.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/drawqueue/drawqueue_ring.h"
#include "support/vector_type/textedit_record.h"
#include "support/text/unicode.h"
#include "support/text/unicode_arabic.h"
#include "support/text/unicode_bidi.h"
#include "support/text/unicode_data.h"
#include "support/vector_type/insert_rect.h"
#include "support/vector_type/text_caret.h"

// Aliases, decompositions and case mappings can lead from one codepoint to
// another; font data can make them loop, so drawing follows only this many
#define CHAR_REDIRECT_LIMIT 16
// Nested direction runs alternate at most once per character; a deeper
// nesting only comes from a run that fails to advance
#define NESTING_LIMIT 8

static const struct { uint32_t cp; double r, g, b; } text_colours[] = {
	{0xE001, 1., 1., 1.},
	{0xE002, 0., 0., 0.},
	{0xE003, 1., 0., 0.},
	{0xE004, 0., 0.5, 0.},
	{0xE005, 0., 0., 1.},
	{0xE006, 0.1, 0.3, 1.},
	{0xE007, 1., 0.55, 0.},
	{0xE008, 0., 0.45, 1.},
	{0xE009, 0.184, 0.184, 0.184},
};

int is_text_colour_code(uint32_t cp)
{
	return cp >= 0xE001 && cp <= 0xE009;
}

lrgb_t text_colour_code(uint32_t cp, int *found)
{
	if (found)
		*found = is_text_colour_code(cp);
	if (!is_text_colour_code(cp))
		return lrgb_t{0, 0, 0, 0};
	auto &c = text_colours[cp - 0xE001];
	return make_colour_lin(c.r, c.g, c.b, 1.);
}

static int spacing_mode(int mode)
{
	return (mode >> 2) & 3;
}

static int is_digit(uint32_t cp)
{
	return cp >= '0' && cp <= '9';
}

// Advances by the monospaced 5.5 units
static int advances_monospaced(uint32_t cp, int mode)
{
	int sp = spacing_mode(mode);
	return sp == 1 || sp == 3 || (sp == 2 && is_digit(cp));
}

// Is also centred in its monospaced cell
static int placed_monospaced(uint32_t cp, int mode)
{
	int sp = spacing_mode(mode);
	return sp == 1 || (sp == 2 && is_digit(cp));
}

// A character the font has no glyph for, no alias, no decomposition, no
// capital and no composition data for is drawn as an outlined box of this
// advance in glyph units, twice a letter's for a wide (CJK) character, so that
// the reader sees that a character stands there; 0 for what shows nothing
// anyway: controls, format characters, spaces, marks, the private-use codes
// the drawing takes in-band and the variation selectors
static double missing_glyph_advance(uint32_t cp)
{
	if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000 ||
		(cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0000 && cp <= 0xE01EF) || cp == 0xFEFF || cp == 0x3000)
		return 0.;
	// the spaces and format characters of General Punctuation, which the
	// Unicode data here holds as part of one range of symbols
	if ((cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F))
		return 0.;
	unicode_data_t ud = get_unicode_data(cp);
	if (ud.codepoint != 0 && (ud.bidi == bidi_NSM || ud.category == uccat_Cf || ud.category == uccat_Zs ||
		ud.category == uccat_Zl || ud.category == uccat_Zp || ud.category == uccat_Cc))
		return 0.;
	int wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
		(cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
		(cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
	return wide ? 7.5 : TEXT_MONO_ADVANCE;
}

// A letter of the font's own that leads nowhere (aliases in a loop) stays empty
static int font_has_nothing_for(vector_font_t *font, uint32_t cp)
{
	int small_caps = 0;
	return get_letter_index(font, cp) < 0 && get_dominant_letter(font, cp, &small_caps) == NULL && !is_cjkdec_glyph(font, cp);
}

double glyph_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale)
{
	if (cp == '\t')
	{
		double from = pen_x + TEXT_LETTER_SPACING * scale, stop = TEXT_TAB_STOP * scale;
		if (from <= 0.)
			return -pen_x;
		if (!(stop > 0.))
			return 0.;
		double k = ceil(from / stop);
		if (k < 1.)
			k = 1.;
		return k * stop - pen_x;
	}

	int small_caps = 0;
	letter_t *l = get_dominant_letter(font, cp, &small_caps);
	if (l)
	{
		if (advances_monospaced(cp, mode))
			return TEXT_MONO_ADVANCE * scale;
		if (small_caps)
			return (0.75 * l->width + TEXT_LETTER_SPACING) * scale;
		return (l->width + TEXT_LETTER_SPACING) * scale;
	}
	if (is_cjkdec_glyph(font, cp))
		return 7.5 * scale;
	return font_has_nothing_for(font, cp) ? missing_glyph_advance(cp) * scale : 0.;
}

double letter_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale)
{
	if (cp > 0x10FFFF)
		return 0.;
	unicode_data_t ud = get_unicode_data(cp);
	if (ud.bidi == bidi_NSM)
		return 0.;
	if (ud.decomp_type == decomp_wide)
		return 7.5 * scale;
	return glyph_width(font, cp, mode, pen_x, scale);
}

// Bytes of string that a measure or a drawing covers: len bytes, or up to the terminator
static size_t text_len(const char *string, int len)
{
	return len < 0 ? strlen(string) : strnlen(string, len);
}

// Bytes after position next that belong to a text of n bytes
static int remaining_after(size_t next, size_t n)
{
	return next < n ? (int) (n - next) : 0;
}

double calc_strwidth_len(vector_font_t *font, const char *string, int mode, int len, double scale)
{
	if (string == NULL)
		return 0.;
	size_t n = text_len(string, len);
	double w = 0.;
	int prev_connects = 0, prev_spacer = 0;

	for (size_t i = 0; i < n; i++)
	{
		int32_t c = utf8_to_unicode32(&string[i], &i);
		if (c < 0)
			break;
		uint32_t cp = get_arabic_form(c, &string[i + 1], remaining_after(i + 1, n), prev_connects);
		if (get_unicode_data(cp).bidi != bidi_NSM)
			prev_connects = unicode_arabic_can_connect(c, 1);

		// The spacers of one run are laid end to end, without letter spacing
		int spacer = is_insert_rect_spacer(cp);
		if (spacer && prev_spacer)
			w -= TEXT_LETTER_SPACING * scale;
		prev_spacer = spacer;
		w += letter_width(font, cp, mode, w, scale);
	}
	w -= TEXT_LETTER_SPACING * scale;
	return w > 0. ? w : 0.;
}

double calc_strwidth(vector_font_t *font, const char *string, int mode, double scale)
{
	return calc_strwidth_len(font, string, mode, -1, scale);
}

double calc_strwidth_firstline(vector_font_t *font, const char *string, int mode, int len, int *index, double scale)
{
	if (string == NULL)
		return 0.;
	size_t n = text_len(string, len);
	const char *nl = (const char *) memchr(string, '\n', n);
	size_t line = nl ? (size_t) (nl - string) : n;
	double w = calc_strwidth_len(font, string, mode, line, scale);
	if (index)
	{
		size_t i = line;
		while (i < n && string[i] == '\n')
			i++;
		*index += i;
	}
	return w;
}

int draw_cjkdec_glyph(vector_font_t *font, uint32_t cp, double x, double y, double scale, double thickness)
{
	if (!is_cjkdec_glyph(font, cp))
		return 0;
	draw_rect_full(rect(xy(x, y - 6. * scale), xy(x + 6. * scale, y)), thickness, make_colour_lin(0.01, 0.01, 0.01, 1.), cur_blend, 1.);
	return 1;
}

static int draw_vector_char_core(vector_font_t *font, uint32_t cp, lrgb_t colour, int mode, int direction, xy_t pos, xy_t pen, double scale, double thickness, int redirects)
{
	if (redirects <= 0)
		return 0;
	if (direction < 0)
		cp = substitute_rtl_punctuation(cp);

	int32_t li = get_letter_index(font, cp);
	if (li >= 0)
	{
		process_one_glyph(font, li);
		letter_t *l = &font->letter[li];
		if (l->obj)
		{
			double m = placed_monospaced(cp, mode) ? 2. - 0.5 * l->width : 0.;
			double bound = direction < 0 ? l->br : l->bl;
			xy_t p = xy((m - bound) * scale + pos.x + pen.x, pos.y + pen.y);
			if (fb->use_drawq && fb->use_dqnq)
				draw_vobj_dqnq(l->obj, colour, p, scale, thickness);	// the font's glyphs outlive the frame
			else
				draw_vobj_fullarg(l->obj, colour, p, scale, 0., thickness);
			return 1;
		}
		if (l->alias)
		{
			int r = draw_vector_char_core(font, l->alias, colour, mode, direction, pos, pen, scale, thickness, redirects - 1);
			if (r)
				return r;
		}
	}

	if (cp > 0x10FFFF)
		return 0;
	unicode_data_t ud = get_unicode_data(cp);
	if (ud.decomp[0] > 0 && (uint32_t) ud.decomp[0] != cp)
	{
		// A precomposed letter drawn as its base with the mark centred over it
		uint32_t base = ud.decomp[0], mark = ud.decomp[1];
		int drawn = draw_vector_char_core(font, base, colour, mode, direction, pos, pen, scale, thickness, redirects - 1);
		if (mark > 0 && mark != cp)
		{
			double s = direction < 0 ? -1. : 1.;
			double B = glyph_width(font, base, mode, pen.x, scale), M, mark_scale = scale;
			if (get_unicode_data(base).category == uccat_Ll)
			{
				M = (glyph_width(font, mark, mode, pen.x, 1.) * 0.75 + 0.375) * scale;
				mark_scale = 0.75 * scale;
			}
			else
				M = glyph_width(font, mark, mode, pen.x, scale);
			xy_t mp = xy(pen.x + s * 0.5 * (B - M), pen.y);
			drawn |= draw_vector_char_core(font, mark, colour, mode, direction, pos, mp, mark_scale, thickness, redirects - 1);
		}
		if (drawn)
			return 1;
	}
	if (ud.upper > 0 && (uint32_t) ud.upper != cp)
	{
		// Small capitals
		if (draw_vector_char_core(font, ud.upper, colour, mode, direction, pos, pen, 0.75 * scale, thickness, redirects - 1))
			return 1;
	}
	return draw_cjkdec_glyph(font, cp, pos.x + pen.x, pos.y + pen.y, scale, thickness);
}

// The box of a character the font can't draw, within its advance, from the
// baseline to the capitals' height, at half the ink of the text
static int draw_missing_glyph_box(uint32_t cp, lrgb_t colour, xy_t at, double scale, double thickness)
{
	double adv = missing_glyph_advance(cp);
	if (adv <= 0.)
		return 0;
	double x0 = at.x + 0.5 * scale, x1 = at.x + (adv - 0.5) * scale, y0 = at.y - 6. * scale, y1 = at.y;
	draw_line_thin(xy(x0, y0), xy(x1, y0), thickness, colour, cur_blend, 0.5);
	draw_line_thin(xy(x1, y0), xy(x1, y1), thickness, colour, cur_blend, 0.5);
	draw_line_thin(xy(x1, y1), xy(x0, y1), thickness, colour, cur_blend, 0.5);
	draw_line_thin(xy(x0, y1), xy(x0, y0), thickness, colour, cur_blend, 0.5);
	return 1;
}

int draw_vector_char(vector_font_t *font, uint32_t cp, lrgb_t colour, int mode, int direction, xy_t pos, xy_t pen, double scale, double thickness)
{
	if (font == NULL)
		return 0;
	if (draw_vector_char_core(font, cp, colour, mode, direction, pos, pen, scale, thickness, CHAR_REDIRECT_LIMIT))
		return 1;
	// only for the character itself: a decomposition's part the font lacks
	// leaves the rest as it was drawn
	if (!font_has_nothing_for(font, cp))
		return 0;
	xy_t at = xy(pos.x + pen.x, pos.y + pen.y);
	if (direction < 0)
		at.x -= missing_glyph_advance(cp) * scale;
	return draw_missing_glyph_box(cp, colour, at, scale, thickness);
}

static int is_mark(uint32_t cp)
{
	return cp <= 0x10FFFF && get_unicode_data(cp).bidi == bidi_NSM;
}

int draw_vector_char_lookahead(vector_font_t *font, uint32_t cp, const char *following, xy_t *pen, lrgb_t colour, int mode,
	double pos_x, double pos_y, double scale, double thickness, int direction)
{
	xy_t pos = xy(pos_x, pos_y);
	xy_t at = xy(pos_x + pen->x, pos_y + pen->y);
	rect_t clip = fb->clip;
	double r = 12. * scale;
	int visible = !(at.x + r < fmin(clip.p0.x, clip.p1.x) || at.x - r > fmax(clip.p0.x, clip.p1.x) ||
			at.y + r < fmin(clip.p0.y, clip.p1.y) || at.y - r > fmax(clip.p0.y, clip.p1.y));

	if (visible)
		draw_vector_char(font, cp, colour, mode, direction, pos, *pen, scale, thickness);

	// A spacer run reports its rect even when it is off screen: the control
	// placed there is the caller's to clip
	if (is_insert_rect_spacer(cp))
		return parse_insert_rect_charseq(pen, direction, cp, following, pos_x, pos_y, scale);

	if (following == NULL)
		return 0;
	double B = glyph_width(font, cp, mode, pen->x, scale);
	double factor = cp <= 0x10FFFF && get_unicode_data(cp).category == uccat_Ll ? 0.75 : 1.;
	double s = direction < 0 ? -1. : 1.;
	double up = 0., down = 0.;	// heights already taken above and below by stacked marks
	size_t consumed = 0;

	while (following[consumed])
	{
		size_t i = consumed;
		int32_t k = utf8_to_unicode32(&following[i], &i);
		if (k < 0 || !is_mark(k))
			break;
		consumed = i + 1;
		if (!visible)
			continue;

		double M = factor < 1. ? (glyph_width(font, k, mode, pen->x, 1.) * 0.75 + 0.375) * scale : glyph_width(font, k, mode, pen->x, scale);
		int small_caps = 0;
		letter_t *ml = get_dominant_letter(font, k, &small_caps);
		double dy = 0.;
		if (ml && ml->bb > 3. && ml->bt > 6.)
		{
			dy = -factor * scale * up;
			up += ml->bt - 6.;
		}
		else if (ml && ml->bb < 0. && ml->bt < 3.)
		{
			dy = factor * scale * -down;
			down += ml->bb;
		}
		xy_t mp = xy(pen->x + s * 0.5 * (B - M), pen->y + dy);
		draw_vector_char(font, k, colour, mode, direction, pos, mp, factor * scale, thickness);
	}
	return consumed;
}

// The line that stands for a word of text too small to read
static void draw_greeked_word(xy_t pos, xy_t word_start, xy_t pen, double scale, double thickness, lrgb_t colour, double intensity)
{
	if (pen.x == word_start.x && pen.y == word_start.y)
		return;
	draw_line_thin(xy(pos.x + word_start.x, pos.y + word_start.y - 2.5 * scale),
		xy(pos.x + pen.x - 1.5 * scale, pos.y + pen.y - 2.5 * scale), thickness, colour, cur_blend, 3. * intensity);
}

void draw_string_full(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, int direction, xy_t pos, xy_t pen,
	double scale, double intensity, double thickness, double threshold, double min_scale, int depth, void *reserved)
{
	if (depth == 0)
		reset_text_closest(text_closest);
	if (font == NULL || string == NULL || !(scale >= min_scale) || depth > NESTING_LIMIT)
		return;
	if (depth == 0)
		intensity *= intensity_scaling(scale, 1.);

	size_t n = text_len(string, len);
	double s = direction < 0 ? -1. : 1.;

	// Line start from the first line's width; every later line starts there too
	double w = calc_strwidth_firstline(font, string, mode, n, NULL, scale), H;
	int align = mode & 3;
	if (direction >= 0)
		H = align == 1 ? -0.5 * w : align == 2 ? -w : 0.;
	else
		H = align == 1 ? 0.5 * w : align == 2 ? 0. : w;
	if (direction == bidi_dir_number)
		H -= w;	// a number run is drawn leftwards from the pen, reading left to right
	pen.x += H;
	H = pen.x;

	lrgb_t cur = colour;

	// The focused edit's string, or a part of it
	textedit_t *te = cur_textedit;
	int in_edit = 0, cursor_offset = 0;
	double dx = 0., dy = 0.;
	if (te && te->string)
	{
		uintptr_t a = (uintptr_t) string, e = (uintptr_t) te->string;
		in_edit = a >= e && a <= e + strlen(te->string);
	}
	if (in_edit)
	{
		cursor_offset = te->cursor - (int) (string - te->string);
		if (n == 0 && cursor_offset == 0 && depth == 0 && te->click_flag == 0)
		{
			if (te->read_only == 0)
				draw_textedit_cursor(direction, pos.x + pen.x, pos.y + pen.y, scale, thickness);
			te->cursor_pos = xy(pen.x / scale, pen.y / scale);
		}
		if (te->click_flag)
		{
			dx = s * 0.75 * scale + (te->click.x - pos.x);
			dy = fmax(0., 3. * scale + (te->click.y - pos.y));
			if (depth == 0)
				te->cursor = strlen(te->string);
		}
	}
	if (n == 0)
		return;

	int greek = depth == 0 && scale < threshold;
	xy_t word_start = pen;
	int prev_connects = 0;

	for (size_t i = 0; i < n; i++)
	{
		size_t start = i;
		int32_t c = utf8_to_unicode32(&string[i], &i);
		if (c < 0)
			break;
		size_t next = i + 1;
		uint32_t cp = get_arabic_form(c, &string[next], remaining_after(next, n), prev_connects);
		unicode_data_t ud = get_unicode_data(cp);
		if (ud.bidi != bidi_NSM)
			prev_connects = unicode_arabic_can_connect(c, 1);

		int found;
		lrgb_t code = text_colour_code(cp, &found);
		if (found)
		{
			cur = code;
			continue;
		}

		int word_break = cp == '\t' || cp == '\n' || cp == ' ';
		if (greek && word_break)
			draw_greeked_word(pos, word_start, pen, scale, thickness, cur, intensity);

		int cdir = bidicat_direction(ud.bidi);
		int nested = (direction > 0 && cdir == bidi_dir_rtl) || (direction < 0 && cdir > 0);
		if (in_edit)
			cursor_processing(font, string, cp, start, cursor_offset, depth, pos, pen, scale, dx, dy, thickness, mode, direction, nested, text_closest);

		if (nested)
		{
			int run = find_len_bidi_section(&string[start], n - start, cdir);
			if (run < (int) (next - start))
				run = next - start;	// at least this character, so the loop advances
			// The run is placed by this pen, so it is aligned to its own start
			draw_string_full(font, &string[start], cur, mode & ~3, run, cdir, pos, pen, scale, intensity, thickness, threshold, min_scale, depth + 1, reserved);
			pen.x += s * (calc_strwidth_len(font, &string[start], mode, run, scale) + TEXT_LETTER_SPACING * scale);
			i = start + run - 1;
			continue;
		}

		if (cp == '\n')
		{
			pen.x = H;
			pen.y += TEXT_LINE_HEIGHT * scale;
		}
		else
		{
			if (scale >= threshold)
			{
				size_t used = draw_vector_char_lookahead(font, cp, &string[next], &pen, colour_mul(cur, intensity), mode,
					pos.x, pos.y, scale, thickness, direction);
				i = next + used - 1;
			}
			pen.x += s * letter_width(font, cp, mode, pen.x, scale);
		}

		if (greek && word_break)
			word_start = pen;
	}

	if (in_edit)
		cursor_processing(font, string, 0, n, cursor_offset, depth, pos, pen, scale, dx, dy, thickness, mode, direction, 0, text_closest);
	if (greek)
		draw_greeked_word(pos, word_start, pen, scale, thickness, cur, intensity);
}

void draw_string(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *reserved, xy_t pos, double scale, double intensity, double thickness)
{
	draw_string_full(font, string, colour, mode, -1, bidi_dir_ltr, pos, xy(0., 0.), scale, intensity, thickness, 0.2, 0.01, 0, reserved);
}

void draw_string_len(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, void *reserved, xy_t pos, double scale, double intensity, double thickness)
{
	draw_string_full(font, string, colour, mode, len, bidi_dir_ltr, pos, xy(0., 0.), scale, intensity, thickness, 0.2, 0.01, 0, reserved);
}

void print_to_screen(lrgb_t colour, int mode, const char *format, double x, double y, double scale, double intensity, ...)
{
	if (format == NULL)
		return;
	char small[4096], *text = small;
	va_list args;
	va_start(args, intensity);
	int n = vsnprintf(small, sizeof(small), format, args);
	va_end(args);
	if (n < 0)
		return;
	if ((size_t) n >= sizeof(small))
	{
		// Longer text is drawn whole rather than cut inside a character
		text = (char *) malloc(n + 1);
		if (text == NULL)
			text = small;
		else
		{
			va_start(args, intensity);
			vsnprintf(text, n + 1, format, args);
			va_end(args);
		}
	}

	xy_t p = xy((x - zc.offset_u.x) * zc.scrscale - 0.5 + 0.5 * fb->w, (zc.offset_u.y - y) * zc.scrscale - 0.5 + 0.5 * fb->h);
	draw_string_full(font, text, colour, mode, -1, bidi_dir_ltr, p, xy(0., 0.), scale * zc.scrscale, intensity, drawing_thickness, 0.2, 0.01, 0, NULL);
	if (text != small)
		free(text);
}
