#include "app/io/sound_files.h"
#include "app/util.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <mpg123.h>
#include <FLAC/stream_decoder.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

// ---- byte access, every read checked against the end by its caller ----

static uint32 rd_le16(const uint8 *p) { return p[0] | (uint32) p[1] << 8; }
static uint32 rd_le32(const uint8 *p) { return p[0] | (uint32) p[1] << 8 | (uint32) p[2] << 16 | (uint32) p[3] << 24; }
static uint32 rd_be16(const uint8 *p) { return (uint32) p[0] << 8 | p[1]; }
static uint32 rd_be32(const uint8 *p) { return (uint32) p[0] << 24 | (uint32) p[1] << 16 | (uint32) p[2] << 8 | p[3]; }
static void wr_le16(uint8 *p, uint32 v) { p[0] = v; p[1] = v >> 8; }
static void wr_le32(uint8 *p, uint32 v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24; }
static void wr_be16(uint8 *p, uint32 v) { p[0] = v >> 8; p[1] = v; }
static void wr_be32(uint8 *p, uint32 v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }

static float *fail_sound(size_t *frames)
{
	*frames = 0;
	return NULL;
}

// A rate read from a file: a positive whole number of Hz that an int holds
static int valid_rate(double r)
{
	return std::isfinite(r) && r >= 0.5 && r < 2147483647.;
}

// ---- 80-bit extended ----

double read_BE80_float_to_double(const uint8 *p, size_t *pos)
{
	if (pos)
	{
		p = &p[*pos];
		*pos += 10;
	}
	int sign = p[0] >> 7;
	int ex = (p[0] & 0x7F) << 8 | p[1];
	uint64 m = 0;
	for (int i = 2; i < 9; i++)	// the last byte is below float precision
		m = m << 8 | p[i];
	double v;
	if (ex == 0x7FFF)
		v = (m << 1) ? NAN : INFINITY;
	else
		v = ldexp((double) m, ex - 16383 - 55);
	return sign ? -v : v;
}

void double_to_BE80_float(uint8 *out, double x)
{
	memset(out, 0, 10);
	int sign = std::signbit(x);
	x = fabs(x);
	if (x == 0.)
	{
		out[0] = sign << 7;
		return;
	}
	int ex;
	uint64 m;
	if (!std::isfinite(x))
	{
		ex = 0x7FFF;
		m = std::isnan(x) ? 0xC000000000000000ULL : 0x8000000000000000ULL;
	}
	else
	{
		double f = frexp(x, &ex);	// x = f * 2^ex, f in [0.5, 1)
		ex += 16382;
		m = (uint64) ldexp(f, 64);
	}
	out[0] = sign << 7 | (ex >> 8 & 0x7F);
	out[1] = ex;
	for (int i = 0; i < 8; i++)
		out[2 + i] = m >> (56 - 8 * i);
}

// ---- converters ----

int convert_samples_f32_to_f32(const float *src, float *dst, size_t frames, int channels, int)
{
	memcpy(dst, src, frames * channels * sizeof(float));
	return channels;
}

int convert_samples_f32_to_f32_mono(const float *src, float *dst, size_t frames, int channels, int)
{
	float k = 1.f / channels;
	for (size_t i = 0; i < frames; i++)
	{
		float s = 0.f;
		for (int c = 0; c < channels; c++)
			s += src[i * channels + c];
		dst[i] = s * k;
	}
	return 1;
}

int convert_samples_f32_sel_chan_to_f32(const float *src, float *dst, size_t frames, int channels, int sel)
{
	if (sel > channels - 1)
		sel = channels - 1;
	if (sel < 0)
		sel = 0;
	for (size_t i = 0; i < frames; i++)
		dst[i] = src[i * channels + sel];
	return 1;
}

int convert_samples_f32_left_to_f32(const float *src, float *dst, size_t frames, int channels, int)
{
	return convert_samples_f32_sel_chan_to_f32(src, dst, frames, channels, 0);
}

int convert_samples_f32_right_to_f32(const float *src, float *dst, size_t frames, int channels, int)
{
	return convert_samples_f32_sel_chan_to_f32(src, dst, frames, channels, 1);
}

int convert_samples_f32_to_f32_stereo(const float *src, float *dst, size_t frames, int channels, int)
{
	int r = channels > 1 ? 1 : 0;
	for (size_t i = 0; i < frames; i++)
	{
		dst[i * 2] += src[i * channels];
		dst[i * 2 + 1] += src[i * channels + r];
	}
	return 2;
}

int convert_samples_f32_interleaved_to_f32_planar(const float *src, float *dst, size_t frames, int channels, int)
{
	for (int c = 0; c < channels; c++)
		for (size_t i = 0; i < frames; i++)
			dst[c * frames + i] = src[i * channels + c];
	return 1;
}

