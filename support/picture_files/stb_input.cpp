// stb_input.cpp: see stb_input.h
#include "support/picture_files/stb_input.h"
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/picture_files/picture.h"

// stb_image's own limit of a side (stb_impl.cpp)
#define STB_MAX_SIDE (1 << 16)

static uint32 le16(const uint8 *p) { return p[0] | p[1] << 8; }
static uint32 le32(const uint8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32) p[3] << 24; }
static uint32 be16(const uint8 *p) { return p[0] << 8 | p[1]; }
static uint32 be32(const uint8 *p) { return (uint32) p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A TGA header stb_image would take: colour map type 0 or 1, a known image
// type, a pixel size it reads and a size
static int tga_plausible(const uint8 *d, size_t n)
{
	if (n < 18 || d[1] > 1)
		return 0;
	int type = d[2], bits = d[16];
	int type_ok = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
	int bits_ok = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
	return type_ok && bits_ok && le16(&d[12]) && le16(&d[14]);
}

int stb_format_of(const uint8 *d, size_t n)
{
	if (d == NULL)
		return STB_FMT_UNKNOWN;
	if (n >= 8 && memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
		return STB_FMT_PNG;
	if (n >= 2 && d[0] == 'B' && d[1] == 'M')
		return STB_FMT_BMP;
	if (n >= 4 && memcmp(d, "GIF8", 4) == 0)
		return STB_FMT_GIF;
	if (n >= 4 && memcmp(d, "8BPS", 4) == 0)
		return STB_FMT_PSD;
	if (n >= 4 && memcmp(d, "\x53\x80\xF6\x34", 4) == 0)
		return STB_FMT_PIC;
	if ((n >= 10 && memcmp(d, "#?RADIANCE", 10) == 0) || (n >= 6 && memcmp(d, "#?RGBE", 6) == 0))
		return STB_FMT_HDR;
	if (tga_plausible(d, n))
		return STB_FMT_TGA;
	return STB_FMT_UNKNOWN;
}

const char *stb_format_name(int fmt)
{
	static const char *const names[] = {"picture", "PNG", "BMP", "GIF", "PSD", "Softimage PIC", "HDR", "TGA"};
	return fmt >= 0 && fmt <= STB_FMT_TGA ? names[fmt] : names[0];
}

static int size_refused(uint32 w, uint32 h)
{
	if ((uint64) w * h > PICTURE_MAX_PIXELS || w > STB_MAX_SIDE || h > STB_MAX_SIDE)
	{
		wrfprintf(stderr, "Picture of %u x %u pixels is too large\n", w, h);
		return 1;
	}
	return 0;
}

//==== BMP ====

// The BMP rewritten with its palette right after the header and its pixels
// right after the palette, the layout stb_image reads. The palette is made
// full (2^bits entries, or 256 for rle): stb_image reads an index past the
// palette from memory it never filled. Such an index shows the palette's
// first colour, as ImageMagick shows it (black when there is no palette).
// rle is the pixel data decoded to 8-bit indices (bottom row first), or NULL
// to keep the file's own pixels, which start at off.
static void bmp_rewrite(const uint8 *d, size_t n, uint32 off, uint32 hsz, uint32 masks, uint32 colours, uint32 full, const uint8 *rle, uint32 w, uint32 h, buffer_t *out)
{
	if (rle)
		full = 256;
	uint32 pix_at = 14 + hsz + masks + full * 4;
	size_t row = ((size_t) w + 3) & ~(size_t) 3;
	buf_alloc_enough(out, pix_at + (rle ? row * h : n - off) + 16);
	bufwrite(out, d, 14 + hsz + masks + colours * 4);
	uint8 first[4] = {0};
	if (colours)
		memcpy(first, &d[14 + hsz + masks], 4);
	for (uint32 i = colours; i < full; i++)
		bufwrite(out, first, 4);
	uint8 *b = (uint8 *) out->buf;
	b[10] = pix_at; b[11] = pix_at >> 8; b[12] = pix_at >> 16; b[13] = pix_at >> 24;
	if (full)
		memset(&b[46], 0, 4);				// all the palette's colours used
	if (rle == NULL)
	{
		bufwrite(out, &d[off], n - off);
		return;
	}
	b[28] = 8; b[29] = 0;					// 8 bits a pixel
	memset(&b[30], 0, 8);					// no compression, no image size
	uint8 pad[4] = {0};
	for (uint32 y = 0; y < h; y++)
	{
		bufwrite(out, &rle[(size_t) y * w], w);
		bufwrite(out, pad, row - w);
	}
}

// An OS/2 1.x BMP (12-byte header: 16-bit sizes, 3-byte palette entries) as
// the same picture with a 40-byte header and 4-byte entries. Its palette
// fills the space up to the pixels, (offset - 14 - 12) / 3 entries, at most
// 2^bits; stb_image counts 4 entries fewer and reads their pixels wrong.
static int bmp_from_os2(const uint8 *d, size_t n, buffer_t *out)
{
	uint32 off = le32(&d[10]), w = le16(&d[18]), h = le16(&d[20]), planes = le16(&d[22]), bpp = le16(&d[24]);
	if (off > n || off < 26)
	{
		wrfprintf(stderr, "BMP pixel data offset %u lies outside the file of %zu bytes\n", off, n);
		return 0;
	}
	uint32 colours = bpp <= 8 ? (off - 26) / 3 : 0, most = bpp <= 8 ? 1u << bpp : 0;
	colours = colours < most ? colours : most;
	uint32 pix_at = 14 + 40 + colours * 4;
	buf_alloc_enough(out, pix_at + (n - off) + 16);
	uint8 head[54] = {'B', 'M'};
	uint32 fields[] = {(uint32) (pix_at + n - off), 0, pix_at, 40, w, h};
	for (int i = 0; i < 6; i++)
		for (int k = 0; k < 4; k++)
			head[2 + i * 4 + k] = fields[i] >> (8 * k);
	head[26] = planes; head[27] = planes >> 8;
	head[28] = bpp; head[29] = bpp >> 8;
	head[46] = colours; head[47] = colours >> 8;		// colours used: the rest of the 40-byte header stays 0
	bufwrite(out, head, sizeof head);
	for (uint32 i = 0; i < colours; i++)
	{
		uint8 e[4] = {d[26 + i * 3], d[27 + i * 3], d[28 + i * 3], 0};
		bufwrite(out, e, 4);
	}
	bufwrite(out, &d[off], n - off);
	return 1;
}

// RLE8 (bits 8) or RLE4 (bits 4) pixel data into 8-bit indices, bottom row
// first; pixels the data skips or doesn't reach are index 0. 0 when the data
// ends before its end-of-bitmap code (what was decoded is kept).
static int bmp_rle_decode(const uint8 *s, size_t n, int bits, uint8 *out, uint32 w, uint32 h)
{
	size_t i = 0;
	uint32 x = 0, y = 0;
	auto put = [&](uint8 v) { if (x < w && y < h) out[(size_t) y * w + x] = v; x++; };
	while (i + 1 < n && y < h)
	{
		uint8 count = s[i], v = s[i + 1];
		i += 2;
		if (count)
			for (int k = 0; k < count; k++)
				put(bits == 8 ? v : (k & 1 ? v & 15 : v >> 4));
		else if (v == 0)
			x = 0, y++;
		else if (v == 1)
			return 1;
		else if (v == 2)
		{
			if (i + 1 >= n)
				return 0;
			x += s[i];
			y += s[i + 1];
			i += 2;
		}
		else
		{
			size_t bytes = bits == 8 ? v : (v + 1) / 2;
			for (int k = 0; k < v && i + (bits == 8 ? k : k / 2) < n; k++)
				put(bits == 8 ? s[i + k] : (k & 1 ? s[i + k / 2] & 15 : s[i + k / 2] >> 4));
			i += bytes + (bytes & 1);
		}
	}
	return y >= h;
}

static int bmp_check(const uint8 *d, size_t n, buffer_t *fixed)
{
	if (n < 18 + 4)
		return 1;	// stb says what is wrong
	uint32 off = le32(&d[10]), hsz = le32(&d[14]);
	if (hsz != 12 && hsz != 40 && hsz != 56 && hsz != 108 && hsz != 124)
	{
		wrfprintf(stderr, "BMP with a header of %u bytes is not read (only 12, 40, 56, 108 and 124)\n", hsz);
		return 0;
	}
	if (n < 14 + hsz)
		return 1;
	if (hsz == 12)
	{
		buffer_t v3 = {};
		if (bmp_from_os2(d, n, &v3) == 0)
			return 0;
		int ok = bmp_check((const uint8 *) v3.buf, v3.len, fixed);
		if (ok && fixed->len == 0)
			*fixed = v3;
		else
			free_buf(&v3);
		return ok;
	}
	int32 w = le32(&d[18]), h = le32(&d[22]);
	uint32 bpp = le16(&d[28]), compression = le32(&d[30]), used = le32(&d[46]);
	if (w <= 0 || h == 0 || h == INT32_MIN)
	{
		wrfprintf(stderr, "BMP picture of %d x %d pixels has no pixels\n", w, h);
		return 0;
	}
	uint32 ah = h < 0 ? -h : h;	// a negative height is a picture stored top row first
	if (size_refused(w, ah))
		return 0;
	if (compression == 4 || compression == 5)
	{
		wrfprintf(stderr, "BMP with embedded %s data is not read\n", compression == 4 ? "JPEG" : "PNG");
		return 0;
	}
	if (compression >= 6)
	{
		wrfprintf(stderr, "BMP compression %u is not read\n", compression);
		return 0;
	}
	if (off > n || off < 14 + hsz)
	{
		wrfprintf(stderr, "BMP pixel data offset %u lies outside the file of %zu bytes\n", off, n);
		return 0;
	}
	uint32 masks = (hsz == 40 || hsz == 56) && compression == 3 ? 12 : 0;
	if (14 + hsz + masks > off)
		masks = 0;
	// the palette is what fits between the header (and its masks) and the pixels
	uint32 colours = 0, full = 0, moved = 0;
	if (bpp <= 8)
	{
		full = 1u << (bpp ? bpp : 1);
		colours = used && used <= full ? used : full;
		uint32 room = (off - 14 - hsz - masks) / 4;
		// An offset inside the palette the header gives, with the whole
		// pixel data there after that palette: the offset is wrong (a
		// writer left it at the header's end), and reading from it would
		// show the palette's bytes as pixels. Otherwise the palette is
		// what fits before the pixels, as it always was; with no room at
		// all there is no palette to show them with.
		uint32 pal_end = 14 + hsz + masks + colours * 4;
		size_t need = (((size_t) w * bpp + 31) / 32) * 4 * ah;
		if (compression == 0 && off < pal_end && pal_end <= n && n - pal_end >= need)
		{
			wrfprintf(stderr, "BMP pixel data offset %u points inside its palette of %u colours (bytes %u to %u): the pixels were read after the palette\n",
				off, colours, 14 + hsz + masks, pal_end);
			off = pal_end;
			room = colours;
			moved = 1;
		}
		else if (compression == 0 && room == 0)
		{
			wrfprintf(stderr, "BMP pixel data offset %u points inside its palette of %u colours (bytes %u to %u), and the file is too short to hold the pixels after it\n",
				off, colours, 14 + hsz + masks, pal_end);
			return 0;
		}
		colours = colours < room ? colours : room;
	}
	if (compression == 1 || compression == 2)
	{
		if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) || h < 0)
		{
			wrfprintf(stderr, "BMP with RLE%u compression of %u bits a pixel%s is not read\n", compression == 1 ? 8 : 4, bpp, h < 0 ? " stored top row first" : "");
			return 0;
		}
		uint8 *idx = (uint8 *) wrcalloc((size_t) w * ah, 1);
		if (bmp_rle_decode(&d[off], n - off, bpp, idx, w, ah) == 0)
			wrfprintf(stderr, "BMP run-length data ends early\n");
		bmp_rewrite(d, n, off, hsz, 0, colours, full, idx, w, ah, fixed);
		free(idx);
		return 1;
	}
	// stb_image takes the pixels to start right after the header, its masks
	// and the palette: a gap (masks a writer left, a larger palette
	// area) is closed, and a short palette made full
	if (moved || off != 14 + hsz + masks + colours * 4 || colours < full)
		bmp_rewrite(d, n, off, hsz, masks, colours, full, NULL, w, ah, fixed);
	return 1;
}

