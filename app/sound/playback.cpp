// playback.cpp: playing the stored sound blocks, the audio callback's buffer, and
// the output limiter it ends with.
#include "app/sound/playback.h"
#include "app/sound/late_buffers.h"
#include "app/sound/live_output_ring.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/sound_flags.h"
#include "app/spectral/bmsq_kernel.h"
#include "support/general/time.h"
#include "support/math/dsp.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstring>

play_key_slots_t play_keys;
limiter_state_t out_limiter = {};
callback_load_t callback_load;

float stored_sound_factor(float norm)
{
	return sound_flags.unnormalised_on.load(std::memory_order_relaxed) ? 1.f / BMSQ_TAP_SUM : norm;
}

void play_blocks(sound_state_t *s, float *out, int frames, playback_keys_t *k)
{
	int len = s->length;
	int pos = s->play_pos.load(std::memory_order_relaxed);
	// Ran off an end: stop. Off the start too (played backwards past sample
	// 0 without Loop): only rewound, every buffer would play sample 0 once
	// and stop again while the reverse key is held, and the sound would
	// never stop playing. The play button shows the stop from paused
	// (update_state_texts): the audio thread does not draw the panel.
	if ((pos >= len || pos < 0) && s->paused.load(std::memory_order_relaxed) == 0)
		s->paused.store(1, std::memory_order_relaxed);
	if (pos >= len || pos < 0)
		pos = 0;
	if (s->paused.load(std::memory_order_relaxed) != 0 || s->blocks == NULL)
	{
		s->play_pos.store(pos, std::memory_order_relaxed);
		return;
	}

	float g = stored_sound_factor(s->norm) * s->gain;
	int loop = k->loop_on || k->loop_held;
	for (int i = 0; i < frames; i++)
	{
		if (pos < 0 || pos >= len)
			break;
		const float *b = s->blocks[pos / SOUND_BLOCK_SIZE];
		float v = b ? b[pos % SOUND_BLOCK_SIZE] * g : 0.f;
		out[2 * i] += v;
		out[2 * i + 1] += v;

		if (loop && k->play_backwards == 0 && pos + 1 >= len)
		{
			pos = 0;
			if (k->pause_after_loop_on)
			{
				s->paused.store(1, std::memory_order_relaxed);
				break;
			}
			// the next frame plays sample 0: stepping on to 1 here would drop
			// a sample at every turn of the loop, a click and a loop one
			// sample short
			continue;
		}

		if (k->loop_held)
		{
			if (k->play_backwards == 1 && pos + 1 >= len)
				k->play_backwards = -1;
			if (k->play_backwards == -1)
			{
				// turn at the start before stepping past it, so the
				// bounce never leaves the sound
				if (pos <= 0)
					k->play_backwards = 1;
				else
					pos -= 2;
			}
		}
		else if (k->play_backwards)
		{
			pos -= 2;
			// Only once past sample 0 (pos -2, then +1 below) on from the
			// last one: turning at pos <= 0 would skip samples 1 and 0 at
			// every turn of a backward loop
			if (k->loop_on && pos < -1)
				pos += len;
		}
		pos += 1;
	}
	s->play_pos.store(pos, std::memory_order_relaxed);
}

int stream_sound(sound_state_t *s, float *out, int frames)
{
	if (s == NULL || out == NULL || frames <= 0)
		return 0;
	// never wait on the audio thread: a held lock means silence for one buffer
	if (!ks_mutex_trylock(&s->stream_mutex))
		return 0;
	const auto rx = std::memory_order_relaxed;
	playback_keys_t k = {};
	k.loop_on = sound_flags.loop_on.load(rx);
	k.loop_held = play_keys.loop_held.load(rx);
	k.pause_after_loop_on = play_keys.pause_after_loop_on.load(rx);
	k.play_backwards = play_keys.play_backwards.load(rx);
	k.cursor_seek_held = play_keys.cursor_seek_held.load(rx);
	k.cursor_jump = play_keys.cursor_jump.load(rx);
	k.current_x = play_keys.current_x.load(rx);
	const playback_keys_t was = k;

	const synthesis_mode_t mode = sound_flags.synthesis.load(rx);
	if (mode.live_on && !mode.lossless_mode)
		play_live(s, out, frames, &k);
	else
		play_blocks(s, out, frames, &k);

	// hand back what this buffer changed, unless the main loop changed it meanwhile
	int expected = was.play_backwards;
	if (k.play_backwards != was.play_backwards)
		play_keys.play_backwards.compare_exchange_strong(expected, k.play_backwards, rx);
	expected = 1;
	if (was.cursor_jump && !k.cursor_jump)
		play_keys.cursor_jump.compare_exchange_strong(expected, 0, rx);
	ks_mutex_unlock(&s->stream_mutex);
	return 1;
}

