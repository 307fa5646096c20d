// string.h: copies, in-place edits, searches, delimited fields, line arrays and
// printing into growing heap strings.
// Strings are NUL-terminated byte strings (UTF-8 text); everything here works on
// bytes and folds case with the C library's tolower, so only ASCII folds.
// Everything that returns a new string or array allocates it with calloc or
// realloc and hands it to the caller, who frees it (free, or free_2d for arrays).
//
// Line array: arrayise_text(text, &count) splits a heap text in place: each line
// end becomes a NUL and entry i points at line i, entry 0 at the block itself, so
// the array owns the block. Free it with free_2d(array, 1). The editing functions
// (string_array_insert_lines...) take such an array, free it and return a new one.
//
// Growing string: a char * and its allocated size, both owned by the caller,
// enlarged by sprintf_realloc; NULL with size 0 is an empty one.
//
// Wildcard pattern for find_pattern_in_string: byte 0xFE matches any digit, 0xFF
// any byte, every other byte itself. The match found is the rightmost one.
#pragma once
#include <cstdio>
#include <cstdarg>
#include <cstddef>
#include "support/memory/buffer.h"

// Copies and in-place edits
char *make_string_copy(const char *s);			// NULL for NULL
char *make_string_copy_len(const char *s, size_t max_len);	// the first min(strlen(s), max_len) bytes
char *make_string_copy_between_ptrs(const char *start, const char *end);
char **make_string_array_copy(char **a, size_t count);	// NULL entries stay NULL
void strcpy_then_free(char *dst, char *src);		// dst must have room for src
char *replace_char(char *s, char from, char to);
char *string_tolower(char *s);
char *remove_after_char(char *s, char c);		// cuts s just after its last c
int strlen_until_after_char(const char *s, char c);	// length up to and including the last c; 0 without c
char *remove_after_char_copy(const char *s, char c);	// new copy up to and including the last c; NULL without c

// Searching and comparing
const char *strstr_i(const char *hay, const char *needle);	// case-insensitive strstr, a pointer into hay
const char *strstr_after(const char *s, const char *pattern);	// just after the first occurrence
const void *memmem_ks(const void *buf, size_t len, const void *pattern, size_t pattern_len);
int compare_varlen_word_to_fixlen_word(const char *word, size_t len, const char *fixed);	// 1 when the len bytes are exactly fixed
int strcmp_len2(const char *s, const char *prefix);	// 0 when s begins with prefix
const char *find_pattern_in_string(const char *s, const char *pattern);	// rightmost match of a wildcard pattern
const char *find_date_time_in_string(const char *s);	// rightmost "DDDD-DD-DD?DD.DD.DD"
int find_line_indentation_depth(const char *s);		// leading tabs

// The wildcard patterns the readers use
extern const char pattern_date_time[];	// DDDD-DD-DD?DD.DD.DD
extern const char pattern_time_hhmmss[];	// DD:DD:DD
extern const char pattern_time_hmmss[];	// D:DD:DD
extern const char pattern_time_mmss[];	// DD:DD
extern const char pattern_time_mss[];	// D:DD

// Fields and lines
int string_count_fields(const char *s, const char *delim);	// occurrences of delim plus one (overlaps count); 0 for NULL
// Copies field n (negative counts from the end) into out, cut to out_size - 1 bytes; 1 when s has that field
int string_get_field(const char *s, const char *delim, int n, char *out, size_t out_size);
int get_string_linecount(const char *s, size_t len);	// len 0 means strlen(s); a final newline opens no line
int string_find_start_nth_line(const char *s, int len, int n);	// byte index of line n; len < 1 means strlen(s)
int buf_tail(buffer_t *b, int n);	// keeps the last n lines of the buffer's text; returns how many are kept
char **arrayise_text(char *text, int *count);
char **string_array_insert_lines(char **lines, int *count, char **new_lines, int new_count, int at);
char **string_array_insert_line(char **lines, int *count, char *line, int at);
char **string_array_replace_line(char **lines, int *count, const char *line, int index);
int count_linebreaks(FILE *f);				// newlines from here to the end; rewinds f
FILE *fopen_utf8(const char *path, const char *mode);

// Printing into strings
char *vsprintf_realloc(char **s, size_t *alloc, int append, const char *fmt, va_list ap);
char *sprintf_realloc(char **s, size_t *alloc, int append, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
char *vsprintf_alloc(const char *fmt, va_list ap);	// a new string of exactly the needed size
char *sprintf_ret(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));	// buf must be large enough
