// Late buffers of live synthesis while the machine is busy: plays an image of
// ROWS rows (571 by default) through live synthesis for SECONDS seconds (600
// by default) while BUSY processes (8 by default) spin at normal priority,
// and prints what the late-buffer count (app/sound/late_buffers.h) saw: the
// buffers, the late ones, the worst start after the expected time and the
// longest callback as a share of the period, with what the audio thread was
// granted (scheduling policy, real-time priority and nice value, from
// /proc/self/task/TID/stat).
//
//	taskset -c 2-7 build-rel/bench_live_sound_late [--seconds 60] [--busy 8] [--rows 571] [--sdl]
//
// The buffers are pulled by a thread that keeps a device's clock: it wakes at
// fixed times one period apart (clock_nanosleep to an absolute time) and
// calls the program's audio callback, after raising itself as the program's
// audio thread does (audio_thread_raise). With --sdl they are pulled by the
// program's own SDL output instead (sound_init, the driver of SDL_AUDIODRIVER
// or the preferences; "disk" to /dev/null when SDL_AUDIODRIVER is not set),
// whose "disk" driver has no clock of its own (see late_buffers.h). The busy
// processes inherit the benchmark's processor affinity: run it under taskset
// to share the cores with them. The clocked device also prints its floor: how
// late its thread woke from its timer, before any callback work (a thread
// the system doesn't run in time makes late buffers whatever the callback
// does). Not a test: the figures depend on the machine.
#include "app/sound/audio_device.h"
#include "app/sound/late_buffers.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/noise_bank.h"
#include "app/sound/playback.h"
#include "app/sound/sound_flags.h"
#include "app/spectral/bmsq_kernel.h"
#include "bench/live_scene.h"
#include "support/memory/alloc.h"
#include "support/general/time.h"
#include <SDL2/SDL.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct options_t {
	double seconds = 600.;
	int busy = 8, rows = 571, sdl = 0;
};

int parse_options(int argc, char **argv, options_t *o)
{
	for (int i = 1; i < argc; i++)
	{
		const char *a = argv[i];
		const char *v = i + 1 < argc ? argv[i + 1] : NULL;
		if (strcmp(a, "--sdl") == 0)
			o->sdl = 1;
		else if (v && strcmp(a, "--seconds") == 0)
			o->seconds = atof(v), i++;
		else if (v && strcmp(a, "--busy") == 0)
			o->busy = atoi(v), i++;
		else if (v && strcmp(a, "--rows") == 0)
			o->rows = atoi(v), i++;
		else
			return 0;
	}
	return o->seconds > 0. && o->busy >= 0 && o->busy <= 256 && o->rows > 0 && o->rows <= 8192;
}

// An image of rows rows and a noise bank of its real length, playing in live
// synthesis with Loop on; s may already have been made by sound_init
void live_setup(sound_state_t *s, image_state_t *img, int rows)
{
	bmsq_lut();
	s->img = img;
	s->gain = 1.f;
	s->pps = LIVE_PPS;
	s->norm = 1000.f;
	live_scene(s, img, rows);
	synthesis_set_live(1);
	sound_flags.loop_on = 1;
	s->paused = 0;
}

// Processes spinning at the benchmark's priority and affinity
std::vector<pid_t> start_busy(int n)
{
	std::vector<pid_t> pids;
	for (int i = 0; i < n; i++)
	{
		pid_t p = fork();
		if (p == 0)
		{
			execl("/bin/sh", "sh", "-c", "while :; do :; done", (char *) NULL);
			_exit(127);
		}
		if (p > 0)
			pids.push_back(p);
	}
	return pids;
}

void stop_busy(const std::vector<pid_t> &pids)
{
	for (pid_t p : pids)
		kill(p, SIGKILL);
	for (pid_t p : pids)
		waitpid(p, NULL, 0);
}

// What a thread was granted, from its stat line: the fields after the name
struct granted_t {
	long prio, nice, rt_prio, policy;
};

granted_t thread_granted(long tid)
{
	granted_t g = {-1, -1, -1, -1};
	char path[64], line[1024];
	snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
	FILE *f = fopen(path, "r");
	if (f == NULL)
		return g;
	size_t n = fread(line, 1, sizeof line - 1, f);
	fclose(f);
	line[n] = 0;
	const char *p = strrchr(line, ')');
	if (p == NULL)
		return g;
	// field 3 (the state) is the first after the name; 18 priority, 19 nice, 40 rt_priority, 41 policy
	long field[42] = {};
	char *save = NULL;
	int k = 3;
	for (char *tok = strtok_r((char *) p + 1, " ", &save); tok && k < 42; tok = strtok_r(NULL, " ", &save), k++)
		field[k] = strtol(tok, NULL, 10);
	g.prio = field[18];
	g.nice = field[19];
	g.rt_prio = field[40];
	g.policy = field[41];
	return g;
}

const char *policy_name(long p)
{
	switch (p)
	{
	case 0: return "SCHED_OTHER";
	case 1: return "SCHED_FIFO";
	case 2: return "SCHED_RR";
	case 3: return "SCHED_BATCH";
	case 5: return "SCHED_IDLE";
	default: return "?";
	}
}

std::atomic<long> callback_tid{0};
std::atomic<int> device_stop{0};
// The clocked device's own figures, the floor of the count's: how late the
// thread woke from its timer, before the callback ran (device thread writes)
std::atomic<double> worst_wake_s{0.};
std::atomic<int64_t> wakes_a_period_late{0};

