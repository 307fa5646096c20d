// audio_bus.cpp: a mixer of independent sound sources on one output device.
#include "app/sound/audio_bus.h"
#include "app/sound/audio_device.h"
#include "app/sound/sound_state.h"
#include "support/fileio/prefs.h"
#include "support/general/time.h"
#include "support/general/wrappers.h"
#include <SDL2/SDL.h>
#include <pthread.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

audiosys_t audiosys;

// Recursive, because mixing functions run under it and may register buses
static pthread_mutex_t registry_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void audiosys_lock(audiosys_t *sys)
{
	(void) sys;
	pthread_mutex_lock(&registry_mutex);
}

void audiosys_unlock(audiosys_t *sys)
{
	(void) sys;
	pthread_mutex_unlock(&registry_mutex);
}

// Index of the bus with that data, -1 when none; under the lock
static int find_bus(audiosys_t *sys, void *data)
{
	for (int i = 0; i < sys->bus_count; i++)
		if (sys->buses[i].fn && sys->buses[i].data == data)
			return i;
	return -1;
}

int audiosys_bus_register(audiosys_bus_fn_t fn, void *data, int own_mutex, double timeout)
{
	audiosys_t *sys = &audiosys;
	if (fn == NULL)
	{
		wrfprintf(stderr, "audiosys_bus_register(): no mixing function given\n");
		return -1;
	}
	double now = get_time_hr();
	// re-activation too is done under the lock: the callback reads reg_time and
	// active under it
	audiosys_lock(sys);
	int i = find_bus(sys, data);
	if (i >= 0)
	{
		sys->buses[i].active = 1;
		sys->buses[i].reg_time = now;
		audiosys_unlock(sys);
		return i;
	}

	if (sys->bus_count >= sys->bus_alloc)
	{
		int alloc = sys->bus_alloc ? sys->bus_alloc * 2 : 4;
		sys->buses = (audiosys_bus_t *) wrrealloc(sys->buses, alloc * sizeof(audiosys_bus_t));
		memset(&sys->buses[sys->bus_alloc], 0, (alloc - sys->bus_alloc) * sizeof(audiosys_bus_t));
		sys->bus_alloc = alloc;
	}
	i = sys->bus_count++;
	audiosys_bus_t *b = &sys->buses[i];
	memset(b, 0, sizeof *b);
	b->active = 1;
	b->fn = fn;
	b->data = data;
	b->own_mutex = own_mutex;
	if (own_mutex)
		b->bus_mutex = ks_mutex_init_alloc();
	b->timeout = timeout == 0. ? 2. : timeout;
	b->reg_time = now;
	audiosys_unlock(sys);
	return i;
}

void audiosys_bus_unregister(void *data)
{
	audiosys_t *sys = &audiosys;
	audiosys_lock(sys);
	int i = find_bus(sys, data);
	if (i >= 0)
	{
		audiosys_bus_t b = sys->buses[i];
		// the slot is cleared first so that fn may register something else
		memset(&sys->buses[i], 0, sizeof sys->buses[i]);
		if (i == sys->bus_count - 1)
			sys->bus_count--;
		if (b.bus_mutex)
			ks_mutex_lock(b.bus_mutex);	// not while another thread holds it for the bus
		b.fn(NULL, sys, -1, b.data, 0.);
		if (b.bus_mutex)
		{
			ks_mutex_unlock(b.bus_mutex);
			ks_mutex_destroy_free(&b.bus_mutex);
		}
	}
	audiosys_unlock(sys);
}

// The callback takes the registry's lock, then a bus's mutex. Locking a bus
// from outside takes them in the same order, and holds the registry only
// until the bus's mutex is held: the bus can't be unregistered (and its mutex
// destroyed) in between. Unlocking must not take the registry while holding
// the bus's mutex, the opposite order, which deadlocks with a callback that
// holds the registry and waits for this bus: so the thread remembers the
// mutexes it took.
enum { BUS_LOCKS_HELD_MAX = 16 };
struct bus_lock_held_t {
	void *data;
	ks_mutex_t *m;
};
static thread_local bus_lock_held_t bus_locks_held[BUS_LOCKS_HELD_MAX];
static thread_local int bus_locks_held_count;

