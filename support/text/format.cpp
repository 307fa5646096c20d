// format.cpp: number words, dates, durations, time stamps and C literal export.
#include "support/text/format.h"
#include "support/text/unicode.h"
#include "support/general/wrappers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Scales |v| by thousands: d is the decimal exponent, k the multiple of 3 that the word stands for
// and m the number printed before the word. 12300 has d 4, k 3 and m 12.3, giving "12.3 thousand".
char *sprint_large_num_simple(char *out, double v)
{
	static char static_buf[32];
	if (out == NULL)
		out = static_buf;

	double a = fabs(v);
	if (a == 0. || !std::isfinite(a)) {	// no decimal exponent
		snprintf(out, 32, "%g", v);
		return out;
	}

	// The cast cuts towards zero, so below 1 it lands one too high: 0.00002 has a logarithm of
	// about -4.7, cut to -4, which the next step turns into -5.
	int d = (int) log10(a);
	if (a < 1.)
		d -= 1;
	// Integer division cuts towards zero too, so from -3 down the exponent is lowered by one
	// first: -5 becomes -6, k is -6 and the text is "20 millionths". Exponents -1 and -2 keep k at
	// 0 and get no word.
	int g = d > -3 ? d : d - 1;
	int k = 3 * (g / 3);
	double m = copysign(a / exp2(k * 3.321928094887362), v);

	// Both lists are indexed by |k| / 3 and must reach the limit of 5 tested before they are used;
	// past it the exponent itself is printed, as in "5 e+15".
	static const char *const big[] = {"", "thousand", "million", "billion", "trillion"};
	static const char *const small[] = {"", "thousandths", "millionths", "billionths", "trillionths"};
	if (d == -2 || d == -1)
		snprintf(out, 32, "%.3f", m);
	else if (d == 0)
		snprintf(out, 32, "%.2f", m);
	else if (d == 1)
		snprintf(out, 32, "%.1f", m);
	else if (d == 2)
		snprintf(out, 32, "%.0f", m);
	else if (d == 3) {
		// 1234 is printed as "1.234" and its point replaced. In a locale with another decimal mark
		// there is no '.' to find, hence the test of p.
		snprintf(out, 32, "%.3f", v / 1000.);
		char *p = strchr(out, '.');
		if (p)
			*p = ',';	// reads as a thousands separator
	} else if (abs(k) / 3 >= 5)
		snprintf(out, 32, "%.3g e%+03d", m, k);
	else
		snprintf(out, 32, "%.3g %s", m, d >= 1 ? big[abs(k) / 3] : small[abs(k) / 3]);
	return out;
}

const char *get_english_ordinal(int n)
{
	static const char *const suffix[] = {"th", "st", "nd", "rd"};
	// Widened before the sign is dropped, because the absolute value of INT_MIN doesn't fit in an
	// int.
	long long a = llabs((long long) n);
	// A tens digit of 1 overrides the last digit: 12 and 112 get "th", while 22 gets "nd".
	if (a % 10 > 3 || a / 10 % 10 == 1)
		return "th";
	return suffix[a % 10];
}

const char *short_month_to_long_month(const char *s)
{
	static const char *const month[] = {"January", "February", "March", "April", "May", "June", "July", "August",
		"September", "October", "November", "December"};
	if (s == NULL)
		return NULL;
	// Three letters decide, and case counts: "Jan" and "January" match, "jan" and "Ja" don't. The
	// result is a constant string, not to be freed.
	for (int i = 0; i < 12; i++)
		if (strncmp(s, month[i], 3) == 0)
			return month[i];
	return NULL;
}

char *date_macro_to_nice_date(char *out, const char *date)
{
	char word[16];
	int day, year;
	out[0] = '\0';
	if (date == NULL || sscanf(date, "%15s %d %d", word, &day, &year) != 3)
		return out;
	const char *month = short_month_to_long_month(word);
	// A month word that matches no name is printed as it was read, so only a date without the
	// three parts leaves out empty.
	snprintf(out, 40, "%s %d%s, %d", month ? month : word, day, get_english_ordinal(day), year);
	return out;
}

// The month and day are read but not stored, so a full match counts as 1 conversion, not 3.
int get_date_macro_year(const char *date)
{
	int year;
	if (date == NULL || sscanf(date, "%*s %*d %d", &year) != 1)
		return -1;
	return year;
}

