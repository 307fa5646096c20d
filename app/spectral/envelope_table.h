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
	int *j0;		// first tap of each sample
	unsigned char *taps;	// number of taps of each sample (0..3)
	float *w;		// 3 weights per sample
};

// Makes the table for in_count values to m samples; nothing when it already is
void envelope_table_make(envelope_table_t *t, int in_count, int m);
void envelope_table_free(envelope_table_t *t);	// frees and zeroes the record
// out[i] = (the interpolation of in at i) * by[i] for i < t->m; out may be by
void envelope_times(const envelope_table_t *t, const float *in, const float *by, float *out);