void audiosys_bus_lock(void *data)
{
	audiosys_lock(&audiosys);
	int i = find_bus(&audiosys, data);
	ks_mutex_t *m = i >= 0 ? audiosys.buses[i].bus_mutex : NULL;
	if (m && bus_locks_held_count >= BUS_LOCKS_HELD_MAX)
	{
		wrfprintf(stderr, "audiosys_bus_lock(): more than %d bus locks held by one thread; this one is not taken\n", BUS_LOCKS_HELD_MAX);
		m = NULL;
	}
	if (m)
	{
		ks_mutex_lock(m);
		bus_locks_held[bus_locks_held_count++] = {data, m};
	}
	audiosys_unlock(&audiosys);
}

void audiosys_bus_unlock(void *data)
{
	for (int k = bus_locks_held_count - 1; k >= 0; k--)
		if (bus_locks_held[k].data == data)
		{
			ks_mutex_t *m = bus_locks_held[k].m;
			bus_locks_held[k] = bus_locks_held[--bus_locks_held_count];
			ks_mutex_unlock(m);
			return;
		}
}

// A bus whose last registration is older than its timeout is switched off and
// told so; 1 when it is to be mixed (the call may have re-activated it)
static int check_timeout(audiosys_t *sys, int i, double now)
{
	audiosys_bus_t *b = &sys->buses[i];
	double elapsed = now - b->reg_time;
	if (elapsed <= b->timeout)
		return 1;
	b->active = 0;
	b->fn(NULL, sys, i, b->data, elapsed);
	return i < sys->bus_count && sys->buses[i].fn && sys->buses[i].active;	// fn may have grown the array
}

// Keeps the bus's clock within two buffers of its registrations
static void resync(audiosys_t *sys, audiosys_bus_t *b)
{
	if (b->stream_time != 0. && b->reg_time <= b->stream_time + 2. * sys->buffer_dur)
		return;
	if (b->stream_time > 0.)
		wrfprintf(stderr, "audiosys_callback() resync: was off by %.5f sec\n", b->stream_time - b->reg_time + sys->buffer_dur);
	b->stream_time = b->reg_time - sys->buffer_dur;
}

void audiosys_mix(audiosys_t *sys, float *stream, double now)
{
	memset(stream, 0, (size_t) sys->buffer_len * 2 * sizeof(float));
	audiosys_lock(sys);
	for (int i = 0; i < sys->bus_count; i++)
	{
		if (sys->buses[i].fn == NULL || sys->buses[i].active == 0 || check_timeout(sys, i, now) == 0)
			continue;
		audiosys_bus_t *b = &sys->buses[i];
		ks_mutex_t *m = b->bus_mutex;
		if (m)
			ks_mutex_lock(m);
		resync(sys, b);
		b->fn(stream, sys, i, b->data, b->stream_time);
		b = &sys->buses[i];	// fn may have registered buses and moved the array
		if (b->fn)
			b->stream_time += sys->buffer_dur;
		if (m)
			ks_mutex_unlock(m);
	}
	audiosys_unlock(sys);
}

void audiosys_callback(audiosys_t *sys, uint8 *stream, int bytes)
{
	if (bytes < sys->buffer_len * 2 * (int) sizeof(float))
	{
		// not the buffer that was granted: silence rather than writing past it
		memset(stream, 0, bytes > 0 ? (size_t) bytes : 0);
		return;
	}
	memset(stream, 0, (size_t) bytes);
	audiosys_mix(sys, (float *) stream, get_time_hr());
}

static void sdl_callback(void *userdata, Uint8 *stream, int len)
{
	audiosys_callback((audiosys_t *) userdata, stream, len);
}

void sdl_audiosys_close()
{
	if (audiosys.device > 0)
		SDL_CloseAudioDevice((SDL_AudioDeviceID) audiosys.device);	// returns once the callback has stopped
	audiosys.device = 0;
}

