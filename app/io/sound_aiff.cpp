#include "app/io/sound_aiff.h"
#include "app/io/sound_pcm.h"
#include "app/io/sound_bytes.h"
#include "app/io/sound_read_note.h"
#include "support/general/wrappers.h"
#include "support/fileio/open.h"
#include "support/general/parallel_rows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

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

// 1 when the four bytes can be a chunk name: printable ASCII, as AIFF asks
static int is_chunk_name(const uint8 *p)
{
	for (int i = 0; i < 4; i++)
		if (p[i] < 0x20 || p[i] > 0x7E)
			return 0;
	return 1;
}

// The first chunk named tag, found by walking the chunks from the FORM header,
// so that the name inside a comment or inside the samples is never taken for
// the chunk. A chunk that runs past the end of the file (a cut file) ends the
// search: nothing after it is in the file. When the walk lands on bytes that
// can't be a chunk name (a writer that left out a pad byte or wrote a wrong
// size), the bytes are searched, but only from the end of the last chunk
// walked, never inside it. Of the file's size bytes the first have are in
// data: NULL with *more = 1 when the answer lies past them.
static const uint8 *find_tag(const uint8 *data, size_t have, uint64 size, const char *tag, int *more)
{
	*more = 0;
	if (size >= 12 && have < 12)
	{
		*more = 1;
		return NULL;
	}
	if (size < 12 || memcmp(data, "FORM", 4) != 0)
		return NULL;
	uint64 pos = 12, search_from = 12;
	while (pos + 8 <= size)
	{
		if (pos + 8 > have)
		{
			*more = 1;
			return NULL;
		}
		if (!is_chunk_name(&data[pos]))
		{
			// the first match in the bytes at hand is the first in the file
			const uint8 *p = (const uint8 *) memmem(&data[search_from], have - search_from, tag, 4);
			*more = p == NULL && have < size;
			return p && (uint64) (p - data) + 8 <= size ? p : NULL;
		}
		if (memcmp(&data[pos], tag, 4) == 0)
			return &data[pos];
		uint64 csize = rd_be32(&data[pos + 4]);
		search_from = pos + 8 + csize;
		pos = search_from + (csize & 1);
	}
	return NULL;
}

// The AIFC compression types that are plain PCM, and how their samples are
// coded ("raw " is 8-bit offset binary). Any other type (u-law, A-law, the
// ADPCMs) is coded otherwise and is refused: read as integers it would be noise.
static const struct {
	char type[5];
	sound_pcm_kind_t kind;
	int big;
} aifc_pcm_types[] = {
	{"NONE", SOUND_PCM_INT, 1}, {"twos", SOUND_PCM_INT, 1}, {"in24", SOUND_PCM_INT, 1}, {"in32", SOUND_PCM_INT, 1},
	{"sowt", SOUND_PCM_INT, 0}, {"raw ", SOUND_PCM_UINT8, 1},
	{"fl32", SOUND_PCM_FLOAT32, 1}, {"FL32", SOUND_PCM_FLOAT32, 1}, {"fl64", SOUND_PCM_FLOAT64, 1}, {"FL64", SOUND_PCM_FLOAT64, 1},
};

static char printable_or_dot(uint8 c)
{
	return c >= 0x20 && c <= 0x7E ? (char) c : '.';
}

// Where the samples of an AIFF or AIFC file lie and how they are coded
struct aiff_layout_t {
	uint64 start;		// offset of the first sample
	uint64 frames;		// whole frames inside the file
	uint64 declared;	// frames the COMM chunk states; 0 when it says "unknown"
	int ch, e, big;		// channels, bytes per sample, big-endian samples
	sound_pcm_kind_t kind;
	double rate;
};