//==== GIF ====

// One picture's LZW data (its sub-blocks joined) into colour indices, at
// most max of them, as GIF decoders read it. Once the table holds its 4096
// entries the codes go on with that table and add nothing, until a clear
// code; *full_used is then set, since stb_image refuses such data ("too many
// codes") after a while. 0 for a code no table holds (left to stb_image).
static int gif_lzw_decode(const uint8 *s, size_t n, int m, size_t max, buffer_t *out, int *full_used)
{
	uint32 clear = 1u << m, eoi = clear + 1, next = clear + 2, width = m + 1;
	uint16 *prefix = (uint16 *) wrmalloc(4096 * sizeof(uint16));
	uint8 *suffix = (uint8 *) wrmalloc(4096), *stack = (uint8 *) wrmalloc(4097);
	uint64 acc = 0;
	int nb = 0, ok = 1;
	int32 old = -1;
	uint8 first = 0;
	size_t i = 0;
	while (out->len < max)
	{
		while (nb < (int) width && i < n)
		{
			acc |= (uint64) s[i++] << nb;
			nb += 8;
		}
		if (nb < (int) width)
			break;		// the data ends without an end code: what came is kept
		uint32 code = acc & ((1u << width) - 1);
		acc >>= width;
		nb -= width;
		if (code == clear)
		{
			next = clear + 2;
			width = m + 1;
			old = -1;
			continue;
		}
		if (code == eoi)
			break;
		if (old < 0)
		{
			if (code >= clear)
			{
				ok = 0;
				break;
			}
			first = code;
			bufwrite(out, &first, 1);
			old = code;
			continue;
		}
		if (code > next)
		{
			ok = 0;
			break;
		}
		// the code's string, last byte first; a code one past the table is
		// the previous string and its own first byte
		uint32 c = code, sp = 0;
		if (code == next)
		{
			stack[sp++] = first;
			c = old;
		}
		while (c >= clear)
		{
			stack[sp++] = suffix[c];
			c = prefix[c];
		}
		stack[sp++] = first = c;
		for (uint32 a = 0, b = sp - 1; a < b; a++, b--)
		{
			uint8 t = stack[a];
			stack[a] = stack[b];
			stack[b] = t;
		}
		size_t room = max - out->len;
		bufwrite(out, stack, sp < room ? sp : room);
		if (next < 4096)
		{
			prefix[next] = old;
			suffix[next] = first;
			next++;
			if (next == (1u << width) && width < 12)
				width++;
		}
		else
			*full_used = 1;
		old = code;
	}
	free(prefix);
	free(suffix);
	free(stack);
	return ok;
}

