// tiff.h: reading and writing TIFF pictures.
// The reader takes baseline uncompressed and LZW files (with the horizontal
// predictor) in either byte order, with 8-bit, 16-bit or 32-bit float samples,
// and gives linear float pixels, row 0 at the top. The writer makes the
// program's lossless exchange format: an uncompressed little-endian float TIFF,
// streamed to the file from the caller's pixels (no copy of the picture).
//
//	xyi_t dim; int ch = 1;
//	float *p = load_tiff_file("in.tif", &dim, &ch);	// grey floats, NULL on failure
//	save_image_tiff("out.tif", p, dim, 1, 1, 32);
//	free(p);
//
// Files come from anywhere: every offset is checked against the size of the
// file, a loop of directories ends the walk, short or missing strips read as
// zeros and pictures larger than TIFF_MAX_PIXELS are refused with a message.
// A directory cut short by the end of the file (its entry count, an entry, or
// an entry's out-of-line values) is refused whole with a message naming the
// cut, "TIFF directory cut short: ...", since the tags past the cut would
// otherwise be taken as absent.
// The directories are walked until one can be decoded; when none can (another
// compression such as JPEG or Deflate, or tiles instead of strips), the reader
// returns NULL with a message naming what the first one needs, e.g.
// "TIFF compression 7 (JPEG) is not supported". Samples of other kinds (palette,
// CMYK, 1-bit, signed or half-float, or of different sizes in one pixel) are
// refused by name the same way.
#pragma once
#include <cstddef>
#include <cstdio>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/memory/buffer.h"
#include "support/fileio/endian.h"
#include "support/graphics/raster.h"

// Largest picture a reader accepts (width * height), so a crafted header can't
// ask for more memory than the machine has
#define TIFF_MAX_PIXELS ((size_t) 1 << 26)

struct tiff_info_t
{
	int32 width, height, big_endian, samples, bits, compression, photometric;
	int32 sample_format, predictor, planar, rows_per_strip;
	size_t strip_offsets;	// file position of the offsets, or of the entry's own value field
	int32 strip_offsets_type;	// 3 SHORT or 4 LONG
	int32 strip_count;
	size_t strip_bytes;	// like strip_offsets, for StripByteCounts; 0 when absent
	int32 strip_bytes_type, strip_bytes_count;
	int32 fill_order;	// 2: bits of every stored byte in reverse order
	int32 tile_width, tile_length, tile_count;	// non-zero for a tiled directory, which isn't read
	size_t strip_size;	// decoded bytes of a full strip
	size_t data_size;	// size of the file the record was read from
	int32 cut;		// 1 when the directory ran past the end of the file (load_tiff_ifd said where)
	int32 invalid;		// 1 when an entry the reader uses has a type it can't take, or the strip size overflows (load_tiff_ifd said which)
	int32 mixed_bits;	// 1 when BitsPerSample gives the samples of a pixel different sizes
	int32 extra_alpha;	// ExtraSamples' first value: 0 unspecified, 1 premultiplied alpha, 2 plain alpha
};

extern thread_local byte_reader_func_t read16, read32;

int is_file_tiff_mem(const uint8 *data, size_t size);
int tiff_tag_type_size(int type);	// bytes of one value of a TIFF type, 0 for unknown types

// Reading
float *load_tiff_file(const char *path, xyi_t *dim, int *channels);	// channels below 1 become the file's samples
float *load_tiff_mem(const uint8 *data, size_t size, xyi_t *dim, int *channels);
raster_t load_tiff_mem_raster(const uint8 *data, size_t size);	// 4-channel frgb raster, empty on failure
raster_t load_tiff_file_raster(const char *path);
int load_tiff_info(tiff_info_t *info, const uint8 *data, size_t size);	// 1 when a directory we decode was found, else 0 with a message
const char *tiff_compression_name(int compression);	// "LZW", "JPEG", ...; NULL when unknown
// Reads the directory at offset into info; the next directory's offset, 0 for
// none. A directory cut short sets info->cut, with a message, and returns 0.
size_t load_tiff_ifd(const uint8 *data, size_t offset, tiff_info_t *info);
size_t tiff_strip_offset(const uint8 *data, const tiff_info_t *info, int index);	// 0 when out of the file
size_t tiff_strip_byte_count(const uint8 *data, const tiff_info_t *info, int index);	// what's left of the file when unknown
float *load_tiff_pix_data_fl32(const uint8 *src, int channels, const tiff_info_t *info);	// src: width*height*samples samples
// Raw samples (width*height*samples*bytes per sample) of the strips of an
// uncompressed file; zeros for other compressions or photometric values above
// 2; NULL when the record's sizes are unusable
uint8 *load_tiff_pix_data_raw(const uint8 *data, const tiff_info_t *info);
uint8 *load_tiff_mem_raw(const uint8 *data, size_t size, tiff_info_t *info);	// raw samples of an uncompressed file
uint8 *load_tiff_file_raw(const char *path, tiff_info_t *info);

// LZW (TIFF's variant: codes most significant bit first, widening one index
// early). Every string of the table is a piece of the strip's output already
// made (the previous string followed by one more byte), so an entry is just
// its place and length there, counted from the strip's first byte, and
// emitting a string is one copy. Codes are at most 12 bits wide, so the table
// never holds more than 4096 entries; entries 0 to 255 are the single bytes.
struct lzw_dict_t
{
	uint32 pos[4096];	// where each string starts in the strip's output
	uint16 len[4096];	// its length
	int next;		// the index the next string gets, 258 after a clear
	int width;		// bits of the next code, 9 to 12
	int threshold;		// the index after which the codes grow one bit
};
void lzw_dict_init(lzw_dict_t *d);	// the 258 first entries alone, 9-bit codes
void lzw_add_to_dict(lzw_dict_t *d, uint32 pos, uint32 len);	// the next entry, widening the codes at the threshold
// Appends one strip's bytes to out, at most strip_size of them. src_size
// bounds the reading: the strip's bytes come from the file, and a strip
// without an end code would otherwise be read past the end of it.
void tiff_lzw_decode(const uint8 *src, size_t src_size, buffer_t *out, size_t strip_size);
void tiff_predictor_undo(uint8 *data, const tiff_info_t *info);	// horizontal differencing on 8, 16 or 32-bit samples
void tiff_lzw_diff_decode(uint8 *data, int width, int height, int samples);	// the same on 8-bit samples: running sums per row and sample
int32 tiff_lzw_calc_maxcode(int32 width, int32 *max);	// 2^width - 2
void tiff_lzw_calc_bpc(int32 index, int32 *width, int32 *max);

// Writing
int save_image_tiff(const char *path, const float *data, xyi_t dim, int stride, int channels, int bits);	// 1 on success
buffer_t make_image_tiff(const float *data, xyi_t dim, int stride, int channels, int bits);	// the file's bytes
// One directory entry appended to dir, its values that don't fit in it to
// extra, whose first byte will be at extra_base in the file. Both are made in
// memory because the out-of-line values follow the whole directory, and the
// same bytes serve make_image_tiff and the file streamed by save_image_tiff.
void write_tiff_ifd_entry(buffer_t *dir, buffer_t *extra, uint32 extra_base, int tag, int type, int count, uint32 value);

// Diagnostics
const char *find_tifftag_name(int tag);	// NULL when unknown
// One directory entry to stdout: value points at its first value (inside the
// entry, or at offset in the file when the values are out of line). size is
// the file's: an entry's count comes from the file, and values said to lie
// past its end are named so instead of being read.
void print_tiff_tag(const uint8 *data, size_t size, const uint8 *value, size_t offset, int tag, int type, uint32 count);
