// The platform layer, driven without a display through its environment variables.
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/platform/platform_linux.h"
#include "support/general/wrappers.h"

// Sets an environment variable for the life of the object
struct scoped_env {
	// The old value is held as a copy, and had tells a variable that was unset from one that was
	// set but empty, so both states can be put back exactly.
	std::string name, old;
	bool had;
	scoped_env(const char *n, const char *value) : name(n)
	{
		// The pointer getenv returns may stop being valid once setenv changes the variable, so the
		// text is copied before anything is set.
		const char *o = getenv(n);
		had = o != NULL;
		if (o) old = o;
		// A NULL value removes the variable and "" sets it to nothing. The tests need both: for
		// the dialogs, "" is an answer (a cancel) while unset means no answer is supplied.
		if (value) setenv(n, value, 1);
		else unsetenv(n);
	}
	// Objects in one scope are destroyed in reverse order, so two of them on the same variable
	// nest: the later one puts back the earlier one's value, then the earlier one puts back the
	// original.
	~scoped_env()
	{
		if (had) setenv(name.c_str(), old.c_str(), 1);
		else unsetenv(name.c_str());
	}
};

static std::string read_file(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return "<none>";
	std::string s;
	// An int, so that EOF stays distinct from a byte of value 255.
	int c;
	while ((c = fgetc(f)) != EOF)
		s += (char) c;
	fclose(f);
	return s;
}

// Gives each test a new empty folder under /tmp for its scripts and logs, and remembers the
// working directory, which the start-up test changes.
class Platform : public ::testing::Test {
protected:
	char dir[64];
	char cwd[PATH_MAX];
	void SetUp() override
	{
		// mkdtemp writes the final name over the X's in place, so the template is copied into a
		// writable array anew for each test.
		snprintf(dir, sizeof dir, "/tmp/mac_test_XXXXXX");
		ASSERT_NE(mkdtemp(dir), nullptr);
		ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
	}
	void TearDown() override
	{
		// The process must leave the temporary folder before it is deleted, and later tests must
		// start from the original directory.
		ASSERT_EQ(chdir(cwd), 0);
		std::string cmd = std::string("rm -rf ") + dir;
		(void) !system(cmd.c_str());
	}
};

TEST(PlatformFilter, TypesFromFilterStrings)
{
	// Fields separated by \1 alternate between a description and its patterns, and only the
	// patterns count. In "Image file (.PNG)\1*.png;*.bmp\1Sound\1*.wav" the .PNG is in a
	// description, so the types are png, bmp and wav. Case is kept as written, and empty patterns
	// give nothing.
	struct { const char *name, *filter; std::vector<std::string> types; } cases[] = {
		{"all files", "All files\1*.*", {}},
		{"two patterns", "Picture\1*.TIF;*.tiff", {"TIF", "tiff"}},
		{"two pairs", "Image file (.PNG)\1*.png;*.bmp\1Sound\1*.wav", {"png", "bmp", "wav"}},
		{"description only", "Nothing", {}},
		{"empty patterns", "X\1;;*.;", {}},
		{"no star", "X\1.flac;mp3", {"flac", "mp3"}},
	};
	for (auto &c : cases) {
		int count = -1;
		char **t = mac_file_dialog_filter_types(c.filter, &count);
		std::vector<std::string> got;
		for (int i = 0; i < count; i++)
			got.push_back(t[i]);
		EXPECT_EQ(got, c.types) << c.name;
		// With no types the result is NULL, not an empty array. Otherwise the caller frees each
		// string and then the array.
		EXPECT_EQ(t == NULL, c.types.empty()) << c.name;
		for (int i = 0; i < count; i++)
			free(t[i]);
		free(t);
	}
	// Starting from -1 shows that the count is written as 0 even when there is no filter at all.
	int count = -1;
	EXPECT_EQ(mac_file_dialog_filter_types(NULL, &count), nullptr);
	EXPECT_EQ(count, 0);
}

