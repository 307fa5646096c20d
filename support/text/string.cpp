#include "support/text/string.h"
#include "support/memory/alloc.h"
#include "support/memory/buffer.h"
#include "support/general/wrappers.h"
#include <cstdlib>
#include <cstring>
#include <cctype>

char *make_string_copy(const char *s)
{
	if (s == NULL)
		return NULL;
	size_t len = strlen(s);
	char *c = (char *) calloc(len + 1, 1);
	if (c)
		memcpy(c, s, len);
	return c;
}

char *make_string_copy_len(const char *s, size_t max_len)
{
	if (s == NULL)
		return NULL;
	size_t len = strnlen(s, max_len);
	char *c = (char *) calloc(len + 1, 1);
	if (c)
		memcpy(c, s, len);
	return c;
}

char *make_string_copy_between_ptrs(const char *start, const char *end)
{
	if (start == NULL || end == NULL || end < start)
		return NULL;
	return make_string_copy_len(start, end - start);
}

char **make_string_array_copy(char **a, size_t count)
{
	if (a == NULL)
		return NULL;
	char **c = (char **) calloc(count ? count : 1, sizeof(char *));
	if (c == NULL)
		return NULL;
	for (size_t i = 0; i < count; i++)
		c[i] = make_string_copy(a[i]);
	return c;
}

void strcpy_then_free(char *dst, char *src)
{
	if (src == NULL)
		return;
	if (dst)
		memmove(dst, src, strlen(src) + 1);
	free(src);
}

char *replace_char(char *s, char from, char to)
{
	if (s == NULL || from == 0)
		return s;
	for (char *p = s; *p; p++)
		if (*p == from)
			*p = to;
	return s;
}

char *string_tolower(char *s)
{
	if (s == NULL)
		return s;
	for (char *p = s; *p; p++)
		*p = tolower((unsigned char) *p);
	return s;
}

char *remove_after_char(char *s, char c)
{
	if (s == NULL)
		return s;
	char *p = strrchr(s, c);
	if (p && c)
		p[1] = 0;
	return s;
}

int strlen_until_after_char(const char *s, char c)
{
	if (s == NULL)
		return 0;
	const char *p = strrchr(s, c);
	if (p == NULL || c == 0)
		return 0;
	return p - s + 1;
}

char *remove_after_char_copy(const char *s, char c)
{
	int len = strlen_until_after_char(s, c);
	if (len == 0)
		return NULL;
	return make_string_copy_len(s, len);
}

// Searching without lowered copies gives the same position and cannot fail to allocate
const char *strstr_i(const char *hay, const char *needle)
{
	if (hay == NULL || needle == NULL)
		return NULL;
	if (needle[0] == 0)
		return hay;
	for (const char *h = hay; *h; h++)
	{
		size_t i = 0;
		while (needle[i] && h[i] && tolower((unsigned char) h[i]) == tolower((unsigned char) needle[i]))
			i++;
		if (needle[i] == 0)
			return h;
		if (h[i] == 0)	// the rest of hay is shorter than needle
			return NULL;
	}
	return NULL;
}

const char *strstr_after(const char *s, const char *pattern)
{
	if (s == NULL || pattern == NULL)
		return NULL;
	const char *p = strstr(s, pattern);
	return p ? p + strlen(pattern) : NULL;
}

const void *memmem_ks(const void *buf, size_t len, const void *pattern, size_t pattern_len)
{
	if (buf == NULL || pattern == NULL || pattern_len == 0 || pattern_len > len)
		return NULL;
	if (pattern_len == 1)
		return memchr(buf, *(const unsigned char *) pattern, len);
	return memmem(buf, len, pattern, pattern_len);
}

int compare_varlen_word_to_fixlen_word(const char *word, size_t len, const char *fixed)
{
	if (word == NULL || fixed == NULL)
		return 0;
	return strlen(fixed) == len && memcmp(word, fixed, len) == 0;
}

int strcmp_len2(const char *s, const char *prefix)
{
	return strncmp(s, prefix, strlen(prefix));
}

