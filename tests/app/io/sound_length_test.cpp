#include "app/io/sound_length.h"
#include "app/io/sound_files.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixture(const char *name)
{
	return std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/app/io/sounds/" + name;
}

// A copy of the fixture's first bytes (all of them for a keep of 1)
std::string cut_copy(const char *name, double keep)
{
	std::string to = std::string(testing::TempDir()) + "/len_" + std::to_string(getpid()) + "_" + name;
	FILE *in = fopen(fixture(name).c_str(), "rb"), *out = fopen(to.c_str(), "wb");
	if (in && out) {
		std::vector<char> b(1 << 20);
		size_t n = fread(b.data(), 1, b.size(), in);
		fwrite(b.data(), 1, (size_t) (n * keep), out);
	}
	if (in)
		fclose(in);
	if (out)
		fclose(out);
	return to;
}

}

// The stated length of a WAV or AIFF is the length its samples give, also
// cut short, where the header says more than the file holds; a FLAC stream's
// is the length its stream information states, which a cut stream falls
// short of (this one so far that no frame of it decodes). The rate comes
// with it.
TEST(SoundLength, HeadersStateWhatTheSamplesGive)
{
	struct { const char *file; double keep; int read_is_stated; } cases[] = {
		{"s16.wav", 1., 1}, {"s16.wav", 0.6, 1}, {"f64.wav", 1., 1}, {"ext3.wav", 0.7, 1},
		{"s16_stereo.aiff", 1., 1}, {"s16_stereo.aiff", 0.6, 1}, {"fl32.aifc", 0.8, 1}, {"sowt.aifc", 1., 1},
		{"comment_ssnd.aiff", 1., 1}, {"stereo.flac", 1., 1}, {"stereo.flac", 0.5, 0},
	};
	for (auto &c : cases) {
		std::string path = cut_copy(c.file, c.keep);
		std::string what = std::string(c.file) + " keeping " + std::to_string(c.keep);
		size_t stated = 0, frames = 0;
		int rate = 0, ch = 0, read_rate = 0;
		ASSERT_EQ(sound_file_stated_length(path.c_str(), &stated, &rate), 1) << what;
		float *s = load_sound_fl32_select_chan(path.c_str(), &frames, &ch, &read_rate, -1);
		free(s);
		remove(path.c_str());
		if (frames > 0) {
			EXPECT_EQ(rate, read_rate) << what;
		}
		if (c.read_is_stated) {
			EXPECT_EQ(stated, frames) << what;
		} else {
			EXPECT_LT(frames, stated) << what;
		}
	}
}

// What states no length predicts nothing, silently
TEST(SoundLength, NothingStatedGivesNothing)
{
	std::string junk = std::string(testing::TempDir()) + "/len_" + std::to_string(getpid()) + "_junk.wav";
	FILE *f = fopen(junk.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("RIFF\x10\0\0\0WAVEjunk", f);
	fclose(f);
	std::string header_only = cut_copy("s16.wav", 0.2);	// no data chunk yet
	for (const std::string &path : {junk, header_only, fixture("no_such.wav"), fixture("tone.ogg"), fixture("s16.mp3")}) {
		size_t stated = 1;
		int rate = 1;
		testing::internal::CaptureStderr();
		EXPECT_EQ(sound_file_stated_length(path.c_str(), &stated, &rate), 0) << path;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
		EXPECT_EQ(stated, 0u) << path;
		EXPECT_EQ(rate, 0) << path;
	}
	remove(junk.c_str());
	remove(header_only.c_str());
}

// SDL starts its audio thread with a 64 kB stack, from which the C library
// first carves the executable's static TLS: a block kept thread-local in
// the reader of the header would stop every audio device from opening. A
// thread as small reads a stated length.
TEST(SoundLength, AThreadWithTheAudioThreadsStackReadsALength)
{
	struct read_t { std::string path; size_t stated; int rate, ok; } r = {fixture("s16.wav"), 0, 0, 0};
	pthread_attr_t attr;
	ASSERT_EQ(pthread_attr_init(&attr), 0);
	ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
	pthread_t t;
	int started = pthread_create(&t, &attr, [](void *arg) -> void * {
		read_t *r = (read_t *) arg;
		r->ok = sound_file_stated_length(r->path.c_str(), &r->stated, &r->rate);
		return NULL;
	}, &r);
	pthread_attr_destroy(&attr);
	ASSERT_EQ(started, 0) << "no thread starts on the audio thread's stack: " << strerror(started);
	pthread_join(t, NULL);
	EXPECT_EQ(r.ok, 1);
	EXPECT_GT(r.stated, 0u);
	EXPECT_GT(r.rate, 0);
}