TEST(PlatformFilter, DialogArguments)
{
	// Each type is offered as written and then in the other case, so TIF gives "*.TIF *.tif" and
	// tiff gives "*.tiff *.TIFF". A filter that only names every file adds no --file-filter
	// argument.
	struct { const char *name; int save; const char *filter; std::vector<std::string> argv; } cases[] = {
		{"open, any file", 0, NULL, {"zenity", "--file-selection", "--title=Open file"}},
		{"open, all files filter", 0, "All files\1*.*", {"zenity", "--file-selection", "--title=Open file"}},
		{"open, pictures", 0, "Picture\1*.TIF;*.tiff",
			{"zenity", "--file-selection", "--title=Open file", "--file-filter=Allowed files | *.TIF *.tif *.tiff *.TIFF"}},
		{"save", 1, "Sound\1*.wav",
			{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save file", "--file-filter=Allowed files | *.wav *.WAV"}},
		// a pattern of every file beside types lets the user choose any file too
		{"open, types and all files", 0, "Sound\1*.wav\1All files\1*\1",
			{"zenity", "--file-selection", "--title=Open file", "--file-filter=Allowed files | *.wav *.WAV", "--file-filter=All files | *"}},
		{"open, types and *.*", 0, "Sound\1*.wav;*.*",
			{"zenity", "--file-selection", "--title=Open file", "--file-filter=Allowed files | *.wav *.WAV", "--file-filter=All files | *"}},
		{"a description of stars is no pattern", 0, "*.*\1*.wav",
			{"zenity", "--file-selection", "--title=Open file", "--file-filter=Allowed files | *.wav *.WAV"}},
	};
	for (auto &c : cases) {
		char **argv = mac_file_dialog_argv(c.save, c.filter);
		std::vector<std::string> got;
		// The array ends with a NULL entry. Each string is its own allocation, released once
		// copied, and the array goes last.
		for (int i = 0; argv[i]; i++) {
			got.push_back(argv[i]);
			free(argv[i]);
		}
		free(argv);
		EXPECT_EQ(got, c.argv) << c.name;
	}
}

// A type listed in several fields (one of every type, then one per kind) is
// offered once, whatever its case in each field
TEST(PlatformFilter, ATypeListedTwiceIsOfferedOnce)
{
	// The spelling met first decides the order: after *.TIF has given "*.TIF *.tif", the later
	// *.tif and *.Tif add nothing.
	struct { const char *name, *filter, *arg; } cases[] = {
		{"every type, then each kind", "All\1*.png;*.wav\1Pictures\1*.png\1Sounds\1*.wav\1",
			"--file-filter=Allowed files | *.png *.PNG *.wav *.WAV"},
		{"in another case", "A\1*.TIF\1B\1*.tif;*.Tif\1", "--file-filter=Allowed files | *.TIF *.tif"},
		{"twice in one field", "A\1*.mp3;*.mp3;*.ogg\1", "--file-filter=Allowed files | *.mp3 *.MP3 *.ogg *.OGG"},
	};
	for (auto &c : cases) {
		char **argv = mac_file_dialog_argv(0, c.filter);
		std::string filter;
		for (int i = 0; argv[i]; i++) {
			// 21 is the length of "--file-filter=Allowed", enough to tell this argument from the
			// "All files" one.
			if (strncmp(argv[i], "--file-filter=Allowed", 21) == 0)
				filter = argv[i];
			free(argv[i]);
		}
		free(argv);
		EXPECT_EQ(filter, c.arg) << c.name;
	}
}

// The folder a dialog starts in is zenity's file name ending in '/'
TEST(PlatformFilter, TheDialogStartsInTheFolderGiven)
{
	// The slash is added only if the folder lacks one. Spaces and quotes go through unchanged, and
	// a NULL or empty folder gives no argument.
	struct { const char *name; int save; const char *folder; const char *arg; } cases[] = {
		{"open", 0, "/home/me/snd", "--filename=/home/me/snd/"},
		{"save", 1, "/home/me/snd/", "--filename=/home/me/snd/"},
		{"a folder with spaces and quotes", 0, "/tmp/a b \"c\"", "--filename=/tmp/a b \"c\"/"},
		{"none", 0, NULL, NULL},
		{"empty", 1, "", NULL},
	};
	for (auto &c : cases) {
		char **argv = mac_file_dialog_argv(c.save, "Sound\1*.wav", c.folder);
		// Collecting every match, rather than the last, makes a repeated --filename fail as well
		// as a missing one.
		std::vector<std::string> names;
		for (int i = 0; argv[i]; i++) {
			if (strncmp(argv[i], "--filename=", 11) == 0)
				names.push_back(argv[i]);
			free(argv[i]);
		}
		free(argv);
		EXPECT_EQ(names, c.arg ? std::vector<std::string>{c.arg} : std::vector<std::string>{}) << c.name;
	}
}

TEST_F(Platform, DialogsAnsweredFromTheEnvironment)
{
	{
		// The variable stands in for the user: its text comes back as the chosen path, byte for
		// byte, in memory the caller frees.
		scoped_env e("MIRAVOLANTEX_DIALOG_ANSWER", "/tmp/some file; rm -rf x.wav");
		char *p = open_file_dialog("Sound\1*.wav");
		ASSERT_NE(p, nullptr);
		EXPECT_STREQ(p, "/tmp/some file; rm -rf x.wav");
		free(p);
		p = save_file_dialog(NULL);
		ASSERT_NE(p, nullptr);
		free(p);
	}
	{
		scoped_env e("MIRAVOLANTEX_DIALOG_ANSWER", "");
		EXPECT_EQ(open_file_dialog(NULL), nullptr);	// cancelled
	}

	// with_cancel: the answer of the question that has a Cancel, which only
	// "cancel" gives (a question without one takes it for No)
	struct { const char *answer; int yes, with_cancel; } answers[] = {
		{"yes", 1, 1}, {"Yes", 1, 1}, {"1", 1, 1}, {"no", 0, 0}, {"", 0, 0}, {"maybe", 0, 0}, {"cancel", 0, -1}, {"Cancel", 0, -1},
	};
	for (auto &a : answers) {
		scoped_env e("MIRAVOLANTEX_DIALOG_ANSWER", a.answer);
		// Google Test allows one stderr capture at a time, so each one is ended before the next
		// begins. The text is taken before the checks.
		testing::internal::CaptureStderr();
		int r = message_box_yesno("Overwrite %d%s files?", "Question");
		int c = message_box_yesno_cancel("Close %s?", "Question");
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r, a.yes) << a.answer;
		EXPECT_EQ(c, a.with_cancel) << a.answer;
		EXPECT_NE(err.find("Overwrite %d%s files?"), std::string::npos) << err;	// never read as a format
		EXPECT_NE(err.find("Close %s?"), std::string::npos) << err;
	}

	scoped_env e("MIRAVOLANTEX_DIALOG_ANSWER", "yes");
	testing::internal::CaptureStderr();
	message_box("Disk %s full", "Error", 0);
	// A missing text and title must be accepted; the check here is just that the call returns.
	message_box(NULL, NULL, 1);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Error: Disk %s full"), std::string::npos) << err;
}

// A question that can't be put (no display) keeps the document: with a Cancel
// it is a Cancel; without one it is No, which its callers take as "don't"
TEST_F(Platform, AQuestionThatCantBeShownIsACancel)
{
	// All three must be unset: the first would answer the question, and either of the others could
	// let a real box appear and wait for someone.
	scoped_env answer("MIRAVOLANTEX_DIALOG_ANSWER", NULL), display("DISPLAY", NULL), wayland("WAYLAND_DISPLAY", NULL);
	testing::internal::CaptureStderr();
	int c = message_box_yesno_cancel("Save the current project to file before closing it?", "Question");
	int r = message_box_yesno("Overwrite?", "Question");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(c, -1) << err;
	EXPECT_EQ(r, 0) << err;
	EXPECT_NE(err.find("taken as Cancel"), std::string::npos) << err;
}

// A program that links the platform layer shows running out of memory in the
// platform's alert box, which also puts the line on stderr
TEST(PlatformAlert, TheWrappersAlertIsTheMessageBox)
{
	// wralert is a function pointer, and linking the platform layer is enough for it to point at
	// message_box, with no start-up call made here.
	EXPECT_EQ(wralert, &message_box);
	scoped_env e("MIRAVOLANTEX_DIALOG_ANSWER", "yes");
	testing::internal::CaptureStderr();
	wralert("No memory for %s", "Out of memory", 0);
	// The whole output is compared: title, colon, text and one newline, with the %s left as it is.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Out of memory: No memory for %s\n");
}

// PATH is the fixture's empty folder, so a zenity installed on the machine can't be found either.
TEST_F(Platform, AMissingZenityIsToldAndTheDialogGivesNothing)
{
	// no dialog program to be found, and no display for the message box to wait on
	scoped_env answer("MIRAVOLANTEX_DIALOG_ANSWER", NULL), path("PATH", dir), display("DISPLAY", NULL), wayland("WAYLAND_DISPLAY", NULL);
	for (int save : {0, 1}) {
		testing::internal::CaptureStderr();
		char *p = save ? save_file_dialog("Sound\1*.wav") : open_file_dialog(NULL);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(p, nullptr) << save;
		free(p);
		EXPECT_NE(err.find("No file dialog: No file dialog can be shown because zenity is not installed"), std::string::npos) << err;
	}
}

// zenity itself, played by a script that logs its arguments one a line and
// answers as told: the path on standard output, then its exit status
TEST_F(Platform, ZenitysAnswerIsTheChosenPathAndItsFailureACancel)
{
	std::string args = std::string(dir) + "/args", reply = std::string(dir) + "/reply", script = std::string(dir) + "/zenity";
	FILE *f = fopen(script.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	// The doubled %% leaves a plain %s for the shell's printf. With the reply "/tmp/song\n0" the
	// script prints /tmp/song and exits with 0.
	fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\nhead -n 1 '%s'\nexit $(tail -n 1 '%s')\n",
		args.c_str(), reply.c_str(), reply.c_str());
	fclose(f);
	chmod(script.c_str(), 0755);
	// The fixture's folder comes first so that the script is found before any installed zenity;
	// the system folders stay because the script needs head and tail.
	scoped_env answer("MIRAVOLANTEX_DIALOG_ANSWER", NULL), path("PATH", (std::string(dir) + ":/usr/bin:/bin").c_str());

	// Either a status of 1 or an empty line with status 0 gives NULL. A chosen path loses its line
	// end but gains no extension: /tmp/song stays so under a *.wav filter.
	struct { const char *name; std::string reply; int save; const char *got; } cases[] = {
		{"open", "/tmp/a b; $(touch x).wav\n0", 0, "/tmp/a b; $(touch x).wav"},
		{"save", "/tmp/song\n0", 1, "/tmp/song"},
		{"cancelled", "\n1", 1, NULL},
		{"nothing chosen", "\n0", 0, NULL},
	};
	for (auto &c : cases) {
		FILE *r = fopen(reply.c_str(), "wb");
		ASSERT_NE(r, nullptr);
		fprintf(r, "%s\n", c.reply.c_str());
		fclose(r);
		char *p = c.save ? save_file_dialog("Sound\1*.wav") : open_file_dialog("Sound\1*.wav");
		EXPECT_EQ(p ? std::string(p) : "<none>", c.got ? c.got : "<none>") << c.name;
		free(p);
		// the arguments zenity got are the ones built for the filter, each whole
		char **argv = mac_file_dialog_argv(c.save, "Sound\1*.wav");
		std::string expect;
		// Starts at 1 because argv[0] is the program's name, which "$@" leaves out.
		for (int i = 1; argv[i]; i++)
			expect += std::string(argv[i]) + "\n";
		for (int i = 0; argv[i]; i++)
			free(argv[i]);
		free(argv);
		EXPECT_EQ(read_file(args), expect) << c.name;
	}
}

TEST_F(Platform, OpenerGetsOneArgumentAndNoShell)
{
	std::string out = std::string(dir) + "/args", script = std::string(dir) + "/opener";
	FILE *f = fopen(script.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	// The script writes the argument count and the first argument to a .tmp file, then renames it,
	// so the waiting loop never reads a half-written result.
	fprintf(f, "#!/bin/sh\nprintf '%%s\\n%%s' \"$#\" \"$1\" > '%s.tmp' && mv '%s.tmp' '%s'\n", out.c_str(), out.c_str(), out.c_str());
	fclose(f);
	chmod(script.c_str(), 0755);
	scoped_env e("MIRAVOLANTEX_OPEN_COMMAND", script.c_str());

	// This file would appear only if a shell ran the commands inside a target; it is looked for
	// once all the cases are done.
	std::string pwned = std::string(dir) + "/pwned";
	// An empty received means the target arrives unchanged. "--help" arrives as "./--help", so an
	// opener can't take a file name for an option.
	struct { const char *name; std::string target, received; int url; } cases[] = {
		{"shell characters", "a b; touch " + pwned + " $(touch " + pwned + ")", "", 0},
		{"url", "https://example.org/?a=1&b=`touch " + pwned + "`", "", 1},
		{"leading dash", "--help", "./--help", 0},
	};
	for (auto &c : cases) {
		// The previous case's result must go first, or the loop below would read it at once.
		unlink(out.c_str());
		EXPECT_EQ(c.url ? system_open_url(c.target.c_str()) : system_open(c.target.c_str()), 1) << c.name;
		std::string got;
		// system_open returns without waiting for the opener's result, so the file is polled for
		// up to 500 times 10 ms, about 5 seconds.
		for (int i = 0; i < 500 && (got = read_file(out)) == "<none>"; i++)
			usleep(10000);
		std::string expect = "1\n" + (c.received.empty() ? c.target : c.received);
		EXPECT_EQ(got, expect) << c.name;
	}
	EXPECT_EQ(read_file(pwned), "<none>");

	EXPECT_EQ(system_open(""), 0);
	EXPECT_EQ(system_open(NULL), 0);
	// the box that says so is answered, not shown
	scoped_env missing("MIRAVOLANTEX_OPEN_COMMAND", "/nonexistent/opener"), answer("MIRAVOLANTEX_DIALOG_ANSWER", "yes");
	testing::internal::CaptureStderr();
	EXPECT_EQ(system_open("/tmp"), 0);
	testing::internal::GetCapturedStderr();
}

// The user asked for a page or a folder: an opener that can't start is said
// in a message box, with the package to install
TEST_F(Platform, AMissingOpenerIsToldInAMessageBox)
{
	scoped_env missing("MIRAVOLANTEX_OPEN_COMMAND", "/nonexistent/xdg-open"), answer("MIRAVOLANTEX_DIALOG_ANSWER", "yes");
	struct { const char *name; int url; const char *target; } cases[] = {
		{"the manual's page", 1, "https://example.org/manual"},
		{"a folder", 0, "/tmp"},
	};
	// A program that can't be started is known before the call returns, hence the 0 here, unlike
	// an opener that starts and fails later.
	for (auto &c : cases) {
		testing::internal::CaptureStderr();
		EXPECT_EQ(c.url ? system_open_url(c.target) : system_open(c.target), 0) << c.name;
		std::string err = testing::internal::GetCapturedStderr();
		// message_box prints its title and text when it is answered
		std::string box = std::string("Nothing could be opened: ") + c.target + " could not be opened.\n";
		EXPECT_NE(err.find(box), std::string::npos) << c.name << ": " << err;
		EXPECT_NE(err.find("/nonexistent/xdg-open, could not be started (No such file or directory)"), std::string::npos) << err;
		EXPECT_NE(err.find("xdg-utils"), std::string::npos) << err;
	}
}

// An opener that starts and then finds nothing to open the target with ends
// with a status: the failure waits for the main thread, once, with the reason
TEST_F(Platform, AnOpenerThatEndsBadlyLeavesItsFailureOnce)
{
	char text[768];
	opener_failure_take(text, sizeof text);	// none left from before
	struct { const char *name, *program; const char *expect; } cases[] = {
		{"a failure", "/bin/false", "ended with status 1"},
		{"success", "/bin/true", NULL},
	};
	for (auto &c : cases) {
		scoped_env e("MIRAVOLANTEX_OPEN_COMMAND", c.program);
		testing::internal::CaptureStderr();
		// 1 means only that the program started; /bin/false gets it too, and its exit status
		// arrives afterwards.
		ASSERT_EQ(system_open("/tmp/some file.wav"), 1) << c.name;
		int got = 0;
		// Stops at the first failure taken. The success case has none, so it runs all 300 turns,
		// about 3 seconds, to show that nothing arrives.
		for (int i = 0; i < 300 && !(got = opener_failure_take(text, sizeof text)); i++)
			usleep(10000);
		testing::internal::GetCapturedStderr();
		if (c.expect == NULL) {
			EXPECT_EQ(got, 0) << c.name << ": " << text;
			continue;
		}
		ASSERT_EQ(got, 1) << c.name;
		EXPECT_NE(strstr(text, "/tmp/some file.wav could not be opened"), nullptr) << text;
		EXPECT_NE(strstr(text, c.expect), nullptr) << text;
		EXPECT_EQ(opener_failure_take(text, sizeof text), 0) << "taken once";
	}
}

TEST(PlatformSpawn, CapturesOutputAndStatus)
{
	// 7 is none of the expected results, so the 0 below must have been written by the call.
	int status = 7;
	char *const echo[] = {(char *) "printf", (char *) "[%s]", (char *) "x y;$(z)", NULL};
	char *out = mac_spawn_capture(echo, &status);
	ASSERT_NE(out, nullptr);
	EXPECT_STREQ(out, "[x y;$(z)]");
	EXPECT_EQ(status, 0);
	free(out);

	char *const fail[] = {(char *) "false", NULL};
	free(mac_spawn_capture(fail, &status));
	EXPECT_EQ(status, 1);

	// A program that can't start gives NULL and -1, which keeps it apart from one that ran and
	// ended with status 1.
	char *const none[] = {(char *) "/nonexistent/program", NULL};
	EXPECT_EQ(mac_spawn_capture(none, &status), nullptr);
	EXPECT_EQ(status, -1);
}

TEST(PlatformPaths, Trimming)
{
	// cd_dotdot cuts the last separator too, while remove_filename keeps it: "a/b/c" becomes "a/b"
	// and "a/b/". A backslash also counts as a separator.
	struct { const char *path, *dotdot, *nofile; } cases[] = {
		{"a/b/c", "a/b", "a/b/"}, {"a/b/", "a/b", "a/b/"}, {"abc", "", "a"}, {"a\\b", "a", "a\\"},
		{"/x", "", "/"}, {"", "", ""},
	};
	for (auto &c : cases) {
		char buf[64];
		strcpy(buf, c.path);
		cd_dotdot(buf);
		EXPECT_STREQ(buf, c.dotdot) << c.path;
		// Both functions edit the buffer in place, so the second needs a new copy of the path.
		strcpy(buf, c.path);
		remove_filename(buf);
		EXPECT_STREQ(buf, c.nofile) << c.path;
	}
}

TEST(PlatformCores, Count)
{
	int n = core_count();
	EXPECT_GE(n, 1);
	EXPECT_EQ(CORE_COUNT, n);
	EXPECT_EQ(n, (int) sysconf(_SC_NPROCESSORS_ONLN));
}

TEST_F(Platform, StartUpOpensTheLogAndTheResourceFolder)
{
	std::string res = std::string(dir) + "/res";
	mkdir(res.c_str(), 0755);
	{
		// With XDG_DATA_HOME unset the log goes under HOME, here the fixture's folder, so the
		// user's own log is not touched.
		scoped_env home("HOME", dir), xdg("XDG_DATA_HOME", NULL), r("MIRAVOLANTEX_RESOURCES", res.c_str());
		os_init(NULL);
		wrfprintf(stderr, "after start-up\n");
		// Closing the log writes out what is still buffered, so the file can be read in full
		// below.
		wrlog_close();
		char now[PATH_MAX];
		ASSERT_NE(getcwd(now, sizeof now), nullptr);
		// getcwd gives a path free of symbolic links, so the expected one is resolved before they
		// are compared.
		char real[PATH_MAX];
		ASSERT_NE(realpath(res.c_str(), real), nullptr);
		EXPECT_STREQ(now, real);
		std::string log = read_file(std::string(dir) + "/.local/share/Miravolantex/logfile.txt");
		// rfind from position 0 can match only at the start, so this checks that the log begins
		// with the heading.
		EXPECT_EQ(log.rfind("Miravolantex 1.11.2\n\nOutput log\n\ncwd is: ", 0), 0u) << log;
		EXPECT_NE(log.find("cwd is: " + std::string(real) + "\n"), std::string::npos) << log;
		EXPECT_NE(log.find("after start-up\n"), std::string::npos) << log;
	}
	{
		// no home folder: runs on without a log
		scoped_env home("HOME", NULL), xdg("XDG_DATA_HOME", NULL), r("MIRAVOLANTEX_RESOURCES", res.c_str());
		testing::internal::CaptureStderr();
		os_init(NULL);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(logfile, nullptr);
		EXPECT_NE(err.find("without a log"), std::string::npos) << err;
	}
	{
		// by default the resources are beside the executable
		scoped_env r("MIRAVOLANTEX_RESOURCES", NULL);
		// The working directory is still the res folder from the blocks above, so a match below
		// means this call moved it.
		chdir_resources();
		char now[PATH_MAX], exe[PATH_MAX];
		ASSERT_NE(getcwd(now, sizeof now), nullptr);
		// readlink adds no terminator, so one byte is kept free for it; cutting at the last slash
		// then leaves the executable's folder.
		ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
		ASSERT_GT(n, 0);
		exe[n] = '\0';
		*strrchr(exe, '/') = '\0';
		EXPECT_STREQ(now, exe);
	}
	os_init2();
	os_deinit();
}
