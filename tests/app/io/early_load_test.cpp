#include "app/sound/audio_device.h"
#include "app/io/early_load.h"
#include "app/io/command_flags.h"
#include "app/io/file_loading.h"
#include "app/io/sound_files.h"
#include "app/io/user_notice.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A two-second tone written into path, in place when it is there (the same
// inode, as an editor rewriting the file would), keeping its times when
// keep_times is set
void write_tone(const std::string &path, double hz, const struct stat *keep_times = NULL)
{
	const size_t n = 88200;
	std::vector<float> s(n);
	for (size_t i = 0; i < n; i++)
		s[i] = 0.3f * sinf((float) (2 * M_PI * hz * i / 44100));
	const std::string made = path + ".new.wav";
	ASSERT_EQ(save_sound_fl32_file(made.c_str(), s.data(), n, 1, 44100), 0);
	FILE *from = fopen(made.c_str(), "rb"), *to = fopen(path.c_str(), "r+b");
	if (to == NULL)
		to = fopen(path.c_str(), "wb");
	ASSERT_TRUE(from && to);
	std::vector<char> bytes(1 << 16);
	for (size_t got; (got = fread(bytes.data(), 1, bytes.size(), from)) > 0; )
		ASSERT_EQ(fwrite(bytes.data(), 1, got, to), got);
	fclose(from);
	fclose(to);
	remove(made.c_str());
	if (keep_times)
	{
		struct timespec t[2] = {keep_times->st_atim, keep_times->st_mtim};
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
	}
}

analysis_params_t small_analysis()
{
	analysis_params_t a = {};
	a.fmin = 220; a.fmax = 14080; a.pps = 100; a.transition_pps = 100;
	a.bpo = 6; a.min_bpo = 6; a.logbase = 2;
	return a;
}

void fill(load_request_t *req, const std::string &path, analysis_params_t anal, int import)
{
	ASSERT_NE(resolve_open_path(path.c_str(), req->path, "/nonexistent"), nullptr);
	req->anal = anal;
	req->import = import;
	if (import)
		req->h_mode = req->v_mode = 0;
}

// The analysed image of path as a plain load gives it
std::vector<float> image_of(const std::string &path, analysis_params_t anal)
{
	load_request_t *req = new load_request_t();
	fill(req, path, anal, 0);
	load_file_isolated_thread(req);
	std::vector<float> v;
	if (req->image)
		v.assign(req->image[0], req->image[0] + (size_t) req->size.x * req->size.y);
	load_request_clear(req);
	delete req;
	return v;
}

void wait_for_early_load()
{
	for (int i = 0; i < 20000 && early_load_running(); i++)
		usleep(500);
	ASSERT_FALSE(early_load_running());
}

}	// namespace

// The command line's file loaded early: the Open that asks for the very same
// load takes that result; any other request, or a file changed since, loads
// the file afresh. Between the early load and the Open the file is rewritten
// with another tone: which tone the Open gets tells which load it took.
TEST(EarlyLoad, TheOpenTakesTheEarlyResultOnlyForTheSameLoad)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	const std::string dir = std::string(testing::TempDir()) + "/early_" + std::to_string(getpid());
	const std::string path = dir + "_tone.wav", other = dir + "_other.wav";
	write_tone(path, 440);
	const analysis_params_t anal = small_analysis();
	const std::vector<float> early_tone = image_of(path, anal);
	write_tone(path, 3000);
	const std::vector<float> later_tone = image_of(path, anal);
	ASSERT_FALSE(early_tone.empty());
	ASSERT_EQ(early_tone.size(), later_tone.size());
	ASSERT_NE(early_tone, later_tone);
	write_tone(other, 3000);

	analysis_params_t finer = anal;
	finer.pps = 100.5f;
	struct {
		const char *name;
		int import, constant_tr, touched, other_path;
		analysis_params_t anal;
		int taken;
		int left_only = 0;
	} cases[] = {
		{"the same Open", 0, 0, 0, 0, anal, 1},
		{"another time resolution", 0, 0, 0, 0, finer, 0},
		{"Constant Time Resolution asked for by the Open only", 0, 1, 0, 0, anal, 0},
		{"an Import of the file", 1, 0, 0, 0, anal, 0},
		{"the left channel alone asked for by the Open only", 0, 0, 0, 0, anal, 0, 1},
		{"another file", 0, 0, 0, 1, anal, 0},
		{"the file written again since", 0, 0, 1, 0, anal, 0},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		write_tone(path, 440);
		early_load_start(path.c_str(), anal, 0);
		wait_for_early_load();
		struct stat before;
		ASSERT_EQ(stat(path.c_str(), &before), 0);
		write_tone(path, 3000, c.touched ? NULL : &before);
		if (c.touched)
		{
			struct timespec t[2] = {before.st_atim, before.st_mtim};
			t[1].tv_sec += 2;
			ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
		}

		load_request_t *req = new load_request_t();
		fill(req, c.other_path ? other : path, c.anal, c.import);
		req->constant_tr = c.constant_tr;
		cmd_flags.left_channel_only = c.left_only;
		const int taken = early_load_take(req);
		cmd_flags.left_channel_only = 0;
		EXPECT_EQ(taken, c.taken);
		EXPECT_EQ(req->done.load(), taken);
		if (!taken)
			load_file_isolated_thread(req);
		ASSERT_NE(req->image, nullptr);
		if (c.anal.pps == anal.pps && !c.constant_tr)
		{
			ASSERT_EQ((size_t) req->size.x * req->size.y, early_tone.size());
			std::vector<float> got(req->image[0], req->image[0] + early_tone.size());
			EXPECT_EQ(got, taken ? early_tone : later_tone);
		}
		if (taken)
		{
			// what a load of its own hands over besides the image
			EXPECT_EQ(req->sample_count, 88200u);
			ASSERT_NE(req->samples, nullptr);
			ASSERT_NE(req->orig_image, nullptr);
			EXPECT_EQ(memcmp(req->orig_image[0], req->image[0], early_tone.size() * sizeof(float)), 0);
			EXPECT_EQ(req->size.x, req->target_size.x);
		}
		load_request_clear(req);
		delete req;
		// taken or dropped, the early result is gone
		EXPECT_EQ(early_load_take(NULL), 0);
	}
	remove(path.c_str());
	remove(other.c_str());
}

// An early load that reads nothing says nothing: the Open's own load tells the
// user why, once. Nothing is started for a file that isn't there or isn't a sound.
TEST(EarlyLoad, AFileThatGivesNothingIsToldOnceByTheOpen)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	const std::string dir = std::string(testing::TempDir()) + "/early_bad_" + std::to_string(getpid());
	const std::string bad = dir + ".wav", picture = dir + ".png";
	for (const std::string &p : {bad, picture})
	{
		FILE *f = fopen(p.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fputs("not a sound at all", f);
		fclose(f);
	}
	const analysis_params_t anal = small_analysis();

	const unsigned notices = user_notice_count();
	early_load_start(bad.c_str(), anal, 0);
	wait_for_early_load();
	EXPECT_EQ(user_notice_count(), notices);
	load_request_t *req = new load_request_t();
	fill(req, bad, anal, 0);
	EXPECT_EQ(early_load_take(req), 0);
	load_file_isolated_thread(req);
	EXPECT_EQ(req->image, nullptr);
	EXPECT_EQ(user_notice_count(), notices + 1);
	load_request_clear(req);
	delete req;

	for (const std::string &p : {dir + "_missing.wav", picture})
	{
		SCOPED_TRACE(p);
		early_load_start(p.c_str(), anal, 0);
		EXPECT_FALSE(early_load_running());
		EXPECT_EQ(early_load_take(NULL), 0);
	}
	early_load_discard();	// nothing to discard: no wait, no fault
	remove(bad.c_str());
	remove(picture.c_str());
}
