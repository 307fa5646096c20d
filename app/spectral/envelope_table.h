// envelope_table.h: the Blackman-square interpolation of a row of columns to a
// row's buffer size as a table of taps, for the block syntheses.
// Each sample keeps its first input and up to three weights, read exactly as
// blackman_square_interpolation (app/spectral/bmsq_kernel.h) reads them, so
// applying the table gives that function's result bit for bit. The rows of a
// block share a few buffer sizes, so one table serves runs of rows:
//
//	envelope_table_t t = {};
//	for each row: envelope_table_make(&t, C, m); envelope_times(&t, columns, noise, out);
//	envelope_table_free(&t);
#pragma once

struct envelope_table_t {
	int m, in_count;	// the sizes the table is for; 0 before the first make
	int wrap;		// taps past either end read the other end
	int *j0;		// first tap of each sample (-1 for some when wrap is set)
	unsigned char *taps;	// number of taps of each sample (0..3), ENVELOPE_WRAPPED added
				// where a tap lies past an end
	float *w;		// 3 weights per sample
};
constexpr unsigned char ENVELOPE_WRAPPED = 0x80;

// Makes the table for in_count values to m samples; nothing when it already is.
// With wrap set the values are one period of a circular row: the samples
// within a column and a half of either end keep all three taps, those past
// the end reading the row's start and those before column 0 its end, where
// blackman_square_interpolation leaves them out.
void envelope_table_make(envelope_table_t *t, int in_count, int m, int wrap = 0);
void envelope_table_free(envelope_table_t *t);	// frees and zeroes the record
// out[i] = (the interpolation of in at i) * by[i] for i < t->m; out may be by
void envelope_times(const envelope_table_t *t, const float *in, const float *by, float *out);
