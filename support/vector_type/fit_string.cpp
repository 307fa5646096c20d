// fit_string.cpp: word statistics, line-width searches and box fitting.
#include "support/vector_type/fit_string.h"
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/text/unicode.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/insert_rect.h"

// The bisections below halve a gap of finite widths; this only stops a
// search whose widths are not finite
#define SEARCH_STEP_LIMIT 200

// The room between two words on a line: the space's advance and the letter spacing after the word
static double word_gap(vector_font_t *font, int mode)
{
	// Word lengths leave out the spacing after their last letter, so the gap gives it back: a
	// space advance of 5 makes a gap of 6.5.
	return letter_width(font, ' ', mode, 0., 1.) + TEXT_LETTER_SPACING;
}

// The first pass counts the words, the second finds each one's bytes and width. A trailing space
// opens no word: "a b " holds two, while "a  b" holds three, the middle one empty. NULL or a
// failed allocation gives zeroed stats.
word_stats_t make_word_stats(vector_font_t *font, const char *string, int mode)
{
	word_stats_t ws = {};
	if (string == NULL)
		return ws;

	ws.word_count = 1;
	for (size_t i = 0; string[i]; i++)
		if (string[i] == ' ' && string[i + 1])
			ws.word_count++;
	ws.word_start = (int32_t *) calloc(ws.word_count, sizeof(int32_t));
	ws.word_end = (int32_t *) calloc(ws.word_count, sizeof(int32_t));
	ws.word_length = (double *) calloc(ws.word_count, sizeof(double));
	if (ws.word_start == NULL || ws.word_end == NULL || ws.word_length == NULL)
	{
		wrfprintf(stderr, "make_word_stats() couldn't allocate %d words\n", ws.word_count);
		free_word_stats(ws);
		return word_stats_t{};
	}

	int w = 0, begun = 0, prev_spacer = 0;
	for (size_t i = 0; string[i]; i++)
	{
		size_t start = i;
		// The decoder leaves i on the character's last byte; the i + 1 test below and the loop's
		// own i++ depend on that.
		int32_t cp = utf8_to_unicode32(&string[i], &i);
		int last_char = string[i + 1] == 0;
		if (cp == ' ')
		{
			// A word left empty by two spaces in a row spans no bytes: it
			// starts at this space and ends before it, so a line made of it
			// draws nothing and a line starting with it starts at the space
			if (!begun)
			{
				ws.word_start[w] = start;
				ws.word_end[w] = (int32_t) start - 1;
			}
			// An empty word ends up at -1.5, which cancels the 1.5 inside the gap before it, so a
			// second space in a row widens the line by exactly one space advance.
			ws.word_length[w] -= TEXT_LETTER_SPACING;
			ws.max_word_length = fmax(ws.max_word_length, ws.word_length[w]);
			if (!last_char)
				w++;
			begun = 0;
			prev_spacer = 0;
			continue;
		}
		if (cp >= 0)
		{
			// Spacers in a row form one run without letter spacing inside it, so the previous
			// spacer's share is taken back.
			int spacer = is_insert_rect_spacer(cp);
			if (spacer && prev_spacer)
				ws.word_length[w] -= TEXT_LETTER_SPACING;
			prev_spacer = spacer;
			// Tab stops count from the start of the word, as the line it will land on is not known
			// yet.
			ws.word_length[w] += letter_width(font, cp, mode, ws.word_length[w], 1.);
		}
		ws.word_end[w] = i;
		if (!begun)
			ws.word_start[w] = start;
		begun = 1;
		if (last_char)
		{
			ws.word_length[w] -= TEXT_LETTER_SPACING;
			ws.max_word_length = fmax(ws.max_word_length, ws.word_length[w]);
		}
	}

	ws.full_length = calc_strwidth_len(font, string, mode, -1, 1.);
	ws.aver_word_length = (ws.full_length - (ws.word_count - 1) * word_gap(font, mode)) / ws.word_count;
	return ws;
}

void free_word_stats(word_stats_t stats)
{
	free(stats.word_start);
	free(stats.word_end);
	free(stats.word_length);
}

