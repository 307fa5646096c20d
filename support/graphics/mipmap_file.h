// mipmap_file.h: a mipmap_t (graphics/mipmap.h) as bytes in a stdio stream,
// levels and tiles with their raw pixels, so it reads back without any level
// being recomputed. There is no magic number: the stream is positioned where
// the mipmap starts and left after its last byte, so a mipmap can sit inside
// a larger file.
//
//	fwrite_mipmap(f, m);
//	mipmap_t back = fread_mipmap(f);	// get_pixel and set_pixel are NULL
//	free_mipmap(&back);
//
// Layout (little-endian): level count (1 byte), fulldim (2 x int32), total
// bytes (uint32); per level fulldim (2 x int32), tiledim and tilecount
// (4 x uint16), ratio (2 x float32), total bytes (uint32); per tile width,
// height (uint16), mode (1 byte: 1, 2, 4, 8, 16 or 0xFF for no plane), for
// mode 16 buf_fmt (1 byte) and buf_size (uint32), then the pixels.
// A removed level is 28 zero bytes with no tiles.
//
// The reader trusts nothing: a file cut short, sizes that don't fit the
// level's block or the rest of the file, or a level's size, tile size, tile
// count and tile sizes that don't agree as alloc_mipmap_level makes them, give
// an empty mipmap and a message.
#pragma once
#include <cstdio>
#include "support/graphics/mipmap.h"

void fwrite_byte8(FILE *f, int v);	// the low 8 bits
void fwrite_LE16(FILE *f, int v);	// the low 16 bits, little-endian
void fwrite_LE32(FILE *f, int v);
int fread_byte8(FILE *f);		// 0..255, -1 at the end of the stream
int fread_LE16(FILE *f);		// zero-extended, -1 at the end of the stream
int64 fread_LE32(FILE *f);		// zero-extended, -1 at the end of the stream

void fwrite_mipmap(FILE *f, mipmap_t m);
mipmap_t fread_mipmap(FILE *f);