// Reads the COMM and SSND chunks of a file of size bytes, of which the first
// have are in data. 1 when the layout is known; 0 with a message for a file that
// can't be read; -1 (no message) when that can only be told from bytes past have.
// The checks and their messages come in the same order whatever have is.
static int aiff_parse(const uint8 *data, size_t have, uint64 size, aiff_layout_t *L)
{
	int more;
	const uint8 *comm = find_tag(data, have, size, "COMM", &more);
	if (more)
		return -1;
	if (comm == NULL)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): No COMM tag found, not a valid AIFF file.\n");
		return 0;
	}
	size_t cpos = comm - data;
	if (cpos + 26 > size)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): the COMM chunk is cut short\n");
		return 0;
	}
	// the fields below, and the compression type when the chunk reaches it
	if ((cpos + 30 < size ? cpos + 30 : size) > have)
		return -1;
	uint32 csize = rd_be32(&comm[4]);
	int ch = rd_be16(&comm[8]);
	uint64 nframes = rd_be32(&comm[10]);
	int bits = rd_be16(&comm[14]);
	double r = read_BE80_float_to_double(&comm[16], NULL);
	sound_pcm_kind_t kind = SOUND_PCM_INT;
	int big = 1;
	// A plain AIFF's COMM holds no compression type: bytes after its 18 are no
	// part of the format and are not read as one
	if (csize >= 19 && cpos + 30 <= size && memcmp(&data[8], "AIFF", 4) != 0)
	{
		const uint8 *ct = &comm[26];
		size_t it = 0, n = sizeof aifc_pcm_types / sizeof aifc_pcm_types[0];
		while (it < n && memcmp(ct, aifc_pcm_types[it].type, 4) != 0)
			it++;
		if (it == n)
		{
			wrfprintf(stderr, "In load_sound_aiff_mem(): compression '%c%c%c%c' can't be read\n",
				printable_or_dot(ct[0]), printable_or_dot(ct[1]), printable_or_dot(ct[2]), printable_or_dot(ct[3]));
			return 0;
		}
		kind = aifc_pcm_types[it].kind;
		big = aifc_pcm_types[it].big;
	}

	const uint8 *ssnd = find_tag(data, have, size, "SSND", &more);
	if (more)
		return -1;
	if (ssnd == NULL)
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): No SSND tag found, not a valid AIFF file.\n");
		return 0;
	}
	// bytes 4 to 11 of SSND (its size and the samples' offset), when the file has them
	const uint64 spos = (uint64) (ssnd - data);
	const int ssnd_head = spos + 12 <= size;
	if (ssnd_head && spos + 12 > have)
		return -1;
	if (ch < 1 || (kind == SOUND_PCM_INT && bits < 1))
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): %d channels of %d bits can't be read\n", ch, bits);
		return 0;
	}
	if (!sound_rate_is_valid(r))
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): invalid sample rate %g\n", r);
		return 0;
	}
	int e = kind == SOUND_PCM_FLOAT32 ? 4 : kind == SOUND_PCM_FLOAT64 ? 8 : (bits + 7) / 8;
	if ((kind == SOUND_PCM_INT && e > 4) || (kind == SOUND_PCM_UINT8 && e != 1))
	{
		wrfprintf(stderr, "In load_sound_aiff_mem(): %d-bit integer samples can't be read\n", bits);
		return 0;
	}
	// The SSND offset says how many bytes come before the first sample (a writer
	// aligning its samples to blocks); the samples start after them
	uint64 start = spos + 16;
	if (ssnd_head)
		start += rd_be32(&ssnd[8]);
	uint64 avail = size > start ? size - start : 0;
	// The samples end where the SSND chunk says when that lies inside the
	// file: a chunk after it holds no samples, however many frames COMM
	// claims. A size reaching past the file (a cut file, a streaming
	// writer's placeholder) or short of the first sample (one never filled
	// in) leaves the file's end as the bound.
	if (ssnd_head)
	{
		uint64 ssnd_end = spos + 8 + rd_be32(&ssnd[4]);
		if (ssnd_end < size && ssnd_end >= start)
			avail = ssnd_end - start;
	}
	uint64 have_frames = avail / ((uint64) ch * e);
	// 0xFFFFFFFF frames: a streaming writer that never came back to the header
	L->declared = nframes == 0xFFFFFFFFu ? 0 : nframes;
	if (nframes > have_frames)
		nframes = have_frames;
	L->start = start < size ? start : size;
	L->frames = nframes;
	L->ch = ch;
	L->e = e;
	L->big = big;
	L->kind = kind;
	L->rate = r;
	return 1;
}

