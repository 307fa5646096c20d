// Recording the output: what the audio thread pushes reaches the file in order,
// a suspended stretch is left out, the file appears only once finished, and a
// full ring drops (and counts) rather than waits.
#include <gtest/gtest.h>
#include "app/sound/audio_device.h"
#include "app/io/live_recording.h"
#include "app/io/sound_files.h"
#include "app/sound/live_output_ring.h"
#include "app/sound/sound_state.h"
#include "wav_chunks.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string temp_path(const char *name)
{
	return std::string(testing::TempDir()) + "/lr_" + std::to_string(getpid()) + "_" + name;
}

int exists(const std::string &p)
{
	return access(p.c_str(), F_OK) == 0;
}

// Frames numbered from first: left = n, right = -n
void push_ramp(uint64_t first, int frames)
{
	std::vector<float> b(frames * 2);
	for (int i = 0; i < frames; i++)
	{
		b[i * 2] = (float) (first + i);
		b[i * 2 + 1] = -(float) (first + i);
	}
	live_output_ring_push(b.data(), frames);	// as the audio callback hands its buffers on
}

// Checks that the file holds frames numbered as the ranges say, in order
void expect_file(const std::string &path, const std::vector<std::pair<uint64_t, uint64_t>> &ranges)
{
	size_t frames = 0;
	int channels = 0, rate = 0;
	float *s = load_sound_wav_file(path.c_str(), &frames, &channels, &rate);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(channels, 2);
	EXPECT_EQ(rate, SOUND_SAMPLERATE);
	size_t at = 0;
	for (auto &r : ranges)
		for (uint64_t n = r.first; n < r.second; n++, at++)
		{
			ASSERT_LT(at, frames);
			ASSERT_EQ(s[at * 2], (float) n) << "frame " << at;
			ASSERT_EQ(s[at * 2 + 1], -(float) n) << "frame " << at;
		}
	EXPECT_EQ(at, frames);
	free(s);
}

TEST(LiveRecording, KeepsWhatIsPushedExceptWhileSuspended)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	std::string path = temp_path("take.wav");
	ASSERT_EQ(save_sound_live(path.c_str(), 0, 1), 1);
	EXPECT_EQ(live_recording_active(), 1);
	push_ramp(0, 512);
	push_ramp(512, 512);
	EXPECT_EQ(save_sound_live(NULL, 1, 0), 1);	// suspend
	push_ramp(1024, 300);				// not kept
	EXPECT_EQ(save_sound_live(NULL, 0, 0), 1);	// resume
	push_ramp(1324, 100);
	EXPECT_FALSE(exists(path)) << "the file appears only once the recording ends";
	EXPECT_EQ(save_sound_live(NULL, 0, -1), 1);
	EXPECT_EQ(live_recording_active(), 0);
	EXPECT_FALSE(exists(path + ".part"));
	expect_file(path, {{0, 1024}, {1324, 1424}});
	EXPECT_EQ(live_recording_dropped(), 0u);

	// starting a second recording finishes the first; quitting finishes the second
	std::string second = temp_path("second.wav");
	ASSERT_EQ(save_sound_live(path.c_str(), 0, 1), 1);
	push_ramp(0, 10);
	ASSERT_EQ(save_sound_live(second.c_str(), 0, 1), 1);
	push_ramp(10, 5);
	EXPECT_EQ(save_sound_live(NULL, 0, -1), 1);
	expect_file(path, {{0, 10}});
	expect_file(second, {{10, 15}});
	remove(path.c_str());
	remove(second.c_str());
}

