// sound_pcm.h: uncompressed PCM samples, the part that the WAV and AIFF
// readers and writers share: integer and float samples of any width and byte
// order into 32-bit floats, the block that holds them, a whole file handed to
// a memory decoder, the samples of a long file read and decoded in stripes on
// every core, and 32-bit float samples streamed into a new file.
//
//	float *s = decode_pcm(bytes, frames * channels, 3, SOUND_PCM_INT, 0);	// 24-bit little-endian
//	...	// free(s)
//	float *t = load_sound_file_with(path, &frames, &channels, &rate, load_sound_aiff_mem);
//
//	pcm_source_t src = {fileno(f), data_start, frames, channels, 2, 0, SOUND_PCM_INT, conv, 1};
//	if (pcm_stripes_worth(&src))	// a few megabytes and more, and more than one core
//		out = read_pcm_stripes(&src, &whole);	// else the reader's own slice loop
//
// Integer samples of e bytes are divided by 2^(8 * e - 1), so full scale reads as
// +-1, as in a float file; floats are taken as they are. The decoders trust their caller that the
// bytes are there: each format's reader checks the sizes once, where the file
// comes in.
#pragma once
#include <cstddef>
#include <cstdint>
#include "support/general/int_types.h"
#include "app/io/sound_convert.h"

// How the samples of a PCM block are coded
enum sound_pcm_kind_t
{
	SOUND_PCM_INT = 0,	// signed integers of 1 to 4 bytes
	SOUND_PCM_UINT8 = 1,	// unsigned 8-bit, 128 for silence
	SOUND_PCM_FLOAT32 = 2,
	SOUND_PCM_FLOAT64 = 3,
};

int sound_rate_is_valid(double rate);	// 1 for a rate read from a file that rounds to a positive int of Hz

// A malloc'ed block for count samples (zeroed when asked). Free with free().
float *alloc_sound_samples(size_t count, int zeroed);

// count samples of e bytes each, coded as kind, big-endian when big: converted
// into out, or into a new block from alloc_sound_samples (NULL when out of memory)
void decode_pcm_into(float *out, const uint8 *p, size_t count, int e, sound_pcm_kind_t kind, int big);
float *decode_pcm(const uint8 *p, size_t count, int e, sound_pcm_kind_t kind, int big);

// The samples of a PCM file that the striped reader takes, and what becomes of them
struct pcm_source_t {
	int fd;			// the open file, read with pread (its offset is left alone)
	uint64 start;		// byte offset of the first sample
	size_t frames;		// whole frames to read, all in the file as its reader found it
	int ch;			// channels in the file
	int e;			// bytes per sample
	int big;		// 1 for big-endian samples
	sound_pcm_kind_t kind;
	sound_converter_t conv;	// takes the result's channels from each decoded slice; NULL: all, as they are
	int out_ch;		// channels of the result: ch without conv, else what conv returns
};

// Output bytes per stripe (a huge page: the stripes start on their edges, so
// that the thread filling a stripe is the one that faults its pages in) and
// the sample bytes from which a file is read in stripes at all: below them a
// thread costs more to start than it saves, and the reader's serial loop reads
enum : size_t { PCM_STRIPE_BYTES = (size_t) 2 << 20, PCM_STRIPED_MIN = (size_t) 4 << 20 };

// 1 when src is long enough for stripes, the process may run on more than one
// core and a frame fits the workers' slice
int pcm_stripes_worth(const pcm_source_t *src);
// Reads and decodes src into out (frames * out_ch floats, zeroed first when
// conv adds into its destination) in stripes of stripe_bytes of the result
// (0: PCM_STRIPE_BYTES), each read (pread, a slice at a time, into a buffer of
// the worker's) and written by one worker thread, on as many threads as the
// stripes are worth (parallel_rows.h). The floats are those of the serial
// decode bit for bit: each frame is decoded and converted as it would be
// there. 1 when every byte came; 0 when the file gave fewer (cut meanwhile) or
// a worker's buffer could not be had, out then holds partial data
int decode_pcm_stripes(float *out, const pcm_source_t *src, size_t stripe_bytes);
// The same into a new block from alloc_sound_samples: NULL when out of memory
// (after its message); else the block, with *whole = 0 when not every byte
// came (its tail then holds partial data, which the caller frees)
float *read_pcm_stripes(const pcm_source_t *src, int *whole);

// A decoder of a whole sound file held in memory, as every format offers one
typedef float *(*sound_mem_decoder_t)(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);

// Reads the file at path whole and decodes it with dec; NULL and 0 frames when
// the file can't be read (without a message: the file loader reports that) or decoded
float *load_sound_file_with(const char *path, size_t *frames, int *channels, int *rate, sound_mem_decoder_t dec);

// The float writers' common part. sound_fl32_data_size: the data bytes of frames
// of channels 32-bit floats, 0 when there is nothing to write or it can't be
// described by 32-bit chunk sizes (with a message naming fname).
// write_sound_fl32_file: header, then count samples of 4 bytes in the given byte
// order, through the shared saver (save_file_open): the old file stays whole
// unless every byte reached the disk; 0 on success, -1 after a message.
uint64 sound_fl32_data_size(const float *samples, size_t frames, int channels, int rate, const char *fname);
int write_sound_fl32_file(const char *path, const uint8 *header, size_t hsize, const float *samples, size_t count, int big, const char *fname);
