// format.h: texts made for people and texts made for source code.
// For people: large numbers in words, English ordinals and month names, the
// build date, the local time, durations and time stamps. For source code: a
// text as quoted C string literals, escaped bytes and indented printing (a
// whole file made into such a header is fileio/text_files.h).
// The sprint_ functions write into the caller's buffer (sizes noted below) and
// return it; none checks the size.
#pragma once
#include <cstdio>

char *sprint_large_num_simple(char *out, double v);	// "12.3 thousand", "20 millionths"; out NULL: a static 32-byte buffer (one thread)
const char *get_english_ordinal(int n);		// "st", "nd", "rd" or "th"
const char *short_month_to_long_month(const char *s);	// "Jan..." -> "January"; NULL when none matches
char *date_macro_to_nice_date(char *out, const char *date);	// "May 30 2021" -> "May 30th, 2021" (out: 40 bytes); empty when unreadable
int get_date_macro_year(const char *date);	// the year of a build date, -1 when unreadable
// "Compiled on <nice date> at <time>[ in <place>]" then the language standard and compiler lines (out: 512 bytes)
char *sprint_compile_date_fullarg(char *out, const char *place, const char *date, const char *time);
#define sprint_compile_date(out, place) sprint_compile_date_fullarg(out, place, __DATE__, __TIME__)
void fprint_indent(FILE *f, const char *indent, int depth, const char *text);	// text with each non-empty line indented depth times
char *sprint_localtime_now(char *out);		// "%H.%M.%S" (out: 9 bytes)
void fprint_localtime_now(FILE *f);
char *sprint_duration(char *out, double seconds);	// "59 sec", "1.5 min", "2 days and 3.0 hours" (out: 64 bytes)
char *sprint_timestamp(char *out, int decimals, double seconds);	// "01:02:03.25" (out: 48 bytes)
char *sprint_timestamp_short(char *out, int decimals, double seconds);	// "1:02:03.25", "1:00", "59" (out: 48 bytes)

// A new heap text holding text as C string literals, one output line per input line
// (mode 0), lines separated by empty lines grouped on one output line (mode 1), or all
// lines joined (other modes). Every byte outside tab and printable ASCII is written as
// an octal escape, so the literal compiles back to exactly the input bytes.
char *text_to_multiline_c_literal(const char *text, int mode);
void fprint_escaped_byte(FILE *f, char prev, char c);	// one byte as it stands inside a C string literal
