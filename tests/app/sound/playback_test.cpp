// Tests of block playback on a 10-sample sound whose sample i is i + 1, so the
// output shows which sample played (0 is silence).
#include "app/sound/playback.h"
#include "app/sound/late_buffers.h"
#include "app/sound/sound_blocks.h"
#include "app/io/live_recording.h"
#include "app/sound/sound_flags.h"
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct PlayFixture : ::testing::Test {
	sound_state_t s{};
	void SetUp() override
	{
		ks_mutex_init(&s.stream_mutex);
		ASSERT_EQ(resize_sound(&s, NULL, 10), 1);
		for (int i = 0; i < 10; i++)
			s.blocks[0][i] = (float) (i + 1);
		s.norm = 1.f;
		s.gain = 1.f;
	}
	void TearDown() override
	{
		free_sound_blocks(&s);
		ks_mutex_destroy(&s.stream_mutex);
	}
	// plays one buffer and returns the left channel as sample numbers
	std::vector<int> play(int frames, playback_keys_t *k)
	{
		std::vector<float> out((size_t) frames * 2, 0.f);
		play_blocks(&s, out.data(), frames, k);
		std::vector<int> r;
		for (int i = 0; i < frames; i++)
		{
			EXPECT_EQ(out[2 * i], out[2 * i + 1]);
			r.push_back((int) out[2 * i]);
		}
		return r;
	}
};

std::string str(const std::vector<int> &v)
{
	std::string r;
	for (int x : v)
		r += std::to_string(x) + " ";
	return r;
}

TEST_F(PlayFixture, Table)
{
	struct Case {
		const char *name;
		playback_keys_t keys;
		int start;
		std::vector<int> want;
		int paused_after, backwards_after;
	} cases[] = {
		{"end without loop", {0, 0, 0, 0}, 7, {8, 9, 10, 0, 0, 0}, 0, 0},
		{"loop", {1, 0, 0, 0}, 7, {8, 9, 10, 1, 2, 3, 4}, 0, 0},
		{"pause after loop", {1, 0, 1, 0}, 8, {9, 10, 0, 0}, 1, 0},
		{"backwards without loop", {0, 0, 0, 1}, 2, {3, 2, 1, 0, 0}, 0, 1},
		{"backwards wrap with loop", {1, 0, 0, 1}, 2, {3, 2, 1, 10, 9, 8}, 0, 1},
		{"ping-pong", {0, 1, 0, 1}, 7, {8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3}, 0, 1},
		{"ping-pong turning back", {0, 1, 0, -1}, 2, {3, 2, 1, 2, 3}, 0, 1},
	};
	for (auto &c : cases)
	{
		s.play_pos = c.start;
		s.paused = 0;
		playback_keys_t k = c.keys;
		std::vector<int> got = play((int) c.want.size(), &k);
		EXPECT_EQ(str(got), str(c.want)) << c.name;
		EXPECT_EQ(s.paused.load(), c.paused_after) << c.name;
		EXPECT_EQ(k.play_backwards, c.backwards_after) << c.name;
	}
}

TEST_F(PlayFixture, EndStopsAndRewindsOnTheNextBuffer)
{
	playback_keys_t k = {0, 0, 0, 0};
	s.play_pos = 8;
	s.paused = 0;
	EXPECT_EQ(str(play(4, &k)), "9 10 0 0 ");
	EXPECT_EQ(s.paused.load(), 0);
	EXPECT_EQ(str(play(4, &k)), "0 0 0 0 ");
	EXPECT_EQ(s.paused.load(), 1);
	EXPECT_EQ(s.play_pos.load(), 0);
	s.paused = 0;	// the user presses play again: from the start
	EXPECT_EQ(str(play(3, &k)), "1 2 3 ");
}

