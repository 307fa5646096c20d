// Status archives: a document saved, loaded back (here and in a fresh process),
// saved again, and compared byte for byte; CR LF archives; the history after loading.
#include <gtest/gtest.h>
#include "../../fifo_guard.h"
#include "../app_fixture.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include "app/io/archive.h"
#include "app/io/user_notice.h"
#include "app/io/base85.h"
#include "app/io/history.h"
#include "app/io/command_reader.h"
#include "app/graphics/image_state.h"
#include "app/graphics/compositing.h"
#include "app/io/layer_commands.h"
#include "support/general/hashing.h"
#include "app/sound/sound_state.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"

namespace {

struct Doc : AppDoc {
	Doc()
	{
		synthesis_set_live(0);
		synthesis_set_lossless(0);
	}
};

// Two layers with a separator between them, names, modes, gammas, centres,
// awkward values (NaN payload, infinity, negative zero) and a selection
void build_document(Doc &d)
{
	d.run("Clear image");
	d.run("Frequency range 30 Hz - 16000 Hz");
	d.run("Time resolution 50 px/s");
	d.run("Dimensions 7 px x 3 px");
	d.run("Frequency scale 1.5");
	d.run("New layer \"Bass\"");
	d.run("Blending subtraction");
	d.run("Gamma 1.25");
	d.run("Central convolution point 3 px , 1 px");
	d.run("New separator \"Group\"");
	d.run("Central convolution point 2 px , 2 px");
	d.run("New layer \"Top 100%\"");
	d.run("Gamma 0.5");
	d.run("Selected layer 1");
	uint32_t x = 12345;
	for (int k : { 0, 2 })
		for (int i = 0; i < 21; i++)
		{
			x = x * 1664525u + 1013904223u;
			uint32_t u = i == 0 ? 0x7fc01234u : i == 1 ? 0x7f800000u : i == 2 ? 0x80000000u : x;
			memcpy(&d.img.layers[k].data[0][i], &u, 4);
		}
	snprintf(d.title, sizeof d.title, "Demo");
}

struct ArchiveTest : ::testing::Test {
	char dir[64];
	std::string saved_path;	// the history the other tests of the program find
	void SetUp() override
	{
		saved_path = history.history_path;
		strcpy(dir, "/tmp/archive_test_XXXXXX");
		ASSERT_TRUE(mkdtemp(dir));
		snprintf(history.history_path, sizeof history.history_path, "%s/history.mva", dir);
		history_start_new();
	}
	void TearDown() override
	{
		history_start_new();
		snprintf(history.history_path, sizeof history.history_path, "%s", saved_path.c_str());
		fixture_back_to_start_dir();	// out of the folder removed here
		std::string cmd = std::string("rm -rf ") + dir;
		(void) !system(cmd.c_str());
	}
	std::string path(const char *name) { return std::string(dir) + "/" + name; }
};

TEST_F(ArchiveTest, WritesTheDocumentAsLines)
{
	Doc d;
	build_document(d);
	ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);
	std::string a = read_text_file(path("a.mva"));
	const char *expected_lines[] = {
		"Miravolantex Archive v1.2.2\nTitle \"Demo\"\n\nClear image\nFrequency range 30 Hz - 16000 Hz\n"
			"Time resolution 50 px/s\nDimensions 7 px x 3 px\nFrequency scale 1.5\nSynthesis noise\n\n",
		"New layer \"Bass\"\nBlending subtraction\nGamma 1.25\nCentral convolution point 3 px , 1 px\nBase85 21 words\n",
		"z\n\nNew separator \"Group\"\nBlending addition\nCentral convolution point 2 px , 2 px\n\n"
			"New layer \"Top 100%\"\nBlending addition\nGamma 0.5\nBase85 21 words\n",
		"z\n\nSelected layer 1\n",
	};
	size_t at = 0;
	for (const char *l : expected_lines)
	{
		size_t found = a.find(l, at);
		ASSERT_NE(found, std::string::npos) << "missing, in order: " << l << "\nin:\n" << a;
		at = found + strlen(l);
	}
	EXPECT_EQ(at, a.size());
	// no temporary file is left beside it
	EXPECT_EQ(read_text_file(path("a.mva.tmp")), "(missing)");
}