static const float i16_scale = 1.f / 32768.f;

int convert_samples_i16_to_f32(const int16 *src, float *dst, size_t frames, int channels, int)
{
	for (size_t i = 0; i < frames * channels; i++)
		dst[i] += src[i] * i16_scale;
	return channels;
}

int convert_samples_i16_to_f32_mono(const int16 *src, float *dst, size_t frames, int channels, int)
{
	float k = i16_scale / channels;
	for (size_t i = 0; i < frames; i++)
	{
		float s = 0.f;
		for (int c = 0; c < channels; c++)
			s += src[i * channels + c];
		dst[i] = s * k;
	}
	return 1;
}

int convert_samples_i16_sel_chan_to_f32(const int16 *src, float *dst, size_t frames, int channels, int sel)
{
	if (sel > channels - 1)
		sel = channels - 1;
	if (sel < 0)
		sel = 0;
	for (size_t i = 0; i < frames; i++)
		dst[i] = src[i * channels + sel] * i16_scale;
	return 1;
}

int convert_samples_i16_left_to_f32(const int16 *src, float *dst, size_t frames, int channels, int)
{
	return convert_samples_i16_sel_chan_to_f32(src, dst, frames, channels, 0);
}

int convert_samples_i16_right_to_f32(const int16 *src, float *dst, size_t frames, int channels, int)
{
	return convert_samples_i16_sel_chan_to_f32(src, dst, frames, channels, 1);
}

int convert_samples_i16_to_f32_stereo(const int16 *src, float *dst, size_t frames, int channels, int)
{
	int r = channels > 1 ? 1 : 0;
	for (size_t i = 0; i < frames; i++)
	{
		dst[i * 2] += src[i * channels] * i16_scale;
		dst[i * 2 + 1] += src[i * channels + r] * i16_scale;
	}
	return 2;
}

int calc_bytes_per_sample_f32(int channels) { return 4 * channels; }
int calc_bytes_per_sample_f32_mono(int) { return 4; }
int calc_bytes_per_sample_f32_stereo(int) { return 8; }

static sound_converter_t converter_of_mode(int mode)
{
	switch (mode)
	{
		case 0: return convert_samples_f32_to_f32_mono;
		case 1: return convert_samples_f32_left_to_f32;
		case 2: return convert_samples_f32_right_to_f32;
		case 3: return convert_samples_f32_to_f32_stereo;
		default: return convert_samples_f32_to_f32;
	}
}

static int (*bytes_per_frame_of_mode(int mode))(int)
{
	if (mode >= 0 && mode <= 2)
		return calc_bytes_per_sample_f32_mono;
	if (mode == 3)
		return calc_bytes_per_sample_f32_stereo;
	return calc_bytes_per_sample_f32;
}

// ---- PCM sample decoding shared by WAV and AIFF ----

// Reads frames * channels samples of e bytes each into a new float buffer.
// kind: 0 signed integers, 1 unsigned 8-bit, 2 float 32, 3 float 64; big: byte order
// Converts count samples of e bytes (kind 0 signed integer, 1 unsigned 8-bit,
// 2 float, 3 double; big-endian when big) into out
static void decode_pcm_into(float *out, const uint8 *p, size_t count, int e, int kind, int big)
{
	if (kind == 2 || kind == 3)
	{
		for (size_t i = 0; i < count; i++, p += e)
		{
			uint64 v = 0;
			for (int b = 0; b < e; b++)
				v |= (uint64) p[big ? b : e - 1 - b] << (8 * (e - 1 - b));
			if (kind == 2)
			{
				uint32 u = v;
				float f;
				memcpy(&f, &u, 4);
				out[i] = f;
			}
			else
			{
				double d;
				memcpy(&d, &v, 8);
				out[i] = d;
			}
		}
		return;
	}
	float k = 1.f / (float) ((uint64) 1 << (8 * e));
	if (kind == 0 && e == 2)	// the common case, in loops the compiler vectorises
	{
		if (big)
			for (size_t i = 0; i < count; i++)
				out[i] = (float) (int16) (p[i * 2] << 8 | p[i * 2 + 1]) * k;
		else
			for (size_t i = 0; i < count; i++)
				out[i] = (float) (int16) (p[i * 2 + 1] << 8 | p[i * 2]) * k;
		return;
	}
	for (size_t i = 0; i < count; i++, p += e)
	{
		if (kind == 1)	// unsigned 8-bit
		{
			out[i] = ((int) p[0] - 128) * k;
			continue;
		}
		uint32 v = 0;
		for (int b = 0; b < e; b++)
			v |= (uint32) p[big ? b : e - 1 - b] << (8 * (e - 1 - b));
		int32 s = (int32) (v << (32 - 8 * e)) >> (32 - 8 * e);	// sign-extend
		out[i] = (float) s * k;
	}
}

