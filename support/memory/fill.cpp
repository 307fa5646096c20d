// fill.cpp: pattern fills with 16-byte stores. Large fills bypass the cache with
// streaming stores, as memset does, since the bytes would only evict useful data.
#include "support/memory/fill.h"
#include <cstring>
#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// Above this many bytes the fill is unlikely to be read back from the cache soon
static const size_t stream_threshold = 4 << 20;

#if defined(__x86_64__)
// Fills bytes bytes at an address aligned to the pattern's 4 or 8 bytes with the
// 16-byte pattern v, whose phase matches dst (v's first bytes go at dst)
static void fill_pattern16(uint8_t *dst, size_t bytes, __m128i v, size_t elem)
{
	// reach 16-byte alignment one element at a time, rotating the pattern so that
	// the element order is kept
	while (((uintptr_t) dst & 15) && bytes >= elem) {
		memcpy(dst, &v, elem);
		v = elem == 4 ? _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 3, 2, 1)) : _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
		dst += elem;
		bytes -= elem;
	}

	size_t blocks = bytes / 64;
	if (bytes >= stream_threshold) {
		for (size_t i = 0; i < blocks; i++, dst += 64) {
			_mm_stream_si128((__m128i *) dst, v);
			_mm_stream_si128((__m128i *) (dst + 16), v);
			_mm_stream_si128((__m128i *) (dst + 32), v);
			_mm_stream_si128((__m128i *) (dst + 48), v);
		}
		_mm_sfence();	// streaming stores are weakly ordered
	} else {
		for (size_t i = 0; i < blocks; i++, dst += 64) {
			_mm_store_si128((__m128i *) dst, v);
			_mm_store_si128((__m128i *) (dst + 16), v);
			_mm_store_si128((__m128i *) (dst + 32), v);
			_mm_store_si128((__m128i *) (dst + 48), v);
		}
	}
	bytes -= blocks * 64;

	for (; bytes >= 16; bytes -= 16, dst += 16)
		_mm_store_si128((__m128i *) dst, v);
	uint8_t tail[16];
	_mm_storeu_si128((__m128i *) tail, v);
	memcpy(dst, tail, bytes);
}
#endif

void *memset32(void *dst, uint32 value, size_t count)
{
	if (dst == NULL)
		return dst;
#if defined(__x86_64__)
	if (((uintptr_t) dst & 3) == 0) {
		fill_pattern16((uint8_t *) dst, count * 4, _mm_set1_epi32((int) value), 4);
		return dst;
	}
#endif
	uint8_t *d = (uint8_t *) dst;
	for (size_t i = 0; i < count; i++)
		memcpy(d + i * 4, &value, 4);
	return dst;
}

void *memset64(void *dst, uint64 value, size_t count)
{
	if (dst == NULL)
		return dst;
#if defined(__x86_64__)
	if (((uintptr_t) dst & 7) == 0) {
		fill_pattern16((uint8_t *) dst, count * 8, _mm_set1_epi64x((long long) value), 8);
		return dst;
	}
#endif
	uint8_t *d = (uint8_t *) dst;
	for (size_t i = 0; i < count; i++)
		memcpy(d + i * 8, &value, 8);
	return dst;
}