const char pattern_date_time[] = "\xFE\xFE\xFE\xFE-\xFE\xFE-\xFE\xFE\xFF\xFE\xFE.\xFE\xFE.\xFE\xFE";
const char pattern_time_hhmmss[] = "\xFE\xFE:\xFE\xFE:\xFE\xFE";
const char pattern_time_hmmss[] = "\xFE:\xFE\xFE:\xFE\xFE";
const char pattern_time_mmss[] = "\xFE\xFE:\xFE\xFE";
const char pattern_time_mss[] = "\xFE:\xFE\xFE";

const char *find_pattern_in_string(const char *s, const char *pattern)
{
	if (s == NULL || pattern == NULL)
		return NULL;
	size_t len = strlen(s), plen = strlen(pattern);
	if (plen > len)
		return NULL;

	for (size_t pos = len - plen + 1; pos-- > 0; )
	{
		size_t i;
		for (i = 0; i < plen; i++)
		{
			unsigned char p = pattern[i], c = s[pos + i];
			if (p == 0xFF)
				continue;
			if (p == 0xFE ? (c < '0' || c > '9') : c != p)
				break;
		}
		if (i == plen)
			return &s[pos];
	}
	return NULL;
}

const char *find_date_time_in_string(const char *s)
{
	return find_pattern_in_string(s, pattern_date_time);
}

int find_line_indentation_depth(const char *s)
{
	int n = 0;
	if (s)
		while (s[n] == '\t')
			n++;
	return n;
}

// An empty delimiter would be found at every position without advancing: the
// whole text is then one field.
int string_count_fields(const char *s, const char *delim)
{
	if (s == NULL)
		return 0;
	if (delim == NULL || delim[0] == 0)
		return 1;
	int count = 1;
	for (const char *p = strstr(s, delim); p; p = strstr(p + 1, delim))
		count++;
	return count;
}

int string_get_field(const char *s, const char *delim, int n, char *out, size_t out_size)
{
	if (s == NULL || out == NULL || out_size == 0)
		return 0;
	if (delim == NULL || delim[0] == 0)
		delim = NULL;

	if (n < 0)
	{
		n += string_count_fields(s, delim ? delim : "");
		if (n < 0)
			n = 0;
	}

	size_t dlen = delim ? strlen(delim) : 0;
	const char *start = s;
	for (int i = 0; i < n; i++)
	{
		const char *p = delim ? strstr(start, delim) : NULL;
		if (p == NULL)
			return 0;
		start = p + dlen;
	}

	const char *end = delim ? strstr(start, delim) : NULL;
	size_t len = end ? (size_t) (end - start) : strlen(start);
	if (len > out_size - 1)	// the text comes from user-editable files: cut, never overflow
		len = out_size - 1;
	memcpy(out, start, len);
	out[len] = 0;
	return 1;
}

int get_string_linecount(const char *s, size_t len)
{
	if (s == NULL || s[0] == 0)
		return 0;
	if (len == 0)
		len = strlen(s);
	if (len == 1)
		return 1;

	int count = s[0] == '\n' ? 2 : 1;
	for (size_t i = 1; i + 1 < len; i++)	// the last byte never opens a line
		if (s[i] == '\n')
			count++;
	return count;
}

int string_find_start_nth_line(const char *s, int len, int n)
{
	if (s == NULL || s[0] == 0)
		return -1;
	if (n <= 0)
		return 0;
	if (len < 1)
		len = strlen(s);

	int seen = 0;
	for (int i = 0; i + 1 < len; i++)
		if (s[i] == '\n')
		{
			seen++;
			if (seen == n)
				return i + 1;
		}
	return len - 1;
}

char **arrayise_text(char *text, int *count)
{
	int dummy;
	if (count == NULL)
		count = &dummy;
	*count = 0;
	if (text == NULL)
		return NULL;

	if (text[0] == 0)
	{
		char **array = (char **) calloc(1, sizeof(char *));
		if (array)
			array[0] = text;
		return array;
	}

	size_t len = strlen(text);
	int lines = get_string_linecount(text, len);
	char **array = (char **) calloc(lines, sizeof(char *));
	if (array == NULL)
		return NULL;

	array[0] = text;
	int n = 1;
	for (size_t i = 0; i + 1 < len; i++)
		if (text[i] == '\n')
		{
			text[i] = 0;
			array[n++] = &text[i + 1];
		}
	if (text[len - 1] == '\n')
		text[len - 1] = 0;

	*count = lines;
	return array;
}