// The memory reader; with conv, the samples are decoded a slice at a time into
// a block that stays in the cache, and conv takes its channels from there into
// the result, which has conv's channels: no all-channel copy is made
static float *aiff_mem_read(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate,
	sound_converter_t conv, sound_frame_bytes_t conv_bytes)
{
	*frames = 0;
	if (data == NULL)
		return NULL;
	aiff_layout_t L;
	if (aiff_parse(data, size, size, &L) != 1)
		return NULL;
	uint64 nframes = L.frames;
	int ch = L.ch, e = L.e, big = L.big;
	sound_pcm_kind_t kind = L.kind;
	const uint8 *p = &data[L.start];
	int out_ch = ch;
	float *out;
	if (conv == NULL)
		out = decode_pcm(p, nframes * ch, e, kind, big);
	else
	{
		out_ch = conv_bytes(ch) / (int) sizeof(float);
		size_t per_slice = (1 << 16) / ch > 0 ? (1 << 16) / ch : 1;	// frames
		out = alloc_sound_samples(nframes * out_ch, 1);
		float *slice = (float *) malloc(per_slice * ch * sizeof(float));
		for (uint64 done = 0; out && slice && done < nframes; done += per_slice)
		{
			size_t n = nframes - done < per_slice ? (size_t) (nframes - done) : per_slice;
			decode_pcm_into(slice, &p[done * ch * e], n * ch, e, kind, big);
			conv(slice, &out[done * out_ch], n, ch, 0);
		}
		if (slice == NULL)
		{
			wrfprintf(stderr, "In load_sound_aiff_mem(): out of memory\n");
			free(out);
			out = NULL;
		}
		free(slice);
	}
	if (out == NULL)
		return NULL;
	*frames = nframes;
	*channels = out_ch;
	*rate = (int) lrint(L.rate);
	sound_read_note_short(L.declared, nframes, L.rate);
	return out;
}

// The file reader: a long file's header is read from its first bytes, and its
// samples in stripes on every core, each worker reading its own stripe's bytes
// (sound_pcm.h). A short file, or one whose header reaches past the first
// bytes, is read whole into memory and decoded there as it always was.
static float *aiff_file_read(const char *path, size_t *frames, int *channels, int *rate,
	sound_converter_t conv, sound_frame_bytes_t conv_bytes)
{
	*frames = 0;
	enum { HEAD = 1 << 18 };	// bytes read for the header
	FILE *f = fopen_regular(path, NULL);	// a named pipe would hold fopen until a writer came
	struct stat st;
	uint8 *buf = NULL;
	if (f && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && (uint64) st.st_size >= PCM_STRIPED_MIN
		&& parallel_thread_count() > 1)
		buf = (uint8 *) malloc(HEAD);
	size_t got = buf ? fread(buf, 1, HEAD, f) : 0;
	aiff_layout_t L;
	int parsed = buf ? aiff_parse(buf, got, got < HEAD ? got : (uint64) st.st_size, &L) : -1;
	free(buf);
	pcm_source_t src = {};
	if (parsed == 1)
	{
		int out_ch = conv ? conv_bytes(L.ch) / (int) sizeof(float) : L.ch;
		src = {fileno(f), L.start, (size_t) L.frames, L.ch, L.e, L.big, L.kind, conv, out_ch};
	}
	if (parsed != 1 || !pcm_stripes_worth(&src))
	{
		if (f)
			fclose(f);
		if (parsed == 0)
			return NULL;
		// the way of a file held whole, which reports a file that can't be read
		size_t size = 0;
		uint8 *data = (uint8 *) load_raw_file(path, &size);
		if (data == NULL)
			return NULL;
		float *out = aiff_mem_read(data, size, frames, channels, rate, conv, conv_bytes);
		free(data);
		return out;
	}
	int whole = 0;
	float *out = read_pcm_stripes(&src, &whole);
	fclose(f);
	if (out && !whole)
	{
		// a file cut while it is read: held whole, it would have been read
		// as far as it went when it was loaded, here its stripes came short
		wrfprintf(stderr, "In load_sound_aiff_file(): %s could not be read whole\n", path);
		free(out);
		out = NULL;
	}
	if (out == NULL)
		return NULL;
	*frames = src.frames;
	*channels = src.out_ch;
	*rate = (int) lrint(L.rate);
	sound_read_note_short(L.declared, src.frames, L.rate);
	return out;
}

float *load_sound_aiff_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate)
{
	return aiff_mem_read(data, size, frames, channels, rate, NULL, NULL);
}

float *load_sound_aiff_file_converted(const char *path, size_t *frames, int *channels, int *rate, sound_converter_t conv, sound_frame_bytes_t conv_bytes)
{
	return aiff_file_read(path, frames, channels, rate, conv, conv_bytes);
}

float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return aiff_file_read(path, frames, channels, rate, NULL, NULL);
}

int save_sound_aiff_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate)
{
	uint64 d = sound_fl32_data_size(samples, frames, channels, rate, "save_sound_aiff_file");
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
	return write_sound_fl32_file(path, h, sizeof h, samples, frames * channels, 1, "save_sound_aiff_file");
}
