#include "app/sound/audio_device.h"
#include "app/io/file_loading.h"
#include "app/io/command_reader.h"
#include "app/io/sound_files.h"
#include "app/io/user_notice.h"
#include "support/fileio/path.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"
#include "support/picture_files/tiff.h"
#include <vector>

#include <gtest/gtest.h>
#include "../../fifo_guard.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>

TEST(FileLoading, SizingFunctions)
{
	EXPECT_EQ(calc_height_from_bpo(60, 27.5f, 20000), 571);
	EXPECT_EQ(calc_width_from_duration(2, 100), 201);
	EXPECT_FLOAT_EQ(calc_duration_from_width(NULL, 201, 100), 2.f);
	EXPECT_NEAR(calc_bpo_from_height(NULL, 571, 27.5f, 20000), 60., 0.1);
	// settings read from a file can ask for sizes no int holds: no size, never an overflow
	EXPECT_EQ(calc_height_from_bpo(1e30f, 27.5f, 20000), 0);
	EXPECT_EQ(calc_height_from_bpo(60, NAN, 20000), 0);
	EXPECT_EQ(calc_width_from_duration(1e30f, 100), 0);
	EXPECT_EQ(calc_width_from_duration(2, INFINITY), 0);
}

TEST(FileLoading, ScaleToLayerCropAndFit)
{
	// 300 x 200 into 1000 x 500, horizontal crop and vertical fit
	xyi_t ss = {300, 200}, ds = {1000, 500};
	float **src = calloc_2d_contig_t(float, ss.y, ss.x);
	float **dst = calloc_2d_contig_t(float, ds.y, ds.x);
	for (int y = 0; y < ss.y; y++)
		for (int x = 0; x < ss.x; x++)
			src[y][x] = 1.f + y;
	scale_to_layer(dst, ds, src, ss, {0, 1});
	EXPECT_FLOAT_EQ(dst[0][0], 1.f);
	EXPECT_FLOAT_EQ(dst[499][299], 200.f);	// last row reaches the last source row
	EXPECT_NEAR(dst[250][10], 1.f + 250 * 199. / 499, 1e-3);
	for (int y = 0; y < ds.y; y += 37)
		for (int x = 300; x < ds.x; x++)
			ASSERT_EQ(dst[y][x], 0.f) << x << ", " << y;
	free_2d((void **) src, 1);
	free_2d((void **) dst, 1);
}

TEST(FileLoading, OpenTwoSecondSound)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	std::string path = std::string(testing::TempDir()) + "/fl_" + std::to_string(getpid()) + "_two.wav";
	size_t n = 88200;
	float *s = (float *) malloc(n * sizeof(float));
	for (size_t i = 0; i < n; i++)
		s[i] = 0.3f * sinf(2 * M_PI * 440. * i / 44100);
	ASSERT_EQ(save_sound_fl32_file(path.c_str(), s, n, 1, 44100), 0);
	free(s);

	load_request_t *req = new load_request_t();
	ASSERT_NE(resolve_open_path(path.c_str(), req->path, "/nonexistent"), nullptr);
	req->anal.fmin = 1760; req->anal.fmax = 14080; req->anal.pps = 100; req->anal.transition_pps = 100;
	req->anal.bpo = 3; req->anal.min_bpo = 3; req->anal.logbase = 2;
	ASSERT_EQ(load_file_isolated_thread(req), 0);
	ASSERT_EQ(req->done.load(), 1);
	EXPECT_EQ(req->size.x, 200);
	EXPECT_EQ(req->size.y, 10);	// (log2 14080 - log2 1760) * 3 + 1.5
	EXPECT_EQ(req->target_size.x, req->size.x);
	EXPECT_EQ(req->sample_count, 88200u);
	ASSERT_NE(req->image, nullptr);
	ASSERT_NE(req->orig_image, nullptr);
	EXPECT_EQ(memcmp(req->image[0], req->orig_image[0], sizeof(float) * req->size.x * req->size.y), 0);
	float m = 0;
	for (int i = 0; i < req->size.x * req->size.y; i++)
		m = fmaxf(m, fabsf(req->image[0][i]));
	EXPECT_FLOAT_EQ(m, 1.f);

	// a second load before the first is taken in is refused
	float **kept = req->image;
	EXPECT_EQ(load_file_isolated_thread(req), -1);
	EXPECT_EQ(req->image, kept);

	free_2d((void **) req->image, 1);
	free_2d((void **) req->orig_image, 1);
	free(req->samples);
	free(req->image_max);
	free(req->view_samples);
	delete req;
	remove(path.c_str());

	char out[4096];
	EXPECT_EQ(resolve_open_path("", out, "/tmp"), nullptr);
	EXPECT_NE(resolve_open_path("/nonexistent/x.wav", out, "/also-missing"), nullptr);
	EXPECT_STREQ(out, "");
}