// Starts SDL's audio with the preferred driver unless it already runs, so the
// program's own output is never restarted from here. 1 when a driver runs.
static int start_driver(pref_file_t *pf)
{
	if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
		SDL_InitSubSystem(SDL_INIT_AUDIO);
	if (SDL_GetCurrentAudioDriver())
		return 1;
	int count = SDL_GetNumAudioDrivers();
	count = count < 0 ? 0 : count > AUDIO_MAX_DRIVERS ? AUDIO_MAX_DRIVERS : count;
	const char *names[AUDIO_MAX_DRIVERS];
	for (int i = 0; i < count; i++)
		names[i] = SDL_GetAudioDriver(i);
	const char *pref = pf ? pref_get_string(pf, "Audio output:Preferred driver", "") : NULL;
	char pref_copy[256];
	snprintf(pref_copy, sizeof pref_copy, "%s", pref ? pref : "");
	const char *order[AUDIO_MAX_DRIVERS + 1];
	int n = audio_driver_order(getenv("SDL_AUDIODRIVER"), pf ? pref_copy : NULL, names, count, order, AUDIO_MAX_DRIVERS + 1);
	for (int i = 0; i < n; i++)
		if (SDL_AudioInit(order[i]) == 0)
			return 1;
	wrfprintf(stderr, "sdl_audiosys_init(): no audio driver started: %s\n", SDL_GetError());
	return 0;
}

// The preferred output device's name, or NULL for the default one
static const char *preferred_device(pref_file_t *pf, char *buf, size_t size)
{
	int count = SDL_GetNumAudioDevices(0);
	if (pf == NULL || count <= 0)
		return NULL;
	if (count > AUDIO_MAX_DEVICES)
		count = AUDIO_MAX_DEVICES;
	const char *names[AUDIO_MAX_DEVICES];
	for (int i = 0; i < count; i++)
		names[i] = SDL_GetAudioDeviceName(i, 0);
	const char *pref = pref_get_string(pf, "Audio output:Preferred device", names[0] ? names[0] : "");
	int d = audio_name_match(names, count, pref);
	snprintf(buf, size, "%s", names[d < 0 ? 0 : d] ? names[d < 0 ? 0 : d] : "");
	return buf[0] ? buf : NULL;
}

int sdl_audiosys_init(int buffer_len)
{
	sdl_audiosys_close();
	// the program's preferences only when its file is there: a program using just
	// the registry gets no file written for it
	pref_file_t *pf = pref_def.path && access(pref_def.path, F_OK) == 0 ? &pref_def : NULL;
	double rate = pf ? pref_get_double(pf, "Audio output:Sample rate", " Hz", 44100.) : 44100.;
	const double rate_min = AUDIO_RATE_MIN, rate_max = AUDIO_RATE_MAX;
	const double len_min = AUDIO_BUFFER_MIN, len_max = AUDIO_BUFFER_MAX;
	if (!(rate >= rate_min && rate <= rate_max))
		rate = 44100.;
	double def_len = buffer_len > 0 ? buffer_len : rate / 50.;
	double len = pf ? pref_get_double(pf, "Audio output:Buffer length", " samples", def_len) : def_len;
	if (!(len >= len_min && len <= len_max))
		len = def_len < len_min ? len_min : def_len > len_max ? len_max : def_len;

	if (start_driver(pf) == 0)
		return 0;
	SDL_AudioSpec want, have;
	SDL_zero(want);
	SDL_zero(have);
	want.freq = (int) rate;
	want.format = AUDIO_F32LSB;
	want.channels = 2;
	want.samples = (Uint16) len;
	want.callback = sdl_callback;
	want.userdata = &audiosys;
	char dev[256];
	// the format and channels must be as asked: the buses write float32 stereo
	SDL_AudioDeviceID id = SDL_OpenAudioDevice(preferred_device(pf, dev, sizeof dev), 0, &want, &have,
		SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
	if (id == 0)
	{
		wrfprintf(stderr, "sdl_audiosys_init(): the audio device could not be opened: %s\n", SDL_GetError());
		return 0;
	}
	if (have.format != want.format)
		wrfprintf(stderr, "sdl_audio_init(): sdlaudioformat.format > wanted : %6x\tobtained : %6x\n", want.format, have.format);
	if (have.channels != want.channels)
		wrfprintf(stderr, "sdl_audio_init(): sdlaudioformat.channels > wanted : %6d\tobtained : %6d\n", want.channels, have.channels);

	// set before the callback first runs, so it reads them without the lock
	audiosys.buffer_len = have.samples;
	audiosys.rate = have.freq;
	audiosys.buffer_dur = (double) have.samples / have.freq;
	audiosys.sample_dur = 1. / have.freq;
	audiosys.device = (int) id;
	if (pf)
		pref_set_double(pf, "Audio output:Buffer length", " samples", have.samples);
	SDL_PauseAudioDevice(id, 0);
	return 1;
}