double get_word_length(vector_font_t *font, int mode, int first, int index, word_stats_t stats)
{
	if (index < 0 || index >= stats.word_count)
		return 0.;
	return stats.word_length[index] + (index > first ? word_gap(font, mode) : 0.);
}

// Takes words greedily. With words of 20, 30 and 10, a gap of 7 and a threshold of 60, the line
// grows from 20 to 57; 74 is too wide, so *last is 1. It is never below first, which keeps the
// callers' loops moving.
double find_line_for_thresh(vector_font_t *font, int mode, int first, int *last, double threshold, word_stats_t stats)
{
	*last = first;
	if (threshold < 0.)
		return 0.;
	double w = get_word_length(font, mode, first, first, stats);
	// A word wider than the threshold still gets its own line, so the width returned can exceed
	// the threshold.
	if (w > threshold)
		return w;
	for (int i = first + 1; i < stats.word_count; i++)
	{
		double nw = w + get_word_length(font, mode, first, i, stats);
		if (nw > threshold)
			break;
		w = nw;
		*last = i;
	}
	return w;
}

int find_line_count_for_thresh(vector_font_t *font, int mode, double *max_width, double threshold, word_stats_t stats)
{
	int lines = 0;
	double widest = 0.;
	if (threshold < 0.)
		lines = stats.word_count;
	else
		for (int first = 0; first < stats.word_count; lines++)
		{
			int last;
			widest = fmax(widest, find_line_for_thresh(font, mode, first, &last, threshold, stats));
			first = last + 1;
		}
	if (max_width)
		*max_width = widest;
	return lines > 1 ? lines : 1;
}

double find_string_width_for_nlines(vector_font_t *font, int *nlines, int mode, double *lower_bound, word_stats_t stats)
{
	int n = *nlines;
	// Nothing to search: *nlines and *lower_bound stay as the caller set them.
	if (n <= 1 || stats.word_count <= 1)
		return stats.full_length;

	double gap = word_gap(font, mode);
	// Each of the n - 1 breaks swallows one gap. A full length of 100 on three lines with a gap of
	// 7 leaves 86, so the widest line is at least 86 / 3 = 28.7, and at least the longest word.
	double best = stats.full_length - (n - 1) * gap;
	double lower = fmax(best / n, stats.max_word_length);
	if (lower_bound)
		*lower_bound = lower;
	double threshold = stats.aver_word_length / 2. + lower;
	int reached = 0;

	for (int iter = 0; iter < SEARCH_STEP_LIMIT; iter++)
	{
		double widest;
		int count = find_line_count_for_thresh(font, mode, &widest, threshold, stats);
		double step;
		if (count <= n)
		{
			// The upper end drops to the width the lines really had. With lower 40 and lines of 48
			// at threshold 50, the step is 4 and 46 comes next; if that makes too many lines, 46
			// becomes the lower end and 47 follows.
			reached = count;
			best = widest;
			step = (best - lower) / 2.;
		}
		else
		{
			lower = threshold;
			step = (best - threshold) / 2.;
		}
		if (step > 7.5)
			step = 7.5;
		// Negated so that a NaN step ends the search too.
		if (!(step >= 0.5))
			break;
		threshold += count <= n ? -step : step;
	}
	*nlines = reached;
	return best;
}