// Indices as LZW data of min code size m in sub-blocks, one code an index:
// a clear code comes before the table would need wider codes, so every
// decoder reads it alike
static void gif_lzw_encode_plain(const uint8 *px, size_t count, int m, buffer_t *out)
{
	uint32 clear = 1u << m, width = m + 1;
	// after a clear the first code adds no entry; the others one each, which
	// stops one short of the entry that widens the codes
	size_t per_clear = m >= 2 ? clear - 2 : 1;
	uint8 block[256];
	int fill = 0, nb = 0;
	uint32 acc = 0;
	auto flush = [&]() {
		block[0] = fill;
		bufwrite(out, block, fill + 1);
		fill = 0;
	};
	auto emit = [&](uint32 code) {
		acc |= code << nb;
		nb += width;
		while (nb >= 8)
		{
			block[1 + fill++] = acc;
			acc >>= 8;
			nb -= 8;
			if (fill == 255)
				flush();
		}
	};
	for (size_t k = 0; k < count; k++)
	{
		if (k % per_clear == 0)
			emit(clear);
		emit(px[k]);
	}
	emit(clear + 1);
	if (nb)
		block[1 + fill++] = acc;
	if (fill)
		flush();
	uint8 end = 0;
	bufwrite(out, &end, 1);
}

