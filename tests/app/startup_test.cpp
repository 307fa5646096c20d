// startup_test.cpp: the command-line path taken with a bound, the application-
// data folder when the user's one can't be had, the screen buffers following
// a growing frame buffer, the smallest window still showing the image, and
// quitting with a document open.
#include "app/app_fixture.h"
#include "app/startup.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/app_data.h"
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/sound/synth_threads.h"
#include "support/graphics/framebuffer.h"
#include <sys/stat.h>

TEST(Startup, CommandLinePathIsTakenWithABound)
{
	std::string long_path = "/tmp/" + std::string(5000, 'a') + ".wav";
	std::string just_fits = "/" + std::string(4094, 'b');	// 4095 bytes and the zero
	struct {
		std::vector<std::string> args;
		int taken;
		const char *path, *folder;	// NULL: the argument as it is
		int told;
	} cases[] = {
		{{"miravolantex"}, 0, "", "", 0},
		{{"miravolantex", "-psn_0_1234"}, 0, "", "", 0},
		{{"miravolantex", "-psn_0_1234", "sounds/tone.wav"}, 1, "sounds/tone.wav", "sounds", 0},
		{{"miravolantex", "/home/me/a.mva", "ignored.wav"}, 1, "/home/me/a.mva", "/home/me", 0},
		{{"miravolantex", "tone.wav"}, 1, "tone.wav", "", 0},
		{{"miravolantex", long_path}, 0, "", "", 1},
		{{"miravolantex", just_fits}, 1, NULL, "", 0},
		{{"miravolantex", just_fits + "c"}, 0, "", "", 1},
	};
	for (auto &c : cases)
	{
		std::vector<char *> argv;
		for (auto &a : c.args)
			argv.push_back((char *) a.c_str());
		argv.push_back(NULL);
		char path[4096];
		memset(path, 'x', sizeof path);
		snprintf(current_doc_directory, sizeof current_doc_directory, "left over");
		std::string name = c.args.back().substr(0, 40);

		testing::internal::CaptureStderr();
		int r = take_command_line_path((int) c.args.size(), argv.data(), path, sizeof path);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r, c.taken) << name;
		EXPECT_EQ(std::string(path), c.path ? c.path : c.args.back()) << name;
		EXPECT_EQ(std::string(current_doc_directory), c.folder) << name;
		EXPECT_EQ(err.find("more than the 4095") != std::string::npos, c.told == 1) << name << ": " << err;
	}
	current_doc_directory[0] = 0;
}

// "cd some/folder && miravolantex snd/tones.wav": the path names the file from
// the folder the program was started in, and still does once start-up has
// made the resource folder the working folder
TEST(Startup, ARelativeCommandLinePathIsTakenInTheFolderStartedIn)
{
	TempFolder t("start_folder_test");
	std::string work = t.path("some folder"), snd = work + "/snd", res = t.path("resources");
	for (const std::string &d : {work, snd, res})
		ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
	write_tone_wav(snd + "/tones.wav", 0.2, 44100, {440.}, {0.5});
	ASSERT_EQ(chdir(work.c_str()), 0);
	ASSERT_EQ(start_folder_take(), 1);
	char here[4096];
	ASSERT_TRUE(getcwd(here, sizeof here));
	EXPECT_STREQ(start_folder, here);
	std::string started(here);
	ASSERT_EQ(chdir(res.c_str()), 0);	// as os_init does

	struct { const char *arg; std::string path, folder; } cases[] = {
		{"snd/tones.wav", started + "/snd/tones.wav", started + "/snd"},
		{"./snd/tones.wav", started + "/./snd/tones.wav", started + "/./snd"},
		{"../some folder/snd/tones.wav", started + "/../some folder/snd/tones.wav", started + "/../some folder/snd"},
		{"", "", ""},	// no name: no folder made of it
	};
	std::string absolute = snd + "/tones.wav";
	for (auto &c : cases)
	{
		char *argv[] = {(char *) "miravolantex", (char *) c.arg, NULL};
		char path[4096];
		EXPECT_EQ(take_command_line_path(2, argv, path, sizeof path), 1) << c.arg;
		EXPECT_EQ(std::string(path), c.path) << c.arg;
		EXPECT_EQ(std::string(current_doc_directory), c.folder) << c.arg;
		if (c.arg[0] == 0)
			continue;
		// the file the user meant, read from the resource folder
		AppDoc doc;
		ASSERT_EQ(chdir(res.c_str()), 0);
		EXPECT_EQ(load_file_for_command(&doc.s, path, 0, 0, 0), 0) << c.arg;
		loaded_file_reception(&doc.s);
		EXPECT_GT(doc.img.w, 0) << c.arg << ": opened";
	}
	// an absolute path is taken as it is
	char *abs_argv[] = {(char *) "miravolantex", (char *) absolute.c_str(), NULL};
	char path[4096];
	EXPECT_EQ(take_command_line_path(2, abs_argv, path, sizeof path), 1);
	EXPECT_EQ(std::string(path), absolute);
	// a relative path that fits alone but not in the start folder is refused, and said
	std::string just_fits(4095 - 1, 'c');
	char *long_argv[] = {(char *) "miravolantex", (char *) just_fits.c_str(), NULL};
	testing::internal::CaptureStderr();
	EXPECT_EQ(take_command_line_path(2, long_argv, path, sizeof path), 0);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_STREQ(path, "");
	EXPECT_NE(err.find("it is not opened"), std::string::npos) << err;

	start_folder[0] = 0;
	current_doc_directory[0] = 0;
	fixture_back_to_start_dir();
}

