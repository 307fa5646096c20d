// audio_device.h: the sound state's creation and the SDL audio output device.
// The program plays through one SDL output device in 32-bit float stereo at
// SOUND_SAMPLERATE; SDL's audio thread pulls SOUND_BUFFERLEN frames at a time
// through audio_callback (app/sound/playback.h).
//
//	sound_init(&snd, &img);		// main thread, once: state, limiter, device running
//	close_sdl_audio(&snd);		// before audio_format_set(rate, buffer)
//	init_sdl_audio(&snd);		// reopen with the preferences; unpause it yourself
//
// The driver is the first of SDL's drivers whose name contains the text of
// "Audio output:Preferred driver" (case-insensitive), the device likewise from
// "Audio output:Preferred device". SDL_AUDIODRIVER, when set, comes before the
// preference. A driver that doesn't start, or whose device won't open, gives way
// to the next of: the preferred driver, SDL's own choice, then every other driver
// SDL has. The "disk" driver, which writes the output to a file, is only used when
// asked for by name. A device that can't be opened at all is reported with SDL's
// reason and leaves the preferences as they were.
#pragma once
#include "app/sound/sound_state.h"
#include <atomic>
#include <cstdint>

struct pref_file_t;
struct SDL_AudioSpec;

// The format the output opens with, owned by audio_device.cpp: the preferences
// (audio_load_prefs), the device (the buffer length it grants) and the Audio
// output window (audio_format_set, audio_format_restore) change it, with the
// device closed. SOUND_SAMPLERATE is declared in sound_state.h.
struct audio_format_t {
	int rate;	// Hz: SOUND_SAMPLERATE
	int buffer;	// frames per callback buffer: SOUND_BUFFERLEN
};
extern const int &SOUND_BUFFERLEN;	// frames per callback buffer: the preference, then what the device grants
// Both for the next opening, each clamped to the range below
void audio_format_set(int rate, int buffer);
// Puts back a format as it was read before, unchecked: the way back to what ran
void audio_format_restore(audio_format_t saved);
// Buffers the output device has pulled since it was last opened (audio thread
// writes, anyone reads): a device that stopped pulling shows here.
extern std::atomic<int64_t> audio_buffers_pulled;

// What the audio thread was granted when it raised itself at its first buffer
// (audio_thread_raise): AUDIO_PRIORITY_NONE before any buffer or when the
// system refused both levels (audio thread writes, anyone reads)
enum { AUDIO_PRIORITY_NONE = 0, AUDIO_PRIORITY_HIGH = 1, AUDIO_PRIORITY_TIME_CRITICAL = 2 };
extern std::atomic<int> audio_thread_priority;

enum {
	AUDIO_RATE_MIN = 8000, AUDIO_RATE_MAX = 384000,		// Hz
	AUDIO_BUFFER_MIN = 200, AUDIO_BUFFER_MAX = 32768,	// frames; SDL counts them in 16 bits
	AUDIO_MAX_DRIVERS = 64,				// drivers tried at most when opening
	AUDIO_MAX_DEVICES = 256,			// output devices looked through for the preferred name
	AUDIO_RT_PRIORITY = 20,				// real-time priority set directly: rtkit's usual ceiling, under the system's own threads
};

// Creates the sound state (sound_state_init: the defaults a new document has, with
// an empty block table and the worker slots), reads the limiter and audio
// settings from pref_def (a bad audio value is told by audio_load_prefs, which
// config_load runs first, not here) and starts the output: the callback runs from its return on
// (silent while there is no sound). Without a working device everything else is
// still set up and s->device is -1.
void sound_init(sound_state_t *s, image_state_t *img);

// Chooses the driver and the device from pref_def and opens the output for s,
// paused. Sets s->device (-1 when nothing opened), SOUND_BUFFERLEN and, on success,
// the preference "Audio output:Buffer length". Returns 1 when a device is open.
int init_sdl_audio(sound_state_t *s);
// The opening itself: tries the drivers of order in turn (NULL: SDL's own
// choice) until one starts and opens the preferred device. Same results.
int audio_open_output(sound_state_t *s, const char *const *order, int n);
void close_sdl_audio(sound_state_t *s);	// stops the callback and closes the device; s->device = -1

// On the calling thread: the highest priority SDL can get from the system
// (real-time where the hints set at opening allow it, through rtkit where
// that runs, else a high one), or else the process itself may set (round-robin
// real time at AUDIO_RT_PRIORITY, capped by RLIMIT_RTPRIO; else the lowest
// nice value RLIMIT_NICE allows), and the mark that keeps
// ks_thread_set_priority_low from ever lowering it. Returns the level granted
// and stores it in audio_thread_priority. The callback calls it once per thread.
// A thread on real time that runs past the process's real-time CPU cap
// (RLIMIT_RTTIME, which SDL's request to rtkit sets) is taken off real time
// when SIGXCPU comes, instead of the signal ending the program.
int audio_thread_raise();
// The SDL hints the output is opened with: the audio thread's time-critical
// priority may be real-time, unless the environment says otherwise
void audio_priority_hints();

// One line for each of frequency, format, channels, buffer frames, callback and
// user data that the device granted differently from the request (the buffer
// line is no error: the granted length is used)
void audio_print_mismatches(const SDL_AudioSpec *want, const SDL_AudioSpec *have);

// Reads "Audio output:Sample rate" and "Audio output:Buffer length" into
// SOUND_SAMPLERATE and SOUND_BUFFERLEN; a value out of range is reported and
// replaced (0 or no number: the default; else clamped), the file left as it was.
void audio_load_prefs(pref_file_t *pf);

// Name matching, kept apart from SDL so it can be checked on any list.
// The first of names containing text without regard to case (an empty text
// matches the first), -1 when none does or text is NULL.
int audio_name_match(const char *const *names, int count, const char *text);
// The default driver: the first not named "wasapi", 0 when all are; -1 for no drivers.
int audio_default_driver(const char *const *names, int count);
// The order in which drivers are tried: fills out (out_size entries at most) and
// returns the count. A NULL entry is SDL's own choice, which follows SDL_AUDIODRIVER.
// env is SDL_AUDIODRIVER's text or NULL, pref the preferred driver text.
int audio_driver_order(const char *env, const char *pref, const char *const *names, int count, const char **out, int out_size);