// Length of the sub-blocks at pos (their terminating empty block included),
// their data appended to data when it isn't NULL; 0 when the file ends first
static size_t gif_sub_blocks(const uint8 *d, size_t n, size_t pos, buffer_t *data)
{
	size_t start = pos;
	while (pos < n)
	{
		size_t len = d[pos];
		if (len == 0)
			return pos + 1 - start;
		if (n - pos - 1 < len)
			return 0;
		if (data)
			bufwrite(data, &d[pos + 1], len);
		pos += 1 + len;
	}
	return 0;
}

// stb_image refuses two kinds of GIF that other decoders read: a picture
// with no colour table, global or local, which they show as grey levels
// (index i as grey i), and LZW data that goes on once the table is full.
// Such a file is rewritten up to its first picture, the one stb_image reads:
// a grey global table is added, and such data is sent again as codes
// stb_image reads. Anything else is left to stb_image.
static int gif_check(const uint8 *d, size_t n, buffer_t *fixed)
{
	if (n < 13)
		return 1;
	if (size_refused(le16(&d[6]), le16(&d[8])))
		return 0;
	int global = d[10] & 0x80;
	size_t pos = 13 + (global ? 3u << ((d[10] & 7) + 1) : 0);
	if (pos > n)
		return 1;
	buffer_t out = {}, lzw = {}, px = {};
	bufwrite(&out, d, pos);
	int need_table = 0, rewritten = 0;
	while (pos < n && d[pos] != 0x3B)
	{
		size_t at = pos, len;
		if (d[pos] == 0x21 && n - pos >= 2 && (len = gif_sub_blocks(d, n, pos + 2, NULL)))
		{
			bufwrite(&out, &d[at], 2 + len);
			pos += 2 + len;
			continue;
		}
		if (d[pos] != 0x2C || n - pos < 11)
			break;
		uint32 iw = le16(&d[pos + 5]), ih = le16(&d[pos + 7]), flags = d[pos + 9];
		size_t local = flags & 0x80 ? 3u << ((flags & 7) + 1) : 0;
		need_table |= !global && !local;
		if (n - pos < 10 + local + 2)	// the descriptor, its table and the code size
			break;
		pos += 10 + local;
		int m = d[pos];
		clear_buf(&lzw);
		if ((len = gif_sub_blocks(d, n, pos + 1, &lzw)) == 0)
			break;
		int full_used = 0;
		clear_buf(&px);
		size_t most = (size_t) iw * ih;
		if (m >= 1 && m <= 8 && most <= PICTURE_MAX_PIXELS && gif_lzw_decode((const uint8 *) lzw.buf, lzw.len, m, most, &px, &full_used) && full_used)
		{
			bufwrite(&out, &d[at], pos + 1 - at);
			gif_lzw_encode_plain((const uint8 *) px.buf, px.len, m, &out);
			rewritten = 1;
		}
		else
			bufwrite(&out, &d[at], pos + 1 + len - at);
		pos += 1 + len;
		// stb_image reads the first picture alone: the frames after it are
		// left out, or a file of many full-size frames would be decoded and
		// written again whole, gigabytes from a few hundred kilobytes
		break;
	}
	uint8 trailer = 0x3B;
	bufwrite(&out, &trailer, 1);
	if (need_table)
	{
		// the grey table goes right after the logical screen descriptor
		buffer_t grey = {};
		bufwrite(&grey, out.buf, 13);
		grey.buf[10] = (grey.buf[10] & 0x78) | 0x80 | 7;	// a global table of 256 entries
		for (int i = 0; i < 256; i++)
		{
			uint8 c[3] = {(uint8) i, (uint8) i, (uint8) i};
			bufwrite(&grey, c, 3);
		}
		bufwrite(&grey, &out.buf[13], out.len - 13);
		free_buf(&out);
		out = grey;
	}
	if (need_table || rewritten)
		*fixed = out;
	else
		free_buf(&out);
	free_buf(&lzw);
	free_buf(&px);
	return 1;
}

