#include "app/io/sound_mp3.h"
#include "app/io/sound_read_note.h"
#include "support/general/wrappers.h"
#include "support/fileio/open.h"

#include <cstdlib>
#include <cstring>

#include <mpg123.h>	// Debian has no minimp3 (see sound_mp3.h)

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
	// the frame count of a Xing or Info header (and so the length) is the file's
	// word for how long it is; without one the length is only an estimate
	off_t declared = mpg123_length(mh);
	long accurate = 0;
	double unused;
	if (mpg123_getstate(mh, MPG123_ACCURATE, &accurate, &unused) != MPG123_OK)
		accurate = 0;
	mpg123_delete(mh);
	if (count > 0 && r >= 1 && accurate == 1 && declared > 0)
		sound_read_note_short((uint64) declared, count, r);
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
	return load_full_mp3_fullarg(path, frames, channels, rate, sound_bytes_per_frame_of_mode(mode), sound_converter_of_mode(mode));
}