TEST(FileLoading, ImportModesOnAPicture)
{
	// a 30 x 20 TIFF imported into a 100 x 50 document
	std::string path = std::string(testing::TempDir()) + "/fl_" + std::to_string(getpid()) + "_pic.tif";
	std::vector<float> px(30 * 20);
	for (int i = 0; i < 30 * 20; i++)
		px[i] = 1.f + i / 30;
	ASSERT_EQ(save_image_tiff(path.c_str(), px.data(), {30, 20}, 1, 1, 32), 1);
	struct case_t { int h, v; xyi_t doc, want; };
	const case_t cases[] = {
		{ 0, 1, {100, 50}, {30, 50} },	// crop keeps the picture's width, fit the document's height
		{ 1, 1, {100, 50}, {100, 50} },
		{ 2, 2, {10, 50}, {30, 50} },	// extend: the larger of the two
		{ 0, 0, {100, 50}, {30, 20} },
	};
	for (const case_t &k : cases)
	{
		load_request_t *req = new load_request_t();
		snprintf(req->path, sizeof req->path, "%s", path.c_str());
		req->import = 1;
		req->h_mode = k.h;
		req->v_mode = k.v;
		req->target_size = k.doc;
		ASSERT_EQ(load_file_isolated_thread(req), 0);
		EXPECT_EQ(req->size.x, 30);
		EXPECT_EQ(req->size.y, 20);
		EXPECT_EQ(req->target_size.x, k.want.x) << k.h << k.v;
		EXPECT_EQ(req->target_size.y, k.want.y) << k.h << k.v;
		ASSERT_NE(req->image, nullptr);
		EXPECT_FLOAT_EQ(req->image[0][0], 1.f);
		// the last row is the picture's last row when the height is fitted or kept
		if (k.v != 2 || k.doc.y <= 20)
		{
			EXPECT_FLOAT_EQ(req->image[k.want.y - 1][0], 20.f) << k.h << k.v;
		}
		EXPECT_EQ(req->samples, nullptr);
		free_2d((void **) req->image, 1);
		delete req;
	}
	remove(path.c_str());
}

// "Open" lines and the Open window's thread start a load through two entries;
// both refuse the same requests and leave the request as these cases say
TEST(FileLoading, BothEntriesRefuseAlike)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	std::string dir = std::string(testing::TempDir()) + "/fl_" + std::to_string(getpid());
	std::string archive = dir + "_doc.mva";
	FILE *f = fopen(archive.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("Miravolantex Archive v1.2.2\n", f);
	fclose(f);

	enum { IDLE, KEPT };
	struct {
		const char *name;
		std::string path;
		int waiting, running;	// a result waits to be taken in; a loader thread runs
		int result, after;
	} cases[] = {
		{ "an archive is read line by line, never loaded", archive, 0, 0, -1, IDLE },
		{ "a file found nowhere", dir + "_missing.wav", 0, 0, 0, IDLE },
		{ "a result not taken in yet", archive, 1, 0, -1, KEPT },
		{ "a loader still running", dir + "_missing.wav", 0, 1, -1, KEPT },
	};
	for (int threaded = 0; threaded < 2; threaded++)
		for (auto &c : cases)
		{
			SCOPED_TRACE(std::string(c.name) + (threaded ? ", on a thread" : ", on this thread"));
			sound_state_t *s = new sound_state_t();
			load_request_t *req = &s->load;
			if (c.waiting || c.running)
				snprintf(req->path, sizeof req->path, "kept.wav");
			if (c.waiting)
				req->done = 1;
			if (c.running)
				req->thread = thread_current_thread_id();	// only looked at, never joined
			int r = threaded ? load_file_caller(s, c.path.c_str()) : load_file_for_command(s, c.path.c_str(), 0, 0, 0);
			EXPECT_EQ(r, c.result);
			EXPECT_EQ(req->thread == 0, c.running == 0);
			EXPECT_STREQ(req->path, c.after == KEPT ? "kept.wav" : "");
			EXPECT_EQ(req->done.load(), c.waiting);
			req->thread = 0;
			load_request_clear(req);
			delete s;
		}
	remove(archive.c_str());
}

// Analysis settings from an archive line can ask for an image no document can
// hold: the sound is refused with a message naming the sizes, and nothing is made
TEST(FileLoading, SoundRefusedForSettingsWithNoImageSize)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	std::string path = std::string(testing::TempDir()) + "/fl_" + std::to_string(getpid()) + "_sizes.wav";
	std::vector<float> v(4410, 0.25f);
	ASSERT_EQ(save_sound_fl32_file(path.c_str(), v.data(), v.size(), 1, 44100), 0);
	struct { const char *name; float bpo, pps, fmin; } cases[] = {
		{ "rows past any image", 1e30f, 100, 1760 },
		{ "columns past any image", 3, 1e30f, 1760 },
		{ "no lowest frequency", 3, 100, NAN },
	};
	for (auto &c : cases)
	{
		load_request_t *req = new load_request_t();
		snprintf(req->path, sizeof req->path, "%s", path.c_str());
		req->anal = { .fmin = c.fmin, .fmax = 14080, .pps = c.pps, .transition_pps = 100, .bpo = c.bpo, .min_bpo = 3, .logbase = 2 };
		testing::internal::CaptureStderr();
		EXPECT_EQ(load_file_isolated_thread(req), 0) << c.name;
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_NE(said.find("is not analysed"), std::string::npos) << c.name << ": " << said;
		EXPECT_EQ(req->done.load(), 1) << c.name;
		EXPECT_EQ(req->image, nullptr) << c.name;
		EXPECT_EQ(req->size.x, 0) << c.name;
		load_request_clear(req);
		delete req;
	}
	remove(path.c_str());
}

// A sound file cut short opens with what is there, and the status line says
// that the file ends early and how much of it was read
TEST(FileLoading, SoundCutShortOpensAndSaysSo)
{
	audio_format_restore({44100, SOUND_BUFFERLEN});
	std::string path = std::string(testing::TempDir()) + "/fl_" + std::to_string(getpid()) + "_cut.wav";
	std::vector<float> v(3 * 44100);
	for (size_t i = 0; i < v.size(); i++)
		v[i] = 0.3f * sinf(2 * M_PI * 440. * i / 44100);
	ASSERT_EQ(save_sound_fl32_file(path.c_str(), v.data(), v.size(), 1, 44100), 0);
	ASSERT_EQ(truncate(path.c_str(), 58 + 9261 * 4), 0);	// the float header, then 0.21 s
	user_notice_clear();
	load_request_t *req = new load_request_t();
	snprintf(req->path, sizeof req->path, "%s", path.c_str());
	req->anal = { .fmin = 1760, .fmax = 14080, .pps = 100, .transition_pps = 100, .bpo = 3, .min_bpo = 3, .logbase = 2 };
	ASSERT_EQ(load_file_isolated_thread(req), 0);
	EXPECT_EQ(req->sample_count, 9261u);
	EXPECT_NE(req->image, nullptr);
	char notice[USER_NOTICE_BYTES];
	EXPECT_NE(user_notice_get(notice, sizeof notice), 0u);
	std::string want = "File '" + std::string(get_filename_from_path(path.c_str())) + "' ends early: read 0.21 s of 3.00 s";
	EXPECT_STREQ(notice, want.c_str());
	load_request_clear(req);
	delete req;

	// a whole file says nothing
	ASSERT_EQ(save_sound_fl32_file(path.c_str(), v.data(), 4410, 1, 44100), 0);
	user_notice_clear();
	req = new load_request_t();
	snprintf(req->path, sizeof req->path, "%s", path.c_str());
	req->anal = { .fmin = 1760, .fmax = 14080, .pps = 100, .transition_pps = 100, .bpo = 3, .min_bpo = 3, .logbase = 2 };
	ASSERT_EQ(load_file_isolated_thread(req), 0);
	EXPECT_NE(req->image, nullptr);
	EXPECT_EQ(user_notice_get(notice, sizeof notice), 0u) << notice;
	load_request_clear(req);
	delete req;
	remove(path.c_str());
}

// A picture or sound name that is a named pipe is refused at once, by name, as
// given and when found beside the document; nothing is loaded
TEST(FileLoading, NamedPipesAreRefusedAtOnce)
{
	std::string dir = std::string(testing::TempDir()) + "/fl_" + std::to_string(getpid()) + "_pipes";
	mkdir(dir.c_str(), 0700);
	for (const char *name : { "x.png", "x.wav", "x.tif", "x.flac" })
		for (int relative = 0; relative < 2; relative++)
		{
			SCOPED_TRACE(std::string(name) + (relative ? " beside the document" : " as given"));
			std::string fifo = dir + "/" + name;
			ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
			snprintf(current_doc_directory, sizeof current_doc_directory, "%s", relative ? dir.c_str() : "");
			std::string given = relative ? name : fifo;
			sound_state_t *s = new sound_state_t();
			int r = 99;
			testing::internal::CaptureStderr();
			EXPECT_TRUE(returns_on_fifo(fifo, [&] { r = load_file_for_command(s, given.c_str(), 0, 0, 0); }));
			std::string said = testing::internal::GetCapturedStderr();
			EXPECT_NE(said.find("is not a regular file"), std::string::npos) << said;
			EXPECT_EQ(r, 0);
			EXPECT_EQ(s->load.done.load(), 0);
			EXPECT_EQ(s->load.image, nullptr);
			load_request_clear(&s->load);
			delete s;
			remove(fifo.c_str());
		}
	current_doc_directory[0] = 0;
	rmdir(dir.c_str());
}
