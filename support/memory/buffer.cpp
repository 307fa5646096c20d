/*
 * Appends formatted text and raw bytes to a growable block, and copies, cuts and empties such
 * blocks. An append first finds its length, asks buf_grow for room including the final zero, then
 * writes at len and moves len on. buf_grow stores whatever count alloc_enough2 returns, so after a
 * failed growth as still tells the true size, and the appending code compares it with len before
 * writing.
 */
#include "support/memory/buffer.h"
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>

// Makes room for `needed` bytes in all; 1 when there is room
static int buf_grow(buffer_t *b, size_t needed, double ratio)
{
	if (needed <= b->as)
		return 1;
	b->as = alloc_enough2((void **) &b->buf, needed, b->as, 1, ratio);
	return b->as >= needed;
}

char *vbufprintf(buffer_t *b, const char *fmt, va_list ap)
{
	if (b == NULL)
		return NULL;

	va_list aq;
	// Formatting uses up a va_list, so the length is measured on a copy and ap stays fresh for the
	// real write.
	va_copy(aq, ap);
	int L = vsnprintf(NULL, 0, fmt, aq);
	va_end(aq);
	if (L < 0)
		return b->buf;

	// The first allocation is exact, later ones leave slack: "hello" takes 6 bytes, and 3 more
	// characters need 9 and get 14.
	buf_grow(b, b->len + L + 1, b->as == 0 ? 1. : 1.5);
	if (b->buf == NULL || b->as <= b->len)	// nothing allocated and growth failed
		return b->buf;

	size_t room = b->as - b->len;		// includes the terminating zero
	vsnprintf(&b->buf[b->len], room, fmt, ap);
	// L is the full length even when the text was cut. With as = 10, len = 5 and L = 8, only 4
	// characters fit, so len becomes 9 and the zero sits at index 9.
	b->len += (size_t) L < room ? (size_t) L : room - 1;
	return b->buf;
}

char *bufprintf(buffer_t *b, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	char *r = vbufprintf(b, fmt, ap);
	va_end(ap);
	return r;
}

char *bufnprintf(buffer_t *b, size_t max, const char *fmt, ...)
{
	if (b == NULL)
		return NULL;

	va_list ap;
	va_start(ap, fmt);
	int L = vsnprintf(NULL, 0, fmt, ap);
	va_end(ap);
	if (L < 0)
		return b->buf;
	size_t n = (size_t) L < max ? (size_t) L : max;

	buf_grow(b, b->len + n + 1, b->as == 0 ? 1. : 1.5);
	if (b->buf == NULL || b->as <= b->len)
		return b->buf;
	size_t room = b->as - b->len;
	// After a failed growth the text is cut further, leaving one byte for the zero.
	if (n > room - 1)
		n = room - 1;

	// The measuring pass used up the arguments, so they are started anew.
	va_start(ap, fmt);
	vsnprintf(&b->buf[b->len], n + 1, fmt, ap);
	va_end(ap);
	b->len += n;
	b->buf[b->len] = 0;
	return b->buf;
}

char *bufwrite(buffer_t *b, const void *data, size_t n)
{
	if (b == NULL)
		return NULL;
	if (data == NULL)
		return b->buf;
	// Written as a subtraction because len + n + 1 could itself wrap.
	if (n > SIZE_MAX - b->len - 1)
	{
		wrfprintf(stderr, "bufwrite(): %zu bytes more don't fit in a buffer of %zu bytes\n", n, b->len);
		return b->buf;
	}
	if (buf_grow(b, b->len + n + 1, 1.5) == 0)
		return b->buf;

	memcpy(&b->buf[b->len], data, n);
	b->len += n;
	b->buf[b->len] = 0;
	return b->buf;
}

buffer_t *append_buf(buffer_t *b, const buffer_t *src)
{
	if (b == NULL || src == NULL || src->buf == NULL || src->len == 0)
		return b;

	if (src == b)	// growing would move the bytes being copied: make room first, then copy within
	{
		size_t n = b->len;
		// The limit keeps 2 * n + 1 from wrapping. The two halves don't overlap, so memcpy will
		// do.
		if (n > SIZE_MAX / 2 - 1 || buf_grow(b, 2 * n + 1, 1.5) == 0)
			return b;
		memcpy(&b->buf[n], b->buf, n);
		b->len = 2 * n;
		b->buf[b->len] = 0;
		return b;
	}

	bufwrite(b, src->buf, src->len);
	return b;
}

size_t buf_alloc_enough(buffer_t *b, size_t n)
{
	if (b == NULL)
		return 0;
	// n is the whole size, so it must include the terminating zero.
	buf_grow(b, n, 1.);
	return b->as;
}

int free_buf(buffer_t *b)
{
	if (b == NULL)
		return 0;
	free(b->buf);
	memset(b, 0, sizeof(*b));
	return 0;
}

void clear_buf(buffer_t *b)
{
	if (b == NULL)
		return;
	b->len = 0;
	if (b->buf && b->as)
		b->buf[0] = 0;
}

buffer_t buf_copy_part(buffer_t src, size_t start, size_t n)
{
	buffer_t c = {};

	// A part reaching beyond the data is cut to what is there, never read past it
	if (src.buf == NULL || start > src.len)
		n = 0;
	else if (n > src.len - start)
		n = src.len - start;

	// n + 1 would wrap to 0 here. Otherwise even an empty part gets a block of one zero byte.
	if (n == SIZE_MAX)
		return c;
	c.buf = (char *) calloc(n + 1, 1);
	if (c.buf == NULL)
	{
		wrfprintf(stderr, "buf_copy_part(): can't allocate %zu bytes\n", n + 1);
		return c;
	}
	if (n)
		memcpy(c.buf, &src.buf[start], n);
	c.as = n + 1;
	c.len = n;
	return c;
}

void buf_remove_first_bytes(buffer_t *b, size_t n)
{
	if (b == NULL || b->buf == NULL || n == 0 || b->as == 0)
		return;

	if (n < b->len)
	{
		// Everything up to as moves, so the terminating zero comes along. For "abcdef" with as = 8
		// and n = 2, 6 bytes move, the last 2 are zeroed and len becomes 4.
		memmove(b->buf, &b->buf[n], b->as - n);
		memset(&b->buf[b->as - n], 0, n);
		b->len -= n;
	}
	else
	{
		memset(b->buf, 0, b->as);
		b->len = 0;
	}
}

void bufprint_gmtime(buffer_t *b, time_t t)
{
	struct tm tm;
	char s[32];
	// A time that can't be converted appends nothing.
	if (gmtime_r(&t, &tm) == NULL || strftime(s, sizeof s, "%Y-%m-%d %H.%M.%S", &tm) == 0)
		return;
	bufprintf(b, "%s", s);
}
