/*
 * Reads numbers, times, note names and tagged fields out of text, and writes numbers back in the
 * ';' notation that its own parser accepts. The skipping helpers all go through one sscanf call
 * whose %n tells how far it got, and the ';' parser uses them before walking its fields. Failure
 * is told in different ways: some readers give 0, the stricter time and note readers give NAN, and
 * the pointer-returning ones hand back the position they were given. Nothing is kept between
 * calls.
 */
#include "support/text/parse.h"
#include "support/text/string.h"
#include "support/memory/alloc.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <climits>

const char *skip_whitespace(const char *s)
{
	return skip_string(s, " %n");
}

const char *skip_string(const char *s, const char *fmt)
{
	if (s == NULL || fmt == NULL)
		return s;
	// Stays 0 when the match fails before %n, so s comes back unmoved. fmt may store nothing but
	// that one %n: other conversions need a '*'.
	int n = 0;
	sscanf(s, fmt, &n);
	return s + n;
}

const char *skip_line(const char *s)
{
	// The newline in the format matches any run of whitespace, so the result is past empty lines
	// and the next line's leading blanks too.
	return skip_string(s, "%*[^\n]\n%n");
}

// Each field weighs a twelfth of the one before: "1;6;3" is 1 + 6/12 + 3/144, about 1.5208.
// Returns the place after the number, or s itself when there is none.
const char *string_parse_fractional_12(const char *s, double *value)
{
	double dummy;
	if (value == NULL)
		value = &dummy;
	*value = 0.;
	if (s == NULL)
		return s;

	const char *p = skip_whitespace(s);
	// The sign is taken off first because it belongs to the whole sum: "-1;6" is -1.5, not -1 +
	// 0.5.
	int negative = *p == '-';
	if (negative)
		p++;

	double divisor = 1.;
	int fields = 0;
	for (int pass = 0; pass < 20; pass++)
	{
		double v;
		int n = 0;
		int got = sscanf(p, "%lf%n", &v, &n) == 1;
		if (got)
		{
			*value += v / divisor;
			divisor *= 12.;
			fields++;
		}
		else
			n = 0;
		p += n;
		if (*p == ';')
			p++;
		// %lf skips leading blanks, so without this stop the 2 of "1 2" would be read as two
		// twelfths.
		if (got == 0 || *p == ' ' || *p == '\t')
			break;
	}

	if (fields == 0)
	{
		*value = 0.;
		return s;
	}
	if (negative)
		*value = -*value;
	return p;
}

double doztof(const char *s)
{
	double v;
	string_parse_fractional_12(s, &v);
	return v;
}

xy_t doztof_xy(const char *sx, const char *sy)
{
	return xy(doztof(sx), doztof(sy));
}

char *sprint_fractional_12(char *out, double v)
{
	if (out == NULL)
		return out;
	out[0] = 0;

	// Everything below works on a whole count of 144ths: 1.52 gives 219, which splits into 1, 6
	// and 3 and prints "1;6;3".
	double a = nearbyint(fabs(v) * 144.);	// ties to even in the default rounding mode
	if (!(a <= (double) INT_MAX))	// NaN, infinities and counts of 144ths beyond an int: plain decimal, still readable
	{
		snprintf(out, 16, "%.8g", v);
		return out;
	}

	// At most "-14913080;10;7": 15 characters
	int n = (int) a;
	// A small negative value that rounds to 0 gets no sign, so "-0" is never written.
	const char *sign = !(v >= 0.) && n != 0 ? "-" : "";
	int w = n / 144, t = (n / 12) % 12, g = n % 12;
	char s[48];
	// Zero fields are dropped only at the end: 1.5 is "1;6", but a zero in the middle stays, as in
	// "1;0;3".
	if (g)
		sprintf(s, "%s%d;%d;%d", sign, w, t, g);
	else if (t)
		sprintf(s, "%s%d;%d", sign, w, t);
	else
		sprintf(s, "%s%d", sign, w);
	memcpy(out, s, strlen(s) + 1);
	return out;
}

double parse_timestamp(const char *s)
{
	if (s == NULL)
		return 0.;
	double h = 0., m = 0., sec = 0.;
	const char *p;
	// The three-field patterns go first, since a two-field one could take the "01:02" of
	// "01:02:03" for minutes and seconds. Text without any number leaves all three at 0.
	if ((p = find_pattern_in_string(s, pattern_time_hhmmss)) || (p = find_pattern_in_string(s, pattern_time_hmmss)))
		sscanf(p, "%lg:%lg:%lg", &h, &m, &sec);
	else if ((p = find_pattern_in_string(s, pattern_time_mmss)) || (p = find_pattern_in_string(s, pattern_time_mss)))
		sscanf(p, "%lg:%lg", &m, &sec);
	else
		sscanf(s, "%lg", &sec);
	return (h * 60. + m) * 60. + sec;
}