//==== PSD ====

// stb_image reads missing pixel data as black: the merged image must be in the file
static int psd_check(const uint8 *d, size_t n)
{
	if (n < 26)
		return 1;
	uint32 version = be16(&d[4]), chans = be16(&d[12]), h = be32(&d[14]), w = be32(&d[18]), depth = be16(&d[22]);
	if (version == 2)
	{
		wrfprintf(stderr, "PSB (large document) files are not read\n");
		return 0;
	}
	if (size_refused(w, h))
		return 0;
	size_t pos = 26;
	for (int section = 0; section < 3; section++)
	{
		if (n - pos < 4)
			break;
		pos += 4 + (size_t) be32(&d[pos]);
		if (pos > n)
			break;
	}
	if (pos > n || n - pos < 2)
	{
		wrfprintf(stderr, "PSD file of %u x %u pixels holds no pixel data: it ends at byte %zu, before its merged image\n", w, h, n);
		return 0;
	}
	uint32 compression = be16(&d[pos]);
	pos += 2;
	if (compression > 1)
	{
		wrfprintf(stderr, "PSD compression %u (%s) is not read\n", compression, compression == 2 || compression == 3 ? "ZIP" : "unknown");
		return 0;
	}
	size_t used = chans < 4 ? chans : 4, need = 0;
	if (compression == 0)
		need = used * w * h * (depth > 8 ? depth / 8 : 1);
	else if (n - pos >= (size_t) chans * h * 2)
	{
		need = (size_t) chans * h * 2;
		for (size_t r = 0; r < used * h; r++)
			need += be16(&d[pos + r * 2]);
	}
	else
		need = (size_t) chans * h * 2;
	if (n - pos < need)
	{
		wrfprintf(stderr, "PSD file of %u x %u pixels is cut short: its pixel data needs %zu bytes, %zu are there\n", w, h, need, n - pos);
		return 0;
	}
	return 1;
}

