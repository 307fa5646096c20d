#include "support/picture_files/tiff.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include "support/general/wrappers.h"
#include "support/fileio/open.h"
#include "support/fileio/bits.h"
#include "support/fileio/file_management.h"
#include "support/graphics/srgb.h"

thread_local byte_reader_func_t read16 = read_LE16, read32 = read_LE32;

int is_file_tiff_mem(const uint8 *d, size_t size)
{
	if (d == NULL || size < 4)
		return 0;
	return (d[0] == 0x49 && d[1] == 0x49 && d[2] == 0x2A && d[3] == 0) ||
		(d[0] == 0x4D && d[1] == 0x4D && d[2] == 0 && d[3] == 0x2A);
}

int tiff_tag_type_size(int type)
{
	static const int size[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
	if (type < 1 || type > 18)
		return 0;
	return size[type - 1];
}

// Reads an integer of a SHORT or LONG field at pos when it lies inside the file
static uint32 tiff_read_typed(const uint8 *data, size_t size, size_t pos, int type)
{
	int n = type == 3 || type == 8 ? 2 : 4;
	if (pos > size || size - pos < (size_t) n)
		return 0;
	return n == 2 ? read16(&data[pos], NULL) : read32(&data[pos], NULL);
}

// The tags the reader takes its fields from
static int tiff_tag_is_read(int tag)
{
	static const int tags[] = {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284, 317, 322, 323, 324, 338, 339};
	for (int t : tags)
		if (t == tag)
			return 1;
	return 0;
}

// 1 when the entry at pos can be taken: every tag the reader uses holds
// integers of type SHORT or LONG (ExtraSamples SHORT). Any other type (0 and
// the numbers TIFF doesn't define included) would make its value be read at
// the wrong width, so the directory is refused with a message naming it.
static int tiff_entry_type_valid(const uint8 *data, size_t pos)
{
	int tag = read16(&data[pos], NULL), type = read16(&data[pos+2], NULL);
	if (tiff_tag_is_read(tag) == 0 || type == 3 || type == 4)
		return 1;
	if (tiff_tag_type_size(type) == 0)
		wrfprintf(stderr, "TIFF tag %d has the invalid field type %d (SHORT or LONG expected)\n", tag, type);
	else
		wrfprintf(stderr, "TIFF tag %d has field type %d where SHORT or LONG is expected\n", tag, type);
	return 0;
}

static void load_tiff_ifd_entry(const uint8 *data, size_t size, size_t pos, tiff_info_t *info)
{
	int tag = read16(&data[pos], NULL);
	int type = read16(&data[pos+2], NULL);
	uint32 count = read32(&data[pos+4], NULL);
	int tsize = tiff_tag_type_size(type);
	uint32 value = tsize == 2 ? read16(&data[pos+8], NULL) : read32(&data[pos+8], NULL);
	// Where the values are: inside the entry when they fit in 4 bytes
	size_t vpos = (uint64) count * tsize <= 4 ? pos + 8 : read32(&data[pos+8], NULL);
	uint32 first = (type == 3 || type == 4) ? tiff_read_typed(data, size, vpos, type) : value;

	switch (tag)
	{
		case 256: info->width = value; break;
		case 257: info->height = value; break;
		case 258:
			info->bits = count < 3 ? value : first;
			if (info->samples == 0)
				info->samples = count;
			// Samples of different sizes (an 8-bit alpha beside 16-bit
			// colours) are told apart so they can be refused by name
			// instead of all being read at the first one's size
			for (uint32 i = 1; i < count && i < 8 && (type == 3 || type == 4); i++)
				if (tiff_read_typed(data, size, vpos + i * tsize, type) != (uint32) info->bits)
					info->mixed_bits = 1;
			break;
		case 259: info->compression = value; break;
		case 262: info->photometric = value; break;
		case 266: info->fill_order = value; break;
		case 273:
			info->strip_offsets = vpos;
			info->strip_offsets_type = type;
			info->strip_count = count;
			break;
		case 277: info->samples = value; break;
		case 278: info->rows_per_strip = value; break;
		case 279:
			info->strip_bytes = vpos;
			info->strip_bytes_type = type;
			info->strip_bytes_count = count;
			break;
		case 284: info->planar = value; break;
		case 317: info->predictor = value; break;
		case 322: info->tile_width = value; break;
		case 323: info->tile_length = value; break;
		case 324: info->tile_count = count; break;
		case 338: info->extra_alpha = first; break;	// the kind of the first extra sample
		case 339: info->sample_format = count < 3 ? value : first; break;
	}
}

// 1 when the out-of-line values of the entry at pos (if it has any) lie
// inside the file, else 0 with the message of a cut directory
static int tiff_entry_values_inside(const uint8 *data, size_t size, size_t pos)
{
	int tag = read16(&data[pos], NULL), type = read16(&data[pos+2], NULL);
	uint64 bytes = (uint64) read32(&data[pos+4], NULL) * tiff_tag_type_size(type);
	if (bytes <= 4)
		return 1;
	size_t vpos = read32(&data[pos+8], NULL);
	if (vpos <= size && size - vpos >= bytes)
		return 1;
	wrfprintf(stderr, "TIFF directory cut short: the %llu bytes of tag %d's values at byte %zu run past the end of the file at byte %zu\n",
		(unsigned long long) bytes, tag, vpos, size);
	return 0;
}

size_t load_tiff_ifd(const uint8 *data, size_t offset, tiff_info_t *info)
{
	size_t size = info->data_size, pos = offset;

	if (offset > size || size - offset < 2)
	{
		wrfprintf(stderr, "TIFF directory cut short: the file ends at byte %zu, before the entry count at byte %zu\n", size, offset);
		info->cut = 1;
		return 0;
	}
	int n = read16(&data[pos], &pos);
	// Every entry and its values are checked before any is taken: a tag past
	// the cut would read as absent, and its default (no compression, one
	// strip) as the file's word
	if ((size - pos) / 12 < (size_t) n)
	{
		int i = (int) ((size - pos) / 12);
		wrfprintf(stderr, "TIFF directory cut short: the file ends at byte %zu, in entry %d of %d at byte %zu\n", size, i + 1, n, pos + (size_t) i * 12);
		info->cut = 1;
		return 0;
	}
	for (int i = 0; i < n; i++)
		if (tiff_entry_values_inside(data, size, pos + (size_t) i * 12) == 0)
		{
			info->cut = 1;
			return 0;
		}
	for (int i = 0; i < n; i++)
		if (tiff_entry_type_valid(data, pos + (size_t) i * 12) == 0)
		{
			info->invalid = 1;
			return 0;
		}
	for (int i = 0; i < n; i++, pos += 12)
		load_tiff_ifd_entry(data, size, pos, info);

	// A missing RowsPerStrip means one strip for the whole picture
	int32 rps = info->rows_per_strip;
	if (rps <= 0 || rps > info->height)
		rps = info->height;
	info->rows_per_strip = rps;
	size_t bps = (size_t) (info->bits > 0 ? (info->bits + 7) / 8 : 0);
	// A strip holds all the samples of its rows unless the planes are stored
	// apart (PlanarConfiguration 2): a file without the tag is chunky, as
	// TIFF 6.0 makes 1 its default, so it counts its samples as planar 1 does
	size_t spp = info->planar == 2 ? 1 : (size_t) (info->samples > 0 ? info->samples : 0);
	size_t w = info->width > 0 ? info->width : 0;
	// Every factor comes from the file: a product past what memory can
	// address refuses the directory instead of wrapping to a small size
	size_t strip = 0;
	if (__builtin_mul_overflow(w, (size_t) (rps > 0 ? rps : 0), &strip) || __builtin_mul_overflow(strip, bps, &strip)
		|| __builtin_mul_overflow(strip, spp, &strip) || strip > (size_t) PTRDIFF_MAX)
	{
		wrfprintf(stderr, "TIFF strip of %d x %d pixels of %d samples of %d bits is too large\n",
			info->width, rps, info->samples, info->bits);
		info->strip_size = 0;
		info->invalid = 1;
		return 0;
	}
	info->strip_size = strip;

	if (size - pos < 4)
		return 0;
	return read32(&data[pos], NULL);
}

const char *tiff_compression_name(int compression)
{
	static const struct { int code; const char *name; } names[] = {
		{1, "none"}, {2, "CCITT modified Huffman RLE"}, {3, "CCITT Group 3 fax"}, {4, "CCITT Group 4 fax"},
		{5, "LZW"}, {6, "old-style JPEG"}, {7, "JPEG"}, {8, "Deflate"}, {32766, "NeXT 2-bit RLE"},
		{32771, "CCITT RLEW"}, {32773, "PackBits"}, {32809, "ThunderScan"}, {32946, "Deflate"},
		{34661, "JBIG"}, {34676, "SGI LogLuv RLE"}, {34677, "SGI LogLuv 24-bit"}, {34712, "JPEG 2000"},
		{34925, "LZMA2"}, {50000, "Zstandard"}, {50001, "WebP"}, {50002, "JPEG XL"},
	};
	for (const auto &n : names)
		if (n.code == compression)
			return n.name;
	return NULL;
}

// 1 when the strips of the directory in info can be decoded here
static int tiff_directory_decodable(const tiff_info_t *info)
{
	int tiled = info->tile_count > 0 || info->tile_width > 0 || info->tile_length > 0;
	return (info->compression == 1 || info->compression == 5) && !tiled;
}

// Says why the directory in info can't be decoded
static void tiff_report_undecodable(const tiff_info_t *info)
{
	if (info->compression != 1 && info->compression != 5)
	{
		const char *name = tiff_compression_name(info->compression);
		if (name)
			wrfprintf(stderr, "TIFF compression %d (%s) is not supported\n", info->compression, name);
		else
			wrfprintf(stderr, "TIFF compression %d is not supported\n", info->compression);
	}
	else
		wrfprintf(stderr, "Tiled TIFF pictures (tiles of %d x %d) are not supported\n", info->tile_width, info->tile_length);
}

// A record before its directory is read: TIFF's defaults
static void tiff_info_reset(tiff_info_t *info, const uint8 *data, size_t size)
{
	memset(info, 0, sizeof(*info));
	info->sample_format = 1;
	info->compression = 1;	// a directory without the tag is uncompressed
	info->data_size = size;
	info->big_endian = size > 0 && data[0] == 0x4D;
}

int load_tiff_info(tiff_info_t *info, const uint8 *data, size_t size)
{
	tiff_info_reset(info, data, size);

	if (is_file_tiff_mem(data, size) == 0 || size < 8)
	{
		wrfprintf(stderr, "In load_tiff_info(): not a little or big endian TIFF file\n");
		return 0;
	}
	read16 = info->big_endian ? read_BE16 : read_LE16;
	read32 = info->big_endian ? read_BE32 : read_LE32;

	// Visited directories: a chain that comes back on itself ends here
	size_t visited[64];
	int nvisited = 0;
	size_t offset = read32(&data[4], NULL);
	tiff_info_t first = {};	// the first directory that couldn't be decoded, named when none can
	int have_first = 0;
	while (offset)
	{
		int seen = nvisited == 64;
		for (int i = 0; i < nvisited; i++)
			seen |= visited[i] == offset;
		if (seen)
			break;
		visited[nvisited++] = offset;

		// Each directory starts from a clean record so fields don't leak between them
		tiff_info_reset(info, data, size);
		offset = load_tiff_ifd(data, offset, info);
		if (info->cut || info->invalid)
			return 0;	// the whole file is refused, as load_tiff_ifd said
		if (tiff_directory_decodable(info))
			return 1;
		if (!have_first)
			first = *info;
		have_first = 1;
	}
	// None can be decoded: the file is refused by what its first directory
	// needs, instead of opening as a picture of zeros with no word
	if (have_first)
		tiff_report_undecodable(&first);
	else
		wrfprintf(stderr, "In load_tiff_info(): the TIFF file has no picture directory\n");
	return 0;
}

// Offsets are read at the entry's own type, SHORT or LONG as TIFF 6.0 allows
// both, and from inside the entry whenever they fit in its 4 bytes (two
// SHORTs too): read as 32-bit values from a pointer, the offsets of files
// with SHORT offsets came out as pairs run together.
size_t tiff_strip_offset(const uint8 *data, const tiff_info_t *info, int index)
{
	if (index < 0 || index >= info->strip_count)
		return 0;
	int t = info->strip_offsets_type == 3 ? 3 : 4;
	size_t pos = info->strip_offsets + (size_t) index * (t == 3 ? 2 : 4);
	if (info->strip_count == 1)
		pos = info->strip_offsets;
	size_t off = tiff_read_typed(data, info->data_size, pos, t);
	return off < info->data_size ? off : 0;
}

size_t tiff_strip_byte_count(const uint8 *data, const tiff_info_t *info, int index)
{
	size_t off = tiff_strip_offset(data, info, index);
	if (off == 0)
		return 0;
	size_t left = info->data_size - off;
	if (info->strip_bytes == 0 || index >= info->strip_bytes_count)
		return left;
	int t = info->strip_bytes_type == 3 ? 3 : 4;
	size_t n = tiff_read_typed(data, info->data_size, info->strip_bytes + (size_t) index * (t == 3 ? 2 : 4), t);
	return n < left ? n : left;
}

// Checks the sizes of a record before pixels are made from it
static int tiff_info_usable(const tiff_info_t *info)
{
	if (info->width <= 0 || info->height <= 0 || info->samples <= 0 || info->samples > 8)
	{
		wrfprintf(stderr, "TIFF file has invalid dimensions %d x %d x %d\n", info->width, info->height, info->samples);
		return 0;
	}
	if ((size_t) info->width * info->height > TIFF_MAX_PIXELS)
	{
		wrfprintf(stderr, "TIFF picture of %d x %d pixels is too large\n", info->width, info->height);
		return 0;
	}
	return 1;
}

// Checks that the samples are of a kind load_tiff_pix_data_fl32 converts, so a
// picture it can't is refused by name instead of read as black
static int tiff_samples_decodable(const tiff_info_t *info)
{
	static const char *const photometric_names[] = {"WhiteIsZero", "BlackIsZero", "RGB", "palette", "transparency mask",
		"CMYK", "YCbCr", "", "CIELab", "ICCLab", "ITULab"};
	static const char *const format_names[] = {"", "unsigned integer", "signed integer", "floating point", "undefined"};
	if (info->photometric < 0 || info->photometric > 2)
	{
		int p = info->photometric;
		const char *name = p > 2 && p <= 10 && p != 7 ? photometric_names[p] : NULL;
		if (name)
			wrfprintf(stderr, "TIFF photometric interpretation %d (%s) is not supported\n", p, name);
		else
			wrfprintf(stderr, "TIFF photometric interpretation %d is not supported\n", p);
		return 0;
	}
	int b = info->bits, f = info->sample_format;
	if (info->mixed_bits)
	{
		wrfprintf(stderr, "TIFF samples of different sizes (BitsPerSample differs between the samples of a pixel) are not supported\n");
		return 0;
	}
	if ((b == 8 && f == 1) || (b == 16 && f == 1) || (b == 32 && f == 3))
		return 1;
	if (f >= 1 && f <= 4)
		wrfprintf(stderr, "TIFF %d-bit samples of format %d (%s) are not supported\n", b, f, format_names[f]);
	else
		wrfprintf(stderr, "TIFF %d-bit samples of format %d are not supported\n", b, f);
	return 0;
}

static size_t tiff_sample_bytes(const tiff_info_t *info)
{
	return (size_t) info->width * info->height * info->samples * ((info->bits + 7) / 8);
}

static uint8 bit_reverse8(uint8 v)
{
	v = (v & 0xF0) >> 4 | (v & 0x0F) << 4;
	v = (v & 0xCC) >> 2 | (v & 0x33) << 2;
	return (v & 0xAA) >> 1 | (v & 0x55) << 1;
}

// 1 for a file whose samples are stored plane after plane (PlanarConfiguration 2)
static int tiff_is_planar(const tiff_info_t *info)
{
	return info->planar == 2 && info->samples > 1;
}

// Planes one after another (each width x height samples) into pixels of all
// their samples side by side
static uint8 *tiff_interleave_planes(uint8 *planes, const tiff_info_t *info)
{
	size_t npix = (size_t) info->width * info->height, bytes = (info->bits + 7) / 8;
	int s = info->samples;
	uint8 *out = (uint8 *) wrmalloc(npix * s * bytes + 1);
	for (int c = 0; c < s; c++)
	{
		const uint8 *src = &planes[c * npix * bytes];
		for (size_t i = 0; i < npix; i++)
			memcpy(&out[(i * s + c) * bytes], &src[i * bytes], bytes);
	}
	free(planes);
	return out;
}

// All samples of the picture in one zero-filled block, pixel by pixel with
// their samples side by side: strips are gathered from their offsets
// (uncompressed) or decoded (LZW), each at its own place. In a planar file
// each plane has its own strips, the last of a plane shorter when RowsPerStrip
// doesn't divide the height; the planes are interleaved once read.
static uint8 *tiff_gather_samples(const uint8 *data, const tiff_info_t *info)
{
	size_t total = tiff_sample_bytes(info), strip_size = info->strip_size;
	if (total == 0 || strip_size == 0 || (info->bits != 8 && info->bits != 16 && info->bits != 32))
		return NULL;
	// The block is a buffer the LZW decoder appends to: its length is set to
	// each strip's place before the strip is decoded there
	buffer_t block = {};
	block.buf = (char *) wrcalloc(total + 1, 1);
	block.as = total + 1;
	uint8 *out = (uint8 *) block.buf;

	int strips = info->strip_count, planar = tiff_is_planar(info);
	size_t produced = 0;	// bytes of pixels the strips gave; fewer than total when the file ends early
	size_t plane = planar ? total / info->samples : total;
	// Some writers give a RowsPerStrip of the height or more (it was
	// clamped to the height, an overflowing one too) yet store each plane
	// (the whole picture when it isn't planar) in several strips: the rows a
	// strip holds are then unknown, so each strip's rows follow the rows of
	// the strips of its plane before it, and the last holds what remains
	int chained = info->rows_per_strip >= info->height && strips > (planar ? info->samples : 1);
	size_t per_plane = (size_t) strips;
	if (planar)
		per_plane = chained ? (strips + (size_t) info->samples - 1) / info->samples
			: (info->height + (size_t) info->rows_per_strip - 1) / info->rows_per_strip;
	size_t filled[8] = {0};	// bytes each plane's strips gave so far (tiff_info_usable: at most 8 samples)
	for (int i = 0; i < strips; i++)
	{
		size_t p = planar ? i / per_plane : 0, in_plane = (i % per_plane) * strip_size;
		if (p >= (size_t) info->samples || p >= 8)
			break;
		if (chained)
			in_plane = filled[p];
		if (in_plane >= plane)
			continue;
		size_t start = p * plane + in_plane;
		size_t want = plane - in_plane < strip_size ? plane - in_plane : strip_size;
		size_t off = tiff_strip_offset(data, info, i);
		size_t avail = tiff_strip_byte_count(data, info, i);
		if (off == 0)
			continue;
		size_t got = 0;
		// FillOrder 2 (the bits of each byte stored lowest first, as fax
		// writers leave them) is put right before decoding: read as it is,
		// such a strip decodes as noise
		if (info->compression == 5)
		{
			block.len = start;
			if (info->fill_order == 2)
			{
				uint8 *rev = (uint8 *) wrmalloc(avail + 1);
				for (size_t k = 0; k < avail; k++)
					rev[k] = bit_reverse8(data[off + k]);
				tiff_lzw_decode(rev, avail, &block, want);
				free(rev);
			}
			else
				tiff_lzw_decode(&data[off], avail, &block, want);
			got = block.len - start;
			out = (uint8 *) block.buf;
		}
		else if (info->compression == 1)
		{
			// An uncompressed single strip may hold the whole picture whatever RowsPerStrip says
			if (strips == 1)
				want = total - start;
			got = avail < want ? avail : want;
			memcpy(&out[start], &data[off], got);
			if (info->fill_order == 2)
				for (size_t j = 0; j < got; j++)
					out[start + j] = bit_reverse8(out[start + j]);
		}
		produced += got;
		filled[p] += got;
	}

	// what is there is kept (the rest stays 0) and the reader says how much it is
	if (produced < total)
		wrfprintf(stderr, "TIFF picture ends early: %.1f%% of its pixel data was read\n", 100. * produced / total);

	if (info->compression == 5 && info->predictor == 2 && planar)
	{
		// each plane is a picture of one sample a pixel
		tiff_info_t one = *info;
		one.samples = 1;
		for (int c = 0; c < info->samples; c++)
			tiff_predictor_undo(&out[c * plane], &one);
	}
	else if (info->compression == 5 && info->predictor == 2)
		tiff_predictor_undo(out, info);
	return planar ? tiff_interleave_planes(out, info) : out;
}

void tiff_predictor_undo(uint8 *d, const tiff_info_t *info)
{
	int s = info->samples, bytes = (info->bits + 7) / 8;
	size_t w = info->width, row_bytes = w * s * bytes;

	for (int y = 0; y < info->height; y++)
	{
		uint8 *p = &d[y * row_bytes];
		if (bytes == 1)
			for (size_t i = s; i < w * s; i++)
				p[i] += p[i - s];
		else if (bytes == 2)
		{
			// Words in the file's byte order
			int hi = info->big_endian ? 0 : 1, lo = 1 - hi;
			for (size_t i = s; i < w * s; i++)
			{
				uint16 a = (p[i*2+hi] << 8 | p[i*2+lo]) + (p[(i-s)*2+hi] << 8 | p[(i-s)*2+lo]);
				p[i*2+hi] = a >> 8;
				p[i*2+lo] = a;
			}
		}
		else if (bytes == 4)
			for (size_t i = s; i < w * s; i++)
			{
				uint32 a = 0, b = 0;
				for (int k = 0; k < 4; k++)
				{
					int sh = info->big_endian ? (3 - k) * 8 : k * 8;
					a |= (uint32) p[i*4+k] << sh;
					b |= (uint32) p[(i-s)*4+k] << sh;
				}
				a += b;
				for (int k = 0; k < 4; k++)
					p[i*4+k] = a >> (info->big_endian ? (3 - k) * 8 : k * 8);
			}
	}
}

void tiff_lzw_diff_decode(uint8 *data, int width, int height, int samples)
{
	if (data == NULL || width < 1 || height < 1 || samples < 1)
		return;
	tiff_info_t info = {};
	info.width = width;
	info.height = height;
	info.samples = samples;
	info.bits = 8;
	tiff_predictor_undo(data, &info);
}

// Which sample of a pixel is alpha: the one after the colours (grey, or red,
// green and blue) when the file has one; -1 for none
static int tiff_alpha_sample(const tiff_info_t *info)
{
	int colours = info->photometric == 2 ? 3 : 1;
	return info->samples > colours ? colours : -1;
}

// 1 when the floats of the file need no work but copying: linear already,
// in this machine's byte order, and with no premultiplication to undo
static int tiff_floats_as_stored(const tiff_info_t *info, int channels)
{
	return info->bits == 32 && info->sample_format == 3 && !info->big_endian && channels == info->samples
		&& info->photometric >= 0 && info->photometric <= 2 && (info->compression == 1 || info->compression == 5)
		&& !(info->extra_alpha == 1 && tiff_alpha_sample(info) >= 0);
}

// One sample as a value of 0 to 1 as stored (still sRGB-encoded for
// integers), or the float as it is
static float tiff_stored_sample(const uint8 *p, const tiff_info_t *info)
{
	if (info->bits == 8)
		return p[0] * (1.f / 255.f);
	if (info->bits == 16)
		return (info->big_endian ? read_BE16 : read_LE16)(p, NULL) * (1.f / 65535.f);
	uint32 v;
	memcpy(&v, p, 4);
	if (info->big_endian)
		v = __builtin_bswap32(v);
	float f;
	memcpy(&f, &v, 4);
	return f;
}

float *load_tiff_pix_data_fl32(const uint8 *src, int channels, const tiff_info_t *info)
{
	size_t npix = (size_t) info->width * info->height;
	int s = info->samples;
	if (src && tiff_floats_as_stored(info, channels))
	{
		// Already the wanted layout
		float *out = (float *) wrmalloc(npix * s * sizeof(float));
		memcpy(out, src, npix * s * sizeof(float));
		return out;
	}
	float *out = (float *) wrcalloc(npix * channels, sizeof(float));

	if (src == NULL || (info->compression != 1 && info->compression != 5) || info->photometric < 0 || info->photometric > 2)
		return out;
	if (!((info->bits == 8 && info->sample_format == 1) || (info->bits == 16 && info->sample_format == 1)
		|| (info->bits == 32 && info->sample_format == 3)))
		return out;

	// Colours are sRGB-encoded integers or linear floats; alpha is a coverage,
	// stored linearly whatever the samples. Premultiplied alpha (ExtraSamples
	// 1) is undone on the stored values, where the writer multiplied them.
	lut_t l8 = get_lut_slrgb(), l16 = get_lut_s16lrgb();
	int alpha = tiff_alpha_sample(info), premul = alpha >= 0 && info->extra_alpha == 1;
	size_t bytes = info->bits / 8;
	float *px = (float *) wrmalloc(s * sizeof(float)), rgba[4];
	for (size_t i = 0; i < npix; i++)
	{
		const uint8 *p = &src[i * s * bytes];
		float a = alpha >= 0 ? tiff_stored_sample(&p[alpha * bytes], info) : 1.f;
		for (int c = 0; c < s; c++)
		{
			float v = tiff_stored_sample(&p[c * bytes], info);
			if (c == alpha || (alpha >= 0 && c > alpha))
			{
				px[c] = v;	// alpha and any further extra samples as stored
				continue;
			}
			if (premul)
				v = a > 0.f ? v / a : 0.f;
			if (info->bits == 8)
				v = premul ? l8.flut[(int) (fminf(v, 1.f) * 255.f + 0.5f)] : l8.flut[p[c]];
			else if (info->bits == 16)
				v = l16.flut[(int) (fminf(v, 1.f) * 65535.f + 0.5f)];
			px[c] = v;
		}
		float *o = &out[i * channels];
		if (channels == s)
			memcpy(o, px, s * sizeof(float));
		else if (alpha == 1 && channels != 1)
		{
			// grey and alpha: the grey is replicated, alpha kept
			rgba[0] = rgba[1] = rgba[2] = px[0];
			rgba[3] = px[1];
			image_float_channel_conversion(rgba, 4, o, channels);
		}
		else
			image_float_channel_conversion(px, s, o, channels);
	}
	free(px);
	return out;
}

// memmove of a block down by a few bytes: the library's string-move
// instruction path is many times slower than a copy when source and
// destination are this close, so the bytes go 64 at a time through registers.
// Every block is read whole before its stores, which land only on bytes
// already read, so any distance (src > dst) is safe.
static void move_bytes_down(uint8 *dst, const uint8 *src, size_t n)
{
	size_t i = 0;
	for (; i + 64 <= n; i += 64)
	{
		__m128i a = _mm_loadu_si128((const __m128i *) &src[i]);
		__m128i b = _mm_loadu_si128((const __m128i *) &src[i + 16]);
		__m128i c = _mm_loadu_si128((const __m128i *) &src[i + 32]);
		__m128i d = _mm_loadu_si128((const __m128i *) &src[i + 48]);
		_mm_storeu_si128((__m128i *) &dst[i], a);
		_mm_storeu_si128((__m128i *) &dst[i + 16], b);
		_mm_storeu_si128((__m128i *) &dst[i + 32], c);
		_mm_storeu_si128((__m128i *) &dst[i + 48], d);
	}
	memmove(&dst[i], &src[i], n - i);
}

// The reading of load_tiff_mem and load_tiff_file. With *owned set, data is the
// caller's malloc'd copy of the file: a picture already in the wanted layout
// (one strip of little-endian floats with the channels asked for) is moved to
// the front of it and handed back as the pixels, so reading a float TIFF
// costs no second picture-sized block; *owned is then cleared.
static float *load_tiff_data(uint8 *data, size_t size, xyi_t *dim, int *channels, int *owned)
{
	tiff_info_t info;
	*dim = xyi(0, 0);
	// A file without a directory we can decode is refused (load_tiff_info says why)
	if (load_tiff_info(&info, data, size) == 0 || tiff_info_usable(&info) == 0 || tiff_samples_decodable(&info) == 0)
		return NULL;
	if (*channels < 1)
		*channels = info.samples;
	*dim = xyi(info.width, info.height);

	// A whole uncompressed picture inside the file is converted where it lies
	size_t off = tiff_strip_offset(data, &info, 0);
	if (info.compression == 1 && info.strip_count == 1 && info.fill_order != 2 && !tiff_is_planar(&info) && off && tiff_sample_bytes(&info) <= size - off
		&& (info.bits == 8 || info.bits == 16 || info.bits == 32))
	{
		if (*owned && tiff_floats_as_stored(&info, *channels))
		{
			size_t bytes = tiff_sample_bytes(&info);
			move_bytes_down(data, &data[off], bytes);
			*owned = 0;
			void *shrunk = realloc(data, bytes);
			return (float *) (shrunk ? shrunk : data);
		}
		return load_tiff_pix_data_fl32(&data[off], *channels, &info);
	}

	uint8 *samples = tiff_gather_samples(data, &info);
	float *pix = load_tiff_pix_data_fl32(samples, *channels, &info);
	free(samples);
	return pix;
}

float *load_tiff_mem(const uint8 *data, size_t size, xyi_t *dim, int *channels)
{
	int owned = 0;	// never written through: only an owned block is moved
	return load_tiff_data((uint8 *) data, size, dim, channels, &owned);
}

float *load_tiff_file(const char *path, xyi_t *dim, int *channels)
{
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	*dim = xyi(0, 0);
	if (data == NULL)
		return NULL;
	int owned = 1;
	float *pix = load_tiff_data(data, size, dim, channels, &owned);
	if (owned)
		free(data);
	return pix;
}

raster_t load_tiff_mem_raster(const uint8 *data, size_t size)
{
	xyi_t dim;
	int ch = 4;
	float *pix = load_tiff_mem(data, size, &dim, &ch);
	if (pix == NULL)
		return make_raster_empty();
	return make_raster(pix, dim, xyi(0, 0), IMAGE_USE_FRGB);
}

raster_t load_tiff_file_raster(const char *path)
{
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	if (data == NULL)
		return make_raster_empty();
	raster_t r = load_tiff_mem_raster(data, size);
	free(data);
	return r;
}

uint8 *load_tiff_pix_data_raw(const uint8 *data, const tiff_info_t *info)
{
	if (tiff_info_usable(info) == 0)
		return NULL;
	if (info->compression != 1 || info->photometric < 0 || info->photometric > 2 || (info->bits != 8 && info->bits != 16 && info->bits != 32))
	{
		size_t bytes = (size_t) info->width * info->height * info->samples * (info->bits > 0 && info->bits <= 32 ? (info->bits + 7) / 8 : 4);
		return (uint8 *) wrcalloc(bytes + 1, 1);
	}
	uint8 *raw = tiff_gather_samples(data, info);
	return raw ? raw : (uint8 *) wrcalloc(tiff_sample_bytes(info) + 1, 1);
}

uint8 *load_tiff_mem_raw(const uint8 *data, size_t size, tiff_info_t *info)
{
	if (load_tiff_info(info, data, size) == 0 || tiff_info_usable(info) == 0)
		return NULL;
	return load_tiff_pix_data_raw(data, info);
}

uint8 *load_tiff_file_raw(const char *path, tiff_info_t *info)
{
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	memset(info, 0, sizeof(*info));
	if (data == NULL)
		return NULL;
	uint8 *raw = load_tiff_mem_raw(data, size, info);
	free(data);
	return raw;
}

int32 tiff_lzw_calc_maxcode(int32 width, int32 *max)
{
	*max = (1 << width) - 2;
	return *max;
}

void tiff_lzw_calc_bpc(int32 index, int32 *width, int32 *max)
{
	if (*max < index)
	{
		(*width)++;
		tiff_lzw_calc_maxcode(*width, max);
	}
}

void lzw_dict_init(lzw_dict_t *d)
{
	d->next = 258;
	d->width = 9;
	d->threshold = 510;
}

void lzw_add_to_dict(lzw_dict_t *d, uint32 pos, uint32 len)
{
	if (d->next >= 4096)
		return;
	d->pos[d->next] = pos;
	d->len[d->next] = len;
	// The width stops at 12 bits, as TIFF 6.0's LZW has no wider codes: a
	// writer that fills the table and goes on without a clear code keeps
	// writing 12-bit codes, which a 13-bit read would take apart wrongly
	if (d->next >= d->threshold && d->width < 12)
	{
		d->width++;
		d->threshold = (1 << d->width) - 2;
	}
	d->next++;
}

// Makes room in out for k more bytes of the strip that began at base, of
// which n are made; 0 when the memory can't be had
static int lzw_room(buffer_t *out, size_t base, size_t n, size_t k)
{
	size_t need = base + n + k + 1;
	if (need <= out->as)
		return 1;
	size_t as = out->as > need / 2 ? out->as * 2 : need;
	return buf_alloc_enough(out, as) >= need;
}

void tiff_lzw_decode(const uint8 *src, size_t src_size, buffer_t *out, size_t strip_size)
{
	lzw_dict_t d;
	size_t base = out->len, n = 0;	// n: bytes of this strip made
	size_t bit = 0, bits = src_size * 8;	// codes read so far, in bits; all there are
	int prev = -1;			// previous code, -1 after a clear
	size_t prev_pos = 0, prev_len = 0;

	lzw_dict_init(&d);
	// Entries hold 32-bit places in the strip
	if (strip_size > 0xFFFFFFFFu)
		strip_size = 0xFFFFFFFFu;
	// Room for the usual ratio of LZW at once, more as it comes
	size_t guess = src_size < strip_size / 4 ? src_size * 4 : strip_size;
	if (lzw_room(out, base, 0, guess) == 0)
		return;

	while (n < strip_size)
	{
		// Past the end of the input the strip is over
		if (bits - bit < (size_t) d.width)
			break;
		int code = (int) get_bits_in_stream_inc(src, &bit, d.width);

		if (code == 257)
			break;
		if (code == 256)
		{
			lzw_dict_init(&d);
			prev = -1;
			continue;
		}
		// A code one past the table is the previous string and its own first
		// byte, so right after a clear there is no such string to make
		if (code > d.next || (code == d.next && prev < 0))
		{
			wrfprintf(stderr, "Out of range code %d (new_index %d)\n", code, d.next);
			break;
		}

		// Strings are cut at strip_size: the bytes past it would push the
		// strips after this one out of place in the picture
		size_t cur_pos = n, cur_len = code < 256 ? 1 : code < d.next ? d.len[code] : prev_len + 1;
		size_t k = cur_len < strip_size - n ? cur_len : strip_size - n;
		if (lzw_room(out, base, n, k) == 0)
			break;
		uint8 *o = (uint8 *) &out->buf[base];
		if (code < 256)
			o[n++] = code;
		else if (code < d.next)
		{
			memmove(&o[n], &o[d.pos[code]], k);
			n += k;
		}
		else
		{
			size_t m = k < prev_len ? k : prev_len;
			memmove(&o[n], &o[prev_pos], m);
			n += m;
			if (k > m)
				o[n++] = o[prev_pos];
		}

		// The new entry is the previous string with the first byte of this
		// one, which directly follows it in the output
		if (prev >= 0)
			lzw_add_to_dict(&d, prev_pos, prev_len + 1);
		prev = code;
		prev_pos = cur_pos;
		prev_len = cur_len;
	}
	out->len = base + n;
	out->buf[out->len] = 0;
}

void write_tiff_ifd_entry(buffer_t *dir, buffer_t *extra, uint32 extra_base, int tag, int type, int count, uint32 value)
{
	uint8 e[12] = {0};
	int tsize = tiff_tag_type_size(type);
	size_t bytes = (size_t) tsize * count;

	e[0] = tag; e[1] = tag >> 8;
	e[2] = type; e[3] = type >> 8;
	for (int i = 0; i < 4; i++)
		e[4+i] = (uint32) count >> (i*8);

	if (bytes > 4)
	{
		uint32 off = extra_base + extra->len;
		for (int i = 0; i < 4; i++)
			e[8+i] = off >> (i*8);
		for (int j = 0; j < count; j++)
		{
			uint8 v[8] = {0};
			if (type == 5 || type == 10)	// rational: value / 1
			{
				for (int i = 0; i < 4; i++)
					v[i] = value >> (i*8);
				v[4] = 1;
			}
			else
				for (int i = 0; i < tsize && i < 4; i++)
					v[i] = value >> (i*8);
			bufwrite(extra, v, tsize);
		}
		if (extra->len & 1)
			bufwrite(extra, "", 1);
	}
	else
	{
		int step = type == 3 ? 2 : type == 4 ? 4 : 1;
		for (int j = 0; j < count; j++)
			for (int i = 0; i < step; i++)
				e[8 + j*step + i] = value >> (i*8);
	}
	bufwrite(dir, e, 12);
}

// ExtraSamples: 2 (unassociated alpha) for the first extra channel, 0
// (unspecified) for the others, which write_tiff_ifd_entry can't give as it
// repeats one value
static void write_tiff_extra_samples(buffer_t *dir, buffer_t *extra, uint32 extra_base, int extras)
{
	if (extras <= 2)
	{
		write_tiff_ifd_entry(dir, extra, extra_base, 338, 3, extras, 0);
		dir->buf[dir->len - 4] = 2;	// the first value, inline, little-endian
		return;
	}
	size_t at = extra->len;
	write_tiff_ifd_entry(dir, extra, extra_base, 338, 3, extras, 0);
	extra->buf[at] = 2;
}

// The writer's layout: the 8-byte header, the pixels as one strip from byte 8,
// then the directory and the values that don't fit in their entries. The
// header and the directory are made here; the pixels go through write_tiff_pixels.
// One or two channels are grey (and alpha), three or more RGB; channels past
// the colours are declared in ExtraSamples, the first as unassociated alpha,
// and their count in SamplesPerPixel, without which other readers take the
// file for one sample per pixel. A grey file has neither tag, as it always had.
// Returns the pixel byte count, 0 when the picture can't be written.
static size_t make_tiff_header_and_directory(uint8 head[8], buffer_t *tail, xyi_t dim, int channels, int bits)
{
	size_t npix = (size_t) dim.x * dim.y;
	size_t d = npix * channels * 4;
	// TIFF's offsets are 32-bit: the directory after a larger picture would
	// lie at an offset that wrapped, in a file no reader could read back
	if (8 + d + 250 + channels * 8 > 0xFFFFFFFFu)
	{
		wrfprintf(stderr, "save_image_tiff(): a %d x %d picture is too large for a TIFF file\n", dim.x, dim.y);
		return 0;
	}
	uint32 dir_off = 8 + d;
	head[0] = 0x49; head[1] = 0x49; head[2] = 0x2A; head[3] = 0;
	for (int i = 0; i < 4; i++)
		head[4+i] = dir_off >> (i*8);

	int colours = channels < 3 ? 1 : 3, extras = channels - colours;
	int entries = 12 + (channels > 1) + (extras > 0);
	buffer_t dir = {}, extra = {};
	uint32 extra_base = dir_off + 2 + 12*entries + 4;
	write_tiff_ifd_entry(&dir, &extra, extra_base, 256, 4, 1, dim.x);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 257, 4, 1, dim.y);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 258, 3, channels, bits);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 259, 3, 1, 1);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 262, 3, 1, colours == 1 ? 1 : 2);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 273, 4, 1, 8);
	if (channels > 1)
		write_tiff_ifd_entry(&dir, &extra, extra_base, 277, 3, 1, channels);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 278, 4, 1, dim.y);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 279, 4, 1, d);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 282, 5, 1, 72);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 283, 5, 1, 72);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 296, 3, 1, 2);
	if (extras > 0)
		write_tiff_extra_samples(&dir, &extra, extra_base, extras);
	write_tiff_ifd_entry(&dir, &extra, extra_base, 339, 3, channels, bits < 32 ? 1 : 3);

	uint8 count[2] = {(uint8) entries, 0}, zero[4] = {0};
	bufwrite(tail, count, 2);
	bufwrite(tail, dir.buf, dir.len);
	bufwrite(tail, zero, 4);
	bufwrite(tail, extra.buf, extra.len);
	free_buf(&dir);
	free_buf(&extra);
	return d;
}

