// mipmap_file.cpp: writing and reading mipmaps as bytes (see mipmap_file.h).
#include "support/graphics/mipmap_file.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"

// Largest level block read from a stream whose length can't be found
#define MIPMAP_FILE_MAX_UNSEEKABLE ((size_t) 1 << 30)

void fwrite_byte8(FILE *f, int v)
{
	fputc(v & 0xFF, f);
}

void fwrite_LE16(FILE *f, int v)
{
	fwrite_byte8(f, v);
	fwrite_byte8(f, v >> 8);
}

void fwrite_LE32(FILE *f, int v)
{
	fwrite_LE16(f, v);
	fwrite_LE16(f, (int) ((uint32) v >> 16));
}

int fread_byte8(FILE *f)
{
	int c = fgetc(f);
	return c == EOF ? -1 : c;
}

int fread_LE16(FILE *f)
{
	int a = fread_byte8(f), b = fread_byte8(f);
	return a < 0 || b < 0 ? -1 : a | b << 8;
}

int64 fread_LE32(FILE *f)
{
	int a = fread_LE16(f), b = fread_LE16(f);
	return a < 0 || b < 0 ? -1 : (int64) ((uint32) a | (uint32) b << 16);
}

static void fwrite_float32(FILE *f, double v)
{
	float x = v;
	uint32 u;
	memcpy(&u, &x, 4);
	fwrite_LE32(f, (int) u);
}

// The mode byte and the pixel bytes of a tile: the first plane present
static int tile_file_mode(const raster_t *t, const void **pix, size_t *bytes)
{
	const void *planes[] = {t->srgb, t->l, t->f, t->sq, t->buf};
	const int modes[] = {IMAGE_USE_SRGB, IMAGE_USE_LRGB, IMAGE_USE_FRGB, IMAGE_USE_SQRGB, IMAGE_USE_BUF};
	for (int i = 0; i < 5; i++)
		if (planes[i])
		{
			*pix = planes[i];
			*bytes = modes[i] == IMAGE_USE_BUF ? t->buf_size : (size_t) t->dim.x * t->dim.y * get_raster_mode_elem_size(modes[i]);
			return modes[i];
		}
	*pix = NULL;
	*bytes = 0;
	return 0xFF;
}

static void fwrite_mipmap_level(FILE *f, const mipmap_level_t *lvl)
{
	int present = lvl->r != NULL;
	fwrite_LE32(f, present ? lvl->fulldim.x : 0);
	fwrite_LE32(f, present ? lvl->fulldim.y : 0);
	fwrite_LE16(f, present ? lvl->tiledim.x : 0);
	fwrite_LE16(f, present ? lvl->tiledim.y : 0);
	fwrite_LE16(f, present ? lvl->tilecount.x : 0);
	fwrite_LE16(f, present ? lvl->tilecount.y : 0);
	fwrite_float32(f, present ? lvl->ratio.x : 0.);
	fwrite_float32(f, present ? lvl->ratio.y : 0.);
	fwrite_LE32(f, present ? (int) (uint32) lvl->total_bytes : 0);
	if (!present)
		return;

	size_t ntiles = (size_t) lvl->tilecount.x * lvl->tilecount.y;
	for (size_t i = 0; i < ntiles; i++)
	{
		const raster_t *t = &lvl->r[i];
		const void *pix;
		size_t bytes;
		int mode = tile_file_mode(t, &pix, &bytes);
		fwrite_LE16(f, t->dim.x);
		fwrite_LE16(f, t->dim.y);
		fwrite_byte8(f, mode);
		if (mode == IMAGE_USE_BUF)
		{
			fwrite_byte8(f, t->buf_fmt);
			fwrite_LE32(f, (int) (uint32) t->buf_size);
		}
		if (bytes)
			fwrite(pix, 1, bytes, f);
	}
}

