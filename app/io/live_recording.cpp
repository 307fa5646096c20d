// live_recording.cpp: see live_recording.h
#include "app/io/live_recording.h"
#include "app/sound/live_output_ring.h"
#include "app/sound/sound_state.h"
#include "support/general/wrappers.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the WAV data is written as the floats lie in memory");

namespace {

// The header float data takes: "RIFF", an fmt chunk of 18 bytes (cbSize 0), a
// fact chunk with the frames, then "data"; its sizes are patched once the
// recording ends
const int HEADER_SIZE = 58;
const uint64_t MAX_FRAMES = (0xFFFFFFFFULL - (HEADER_SIZE - 8)) / 8;	// what the 32-bit sizes of the header can describe

// What the audio thread shares is in the ring (app/sound/live_output_ring.h)
struct recording_t {
	std::atomic<uint64_t> written;	// frames in the file (written by the main thread)

	// main thread only
	FILE *f;
	char path[4096];
	char tmp[4200];
	int rate;
	int full_reported;
};

recording_t rec;

void wr_le16(uint8_t *p, uint32_t v)
{
	p[0] = v; p[1] = v >> 8;
}

void wr_le32(uint8_t *p, uint32_t v)
{
	p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24;
}

// Stereo 32-bit floats (tag 3) at rate; frames is 0 until the recording ends
void wav_header(uint8_t *h, uint64_t frames, int rate)
{
	uint32_t d = (uint32_t) (frames * 8);
	memcpy(h, "RIFF", 4);
	wr_le32(&h[4], d + HEADER_SIZE - 8);
	memcpy(&h[8], "WAVEfmt ", 8);
	wr_le32(&h[16], 18);
	wr_le16(&h[20], 3);		// IEEE float
	wr_le16(&h[22], 2);		// stereo
	wr_le32(&h[24], rate);
	wr_le32(&h[28], rate * 8);
	wr_le16(&h[32], 8);
	wr_le16(&h[34], 32);
	wr_le16(&h[36], 0);		// cbSize: no extension
	memcpy(&h[38], "fact", 4);
	wr_le32(&h[42], 4);
	wr_le32(&h[46], (uint32_t) frames);
	memcpy(&h[50], "data", 4);
	wr_le32(&h[54], d);
}

// The ring's writer: frames appended to the file, counted even when cut short
int write_frames(const float *stereo, uint64_t frames, void *)
{
	int ok = fwrite(stereo, sizeof(float) * 2, frames, rec.f) == frames;
	rec.written.fetch_add(frames, std::memory_order_relaxed);
	return ok;
}

// Moves what the ring holds into the file; 0 when writing failed
int drain()
{
	uint64_t over = 0;
	int ok = live_output_ring_drain(MAX_FRAMES - rec.written.load(std::memory_order_relaxed), write_frames, NULL, &over);
	if (over)
	{
		if (!rec.full_reported)
			wrfprintf(stderr, "The recording %s reached the 4 GiB a WAV file can hold; the rest isn't kept\n", rec.path);
		rec.full_reported = 1;
	}
	return ok;
}

int finish()
{
	if (rec.f == NULL)
		return 0;
	live_output_ring_close();
	int ok = drain();
	uint8_t h[HEADER_SIZE];
	wav_header(h, rec.written.load(), rec.rate);
	ok = ok && fseek(rec.f, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, rec.f) == sizeof h;
	ok = ok && fflush(rec.f) == 0 && fsync(fileno(rec.f)) == 0;
	ok = (fclose(rec.f) == 0) && ok;
	rec.f = NULL;
	if (ok && rename(rec.tmp, rec.path) != 0)
	{
		wrfprintf(stderr, "The recording could not be renamed to %s: %s\n", rec.path, strerror(errno));
		ok = 0;
	}
	if (!ok)
	{
		wrfprintf(stderr, "The recording %s could not be written whole; nothing was saved\n", rec.path);
		remove(rec.tmp);
	}
	live_output_ring_free();
	return ok;
}

int start(const char *path, int suspend)
{
	if (path == NULL || path[0] == 0)
	{
		wrfprintf(stderr, "save_sound_live(): no file to record into\n");
		return 0;
	}
	if (SOUND_SAMPLERATE < 1 || SOUND_SAMPLERATE > 0x1FFFFFFF)
	{
		wrfprintf(stderr, "save_sound_live(): sample rate %d can't be recorded\n", SOUND_SAMPLERATE);
		return 0;
	}
	if (snprintf(rec.path, sizeof rec.path, "%s", path) >= (int) sizeof rec.path)
	{
		wrfprintf(stderr, "save_sound_live(): the path %.64s... is too long\n", path);
		return 0;
	}
	snprintf(rec.tmp, sizeof rec.tmp, "%s.part", path);
	int have_ring = live_output_ring_alloc();
	rec.f = have_ring ? fopen(rec.tmp, "wb") : NULL;
	uint8_t h[HEADER_SIZE];
	wav_header(h, 0, SOUND_SAMPLERATE);
	if (rec.f == NULL || fwrite(h, 1, sizeof h, rec.f) != sizeof h)
	{
		wrfprintf(stderr, "Can't record into %s: %s\n", rec.tmp, have_ring ? strerror(errno) : "not enough memory");
		if (rec.f)
		{
			fclose(rec.f);
			remove(rec.tmp);
		}
		rec.f = NULL;
		live_output_ring_free();
		return 0;
	}
	rec.rate = SOUND_SAMPLERATE;
	rec.full_reported = 0;
	rec.written.store(0);
	live_output_ring_open(suspend);
	return 1;
}

}	// namespace

int save_sound_live(const char *path, int suspend, int action)
{
	if (action == 1)
	{
		if (rec.f)
			finish();
		return start(path, suspend);
	}
	if (action == -1)
		return finish();
	if (rec.f == NULL)
		return 0;
	live_output_ring_suspend(suspend);
	if (!drain())
	{
		wrfprintf(stderr, "Writing the recording %s failed; it stops here\n", rec.tmp);
		live_output_ring_close();
		fclose(rec.f);
		rec.f = NULL;
		remove(rec.tmp);
		live_output_ring_free();
		return 0;
	}
	return 1;
}

int live_recording_active()
{
	return rec.f != NULL;
}

uint64_t live_recording_frames()
{
	return rec.written.load(std::memory_order_relaxed);
}

uint64_t live_recording_dropped()
{
	return live_output_ring_dropped();
}
