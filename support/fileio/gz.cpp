// gz.cpp: zlib compression and inflation helpers.
#include "support/fileio/gz.h"
#include "support/fileio/open.h"
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

buffer_t gz_compress_to_buffer(const void *data, size_t n, int level)
{
	buffer_t b = {};
	if (data == NULL && n > 0)
		return b;
	size_t a = n + (n / 31744) * 5 + 133, c = n * 55 / 50 + 128, bound = compressBound(n);
	size_t as = a > c ? a : c;
	if (as < bound + 1)
		as = bound + 1;
	b.buf = (char *) wrcalloc(as, 1);
	uLongf dest_len = as - 1;	// one byte kept for the terminating zero
	int ret = compress2((Bytef *) b.buf, &dest_len, (const Bytef *) data, n, level);
	if (ret != Z_OK) {
		wrfprintf(stderr, "compress2() failed with code %d in gz_compress_to_buffer()\n", ret);
		free_buf(&b);
		return b;
	}
	b.len = dest_len;
	b.as = as;
	return b;
}

int gz_decompress(const void *src, int n, void **out, size_t *alloc, size_t *len)
{
	if (len)
		*len = 0;
	if (src == NULL || n < 0 || out == NULL || alloc == NULL)
		return Z_STREAM_ERROR;
	if (*out == NULL)
		*alloc = 0;

	z_stream s = {};
	s.next_in = (Bytef *) src;
	s.avail_in = n;
	int ret = inflateInit2(&s, 15);	// zlib header and checksum expected
	if (ret != Z_OK)
		return ret;

	size_t produced = 0;
	for (;;) {
		if (*alloc <= produced) {	// no room left: grow first (zlib refuses a NULL output)
			size_t before = *alloc;
			*alloc = alloc_enough2(out, (produced + 1024) * 2, *alloc, 1, 1.);
			if (*alloc == before) {	// the growth failed; the old block stays
				ret = Z_MEM_ERROR;
				break;
			}
		}
		size_t room = *alloc - produced;
		if (room > UINT_MAX)
			room = UINT_MAX;
		s.next_out = (Bytef *) *out + produced;
		s.avail_out = room;
		ret = inflate(&s, Z_NO_FLUSH);
		produced += room - s.avail_out;
		if (ret != Z_OK)
			break;
	}
	inflateEnd(&s);

	if (ret == Z_STREAM_END) {
		// the zero byte after the data makes inflated text a C string, and the
		// recorded size stays the true allocation (as >= len + 1)
		void *p = realloc(*out, produced + 1);
		if (p)
			*out = p;
		else if (*alloc < produced + 1)
			return Z_MEM_ERROR;
		((char *) *out)[produced] = '\0';
		if (p)
			*alloc = produced + 1;
		if (len)
			*len = produced;
		return 1;
	}
	if (ret == Z_NEED_DICT)	// a dictionary we don't have
		ret = Z_DATA_ERROR;
	if (ret == Z_BUF_ERROR && s.avail_in == 0)
		ret = Z_DATA_ERROR;	// the stream is cut short
	return ret;
}

buffer_t gz_decompress_to_buffer(const void *src, int n)
{
	buffer_t b = {};
	void *out = NULL;
	size_t alloc = 0, len = 0;
	int ret = gz_decompress(src, n, &out, &alloc, &len);
	if (ret != 1 || len == 0) {
		if (ret != 1)
			wrfprintf(stderr, "gz_decompress() failed with code %d\n", ret);
		free(out);
		return b;
	}
	b.buf = (char *) out;
	b.len = len;
	b.as = len + 1;
	return b;
}

char *gz_decompress_file(const char *path, size_t *len)
{
	size_t size = 0;
	void *z = load_raw_file(path, &size);
	if (z == NULL)
		return NULL;
	if (size > INT_MAX) {
		wrfprintf(stderr, "File '%s' is too large to inflate in gz_decompress_file()\n", path);
		free(z);
		return NULL;
	}
	void *out = NULL;
	size_t alloc = 0, n = 0;
	int ret = gz_decompress(z, size, &out, &alloc, &n);
	free(z);
	if (ret != 1) {
		wrfprintf(stderr, "File '%s' couldn't be inflated (zlib code %d) in gz_decompress_file()\n", path, ret);
		free(out);
		return NULL;
	}
	if (len)
		*len = n;
	return (char *) out;
}