typedef int (*tiff_sink_func_t)(void *ctx, const void *p, size_t n);	// 1 when the bytes were taken

// Hands the pixels to sink in file order. Packed pixels (stride = channels)
// go in one piece straight from the caller's array; others are gathered a few
// rows at a time into a modest buffer, so no copy of the picture is ever made.
// The file stores little-endian floats, which is the machine's order here.
static int write_tiff_pixels(tiff_sink_func_t sink, void *ctx, const float *data, xyi_t dim, int stride, int channels)
{
	size_t row_floats = (size_t) dim.x * channels;
	if (stride == channels)
		return sink(ctx, data, row_floats * dim.y * sizeof(float));

	const size_t chunk_bytes = 1 << 18;
	size_t fit = chunk_bytes / (row_floats * sizeof(float));
	int rows = fit < 1 ? 1 : fit < (size_t) dim.y ? (int) fit : dim.y;
	float *chunk = (float *) wrmalloc((size_t) rows * row_floats * sizeof(float));
	int ok = 1;
	for (int y0 = 0; ok && y0 < dim.y; y0 += rows)
	{
		int y1 = rows < dim.y - y0 ? y0 + rows : dim.y;
		float *o = chunk;
		for (int y = y0; y < y1; y++)
		{
			const float *in = &data[(size_t) y * dim.x * stride];
			for (int x = 0; x < dim.x; x++, o += channels, in += stride)
				memcpy(o, in, channels * sizeof(float));
		}
		ok = sink(ctx, chunk, (size_t) (o - chunk) * sizeof(float));
	}
	free(chunk);
	return ok;
}

