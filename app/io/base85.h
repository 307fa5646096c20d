// base85.h: float arrays as one text line, for archives and the history.
// Each value is taken as its 32-bit pattern and written as five digit
// characters '%'..'y' (least significant first), so every float, NaN payloads
// and infinities included, comes back bit for bit. The data line ends with 'z':
//
//	fprint_base85(f, rows, h, w);		// "Base85 <n> words\n" then "<digits>z\n"
//	read_base85(data_line, rows, h, w);	// the caller knows the size; the count is not read
//
// The decoder stops at 'z' or at the end of the text, whichever comes first,
// and leaves the values it didn't reach as they were.
#pragma once
#include <cstdio>
#include <cstddef>

// Writes the header line and the data line; nothing while an archive is being loaded
void fprint_base85(FILE *file, float **rows, int row_count, int row_len);

// Decodes line into row_count rows of row_len values; returns the number of
// values decoded. A line that ends before them all (a cut archive) is warned
// of once on stderr, a NULL line told as "read_base85(): line is NULL"; either
// way what is missing is added to base85_missing below, which the window
// reports, and the values not reached are left as they were.
size_t read_base85(const char *line, float **rows, int row_count, int row_len);

// What the data lines read so far lacked, for the archive loader to tell the
// user: values missing and the rows they were in (a row cut midway counts),
// and the blocks cut short. The loader zeroes it before a file and reads it
// after; the thread that runs the lines (one at a time) writes it.
struct base85_missing_t {
	long long values;	// values not in the data
	long long rows;		// rows not whole
	int blocks;		// data blocks cut short or absent
};
extern base85_missing_t base85_missing;

// The digits of count values into out (5 * count characters, no terminator)
void base85_encode(const float *v, size_t count, char *out);
// Decodes up to count values from text; returns the number decoded (less when 'z' or the end came first)
size_t base85_decode(const char *text, float *v, size_t count);