double find_best_string_width(vector_font_t *font, int mode, int *nlines, double *factor, double box_width, double box_height, word_stats_t stats)
{
	double W = box_width == 0. ? FLT_MAX : box_width, H = box_height == 0. ? FLT_MAX : box_height;

	if (stats.word_count <= 1)
	{
		*nlines = 1;
		*factor = fmin(1., fmin(H / 10., W / stats.full_length));
		return stats.full_length;
	}

	// an open side (0: no limit) leaves nothing to guess from: the search
	// starts from one line and adds lines while they make the text larger
	double guess = box_width == 0. || box_height == 0. ? 1. : floor(sqrt(stats.full_length / (0.1 * H * W)) * 0.1 * H);
	// The guess is the count at which the lines fill both sides: 400 units of text in a box of 100
	// by 40 give sqrt(400 / 400) * 4 = 4 lines. The negated tests also replace a NaN.
	if (!(guess <= stats.word_count - 2))
		guess = stats.word_count - 2;
	if (!(guess >= 1.))
		guess = 1.;
	int n = guess;

	int kept_lines = 1;
	double kept_width = stats.full_length, kept_f = 1.;
	int have_prev = 0;
	for (; ; n++)
	{
		int lines = n;
		double lower = 0.;
		double width = find_string_width_for_nlines(font, &lines, mode, &lower, stats);
		if (lines == 0)	// no width tried fitted: the lines that width really makes
			lines = find_line_count_for_thresh(font, mode, NULL, width, stats);
		if (width <= W && 10. * lines <= H)
		{
			*nlines = lines;
			*factor = 1.;
			return width;
		}
		// In a box of 100 by 30, two lines of 160 give 0.625, three of 110 give 0.909 and four of
		// 90 give 0.75, so three lines are kept.
		double f = fmin(W / width, H / (10. * lines));
		if (have_prev && lines > kept_lines && f < kept_f)
			break;	// more lines only made it smaller: the previous pass stands
		kept_lines = lines;
		kept_width = width;
		kept_f = f;
		have_prev = 1;
		// Stops at one line per word, or once the width has come down to its lower bound.
		if (n >= stats.word_count || !(width > lower))
			break;
	}
	*nlines = kept_lines;
	*factor = kept_f;
	return kept_width;
}

// nlines only places the block, while the breaks are found again from threshold, so both must come
// from the same wrap.
double draw_string_maxwidth(vector_font_t *font, const char *string, lrgb_t colour, int mode, int nlines, void *reserved, double scale,
	double intensity, double thickness, double threshold, word_stats_t stats, rect_t box)
{
	double left = fmin(box.p0.x, box.p1.x), right = fmax(box.p0.x, box.p1.x);
	double top = fmin(box.p0.y, box.p1.y), bottom = fmax(box.p0.y, box.p1.y);
	int align = mode & 3;
	double x = align == 1 ? 0.5 * (left + right) : align == 2 ? right : left;
	// One line of 6-unit capitals is centred with its baseline 3 units below the middle; each
	// further line lifts the start by half a line height. Three lines at scale 2 around y = 100
	// start at 86 and end at 126.
	double y = mode & ALIG_TOP ? top + 8. * scale : 0.5 * (top + bottom) + (3. - 5. * (nlines - 1)) * scale;

	if (string == NULL || stats.word_count < 1 || stats.word_start == NULL)
		return y;
	for (int first = 0; first < stats.word_count; )
	{
		int last;
		find_line_for_thresh(font, mode, first, &last, threshold, stats);
		int b0 = stats.word_start[first], b1 = stats.word_end[last];
		if (b1 >= b0)
			draw_string_full(font, &string[b0], colour, mode, b1 - b0 + 1, 2, xy(x, y), xy(0., 0.), scale, intensity, thickness, 0.2, 0.01, 0, reserved);
		y += TEXT_LINE_HEIGHT * scale;
		first = last + 1;
	}
	return y;
}

// The double whose bit pattern is that of v plus ulps
static double add_ulps(double v, int64_t ulps)
{
	int64_t bits;
	memcpy(&bits, &v, sizeof(bits));
	bits += ulps;
	memcpy(&v, &bits, sizeof(v));
	return v;
}

void draw_string_bestfit(vector_font_t *font, const char *string, lrgb_t colour, int mode, double margin, double max_scale,
	double intensity, double thickness, rect_t box)
{
	if (string == NULL || font == NULL)
		return;
	word_stats_t ws = make_word_stats(font, string, mode);
	// Empty text, bare spaces and failed allocations stop here, before any width is divided by.
	if (!(ws.max_word_length > 0.))
	{
		free_word_stats(ws);
		return;
	}

	double m = margin * max_scale;
	double x0 = fmin(box.p0.x, box.p1.x) + m, x1 = fmax(box.p0.x, box.p1.x) - m;
	double y0 = fmin(box.p0.y, box.p1.y) + m, y1 = fmax(box.p0.y, box.p1.y) - m;
	double Wp = fabs(x1 - x0), Hp = fabs(y1 - y0);

	int nlines;
	double factor;
	double w = find_best_string_width(font, mode, &nlines, &factor, Wp / max_scale, Hp / max_scale, ws);
	double scale = max_scale * factor;

	// Wrap at the box's width when that is wider, so the lines fill it
	double t = Wp / scale, tw = add_ulps(w, 40);
	// When the width limits the scale, Wp / scale is w again except for rounding: 300 pixels at
	// max_scale 2 with w 200 give scale 1.5 and t 200. A threshold a hair under w would push a
	// word onto another line, so w raised by 40 ulps is used instead.
	if (t > tw)
		nlines = find_line_count_for_thresh(font, mode, NULL, t, ws);
	else
		t = tw;

	draw_string_maxwidth(font, string, colour, mode, nlines, NULL, scale, intensity, thickness, t, ws, rect(xy(x0, y0), xy(x1, y1)));
	free_word_stats(ws);
}