static int sink_to_buffer(void *ctx, const void *p, size_t n)
{
	bufwrite((buffer_t *) ctx, p, n);
	return 1;
}

static int sink_to_file(void *ctx, const void *p, size_t n)
{
	return fwrite(p, 1, n, (FILE *) ctx) == n;
}

buffer_t make_image_tiff(const float *data, xyi_t dim, int stride, int channels, int bits)
{
	buffer_t b = {}, tail = {};
	uint8 head[8];
	// Refused as well as an empty picture: pixels whose channels would overlap
	// the next pixel's (a stride below the channel count), and more than 16
	// channels, which no picture of this program has and no viewer shows
	if (data == NULL || dim.x <= 0 || dim.y <= 0 || channels < 1 || channels > 16 || stride < channels)
		return b;
	size_t d = make_tiff_header_and_directory(head, &tail, dim, channels, bits);
	if (d == 0)
		return b;
	buf_alloc_enough(&b, 8 + d + tail.len);
	bufwrite(&b, head, 8);
	write_tiff_pixels(sink_to_buffer, &b, data, dim, stride, channels);
	bufwrite(&b, tail.buf, tail.len);
	free_buf(&tail);
	return b;
}

int save_image_tiff(const char *path, const float *data, xyi_t dim, int stride, int channels, int bits)
{
	if (data == NULL || dim.x <= 0 || dim.y <= 0 || channels < 1 || channels > 16 || stride < channels)
		return 0;
	buffer_t tail = {};
	uint8 head[8];
	if (make_tiff_header_and_directory(head, &tail, dim, channels, bits) == 0)
		return 0;

	// Streamed: the header, the pixels from the caller's array, then the
	// directory, all into a temporary file renamed over the target at the end
	char *tmp = NULL;
	FILE *f = save_file_open(path, "wb", &tmp);
	if (f == NULL)
	{
		wrfprintf(stderr, "save_image_tiff() couldn't open file '%s' for writing.\n", path);
		free_buf(&tail);
		return 0;
	}
	int ok = fwrite(head, 1, 8, f) == 8;
	ok = ok && write_tiff_pixels(sink_to_file, f, data, dim, stride, channels);
	ok = ok && fwrite(tail.buf, 1, tail.len, f) == tail.len;
	ok = save_file_close(f, path, tmp, ok);
	free_buf(&tail);
	return ok;
}