// Played backwards past sample 0 without Loop, the next buffer stops too:
// only rewound, it would play sample 0 once a buffer and never stop
TEST_F(PlayFixture, StartStopsOnTheNextBufferPlayedBackwards)
{
	playback_keys_t k = {0, 0, 0, 1};
	s.play_pos = 1;
	s.paused = 0;
	EXPECT_EQ(str(play(4, &k)), "2 1 0 0 ");
	EXPECT_EQ(str(play(4, &k)), "0 0 0 0 ");
	EXPECT_EQ(s.paused.load(), 1);
	EXPECT_EQ(s.play_pos.load(), 0);
}

TEST_F(PlayFixture, PausedAddsNothingAndGainScales)
{
	playback_keys_t k = {1, 0, 0, 0};
	s.play_pos = 3;
	s.paused = 1;
	EXPECT_EQ(str(play(3, &k)), "0 0 0 ");
	EXPECT_EQ(s.play_pos.load(), 3);
	s.paused = 0;
	s.norm = 0.5f;
	s.gain = 4.f;
	EXPECT_EQ(str(play(2, &k)), "8 10 ");
}

TEST_F(PlayFixture, UnnormalisedOutputUndoesOnlyTheSynthesisFactor)
{
	// samples 1 .. 10 with a peak normalisation of 0.1 and a gain of 3: normalised
	// they play at 0.3 .. 3; unnormalised at 2 .. 20 (each / 1.5 * 3), unclipped here
	struct Case { const char *name; int on; float factor; } cases[] = {
		{"normalised", 0, 0.1f * 3.f}, {"unnormalised", 1, 3.f / 1.5f},
	};
	playback_keys_t k = {};
	for (auto &c : cases)
	{
		sound_flags.unnormalised_on = c.on;
		EXPECT_FLOAT_EQ(stored_sound_factor(0.1f), c.on ? 1.f / 1.5f : 0.1f) << c.name;
		s.play_pos = 0;
		s.paused = 0;
		s.norm = 0.1f;
		s.gain = 3.f;
		std::vector<float> out(20, 0.f);
		play_blocks(&s, out.data(), 10, &k);
		for (int i = 0; i < 10; i++)
			EXPECT_FLOAT_EQ(out[2 * i], (float) (i + 1) * c.factor) << c.name << ", sample " << i;
	}
	sound_flags.unnormalised_on = 0;
}

TEST_F(PlayFixture, CallbackPlaysLimitsAndStaysSilentWhenLocked)
{
	limiter_set_defaults(&out_limiter);
	out_limiter.peak = out_limiter.since_peak = 0.;
	play_keys.loop_held = play_keys.pause_after_loop_on = play_keys.play_backwards = 0;
	s.play_pos = 0;
	s.paused = 0;
	s.norm = 0.1f;	// samples 0.1 .. 1.0
	float buf[2 * 10];
	audio_callback(&s, buf, (int) sizeof buf);
	EXPECT_FLOAT_EQ(buf[0], 0.1f);
	for (int i = 0; i < 20; i++)
		EXPECT_LE(buf[i], (float) out_limiter.threshold) << "sample " << i;
	EXPECT_EQ(s.play_pos.load(), 10);

	ks_mutex_lock(&s.stream_mutex);	// the block table is being changed
	s.play_pos = 0;
	audio_callback(&s, buf, (int) sizeof buf);
	ks_mutex_unlock(&s.stream_mutex);
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(buf[i], 0.f) << "sample " << i;
	EXPECT_EQ(s.play_pos.load(), 0);
}

// Every buffer the device pulls, playing, paused or with the lock held, goes
// to the late-buffer count with its period
TEST_F(PlayFixture, CallbackNotesEveryBufferForTheLateCount)
{
	late_buffers_restart(&audio_late);
	float buf[2 * 10];
	struct Case {
		int paused, locked;
	} cases[] = {{0, 0}, {1, 0}, {0, 1}};
	for (auto &c : cases)
	{
		s.paused = c.paused;
		if (c.locked)
			ks_mutex_lock(&s.stream_mutex);
		audio_callback(&s, buf, (int) sizeof buf);
		if (c.locked)
			ks_mutex_unlock(&s.stream_mutex);
	}
	EXPECT_EQ(audio_late.buffers.load(), 3);
	EXPECT_EQ(audio_late.period, 10. / SOUND_SAMPLERATE);
	s.paused = 1;
}