float *alloc_sound_samples(size_t count, int zeroed)
{
	size_t bytes = (count ? count : 1) * sizeof(float);
	// zeroed: calloc's fresh pages are zero untouched, so the hint below still applies
	float *out = (float *) (zeroed ? calloc(bytes, 1) : malloc(bytes));
	if (out == NULL)
	{
		wrfprintf(stderr, "Out of memory for %zu samples\n", count);
		return NULL;
	}
	const size_t huge = (size_t) 2 << 20;
	if (bytes >= 2 * huge)
	{
		uintptr_t from = ((uintptr_t) out + huge - 1) & ~(uintptr_t) (huge - 1);
		uintptr_t to = ((uintptr_t) out + bytes) & ~(uintptr_t) (huge - 1);
		if (to > from)
			madvise((void *) from, to - from, MADV_HUGEPAGE);	// a hint: refused, nothing changes
	}
	return out;
}

static float *decode_pcm(const uint8 *p, size_t count, int e, int kind, int big)
{
	// every sample is written, so the block needn't be zeroed first
	float *out = alloc_sound_samples(count, 0);
	if (out)
		decode_pcm_into(out, p, count, e, kind, big);
	return out;
}

// ---- WAV ----

// Where the samples of a WAV file lie and how they are coded
struct wav_layout_t {
	uint64 start;		// offset of the first sample
	uint64 count;		// samples (frames * channels) inside the file
	int e, kind, ch;	// bytes per sample, decode_pcm_into kind, channels
	uint32 rate;
};

// Walks the chunks of a WAV file of file_size bytes, of which the first have are
// in data. 1 when the layout is known; 0 with a message for a file that can't be
// read; -1 (no message) when the header reaches past the bytes given.
static int wav_parse(const uint8 *data, size_t have, uint64 file_size, wav_layout_t *w)
{
	if (file_size < 12 || have < 12)
	{
		if (have >= file_size)
			wrfprintf(stderr, "In load_sound_wav_mem(): the file is too short to be a WAV file\n");
		return have >= file_size ? 0 : -1;
	}
	uint64 pos = 12;
	int have_fmt = 0, tag = 0, ch = 0, bits = 0;
	uint32 sr = 0;
	while (1)
	{
		if (pos + 8 > file_size)
		{
			wrfprintf(stderr, "In load_sound_wav_mem(): no data chunk found, not a valid WAV file\n");
			return 0;
		}
		if (pos + 8 > have)
			return -1;
		const uint8 *c = &data[pos];
		uint64 csize = rd_le32(&c[4]);
		if (memcmp(c, "fmt ", 4) == 0)
		{
			uint64 need = csize < 40 ? csize : 40;	// what is read of its body
			if (pos + 8 + need > have && have < file_size)
				return -1;
			if (csize < 16 || pos + 8 + 16 > file_size)
			{
				wrfprintf(stderr, "In load_sound_wav_mem(): the fmt chunk is too short\n");
				return 0;
			}
			tag = rd_le16(&c[8]);
			ch = rd_le16(&c[10]);
			sr = rd_le32(&c[12]);
			bits = rd_le16(&c[22]);
			if (tag == 0xFFFE)	// WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID
			{
				if (csize < 40 || pos + 8 + 40 > file_size)
				{
					wrfprintf(stderr, "In load_sound_wav_mem(): the extensible fmt chunk is too short\n");
					return 0;
				}
				tag = rd_le16(&c[32]);
			}
			have_fmt = 1;
		}
		else if (memcmp(c, "data", 4) == 0)
			break;
		pos += 8 + csize + (csize & 1);
	}

	if (!have_fmt)
	{
		wrfprintf(stderr, "In load_sound_wav_mem(): the data chunk comes before any fmt chunk\n");
		return 0;
	}
	int e = (bits + 7) / 8;
	int kind;
	if (tag == 1 && e >= 1 && e <= 4)
		kind = e == 1 ? 1 : 0;
	else if (tag == 3 && (bits == 32 || bits == 64))
		kind = bits == 32 ? 2 : 3;
	else
	{
		wrfprintf(stderr, "In load_sound_wav_mem(): format tag %d with %d bits per sample can't be read\n", tag, bits);
		return 0;
	}
	if (ch < 1)
	{
		wrfprintf(stderr, "In load_sound_wav_mem(): the file has no channels\n");
		return 0;
	}
	if (!valid_rate(sr) || sr == 0)
	{
		wrfprintf(stderr, "In load_sound_wav_mem(): invalid sample rate %u\n", sr);
		return 0;
	}

	uint64 start = pos + 8;
	uint64 dsize = rd_le32(&data[pos + 4]);
	uint64 avail = file_size > start ? file_size - start : 0;
	if (dsize > avail)
		dsize = avail;
	w->start = start < file_size ? start : file_size;
	w->count = dsize / ((uint64) ch * e) * ch;
	w->e = e;
	w->kind = kind;
	w->ch = ch;
	w->rate = sr;
	return 1;
}