// The TIFF 6.0 tags and the common private extensions (EXIF, GPS, GeoTIFF,
// DNG, Photoshop, fax), sorted by number, each its name and what it holds
static const struct { int tag; const char *name; } tifftag_names[] =
{
	{254, "NEWSUBFILETYPE (subfile data descriptor)"},
	{255, "SUBFILETYPE (kind of data in subfile)"},
	{256, "IMAGEWIDTH (image width in pixels)"},
	{257, "IMAGELENGTH (image height in pixels)"},
	{258, "BITSPERSAMPLE (bits per channel (sample))"},
	{259, "COMPRESSION (data compression technique)"},
	{262, "PHOTOMETRIC (photometric interpretation)"},
	{263, "THRESHHOLDING (thresholding used on data)"},
	{264, "CELLWIDTH (dithering matrix width)"},
	{265, "CELLLENGTH (dithering matrix height)"},
	{266, "FILLORDER (data order within a byte)"},
	{269, "DOCUMENTNAME (name of doc. image is from)"},
	{270, "IMAGEDESCRIPTION (info about image)"},
	{271, "MAKE (scanner manufacturer name)"},
	{272, "MODEL (scanner model name/number)"},
	{273, "STRIPOFFSETS (offsets to data strips)"},
	{274, "ORIENTATION (image orientation)"},
	{277, "SAMPLESPERPIXEL (samples per pixel)"},
	{278, "ROWSPERSTRIP (rows per strip of data)"},
	{279, "STRIPBYTECOUNTS (bytes counts for strips)"},
	{280, "MINSAMPLEVALUE (minimum sample value)"},
	{281, "MAXSAMPLEVALUE (maximum sample value)"},
	{282, "XRESOLUTION (pixels/resolution in x)"},
	{283, "YRESOLUTION (pixels/resolution in y)"},
	{284, "PLANARCONFIG (storage organization)"},
	{285, "PAGENAME (page name image is from)"},
	{286, "XPOSITION (x page offset of image lhs)"},
	{287, "YPOSITION (y page offset of image lhs)"},
	{288, "FREEOFFSETS (byte offset to free block)"},
	{289, "FREEBYTECOUNTS (sizes of free blocks)"},
	{290, "GRAYRESPONSEUNIT (gray scale curve accuracy)"},
	{291, "GRAYRESPONSECURVE (gray scale response curve)"},
	{292, "T4OPTIONS (CCITT Group 3 options)"},
	{293, "T6OPTIONS (CCITT Group 4 options)"},
	{296, "RESOLUTIONUNIT (units of resolutions)"},
	{297, "PAGENUMBER (page numbers of multi-page)"},
	{300, "COLORRESPONSEUNIT (color curve accuracy)"},
	{301, "TRANSFERFUNCTION (colorimetry info)"},
	{305, "SOFTWARE (name & release)"},
	{306, "DATETIME (creation date and time)"},
	{315, "ARTIST (creator of image)"},
	{316, "HOSTCOMPUTER (machine where created)"},
	{317, "PREDICTOR (prediction scheme w/ LZW)"},
	{318, "WHITEPOINT (image white point)"},
	{319, "PRIMARYCHROMATICITIES (primary chromaticities)"},
	{320, "COLORMAP (RGB map for palette image)"},
	{321, "HALFTONEHINTS (highlight+shadow info)"},
	{322, "TILEWIDTH (tile width in pixels)"},
	{323, "TILELENGTH (tile height in pixels)"},
	{324, "TILEOFFSETS (offsets to data tiles)"},
	{325, "TILEBYTECOUNTS (byte counts for tiles)"},
	{326, "BADFAXLINES (lines with wrong pixel count)"},
	{327, "CLEANFAXDATA (regenerated line info)"},
	{328, "CONSECUTIVEBADFAXLINES (max consecutive bad lines)"},
	{330, "SUBIFD (subimage descriptors)"},
	{332, "INKSET (inks in separated image)"},
	{333, "INKNAMES (ascii names of inks)"},
	{334, "NUMBEROFINKS (number of inks)"},
	{336, "DOTRANGE (0% and 100% dot codes)"},
	{337, "TARGETPRINTER (separation target)"},
	{338, "EXTRASAMPLES (info about extra samples)"},
	{339, "SAMPLEFORMAT (data sample format)"},
	{340, "SMINSAMPLEVALUE (minimum sample value)"},
	{341, "SMAXSAMPLEVALUE (maximum sample value)"},
	{343, "CLIPPATH (clipping path of the image)"},
	{344, "XCLIPPATHUNITS (clip path x units)"},
	{345, "YCLIPPATHUNITS (clip path y units)"},
	{346, "INDEXED (palette-color image indexed)"},
	{347, "JPEGTABLES (JPEG table stream)"},
	{351, "OPIPROXY (OPI proxy image)"},
	{400, "GLOBALPARAMETERSIFD (fax global parameters)"},
	{401, "PROFILETYPE (fax profile type)"},
	{402, "FAXPROFILE (fax profile conformance)"},
	{403, "CODINGMETHODS (fax coding methods)"},
	{404, "VERSIONYEAR (fax standard year)"},
	{405, "MODENUMBER (fax mode number)"},
	{433, "DECODE (decode range of samples)"},
	{434, "IMAGEBASECOLOR (default image color)"},
	{435, "T82OPTIONS (JBIG options)"},
	{512, "JPEGPROC (JPEG processing algorithm)"},
	{513, "JPEGIFOFFSET (pointer to SOI marker)"},
	{514, "JPEGIFBYTECOUNT (JFIF stream length)"},
	{515, "JPEGRESTARTINTERVAL (restart interval length)"},
	{517, "JPEGLOSSLESSPREDICTORS (lossless proc predictor)"},
	{518, "JPEGPOINTTRANSFORM (lossless point transform)"},
	{519, "JPEGQTABLES (Q matrix offsets)"},
	{520, "JPEGDCTABLES (DCT table offsets)"},
	{521, "JPEGACTABLES (AC coefficient offsets)"},
	{529, "YCBCRCOEFFICIENTS (RGB -> YCbCr transform)"},
	{530, "YCBCRSUBSAMPLING (YCbCr subsampling factors)"},
	{531, "YCBCRPOSITIONING (subsample positioning)"},
	{532, "REFERENCEBLACKWHITE (colorimetry info)"},
	{559, "STRIPROWCOUNTS (rows per strip, per strip)"},
	{700, "XMLPACKET (XMP metadata)"},
	{32781, "OPIIMAGEID (OPI image identifier)"},
	{32953, "REFPTS (image reference points)"},
	{32954, "REGIONTACKPOINT (region-xform tack point)"},
	{32955, "REGIONWARPCORNERS (warp quadrilateral)"},
	{32956, "REGIONAFFINE (affine transformation mat)"},
	{32995, "MATTEING (use EXTRASAMPLE tag instead)"},
	{32996, "DATATYPE (use SAMPLEFORMAT tag instead)"},
	{32997, "IMAGEDEPTH (z depth of image)"},
	{32998, "TILEDEPTH (z depth/data tile)"},
	{33300, "PIXAR_IMAGEFULLWIDTH (full image size in x)"},
	{33301, "PIXAR_IMAGEFULLLENGTH (full image size in y)"},
	{33302, "PIXAR_TEXTUREFORMAT (texture map format)"},
	{33303, "PIXAR_WRAPMODES (s & t wrap modes)"},
	{33304, "PIXAR_FOVCOT (cotan(fov) for env. maps)"},
	{33305, "PIXAR_MATRIX_WORLDTOSCREEN (world to screen matrix)"},
	{33306, "PIXAR_MATRIX_WORLDTOCAMERA (world to camera matrix)"},
	{33405, "WRITERSERIALNUMBER (device serial number)"},
	{33421, "CFAREPEATPATTERNDIM (dimensions of CFA pattern)"},
	{33422, "CFAPATTERN (color filter array pattern)"},
	{33432, "COPYRIGHT (copyright string)"},
	{33434, "EXPOSURETIME (exposure time)"},
	{33437, "FNUMBER (F number)"},
	{33550, "GEOPIXELSCALE (GeoTIFF model pixel scale)"},
	{33723, "RICHTIFFIPTC (IPTC/NAA metadata)"},
	{33922, "GEOTIEPOINTS (GeoTIFF model tie points)"},
	{34232, "FRAMECOUNT (sequence frame count)"},
	{34264, "GEOTRANSMATRIX (GeoTIFF model transformation)"},
	{34377, "PHOTOSHOP (Photoshop image resources)"},
	{34665, "EXIFIFD (pointer to EXIF private directory)"},
	{34675, "ICCPROFILE (ICC profile data)"},
	{34732, "IMAGELAYER (image layer of a mixed raster file)"},
	{34735, "GEOKEYDIRECTORY (GeoTIFF key directory)"},
	{34736, "GEODOUBLEPARAMS (GeoTIFF double parameters)"},
	{34737, "GEOASCIIPARAMS (GeoTIFF ascii parameters)"},
	{34750, "JBIGOPTIONS (JBIG options)"},
	{34850, "EXPOSUREPROGRAM (exposure program)"},
	{34852, "SPECTRALSENSITIVITY (spectral sensitivity)"},
	{34853, "GPSIFD (pointer to GPS private directory)"},
	{34855, "ISOSPEEDRATINGS (ISO speed ratings)"},
	{34856, "OECF (opto-electronic conversion factor)"},
	{34857, "INTERLACE (field number of multifield image)"},
	{34858, "TIMEZONEOFFSET (time zone offset from GMT)"},
	{34859, "SELFTIMERMODE (seconds of the self-timer)"},
	{34908, "FAXRECVPARAMS (encoded class 2 ses. parms)"},
	{34909, "FAXSUBADDRESS (received subaddress string)"},
	{34910, "FAXRECVTIME (receive time (secs))"},
	{34911, "FAXDCS (encoded fax ses. params, Table 2/T.30)"},
	{37377, "SHUTTERSPEEDVALUE (shutter speed, APEX)"},
	{37378, "APERTUREVALUE (lens aperture, APEX)"},
	{37379, "BRIGHTNESSVALUE (brightness, APEX)"},
	{37380, "EXPOSUREBIASVALUE (exposure bias, APEX)"},
	{37381, "MAXAPERTUREVALUE (smallest F number of the lens)"},
	{37382, "SUBJECTDISTANCE (distance to subject in meters)"},
	{37383, "METERINGMODE (metering mode)"},
	{37384, "LIGHTSOURCE (kind of light source)"},
	{37385, "FLASH (flash status)"},
	{37386, "FOCALLENGTH (focal length of the lens in mm)"},
	{37387, "FLASHENERGY (strobe energy in BCPS)"},
	{37388, "SPATIALFREQUENCYRESPONSE (spatial frequency response)"},
	{37389, "NOISE (noise measurement values)"},
	{37390, "FOCALPLANEXRESOLUTION (pixels per unit in x on the focal plane)"},
	{37391, "FOCALPLANEYRESOLUTION (pixels per unit in y on the focal plane)"},
	{37392, "FOCALPLANERESOLUTIONUNIT (unit of the focal plane resolutions)"},
	{37393, "IMAGENUMBER (image number)"},
	{37394, "SECURITYCLASSIFICATION (security classification)"},
	{37395, "IMAGEHISTORY (image history)"},
	{37396, "SUBJECTLOCATION (location of the main subject)"},
	{37397, "EXPOSUREINDEX (exposure index)"},
	{37398, "TIFFEPSTANDARDID (TIFF/EP standard version)"},
	{37399, "SENSINGMETHOD (image sensor type)"},
	{37724, "IMAGESOURCEDATA (Photoshop layer data)"},
	{40965, "INTEROPERABILITYIFD (pointer to interoperability directory)"},
	{42112, "GDAL_METADATA (GDAL metadata XML)"},
	{42113, "GDAL_NODATA (GDAL no-data value)"},
	{50706, "DNGVERSION (DNG version number)"},
	{50707, "DNGBACKWARDVERSION (oldest DNG version readers need)"},
	{50708, "UNIQUECAMERAMODEL (unique camera model name)"},
	{50709, "LOCALIZEDCAMERAMODEL (localized camera model name)"},
	{50710, "CFAPLANECOLOR (CFA colors of the planes)"},
	{50711, "CFALAYOUT (spatial layout of the CFA)"},
	{50712, "LINEARIZATIONTABLE (linearization table)"},
	{50713, "BLACKLEVELREPEATDIM (repeat pattern size of the black level)"},
	{50714, "BLACKLEVEL (zero light encoding level)"},
	{50715, "BLACKLEVELDELTAH (black level difference per column)"},
	{50716, "BLACKLEVELDELTAV (black level difference per row)"},
	{50717, "WHITELEVEL (fully saturated encoding level)"},
	{50718, "DEFAULTSCALE (default scale factors)"},
	{50719, "DEFAULTCROPORIGIN (origin of the final image area)"},
	{50720, "DEFAULTCROPSIZE (size of the final image area)"},
	{50721, "COLORMATRIX1 (XYZ to reference camera color space, first illuminant)"},
	{50722, "COLORMATRIX2 (XYZ to reference camera color space, second illuminant)"},
	{50723, "CAMERACALIBRATION1 (calibration matrix, first illuminant)"},
	{50724, "CAMERACALIBRATION2 (calibration matrix, second illuminant)"},
	{50725, "REDUCTIONMATRIX1 (dimensionality reduction matrix, first illuminant)"},
	{50726, "REDUCTIONMATRIX2 (dimensionality reduction matrix, second illuminant)"},
	{50727, "ANALOGBALANCE (gain applied to the stored raw values)"},
	{50728, "ASSHOTNEUTRAL (selected white balance in camera coordinates)"},
	{50729, "ASSHOTWHITEXY (selected white balance as x-y chromaticity)"},
	{50730, "BASELINEEXPOSURE (baseline exposure in EV units)"},
	{50731, "BASELINENOISE (relative noise level)"},
	{50732, "BASELINESHARPNESS (relative sharpness)"},
	{50733, "BAYERGREENSPLIT (green pixels tracking of a Bayer sensor)"},
	{50734, "LINEARRESPONSELIMIT (fraction of the encoding range that is linear)"},
	{50735, "CAMERASERIALNUMBER (camera serial number)"},
	{50736, "LENSINFO (lens focal lengths and apertures)"},
	{50737, "CHROMABLURRADIUS (chroma blur radius)"},
	{50738, "ANTIALIASSTRENGTH (relative strength of the anti-alias filter)"},
	{50739, "SHADOWSCALE (shadow scale hint)"},
	{50740, "DNGPRIVATEDATA (manufacturer private data)"},
	{50741, "MAKERNOTESAFETY (safety of preserving the maker note)"},
	{50778, "CALIBRATIONILLUMINANT1 (first calibration illuminant)"},
	{50779, "CALIBRATIONILLUMINANT2 (second calibration illuminant)"},
	{50780, "BESTQUALITYSCALE (scale for the best quality)"},
	{50781, "RAWDATAUNIQUEID (unique identifier of the raw data)"},
	{50827, "ORIGINALRAWFILENAME (file name of the original raw file)"},
	{50828, "ORIGINALRAWFILEDATA (contents of the original raw file)"},
	{50829, "ACTIVEAREA (active area of the sensor)"},
	{50830, "MASKEDAREAS (masked areas of the sensor)"},
	{50831, "ASSHOTICCPROFILE (ICC profile of the as-shot rendering)"},
	{50832, "ASSHOTPREPROFILEMATRIX (matrix applied before the as-shot profile)"},
	{50833, "CURRENTICCPROFILE (ICC profile of the current rendering)"},
	{50834, "CURRENTPREPROFILEMATRIX (matrix applied before the current profile)"},
	{50933, "EXTRACAMERAPROFILES (additional camera profiles)"},
	{0, NULL},
};