char *sprint_compile_date_fullarg(char *out, const char *place, const char *date, const char *time)
{
	char nice[40];
	date_macro_to_nice_date(nice, date);
	int n = sprintf(out, "Compiled on %s at %s", nice, time ? time : "");
	if (place)
		n += sprintf(&out[n], " in %.200s", place);
#ifdef __clang__
	// Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as GCC.
	const char *compiler = "Clang";
#elif defined(__GNUC__)
	const char *compiler = "GCC";
#else
	const char *compiler = "an unknown compiler";
#endif
#ifdef __VERSION__
	const char *version = __VERSION__;
#else
	const char *version = "";
#endif
	// n is what the calls above have written, so this part gets the rest of the 512 bytes.
	snprintf(&out[n], 512 - n, "\n\nC++ standard %ld\nCompiler version %.100s\nCompiled with %s %.100s",
		(long) __cplusplus, version, compiler, version);
	return out;
}

void fprint_indent(FILE *f, const char *indent, int depth, const char *text)
{
	if (f == NULL || text == NULL)
		return;
	for (int i = 0; i < depth; i++)
		fputs(indent, f);
	for (const char *p = text; *p; p++) {
		fputc(*p, f);
		// A newline that ends the text or stands before another newline is followed by no indent,
		// which keeps empty lines free of trailing blanks.
		if (*p == '\n' && p[1] != '\0' && p[1] != '\n')
			for (int i = 0; i < depth; i++)
				fputs(indent, f);
	}
	fflush(f);
}

char *sprint_localtime_now(char *out)
{
	time_t now = time(NULL);
	struct tm lt;
	// The reentrant form fills a struct of this call, so threads don't share the library's static
	// one.
	localtime_r(&now, &lt);
	strftime(out, 9, "%H.%M.%S", &lt);
	return out;
}

void fprint_localtime_now(FILE *f)
{
	char s[9];
	wrfprintf(f, "%s", sprint_localtime_now(s));
}

char *sprint_duration(char *out, double seconds)
{
	// Each test relies on those above having taken the smaller values. 183600 seconds reaches the
	// days branch: 2 whole days, and the remaining 10800 seconds are 3.0 hours. The years branch
	// limits its length because a huge double can print hundreds of digits.
	if (!(seconds >= 60.))	// NaN falls here too
		sprintf(out, "%.0f sec", seconds);
	else if (seconds < 180.)
		sprintf(out, "%.1f min", seconds / 60.);
	else if (seconds < 3600.)
		sprintf(out, "%.0f min", seconds / 60.);
	else if (seconds < 86400.)
		sprintf(out, "%.1f hours", seconds / 3600.);
	else if (seconds < 172800.)
		sprintf(out, "1 day and %.1f hours", fmod(seconds, 86400.) / 3600.);
	else if (seconds < 7776000.)
		sprintf(out, "%0.f days and %.1f hours", floor(seconds / 86400.), fmod(seconds, 86400.) / 3600.);
	else
		snprintf(out, 64, "%.2f years", seconds * 3.168808781402895e-8);
	return out;
}

// Splits |seconds| into whole seconds and a decimal fraction of 10^decimals,
// rounded to nearest with ties to even; 0 when the value doesn't fit in 64 bits.
static int split_timestamp(double seconds, int decimals, int64_t *s, int64_t *f, int64_t *p)
{
	*p = 1;
	for (int i = 0; i < decimals; i++)
		*p *= 10;
	// Rounding happens once, on the total count of fractions, so a carry reaches the seconds:
	// 59.996 with 2 decimals becomes 6000 hundredths, that is 60 s and 0, never 59 s and 100.
	double b = nearbyint(fabs(seconds) * (double) *p);
	// NaN fails this comparison too. On 0, s and f are left unset, so a caller must not read them.
	if (!(b < 9e18))
		return 0;
	*s = (int64_t) b / *p;
	*f = (int64_t) b % *p;
	return 1;
}

char *sprint_timestamp(char *out, int decimals, double seconds)
{
	int64_t s, f, p;
	// more than 9 decimals would overflow the integer split for times of hours
	decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
	char *o = out;
	if (seconds < 0.)
		*o++ = '-';
	if (!split_timestamp(seconds, decimals, &s, &f, &p)) {
		// Starts again at out, over the '-' already written, because %g prints its own sign.
		sprintf(out, "%g", seconds);
		return out;
	}
	o += sprintf(o, "%02lld:%02lld:%02lld", (long long) (s / 3600), (long long) (s / 60 % 60), (long long) (s % 60));
	// Padded with zeros to the number of decimals: 5 hundredths are ".05", not ".5".
	if (decimals > 0)
		sprintf(o, ".%0*lld", decimals, (long long) f);
	return out;
}