float *load_sound_wav_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate)
{
	*frames = 0;
	wav_layout_t w;
	if (data == NULL || wav_parse(data, size, size, &w) != 1)
	{
		if (data == NULL)
			wrfprintf(stderr, "In load_sound_wav_mem(): the file is too short to be a WAV file\n");
		return NULL;
	}
	float *out = decode_pcm(&data[w.start], w.count, w.e, w.kind, 0);
	if (out == NULL)
		return NULL;
	*frames = w.count / w.ch;
	*channels = w.ch;
	*rate = w.rate;
	return out;
}

// ---- AIFF / AIFC ----

// The first chunk named tag: by walking the chunks from the FORM header, so
// that the name inside a comment or inside the samples is never taken for the
// chunk; when the walk breaks down (a wrong chunk size), by searching the bytes
static const uint8 *find_tag(const uint8 *data, size_t size, const char *tag)
{
	if (size >= 12 && memcmp(data, "FORM", 4) == 0)
		for (uint64 pos = 12; pos + 8 <= size; )
		{
			if (memcmp(&data[pos], tag, 4) == 0)
				return &data[pos];
			uint64 csize = rd_be32(&data[pos + 4]);
			pos += 8 + csize + (csize & 1);
		}
	return (const uint8 *) memmem(data, size, tag, 4);
}

float *load_sound_aiff_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate)
{
	*frames = 0;
	if (data == NULL)
		return NULL;
	const uint8 *comm = find_tag(data, size, "COMM");
	if (comm == NULL)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): No COMM tag found, not a valid AIFF file.\n");
		return NULL;
	}
	size_t cpos = comm - data;
	if (cpos + 26 > size)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): the COMM chunk is cut short\n");
		return NULL;
	}
	uint32 csize = rd_be32(&comm[4]);
	int ch = rd_be16(&comm[8]);
	uint64 nframes = rd_be32(&comm[10]);
	int bits = rd_be16(&comm[14]);
	double r = read_BE80_float_to_double(&comm[16], NULL);
	int kind = 0, big = 1;
	if (csize >= 19 && cpos + 30 <= size)
	{
		const uint8 *ct = &comm[26];
		if (memcmp(ct, "sowt", 4) == 0)
			big = 0;
		else if (memcmp(ct, "fl32", 4) == 0 || memcmp(ct, "FL32", 4) == 0)
			kind = 2;
		else if (memcmp(ct, "fl64", 4) == 0 || memcmp(ct, "FL64", 4) == 0)
			kind = 3;
	}

	const uint8 *ssnd = find_tag(data, size, "SSND");
	if (ssnd == NULL)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): No SSND tag found, not a valid AIFF file.\n");
		return NULL;
	}
	if (ch < 1 || (kind == 0 && bits < 1))
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): %d channels of %d bits can't be read\n", ch, bits);
		return NULL;
	}
	if (!valid_rate(r))
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): invalid sample rate %g\n", r);
		return NULL;
	}
	int e = kind == 2 ? 4 : kind == 3 ? 8 : (bits + 7) / 8;
	if (kind == 0 && e > 4)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): %d-bit integer samples can't be read\n", bits);
		return NULL;
	}
	uint64 start = (uint64) (ssnd - data) + 16;
	uint64 avail = size > start ? size - start : 0;
	uint64 have = avail / ((uint64) ch * e);
	if (nframes > have)
		nframes = have;
	float *out = decode_pcm(&data[start < size ? start : size], nframes * ch, e, kind, big);
	if (out == NULL)
		return NULL;
	*frames = nframes;
	*channels = ch;
	*rate = (int) lrint(r);
	return out;
}

typedef float *(*mem_decoder_t)(const uint8 *, size_t, size_t *, int *, int *);

static float *load_with(const char *path, size_t *frames, int *channels, int *rate, mem_decoder_t dec)
{
	*frames = 0;
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	if (data == NULL)
		return NULL;
	float *out = dec(data, size, frames, channels, rate);
	free(data);
	return out;
}

