// insert_rect.cpp: the insert rect array, its reports and its world mapping.
#include "support/vector_type/insert_rect.h"
#include <cmath>
#include <cstring>
#include "support/memory/alloc.h"
#include "support/text/unicode.h"
#include "support/graphics/framebuffer.h"
#include "support/vector_type/vector_font.h"

// Indexed by marker number. insert_rect_alloc counts the entries allocated, including those
// nothing was reported for.
rect_t *rect_insert = NULL;
int insert_rect_alloc = 0;

int is_insert_rect_spacer(uint32_t cp)
{
	return cp >= 0xE010 && cp <= 0xE030;
}

int is_insert_rect_marker(uint32_t cp)
{
	return cp >= INSERT_RECT_MARKER && cp < INSERT_RECT_MARKER + INSERT_RECT_COUNT;
}

static double spacer_width(uint32_t cp)
{
	letter_t *l = get_letter(font, cp);
	if (l == NULL)
		return 0.;
	// The glyph has to be processed before its width is read.
	process_one_glyph(font, get_letter_index(font, cp));
	return l->obj ? l->width : 0.;
}

// The width of cp counts in the rectangle, but the pen moves only for the spacers in following:
// widths 6 and 4 at scale 2 give a rectangle 20 wide and a pen move of 8. Returns the bytes used,
// through the marker, or up to the first other character, in which case nothing is reported.
int parse_insert_rect_charseq(xy_t *pen, int direction, uint32_t cp, const char *following, double pos_x, double pos_y, double scale)
{
	double sum = spacer_width(cp);
	double x = pos_x + pen->x;
	double s = direction < 0 ? -1. : 1.;

	if (following == NULL)
		return 0;
	for (size_t i = 0; following[i]; i++)
	{
		size_t start = i;
		int32_t c = utf8_to_unicode32(&following[i], &i);
		if (c >= 0 && is_insert_rect_spacer(c))
		{
			double w = spacer_width(c);
			pen->x += s * w * scale;
			sum += w;
		}
		else if (c >= 0 && is_insert_rect_marker(c))
		{
			report_insert_rect_pos(direction, c - INSERT_RECT_MARKER, x, pos_y + pen->y, sum * scale, -6. * scale);
			return i + 1;
		}
		else
			return start;
	}
	return strlen(following);
}

void report_insert_rect_pos(int direction, int n, double x, double y, double w, double h)
{
	if (n < 0 || n >= INSERT_RECT_COUNT)	// no marker names more
		return;
	if (n >= insert_rect_alloc)
	{
		int old = insert_rect_alloc;
		int as = alloc_enough2((void **) &rect_insert, n + 1, insert_rect_alloc, sizeof(rect_t), 2.);
		if (as < n + 1)
			return;	// the growth failed and said so; the old entries stay
		// New entries are unknown, not the zero rectangle the growth leaves
		memset(&rect_insert[old], 0xFF, (as - old) * sizeof(rect_t));
		insert_rect_alloc = as;
	}
	if (direction == -2)
		rect_insert[n] = rect(xy(x - w, y), xy(x, y + h));
	else
		rect_insert[n] = rect(xy(x, y), xy(x + w, y + h));
}

void reset_insert_rect_array()
{
	// All bits set reads as NaN, so positions from before the reset can't pass for current ones.
	if (rect_insert)
		memset(rect_insert, 0xFF, insert_rect_alloc * sizeof(rect_t));
}

rect_t get_insert_rect_zc(int n, zoom_t zc)
{
	if (rect_insert == NULL || n < 0 || n >= insert_rect_alloc)
		return rect(xy(NAN, NAN), xy(NAN, NAN));

	rect_t r = rect_insert[n], w;
	double hw = 0.5 * fb->w, hh = 0.5 * fb->h;
	// Screen y runs opposite to world y, hence the swapped subtraction for y. With fb->w = 800, x
	// = 399.5 maps to offset_u.x.
	w.p0.x = (r.p0.x + 0.5 - hw) * zc.iscrscale + zc.offset_u.x;
	w.p0.y = (hh - 0.5 - r.p0.y) * zc.iscrscale + zc.offset_u.y;
	w.p1.x = (r.p1.x + 0.5 - hw) * zc.iscrscale + zc.offset_u.x;
	w.p1.y = (hh - 0.5 - r.p1.y) * zc.iscrscale + zc.offset_u.y;
	return w;
}

rect_t insert_rect_change_height(rect_t r, double a, double b)
{
	// a and b are sixths of the height counted from p0.y, so 0 and 6 change nothing. For p0.y =
	// 100 and h = -12, a = 1 and b = 5 give 98 and 90.
	double h = r.p1.y - r.p0.y;
	double y0 = r.p0.y;
	r.p0.y = y0 + a * h / 6.;
	r.p1.y = y0 + b * h / 6.;
	return r;
}