// Reads an unsigned decimal number at *p ("12", "05", "3.5"), moving *p past it;
// with digits_only no '.' is taken. -1 when no digit is there.
static double time_field(const char **p, int digits_only, int *digit_count)
{
	const char *q = *p;
	int n = 0;
	char text[64];
	// n counts digits and len characters: "3.5" has 2 and 3. A lone '.' therefore has no digits
	// and is refused.
	while (isdigit((unsigned char) q[n]))
		n++;
	int len = n;
	if (!digits_only && q[len] == '.')
		for (len++; isdigit((unsigned char) q[len]); len++)
			n++;
	if (n == 0 || len >= (int) sizeof text)
		return -1.;
	// Converted from a copy of just these characters, because strtod on the text itself would go
	// on into an exponent or a hexadecimal number, as in "1e5".
	memcpy(text, q, (size_t) len);
	text[len] = '\0';
	*p = q + len;
	if (digit_count)
		*digit_count = n;
	return strtod(text, NULL);
}

double parse_time_text(const char *s)
{
	if (s == NULL)
		return NAN;
	const char *p = s;
	double sign = 1.;
	if (*p == '-' || *p == '+')
		sign = *p++ == '-' ? -1. : 1.;
	// up to three fields, each ended by its mark; the marks say what the fields are
	double field[3];
	char mark[3];
	int n = 0;
	while (n < 3)
	{
		field[n] = time_field(&p, 0, NULL);
		if (field[n] < 0.)
			return NAN;
		mark[n] = *p == ':' || *p == '\'' || *p == '"' ? *p++ : 0;
		n++;
		if (mark[n - 1] == 0 || mark[n - 1] == '"')
			break;
	}
	double ms = 0.;
	if (n > 0 && mark[n - 1] == '"' && *p)
	{
		// the digits after '"' are a fraction of the second: "431" 0.431, "5" 0.5
		int digits = 0;
		// The digit count keeps leading zeros meaningful: "05" is 5 / 100, so 0.05.
		double f = time_field(&p, 1, &digits);
		if (f < 0.)
			return NAN;
		ms = f / pow(10., digits);
	}
	// The whole text has to be a time; anything left over, even a blank, makes it NAN.
	if (*p != '\0')
		return NAN;

	// the forms, by their marks ('.' for none): [h:][m']s["[ms]] and [h:]m:s
	double h = 0., m = 0., sec = 0.;
	// Three marks and the terminating NUL. 1:02'03"5 has the form :'" and gives 3723.5 seconds.
	char form[4] = {0};
	for (int i = 0; i < n; i++)
		form[i] = mark[i] ? mark[i] : '.';
	if (strcmp(form, "\"") == 0)
		sec = field[0];
	else if (strcmp(form, "'\"") == 0 || strcmp(form, "'.") == 0 || strcmp(form, ":.") == 0)
		m = field[0], sec = field[1];
	else if (strcmp(form, ":'\"") == 0 || strcmp(form, ":'.") == 0 || strcmp(form, "::.") == 0)
		h = field[0], m = field[1], sec = field[2];
	else
		return NAN;
	// fractions only in the last field: "1.5'30" is no time
	for (int i = 0; i < n - 1; i++)
		if (field[i] != floor(field[i]))
			return NAN;
	// The second may have its fraction after '.' or after '"', not both.
	if (ms != 0. && sec != floor(sec))
		return NAN;
	return sign * ((h * 60. + m) * 60. + sec + ms);
}

double parse_music_note(const char *s)
{
	static const char *const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
	char word[32], name[3];
	int octave;
	double hundredths = 0.;

	if (s == NULL || sscanf(s, "%31s", word) != 1)
		return NAN;
	// The hundredths are optional, so two conversions are enough. "A4+50" gives 4 * 12 + 9 + 0.5,
	// that is 57.5.
	if (sscanf(word, "%2[A-G#]%d%lg", name, &octave, &hundredths) < 2)
		return NAN;
	for (int i = 0; i < 12; i++)
		if (strcmp(name, names[i]) == 0)
			return octave * 12. + i + hundredths * 0.01;
	return NAN;
}

char *xml_copy_field_string(const char *s, const char *end, const char *open, const char *close)
{
	if (s == NULL || open == NULL || close == NULL)
		return NULL;
	if (end == NULL)
		end = s + strlen(s);
	// The searches run to the terminating NUL, not to end, so s needs one even when end is given,
	// and each hit is compared with end afterwards.
	const char *start = strstr_after(s, open);
	if (start == NULL || start >= end)
		return NULL;
	const char *stop = strstr(start, close);
	// close may begin exactly at end: only the field's content has to lie before it.
	if (stop == NULL || stop > end)
		return NULL;
	return make_string_copy_between_ptrs(start, stop);
}

double xml_copy_field_number(const char *s, const char *end, const char *open)
{
	if (s == NULL || open == NULL)
		return 0.;
	if (end == NULL)
		end = s + strlen(s);
	const char *start = strstr_after(s, open);
	if (start == NULL || start >= end)
		return 0.;
	// atof stops at the first character that isn't part of a number, so no closing tag is needed.
	// A missing field and a field of 0 both give 0.
	return atof(start);
}
