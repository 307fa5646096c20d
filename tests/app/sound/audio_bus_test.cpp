// Tests of the audio bus registry: what the mix adds up to, buses registered on
// other threads, the life of a bus (timeout, unregistering, clock resync), and the
// registry's own output through SDL's "disk" driver, which writes every buffer to
// a file so what would be heard can be read back.
#include "app/sound/audio_bus.h"
#include "support/fileio/prefs.h"
#include "support/general/time.h"
#include "support/general/wrappers.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// A source that adds a constant pair or, with ramp set, its own frame counter
// scaled, and remembers how it was called
struct source_t {
	float left, right;
	int ramp;
	int64_t frames;		// frames it has produced
	int null_calls, removed;
	double last_time;
};

void source_mix(float *stream, audiosys_t *sys, int bus_index, void *data, double time)
{
	source_t *s = (source_t *) data;
	s->last_time = time;
	if (stream == NULL)
	{
		if (bus_index < 0)
			s->removed++;
		else
			s->null_calls++;
		return;
	}
	for (int i = 0; i < sys->buffer_len; i++)
	{
		float k = s->ramp ? (float) ((s->frames + i) % 1000) / 1000.f : 1.f;
		stream[2 * i] += s->left * k;
		stream[2 * i + 1] += s->right * k;
	}
	s->frames += sys->buffer_len;
}

// A registry with a made-up device of 256 frames at 44100 Hz, emptied afterwards
struct BusFixture : ::testing::Test {
	std::vector<source_t *> used;
	source_t a{}, b{};	// here, so they outlive the buses TearDown removes
	void SetUp() override
	{
		audiosys.rate = 44100.;
		audiosys.buffer_len = 256;
		audiosys.buffer_dur = 256. / 44100.;
		audiosys.sample_dur = 1. / 44100.;
	}
	void TearDown() override
	{
		for (source_t *s : used)
			audiosys_bus_unregister(s);
	}
	int add(source_t *s, double timeout = 0.)
	{
		used.push_back(s);
		return audiosys_bus_register(source_mix, s, 1, timeout);
	}
	std::vector<float> mix(double now)
	{
		std::vector<float> out(2 * audiosys.buffer_len, 123.f);	// the mix must clear it
		audiosys_mix(&audiosys, out.data(), now);
		return out;
	}
};

TEST_F(BusFixture, MixIsTheSumOfTheSources)
{
	a = {0.25f, -0.5f, 1, 0, 0, 0, 0.};
	b = {0.125f, 0.0625f, 0, 0, 0, 0, 0.};
	add(&a);
	add(&b);
	for (int n = 0; n < 3; n++)
	{
		std::vector<float> out = mix(get_time_hr());
		for (int i = 0; i < audiosys.buffer_len; i++)
		{
			float k = (float) ((n * 256 + i) % 1000) / 1000.f;
			ASSERT_EQ(out[2 * i], 0.25f * k + 0.125f) << "buffer " << n << " frame " << i;
			ASSERT_EQ(out[2 * i + 1], -0.5f * k + 0.0625f) << "buffer " << n << " frame " << i;
		}
	}
}

TEST_F(BusFixture, BusFromAnotherThreadIsMixed)
{
	a = {0.5f, 0.5f, 0, 0, 0, 0, 0.};
	used.push_back(&a);
	std::thread t([&] { audiosys_bus_register(source_mix, &a, 0, 0.); });
	t.join();
	std::vector<float> out = mix(get_time_hr());
	EXPECT_EQ(out[0], 0.5f);
	EXPECT_EQ(out[2 * 255 + 1], 0.5f);
	EXPECT_EQ(a.frames, 256);
}

TEST_F(BusFixture, LockingABusBesideTheCallbackNeverDeadlocks)
{
	// the callback holds the registry and waits for the bus; a thread that
	// changes the bus's data takes the bus, then gives it back: unlocking may
	// not wait for the registry. With that order reversed this hangs at once.
	add(&a, 100.);
	double now = get_time_hr();
	std::atomic<int> stop{0};
	std::thread owner([&] {
		for (int i = 0; i == 0 || (!stop.load() && i < 200000); i++)	// once at least
		{
			audiosys_bus_lock(&a);
			a.left = 0.25f;
			audiosys_bus_unlock(&a);
		}
	});
	std::vector<float> out(2 * audiosys.buffer_len);
	for (int i = 0; i < 20000; i++)
	{
		audiosys_mix(&audiosys, out.data(), now);
		audiosys_bus_register(source_mix, &a, 1, 100.);	// the owner keeps it alive
	}
	stop.store(1);
	owner.join();
	// the owner may not have run before the mixes above on a busy machine:
	// one more mix once it has surely set the value
	audiosys_mix(&audiosys, out.data(), now);
	EXPECT_EQ(out[0], 0.25f);

	// a bus without a mutex of its own, or none at all: nothing to take
	audiosys_bus_register(source_mix, &b, 0, 100.);
	used.push_back(&b);
	audiosys_bus_lock(&b);
	audiosys_bus_unlock(&b);
	int nobody = 0;
	audiosys_bus_lock(&nobody);
	audiosys_bus_unlock(&nobody);
}