int buffer_silent(const float *buf, int bytes)
{
	// every value the same bits as the first, which is a zero
	return buf && bytes >= (int) sizeof(float) && buf[0] == 0.f && memcmp(buf, buf + 1, (size_t) bytes - sizeof(float)) == 0;
}

void audio_callback(sound_state_t *s, float *stream, int bytes)
{
	if (stream == NULL || bytes <= 0)
		return;
	memset(stream, 0, (size_t) bytes);
	int frames = bytes / (int) (2 * sizeof(float));
	if (s == NULL || frames <= 0)
		return;
	// every buffer is timed for the late-buffer count: the device needs a
	// paused document's silence as much as a sound
	double t0 = get_time_hr();
	const int timed = callback_load.on.load(std::memory_order_relaxed) && s->paused.load(std::memory_order_relaxed) == 0;
	stream_sound(s, stream, frames);
	// silence with no peak held passes the limiter unchanged: a paused
	// document's buffers then cost the clearing and one comparison
	if (!(out_limiter.peak <= out_limiter.threshold) || !buffer_silent(stream, bytes))
		smooth_limiter(stream, 2, frames, &out_limiter, SOUND_SAMPLERATE);
	live_output_ring_push(stream, frames);	// what the listener hears, when it is being recorded
	if (SOUND_SAMPLERATE <= 0)
		return;
	double t1 = get_time_hr(), period = (double) frames / SOUND_SAMPLERATE;
	late_buffers_note(&audio_late, t0, t1, period);
	if (timed)
	{
		// only buffers that play count here: a paused callback costs nothing
		const auto rx = std::memory_order_relaxed;
		double busy = t1 - t0;
		callback_load.buffers.store(callback_load.buffers.load(rx) + 1, rx);
		callback_load.busy_s.store(callback_load.busy_s.load(rx) + busy, rx);
		callback_load.period_s.store(callback_load.period_s.load(rx) + period, rx);
		if (busy / period > callback_load.longest_share.load(rx))
			callback_load.longest_share.store(busy / period, rx);
	}
}

void out_limiter_load_prefs(pref_file_t *pf)
{
	limiter_load_prefs(&out_limiter, pf);
}

// The ranges of the Volume limiter window's knobs, as its layout lines
// (app/gui/dialogs/dialog_audio.cpp) give them: dB, seconds
static const double THRESHOLD_MIN = -30., THRESHOLD_MAX = 12., DURATION_MIN = 0.1, DURATION_MAX = 10.;

static double keep_or_clamp(double v, double in_force, double lo, double hi)
{
	if (!std::isfinite(v))
		return in_force;
	return v < lo ? lo : v > hi ? hi : v;
}

void limiter_set_settings(sound_state_t *s, int on, double threshold_db, double sustain, double release)
{
	limiter_state_t *lim = &out_limiter;
	threshold_db = keep_or_clamp(threshold_db, lim->threshold_db, THRESHOLD_MIN, THRESHOLD_MAX);
	sustain = keep_or_clamp(sustain, lim->sustain, DURATION_MIN, DURATION_MAX);
	release = keep_or_clamp(release, lim->release, DURATION_MIN, DURATION_MAX);
	double threshold = db_to_vol(threshold_db);
	// SDL's device lock is held around each callback: the settings change between two buffers
	int locked = s && s->device > 0;
	if (locked)
		SDL_LockAudioDevice((SDL_AudioDeviceID) s->device);
	lim->initialised = 1;
	lim->on = on != 0;
	lim->threshold_db = threshold_db;
	lim->threshold = threshold;
	lim->sustain = sustain;
	lim->release = release;
	if (locked)
		SDL_UnlockAudioDevice((SDL_AudioDeviceID) s->device);
}