TEST_F(PlayFixture, CallbackFeedsTheOutputRecorder)
{
	limiter_set_defaults(&out_limiter);
	play_keys.loop_held = play_keys.pause_after_loop_on = play_keys.play_backwards = 0;
	s.play_pos = 0;
	s.paused = 0;
	s.norm = 0.1f;
	std::string path = std::string(testing::TempDir()) + "/pb_" + std::to_string(getpid()) + "_take.wav";
	ASSERT_EQ(save_sound_live(path.c_str(), 0, 1), 1);
	float buf[2 * 6];
	audio_callback(&s, buf, (int) sizeof buf);
	audio_callback(&s, buf, (int) sizeof buf);
	EXPECT_EQ(save_sound_live(NULL, 0, 0), 1);
	EXPECT_EQ(live_recording_frames(), 12u) << "every buffer the listener hears is recorded";
	EXPECT_EQ(save_sound_live(NULL, 0, -1), 1);
	EXPECT_EQ(access(path.c_str(), F_OK), 0);
	remove(path.c_str());
}

} // namespace

TEST_F(PlayFixture, StreamSoundAddsTheChosenWay)
{
	// the stored sound unless live synthesis is on without lossless mode; live
	// synthesis of a sound state with no image adds nothing
	struct Case { const char *name; int live, lossless; float first; } cases[] = {
		{"noise synthesis", 0, 0, 1.f + 0.5f}, {"lossless", 0, 1, 1.f + 0.5f},
		{"lossless wins over live", 1, 1, 1.f + 0.5f}, {"live", 1, 0, 0.5f},
	};
	play_keys.loop_held = play_keys.pause_after_loop_on = play_keys.play_backwards = 0;
	for (auto &c : cases)
	{
		synthesis_set_live(c.live);
		synthesis_set_lossless(c.lossless);
		s.play_pos = 0;
		s.paused = 0;
		std::vector<float> out(8, 0.5f);	// added to, not overwritten
		EXPECT_EQ(stream_sound(&s, out.data(), 4), 1) << c.name;
		EXPECT_EQ(out[0], c.first) << c.name;
		EXPECT_EQ(out[1], c.first) << c.name;
	}
	synthesis_set_live(0);
	synthesis_set_lossless(0);

	ks_mutex_lock(&s.stream_mutex);
	std::vector<float> out(8, 0.f);
	EXPECT_EQ(stream_sound(&s, out.data(), 4), 0) << "the block table is being changed";
	ks_mutex_unlock(&s.stream_mutex);
	EXPECT_EQ(out[0], 0.f);
}

// What the callback takes for silence, which the limiter would leave as it is
TEST(PlaybackSilence, SilentBufferIsAllZeros)
{
	const float nan = std::nanf("");
	struct { const char *name; std::vector<float> v; int silent; } cases[] = {
		{"zeros", {0.f, 0.f, 0.f, 0.f}, 1},
		{"negative zeros", {-0.f, -0.f, -0.f, -0.f}, 1},
		{"one zero", {0.f}, 1},
		{"a sample at the end", {0.f, 0.f, 0.f, 1e-30f}, 0},
		{"a sample at the start", {0.5f, 0.f, 0.f, 0.f}, 0},
		{"a NaN", {0.f, nan, 0.f, 0.f}, 0},
		{"a constant that is no zero", {0.25f, 0.25f, 0.25f, 0.25f}, 0},
		{"zeros of both signs", {0.f, -0.f, 0.f, 0.f}, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(buffer_silent(c.v.data(), (int) (c.v.size() * sizeof(float))), c.silent) << c.name;
	EXPECT_EQ(buffer_silent(NULL, 16), 0);
	float z = 0.f;
	EXPECT_EQ(buffer_silent(&z, 0), 0) << "no bytes";
}