// The finished file's header tells what the recording holds, as float WAV
// data needs: an fmt chunk of 18 bytes (cbSize 0) and a fact chunk with the
// frames, the sizes patched in once the frames are known
TEST(LiveRecording, FinishedFileHasTheHeaderOfFloatData)
{
	audio_format_restore({48000, SOUND_BUFFERLEN});
	struct { const char *name; std::vector<int> pushes; uint64_t frames; } cases[] = {
		{"nothing pushed", {}, 0},
		{"one buffer", {256}, 256},
		{"several buffers of odd lengths", {511, 1, 1000, 77}, 1589},
	};
	for (auto &c : cases)
	{
		std::string path = temp_path("header.wav");
		ASSERT_EQ(save_sound_live(path.c_str(), 0, 1), 1) << c.name;
		uint64_t at = 0;
		for (int n : c.pushes)
		{
			push_ramp(at, n);
			at += n;
			EXPECT_EQ(save_sound_live(NULL, 0, 0), 1) << c.name;
		}
		ASSERT_EQ(save_sound_live(NULL, 0, -1), 1) << c.name;
		std::vector<uint8_t> b;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr) << c.name;
		for (int ch; (ch = fgetc(f)) != EOF; )
			b.push_back((uint8_t) ch);
		fclose(f);
		wav_chunks_t w = wav_chunks(b);
		ASSERT_TRUE(w.riff) << c.name;
		EXPECT_EQ(w.riff_size, b.size() - 8) << c.name;
		EXPECT_EQ(w.order, (std::vector<std::string>{"fmt ", "fact", "data"})) << c.name;
		EXPECT_EQ(w.fmt_size, 18u) << c.name;
		EXPECT_EQ(w.cb_size, 0) << c.name;
		EXPECT_EQ(w.tag, 3) << c.name;
		EXPECT_EQ(w.channels, 2) << c.name;
		EXPECT_EQ(w.rate, 48000u) << c.name;
		EXPECT_EQ(w.byte_rate, 48000u * 8) << c.name;
		EXPECT_EQ(w.block_align, 8) << c.name;
		EXPECT_EQ(w.bits, 32) << c.name;
		EXPECT_EQ(w.fact_frames, c.frames) << c.name;
		EXPECT_EQ(w.data_size, c.frames * 8) << c.name;
		EXPECT_EQ(w.data_offset + w.data_size, b.size()) << c.name;
		if (c.frames)
		{
			expect_file(path, {{0, c.frames}});
			std::string said;
			if (sox_stat(path, &said))
			{
				EXPECT_EQ(said.find("WARN wav"), std::string::npos) << c.name << ": " << said;
				EXPECT_EQ(said.find("(sox failed)"), std::string::npos) << c.name << ": " << said;
				EXPECT_NE(said.find("= " + std::to_string(c.frames) + " samples"), std::string::npos) << c.name << ": " << said;
			}
		}
		remove(path.c_str());
	}
	audio_format_restore({44100, SOUND_BUFFERLEN});
}

TEST(LiveRecording, NothingRunningOrNowhereToWrite)
{
	EXPECT_EQ(save_sound_live(NULL, 0, -1), 0);	// quitting without a recording
	EXPECT_EQ(save_sound_live(NULL, 1, 0), 0);
	push_ramp(0, 64);				// ignored
	EXPECT_EQ(save_sound_live("/nonexistent/folder/take.wav", 0, 1), 0);
	EXPECT_EQ(save_sound_live(NULL, 0, 1), 0);
	EXPECT_EQ(live_recording_active(), 0);
}

TEST(LiveRecording, FullRingDropsAndCounts)
{
	std::string path = temp_path("full.wav");
	ASSERT_EQ(save_sound_live(path.c_str(), 0, 1), 1);
	const int ring = 1 << 20, chunk = 1 << 16;
	for (int n = 0; n < ring + chunk; n += chunk)
		push_ramp(n, chunk);
	EXPECT_EQ(live_recording_dropped(), (uint64_t) chunk);
	EXPECT_EQ(save_sound_live(NULL, 0, -1), 1);
	EXPECT_EQ(live_recording_frames(), (uint64_t) ring);
	expect_file(path, {{0, (uint64_t) ring}});
	remove(path.c_str());
}

TEST(LiveRecording, AudioThreadPushesWhileTheMainLoopWrites)
{
	std::string path = temp_path("threads.wav");
	ASSERT_EQ(save_sound_live(path.c_str(), 0, 1), 1);
	const int buffers = 400, frames = 256;
	std::atomic<int> pushed{0};
	std::thread audio([&] {
		for (int b = 0; b < buffers; b++)
		{
			push_ramp((uint64_t) b * frames, frames);
			pushed = b + 1;
			if (b % 16 == 0)
				usleep(200);
		}
	});
	while (pushed.load() < buffers)
	{
		save_sound_live(NULL, 0, 0);
		usleep(300);
	}
	audio.join();
	EXPECT_EQ(save_sound_live(NULL, 0, -1), 1);
	EXPECT_EQ(live_recording_dropped(), 0u);	// the ring holds far more than this
	expect_file(path, {{0, (uint64_t) buffers * frames}});
	remove(path.c_str());
}

}	// namespace