// Reads the samples of a WAV file a slice at a time, converting each straight
// into the result, so the file's bytes are never held whole. A header longer
// than the first slice is read the plain way, from the whole file in memory.
float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *rate)
{
	*frames = 0;
	FILE *f = path ? fopen(path, "rb") : NULL;
	struct stat st;
	if (f == NULL || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
	{
		if (f)
			fclose(f);
		return load_with(path, frames, channels, rate, load_sound_wav_mem);	// reports the failure
	}
	enum { SLICE = 1 << 18 };	// bytes per read: stays in the cache while converted
	uint8 *buf = (uint8 *) malloc(SLICE);
	uint64 file_size = (uint64) st.st_size;
	size_t have = buf ? fread(buf, 1, SLICE, f) : 0;
	wav_layout_t w;
	int parsed = buf ? wav_parse(buf, have, have < SLICE ? have : file_size, &w) : -1;
	if (parsed != 1)
	{
		free(buf);
		fclose(f);
		return parsed == 0 ? NULL : load_with(path, frames, channels, rate, load_sound_wav_mem);
	}
	float *out = alloc_sound_samples(w.count, 0);
	uint64 done = 0;
	int ok = out != NULL && fseek(f, (long) w.start, SEEK_SET) == 0;
	const size_t per_slice = SLICE / w.e;
	while (ok && done < w.count)
	{
		size_t n = w.count - done < per_slice ? (size_t) (w.count - done) : per_slice;
		ok = fread(buf, w.e, n, f) == n;
		if (ok)
			decode_pcm_into(&out[done], buf, n, w.e, w.kind, 0);
		done += n;
	}
	free(buf);
	fclose(f);
	if (!ok)
	{
		if (out)
			wrfprintf(stderr, "In load_sound_wav_file(): %s could not be read whole\n", path);
		free(out);
		return NULL;
	}
	*frames = w.count / w.ch;
	*channels = w.ch;
	*rate = w.rate;
	return out;
}

float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return load_with(path, frames, channels, rate, load_sound_aiff_mem);
}

// ---- FLAC through libFLAC, from memory ----

struct flac_mem_t
{
	const uint8 *data;
	size_t size, pos;
	float *out;
	size_t frames, alloc;	// frames decoded, frames allocated
	int channels, bps, failed;
	uint32 rate;
};

static FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *ud)
{
	flac_mem_t *m = (flac_mem_t *) ud;
	size_t left = m->size - m->pos;
	if (left == 0)
	{
		*bytes = 0;
		return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
	}
	if (*bytes > left)
		*bytes = left;
	memcpy(buffer, &m->data[m->pos], *bytes);
	m->pos += *bytes;
	return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

static FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder *, FLAC__uint64 off, void *ud)
{
	flac_mem_t *m = (flac_mem_t *) ud;
	if (off > m->size)
		return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
	m->pos = off;
	return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

static FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder *, FLAC__uint64 *off, void *ud)
{
	*off = ((flac_mem_t *) ud)->pos;
	return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder *, FLAC__uint64 *len, void *ud)
{
	*len = ((flac_mem_t *) ud)->size;
	return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

static FLAC__bool flac_eof(const FLAC__StreamDecoder *, void *ud)
{
	flac_mem_t *m = (flac_mem_t *) ud;
	return m->pos >= m->size;
}

static FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder *, const FLAC__Frame *fr, const FLAC__int32 *const buf[], void *ud)
{
	flac_mem_t *m = (flac_mem_t *) ud;
	int ch = fr->header.channels, bps = fr->header.bits_per_sample;
	if (m->channels == 0)
	{
		m->channels = ch;
		m->bps = bps;
		m->rate = fr->header.sample_rate;
	}
	// a stream whose layout changes midway can't go into one interleaved buffer
	if (ch != m->channels || bps < 1 || bps > 32)
	{
		m->failed = 1;
		return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	}
	size_t n = fr->header.blocksize;
	if (m->frames + n > m->alloc)
	{
		size_t na = (m->frames + n) * 2;
		float *p = (float *) realloc(m->out, na * ch * sizeof(float));
		if (p == NULL)
		{
			m->failed = 1;
			return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
		}
		m->out = p;
		m->alloc = na;
	}
	float k = (float) ldexp(1., -(bps - 1));
	float *o = &m->out[m->frames * ch];
	for (size_t i = 0; i < n; i++)
		for (int c = 0; c < ch; c++)
			o[i * ch + c] = (float) buf[c][i] * k;
	m->frames += n;
	return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void flac_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *)
{
	// lost sync and bad frames are skipped by the decoder; the result says the rest
}

float *load_sound_flac_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate)
{
	*frames = 0;
	FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
	if (d == NULL)
		return NULL;
	flac_mem_t m = {};
	m.data = data;
	m.size = size;
	int ok = FLAC__stream_decoder_init_stream(d, flac_read, flac_seek, flac_tell, flac_length, flac_eof,
		flac_write, NULL, flac_error, &m) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
	if (ok)
		ok = FLAC__stream_decoder_process_until_end_of_stream(d);
	FLAC__stream_decoder_delete(d);
	if (!ok || m.failed || m.frames == 0 || m.rate == 0)
	{
		wrfprintf(stderr, "In load_sound_flac_mem(): the FLAC stream can't be decoded\n");
		free(m.out);
		return NULL;
	}
	float *p = (float *) realloc(m.out, m.frames * m.channels * sizeof(float));
	*frames = m.frames;
	*channels = m.channels;
	*rate = m.rate;
	return p ? p : m.out;
}

float *load_sound_flac_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return load_with(path, frames, channels, rate, load_sound_flac_mem);
}

// ---- Ogg Vorbis through stb_vorbis ----

int stb_vorbis_get_frame_float_interleaved(stb_vorbis *v, int channels, float *buffer, int num_floats)
{
	float **out;
	int sch;
	int n = stb_vorbis_get_frame_float(v, &sch, &out);
	if (n <= 0 || channels < 1)
		return 0;
	if (n * channels > num_floats)
		n = num_floats / channels;
	int cc = sch < channels ? sch : channels;
	for (int i = 0; i < n; i++)
	{
		int c = 0;
		for (; c < cc; c++)
			buffer[i * channels + c] = out[c][i];
		for (; c < channels; c++)
			buffer[i * channels + c] = 0.f;
	}
	return n;
}

int stb_vorbis_decode_memory_fl32(const uint8 *data, int len, int *channels, int *rate, float **output)
{
	int err;
	*output = NULL;
	stb_vorbis *v = stb_vorbis_open_memory(data, len, &err, NULL);
	if (v == NULL)
		return -1;
	stb_vorbis_info info = stb_vorbis_get_info(v);
	int ch = info.channels;
	*channels = ch;
	*rate = info.sample_rate;
	// a frame holds at most blocksize_1 / 2 samples per channel (at most 4096)
	size_t limit = (size_t) ch * 4096, total = 0;
	float *buf = (float *) malloc(limit * sizeof(float));
	if (buf == NULL)
	{
		stb_vorbis_close(v);
		return -2;
	}
	size_t offset = 0;
	while (1)
	{
		int n = stb_vorbis_get_frame_float_interleaved(v, ch, &buf[offset], limit - offset);
		if (n == 0)
			break;
		total += n;
		offset += (size_t) n * ch;
		if (offset + (size_t) ch * 4096 > limit)
		{
			if (total > 0x3FFFFFFF)	// the frame count must stay an int
				break;
			limit *= 2;
			float *p = (float *) realloc(buf, limit * sizeof(float));
			if (p == NULL)
			{
				free(buf);
				stb_vorbis_close(v);
				return -2;
			}
			buf = p;
		}
	}
	stb_vorbis_close(v);
	*output = buf;
	return (int) total;
}

static float *load_sound_vorbis_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate)
{
	*frames = 0;
	if (size > 0x7FFFFFFF)
		return NULL;
	float *out;
	int n = stb_vorbis_decode_memory_fl32(data, (int) size, channels, rate, &out);
	if (n <= 0 || *channels < 1 || *rate < 1)
	{
		wrfprintf(stderr, "In load_sound_vorbis_mem(): the Ogg Vorbis stream can't be decoded\n");
		free(out);
		return NULL;
	}
	*frames = n;
	return out;
}

float *load_sound_vorbis_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return load_with(path, frames, channels, rate, load_sound_vorbis_mem);
}

// ---- MP3 through libmpg123 ----

float *load_mp3_mem_fullarg(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate, int (*bytes_per_frame)(int channels), sound_converter_t converter)
{
	*frames = 0;
	static int inited = (mpg123_init(), 1);
	(void) inited;
	int err;
	mpg123_handle *mh = mpg123_new(NULL, &err);
	if (mh == NULL)
		return NULL;
	mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.);
	mpg123_format_none(mh);
	const long *rates;
	size_t nrates;
	mpg123_rates(&rates, &nrates);
	for (size_t i = 0; i < nrates; i++)
		mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

	float *out = NULL;
	size_t as = 0, count = 0;	// bytes allocated, frames written
	int ch = 0, out_ch = 0, bpf = 0;
	long r = 0;
	// mpg123_read, unlike mpg123_decode_frame, drops the encoder delay and the
	// padding that the LAME/Xing tag records (gapless decoding)
	enum { CHUNK = 1 << 16 };
	unsigned char *buf = (unsigned char *) malloc(CHUNK);
	if (buf && mpg123_open_feed(mh) == MPG123_OK && mpg123_feed(mh, data, size) == MPG123_OK)
	{
		while (1)
		{
			size_t bytes = 0;
			int ret = mpg123_read(mh, buf, CHUNK, &bytes);
			if (ret == MPG123_NEW_FORMAT)
			{
				int enc;
				if (ch == 0)
				{
					mpg123_getformat(mh, &r, &ch, &enc);
					bpf = bytes_per_frame(ch);
				}
			}
			else if (ret != MPG123_OK && bytes == 0)
				break;	// MPG123_NEED_MORE at the end of the data, MPG123_DONE, or an error
			if (ch == 0 || bytes == 0)
				continue;
			size_t n = bytes / (sizeof(float) * ch);
			size_t need = (count + n) * bpf;
			if (need > as)
			{
				size_t na = need + need / 2;
				uint8 *p = (uint8 *) realloc(out, na);
				if (p == NULL)
					break;
				memset(p + as, 0, na - as);	// the stereo converter adds
				out = (float *) p;
				as = na;
			}
			out_ch = converter((const float *) buf, (float *) ((uint8 *) out + count * bpf), n, ch, 0);
			count += n;
			if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT)
				break;
		}
	}
	free(buf);
	mpg123_delete(mh);
	if (count == 0 || r < 1)
	{
		wrfprintf(stderr, "In load_mp3_mem_fullarg(): no MP3 frame found\n");
		free(out);
		return NULL;
	}
	float *p = (float *) realloc(out, count * bpf);
	*frames = count;
	*channels = out_ch;
	*rate = r;
	return p ? p : out;
}

float *load_full_mp3_fullarg(const char *path, size_t *frames, int *channels, int *rate, int (*bytes_per_frame)(int channels), sound_converter_t converter)
{
	*frames = 0;
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	if (data == NULL)
		return NULL;
	float *out = load_mp3_mem_fullarg(data, size, frames, channels, rate, bytes_per_frame, converter);
	free(data);
	return out;
}

float *load_full_mp3_float_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode)
{
	return load_full_mp3_fullarg(path, frames, channels, rate, bytes_per_frame_of_mode(mode), converter_of_mode(mode));
}

// ---- dispatch ----

float *load_sound_fl32_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode)
{
	*frames = 0;
	char ext[16];
	if (path == NULL || extract_file_extension(path, ext, sizeof ext) == NULL)
		return NULL;
	if (strcmp(ext, "mp3") == 0)
		return load_full_mp3_float_select_chan(path, frames, channels, rate, mode);

	float *d;
	if (strcmp(ext, "aif") == 0 || strcmp(ext, "aiff") == 0 || strcmp(ext, "aifc") == 0)
		d = load_sound_aiff_file(path, frames, channels, rate);
	else if (strcmp(ext, "wav") == 0 || strcmp(ext, "wave") == 0)
		d = load_sound_wav_file(path, frames, channels, rate);
	else if (strcmp(ext, "flac") == 0 || strcmp(ext, "fla") == 0)
		d = load_sound_flac_file(path, frames, channels, rate);
	else if (strcmp(ext, "ogg") == 0 || strcmp(ext, "oga") == 0)
		d = load_sound_vorbis_file(path, frames, channels, rate);
	else
		return NULL;
	if (d == NULL)
		return fail_sound(frames);

	int bpf = bytes_per_frame_of_mode(mode)(*channels);
	float *out = (float *) calloc(*frames ? *frames : 1, bpf);
	if (out == NULL)
	{
		wrfprintf(stderr, "load_sound_fl32_select_chan(): out of memory for %zu frames\n", *frames);
		free(d);
		return fail_sound(frames);
	}
	*channels = converter_of_mode(mode)(d, out, *frames, *channels, 0);
	free(d);
	return out;
}

void load_sound_sample(sound_sample_t *rec, const char *path, int mode)
{
	memset(rec, 0, sizeof(*rec));
	rec->samples = load_sound_fl32_select_chan(path, &rec->frames, &rec->channels, &rec->rate, mode);
	rec->length = rec->frames;
}

// ---- writers ----

