// fit_string.h: word-wrapping text and scaling it into boxes.
// The GUI never draws a label at a fixed size: it gives a box (window pixels,
// corners in any order) and lets these functions choose the line breaks and
// the scale.
//
//	draw_string_bestfit(font, "Open file", colour, ALIG_CENTER, 0., 1e30 * zc.scrscale, 1., drawing_thickness, box);
//
// draw_string_bestfit wraps into the line count that draws the text largest;
// draw_string_fixed_thresh wraps at a given width and scales the result in;
// draw_string_bestfit_asis keeps the text's own line breaks. Widths here are
// glyph units at scale 1 unless named as pixels. Lines are 10 units apart and
// words are split only at spaces (U+0020). GUI thread only.
#pragma once
#include <cstdint>
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/vector_type/vector_font.h"

// The words of a string, split at spaces; free the arrays with free_word_stats
struct word_stats_t
{
	int32_t word_count;	// 1 + the spaces followed by another byte
	int32_t *word_start;	// byte index of each word's first character
	int32_t *word_end;	// byte index of each word's last byte
	double *word_length;	// each word's width without its trailing letter spacing
	double max_word_length;
	double full_length;	// calc_strwidth of the whole string at scale 1
	double aver_word_length;
};

// A bisection over wrap thresholds, one search_thresh step per line count seen
struct search_thresh_t
{
	double thresh, lower, upper;
	int target;			// line count wanted
	int count_lower, count_upper;	// counts last seen at each side
};

word_stats_t make_word_stats(vector_font_t *font, const char *string, int mode);
void free_word_stats(word_stats_t stats);

// word_length[index], plus the gap between words when index > first
double get_word_length(vector_font_t *font, int mode, int first, int index, word_stats_t stats);
// Width of the line that starts at word first and takes words while it stays
// within threshold (at least the first word); *last is its last word
double find_line_for_thresh(vector_font_t *font, int mode, int first, int *last, double threshold, word_stats_t stats);
// Lines of the words wrapped at threshold (at least 1); *max_width (when given) the widest
int find_line_count_for_thresh(vector_font_t *font, int mode, double *max_width, double threshold, word_stats_t stats);
// The smallest line width found that wraps into at most *nlines lines; *nlines
// becomes the count reached (0 when none fitted), *lower_bound the search's lower bound
double find_string_width_for_nlines(vector_font_t *font, int *nlines, int mode, double *lower_bound, word_stats_t stats);
// Line width and count drawing largest in a box of box_width x box_height
// units at the largest scale; *factor (<= 1) the scale relative to that
double find_best_string_width(vector_font_t *font, int mode, int *nlines, double *factor, double box_width, double box_height, word_stats_t stats);
// Draws the words wrapped at threshold into box, nlines placing them; returns the baseline after the last line
double draw_string_maxwidth(vector_font_t *font, const char *string, lrgb_t colour, int mode, int nlines, void *reserved, double scale,
	double intensity, double thickness, double threshold, word_stats_t stats, rect_t box);

// margin: glyph units at max_scale kept free on every side. Nothing for NULL.
void draw_string_bestfit(vector_font_t *font, const char *string, lrgb_t colour, int mode, double margin, double max_scale,
	double intensity, double thickness, rect_t box);
// Wraps at threshold units and draws scaled into box; returns string
const char *draw_string_fixed_thresh(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *reserved, double threshold,
	double max_scale, double intensity, double thickness, rect_t box);
// Keeps the line breaks; margin is a fraction of the box's smaller side. Returns the scale (0 for NULL).
double draw_string_bestfit_asis(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *reserved, double margin,
	double max_scale, double intensity, double thickness, rect_t box);

// Widest line (split at newlines) at scale 1; *nlines the line count, a final
// empty line (after a last newline, or an empty string) counted only with count_empty
double find_string_maxwidth_and_nlines(vector_font_t *font, const char *string, int mode, int *nlines, int count_empty);
// One bisection step after count lines were seen at value; 1 when the step fell below precision
int search_thresh(search_thresh_t *state, int count, double value, double precision);
