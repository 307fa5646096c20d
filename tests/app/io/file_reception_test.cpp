// Files taken into the document: "Open" and "Import" lines run the loader, the
// reception turns its result into a document or a layer, and a load that gave
// nothing leaves the user's document alone.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "app/sound/audio_device.h"
#include "app/io/file_loading.h"
#include "app/io/command_reader.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/compositing.h"
#include "app/spectral/noise_synthesis.h"
#include "app/io/document_io.h"
#include "app/io/sound_files.h"
#include "app/io/history.h"
#include "app/io/command_flags.h"
#include "support/fileio/path.h"
#include "support/picture_files/tiff.h"
#include "support/memory/alloc.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string temp_path(const char *name)
{
	return std::string(testing::TempDir()) + "/fr_" + std::to_string(getpid()) + "_" + name;
}

// A TIFF of w x h whose pixel (x, y) is 1 + y + x / 1000
std::string write_picture(const char *name, int w, int h)
{
	std::string path = temp_path(name);
	std::vector<float> px((size_t) w * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			px[(size_t) y * w + x] = 1.f + y + x / 1000.f;
	EXPECT_EQ(save_image_tiff(path.c_str(), px.data(), {w, h}, 1, 1, 32), 1);
	return path;
}

class FileReception : public testing::Test
{
protected:
	image_state_t img{};
	sound_state_t s{};
	std::vector<std::string> files;

	void SetUp() override
	{
		audio_format_restore({44100, SOUND_BUFFERLEN});
		document_fixture_reset(&img, &s);
		s.anal.fmin = 1760; s.anal.fmax = 14080; s.anal.pps = 100; s.anal.transition_pps = 100;
		s.anal.bpo = 3; s.anal.min_bpo = 3; s.anal.logbase = 2;
		cmd_flags.left_channel_only = cmd_flags.right_channel_only = 0;
		cmd_flags.view_layer_only = 1;
		current_doc_directory[0] = 0;
	}
	void TearDown() override
	{
		document_fixture_free(&img, &s);
		for (auto &f : files)
			remove(f.c_str());
	}
	void run(const std::string &line)
	{
		int redraw;
		run_line(line.c_str(), &s, NULL, &redraw, NULL);
	}
	// A mono 32-bit float WAV of n samples of a 440 Hz sine at 44100 Hz
	std::string write_sound(const char *name, size_t n, std::vector<float> *kept = NULL)
	{
		std::string path = temp_path(name);
		std::vector<float> v(n);
		for (size_t i = 0; i < n; i++)
			v[i] = 0.3f * sinf(2 * M_PI * 440. * i / 44100);
		EXPECT_EQ(save_sound_fl32_file(path.c_str(), v.data(), n, 1, 44100), 0);
		if (kept)
			*kept = v;
		files.push_back(path);
		return path;
	}
	std::string picture(const char *name, int w, int h)
	{
		files.push_back(write_picture(name, w, h));
		return files.back();
	}
	// A document of w x h with one layer of 0.5
	void make_document(int w, int h)
	{
		run("Dimensions " + std::to_string(w) + " px x " + std::to_string(h) + " px");
		run("New layer \"base\"");
		ASSERT_EQ(img.count, 1);
		for (int i = 0; i < w * h; i++)
			img.layers[0].data[0][i] = 0.5f;
	}
	void expect_request_idle()
	{
		const load_request_t &r = s.load;
		EXPECT_EQ(r.done.load(), 0);
		EXPECT_EQ(r.image, nullptr);
		EXPECT_EQ(r.orig_image, nullptr);
		EXPECT_EQ(r.samples, nullptr);
		EXPECT_EQ(r.rgba, nullptr);
		EXPECT_EQ(r.sample_count, 0u);
		EXPECT_EQ(r.path[0], 0);
		EXPECT_EQ(r.target_size.x, 0);
		EXPECT_EQ(r.import, 0);
	}
};

TEST_F(FileReception, OpenTwoSecondSoundMakesTheDocument)
{
	std::vector<float> samples;
	std::string path = write_sound("two.wav", 88200, &samples);
	s.fmin = 20; s.fmax = 20480; s.pps = 50;	// the axis of the document before
	run("Open \"" + path + "\"");
	ASSERT_EQ(s.load.done.load(), 1);
	EXPECT_EQ(img.count, 0);	// nothing changes before the reception
	loaded_file_reception(&s);

	ASSERT_EQ(img.w, 200);
	ASSERT_EQ(img.h, 10);	// (log2 14080 - log2 1760) * 3 + 1.5
	ASSERT_EQ(img.count, 1);
	layer_t &l = img.layers[img.current];
	EXPECT_STREQ(l.name, get_filename_from_path(path.c_str()));
	size_t px = (size_t) img.w * img.h;
	ASSERT_NE(img.orig, nullptr);
	EXPECT_EQ(img.orig_w, 200);
	EXPECT_EQ(img.orig_h, 10);
	EXPECT_EQ(memcmp(img.orig[0], l.data[0], px * sizeof(float)), 0);
	ASSERT_NE(l.orig, nullptr);
	EXPECT_EQ(l.orig_w, 200);
	EXPECT_EQ(memcmp(l.orig[0], l.data[0], px * sizeof(float)), 0);
	float m = 0;
	for (size_t i = 0; i < px; i++)
		m = fmaxf(m, l.data[0][i]);
	EXPECT_FLOAT_EQ(m, 1.f);
	ASSERT_EQ(orig_len, 88200);
	EXPECT_EQ(memcmp(orig_snd, samples.data(), 88200 * sizeof(float)), 0);
	EXPECT_EQ(img.needs_processing.load(), 1);

	// the document takes the analysis axis, and its blocks follow the new resolution
	EXPECT_FLOAT_EQ(s.fmin, 1760);
	EXPECT_FLOAT_EQ(s.fmax, 14080);
	EXPECT_FLOAT_EQ(s.pps, 100);
	EXPECT_EQ(s.block_len, init_block_len(s.block_w, NULL, SOUND_SAMPLERATE, 100.f));
	EXPECT_EQ(cmd_flags.view_layer_only.load(), 0);
	EXPECT_STREQ(input_audio_name, get_filename_from_path(path.c_str()));
	expect_request_idle();

	// a second reception in the same frame does nothing
	loaded_file_reception(&s);
	EXPECT_EQ(img.count, 1);
	EXPECT_EQ(img.w, 200);
}

// The layer of an opened sound, its original and the document's original read
// the same pixels without being one buffer: what is written to one of them
// (an edit, an Undo, a Mask invert) never shows in the others
TEST_F(FileReception, EditsOfAnOpenedSoundLeaveItsOriginalsAlone)
{
	std::string path = write_sound("edits.wav", 88200);
	run("Open \"" + path + "\"");
	loaded_file_reception(&s);
	ASSERT_EQ(img.count, 1);
	layer_t &l = img.layers[img.current];
	ASSERT_NE(l.orig, nullptr);
	ASSERT_NE(img.orig, nullptr);
	ASSERT_NE(img.undo, nullptr);
	const size_t px = (size_t) img.w * img.h;
	const std::vector<float> opened(l.data[0], l.data[0] + px);
	auto same = [&](float **rows) { return rows && memcmp(rows[0], opened.data(), px * sizeof(float)) == 0; };
	auto zeros = [&](float **rows) {
		for (size_t i = 0; i < px; i++)
			if (rows[0][i] != 0.f)
				return false;
		return true;
	};
	EXPECT_NE(l.orig[0], l.data[0]);
	EXPECT_NE(img.orig[0], l.data[0]);
	EXPECT_NE(img.orig[0], l.orig[0]);
	// the undo copy of the new layer is its zeros, as it always was
	EXPECT_TRUE(zeros(img.undo));

	// the composite of the one layer is its pixels, and follows its edits
	auto composite_is_layer = [&] {
		process_layers(&s);
		return memcmp(img.composite[0], l.data[0], px * sizeof(float)) == 0;
	};
	EXPECT_TRUE(composite_is_layer());
	EXPECT_TRUE(same(img.composite));
	EXPECT_EQ(unwritten_2d_contig((void **) img.composite), 1);	// a view of the layer's pages, no copy

	// an edit and its Undo
	layer_to_undo(&img);
	EXPECT_TRUE(same(img.undo));
	ASSERT_EQ(layer_operation_on(&s, &img, OP_INVERT), 1);
	EXPECT_FALSE(same(l.data));
	EXPECT_TRUE(same(l.orig));
	EXPECT_TRUE(same(img.orig));
	EXPECT_TRUE(composite_is_layer());
	EXPECT_FALSE(same(img.composite));
	EXPECT_EQ(unwritten_2d_contig((void **) img.composite), 1);	// a view of the inverted layer's pages
	run("Undo");
	EXPECT_TRUE(same(l.data));
	EXPECT_TRUE(composite_is_layer());
	run("Undo");	// the redo
	EXPECT_FALSE(same(l.data));
	EXPECT_TRUE(composite_is_layer());
	// one pixel changed is enough for the composite to be blended again
	ASSERT_EQ(layer_operation_on(&s, &img, OP_ERASE), 1);
	EXPECT_TRUE(composite_is_layer());
	const float last = l.data[img.h - 1][img.w - 1];
	l.data[img.h - 1][img.w - 1] = last + 1.f;
	EXPECT_TRUE(composite_is_layer());
	l.data[img.h - 1][img.w - 1] = last;
	// a write to the composite stays in it
	img.composite[0][0] = -5.f;
	EXPECT_TRUE(same(l.data));

	// the erase restores the layer from its original, which the mask invert reads
	ASSERT_EQ(layer_operation_on(&s, &img, OP_ERASE), 1);
	EXPECT_TRUE(same(l.data));
	for (size_t i = 0; i < px; i++)
		l.data[0][i] = 0.25f;
	ASSERT_EQ(layer_operation_on(&s, &img, OP_MASK_INVERT), 1);
	for (size_t i = 0; i < px; i++)
		ASSERT_EQ(l.data[0][i], opened[i] - 0.25f) << i;
	EXPECT_TRUE(same(l.orig));
	EXPECT_TRUE(same(img.orig));

	// writes to an original (the lines of a project do) stay in it
	img.orig[0][0] = 7.f;
	EXPECT_EQ(l.orig[0][0], opened[0]);
	l.orig[0][1] = 9.f;
	EXPECT_EQ(img.orig[0][1], opened[1]);

	// the original sound is the samples loaded, then zeros to its last block
	ASSERT_EQ(orig_len, 88200);
	long long stored = orig_sound_storage(s.block_count, s.block_len, 88200);
	for (long long i = 88200; i < stored; i++)
		ASSERT_EQ(orig_snd[i], 0.f) << i;
}

TEST_F(FileReception, ASecondOpenNeverOverwritesAWaitingLoad)
{
	std::string first = write_sound("first.wav", 44100);
	std::string second = picture("second.tif", 30, 20);
	run("Open \"" + first + "\"");
	ASSERT_EQ(s.load.done.load(), 1);
	float **image = s.load.image;
	run("Open \"" + second + "\"");
	run("Import \"" + second + "\" hcrop vcrop");
	EXPECT_EQ(s.load.image, image);
	EXPECT_STREQ(s.load.path, first.c_str());
	EXPECT_EQ(load_file_caller(&s, second.c_str()), -1);
	EXPECT_EQ(load_file_for_command(&s, second.c_str(), 1, 0, 0), -1);

	loaded_file_reception(&s);
	EXPECT_EQ(img.w, 100);
	EXPECT_STREQ(img.layers[img.current].name, get_filename_from_path(first.c_str()));
	// once taken in, the next one goes through
	run("Open \"" + second + "\"");
	EXPECT_EQ(s.load.done.load(), 1);
}

TEST_F(FileReception, NothingLoadedLeavesTheDocument)
{
	make_document(40, 30);
	std::string bad = temp_path("bad.wav");
	files.push_back(bad);
	FILE *f = fopen(bad.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("RIFF\x10\0\0\0WAVEjunk", f);
	fclose(f);

	struct { const char *what; std::string line; } cases[] = {
		{ "missing sound", "Open \"/nonexistent/missing.wav\"" },
		{ "missing picture import", "Import \"/nonexistent/missing.png\" hextend vfit" },
		{ "undecodable sound", "Open \"" + bad + "\"" },
		{ "undecodable import", "Import \"" + bad + "\" hcrop vcrop" },
		{ "empty path", "Open \"\"" },
	};
	for (auto &c : cases)
	{
		run(c.line);
		loaded_file_reception(&s);
		EXPECT_EQ(img.w, 40) << c.what;
		EXPECT_EQ(img.h, 30) << c.what;
		ASSERT_EQ(img.count, 1) << c.what;
		EXPECT_STREQ(img.layers[0].name, "base") << c.what;
		EXPECT_EQ(img.layers[0].data[0][40 * 30 - 1], 0.5f) << c.what;
		expect_request_idle();
	}

	// a result larger than a document may be is refused before anything is cleared
	s.load.image = calloc_2d_contig_t(float, 1, 1);
	s.load.target_size = s.load.size = {(int) IMAGE_MAX_SIDE, (int) (IMAGE_MAX_PIXELS / IMAGE_MAX_SIDE) + 1};
	snprintf(s.load.path, sizeof s.load.path, "long.wav");
	s.load.done = 1;
	loaded_file_reception(&s);
	EXPECT_EQ(img.w, 40);
	ASSERT_EQ(img.count, 1);
	EXPECT_STREQ(img.layers[0].name, "base");
	expect_request_idle();
}

TEST_F(FileReception, ImportModesOnAPicture)
{
	struct case_t {
		const char *line_modes;
		xyi_t pic, doc_after;
		int fit_rows;		// 1: the picture's rows are stretched over the document's height
	} cases[] = {
		{ "hcrop vfit", {30, 20}, {100, 50}, 1 },
		{ "hcrop vcrop", {30, 20}, {100, 50}, 0 },
		{ "hextend vfit", {150, 20}, {150, 50}, 1 },	// a wider picture widens the document first
		{ "hcrop vextend", {30, 80}, {100, 80}, 0 },
		{ "hcrop vcrop", {150, 80}, {100, 50}, 0 },	// a larger picture is cut
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(std::string(c.line_modes) + " " + std::to_string(c.pic.x) + "x" + std::to_string(c.pic.y));
		run("Clear image");
		make_document(100, 50);
		std::string pic = picture("import.tif", c.pic.x, c.pic.y);
		run("Import \"" + pic + "\" " + c.line_modes);
		ASSERT_EQ(s.load.done.load(), 1);
		loaded_file_reception(&s);
		ASSERT_EQ(img.count, 2);
		EXPECT_EQ(img.w, c.doc_after.x);
		EXPECT_EQ(img.h, c.doc_after.y);
		layer_t &l = img.layers[img.current];
		EXPECT_STREQ(l.name, get_filename_from_path(pic.c_str()));
		EXPECT_FLOAT_EQ(l.data[0][0], 1.f);
		int cols = c.pic.x < img.w ? c.pic.x : img.w;
		int rows = c.pic.y < img.h ? c.pic.y : img.h;
		// the columns keep their scale: column x is the picture's column x
		EXPECT_NEAR(l.data[0][cols - 1], 1.f + (cols - 1) / 1000.f, 1e-4);
		if (c.fit_rows)
		{
			EXPECT_NEAR(l.data[img.h - 1][0], (float) c.pic.y, 1e-4);
		}
		else
		{
			EXPECT_NEAR(l.data[rows - 1][0], (float) rows, 1e-4);
		}
		for (int y = 0; y < img.h; y++)
			for (int x = cols; x < img.w; x++)
				ASSERT_EQ(l.data[y][x], 0.f) << x << ", " << y;
		if (!c.fit_rows)
		{
			for (int y = rows; y < img.h; y++)
				ASSERT_EQ(l.data[y][0], 0.f) << y;
		}
		ASSERT_NE(l.orig, nullptr);
		EXPECT_EQ(memcmp(l.orig[0], l.data[0], sizeof(float) * img.w * img.h), 0);
		// the layer beneath keeps its pixels
		EXPECT_EQ(img.layers[0].data[0][0], 0.5f);
		expect_request_idle();
	}
}

TEST_F(FileReception, ImportIntoNoDocumentTakesThePictureSize)
{
	std::string pic = picture("alone.tif", 30, 20);
	run("Import \"" + pic + "\" hextend vfit");
	loaded_file_reception(&s);
	EXPECT_EQ(img.w, 30);
	EXPECT_EQ(img.h, 20);
	ASSERT_EQ(img.count, 1);
	EXPECT_FLOAT_EQ(img.layers[0].data[19][29], 20.f + 29 / 1000.f);
}

TEST_F(FileReception, OpenPictureReplacesTheEarlierSound)
{
	std::string snd = write_sound("before.wav", 44100);
	run("Open \"" + snd + "\"");
	loaded_file_reception(&s);
	ASSERT_NE(orig_snd, nullptr);
	ASSERT_NE(img.orig, nullptr);

	std::string png = temp_path("colour.png");
	files.push_back(png);
	float **im = calloc_2d_contig_t(float, 6, 8);
	for (int i = 0; i < 48; i++)
		im[0][i] = i / 47.f;
	ASSERT_EQ(save_image_mv(im, 8, 6, png.c_str()), 1);
	free_2d((void **) im, 1);
	run("Open \"" + png + "\"");
	loaded_file_reception(&s);
	EXPECT_EQ(img.w, 8);
	EXPECT_EQ(img.h, 6);
	ASSERT_EQ(img.count, 1);
	EXPECT_NE(img.pic, nullptr);	// its colours tint the view
	EXPECT_EQ(img.pic_w, 8);
	// the last pixel is white: the grey level squared is 1
	EXPECT_FLOAT_EQ(img.layers[0].data[5][7], 1.f);
	EXPECT_EQ(img.orig, nullptr);
	EXPECT_EQ(orig_snd, nullptr);
	EXPECT_EQ(orig_len, 0);
}

TEST_F(FileReception, LoaderThreadIsJoinedByTheReception)
{
	std::string path = write_sound("thread.wav", 22050);
	ASSERT_EQ(load_file_caller(&s, path.c_str()), 1);
	EXPECT_EQ(load_file_caller(&s, path.c_str()), -1);	// one load at a time
	// a hang guard, not a timing: the load takes milliseconds
	for (int i = 0; i < 20000 && !s.load.done.load(); i++)
		usleep(1000);
	ASSERT_EQ(s.load.done.load(), 1);
	loaded_file_reception(&s);
	EXPECT_EQ(s.load.thread, (ks_thread_t) 0);
	EXPECT_EQ(img.w, 50);
	EXPECT_EQ(load_file_caller(&s, "/nonexistent/x.wav"), 0);
	EXPECT_EQ(load_file_caller(&s, "doc.mva"), -1);
	expect_request_idle();
}

TEST_F(FileReception, AnalysisSettingsAreRecordedForTheReplay)
{
	std::string hist = temp_path("history.mva"), saved_path = history.history_path;
	files.push_back(hist);
	snprintf(history.history_path, sizeof history.history_path, "%s", hist.c_str());
	struct {
		float logbase, min_bpo;
		int constant_tr, left;
		std::vector<std::string> lines;
	} cases[] = {
		{ 2, 3, 0, 0, {
			"Analysis frequency range 27.5 Hz - 14080 Hz",
			"Analysis time resolution 100 px/s",
			"Analysis pitch resolution 36 px/octave",
			"Analysis minimum pitch resolution 3 px/octave",
			"Analysis transition time resolution 16.3515987 px/s" } },
		{ 10, 3, 1, 1, {
			"Analysis frequency range 27.5 Hz - 14080 Hz",
			"Analysis frequency scale 10",
			"Analysis time resolution 100 px/s",
			"Analysis pitch resolution 36 px/octave",
			"Analysis minimum pitch resolution 0 px/octave",
			"Analysis transition time resolution 16.3515987 px/s",
			"Analysis left channel only" } },
	};
	for (auto &c : cases)
	{
		s.anal.fmin = 27.5f; s.anal.fmax = 14080; s.anal.pps = 100; s.anal.bpo = 36;
		s.anal.min_bpo = c.min_bpo; s.anal.transition_pps = 16.3515987f; s.anal.logbase = c.logbase;
		cmd_flags.constant_tr_on = c.constant_tr;
		cmd_flags.left_channel_only = c.left;
		remove(hist.c_str());
		history_start_new();	// as an open does first: the settings start the new document's history
		print_analysis_commands(&s);
		ASSERT_NE(history.cmd_out_file, nullptr);
		history_start_new();

		FILE *f = fopen(hist.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		std::vector<std::string> got;
		char line[256];
		while (fgets(line, sizeof line, f))
		{
			line[strcspn(line, "\r\n")] = 0;
			if (strncmp(line, "Analysis", 8) == 0)
				got.push_back(line);
		}
		fclose(f);
		EXPECT_EQ(got, c.lines) << "base " << c.logbase;

		// replaying the lines gives the same floats
		sound_state_t r{};
		r.img = &img;
		r.anal.logbase = 2;	// the program's default, which a base-2 replay keeps
		for (auto &l : got)
			run_line(l.c_str(), &r, NULL, NULL, NULL);
		EXPECT_EQ(r.anal.transition_pps, s.anal.transition_pps);
		EXPECT_EQ(r.anal.logbase, c.logbase);
	}
	cmd_flags.constant_tr_on = 0;
	cmd_flags.left_channel_only = 0;
	snprintf(history.history_path, sizeof history.history_path, "%s", saved_path.c_str());
}

TEST_F(FileReception, DirectBuilders)
{
	// blank: as wide as the view (one more column than its width), as tall as the analysis range
	img.display_w = 199;
	ASSERT_EQ(new_image(&s, ""), 1);
	EXPECT_EQ(img.w, 200);
	EXPECT_EQ(img.h, 10);
	ASSERT_EQ(img.count, 1);
	EXPECT_STREQ(img.layers[0].name, "Layer 0");
	EXPECT_NE(img.pic, nullptr);
	EXPECT_EQ(img.layers[0].data[9][199], 0.f);

	std::string pic = picture("builder.tif", 30, 20);
	std::string snd = write_sound("builder.wav", 44100);
	EXPECT_EQ(new_image(&s, snd.c_str()), 0);	// not a picture: unchanged
	EXPECT_EQ(img.w, 200);
	ASSERT_EQ(new_image(&s, pic.c_str()), 1);
	EXPECT_EQ(img.w, 30);
	EXPECT_EQ(img.h, 20);

	EXPECT_EQ(load_sound(pic.c_str(), &s), 0);
	EXPECT_EQ(img.w, 30);
	EXPECT_EQ(load_sound("/nonexistent/x.wav", &s), 0);
	// a sound file that decodes to nothing asks for the file dialog
	std::string bad = temp_path("builder_bad.wav");
	files.push_back(bad);
	FILE *f = fopen(bad.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("RIFF\x04\0\0\0WAVEjunk", f);
	fclose(f);
	cmd_flags.native_open_req = 0;
	EXPECT_EQ(load_sound(bad.c_str(), &s), 0);
	EXPECT_EQ(cmd_flags.native_open_req.load(), 1);
	EXPECT_EQ(img.w, 30) << "the document is unchanged";
	cmd_flags.native_open_req = 0;
	ASSERT_EQ(load_sound(snd.c_str(), &s), 1);
	EXPECT_EQ(img.w, 100);
	EXPECT_EQ(orig_len, 44100);
	expect_request_idle();
}

}	// namespace