// Rebuilds the text of the array with an edit, then splits it again. The old
// array is freed only once its lines were copied, so a new line may point into it.
static char **rebuild_line_array(char **lines, int *count, char **new_lines, int new_count, int at, const char *replacement, int replace_index)
{
	buffer_t b = {};
	int dummy = 0;
	if (count == NULL)
		count = &dummy;
	int old_count = lines ? *count : 0;

	if (at < 0)
		at = 0;
	for (int i = 0; i <= old_count; i++)
	{
		if (i == at || (i == old_count && at > old_count))
			for (int j = 0; j < new_count; j++)
				bufprintf(&b, "%s\n", new_lines[j] ? new_lines[j] : "");
		if (i == old_count)
			break;
		if (i == replace_index)
			bufprintf(&b, "%s\n", replacement ? replacement : "");
		else
			bufprintf(&b, "%s\n", lines[i] ? lines[i] : "");
	}

	free_2d((void **) lines, 1);
	if (b.len == 0)
		free_buf(&b);
	return arrayise_text(b.buf, count);
}

char **string_array_insert_lines(char **lines, int *count, char **new_lines, int new_count, int at)
{
	if (new_lines == NULL)
		new_count = 0;
	return rebuild_line_array(lines, count, new_lines, new_count, at, NULL, -1);
}

char **string_array_insert_line(char **lines, int *count, char *line, int at)
{
	return string_array_insert_lines(lines, count, &line, 1, at);
}

char **string_array_replace_line(char **lines, int *count, const char *line, int index)
{
	return rebuild_line_array(lines, count, NULL, 0, -1, line, index);
}

int count_linebreaks(FILE *f)
{
	if (f == NULL)
		return 0;
	int count = 0, c;
	while ((c = fgetc(f)) != EOF)
		if (c == '\n')
			count++;
	rewind(f);
	return count;
}

FILE *fopen_utf8(const char *path, const char *mode)
{
	if (path == NULL || mode == NULL)
		return NULL;
	return fopen(path, mode);	// paths are UTF-8 bytes here already
}

char *vsprintf_realloc(char **s, size_t *alloc, int append, const char *fmt, va_list ap)
{
	char *local_s = NULL;
	size_t local_alloc = 0;
	if (s == NULL)
		s = &local_s;
	if (alloc == NULL)
		alloc = &local_alloc;

	va_list aq;
	va_copy(aq, ap);
	int L = vsnprintf(NULL, 0, fmt, aq);
	va_end(aq);
	if (L < 0)
		return *s;

	size_t p = (append && *s) ? strlen(*s) : 0;
	*alloc = alloc_enough2((void **) s, p + L + 1, *alloc, 1, *alloc == 0 ? 1. : 1.5);
	if (*s == NULL || *alloc <= p)	// growth failed: keep what was there, cut the text to the room left
		return *s;
	vsnprintf(*s + p, *alloc - p, fmt, ap);
	return *s;
}

char *sprintf_realloc(char **s, size_t *alloc, int append, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	char *r = vsprintf_realloc(s, alloc, append, fmt, ap);
	va_end(ap);
	return r;
}

char *vsprintf_alloc(const char *fmt, va_list ap)
{
	va_list aq;
	va_copy(aq, ap);
	int L = vsnprintf(NULL, 0, fmt, aq);
	va_end(aq);
	if (L < 0)
		return NULL;
	char *s = (char *) calloc(L + 1, 1);
	if (s)
		vsnprintf(s, L + 1, fmt, ap);
	return s;
}

char *sprintf_ret(char *buf, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vsprintf(buf, fmt, ap);
	va_end(ap);
	return buf;
}

int buf_tail(buffer_t *b, int n)
{
	if (b == NULL || b->buf == NULL || b->as == 0)
		return 0;
	if (n <= 0)	// keeping no line keeps nothing
	{
		buf_remove_first_bytes(b, b->len);
		return 0;
	}

	int L = get_string_linecount(b->buf, b->len);
	int start = L - n <= 0 ? 0 : string_find_start_nth_line(b->buf, b->len, L - n);
	if (start > 0)
		buf_remove_first_bytes(b, start);
	return n < L ? n : L;
}
