// gz.h: zlib streams (RFC 1950) in memory and in files.
// gz_compress_to_buffer makes one zlib stream; gz_decompress inflates one into a
// block that grows as needed. Results follow the buffer_t rule: once allocated,
// as >= len + 1 and the byte after the data is zero, so inflated text is a C string.
//
//	buffer_t z = gz_compress_to_buffer(data, n, 9);
//	buffer_t back = gz_decompress_to_buffer(z.buf, z.len);
//	free_buf(&z); free_buf(&back);
#pragma once
#include <cstddef>
#include "support/memory/buffer.h"

buffer_t gz_compress_to_buffer(const void *data, size_t n, int level);	// empty buffer on failure
// Inflates the n bytes at src into *out (which may be NULL with *alloc 0), growing it
// as needed; on success the data is followed by a zero byte, the block is shrunk to
// the data's length + 1 and *alloc holds that size. Returns 1 (the stream's end) on
// success, else a negative zlib code. The length is returned in *len when len isn't NULL.
int gz_decompress(const void *src, int n, void **out, size_t *alloc, size_t *len = NULL);
buffer_t gz_decompress_to_buffer(const void *src, int n);	// empty (all zero) when nothing came out or the stream is bad
char *gz_decompress_file(const char *path, size_t *len);	// NULL when the file can't be read or inflated
