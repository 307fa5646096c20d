// text_files.h: the small text file formats of the library: a file made into a
// C header holding it as one string constant, and a file of delimited number
// columns read as (x, y) pairs.
//
//	convert_file_to_header_const_string("shader.cl");	// writes shader.cl.h
//	xy_t *a = NULL; size_t n;
//	parse_xy_array_file("curve.txt", &a, &n);	// free(a)
#pragma once
#include <cstddef>
#include "support/general/xyz.h"

// Writes path.h holding the file as one string constant, split into pieces of
// 2000 bytes, each byte escaped as fprint_escaped_byte (text/format.h) writes it;
// the header is saved through a temporary file (file_management.h)
void convert_file_to_header_const_string(const char *path);

// Reads a file of delimited number columns into (x, y) pairs. A first line
// `separator="," x=0 y=2` chooses the separator and the columns (defaults: tab, 0, 1;
// negative columns count from the end). *array is replaced; an unreadable file
// gives no pairs.
void parse_xy_array_file(const char *path, xy_t **array, size_t *count);
