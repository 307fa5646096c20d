// The stb_image and stb_image_write implementations, compiled once here.
// stb_image's JPEG decoder is left out: this version writes out of bounds on
// Huffman tables whose code counts add up past 256, so JPEG is decoded with
// libjpeg-turbo (jpeg.cpp) and can't fall through to stb by any path.
#define STBI_MAX_DIMENSIONS (1 << 16)
#define STBI_NO_JPEG
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
// stb_image copies each PNG IDAT chunk into a buffer it grows on demand: a
// zero-length first IDAT is copied into the still NULL buffer with
// memcpy(NULL, p, 0), undefined behaviour that stops the sanitized build.
// The library's memcpy calls go through this copy, which does nothing for
// zero bytes; <cstring> is included first so its own include is a no-op.
#include <cstring>
static inline void *stb_memcpy_sized(void *dst, const void *src, size_t n)
{
	return n ? memcpy(dst, src, n) : dst;
}
#define memcpy(dst, src, n) stb_memcpy_sized(dst, src, n)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop
