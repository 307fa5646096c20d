#include "app/io/sound_wav.h"
#include "app/io/sound_pcm.h"
#include "app/io/sound_bytes.h"
#include "app/io/sound_read_note.h"
#include "support/general/wrappers.h"
#include "support/fileio/open.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Where the samples of a WAV file lie and how they are coded
struct wav_layout_t {
	uint64 start;		// offset of the first sample
	uint64 count;		// samples (frames * channels) inside the file
	uint64 declared;	// frames the data chunk's size states; 0 when it says "unknown"
	int e, ch;		// bytes per sample, channels
	sound_pcm_kind_t kind;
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
	sound_pcm_kind_t kind;
	if (tag == 1 && e >= 1 && e <= 4)
		kind = e == 1 ? SOUND_PCM_UINT8 : SOUND_PCM_INT;
	else if (tag == 3 && (bits == 32 || bits == 64))
		kind = bits == 32 ? SOUND_PCM_FLOAT32 : SOUND_PCM_FLOAT64;
	else
	{
		// Refused with a message rather than read as silence of the stated
		// length: silence would load as a document made of nothing, a failure
		// to read reported as a successful read
		wrfprintf(stderr, "In load_sound_wav_mem(): format tag %d with %d bits per sample can't be read\n", tag, bits);
		return 0;
	}
	if (ch < 1)
	{
		wrfprintf(stderr, "In load_sound_wav_mem(): the file has no channels\n");
		return 0;
	}
	if (!sound_rate_is_valid(sr) || sr == 0)
	{
		wrfprintf(stderr, "In load_sound_wav_mem(): invalid sample rate %u\n", sr);
		return 0;
	}

	uint64 start = pos + 8;
	uint64 dsize = rd_le32(&data[pos + 4]);
	uint64 avail = file_size > start ? file_size - start : 0;
	// streaming writers leave 0xFFFFFFFF (or 0) there when the length isn't known yet
	w->declared = dsize == 0xFFFFFFFFu ? 0 : dsize / ((uint64) ch * e);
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
	sound_read_note_short(w.declared, *frames, w.rate);
	return out;
}

// Reads the samples of a WAV file a slice at a time, converting each straight
// into the result, so the file's bytes are never held whole. A header longer
// than the first slice is read the plain way, from the whole file in memory.
// With conv, each slice is decoded into a small block that stays in the cache
// and conv takes the channels it wants from there into the result, which then
// has conv's channels (*channels says how many): a mix-down never makes the
// all-channel copy of the sound.
static float *wav_file_read(const char *path, size_t *frames, int *channels, int *rate, sound_converter_t conv, sound_frame_bytes_t conv_bytes)
{
	*frames = 0;
	FILE *f = fopen_regular(path, NULL);	// a named pipe would hold fopen until a writer came
	struct stat st;
	if (f == NULL || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
	{
		if (f)
			fclose(f);
		float *all = load_sound_file_with(path, frames, channels, rate, load_sound_wav_mem);	// reports the failure
		return all && conv ? convert_sound_to_mode(all, frames, channels, conv, conv_bytes) : all;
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
		float *all = parsed == 0 ? NULL : load_sound_file_with(path, frames, channels, rate, load_sound_wav_mem);
		return all && conv ? convert_sound_to_mode(all, frames, channels, conv, conv_bytes) : all;
	}
	// Samples per slice: their bytes must fit buf, and with conv their floats
	// must fit the slice block too, whichever is wider (a 64-bit sample is twice
	// its float); converted slices hold whole frames, and a frame too wide for
	// one is read whole
	size_t per_slice = SLICE / w.e;
	if (conv)
		per_slice = SLICE / (w.e > (int) sizeof(float) ? w.e : sizeof(float)) / w.ch * w.ch;
	if (conv && per_slice == 0)
	{
		free(buf);
		fclose(f);
		float *all = load_sound_file_with(path, frames, channels, rate, load_sound_wav_mem);
		return all ? convert_sound_to_mode(all, frames, channels, conv, conv_bytes) : NULL;
	}
	int out_ch = conv ? conv_bytes(w.ch) / (int) sizeof(float) : w.ch;
	// A long file is read in stripes on every core, each worker reading and
	// converting its own stripe's bytes into pages it is the first to touch
	pcm_source_t src = {fileno(f), w.start, (size_t) (w.count / w.ch), w.ch, w.e, 0, w.kind, conv, out_ch};
	int striped = pcm_stripes_worth(&src);
	float *out = NULL, *slice = NULL;
	int ok = 0;
	if (striped)
	{
		free(buf);
		buf = NULL;
		out = read_pcm_stripes(&src, &ok);
	}
	else
	{
		out = alloc_sound_samples(w.count / w.ch * out_ch, conv != NULL);
		slice = conv ? (float *) malloc(per_slice * sizeof(float)) : NULL;
		ok = out != NULL && (conv == NULL || slice != NULL) && fseek(f, (long) w.start, SEEK_SET) == 0;
	}
	uint64 done = striped ? w.count : 0;
	while (ok && done < w.count)
	{
		size_t n = w.count - done < per_slice ? (size_t) (w.count - done) : per_slice;
		ok = fread(buf, w.e, n, f) == n;
		if (ok && conv)
		{
			decode_pcm_into(slice, buf, n, w.e, w.kind, 0);
			conv(slice, &out[done / w.ch * out_ch], n / w.ch, w.ch, 0);
		}
		else if (ok)
			decode_pcm_into(&out[done], buf, n, w.e, w.kind, 0);
		done += n;
	}
	free(slice);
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
	*channels = out_ch;
	*rate = w.rate;
	sound_read_note_short(w.declared, *frames, w.rate);
	return out;
}

float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return wav_file_read(path, frames, channels, rate, NULL, NULL);
}

float *load_sound_wav_file_converted(const char *path, size_t *frames, int *channels, int *rate, sound_converter_t conv, sound_frame_bytes_t conv_bytes)
{
	return wav_file_read(path, frames, channels, rate, conv, conv_bytes);
}

int save_sound_wav_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate)
{
	uint64 d = sound_fl32_data_size(samples, frames, channels, rate, "save_sound_wav_file");
	if (d == 0 || path == NULL)
		return -1;
	// The header holds the bytes of a frame in 16 bits and those of a second in 32
	if (channels > 0xFFFF / 4)
	{
		wrfprintf(stderr, "save_sound_wav_file(): %d channels are too many for a WAV file\n", channels);
		return -1;
	}
	uint64 byte_rate = (uint64) rate * 4 * channels;
	if (byte_rate > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "save_sound_wav_file(): sample rate %d too high for %d channels\n", rate, channels);
		return -1;
	}
	// Float samples aren't PCM, so the format asks for the fmt chunk's cbSize
	// (no extra bytes: 18 in all) and a fact chunk with the frames per channel,
	// rather than the bare 44-byte PCM header: the WAVE format requires both
	// for every non-PCM tag, and a reader that holds to it may refuse the file
	uint8 h[58];
	memcpy(h, "RIFF", 4);
	wr_le32(&h[4], d + 50);
	memcpy(&h[8], "WAVEfmt ", 8);
	wr_le32(&h[16], 18);
	wr_le16(&h[20], 3);
	wr_le16(&h[22], channels);
	wr_le32(&h[24], rate);
	wr_le32(&h[28], byte_rate);
	wr_le16(&h[32], 4 * channels);
	wr_le16(&h[34], 32);
	wr_le16(&h[36], 0);
	memcpy(&h[38], "fact", 4);
	wr_le32(&h[42], 4);
	wr_le32(&h[46], frames);
	memcpy(&h[50], "data", 4);
	wr_le32(&h[54], d);
	return write_sound_fl32_file(path, h, sizeof h, samples, frames * channels, 0, "save_sound_wav_file");
}