void fwrite_mipmap(FILE *f, mipmap_t m)
{
	fwrite_byte8(f, m.lvl_count);
	fwrite_LE32(f, m.fulldim.x);
	fwrite_LE32(f, m.fulldim.y);
	fwrite_LE32(f, (int) (uint32) m.total_bytes);
	for (int i = 0; i < m.lvl_count; i++)
		fwrite_mipmap_level(f, &m.lvl[i]);
}

// The reader's stream and how many bytes it may still hold; a short read sets
// failed, after which every read gives 0
struct mipmap_reader_t
{
	FILE *f;
	size_t left;
	int failed;
};

static uint32 mr_read(mipmap_reader_t *r, int bytes)
{
	uint32 v = 0;
	for (int i = 0; i < bytes && !r->failed; i++)
	{
		int c = fread_byte8(r->f);
		if (c < 0 || r->left == 0)
			r->failed = 1;
		else
		{
			v |= (uint32) c << (8 * i);
			r->left--;
		}
	}
	return r->failed ? 0 : v;
}

static double mr_read_float32(mipmap_reader_t *r)
{
	uint32 u = mr_read(r, 4);
	float x;
	memcpy(&x, &u, 4);
	return x;
}

// Bytes left in a seekable stream, else the limit for unseekable ones
static size_t stream_bytes_left(FILE *f)
{
	long here = ftell(f);
	if (here < 0 || fseek(f, 0, SEEK_END) != 0)
		return MIPMAP_FILE_MAX_UNSEEKABLE;
	long end = ftell(f);
	fseek(f, here, SEEK_SET);
	return end >= here ? (size_t) (end - here) : 0;
}

static int mipmap_file_refuse(int level, const char *why)
{
	wrfprintf(stderr, "fread_mipmap(): corrupt or truncated mipmap file at level %d: %s\n", level, why);
	return 0;
}

// Reads one tile record and its pixels into the level's block at *off. The
// tile must have the size of its place, want (from a level whose pixels an
// int counts), so that its pixel count fits the raster's int.
static int fread_mipmap_tile(mipmap_reader_t *r, raster_t *t, xyi_t want, uint8 *block, size_t block_size, size_t *off, int level)
{
	int w = mr_read(r, 2), h = mr_read(r, 2), mode = mr_read(r, 1);
	*t = make_raster_empty();
	if (mode == IMAGE_USE_BUF)
	{
		t->buf_fmt = mr_read(r, 1);
		t->buf_size = mr_read(r, 4);
	}
	if (r->failed)
		return mipmap_file_refuse(level, "a tile record is cut short");
	if (w != want.x || h != want.y)
		return mipmap_file_refuse(level, "a tile doesn't have the size of its place in the level");
	t->dim = xyi(w, h);
	t->as = w * h;
	size_t bytes = mode == IMAGE_USE_BUF ? t->buf_size : (size_t) t->as * get_raster_mode_elem_size(mode);
	if (mode != 0xFF && get_raster_mode_elem_size(mode) == 0)
		return mipmap_file_refuse(level, "a tile has an unknown pixel mode");
	if (bytes > block_size - *off || bytes > r->left)
		return mipmap_file_refuse(level, "a tile holds more pixels than its level");
	if (mode == 0xFF)
		return 1;
	if (fread(&block[*off], 1, bytes, r->f) != bytes)
	{
		r->failed = 1;
		return mipmap_file_refuse(level, "a tile's pixels are cut short");
	}
	r->left -= bytes;
	*get_raster_buffer_for_mode_ptr(t, mode) = &block[*off];
	*off += bytes;
	return 1;
}

// Drops a level being read whose tile 0 may not own the block yet
static void drop_level(mipmap_level_t *lvl, uint8 *block)
{
	if (lvl->r && get_raster_buffer(&lvl->r[0]) == NULL)
		free(block);
	if (lvl->r)
		free_mipmap_level(lvl);
	else
		free(block);
	memset(lvl, 0, sizeof(*lvl));
}