// Writes header then samples (4 bytes each, in the given byte order) to a
// temporary file beside path and renames it over path
static int write_sound_file(const char *path, const uint8 *header, size_t hsize, const float *samples, size_t count, int big, const char *fname)
{
	size_t plen = strlen(path);
	char *tmp = (char *) malloc(plen + 16);
	if (tmp == NULL)
		return -1;
	snprintf(tmp, plen + 16, "%s.tmp%d", path, (int) getpid() % 100000);
	FILE *f = fopen(tmp, "wb");
	if (f == NULL)
	{
		wrfprintf(stderr, "%s() couldn't open file '%s' for writing.\n", fname, path);
		free(tmp);
		return -1;
	}
	int ok = fwrite(header, 1, hsize, f) == hsize;
	uint8 chunk[4096];
	for (size_t i = 0; ok && i < count; )
	{
		size_t n = count - i < 1024 ? count - i : 1024;
		for (size_t j = 0; j < n; j++)
		{
			uint32 u;
			memcpy(&u, &samples[i + j], 4);
			if (big)
				wr_be32(&chunk[j * 4], u);
			else
				wr_le32(&chunk[j * 4], u);
		}
		ok = fwrite(chunk, 4, n, f) == n;
		i += n;
	}
	ok = (fclose(f) == 0) && ok;
	if (ok)
		ok = rename(tmp, path) == 0;
	if (!ok)
	{
		wrfprintf(stderr, "%s() couldn't write file '%s'.\n", fname, path);
		remove(tmp);
	}
	free(tmp);
	return ok ? 0 : -1;
}

// The data size in bytes, or 0 when it doesn't fit the header with room to spare
static uint64 checked_data_size(const float *samples, size_t frames, int channels, int rate, const char *fname)
{
	if (samples == NULL || frames == 0 || channels < 1 || channels > 65535 || rate < 1)
		return 0;
	uint64 d = (uint64) frames * channels * 4;
	if (frames > 0xFFFFFFFFULL || d / 4 / channels != frames || d + 88 > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "%s(): %zu frames of %d channels don't fit a file with 32-bit sizes\n", fname, frames, channels);
		return 0;
	}
	return d;
}

int save_sound_aiff_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate)
{
	uint64 d = checked_data_size(samples, frames, channels, rate, "save_sound_aiff_file");
	if (d == 0 || path == NULL)
		return -1;
	uint8 h[88] = {};
	memcpy(h, "FORM", 4);
	wr_be32(&h[4], d + 80);
	memcpy(&h[8], "AIFCFVER", 8);
	wr_be32(&h[16], 4);
	wr_be32(&h[20], 0xA2805140);
	memcpy(&h[24], "COMM", 4);
	wr_be32(&h[28], 40);
	wr_be16(&h[32], channels);
	wr_be32(&h[34], frames);
	wr_be16(&h[38], 32);
	double_to_BE80_float(&h[40], rate);
	memcpy(&h[50], "fl32", 4);
	h[54] = 17;
	memcpy(&h[55], "IEEE 32-bit float", 17);
	memcpy(&h[72], "SSND", 4);
	wr_be32(&h[76], d + 8);
	return write_sound_file(path, h, sizeof h, samples, frames * channels, 1, "save_sound_aiff_file");
}

int save_sound_wav_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate)
{
	uint64 d = checked_data_size(samples, frames, channels, rate, "save_sound_wav_file");
	if (d == 0 || path == NULL)
		return -1;
	if ((uint64) rate * 4 * channels > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "save_sound_wav_file(): sample rate %d too high for %d channels\n", rate, channels);
		return -1;
	}
	uint8 h[44];
	memcpy(h, "RIFF", 4);
	wr_le32(&h[4], d + 36);
	memcpy(&h[8], "WAVEfmt ", 8);
	wr_le32(&h[16], 16);
	wr_le16(&h[20], 3);
	wr_le16(&h[22], channels);
	wr_le32(&h[24], rate);
	wr_le32(&h[28], 4 * channels * rate);
	wr_le16(&h[32], 4 * channels);
	wr_le16(&h[34], 32);
	memcpy(&h[36], "data", 4);
	wr_le32(&h[40], d);
	return write_sound_file(path, h, sizeof h, samples, frames * channels, 0, "save_sound_wav_file");
}

int save_sound_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate)
{
	char ext[16];
	if (path == NULL || extract_file_extension(path, ext, sizeof ext) == NULL)
		return -1;
	if (strcmp(ext, "aif") == 0 || strcmp(ext, "aiff") == 0 || strcmp(ext, "aifc") == 0)
		return save_sound_aiff_fl32_file(path, samples, frames, channels, rate);
	if (strcmp(ext, "wav") == 0 || strcmp(ext, "wave") == 0)
		return save_sound_wav_fl32_file(path, samples, frames, channels, rate);
	return -1;
}

float *sound_join_channels(const float *left, const float *right, size_t count)
{
	if (left == NULL || right == NULL || count == 0)
		return NULL;
	float *out = (float *) malloc(count * 2 * sizeof(float));
	if (out == NULL)
		return NULL;
	for (size_t i = 0; i < count; i++)
	{
		out[i * 2] = left[i];
		out[i * 2 + 1] = right[i];
	}
	return out;
}
