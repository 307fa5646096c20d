#include "app/io/sound_flac.h"
#include "app/io/sound_pcm.h"
#include "app/io/sound_read_note.h"
#include "support/general/wrappers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <FLAC/stream_decoder.h>	// Debian has no dr_flac (see sound_flac.h)

// The stream in memory and the samples decoded so far
struct flac_mem_t
{
	const uint8 *data;
	size_t size, pos;
	float *out;
	size_t frames, alloc;	// frames decoded, frames allocated
	int channels, bps, failed;
	uint32 rate;		// the first frame's; every frame must have it
	uint32 new_rate;	// the rate a later frame changed to (the stream is refused); 0 when none did
	uint64 declared;	// total frames the stream information states; 0 when unknown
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
	// a stream whose rate changes midway would play its later part at the wrong
	// speed and pitch if its samples were taken at the first rate
	if (fr->header.sample_rate != m->rate)
	{
		m->new_rate = fr->header.sample_rate;
		m->failed = 1;
		return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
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

static void flac_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *md, void *ud)
{
	if (md->type == FLAC__METADATA_TYPE_STREAMINFO)
		((flac_mem_t *) ud)->declared = md->data.stream_info.total_samples;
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
		flac_write, flac_metadata, flac_error, &m) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
	if (ok)
		ok = FLAC__stream_decoder_process_until_end_of_stream(d);
	FLAC__stream_decoder_delete(d);
	if (m.new_rate)
	{
		wrfprintf(stderr, "In load_sound_flac_mem(): the sample rate changes from %u Hz to %u Hz after %.3f s; a stream whose rate changes is not read\n",
			m.rate, m.new_rate, (double) m.frames / m.rate);
		free(m.out);
		return NULL;
	}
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
	sound_read_note_short(m.declared, m.frames, m.rate);
	return p ? p : m.out;
}

float *load_sound_flac_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return load_sound_file_with(path, frames, channels, rate, load_sound_flac_mem);
}
