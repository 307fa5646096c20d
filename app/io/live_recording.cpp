// live_recording.cpp: see live_recording.h
#include "app/io/live_recording.h"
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

enum { RING_FRAMES = 1 << 20 };		// about 24 s at 44100 Hz: the main loop drains it many times a second
const uint64_t MAX_FRAMES = (0xFFFFFFFFULL - 36) / 8;	// what the 32-bit sizes of the header can describe

struct recording_t {
	// shared with the audio thread
	float *ring;			// RING_FRAMES stereo frames; written by push, read by the drain
	std::atomic<uint64_t> head;	// frames pushed (written by the audio thread)
	std::atomic<uint64_t> tail;	// frames drained (written by the main thread)
	std::atomic<int> active;	// the ring may be written
	std::atomic<int> suspended;
	std::atomic<int> in_push;	// audio threads inside live_recording_push
	std::atomic<uint64_t> dropped;
	std::atomic<uint64_t> written;	// frames in the file

	// main thread only
	FILE *f;
	char path[4096];
	char tmp[4200];
	int rate;
	int full_reported;
};

recording_t rec;

void wr_le32(uint8_t *p, uint32_t v)
{
	p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24;
}

void wav_header(uint8_t *h, uint64_t frames, int rate)
{
	uint32_t d = (uint32_t) (frames * 8);
	memcpy(h, "RIFF", 4);
	wr_le32(&h[4], d + 36);
	memcpy(&h[8], "WAVEfmt ", 8);
	wr_le32(&h[16], 16);
	h[20] = 3; h[21] = 0;		// IEEE float
	h[22] = 2; h[23] = 0;		// stereo
	wr_le32(&h[24], rate);
	wr_le32(&h[28], rate * 8);
	h[32] = 8; h[33] = 0;
	h[34] = 32; h[35] = 0;
	memcpy(&h[36], "data", 4);
	wr_le32(&h[40], d);
}

// Moves what the ring holds into the file; 0 when writing failed
int drain()
{
	uint64_t t = rec.tail.load(std::memory_order_relaxed);
	const uint64_t h = rec.head.load(std::memory_order_acquire);
	uint64_t keep = h - t, room = MAX_FRAMES - rec.written.load(std::memory_order_relaxed);
	if (keep > room)
	{
		if (!rec.full_reported)
			wrfprintf(stderr, "The recording %s reached the 4 GiB a WAV file can hold; the rest isn't kept\n", rec.path);
		rec.full_reported = 1;
		rec.dropped.fetch_add(keep - room);
		keep = room;
	}
	int ok = 1;
	while (keep && ok)
	{
		uint64_t at = t % RING_FRAMES;
		uint64_t n = keep < RING_FRAMES - at ? keep : RING_FRAMES - at;
		ok = fwrite(&rec.ring[at * 2], sizeof(float) * 2, n, rec.f) == n;
		rec.written.fetch_add(n, std::memory_order_relaxed);
		t += n;
		keep -= n;
	}
	// what was beyond the file's room is let go with the rest
	rec.tail.store(h, std::memory_order_release);
	return ok;
}

// Stops the audio thread from touching the ring and waits until it has left it
void stop_pushing()
{
	rec.active.store(0);
	while (rec.in_push.load())
		usleep(100);
}

int finish()
{
	if (rec.f == NULL)
		return 0;
	stop_pushing();
	int ok = drain();
	uint8_t h[44];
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
	free(rec.ring);
	rec.ring = NULL;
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
	rec.ring = (float *) malloc(sizeof(float) * 2 * RING_FRAMES);
	rec.f = rec.ring ? fopen(rec.tmp, "wb") : NULL;
	uint8_t h[44];
	wav_header(h, 0, SOUND_SAMPLERATE);
	if (rec.f == NULL || fwrite(h, 1, sizeof h, rec.f) != sizeof h)
	{
		wrfprintf(stderr, "Can't record into %s: %s\n", rec.tmp, rec.ring ? strerror(errno) : "not enough memory");
		if (rec.f)
		{
			fclose(rec.f);
			remove(rec.tmp);
		}
		rec.f = NULL;
		free(rec.ring);
		rec.ring = NULL;
		return 0;
	}
	rec.rate = SOUND_SAMPLERATE;
	rec.full_reported = 0;
	rec.head.store(0);
	rec.tail.store(0);
	rec.dropped.store(0);
	rec.written.store(0);
	rec.suspended.store(suspend ? 1 : 0);
	rec.active.store(1);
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
	rec.suspended.store(suspend ? 1 : 0);
	if (!drain())
	{
		wrfprintf(stderr, "Writing the recording %s failed; it stops here\n", rec.tmp);
		stop_pushing();
		fclose(rec.f);
		rec.f = NULL;
		remove(rec.tmp);
		free(rec.ring);
		rec.ring = NULL;
		return 0;
	}
	return 1;
}

void live_recording_push(const float *stereo, int frames)
{
	if (stereo == NULL || frames <= 0)
		return;
	rec.in_push.fetch_add(1);
	if (rec.active.load() && !rec.suspended.load(std::memory_order_relaxed))
	{
		uint64_t h = rec.head.load(std::memory_order_relaxed);
		uint64_t t = rec.tail.load(std::memory_order_acquire);
		uint64_t n = RING_FRAMES - (h - t);
		if (n > (uint64_t) frames)
			n = frames;
		rec.dropped.fetch_add(frames - n, std::memory_order_relaxed);
		for (uint64_t done = 0; done < n; )
		{
			uint64_t at = (h + done) % RING_FRAMES;
			uint64_t k = n - done;
			if (k > RING_FRAMES - at)
				k = RING_FRAMES - at;
			memcpy(&rec.ring[at * 2], &stereo[done * 2], sizeof(float) * 2 * k);
			done += k;
		}
		rec.head.store(h + n, std::memory_order_release);
	}
	rec.in_push.fetch_sub(1);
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
	return rec.dropped.load(std::memory_order_relaxed);
}