TEST_F(ArchiveTest, LoadsBackBitExactInThisAndAFreshProcess)
{
	std::string a, b;
	{
		Doc d;
		build_document(d);
		d.img.layers[0].off = 1;	// not stored: every layer comes back on
		ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);
		a = read_text_file(path("a.mva"));
	}
	{
		Doc d;
		d.s.logbase = 3.f;
		load_archive(path("a.mva").c_str(), &d.s, d.title, &d.redraw);
		EXPECT_STREQ(d.title, "Demo");
		EXPECT_EQ(d.img.current, 1);
		EXPECT_EQ(d.img.name_counter, 2);
		EXPECT_EQ(d.img.layers[0].off, 0);
		ASSERT_EQ(save_archive_status(path("b.mva").c_str(), &d.s, d.title), 0);
		b = read_text_file(path("b.mva"));
	}
	EXPECT_TRUE(a == b) << "first save:\n" << a << "\nafter loading it:\n" << b;

	// the same in a process that never saw the document
	std::string c = path("c.mva");
	pid_t pid = fork();
	if (pid == 0)
	{
		setenv("ARCHIVE_TEST_LOAD", path("a.mva").c_str(), 1);
		setenv("ARCHIVE_TEST_SAVE", c.c_str(), 1);
		execl("/proc/self/exe", "test", "--gtest_filter=ArchiveFresh.LoadAndSave", (char *) NULL);
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_TRUE(read_text_file(c) == a) << "fresh process wrote:\n" << read_text_file(c);
}

// Run by the test above in a new process; does nothing when run alone
TEST(ArchiveFresh, LoadAndSave)
{
	const char *load = getenv("ARCHIVE_TEST_LOAD"), *save = getenv("ARCHIVE_TEST_SAVE");
	if (load == NULL || save == NULL)
		return;
	snprintf(history.history_path, sizeof history.history_path, "%s.history", save);
	Doc d;
	load_archive(load, &d.s, d.title, &d.redraw);
	ASSERT_EQ(save_archive_status(save, &d.s, d.title), 0);
	history_close();
}

TEST_F(ArchiveTest, CrLfLoadsLikeLfAndTheHistoryGetsACopy)
{
	std::string a;
	{
		Doc d;
		build_document(d);
		ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);
		a = read_text_file(path("a.mva"));
	}
	std::string crlf;
	for (char ch : a)
		crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
	write_text_file(path("crlf.mva"), crlf);
	{
		Doc d;
		load_archive(path("crlf.mva").c_str(), &d.s, d.title, &d.redraw);
		ASSERT_EQ(save_archive_status(path("b.mva").c_str(), &d.s, d.title), 0);
	}
	EXPECT_TRUE(read_text_file(path("b.mva")) == a);
	// the history holds the archive's text, after an empty line
	ASSERT_NE(history.cmd_out_file, nullptr);
	fflush(history.cmd_out_file);
	std::string h = read_text_file(history.history_path);
	EXPECT_NE(h.find("\n" + crlf.substr(0, 28)), std::string::npos) << h.substr(0, 200);
	EXPECT_EQ(history.history_restart, 1);
}

TEST_F(ArchiveTest, TitlesAndNamesStayOnOneLine)
{
	Doc d;
	build_document(d);
	snprintf(d.title, sizeof d.title, "evil\"\nSave \"/tmp/x\"");
	free(d.img.layers[0].name);
	d.img.layers[0].name = strdup("a\nClear image");
	ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);
	std::string a = read_text_file(path("a.mva"));
	EXPECT_NE(a.find("Title \"evil  Save  /tmp/x \"\n"), std::string::npos) << a;
	EXPECT_NE(a.find("New layer \"a Clear image\"\n"), std::string::npos) << a;

	d.title[0] = '\0';
	ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);
	EXPECT_NE(read_text_file(path("a.mva")).find("Title \" \"\n"), std::string::npos);
}

// A name or title too long for its line is cut, between two characters, so that
// the line reads back: a lost "New layer" line would put the layer's pixels into
// the layer before it
TEST_F(ArchiveTest, LongNamesAndTitlesAreCutToTheirLines)
{
	// "é" is two bytes: every cut lands beside or inside one
	std::string accents;
	while (accents.size() < 5000)
		accents += "\xc3\xa9";
	struct { const char *name; std::string layer, separator, title; } cases[] = {
		{ "ASCII", std::string(5000, 'L'), std::string(5000, 'S'), std::string(5000, 'T') },
		{ "two-byte characters", accents, "x" + accents, "yz" + accents },
		{ "just fitting", std::string(LAYER_NAME_MAX, 'L'), std::string(SEPARATOR_NAME_MAX, 'S'), std::string(TITLE_MAX, 'T') },
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		Doc d;
		build_document(d);
		free(d.img.layers[0].name);
		d.img.layers[0].name = strdup(c.layer.c_str());
		free(d.img.layers[1].name);
		d.img.layers[1].name = strdup(c.separator.c_str());
		snprintf(d.title, sizeof d.title, "%s", c.title.c_str());
		std::string title_written = d.title;
		float first = d.img.layers[2].data[0][5];
		ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);

		Doc e;
		testing::internal::CaptureStderr();
		load_archive(path("a.mva").c_str(), &e.s, e.title, &e.redraw);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(said.find("Base85"), std::string::npos) << said;
		ASSERT_EQ(e.img.count, 3);
		ASSERT_NE(e.img.layers[0].data, nullptr);
		EXPECT_EQ(e.img.layers[1].data, nullptr);
		std::string layer = e.img.layers[0].name, separator = e.img.layers[1].name, title = e.title;
		EXPECT_EQ(layer, c.layer.substr(0, layer.size()));
		EXPECT_EQ(separator, c.separator.substr(0, separator.size()));
		EXPECT_EQ(title, title_written.substr(0, title.size()));
		EXPECT_GE(layer.size(), (size_t) LAYER_NAME_MAX - 1);
		EXPECT_LE(layer.size(), (size_t) LAYER_NAME_MAX);
		EXPECT_GE(separator.size(), (size_t) SEPARATOR_NAME_MAX - 1);
		EXPECT_LE(separator.size(), (size_t) SEPARATOR_NAME_MAX);
		EXPECT_GE(title.size(), std::min(title_written.size(), (size_t) TITLE_MAX - 1));
		EXPECT_LE(title.size(), (size_t) TITLE_MAX);
		EXPECT_NE((unsigned char) layer.back() & 0xC0, 0xC0) << "a cut inside a character";
		// the layers keep their own pixels
		EXPECT_EQ(memcmp(&e.img.layers[0].data[0][3], &d.img.layers[0].data[0][3], 18 * sizeof(float)), 0);
		EXPECT_EQ(memcmp(&e.img.layers[2].data[0][5], &first, sizeof first), 0);
	}

	// a line holds a name as long as its own "New layer" line can, but a
	// separator renamed by one is cut to what its "New separator" line holds
	Doc d;
	d.run("Dimensions 2 px x 2 px");
	d.run("New layer \"" + std::string(LAYER_NAME_MAX, 'n') + "\"");
	ASSERT_EQ(d.img.count, 1);
	EXPECT_EQ(strlen(d.img.layers[0].name), (size_t) LAYER_NAME_MAX);
	d.run("New separator \"s\"");
	d.run("Rename layer \"" + std::string(CMD_LINE_MAX - 15, 'r') + "\"");
	ASSERT_EQ(d.img.count, 2);
	EXPECT_EQ(strlen(d.img.layers[1].name), (size_t) SEPARATOR_NAME_MAX);
}

// An archive that is a named pipe, and an archive's "Open" line naming a pipe
// beside it, are refused at once with a message; the document stays. The
// check of whether a ".mva" is a project, made before the document is
// replaced, leaves a pipe to the loader's refusal rather than wait in it.
TEST_F(ArchiveTest, NamedPipesAreRefusedAtOnce)
{
	Doc d;
	build_document(d);
	ASSERT_EQ(mkfifo(path("pipe.mva").c_str(), 0600), 0);
	ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);
	char why[512] = "untouched";
	int project = -1;
	EXPECT_TRUE(returns_on_fifo(path("pipe.mva"), [&] { project = archive_is_project(path("pipe.mva").c_str(), why, sizeof why); }));
	EXPECT_EQ(project, 1);
	EXPECT_STREQ(why, "");
	write_text_file(path("opens.mva"), "Miravolantex Archive v1.2.2\nOpen \"pipe.png\"\n");
	for (const char *archive : { "pipe.mva", "opens.mva" })
	{
		SCOPED_TRACE(archive);
		testing::internal::CaptureStderr();
		EXPECT_TRUE(returns_on_fifo(path(strcmp(archive, "pipe.mva") ? "pipe.png" : "pipe.mva"),
			[&] { load_archive(path(archive).c_str(), &d.s, d.title, &d.redraw); }));
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_NE(said.find("is not a regular file"), std::string::npos) << said;
		EXPECT_EQ(d.img.count, 3);
		EXPECT_EQ(d.img.w, 7);
		EXPECT_EQ(d.s.load.done.load(), 0);
	}
}

TEST_F(ArchiveTest, UnwritableTargetAndMissingFile)
{
	Doc d;
	build_document(d);
	EXPECT_EQ(save_archive_status("/proc/no/such/a.mva", &d.s, d.title), EOF);
	user_notice_clear();
	load_archive(path("missing.mva").c_str(), &d.s, d.title, &d.redraw);	// message, menus refreshed
	EXPECT_EQ(cmd_flags.archive_loading, 0);
	EXPECT_EQ(d.img.count, 3);
	char notice[512];
	EXPECT_NE(user_notice_get(notice, sizeof notice), 0u) << "the window tells it too";
	EXPECT_NE(strstr(notice, "'missing.mva' could not be read"), nullptr) << notice;
}

// The composite's hash (composited first)
uint64 composite_hash(Doc &d)
{
	process_layers(&d.s);
	join_live_volume_thread(&d.s);
	return get_buffer_hash(d.img.composite[0], sizeof(float) * d.img.w * d.img.h);
}

// An "Open" line of an archive loads its file (found beside the archive when the
// path is relative) and is taken in before the next line, which edits the result
TEST_F(ArchiveTest, OpenLineIsTakenInBeforeTheNextLine)
{
	write_tone_wav(path("tone.wav"), 0.5, 44100, { 440. }, { 0.5 });
	write_text_file(path("open.mva"), "Miravolantex Archive v1.2.2\n"
		"Analysis frequency range 110 Hz - 3520 Hz\n"
		"Analysis time resolution 40 px/s\n"
		"Analysis pitch resolution 6 px/octave\n"
		"Analysis minimum pitch resolution 0 px/octave\n"
		"Analysis transition time resolution 40 px/s\n"
		"Open \"elsewhere/tone.wav\"\n"
		"Rename layer \"opened\"\n");
	Doc d;
	load_archive(path("open.mva").c_str(), &d.s, d.title, &d.redraw);
	ASSERT_EQ(d.img.count, 1);
	EXPECT_STREQ(d.img.layers[0].name, "opened");
	EXPECT_EQ(d.img.w, 20);	// half a second at 40 px/s
	EXPECT_EQ(d.img.h, 31);	// 5 octaves at 6 rows per octave
	EXPECT_EQ(orig_len, 22050);
	EXPECT_EQ(d.s.load.done.load(), 0);
	float peak = 0.f;
	for (int i = 0; i < d.img.w * d.img.h; i++)
		peak = fmaxf(peak, d.img.layers[0].data[0][i]);
	EXPECT_EQ(peak, 1.f);	// the analysis, normalised
}

TEST_F(ArchiveTest, HistoryReplayedGivesTheSameComposite)
{
	{
		Doc d;
		build_document(d);
		ASSERT_EQ(save_archive_status(path("a.mva").c_str(), &d.s, d.title), 0);
	}
	uint64 live;
	std::string hist_before;
	{
		Doc d;
		print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Clear image");
		print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Dimensions %d px x %d px", 5, 2);
		load_archive(path("a.mva").c_str(), &d.s, d.title, &d.redraw);	// its text goes into the history
		print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Blending %s", blending_name[2]);
		print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Duplicate layer");
		print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Selected layer %d", 0);
		print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Blending %s", blending_name[3]);
		print_cmd_and_run(HISTORY_TIME_LINE, 0, &d.s, &d.redraw, "// recorded, not run");
		live = composite_hash(d);
		fflush(history.cmd_out_file);
		hist_before = read_text_file(history.history_path);
	}
	{
		Doc d;
		std::string hp = history.history_path;
		load_archive(hp.c_str(), &d.s, d.title, &d.redraw);
		EXPECT_EQ(composite_hash(d), live);
		// replaying the history rewrites it with the same content and keeps it open for appending
		ASSERT_NE(history.cmd_out_file, nullptr);
		print_cmd_and_run(HISTORY_NO_STAMP, 0, &d.s, &d.redraw, "// after");
		std::string h = read_text_file(hp);
		// (the rewrite ends on an empty line; after a load the next command opens a header block)
		EXPECT_TRUE(h.compare(0, hist_before.size(), hist_before) == 0) << h;
		EXPECT_TRUE(h.compare(hist_before.size(), 29, "\nMiravolantex Archive v1.2.2\n") == 0) << h;
		EXPECT_TRUE(h.size() > 10 && h.compare(h.size() - 10, 10, "\n// after\n") == 0) << h;
	}
}


// The lines of a session: strokes of point lines along paths, gamma changes,
// an invert and a second layer, each stroke after a line that asks the shell
// for a check mark (which slow_check makes take a while)
std::string session_lines(int strokes)
{
	std::string t = "Miravolantex Archive v1.2.2\nClear image\nFrequency range 27.5 Hz - 20000 Hz\n"
		"Time resolution 100 px/s\nDimensions 300 px x 120 px\nNew layer \"A\"\n\n";
	char line[128];
	for (int k = 0; k < strokes; k++)
	{
		t += "Enable loop playback\n";
		if (k % 10 == 9)
			t += "Time +1.50 s\nGamma 1.1\n";
		if (k == strokes / 2)
			t += "Operation invert\nDuplicate layer\n\n";
		snprintf(line, sizeof line, "Draw %s\nPoint size %d px x 4 px\nUnits px,px\nPoint intensity 0.5\nHarmonics %d\nLines\n",
			k % 3 ? "dark spray" : "white paint spray", 3 + k % 5, k % 4 == 0 ? 2 : 0);
		t += line;
		for (int i = 0; i < 15; i++)
		{
			snprintf(line, sizeof line, "%-8d\t%-8d\tT+0.016s\n", (k * 37 + i * 5) % 300, 10 + (k * 13 + i * 3) % 100);
			t += line;
		}
		t += "\n";
	}
	return t;
}

int refreshes;
void count_refresh(sound_state_t *, int *) { refreshes++; }
void slow_check(const char *, const char *, int) { usleep(3000); }
struct progress_call_t { int done, total; std::string what; };
std::vector<progress_call_t> progress_calls;
void note_progress(sound_state_t *, const char *what, int done, int total) { progress_calls.push_back({done, total, what ? what : ""}); }

// A long replay leaves the panel and menus to the loader, which refreshes
// them once at its end (the shell's per-line refresh was most of the time a
// 100000-line history took) and reports its progress between lines: the
// document is the one the lines make when each is followed by a refresh
TEST_F(ArchiveTest, ReplayRefreshesTheShellOnceAndReportsItsProgress)
{
	const std::string text = session_lines(40);
	write_text_file(path("session.mva"), text);
	std::vector<std::string> lines = read_lines(path("session.mva"));
	// (a document starts with the headless shell)
	auto watch_shell = [] {
		shell_seam.refresh_ui = count_refresh;
		shell_seam.menu_check = slow_check;	// 40 x 3 ms: the replay lasts past a progress period
		shell_seam.load_progress = note_progress;
		refreshes = 0;
	};
	uint64 line_by_line, layer0;
	int layers;
	{
		Doc d;
		watch_shell();
		replay_lines(lines, &d.s, d.title);
		EXPECT_GE(refreshes, 40 * 15) << "each line refreshes the shell when it is run by itself";
		line_by_line = d.composite_hash();
		layer0 = d.layer_hash(0);
		layers = d.img.count;
	}
	{
		Doc d;
		watch_shell();
		progress_calls.clear();
		load_archive(path("session.mva").c_str(), &d.s, d.title, &d.redraw);
		EXPECT_EQ(d.img.count, layers);
		EXPECT_EQ(d.layer_hash(0), layer0);
		EXPECT_EQ(d.composite_hash(), line_by_line);
		EXPECT_EQ(refreshes, 1);
		EXPECT_EQ(d.img.refresh.load(), 3);
	}
	shell_seam = default_shell_seam();
	sound_flags.loop_on = 0;

	ASSERT_GE(progress_calls.size(), 2u) << "at least one report during the replay and its end";
	const int total = (int) lines.size();
	for (size_t i = 0; i < progress_calls.size(); i++)
	{
		const progress_call_t &p = progress_calls[i];
		EXPECT_EQ(p.total, total);
		EXPECT_EQ(p.what, "Loading 'session.mva'");
		if (i + 1 < progress_calls.size())
		{
			EXPECT_GT(p.done, i ? progress_calls[i - 1].done : 0);
			EXPECT_LT(p.done, total);
		}
		else
			EXPECT_EQ(p.done, total) << "the last report says the replay is over";
	}
}

// An "Open" of a sound in a replay goes on showing the replay's progress, with
// its analysis's, while the sound is analysed; the document is the same
TEST_F(ArchiveTest, AReplaysOpenShowsItsAnalysisProgress)
{
	write_tone_wav(path("tone.wav"), 8., 44100, {440., 1760.}, {0.3, 0.2});
	write_text_file(path("open.mva"), "Miravolantex Archive v1.2.2\nOpen \"" + path("tone.wav") + "\"\n\nGamma 2\n");
	uint64 replayed;
	xyi_t size;
	{
		Doc d;
		shell_seam.load_progress = note_progress;
		progress_calls.clear();
		load_archive(path("open.mva").c_str(), &d.s, d.title, &d.redraw);
		shell_seam = default_shell_seam();
		size = xyi(d.img.w, d.img.h);
		replayed = d.composite_hash();
	}
	ASSERT_GT(size.x, 100) << "the sound opened";
	ASSERT_GE(progress_calls.size(), 2u) << "a report during the analysis and the end";
	const progress_call_t &first = progress_calls.front(), &last = progress_calls.back();
	EXPECT_EQ(first.what.rfind("Loading 'open.mva' (analysing 'tone.wav': ", 0), 0u) << first.what;
	EXPECT_EQ(first.done, 1) << "the Open line, after the archive's first line";
	EXPECT_EQ(first.total, last.total);
	EXPECT_EQ(last.done, last.total) << "the replay's end puts the status line back";

	// the same lines run with no progress to show make the same document
	Doc d;
	replay_lines(read_lines(path("open.mva")), &d.s, d.title);
	EXPECT_EQ(xyi(d.img.w, d.img.h).x, size.x);
	EXPECT_EQ(d.composite_hash(), replayed);
}

// A last line without its line end was cut short: run only when it is a
// command as it stands, and never in the history, which is written in whole lines
TEST_F(ArchiveTest, ACutLastLineIsLeftOutWithANotice)
{
	struct { bool history; const char *last; int gamma_taken; int told; } cases[] = {
		{false, "Dimensions 8 px x 3", 0, 1},	// no command as it stands
		{false, "Gamma 0.5", 1, 0},		// a command as it stands: a hand-written archive
		{true, "Gamma 0.5", 0, 1},		// the history: a part of "Gamma 0.55", say
	};
	for (auto &c : cases)
	{
		std::string file = c.history ? std::string(history.history_path) : path("cut.mva");
		history_close();
		write_text_file(file, std::string("Miravolantex Archive v1.2.2\nClear image\nDimensions 4 px x 3 px\nNew layer \"A\"\nGamma 2\n") + c.last);
		Doc d;
		user_notice_clear();
		testing::internal::CaptureStderr();
		load_archive(file.c_str(), &d.s, d.title, &d.redraw);
		testing::internal::GetCapturedStderr();
		ASSERT_EQ(d.img.count, 1) << c.last;
		EXPECT_FLOAT_EQ(d.img.layers[0].gamma, c.gamma_taken ? 0.5f : 2.f) << c.last;
		char n[USER_NOTICE_BYTES];
		int told = user_notice_get(n, sizeof n) && strstr(n, "cut short");
		EXPECT_EQ(told, c.told) << c.last << ": " << n;
		history_start_new();
	}
}

// A status archive cut inside its data opens with what is there, and the
// window says it is damaged and how much is missing
TEST_F(ArchiveTest, ACutDataBlockIsToldWithWhatIsMissing)
{
	{
		Doc d;
		d.runs({"Clear image", "Dimensions 10 px x 4 px", "New layer \"A\""});
		for (int i = 0; i < 40; i++)
			d.img.layers[0].data[0][i] = 1.f;
		ASSERT_EQ(save_archive_status(path("whole.mva").c_str(), &d.s, d.title), 0);
	}
	std::string text = read_text_file(path("whole.mva"));
	size_t data = text.find("Base85 40 words\n");
	ASSERT_NE(data, std::string::npos);
	size_t start = data + strlen("Base85 40 words\n");
	struct { size_t keep; long long missing; } cases[] = {
		{start + 25 * 5, 15},	// two and a half rows there
		{start, 40},		// the file ends after the header
	};
	for (auto &c : cases)
	{
		write_text_file(path("cut.mva"), text.substr(0, c.keep));
		Doc d;
		user_notice_clear();
		testing::internal::CaptureStderr();
		load_archive(path("cut.mva").c_str(), &d.s, d.title, &d.redraw);
		testing::internal::GetCapturedStderr();
		ASSERT_EQ(d.img.count, 1);
		char n[USER_NOTICE_BYTES];
		ASSERT_NE(user_notice_get(n, sizeof n), 0u);
		EXPECT_NE(strstr(n, "damaged"), nullptr) << n;
		EXPECT_NE(strstr(n, (std::to_string(c.missing) + " pixels").c_str()), nullptr) << n;
		EXPECT_EQ(base85_missing.values, c.missing);
		float sum = 0;
		for (int i = 0; i < 40; i++)
			sum += d.img.layers[0].data[0][i];
		EXPECT_FLOAT_EQ(sum, 40.f - (float) c.missing) << "what is there is read";
	}
}

// A console line opened a file by a relative name: the history, saved into
// another folder and opened from there, still finds the file; and with the
// file moved beside the history, finds it there
TEST_F(ArchiveTest, ARelativeOpenReplaysFromAnotherFolder)
{
	std::string work = path("work"), elsewhere = path("elsewhere");
	mkdir(work.c_str(), 0700);
	mkdir(elsewhere.c_str(), 0700);
	write_tone_wav(work + "/tone440_m12.wav", 0.5, 44100, { 440. }, { 0.5 });
	uint64 live;
	{
		Doc d;
		ASSERT_EQ(chdir(work.c_str()), 0);
		doc_directory_clear();
		print_cmd_and_run(HISTORY_NO_STAMP, 1, &d.s, &d.redraw, "%s", "Open \"tone440_m12.wav\"");
		loaded_file_reception(&d.s);
		print_cmd_and_run(HISTORY_NO_STAMP, 1, &d.s, &d.redraw, "%s", "Gamma 1.5");
		ASSERT_EQ(d.img.count, 1);
		live = composite_hash(d);
		ASSERT_EQ(save_archive_history((elsewhere + "/saved.mva").c_str()), 1);
		fixture_back_to_start_dir();
	}
	for (int moved = 0; moved < 2; moved++)
	{
		if (moved)
		{
			ASSERT_EQ(rename((work + "/tone440_m12.wav").c_str(), (elsewhere + "/tone440_m12.wav").c_str()), 0);
		}
		Doc d;
		user_notice_clear();
		load_archive((elsewhere + "/saved.mva").c_str(), &d.s, d.title, &d.redraw);
		ASSERT_EQ(d.img.count, 1) << "moved " << moved;
		EXPECT_EQ(composite_hash(d), live) << "moved " << moved;
		history_start_new();
	}
}

}
