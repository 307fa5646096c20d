// buffer.h: growable byte and text buffers.
// A zeroed buffer_t is empty and valid. Once allocated, as >= len + 1 and the byte
// after the data is always zero, so b.buf can be handed to any C string function.
// bufprintf and bufwrite both append at len, so text and bytes can be mixed; a
// buffer holding zero bytes is still extended correctly. Free with free_buf().
//
//	buffer_t b = {0};
//	bufprintf(&b, "%d items\n", n);
//	bufwrite(&b, data, size);
//	free_buf(&b);
//
// A failed growth (see alloc_enough2) keeps the old block: formatted text is then
// cut to the room left and bufwrite appends nothing. A buffer belongs to one
// thread at a time.
#pragma once
#include <cstddef>
#include <cstdarg>
#include <ctime>

struct buffer_t {
	char *buf;	// the bytes, NULL when nothing is allocated
	size_t as;	// bytes allocated, always >= len + 1 once allocated
	size_t len;	// bytes in use, not counting the terminating zero
};

char *bufprintf(buffer_t *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));	// appends formatted text; returns buf
char *vbufprintf(buffer_t *b, const char *fmt, va_list ap);
char *bufnprintf(buffer_t *b, size_t max, const char *fmt, ...) __attribute__((format(printf, 3, 4)));	// appends at most max characters of it
char *bufwrite(buffer_t *b, const void *data, size_t n);	// appends n raw bytes; nothing for NULL data
buffer_t *append_buf(buffer_t *b, const buffer_t *src);		// appends src's bytes (src may be b itself)
size_t buf_alloc_enough(buffer_t *b, size_t n);			// makes as >= n exactly; returns as
int free_buf(buffer_t *b);					// frees and zeroes the record; returns 0
void clear_buf(buffer_t *b);					// empties it, keeping the allocation
buffer_t buf_copy_part(buffer_t src, size_t start, size_t n);	// a new buffer of the n bytes at start (cut to what src holds)
void buf_remove_first_bytes(buffer_t *b, size_t n);		// shifts the rest to the front; never shrinks
void bufprint_gmtime(buffer_t *b, time_t t);			// appends "YYYY-MM-DD HH.MM.SS" in UTC