const char *draw_string_fixed_thresh(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *reserved, double threshold,
	double max_scale, double intensity, double thickness, rect_t box)
{
	if (string == NULL)
		return NULL;
	word_stats_t ws = make_word_stats(font, string, mode);
	double widest;
	int lines = find_line_count_for_thresh(font, mode, &widest, threshold, ws);
	// The tighter side decides: two lines, the widest 120, in a box of 240 by 30 give min(1.5, 2)
	// = 1.5.
	double scale = fmin(max_scale, fmin(fabs(box.p1.y - box.p0.y) / (10. * lines), fabs(box.p1.x - box.p0.x) / widest));
	draw_string_maxwidth(font, string, colour, mode, lines, reserved, scale, intensity, thickness, threshold, ws, box);
	free_word_stats(ws);
	return string;
}

double draw_string_bestfit_asis(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *reserved, double margin,
	double max_scale, double intensity, double thickness, rect_t box)
{
	if (string == NULL)
		return 0.;
	int lines;
	double widest = find_string_maxwidth_and_nlines(font, string, mode, &lines, 1);
	double bw = fabs(box.p1.x - box.p0.x), bh = fabs(box.p1.y - box.p0.y);
	double m = fmin(bw, bh) * margin;
	// The 4 extra units are the 2 kept at each side by x below. A box of 220 by 40 with margin 0.1
	// has m = 4; two lines, the widest 102, give min(32 / 20, 212 / 106) = 1.6.
	double scale = fmin(max_scale, fmin((bh - 2. * m) / (10. * lines), (bw - 2. * m) / (widest + 4.)));

	// The lines hang from the top; centred and right-aligned text keeps to its own side of the box
	double left = fmin(box.p0.x, box.p1.x), right = fmax(box.p0.x, box.p1.x), top = fmin(box.p0.y, box.p1.y);
	int align = mode & 3;
	double x = align == 1 ? 0.5 * (left + right) : align == 2 ? right - m - 2. * scale : left + m + 2. * scale;
	draw_string_full(font, string, colour, mode, -1, 2, xy(x, top + m + 8. * scale), xy(0., 0.), scale, intensity, thickness, 0.2, 0.01, 0, reserved);
	return scale;
}

// "a\nb\n" counts as three lines with count_empty and two without; empty lines in the middle count
// either way. NULL gives no lines and width 0.
double find_string_maxwidth_and_nlines(vector_font_t *font, const char *string, int mode, int *nlines, int count_empty)
{
	int lines = 0;
	double widest = 0.;
	if (string)
	{
		const char *p = string;
		for (;;)
		{
			const char *nl = strchr(p, '\n');
			size_t len = nl ? (size_t) (nl - p) : strlen(p);
			if (nl || len > 0 || count_empty)
				lines++;
			widest = fmax(widest, calc_strwidth_len(font, p, mode, len, 1.));
			if (nl == NULL)
				break;
			p = nl + 1;
		}
	}
	if (nlines)
		*nlines = lines;
	return widest;
}

int search_thresh(search_thresh_t *state, int count, double value, double precision)
{
	int up = count < state->target;
	if (up)
	{
		state->lower = state->thresh;
		state->count_lower = count;
	}
	else
	{
		state->upper = value;
		state->count_upper = count;
	}
	double step = 0.5 * (state->upper - state->lower);
	if (step > 7.5)
		step = 7.5;
	// When the search ends, thresh stays at the value last tried.
	if (!(step >= precision))
		return 1;
	state->thresh += up ? step : -step;
	return 0;
}