TEST_F(BusFixture, ReRegisteringRefreshesAndTimeoutSilences)
{
	a = {1.f, 1.f, 0, 0, 0, 0, 0.};
	int i = add(&a, 0.5);
	double t0 = get_time_hr();
	EXPECT_EQ(add(&a, 0.5), i) << "the same data is the same bus";
	used.pop_back();

	EXPECT_EQ(mix(t0)[0], 1.f);
	std::vector<float> late = mix(t0 + 10.);
	EXPECT_EQ(late[0], 0.f) << "timed out";
	EXPECT_EQ(a.null_calls, 1);
	EXPECT_GT(a.last_time, 9.);
	EXPECT_EQ(mix(t0 + 11.)[0], 0.f);
	EXPECT_EQ(a.null_calls, 1) << "told once";

	// registering again brings it back
	EXPECT_EQ(audiosys_bus_register(source_mix, &a, 1, 0.5), i);
	EXPECT_EQ(mix(get_time_hr())[0], 1.f);
}

TEST_F(BusFixture, UnregisterDropsTheLastSlotOnly)
{
	a = {1.f, 0.f, 0, 0, 0, 0, 0.};
	b = {0.f, 1.f, 0, 0, 0, 0, 0.};
	int base = audiosys.bus_count;
	int ia = add(&a), ib = add(&b);
	EXPECT_EQ(ib, ia + 1);
	audiosys_bus_unregister(&a);
	EXPECT_EQ(a.removed, 1);
	EXPECT_EQ(audiosys.bus_count, base + 2) << "a hole";
	std::vector<float> out = mix(get_time_hr());
	EXPECT_EQ(out[0], 0.f);
	EXPECT_EQ(out[1], 1.f);
	audiosys_bus_unregister(&b);
	EXPECT_EQ(b.removed, 1);
	EXPECT_EQ(audiosys.bus_count, base + 1);
}

TEST_F(BusFixture, ClockFollowsRegistrations)
{
	a = {1.f, 1.f, 0, 0, 0, 0, 0.};
	// the registration time the mix works from (registering again would take
	// a later one, as far off as the machine is slow)
	int ia = add(&a, 100.);
	double now = get_time_hr();
	mix(now);
	ASSERT_GE(ia, 0);
	ASSERT_NE(audiosys.buses, nullptr);
	double reg = audiosys.buses[ia].reg_time;
	// the first buffer starts one buffer before the registration
	EXPECT_NEAR(a.last_time, reg - audiosys.buffer_dur, 0.01);
	mix(now);
	double t1 = a.last_time;
	EXPECT_NEAR(t1, reg, 0.01 + audiosys.buffer_dur);

	// a clock far behind its registration is set back to it, with a word
	audiosys_lock(&audiosys);
	int i = audiosys_bus_register(source_mix, &a, 1, 100.);
	audiosys.buses[i].stream_time = audiosys.buses[i].reg_time - 1.;
	audiosys_unlock(&audiosys);
	testing::internal::CaptureStderr();
	mix(now);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("audiosys_callback() resync: was off by"), std::string::npos) << err;
	EXPECT_NEAR(a.last_time, audiosys.buses[i].reg_time - audiosys.buffer_dur, 1e-9);
}

TEST(AudioBusDevice, DiskOutputIsTheSumOfTwoBuses)
{
	TempFolder folder{"mv_audiobus"};
	std::string out = std::string(folder.dir) + "/out.raw";
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "0", 1);
	free_pref_file(&pref_def);	// no preference file: the defaults

	ASSERT_EQ(sdl_audiosys_init(512), 1);
	ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
	EXPECT_EQ(audiosys.buffer_len, 512);
	EXPECT_EQ(audiosys.rate, 44100.);

	source_t a{0.25f, 0.125f, 0, 0, 0, 0, 0.}, b{0.5f, -0.0625f, 0, 0, 0, 0, 0.};
	// both arrive in the same buffer
	audiosys_lock(&audiosys);
	audiosys_bus_register(source_mix, &a, 1, 100.);
	audiosys_bus_register(source_mix, &b, 0, 100.);
	audiosys_unlock(&audiosys);
	for (int i = 0; i < 20000; i++)
	{
		audiosys_bus_lock(&a);
		int64_t done = a.frames;
		audiosys_bus_unlock(&a);
		if (done >= 8 * 512)
			break;
		SDL_Delay(1);
	}
	sdl_audiosys_close();
	audiosys_bus_unregister(&a);
	audiosys_bus_unregister(&b);
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	unsetenv("SDL_DISKAUDIOFILE");
	ASSERT_GE(a.frames, 8 * 512) << "the device never pulled the buffers";

	FILE *f = fopen(out.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::vector<float> v;
	float x[2];
	while (fread(x, sizeof x, 1, f) == 1)
		v.insert(v.end(), x, x + 2);
	fclose(f);
	size_t frames = v.size() / 2, mixed = 0;
	for (size_t i = 0; i < frames; i++)
	{
		if (v[2 * i] == 0.f && v[2 * i + 1] == 0.f)
			continue;	// before the buses came
		ASSERT_EQ(v[2 * i], 0.75f) << "left, frame " << i;
		ASSERT_EQ(v[2 * i + 1], 0.0625f) << "right, frame " << i;
		mixed++;
	}
	EXPECT_GE(mixed, 8u * 512u);
}

}	// namespace
