// audio_bus.h: a mixer of independent sound sources on one output device.
// Each source registers a bus (a mixing function and its data); the device's
// callback asks every active bus to add its sound for the buffer's time into
// the output, which starts as silence. A bus stays alive while its owner keeps
// registering it again within its timeout; each bus has a clock that follows
// the times of those calls.
//
//	sdl_audiosys_init(0);				// once, any thread: opens the output
//	audiosys_bus_register(my_mix, &my_data, 1, 0.);	// again at least every 2 s
//	audiosys_bus_lock(&my_data); ...change my_data...; audiosys_bus_unlock(&my_data);
//	audiosys_bus_unregister(&my_data);
//
// A mixing function fn(stream, sys, bus_index, data, time) adds sys->buffer_len
// stereo float frames into stream for the bus's clock time. It is also called with
// stream NULL: with bus_index -1 when the bus is unregistered, and with its index
// and the seconds since its last registration when it times out (registering it
// again from there keeps it playing). Mixing functions run under the registry's
// lock, which is recursive, so they may register and unregister buses.
//
// There is one registry for the whole process, so a bus registered on any thread
// is mixed by the output another thread opened.
#pragma once
#include "support/general/int_types.h"
#include "support/general/threading.h"

struct audiosys_t;
typedef void (*audiosys_bus_fn_t)(float *stream, audiosys_t *sys, int bus_index, void *data, double time);

struct audiosys_bus_t {
	int active;		// the bus plays
	audiosys_bus_fn_t fn;
	void *data;		// the bus's own data; identifies the bus
	ks_mutex_t *bus_mutex;	// held around each call of fn when the bus asked for it; on the heap, so the array can grow
	int own_mutex;
	double timeout;		// seconds after the last registration at which the bus is switched off
	double reg_time;	// get_time_hr() of the last registration
	double stream_time;	// the bus's clock at the buffer being mixed; 0 before its first buffer
};

// Every field is guarded by mutex (taken with audiosys_lock), except the device
// values, which are set before the device is unpaused.
struct audiosys_t {
	double rate;		// the device's sample rate
	int buffer_len;		// frames per buffer granted by the device
	double buffer_dur;	// buffer_len / rate seconds
	double sample_dur;	// 1 / rate
	int device;		// the SDL device, 0 when none is open
	audiosys_bus_t *buses;	// grown by a ratio of 2
	int bus_count;		// slots in use, holes of unregistered buses included
	int bus_alloc;
};

extern audiosys_t audiosys;	// the process's registry

// Opens the output for the registry: float32 stereo at "Audio output:Sample rate"
// (44100 Hz by default) with "Audio output:Buffer length" frames (buffer_len by
// default, rate/50 when it is 0). The preferences, and the preferred driver and
// device, are read only when the program's preference file exists. When SDL's
// audio already runs (the program's own output) its driver is kept. 1 when open.
int sdl_audiosys_init(int buffer_len);
void sdl_audiosys_close();	// closes the device; the buses stay registered

// The bus's index. Registering again with the same data re-activates the bus and
// refreshes its registration time. timeout 0 means 2 seconds.
int audiosys_bus_register(audiosys_bus_fn_t fn, void *data, int own_mutex, double timeout);
void audiosys_bus_unregister(void *data);	// tells fn, frees the slot (the last slot is dropped)
// The bus's own mutex, when it has one, taken after the registry's lock as the
// callback takes them; unlock it on the thread that locked it.
void audiosys_bus_lock(void *data);
void audiosys_bus_unlock(void *data);

void audiosys_lock(audiosys_t *sys);	// the registry's lock (recursive)
void audiosys_unlock(audiosys_t *sys);

// The device callback: bytes of float32 stereo, mixed for the time now
void audiosys_callback(audiosys_t *sys, uint8 *stream, int bytes);
// The mix itself, for a given time: zeroes sys->buffer_len stereo frames of
// stream and lets every active bus add to them
void audiosys_mix(audiosys_t *sys, float *stream, double now);