char *sprint_timestamp_short(char *out, int decimals, double seconds)
{
	int64_t s, f, p;
	decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
	char *o = out;
	if (seconds < 0.)
		*o++ = '-';
	if (!split_timestamp(seconds, decimals, &s, &f, &p)) {
		sprintf(out, "%g", seconds);
		return out;
	}
	// The form is chosen from the rounded seconds: 59.9 with no decimals is already 60 here and
	// prints "1:00".
	if (s >= 3600)
		o += sprintf(o, "%lld:%02lld:%02lld", (long long) (s / 3600), (long long) (s / 60 % 60), (long long) (s % 60));
	else if (s < 60)
		o += sprintf(o, "%lld", (long long) s);
	else
		o += sprintf(o, "%lld:%02lld", (long long) (s / 60), (long long) (s % 60));
	if (decimals > 0)
		sprintf(o, ".%0*lld", decimals, (long long) f);
	return out;
}

// A growing text for the literal writer
struct lit_text_t {
	// Ends in a NUL after every lit_add; len leaves that NUL out, while as counts all bytes
	// allocated.
	char *s;
	size_t len, as;
};

// Grows by half more than is needed plus 16 bytes, so that adding a character at a time seldom
// reallocates. The + 1 keeps room for the NUL.
static void lit_add(lit_text_t *t, const char *add, size_t n)
{
	if (t->len + n + 1 > t->as) {
		size_t as = (t->len + n + 1) * 3 / 2 + 16;
		t->s = (char *) wrrealloc(t->s, as);
		t->as = as;
	}
	memcpy(&t->s[t->len], add, n);
	t->len += n;
	t->s[t->len] = '\0';
}

static void lit_adds(lit_text_t *t, const char *add)
{
	lit_add(t, add, strlen(add));
}

// Each input line becomes a string of its own, and its newline turns into the comma after it. The
// opening quote is owed in open and written only when another character comes, so a final newline
// starts no further string. The caller frees the result.
char *text_to_multiline_c_literal(const char *text, int mode)
{
	enum { open_none, open_tab, open_joined };
	lit_text_t t = {NULL, 0, 0};
	// Allocates at once, so that a NULL text also gives an empty heap string.
	lit_add(&t, "", 0);
	if (text == NULL)
		return t.s;

	int open = open_tab;	// the opening owed before the next character
	int32_t prev = 0;
	char esc[8];
	for (size_t i = 0; text[i]; i++) {
		size_t start = i;
		// The size below counts on i being left on the character's last byte; the loop's i++ then
		// goes to the next character.
		int32_t c = utf8_to_unicode32(&text[i], &i);
		size_t size = i - start + 1;

		if (open != open_none)
			lit_adds(&t, open == open_tab ? "\t\t\"" : " \"");
		open = open_none;

		if (c == '\n') {
			// In mode 1 the second of two newlines ends the output line: "a", newline, "b", two
			// newlines, "c" puts "a", "b" and an empty string on one line and "c" on the next.
			if (mode == 0 || (mode == 1 && prev == '\n')) {
				lit_adds(&t, "\",\n");
				open = open_tab;
			} else {
				lit_adds(&t, "\",");
				open = open_joined;
			}
		} else if (c == '"' || c == '\\') {
			sprintf(esc, "\\%c", c);
			lit_adds(&t, esc);
		} else if (c == '?')
			lit_adds(&t, text[i+1] == '?' ? "\\?" : "?");
		else if (c == '\t' || (c >= 32 && c <= 126)) {
			esc[0] = c;
			lit_add(&t, esc, 1);
		} else {
			// The bytes as they stand in the text, valid UTF-8 or not, so that
			// the literal holds exactly the input (an invalid byte such as a
			// Latin-1 letter is kept, not dropped)
			for (size_t j = 0; j < size; j++) {
				// Three digits every time, since an octal escape takes up to three and would
				// otherwise swallow a digit that follows. The cast keeps bytes above 127 from
				// turning negative: 0xE9 is \351.
				sprintf(esc, "\\%03o", (uint8_t) text[start + j]);
				lit_adds(&t, esc);
			}
		}
		prev = c;
	}
	if (t.len == 0)
		lit_adds(&t, "\t\t\"");
	return t.s;
}

// prev only matters for '?': the second of two in a row is escaped, so that no trigraph can form
// in the literal.
void fprint_escaped_byte(FILE *f, char prev, char c)
{
	// Data, not a message: written straight to the stream, since wrfprintf
	// flushes on every call and bundles are escaped a byte at a time
	uint8_t u = c;
	if (f == NULL)
		return;
	if (c == '\t')
		fputs("\\t", f);
	else if (c == '\n')
		fputs("\\n", f);
	else if (c == '"' || c == '\\') {
		fputc('\\', f);
		fputc(c, f);
	} else if (c == '?' && prev == '?')
		fputs("\\?", f);
	else if (u < 32 || u > 126)
		fprintf(f, "\\%03o", u);
	else
		fputc(c, f);
}
