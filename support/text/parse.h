// parse.h: skipping over text with scanf formats, and the small readers and
// writers of the library's text formats.
//
// Dozenal fraction: fields separated by ';' weigh 1, 1/12, 1/144, ...: "0;8;6" is
// 8/12 + 6/144, "2;-3" is 1.75, and a '-' before the first field negates the
// whole. Each field is a decimal number as "%lf" reads it. A number ends at a
// space or a tab, so a line can hold several. The printer writes w, w;t or w;t;g
// of the value rounded to 1/144.
#pragma once
#include <cstddef>
#include "support/general/xyz.h"

const char *skip_whitespace(const char *s);		// past spaces, tabs, newlines, CR, VT and FF
const char *skip_string(const char *s, const char *fmt);	// s + what fmt (ending in its one "%n") matched
const char *skip_line(const char *s);			// past this line, its newline and the blanks after it

const char *string_parse_fractional_12(const char *s, double *value);	// the position after the number; s when there is none
double doztof(const char *s);
xy_t doztof_xy(const char *sx, const char *sy);
char *sprint_fractional_12(char *out, double v);	// out needs 16 bytes

double parse_timestamp(const char *s);	// seconds of the last h:mm:ss, mm:ss or m:ss in s, else the number at its start
// A whole text that is a time as the time scale writes it or as a clock does:
// seconds, '"', then milliseconds ("1\"431" is 1.431 s, "0\"020" 20 ms), minutes
// before a "'" and hours before a ':' ("2'05\"300", "1:02'05\""), or h:mm:ss and
// m:ss ("1:30", "1:02:03.5"), a '-' or '+' before it allowed. NaN for any other
// text, a plain number included: that one is the caller's to read.
double parse_time_text(const char *s);
double parse_music_note(const char *s);	// semitones from C0 ("A4" is 57, "A4+50" 57.5); NaN for anything else

// Tagged fields: the text between open and the next close, both found at or before end (NULL end: the whole string)
char *xml_copy_field_string(const char *s, const char *end, const char *open, const char *close);	// new string or NULL
double xml_copy_field_number(const char *s, const char *end, const char *open);	// 0 when absent