const char *find_tifftag_name(int tag)
{
	for (int i = 0; tifftag_names[i].tag > 0; i++)
		if (tifftag_names[i].tag == tag)
			return tifftag_names[i].name;
	return NULL;
}

void print_tiff_tag(const uint8 *data, size_t size, const uint8 *value, size_t offset, int tag, int type, uint32 count)
{
	int tsize = tiff_tag_type_size(type);
	uint64 bytes = (uint64) count * tsize;
	const char *name = find_tifftag_name(tag);

	printf("Tag %s (%d, type %d, count %d", name ? name : "of unknown type", tag, type, (int) count);
	if (bytes > 4)
		printf(", offset 0x%X", (unsigned) offset);
	printf("):");
	size_t at = value >= data && value <= data + size ? (size_t) (value - data) : size + 1;
	if (at > size || size - at < bytes)
	{
		printf(" (outside the file)\n");
		return;
	}
	size_t vpos = at;
	if (type == 2)
	{
		printf(" \"%.*s\"\n", (int) strnlen((const char *) &data[vpos], count), &data[vpos]);
		return;
	}
	uint32 shown = count >= 17 ? 10 : count;
	for (uint32 i = 0; i < shown; i++)
	{
		const uint8 *p = &data[vpos + (size_t) i * tsize];
		if (type == 5 || type == 10)
		{
			int32 a = read32(p, NULL), b = read32(p + 4, NULL);
			printf("  %g (%d/%d)", b ? (double) a / b : 0., a, b);
		}
		else if (type == 11)
		{
			uint32 v = read32(p, NULL);
			float f;
			memcpy(&f, &v, 4);
			printf(" %g", f);
		}
		else if (type == 12)
		{
			uint64 v = (uint64) read32(p, NULL) << 32 | read32(p + 4, NULL);
			if (data[0] == 0x49)	// little-endian: the low word first
				v = (uint64) read32(p + 4, NULL) << 32 | read32(p, NULL);
			double f;
			memcpy(&f, &v, 8);
			printf(" %g", f);
		}
		else if (tsize == 1)
			printf(" %d", type == 6 ? (int8) *p : *p);
		else if (tsize == 2)
			printf(" %d", type == 8 ? (int16) read16(p, NULL) : (int) read16(p, NULL));
		else if (tsize == 4)
			printf(" %d", (int) read32(p, NULL));
	}
	if (shown < count)
		printf("...");
	printf("\n");
}