static int fread_mipmap_level(mipmap_reader_t *r, mipmap_level_t *lvl, int level)
{
	memset(lvl, 0, sizeof(*lvl));
	lvl->fulldim.x = (int32) mr_read(r, 4);
	lvl->fulldim.y = (int32) mr_read(r, 4);
	lvl->tiledim.x = mr_read(r, 2);
	lvl->tiledim.y = mr_read(r, 2);
	lvl->tilecount.x = mr_read(r, 2);
	lvl->tilecount.y = mr_read(r, 2);
	lvl->ratio.x = mr_read_float32(r);
	lvl->ratio.y = mr_read_float32(r);
	lvl->total_bytes = mr_read(r, 4);
	if (r->failed)
		return mipmap_file_refuse(level, "the level header is cut short");

	size_t ntiles = (size_t) lvl->tilecount.x * lvl->tilecount.y;
	if (ntiles == 0)
		return 1;	// a removed level
	// The sizes of a level alloc_mipmap_level could make: its pixels counted
	// by an int, and as many tiles as cover it
	xyi_t full = lvl->fulldim, tile = lvl->tiledim;
	if (full.x < 1 || full.y < 1 || (int64) full.x * full.y > INT32_MAX || tile.x < 1 || tile.y < 1
		|| lvl->tilecount.x != (full.x - 1) / tile.x + 1 || lvl->tilecount.y != (full.y - 1) / tile.y + 1)
		return mipmap_file_refuse(level, "the level's size, tile size and tile count disagree");
	if (ntiles > r->left / 5 || lvl->total_bytes < 72 * ntiles || lvl->total_bytes - 72 * ntiles > r->left)
		return mipmap_file_refuse(level, "the level's sizes don't fit the file");

	size_t block_size = lvl->total_bytes - 72 * ntiles, off = 0;
	uint8 *block = (uint8 *) calloc(block_size ? block_size : 1, 1);
	lvl->r = (raster_t *) calloc(ntiles, sizeof(raster_t));
	if (block == NULL || lvl->r == NULL)
	{
		free(lvl->r);
		lvl->r = NULL;
		drop_level(lvl, block);
		return mipmap_file_refuse(level, "not enough memory");
	}
	for (size_t i = 0; i < ntiles; i++)
	{
		// the tile's place, cut at the level's right and bottom edges
		int tx = (int) (i % lvl->tilecount.x), ty = (int) (i / lvl->tilecount.x);
		xyi_t want = xyi(tile.x < full.x - tx * tile.x ? tile.x : full.x - tx * tile.x,
			tile.y < full.y - ty * tile.y ? tile.y : full.y - ty * tile.y);
		if (fread_mipmap_tile(r, &lvl->r[i], want, block, block_size, &off, level) == 0)
		{
			drop_level(lvl, block);
			return 0;
		}
	}

	// Tile 0 owns the block; without a plane of its own nothing would free it
	if (get_raster_buffer(&lvl->r[0]) == NULL)
	{
		if (off)
		{
			drop_level(lvl, block);
			return mipmap_file_refuse(level, "tile 0 has no pixels but others do");
		}
		free(block);
	}
	return 1;
}

mipmap_t fread_mipmap(FILE *f)
{
	mipmap_t m = {};
	mipmap_reader_t r = {f, stream_bytes_left(f), 0};
	int count = mr_read(&r, 1);
	m.fulldim.x = (int32) mr_read(&r, 4);
	m.fulldim.y = (int32) mr_read(&r, 4);
	m.total_bytes = mr_read(&r, 4);
	if (r.failed)
	{
		mipmap_file_refuse(-1, "the header is cut short");
		return mipmap_t{};
	}

	m.lvl = (mipmap_level_t *) wrcalloc(count + 1, sizeof(mipmap_level_t));
	for (int i = 0; i < count; i++)
	{
		if (fread_mipmap_level(&r, &m.lvl[i], i) == 0)
		{
			m.lvl_count = i;
			free_mipmap(&m);
			return m;
		}
		m.lvl_count = i + 1;
	}
	return m;
}
