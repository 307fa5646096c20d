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

// Decodes line into row_count rows of row_len values
void read_base85(const char *line, float **rows, int row_count, int row_len);

// The digits of count values into out (5 * count characters, no terminator)
void base85_encode(const float *v, size_t count, char *out);
// Decodes up to count values from text; returns the number decoded (less when 'z' or the end came first)
size_t base85_decode(const char *text, float *v, size_t count);