void timespec_at(double t, struct timespec *ts)
{
	ts->tv_sec = (time_t) floor(t);
	ts->tv_nsec = (long) ((t - floor(t)) * 1e9);
	if (ts->tv_nsec >= 1000000000L)
		ts->tv_sec++, ts->tv_nsec -= 1000000000L;
}

// A device's clock: one buffer every period, at fixed times; after running
// a whole period behind, the clock starts again from now, as a device does
// after it ran dry
void clocked_device(sound_state_t *s)
{
	audio_thread_raise();
	callback_tid = (long) syscall(SYS_gettid);
	const int frames = SOUND_BUFFERLEN;
	const double period = (double) frames / SOUND_SAMPLERATE;
	std::vector<float> buf((size_t) frames * 2);
	double t0 = get_time_hr() + period;
	for (int64_t n = 0; !device_stop.load(std::memory_order_relaxed); n++)
	{
		double at = t0 + (double) n * period;
		if (get_time_hr() > at + period)
		{
			t0 = get_time_hr();
			n = 0;
			at = t0;
		}
		struct timespec ts;
		timespec_at(at, &ts);
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR)
			;
		double woke = get_time_hr() - at;
		if (woke > worst_wake_s.load(std::memory_order_relaxed))
			worst_wake_s.store(woke, std::memory_order_relaxed);
		if (woke > period)
			wakes_a_period_late.fetch_add(1, std::memory_order_relaxed);
		audio_callback(s, buf.data(), (int) (buf.size() * sizeof(float)));
	}
}

} // namespace

int main(int argc, char **argv)
{
	options_t o;
	if (!parse_options(argc, argv, &o))
	{
		fprintf(stderr, "usage: %s [--seconds S] [--busy N] [--rows R] [--sdl]\n", argv[0]);
		return 2;
	}
	static image_state_t img;
	static sound_state_t s;
	image_state_init(&img);
	std::thread device;
	if (o.sdl)
	{
		if (getenv("SDL_AUDIODRIVER") == NULL)
		{
			setenv("SDL_AUDIODRIVER", "disk", 1);
			setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
		}
		sound_init(&s, &img);
		if (s.device <= 0)
		{
			fprintf(stderr, "no audio output opened\n");
			return 1;
		}
	}
	else
	{
		sound_state_init(&s, &img);
		live_synth_reset();
		audio_priority_hints();
	}
	live_setup(&s, &img, o.rows);
	callback_load.on = 1;
	std::vector<pid_t> busy = start_busy(o.busy);
	if (!o.sdl)
		device = std::thread(clocked_device, &s);
	sleep_hr(1.);	// the busy processes running, the first buffers pulled
	late_buffers_restart(&audio_late);
	worst_wake_s = 0.;
	wakes_a_period_late = 0;
	callback_load.buffers = 0;
	callback_load.busy_s = 0.;
	callback_load.period_s = 0.;
	callback_load.longest_share = 0.;

	double end = get_time_hr() + o.seconds;
	while (get_time_hr() < end)
		sleep_hr(fmin(1., end - get_time_hr()));
	int64_t buffers = audio_late.buffers.load(), late = audio_late.late.load();
	double worst_start = audio_late.worst_start_s.load(), worst_busy = audio_late.worst_busy_share.load();
	double mean_busy = callback_load.period_s.load() > 0. ? callback_load.busy_s.load() / callback_load.period_s.load() : 0.;

	// what the audio thread was granted, read while it still runs
	long tid = callback_tid.load();
	if (o.sdl)
	{
		// SDL's audio thread is the one of the process named for it
		for (long t = getpid(); t < getpid() + 4096 && tid == 0; t++)
		{
			char path[64], name[64] = "";
			snprintf(path, sizeof path, "/proc/self/task/%ld/comm", t);
			FILE *f = fopen(path, "r");
			if (f == NULL)
				continue;
			if (fgets(name, sizeof name, f) && strncmp(name, "SDLAudioP", 9) == 0)
				tid = t;
			fclose(f);
		}
	}
	granted_t g = tid > 0 ? thread_granted(tid) : granted_t{-1, -1, -1, -1};

	stop_busy(busy);
	device_stop = 1;
	if (device.joinable())
		device.join();
	if (o.sdl)
		close_sdl_audio(&s);

	double period = (double) SOUND_BUFFERLEN / SOUND_SAMPLERATE;
	printf("live synthesis, %d rows, %d Hz, %d frames a buffer (%.2f ms), %s, %.0f s beside %d busy processes\n",
		o.rows, SOUND_SAMPLERATE, SOUND_BUFFERLEN, period * 1e3, o.sdl ? "SDL's output" : "a clocked device thread", o.seconds, o.busy);
	printf("audio thread %ld: %s, real-time priority %ld, nice %ld (raise level %d)\n",
		tid, policy_name(g.policy), g.rt_prio, g.nice, audio_thread_priority.load());
	printf("buffers %lld  late %lld  worst start %.3f ms (%.3f of the period)  longest callback %.3f of the period  mean %.3f\n",
		(long long) buffers, (long long) late, worst_start * 1e3, worst_start / period, worst_busy, mean_busy);
	if (!o.sdl)
		printf("the device thread's own wake-ups: worst %.3f ms after its time, %lld more than a period late\n",
			worst_wake_s.load() * 1e3, (long long) wakes_a_period_late.load());
	return 0;
}