int stb_input_check(int fmt, const uint8 *d, size_t n, buffer_t *fixed)
{
	switch (fmt)
	{
		case STB_FMT_PNG:
			if (n >= 24 && memcmp(&d[12], "IHDR", 4) == 0)
				return !size_refused(be32(&d[16]), be32(&d[20]));
			return 1;
		case STB_FMT_GIF:
			return gif_check(d, n, fixed);
		case STB_FMT_TGA:
			return !size_refused(le16(&d[12]), le16(&d[14]));
		case STB_FMT_BMP:
			return bmp_check(d, n, fixed);
		case STB_FMT_PSD:
			return psd_check(d, n);
	}
	return 1;
}

void stb_output_fix(int fmt, const uint8 *d, size_t n, uint8 *rgba, int w, int h)
{
	// stb_image reads the TGA descriptor's top-to-bottom bit but not its
	// right-to-left bit (4)
	if (fmt == STB_FMT_TGA && n >= 18 && (d[17] & 0x10) && rgba)
		for (int y = 0; y < h; y++)
		{
			uint32 *row = (uint32 *) &rgba[(size_t) y * w * 4];
			for (int a = 0, b = w - 1; a < b; a++, b--)
			{
				uint32 t = row[a];
				row[a] = row[b];
				row[b] = t;
			}
		}
}
