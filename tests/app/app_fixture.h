// app_fixture.h: what the app tests share, all on the program's real parts.
// - A document made as the program makes it (app_init, app_document_init) on the
//   tests' axis: 20 Hz to 20480 Hz (10 octaves), base 2, 100 px/s, blocks of 400
//   columns; the reader with no data context at the current archive version; the
//   shell seam on its headless defaults. AppDoc wraps one with its lines.
// - Files: a temporary folder removed with everything in it, whole-file read and
//   write, a mono float WAV of a tone.
// - The history in a folder of its own, and the replay of recorded lines in a
//   fresh document as the archive loader runs them (each load taken in before
//   the next line), for tests that compare a live session with its replay.
#pragma once
#include <gtest/gtest.h>
#include "app/app_init.h"
#include "app/shell_seam.h"
#include "app/io/command_reader.h"
#include "app/io/layer_commands.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/io/base85.h"
#include "app/io/sound_files.h"
#include "app/graphics/image_state.h"
#include "app/graphics/compositing.h"
#include "app/sound/sound_state.h"
#include "app/gui/key_flags.h"
#include "support/general/hashing.h"
#include "../text_file.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

//==== The document ====

// The folder the test program was started in, taken before any test runs: one
// for the whole program, as a test of one file may leave the working folder in
// a removed folder of its own before the first document of another file is made
inline const std::string fixture_start_dir = []
{
	char dir[4096];
	return std::string(getcwd(dir, sizeof dir) ? dir : "");
}();

// Back in the folder the program was started in, with no document folder
static inline void fixture_back_to_start_dir()
{
	if (!fixture_start_dir.empty() && chdir(fixture_start_dir.c_str()) != 0)
		ADD_FAILURE() << "cannot go back to " << fixture_start_dir;
	current_doc_directory[0] = 0;
}

static inline void document_fixture_reset(image_state_t *img, sound_state_t *s)
{
	// "Save" moves the working folder to the document's: each test starts where
	// the program was started, with no document folder
	fixture_back_to_start_dir();
	app_init();
	app_document_init(img, s);
	s->fmin = 20.f;
	s->fmax = 20480.f;
	s->logbase = 2.f;
	s->pps = 100.f;
	s->block_w = 400;
	cmd_reader.ctx = CTX_NONE;
	cmd_reader.doc_version = 2.2f;
	cmd_reader.samplerate = 0;
	stroke_state_reset();
	shell_seam = default_shell_seam();
}

static inline void document_fixture_free(image_state_t *img, sound_state_t *s)
{
	app_document_free(img, s);
	shell_seam = default_shell_seam();
}

// A document that takes command lines, freed with everything its lines made
struct AppDoc {
	image_state_t img{};
	sound_state_t s{};
	char title[2048] = "";
	int redraw = 0;

	AppDoc() { document_fixture_reset(&img, &s); }
	~AppDoc() { document_fixture_free(&img, &s); }
	AppDoc(const AppDoc &) = delete;
	AppDoc &operator=(const AppDoc &) = delete;

	void run(const char *line, const char *next = NULL) { run_line(line, &s, title, &redraw, next); }
	void run(const std::string &line) { run(line.c_str()); }
	void runs(std::initializer_list<const char *> lines) { for (const char *l : lines) run(l); }
	// recorded in the history and run, as the user interface gives a command
	void rec(const char *line) { print_cmd_and_run(HISTORY_TIME_LINE, 1, &s, &redraw, "%s", line); }
	float &px(int layer, int x, int y) { return img.layers[layer].data[y][x]; }
	// the composite, recomputed first
	uint64 composite_hash()
	{
		process_layers(&s);
		join_live_volume_thread(&s);
		if (img.composite == NULL)
			return 0;
		return get_buffer_hash(img.composite[0], sizeof(float) * img.w * img.h);
	}
	uint64 layer_hash(int layer)
	{
		if (layer < 0 || layer >= img.count || img.layers[layer].data == NULL)
			return 0;
		return get_buffer_hash(img.layers[layer].data[0], sizeof(float) * img.w * img.h);
	}
};

// The data line of a "Base85" block holding v, written by the program's writer
static inline std::string base85_line(const std::vector<float> &v)
{
	char *buf = NULL;
	size_t size = 0;
	FILE *f = open_memstream(&buf, &size);
	float *row = const_cast<float *>(v.data());
	fprint_base85(f, &row, 1, (int) v.size());
	fclose(f);
	std::string text(buf, size);
	free(buf);
	size_t a = text.find('\n');
	std::string line = a == std::string::npos ? "" : text.substr(a + 1);
	while (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

//==== Files ====

static inline void write_text_file(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

// The lines of a text file, without their line ends
static inline std::vector<std::string> read_lines(const std::string &path)
{
	std::vector<std::string> lines;
	std::string text = read_text_file(path), line;
	if (text == "(missing)")
		return lines;
	for (char c : text)
		if (c == '\n')
		{
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			lines.push_back(line);
			line.clear();
		}
		else
			line += c;
	if (!line.empty())
		lines.push_back(line);
	return lines;
}

// A folder of its own under /tmp, removed with its files at the end
struct TempFolder {
	char dir[64];
	explicit TempFolder(const char *prefix = "app_test")
	{
		snprintf(dir, sizeof dir, "/tmp/%s_XXXXXX", prefix);
		if (mkdtemp(dir) == NULL)
			ADD_FAILURE() << "no temporary folder";
	}
	~TempFolder()
	{
		std::string cmd = std::string("rm -rf ") + dir;
		(void) !system(cmd.c_str());
	}
	std::string path(const char *name) const { return std::string(dir) + "/" + name; }
};

// seconds of a mono float WAV at rate: partials at freq[i] Hz of amplitude amp[i]
static inline void write_tone_wav(const std::string &path, double seconds, int rate,
	std::initializer_list<double> freq, std::initializer_list<double> amp)
{
	std::vector<float> v((size_t) (seconds * rate));
	for (size_t i = 0; i < v.size(); i++)
	{
		double x = 0.;
		auto a = amp.begin();
		for (double f : freq)
			x += (a != amp.end() ? *a++ : 0.1) * sin(2. * M_PI * f * (double) i / rate);
		v[i] = (float) x;
	}
	ASSERT_EQ(save_sound_fl32_file(path.c_str(), v.data(), v.size(), 1, rate), 0) << path;
}

//==== The history and its replay ====

// Points the history at a file of folder for the life of the record, starting it
// afresh; the previous history path comes back at the end
struct HistoryIn {
	std::string saved;
	explicit HistoryIn(const TempFolder &folder, const char *name = "history.mva")
	{
		saved = history.history_path;
		close_history();
		snprintf(history.history_path, sizeof history.history_path, "%s", folder.path(name).c_str());
		remove(history.history_path);
		reset_history_time();
	}
	~HistoryIn()
	{
		close_history();
		snprintf(history.history_path, sizeof history.history_path, "%s", saved.c_str());
	}
	// flushed and closed, so that its file holds every recorded line
	static void close_history()
	{
		history_start_new();
	}
	std::vector<std::string> lines() const
	{
		if (history.cmd_out_file)
			fflush(history.cmd_out_file);
		return read_lines(history.history_path);
	}
};

// Runs lines as the archive loader does: each with the next one as its data,
// and a finished load taken in before the next line runs
static inline void replay_lines(const std::vector<std::string> &lines, sound_state_t *s, char *title = NULL)
{
	for (size_t i = 0; i < lines.size(); i++)
	{
		int redraw = 0;
		run_line(lines[i].c_str(), s, title, &redraw, i + 1 < lines.size() ? lines[i + 1].c_str() : NULL);
		loaded_file_reception(s);
	}
}