// Sets or unsets environment variables for the life of the record
struct EnvSet {
	std::vector<std::pair<std::string, std::string>> saved;
	std::vector<std::string> unset_names;
	void set(const char *name, const char *value)
	{
		const char *old = getenv(name);
		if (old)
			saved.push_back({name, old});
		else
			unset_names.push_back(name);
		if (value)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~EnvSet()
	{
		for (auto &p : saved)
			setenv(p.first.c_str(), p.second.c_str(), 1);
		for (auto &n : unset_names)
			unsetenv(n.c_str());
	}
};

static int is_dir(const std::string &p)
{
	struct stat st;
	return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Startup, ApplicationDataFolderFallsBackToOneThatWorks)
{
	TempFolder t("appdata_test");
	std::string own = "Miravolantex-" + std::to_string(getuid());
	std::string plain_file = t.path("a_file");
	write_text_file(plain_file, "not a folder");
	char start[4096];
	ASSERT_TRUE(getcwd(start, sizeof start));
	ASSERT_EQ(chdir(t.dir), 0);

	struct {
		const char *xdg, *home, *tmpdir;
		std::string expected;
		int warned;
	} cases[] = {
		{t.dir, NULL, NULL, t.path("Miravolantex"), 0},				// the XDG folder
		{NULL, t.dir, NULL, t.path(".local/share/Miravolantex"), 0},		// under HOME
		{"relative/xdg", t.dir, NULL, t.path(".local/share/Miravolantex"), 0},	// a relative XDG folder is ignored
		{NULL, NULL, t.dir, t.path(own.c_str()), 1},				// no home: the temporary folder
		{NULL, "", t.dir, t.path(own.c_str()), 1},
		{NULL, plain_file.c_str(), t.dir, t.path(own.c_str()), 1},		// a home that is a file
		{NULL, NULL, plain_file.c_str(), t.path("Miravolantex"), 1},		// no temporary folder either: the working folder
	};
	for (auto &c : cases)
	{
		std::string name = std::string("xdg ") + (c.xdg ? c.xdg : "-") + " home " + (c.home ? c.home : "-") +
			" tmp " + (c.tmpdir ? c.tmpdir : "-");
		EnvSet env;
		env.set("XDG_DATA_HOME", c.xdg);
		env.set("HOME", c.home);
		env.set("TMPDIR", c.tmpdir);
		testing::internal::CaptureStderr();
		char *dir = app_data_folder_find();
		std::string err = testing::internal::GetCapturedStderr();
		ASSERT_NE(dir, nullptr) << name;
		EXPECT_EQ(std::string(dir), c.expected) << name;
		EXPECT_TRUE(is_dir(dir)) << name;
		EXPECT_EQ(err.find("Warning") != std::string::npos, c.warned == 1) << name << ": " << err;
		free(dir);
	}
	EXPECT_EQ(chdir(start), 0);
}

TEST(Startup, ScreenBuffersFollowAGrowingFrameBuffer)
{
	framebuffer_t saved = *fb;
	image_state_t img{};
	ks_mutex_init(&img.flip_mutex);
	uint8 *s0 = NULL, *s1 = NULL;

	fb->w = 300; fb->h = 200; fb->maxdim = xyi(300, 200);
	EXPECT_EQ(screen_buffers_follow_fb(&s0, &s1, &img), 1);	// none yet: made
	EXPECT_EQ(screen_buffers_pixels(), 300u * 200u);
	EXPECT_EQ(img.screen, s0);
	uint8 *first = s0;

	fb->w = 250; fb->h = 150;
	EXPECT_EQ(screen_buffers_follow_fb(&s0, &s1, &img), 0);	// smaller: kept
	EXPECT_EQ(s0, first);

	// a window larger than the largest size at start grows the frame buffer past it
	fb->w = 640; fb->h = 480; fb->maxdim = xyi(640, 480);
	EXPECT_EQ(screen_buffers_follow_fb(&s0, &s1, &img), 1);
	EXPECT_EQ(screen_buffers_pixels(), 640u * 480u);
	EXPECT_EQ(img.screen, s0);
	ASSERT_NE(s1, nullptr);
	s0[640 * 480 * 4 - 1] = 1;	// the whole frame is writable (ASan checks)
	s1[640 * 480 * 4 - 1] = 1;

	free(s0);
	free(s1);
	ks_mutex_destroy(&img.flip_mutex);
	fb->w = saved.w; fb->h = saved.h; fb->maxdim = saved.maxdim;
}

// The window's minimum size holds the smallest panel below the menu bar,
// whatever the waveform strip, and leaves the image area at least one pixel
// each way under the normal layout's margin (280, the largest)
TEST(Startup, SmallestWindowHoldsThePanel)
{
	const int saved = image_view.WAVEFORM_H, saved_bar = MENU_BAR_H;
	for (int bar : {0, 20})
		for (int strip : {0, 55, 200, 600})
		{
			image_view.WAVEFORM_H = strip;
			MENU_BAR_H = bar;
			int w = 0, h = 0;
			window_min_size(&w, &h);
			std::string where = "strip " + std::to_string(strip) + ", menu bar " + std::to_string(bar);
			EXPECT_GE(w, PANEL_MIN_W) << where;
			EXPECT_GE(h - bar, PANEL_MIN_H) << where;
			const image_area_t a = image_area(w, h - bar, 280);
			EXPECT_GE(a.w, 1) << where;
			EXPECT_GE(a.h, 1) << where;
		}
	image_view.WAVEFORM_H = saved;
	MENU_BAR_H = saved_bar;
}

TEST(Startup, QuittingWithADocumentOpenLeavesTheHistoryWhole)
{
	TempFolder t("quit_test");
	write_tone_wav(t.path("tone.wav"), 1.0, 44100, {440., 1000.}, {0.3, 0.2});
	HistoryIn hist(t);
	AppDoc doc;

	std::string open_line = "Open \"" + t.path("tone.wav") + "\"";
	doc.rec(open_line.c_str());
	loaded_file_reception(&doc.s);
	ASSERT_GT(doc.img.w, 0);
	doc.rec("New layer");
	doc.rec("Invert");
	// threads still at work when the quit comes: synthesis and a second load
	start_sound_threads(&doc.s, 0, 0);
	ASSERT_EQ(load_file_caller(&doc.s, t.path("tone.wav").c_str()), 1);

	fflush(history.cmd_out_file);
	std::string before = read_text_file(history.history_path);
	ASSERT_NE(before.find("New layer"), std::string::npos);

	testing::internal::CaptureStdout();
	shell_quit(&doc.s, NULL);
	std::string out = testing::internal::GetCapturedStdout();

	EXPECT_EQ(history.cmd_out_file, nullptr);
	EXPECT_EQ(read_text_file(history.history_path), before);	// nothing lost, nothing added
	std::vector<std::string> lines = read_lines(history.history_path);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0], "Miravolantex Archive v1.2.2");
	EXPECT_EQ(lines.back(), "Invert");
	EXPECT_NE(out.find("\nQuitting program.\n"), std::string::npos) << out;
	EXPECT_EQ(doc.s.paused, 1);
	EXPECT_EQ(doc.s.load.thread, (ks_thread_t) 0);
	load_request_clear(&doc.s.load);
}
