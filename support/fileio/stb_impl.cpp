// The stb_image and stb_image_write implementations, compiled once here.
// stb_image's JPEG decoder is left out: this version writes out of bounds on
// Huffman tables whose code counts add up past 256, so JPEG is decoded with
// libjpeg-turbo (jpeg.cpp) and can't fall through to stb by any path.
#define STBI_MAX_DIMENSIONS (1 << 16)
#define STBI_NO_JPEG
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop
