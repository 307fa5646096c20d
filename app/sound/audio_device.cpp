// audio_device.cpp: the sound state's creation and the SDL audio output device.
#include "app/sound/audio_device.h"
#include "app/sound/late_buffers.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/playback.h"
#include "app/sound/limiter.h"
#include "app/sound/sound_blocks.h"
#include "app/spectral/bmsq_kernel.h"
#include "support/general/threading.h"
#include "support/general/wrappers.h"
#include "support/platform/platform_linux.h"
#include "support/fileio/prefs.h"
#include "support/text/string.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

// The output's format, owned here: the preferences and the device set it, the
// Audio output window through audio_format_set and audio_format_restore. The
// main thread writes it while the device is closed; the audio thread reads it.
static audio_format_t format = {44100, 1024};
const int &SOUND_SAMPLERATE = format.rate;
const int &SOUND_BUFFERLEN = format.buffer;
std::atomic<int64_t> audio_buffers_pulled{0};

static const char *const KEY_DRIVER = "Audio output:Preferred driver";
static const char *const KEY_DEVICE = "Audio output:Preferred device";
static const char *const KEY_BUFFER = "Audio output:Buffer length";
static const char *const KEY_RATE = "Audio output:Sample rate";

int audio_name_match(const char *const *names, int count, const char *text)
{
	if (names == NULL || text == NULL)
		return -1;
	for (int i = 0; i < count; i++)
		if (names[i] && strstr_i(names[i], text))
			return i;
	return -1;
}

int audio_default_driver(const char *const *names, int count)
{
	if (names == NULL || count <= 0)
		return -1;
	for (int i = 0; i < count; i++)
		if (names[i] && strcmp(names[i], "wasapi") != 0)
			return i;
	return 0;
}

static int same_driver(const char *a, const char *b)
{
	if (a == NULL || b == NULL)
		return a == b;
	return strcmp(a, b) == 0;
}

int audio_driver_order(const char *env, const char *pref, const char *const *names, int count, const char **out, int out_size)
{
	int n = 0;
	auto add = [&](const char *name) {
		for (int i = 0; i < n; i++)
			if (same_driver(out[i], name))
				return;
		if (n < out_size)
			out[n++] = name;
	};
	int env_set = env && env[0];
	if (names == NULL)
		count = 0;

	// SDL_AUDIODRIVER, when set, goes ahead of the preferred driver: it is how
	// one run is given another driver without touching the preferences (the
	// tests and a headless session use "dummy" or "disk"), and SDL's own choice
	// (NULL) reads it, several names included. After the preferred driver come
	// the others, so that a preferred driver that will not start (a sound
	// server not running) leaves the program with sound rather than none.
	if (env_set)
		add(NULL);
	int p = audio_name_match(names, count, pref);
	if (p < 0)
		p = audio_default_driver(names, count);
	if (p >= 0 && names[p])
		add(names[p]);
	if (!env_set)
		add(NULL);
	// then whatever starts, except the driver that writes the output to a file
	for (int i = 0; i < count; i++)
		if (names[i] && strcmp(names[i], "disk") != 0)
			add(names[i]);
	return n;
}

// The value to use for v; with report, a line saying why it isn't v
static int clamp_pref(double v, double def, int lo, int hi, const char *key, const char *unit, int report)
{
	if (!std::isfinite(v) || v <= 0.)
	{
		if (report)
			wrfprintf(stderr, "%s: %g%s can't be used, using %g%s\n", key, v, unit, def, unit);
		return (int) def;
	}
	double c = v < lo ? lo : v > hi ? hi : v;
	if (c != v && report)
		wrfprintf(stderr, "%s: %g%s is out of range (%d to %d), using %g%s\n", key, v, unit, lo, hi, c, unit);
	return (int) lrint(c);
}

static void read_audio_prefs(pref_file_t *pf, int report)
{
	double rate = pref_get_double(pf, KEY_RATE, " Hz", 44100.);
	format.rate = clamp_pref(rate, 44100., AUDIO_RATE_MIN, AUDIO_RATE_MAX, KEY_RATE, " Hz", report);
	double len = pref_get_double(pf, KEY_BUFFER, " samples", 1024.);
	format.buffer = clamp_pref(len, 1024., AUDIO_BUFFER_MIN, AUDIO_BUFFER_MAX, KEY_BUFFER, " samples", report);
}

void audio_load_prefs(pref_file_t *pf)
{
	read_audio_prefs(pf, 1);
}

void audio_format_set(int rate, int buffer)
{
	format.rate = rate < AUDIO_RATE_MIN ? AUDIO_RATE_MIN : rate > AUDIO_RATE_MAX ? AUDIO_RATE_MAX : rate;
	format.buffer = buffer < AUDIO_BUFFER_MIN ? AUDIO_BUFFER_MIN : buffer > AUDIO_BUFFER_MAX ? AUDIO_BUFFER_MAX : buffer;
}

void audio_format_restore(audio_format_t saved)
{
	format = saved;
}

std::atomic<int> audio_thread_priority{AUDIO_PRIORITY_NONE};

// RLIMIT_RTTIME as the process had it before SDL's first request for real
// time. SDL asks rtkit, and first caps the process's real-time CPU time
// between blocking calls at what rtkit allows (100 ms, 200 ms hard), also
// where rtkit doesn't run and the request fails. A thread put on real time
// under that cap is sent SIGXCPU, which would end the program, as soon as one
// stretch of its work runs longer (a disk device catching up on a loaded
// machine did): the cap is lifted again where the process may, and else
// on_rt_time_exceeded takes the thread off real time. Saved once, before SDL
// starts the first device's thread; written before any audio thread reads it.
static struct rlimit rt_time_before;
static std::atomic<int> rt_time_saved{0};

void audio_priority_hints()
{
	if (!rt_time_saved.load() && getrlimit(RLIMIT_RTTIME, &rt_time_before) == 0)
		rt_time_saved = 1;
	// SDL_SetHint's normal priority leaves a variable set in the environment in force
	SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
	SDL_SetHint(SDL_HINT_THREAD_PRIORITY_POLICY, "rr");
}

// 1 when RLIMIT_RTTIME is what it was before SDL's requests, put back where
// it differs and the process may raise it (CAP_SYS_RESOURCE); 0 when not known
static int rt_time_limit_back()
{
	struct rlimit now;
	if (!rt_time_saved.load() || getrlimit(RLIMIT_RTTIME, &now) != 0)
		return 0;
	if (now.rlim_cur == rt_time_before.rlim_cur && now.rlim_max == rt_time_before.rlim_max)
		return 1;
	return setrlimit(RLIMIT_RTTIME, &rt_time_before) == 0;
}

// The calling thread on round-robin real-time scheduling at AUDIO_RT_PRIORITY,
// or the highest RLIMIT_RTPRIO allows when that is lower; 1 when it took
static int raise_realtime_directly()
{
	int top = sched_get_priority_max(SCHED_RR);
	int want = AUDIO_RT_PRIORITY < top ? AUDIO_RT_PRIORITY : top;
	struct rlimit rl;
	int cap = getrlimit(RLIMIT_RTPRIO, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? (int) rl.rlim_cur : want;
	for (int prio : {want, cap < want ? cap : 0})
	{
		if (prio <= 0)
			continue;
		struct sched_param sp = {};
		sp.sched_priority = prio;
		// reset on fork: nothing the thread starts inherits real time
		if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &sp) == 0)
			return 1;
	}
	return 0;
}

// The calling thread's nice value as low as RLIMIT_NICE (or the privilege to
// change it) allows, down to -20; 1 when it went below 0
static int raise_nice_directly()
{
	pid_t tid = (pid_t) syscall(SYS_gettid);
	struct rlimit rl;
	int floor = getrlimit(RLIMIT_NICE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 40 ? 20 - (int) rl.rlim_cur : -20;
	for (int n : {-20, floor})
		if (n < 0 && setpriority(PRIO_PROCESS, (id_t) tid, n) == 0)
			return 1;
	return 0;
}

// The audio thread that put itself on real time last (a reopened device
// has a new one), 0 for none
static std::atomic<pid_t> rt_audio_tid{0};

// SIGXCPU: a thread on real time ran past RLIMIT_RTTIME's soft cap without
// blocking; at the hard cap the kernel kills the process, the user's work
// with it. The kernel sends the signal to the process, so any thread may run
// this: the audio thread leaves real time, by its id, and takes the nice
// level the process may give it (system calls only, in a signal's frame).
static void on_rt_time_exceeded(int)
{
	const int saved_errno = errno;	// the interrupted code's, whatever fails here
	pid_t tid = rt_audio_tid.exchange(0);
	struct sched_param sp = {};
	if (tid != 0 && sched_setscheduler(tid, SCHED_OTHER, &sp) == 0)
	{
		int nice_set = setpriority(PRIO_PROCESS, (id_t) tid, -20) == 0;
		audio_thread_priority.store(nice_set ? AUDIO_PRIORITY_HIGH : AUDIO_PRIORITY_NONE, std::memory_order_relaxed);
	}
	errno = saved_errno;
}

// The handler above, once, unless the process already handles SIGXCPU
static void catch_rt_time_exceeded()
{
	static std::atomic<int> set{0};
	if (set.exchange(1))
		return;
	struct sigaction old, sa = {};
	if (sigaction(SIGXCPU, NULL, &old) != 0 || old.sa_handler != SIG_DFL)
		return;
	sa.sa_handler = on_rt_time_exceeded;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	sigaction(SIGXCPU, &sa, NULL);
}

int audio_thread_raise()
{
	ks_thread_mark_time_critical();
	int level = AUDIO_PRIORITY_NONE;
	// SDL goes through rtkit for real time, and the "rr" policy hint sends
	// the high level there too: where rtkit doesn't run both fail, though the
	// process may be allowed to set its threads' scheduling itself
	// (CAP_SYS_NICE, RLIMIT_RTPRIO, RLIMIT_NICE), which is tried next.
	int by_sdl = 0;
	if (SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0)
		level = AUDIO_PRIORITY_TIME_CRITICAL, by_sdl = 1;
	else if (raise_realtime_directly())
		level = AUDIO_PRIORITY_TIME_CRITICAL;
	else if (SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0)
		level = AUDIO_PRIORITY_HIGH, by_sdl = 1;
	else if (raise_nice_directly())
		level = AUDIO_PRIORITY_HIGH;
	// what a failed request capped is put back where the process may; where
	// it may not, a thread that runs past the cap leaves real time
	if (!by_sdl)
		rt_time_limit_back();
	if (level == AUDIO_PRIORITY_TIME_CRITICAL)
	{
		rt_audio_tid.store((pid_t) syscall(SYS_gettid));
		catch_rt_time_exceeded();
	}
	audio_thread_priority.store(level, std::memory_order_relaxed);
	return level;
}

// Set on the audio thread at its first buffer; a reopened device has a new thread
static thread_local int audio_thread_raised;

// SDL's side of the callback: the buffer is float32 stereo, as opened
static void sdl_audio_callback(void *userdata, Uint8 *stream, int len)
{
	// Once per thread, before anything else: the request may go through
	// D-Bus to rtkit, the one system call of the thread's life that may wait
	if (!audio_thread_raised)
	{
		audio_thread_raised = 1;
		audio_thread_raise();
	}
	audio_buffers_pulled.fetch_add(1, std::memory_order_relaxed);
	audio_callback((sound_state_t *) userdata, (float *) stream, len);
}

void close_sdl_audio(sound_state_t *s)
{
	if (s->device > 0)
		SDL_CloseAudioDevice((SDL_AudioDeviceID) s->device);	// returns once the callback has stopped
	s->device = -1;
}

// Copies a preference text, which points into the preference lines only until
// the next change of the file
static void copy_text(char *dst, size_t size, const char *src)
{
	snprintf(dst, size, "%s", src ? src : "");
}

void audio_print_mismatches(const SDL_AudioSpec *want, const SDL_AudioSpec *have)
{
	if (have->freq != want->freq)
		wrfprintf(stderr, "Error: sdlaudioformat.freq\t> wanted : %6d\tobtained : %6d\n", want->freq, have->freq);
	if (have->format != want->format)
		wrfprintf(stderr, "Error: sdlaudioformat.format\t> wanted : %6x\tobtained : %6x\n", want->format, have->format);
	if (have->channels != want->channels)
		wrfprintf(stderr, "Error: sdlaudioformat.channels\t> wanted : %6d\tobtained : %6d\n", want->channels, have->channels);
	if (have->samples != want->samples)
		wrfprintf(stderr, "sdlaudioformat.samples\t> wanted : %6d\tobtained : %6d\n", want->samples, have->samples);
	if (have->callback != want->callback)
		wrfprintf(stderr, "Error: sdlaudioformat.callback\t> wanted : %6x\tobtained : %6x\n",
			(unsigned) (uintptr_t) want->callback, (unsigned) (uintptr_t) have->callback);
	if (have->userdata != want->userdata)
		wrfprintf(stderr, "Error: sdlaudioformat.userdata\t> wanted : %6x\tobtained : %6x\n",
			(unsigned) (uintptr_t) want->userdata, (unsigned) (uintptr_t) have->userdata);
}

// Opens the preferred output device of the running driver (the default device
// when the driver lists none, or when the named one won't open). 0 on failure.
static SDL_AudioDeviceID open_preferred_device(const SDL_AudioSpec *want, SDL_AudioSpec *have, char *dev_used, size_t dev_size)
{
	int count = SDL_GetNumAudioDevices(0);
	const char *def = count > 0 ? SDL_GetAudioDeviceName(0, 0) : "";
	char pref[256];
	copy_text(pref, sizeof pref, pref_get_string(&pref_def, KEY_DEVICE, def ? def : ""));

	const char *names[AUDIO_MAX_DEVICES];
	if (count > AUDIO_MAX_DEVICES)
		count = AUDIO_MAX_DEVICES;
	for (int i = 0; i < count; i++)
		names[i] = SDL_GetAudioDeviceName(i, 0);
	const char *name = NULL;	// no names: the default device
	if (count > 0)
	{
		int d = audio_name_match(names, count, pref);
		name = names[d < 0 ? 0 : d];
	}
	copy_text(dev_used, dev_size, name ? name : "default");

	SDL_zerop(have);
	SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, want, have, 0);
	if (id == 0 && name)
	{
		wrfprintf(stderr, "The audio device \"%s\" could not be opened (%s), trying the default one\n", name, SDL_GetError());
		copy_text(dev_used, dev_size, "default");
		SDL_zerop(have);
		id = SDL_OpenAudioDevice(NULL, 0, want, have, 0);
	}
	return id;
}

int audio_open_output(sound_state_t *s, const char *const *order, int n)
{
	close_sdl_audio(s);
	// what the callers set is asked for as it is, inside the range SDL can take
	if (SOUND_BUFFERLEN < AUDIO_BUFFER_MIN || SOUND_BUFFERLEN > AUDIO_BUFFER_MAX)
		format.buffer = SOUND_BUFFERLEN < AUDIO_BUFFER_MIN ? AUDIO_BUFFER_MIN : AUDIO_BUFFER_MAX;
	if (SOUND_SAMPLERATE < AUDIO_RATE_MIN || SOUND_SAMPLERATE > AUDIO_RATE_MAX)
		format.rate = SOUND_SAMPLERATE < AUDIO_RATE_MIN ? AUDIO_RATE_MIN : AUDIO_RATE_MAX;
	SDL_AudioSpec want, have;
	SDL_zero(want);
	want.freq = SOUND_SAMPLERATE;
	want.format = AUDIO_F32LSB;
	want.channels = 2;
	want.samples = (Uint16) SOUND_BUFFERLEN;
	want.callback = sdl_audio_callback;
	want.userdata = s;

	audio_priority_hints();	// read when SDL starts the device's thread
	SDL_AudioDeviceID id = 0;
	char dev_used[256] = "";
	const char *driver = NULL;
	for (int i = 0; i < n && id == 0; i++)
	{
		if (SDL_AudioInit(order[i]) != 0)
		{
			if (order[i])
				wrfprintf(stderr, "The audio driver \"%s\" did not start: %s\n", order[i], SDL_GetError());
			else
				wrfprintf(stderr, "SDL's own choice of audio driver did not start: %s\n", SDL_GetError());
			continue;
		}
		driver = SDL_GetCurrentAudioDriver();
		audio_buffers_pulled.store(0, std::memory_order_relaxed);
		late_buffers_restart(&audio_late);	// a new device keeps its own clock
		id = open_preferred_device(&want, &have, dev_used, sizeof dev_used);
		if (id == 0)
			wrfprintf(stderr, "The audio driver \"%s\" could not open a device: %s\n", driver ? driver : "?", SDL_GetError());
	}
	if (id == 0)
	{
		// SOUND_BUFFERLEN and the preferences keep the values asked for, so
		// nothing downstream divides by a granted length of 0
		wrfprintf(stderr, "The audio device could not be opened: %s\n", SDL_GetError());
		s->device = -1;
		return 0;
	}

	audio_print_mismatches(&want, &have);
	if (have.samples > 0)
		format.buffer = have.samples;
	pref_set_double(&pref_def, KEY_BUFFER, " samples", SOUND_BUFFERLEN);
	s->device = (int) id;
	wrfprintf(stdout, "Audio output: driver %s, device %s, %d Hz, %d frames per buffer\n",
		driver ? driver : "?", dev_used, have.freq, SOUND_BUFFERLEN);
	return 1;
}

int init_sdl_audio(sound_state_t *s)
{
	close_sdl_audio(s);

	// Registering audio with SDL lets SDL_Quit close it; the driver is chosen below
	if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
		SDL_InitSubSystem(SDL_INIT_AUDIO);

	int count = SDL_GetNumAudioDrivers();
	if (count > AUDIO_MAX_DRIVERS)
		count = AUDIO_MAX_DRIVERS;
	if (count < 0)
		count = 0;
	const char *names[AUDIO_MAX_DRIVERS];
	for (int i = 0; i < count; i++)
		names[i] = SDL_GetAudioDriver(i);
	int def = audio_default_driver(names, count);
	char pref[256];
	copy_text(pref, sizeof pref, pref_get_string(&pref_def, KEY_DRIVER, def >= 0 && names[def] ? names[def] : ""));
	const char *order[AUDIO_MAX_DRIVERS + 1];
	int n = audio_driver_order(getenv("SDL_AUDIODRIVER"), pref, names, count, order, AUDIO_MAX_DRIVERS + 1);
	return audio_open_output(s, order, n);
}

void sound_init(sound_state_t *s, image_state_t *img)
{
	// the document's defaults, with the mutexes: the callback takes stream_mutex
	// from its first buffer
	sound_state_init(s, img);
	// config_load read these at start-up and told what was wrong with them:
	// the file is read again for what it holds now, without saying it twice
	read_audio_prefs(&pref_def, 0);
	out_limiter_load_prefs(&pref_def);	// here, never on the audio thread
	bmsq_lut();				// built here so the audio thread never builds it
	live_synth_reset();			// picks the summing code for this processor, off the audio thread
	init_sdl_audio(s);			// opened paused

	s->blocks = (float **) wrcalloc(SOUND_BLOCK_TABLE, sizeof(float *));	// no sound yet

	// one slot per synthesis worker, none running
	int n = CORE_COUNT > 0 ? CORE_COUNT : 1;
	s->workers = (ks_thread_t *) wrcalloc(n, sizeof(ks_thread_t));
	s->worker_block = (std::atomic<int> *) wrcalloc(n, sizeof(std::atomic<int>));
	for (int i = 0; i < n; i++)
		s->worker_block[i].store(-1, std::memory_order_relaxed);
	s->worker_count = n;

	// Everything the callback reads is in place: let it run
	if (s->device > 0)
		SDL_PauseAudioDevice((SDL_AudioDeviceID) s->device, 0);
}
