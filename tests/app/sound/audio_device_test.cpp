// Tests of the audio output device: the choice of driver and device by name,
// the preference values, and the device itself through SDL's "dummy" driver
// (nothing captured) and its "disk" driver, which writes every buffer the
// callback fills to a file, so what would be heard can be read back.
#include "app/sound/audio_device.h"
#include "app/sound/playback.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/synth_threads.h"
#include "support/platform/platform_linux.h"
#include "support/general/wrappers.h"
#include "support/fileio/prefs.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include "support/general/threading.h"

namespace {

std::string join(const char *const *v, int n)
{
	std::string r;
	for (int i = 0; i < n; i++)
		r += std::string(i ? " " : "") + (v[i] ? v[i] : "<sdl>");
	return r;
}

TEST(AudioNames, MatchAndDefault)
{
	const char *mac[] = {"coreaudio", "disk"};
	const char *win[] = {"wasapi", "directsound", "disk"};
	const char *only_wasapi[] = {"wasapi"};
	struct Case {
		const char *name;
		const char *const *names;
		int count;
		const char *text;
		int match;
	} cases[] = {
		{"part of a name", mac, 2, "core", 0},
		{"empty text matches the first", mac, 2, "", 0},
		{"case ignored", mac, 2, "DiSK", 1},
		{"whole name", win, 3, "directsound", 1},
		{"no match", mac, 2, "pulse", -1},
		{"no text", mac, 2, NULL, -1},
		{"no names", mac, 0, "", -1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(audio_name_match(c.names, c.count, c.text), c.match) << c.name;

	EXPECT_EQ(audio_default_driver(win, 3), 1);
	EXPECT_EQ(audio_default_driver(only_wasapi, 1), 0);
	EXPECT_EQ(audio_default_driver(mac, 2), 0);
	EXPECT_EQ(audio_default_driver(mac, 0), -1);
}

TEST(AudioNames, DriverOrder)
{
	const char *linux_drivers[] = {"pipewire", "pulseaudio", "alsa", "disk", "dummy"};
	const char *win[] = {"wasapi", "directsound", "disk"};
	struct Case {
		const char *name;
		const char *env, *pref;
		const char *const *names;
		int count;
		const char *want;
	} cases[] = {
		{"preferred first, then SDL's choice, then the rest without disk",
			NULL, "pulse", linux_drivers, 5, "pulseaudio <sdl> pipewire alsa dummy"},
		{"SDL_AUDIODRIVER before the preference", "dummy", "pulse", linux_drivers, 5, "<sdl> pulseaudio pipewire alsa dummy"},
		{"an empty SDL_AUDIODRIVER counts as unset", "", "alsa", linux_drivers, 5, "alsa <sdl> pipewire pulseaudio dummy"},
		{"disk only when asked for", NULL, "DISK", linux_drivers, 5, "disk <sdl> pipewire pulseaudio alsa dummy"},
		{"no match: the default driver", NULL, "coreaudio", linux_drivers, 5, "pipewire <sdl> pulseaudio alsa dummy"},
		{"the default skips wasapi", NULL, "nothing", win, 3, "directsound <sdl> wasapi"},
		{"no drivers", NULL, "alsa", linux_drivers, 0, "<sdl>"},
	};
	for (const Case &c : cases)
	{
		const char *out[AUDIO_MAX_DRIVERS + 1];
		int n = audio_driver_order(c.env, c.pref, c.names, c.count, out, AUDIO_MAX_DRIVERS + 1);
		EXPECT_EQ(join(out, n), c.want) << c.name;
	}

	const char *out[2];
	EXPECT_EQ(audio_driver_order(NULL, "alsa", linux_drivers, 5, out, 2), 2) << "never more than out_size";
	EXPECT_EQ(join(out, 2), "alsa <sdl>");
}

TEST(AudioFormat, MismatchLines)
{
	static int token;
	auto cb = [](void *, Uint8 *, int) {};
	SDL_AudioSpec want{};
	want.freq = 44100;
	want.format = AUDIO_F32LSB;
	want.channels = 2;
	want.samples = 512;
	want.callback = cb;
	want.userdata = &token;
	struct Case {
		const char *name;
		void (*change)(SDL_AudioSpec *);
		const char *want;
	} cases[] = {
		{"as asked", [](SDL_AudioSpec *) {}, ""},
		{"a longer buffer is no error", [](SDL_AudioSpec *h) { h->samples = 1024; },
			"sdlaudioformat.samples\t> wanted :    512\tobtained :   1024\n"},
		{"rate, format and channels", [](SDL_AudioSpec *h) { h->freq = 48000; h->format = AUDIO_S16LSB; h->channels = 1; },
			"Error: sdlaudioformat.freq\t> wanted :  44100\tobtained :  48000\n"
			"Error: sdlaudioformat.format\t> wanted :   8120\tobtained :   8010\n"
			"Error: sdlaudioformat.channels\t> wanted :      2\tobtained :      1\n"},
	};
	char tmpl[] = "/tmp/mv_audio_log_XXXXXX";
	int fd = mkstemp(tmpl);
	ASSERT_GE(fd, 0);
	close(fd);
	for (const Case &c : cases)
	{
		ASSERT_EQ(wrlog_open(tmpl), 1);
		SDL_AudioSpec have = want;
		c.change(&have);
		audio_print_mismatches(&want, &have);
		wrlog_close();
		EXPECT_EQ(read_text_file(tmpl), c.want) << c.name;
	}
	unlink(tmpl);
}

// A preference file of its own in a temporary folder, as pref_def, and a
// chosen SDL_AUDIODRIVER
struct AudioFixture : ::testing::Test {
	TempFolder folder{"mv_audio"};
	std::string dir = folder.dir;
	sound_state_t s{};
	image_state_t img{};
	int saved_rate = 0, saved_len = 0;

	void SetUp() override
	{
		ASSERT_NE(pref_set_file_by_path(&pref_def, (dir + "/config.txt").c_str()), nullptr);
		saved_rate = SOUND_SAMPLERATE;
		saved_len = SOUND_BUFFERLEN;
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		s.device = -1;
	}
	void TearDown() override
	{
		close_sdl_audio(&s);
		free_sound_blocks(&s);
		free(s.workers);
		free(s.worker_block);
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		SDL_AudioQuit();
		pref_wait_for_save();
		free_pref_file(&pref_def);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		unsetenv("SDL_DISKAUDIOFILE");
		audio_format_restore({saved_rate, SOUND_BUFFERLEN});
		audio_format_restore({SOUND_SAMPLERATE, saved_len});
	}
	double pref_num(const char *key, const char *unit) { return pref_get_double(&pref_def, key, unit, -12345.); }
	// waits, without a time limit that could fail a slow run, for the callback to run
	void wait_for_buffers(int64_t n)
	{
		for (int i = 0; i < 20000 && audio_buffers_pulled.load() < n; i++)
			SDL_Delay(1);
		ASSERT_GE(audio_buffers_pulled.load(), n) << "the device never pulled a buffer";
	}
};

TEST_F(AudioFixture, BadPreferenceValues)
{
	struct Case {
		const char *name;
		const char *rate, *len;		// the texts stored in the file
		int want_rate, want_len;
	} cases[] = {
		{"usual values", "48000 Hz", "512 samples", 48000, 512},
		{"zero buffer (what a failed open used to store)", "44100 Hz", "0 samples", 44100, 1024},
		{"negative values", "-44100 Hz", "-1 samples", 44100, 1024},
		{"not numbers", "fast Hz", "big samples", 44100, 1024},
		{"too small", "100 Hz", "16 samples", AUDIO_RATE_MIN, AUDIO_BUFFER_MIN},
		{"too large for a 16-bit buffer count", "1e9 Hz", "100000 samples", AUDIO_RATE_MAX, AUDIO_BUFFER_MAX},
		{"fractions round", "44100.4 Hz", "1000.6 samples", 44100, 1001},
	};
	for (const Case &c : cases)
	{
		pref_set_string(&pref_def, "Audio output:Sample rate", c.rate);
		pref_set_string(&pref_def, "Audio output:Buffer length", c.len);
		audio_load_prefs(&pref_def);
		EXPECT_EQ(SOUND_SAMPLERATE, c.want_rate) << c.name;
		EXPECT_EQ(SOUND_BUFFERLEN, c.want_len) << c.name;
	}
	// an out-of-range value is used clamped but not written back over the user's text
	pref_set_string(&pref_def, "Audio output:Buffer length", "100000 samples");
	audio_load_prefs(&pref_def);
	EXPECT_EQ(pref_num("Audio output:Buffer length", " samples"), 100000.);
}

TEST_F(AudioFixture, OpenCloseReopenOnDummy)
{
	pref_set_double(&pref_def, "Audio output:Buffer length", " samples", 512);
	sound_init(&s, &img);
	ASSERT_GT(s.device, 0);
	EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
	EXPECT_EQ(SOUND_BUFFERLEN, 512);
	EXPECT_EQ(pref_num("Audio output:Buffer length", " samples"), SOUND_BUFFERLEN);
	EXPECT_EQ(s.paused.load(), 1);
	EXPECT_EQ(s.gain, 1.f);
	EXPECT_EQ(s.img, &img);
	EXPECT_NE(s.blocks, nullptr);
	// the axis and analysis defaults of a new document
	{
		image_state_t doc_img{};
		sound_state_t doc{};
		app_document_init(&doc_img, &doc);
		EXPECT_EQ(s.fmin, doc.fmin);
		EXPECT_EQ(s.fmax, doc.fmax);
		EXPECT_EQ(s.pps, doc.pps);
		EXPECT_EQ(s.logbase, doc.logbase);
		EXPECT_EQ(s.block_w, doc.block_w);
		EXPECT_EQ(s.anal.fmin, doc.anal.fmin);
		EXPECT_EQ(s.anal.fmax, doc.anal.fmax);
		EXPECT_EQ(s.anal.pps, doc.anal.pps);
		EXPECT_EQ(s.anal.transition_pps, doc.anal.transition_pps);
		EXPECT_EQ(s.anal.bpo, doc.anal.bpo);
		EXPECT_EQ(s.anal.min_bpo, doc.anal.min_bpo);
		EXPECT_EQ(s.anal.logbase, doc.anal.logbase);
		app_document_free(&doc_img, &doc);
	}
	EXPECT_EQ(s.block_w, block_width_of(s.pps, 0, 0));
	EXPECT_EQ(s.logbase, 2.f);
	ASSERT_EQ(s.worker_count, CORE_COUNT > 0 ? CORE_COUNT : 1);
	for (int i = 0; i < s.worker_count; i++)
		EXPECT_TRUE(s.workers[i] == 0 && s.worker_block[i].load() == -1) << "worker slot " << i;
	EXPECT_EQ(SDL_GetAudioDeviceStatus((SDL_AudioDeviceID) s.device), SDL_AUDIO_PLAYING);

	close_sdl_audio(&s);
	EXPECT_EQ(s.device, -1);
	close_sdl_audio(&s);	// twice is harmless
	EXPECT_EQ(s.device, -1);

	// a length of 0 set from outside is never asked of SDL
	audio_format_restore({SOUND_SAMPLERATE, 0});
	ASSERT_EQ(init_sdl_audio(&s), 1);
	EXPECT_EQ(SOUND_BUFFERLEN, AUDIO_BUFFER_MIN);
	close_sdl_audio(&s);

	// the Audio output window closes, changes the buffer length and reopens
	audio_format_restore({SOUND_SAMPLERATE, 2048});
	ASSERT_EQ(init_sdl_audio(&s), 1);
	ASSERT_GT(s.device, 0);
	EXPECT_EQ(SDL_GetAudioDeviceStatus((SDL_AudioDeviceID) s.device), SDL_AUDIO_PAUSED) << "opened paused";
	EXPECT_EQ(pref_num("Audio output:Buffer length", " samples"), 2048.);
	// opening again closes the open device first (SDL then hands out its id again)
	ASSERT_EQ(init_sdl_audio(&s), 1);
	EXPECT_EQ(SDL_GetAudioDeviceStatus((SDL_AudioDeviceID) s.device), SDL_AUDIO_PAUSED);
	EXPECT_EQ(SDL_GetAudioDeviceStatus((SDL_AudioDeviceID) (s.device + 1)), SDL_AUDIO_STOPPED) << "only one device open";
}

TEST_F(AudioFixture, DriverFallback)
{
	struct Case {
		const char *name;
		const char *env;	// NULL: unset
		const char *pref;
		const char *want;
	} cases[] = {
		{"SDL_AUDIODRIVER wins over the preference", "dummy", "disk", "dummy"},
		{"a failing SDL_AUDIODRIVER gives way to the preference", "no such driver", "DUMmy", "dummy"},
	};
	for (const Case &c : cases)
	{
		if (c.env)
			setenv("SDL_AUDIODRIVER", c.env, 1);
		else
			unsetenv("SDL_AUDIODRIVER");
		pref_set_string(&pref_def, "Audio output:Preferred driver", c.pref);
		ASSERT_EQ(init_sdl_audio(&s), 1) << c.name;
		EXPECT_STREQ(SDL_GetCurrentAudioDriver(), c.want) << c.name;
		EXPECT_STREQ(pref_get_string(&pref_def, "Audio output:Preferred driver", ""), c.pref) << c.name << ": the choice stays";
		close_sdl_audio(&s);
	}

	// nothing starts: the buffer length and the preference stay as they were
	audio_format_restore({SOUND_SAMPLERATE, 777});
	pref_set_double(&pref_def, "Audio output:Buffer length", " samples", 777);
	setenv("SDL_DISKAUDIOFILE", (dir + "/no such folder/out.raw").c_str(), 1);
	const char *order[] = {"no such driver", "disk"};
	EXPECT_EQ(audio_open_output(&s, order, 2), 0);
	EXPECT_EQ(s.device, -1);
	EXPECT_EQ(SOUND_BUFFERLEN, 777);
	EXPECT_EQ(pref_num("Audio output:Buffer length", " samples"), 777.);
}

TEST_F(AudioFixture, DiskCapturesWhatIsPlayed)
{
	std::string out = dir + "/out.raw";
	unsetenv("SDL_AUDIODRIVER");
	setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "0", 1);
	pref_set_string(&pref_def, "Audio output:Preferred driver", "disk");
	pref_set_double(&pref_def, "Audio output:Buffer length", " samples", 256);
	pref_set_onoff(&pref_def, "Audio output:Volume limiter", 0);	// the ramp reaches 0.9

	sound_init(&s, &img);
	ASSERT_GT(s.device, 0);
	ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
	const int buf = SOUND_BUFFERLEN;
	ASSERT_EQ(buf, 256);

	// a known signal, longer than a few buffers and not a whole number of them
	const int L = 3 * buf + 37;
	wait_for_buffers(2);	// silent buffers while stopped
	ASSERT_EQ(resize_sound(&s, NULL, L), 1);
	// the callback runs: hand the sound over under its mutex
	ks_mutex_lock(&s.stream_mutex);
	for (int i = 0; i < L; i++)
		s.blocks[0][i] = 0.9f * (float) (i + 1) / L;
	s.norm = 1.f;
	s.gain = 1.f;
	ks_mutex_unlock(&s.stream_mutex);
	s.paused.store(0);
	// without Loop the end of the sound stops playback at the next buffer
	for (int i = 0; i < 20000 && s.paused.load() == 0; i++)
		SDL_Delay(1);
	ASSERT_EQ(s.paused.load(), 1);
	close_sdl_audio(&s);
	int64_t pulled = audio_buffers_pulled.load();

	FILE *f = fopen(out.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::vector<float> v;
	float x[2];
	while (fread(x, sizeof x, 1, f) == 1)
		v.insert(v.end(), x, x + 2);
	fclose(f);
	size_t frames = v.size() / 2;
	ASSERT_GT(frames, (size_t) L);
	EXPECT_EQ(frames % buf, 0u) << "whole buffers of float32 stereo";

	size_t first = 0;
	while (first < frames && v[2 * first] == 0.f)
		first++;
	ASSERT_LT(first, frames) << "the signal never came out";
	EXPECT_EQ(first % buf, 0u) << "playback starts on a buffer";
	for (int i = 0; i < L; i++)
	{
		float want = 0.9f * (float) (i + 1) / L;
		ASSERT_EQ(v[2 * (first + i)], want) << "left, frame " << i;
		ASSERT_EQ(v[2 * (first + i) + 1], want) << "right, frame " << i;
	}
	for (size_t i = first + L; i < frames; i++)
		ASSERT_EQ(v[2 * i] == 0.f && v[2 * i + 1] == 0.f, true) << "silence after the end, frame " << i;
	// (while SDL holds the device paused it writes silence without calling back)
	EXPECT_LE(frames - first, (size_t) pulled * buf) << "from the signal on, every buffer came from the callback";
}

}

// The audio thread raises itself at its first buffer to what the system
// grants, which a thread of the test is granted likewise, and from then on
// no call to lower a worker's priority can touch it
TEST_F(AudioFixture, AudioThreadRunsAtTheHighestPriorityGranted)
{
	audio_thread_priority = AUDIO_PRIORITY_NONE;
	sound_init(&s, &img);
	ASSERT_GT(s.device, 0);
	EXPECT_STREQ(SDL_GetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL), getenv("SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL") ? getenv("SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL") : "1");
	wait_for_buffers(2);

	struct probe_t { int level, low, nice_before, nice_after; } p = {};
	// an SDL thread, as the callback's is: SDL frees the error text a refused
	// priority leaves in the thread's storage when its own thread ends
	auto probe = [](void *data) -> int {
		probe_t *q = (probe_t *) data;
		q->nice_before = getpriority(PRIO_PROCESS, (id_t) syscall(SYS_gettid));
		q->level = audio_thread_raise();
		q->low = ks_thread_set_priority_low();
		q->nice_after = getpriority(PRIO_PROCESS, (id_t) syscall(SYS_gettid));
		return 0;
	};
	SDL_Thread *t = SDL_CreateThread(probe, "priority probe", &p);
	ASSERT_NE(t, nullptr) << SDL_GetError();
	SDL_WaitThread(t, NULL);
	EXPECT_EQ(audio_thread_priority.load(), p.level) << "the callback's thread got what a thread of ours gets";
	EXPECT_EQ(p.low, -1) << "a raised audio thread is never lowered";
	EXPECT_LE(p.nice_after, p.nice_before);
}

namespace {

// 1 when a thread of this process may put itself on round-robin real time
// (root, CAP_SYS_NICE or RLIMIT_RTPRIO): tried on a thread of its own, which ends with it
int process_may_set_realtime()
{
	int ok = 0;
	std::thread t([&ok] {
		struct sched_param sp = {};
		sp.sched_priority = 1;
		ok = sched_setscheduler(0, SCHED_RR, &sp) == 0;
	});
	t.join();
	return ok;
}

// Without rtkit SDL can't raise a thread at all, though the process may set
// real time itself: the callback's thread then sets it directly, so the sound
// keeps its deadlines when every core is busy
TEST_F(AudioFixture, AudioThreadTakesRealTimeWhereTheProcessMay)
{
	if (!process_may_set_realtime())
		GTEST_SKIP() << "this process may not set real-time scheduling";
	audio_thread_priority = AUDIO_PRIORITY_NONE;
	sound_init(&s, &img);
	ASSERT_GT(s.device, 0);
	wait_for_buffers(2);
	EXPECT_EQ(audio_thread_priority.load(), AUDIO_PRIORITY_TIME_CRITICAL);

	struct probe_t { int level, policy, prio; } p = {-1, -1, -1};
	auto probe = [](void *data) -> int {
		probe_t *q = (probe_t *) data;
		q->level = audio_thread_raise();
		struct sched_param sp = {};
		q->policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
		sched_getparam(0, &sp);
		q->prio = sp.sched_priority;
		return 0;
	};
	SDL_Thread *t = SDL_CreateThread(probe, "priority probe", &p);
	ASSERT_NE(t, nullptr) << SDL_GetError();
	SDL_WaitThread(t, NULL);
	EXPECT_EQ(p.level, AUDIO_PRIORITY_TIME_CRITICAL);
	EXPECT_EQ(p.policy, SCHED_RR);
	EXPECT_GT(p.prio, 0);
}

// SDL's request to rtkit, failing where rtkit doesn't run, first caps the
// process's real-time CPU time between blocking calls (100 ms, 200 ms hard),
// which a process without CAP_SYS_RESOURCE can't lift again. An audio thread
// on real time that runs past the cap without blocking (a disk device
// catching up on a loaded machine did) was sent SIGXCPU, which ended the
// program, and at the hard cap SIGKILL: it leaves real time instead
TEST_F(AudioFixture, AnAudioThreadPastTheRealTimeCapLeavesRealTime)
{
	if (!process_may_set_realtime())
		GTEST_SKIP() << "this process may not set real-time scheduling";
#if defined(__SANITIZE_THREAD__)
	// ThreadSanitizer runs a signal's handler at its next call into the
	// runtime, which a thread spinning without library calls never makes:
	// the kernel's hard cap would end the test before the handler runs
	GTEST_SKIP() << "signal handlers are deferred under ThreadSanitizer";
#endif
	// a soft cap of its own (30 ms) where SDL's request doesn't set one,
	// under the hard cap an earlier request may have left (no process
	// without CAP_SYS_RESOURCE raises it)
	struct rlimit cap;
	ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &cap), 0);
	if (cap.rlim_max == RLIM_INFINITY)
		cap.rlim_max = 2000000;	// microseconds
	cap.rlim_cur = cap.rlim_max / 4 < 30000 ? cap.rlim_max / 4 : 30000;
	ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &cap), 0);
	audio_priority_hints();	// as the output is opened: SDL asks rtkit for real time
	struct probe_t { int level, policy_before, policy_after, level_after; } p = {-1, -1, -1, -1};
	// on an SDL thread, as the callback runs: SDL frees its error text only for its own
	auto spin = [](void *data) -> int {
		probe_t &p = *(probe_t *) data;
		p.level = audio_thread_raise();
		p.policy_before = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
		// 500 ms of work without a blocking call: the kernel looks at the cap
		// on its ticks, and the signal may come some ticks late
		struct timespec a, b;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
		volatile double x = 0.;
		do
		{
			for (int i = 0; i < 100000; i++)
				x = x + 1e-9 * i;
			clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
		} while ((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) * 1e-6 < 500.);
		p.policy_after = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
		p.level_after = audio_thread_priority.load();
		return 0;
	};
	SDL_Thread *t = SDL_CreateThread(spin, "real-time cap probe", &p);
	ASSERT_NE(t, nullptr) << SDL_GetError();
	SDL_WaitThread(t, NULL);
	EXPECT_EQ(p.level, AUDIO_PRIORITY_TIME_CRITICAL);
	EXPECT_EQ(p.policy_before, SCHED_RR);
	EXPECT_EQ(p.policy_after, SCHED_OTHER) << "off real time once past the cap, and the program still runs";
	EXPECT_NE(p.level_after, AUDIO_PRIORITY_TIME_CRITICAL);
}

}
