// The history: time stamps on a fake clock, recording, copying archives into it,
// rewriting it and saving it elsewhere.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "../../fifo_guard.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "app/io/user_notice.h"
#include "app/io/history.h"
#include "app/io/command_flags.h"
#include "support/general/wrappers.h"

namespace {

int64_t fake_now;
int64_t fake_clock() { return fake_now; }

struct HistoryTest : ::testing::Test {
	char dir[64];
	std::string hist;
	// what the other tests of the program find when these are done
	std::string saved_path;
	int64_t (*saved_clock)() = NULL;
	void SetUp() override
	{
		saved_path = history.history_path;
		saved_clock = history_clock_ms;
		strcpy(dir, "/tmp/history_test_XXXXXX");
		ASSERT_TRUE(mkdtemp(dir));
		hist = std::string(dir) + "/history.mva";
		snprintf(history.history_path, sizeof history.history_path, "%s", hist.c_str());
		history_start_new();
		history_clock_ms = fake_clock;
		fake_now = 1781000000000LL;	// 2026-06-09 10:13:20 UTC
		reset_history_time();
	}
	void TearDown() override
	{
		history_start_new();
		history_clock_ms = saved_clock;
		snprintf(history.history_path, sizeof history.history_path, "%s", saved_path.c_str());
		std::string cmd = std::string("rm -rf ") + dir;
		(void) !system(cmd.c_str());
	}
	// records without running: no document needed
	void rec(int mode, const char *text) { print_cmd_and_run(mode, 0, NULL, NULL, "%s", text); }
};

TEST_F(HistoryTest, TimeStamps)
{
	rec(HISTORY_TIME_LINE, "Gamma 1");
	fake_now += 50;
	rec(HISTORY_TIME_LINE, "Gamma 2");
	fake_now += 1500;
	rec(HISTORY_TIME_LINE, "Gamma 3");
	fake_now += 1;
	rec(HISTORY_TIME_LINE, "Gamma 4");		// under 2 ms: no time line
	fake_now += 7;
	rec(HISTORY_NO_STAMP, "// a note");		// no stamp, and the reference doesn't move
	fake_now += 9;
	rec(HISTORY_TIME_LINE, "Gamma 5");		// 16 ms after Gamma 4
	for (int i = 0; i < 2; i++)
	{
		fake_now += 16;
		rec(HISTORY_INLINE_STAMP, "Point 1 px , 2 px ");
	}
	fake_now += 6 * 60 * 1000;
	rec(HISTORY_TIME_LINE, "Gamma 6");
	fake_now += 6 * 60 * 1000;
	rec(HISTORY_INLINE_STAMP, "Point 3 px , 4 px ");	// an inline stamp after over five minutes is absolute
	fake_now += 20;
	rec(HISTORY_DATE_LINE, "Gamma 7");
	EXPECT_EQ(read_text_file(hist),
		"Miravolantex Archive v1.2.2\n"
		"Time 2026-06-09 10:13:20\n"
		"\n"
		"Gamma 1\n"
		"Time +0.050 s\n"
		"Gamma 2\n"
		"Time +1.50 s\n"
		"Gamma 3\n"
		"Gamma 4\n"
		"// a note\n"
		"Time +0.016 s\n"
		"Gamma 5\n"
		"Point 1 px , 2 px T+0.016s\n"
		"Point 1 px , 2 px T+0.016s\n"
		"\n"
		"Time 2026-06-09 10:19:21\n"
		"Gamma 6\n"
		"Point 3 px , 4 px Time 2026-06-09 10:25:21\n"
		"\n"
		"Time 2026-06-09 10:25:21\n"
		"Gamma 7\n");
}

// What each way of ending a history leaves for the next recorded line: a closed
// history is emptied by it, a new one starts with the header, a restart keeps
// the lines and puts the header after them
TEST_F(HistoryTest, CloseStartNewAndRestartNext)
{
	const std::string first = "Miravolantex Archive v1.2.2\nTime 2026-06-09 10:13:20\n\n";
	const std::string later = "Miravolantex Archive v1.2.2\nTime 2026-06-09 10:13:25\n\n";
	struct { const char *name; void (*end)(); bool closed; std::string after; } cases[] = {
		{"close", history_close, true, "Gamma 2\n"},
		{"start new", history_start_new, true, later + "Gamma 2\n"},
		{"restart next", history_restart_next, false, first + "Gamma 1\n" + later + "Gamma 2\n"},
	};
	for (auto &c : cases)
	{
		history_start_new();
		remove(hist.c_str());
		reset_history_time();
		fake_now = 1781000000000LL;
		rec(2, "Gamma 1");
		c.end();
		EXPECT_EQ(history.cmd_out_file == NULL, c.closed) << c.name;
		fake_now += 5000;
		rec(2, "Gamma 2");
		fflush(history.cmd_out_file);
		EXPECT_EQ(read_text_file(hist), c.after) << c.name;
	}
}

// A history that couldn't be reopened after a copy is appended to by the next
// recorded line: a new history started meanwhile still opens with its header
TEST_F(HistoryTest, StartNewAfterAFailedReopenKeepsTheHeader)
{
	rec(2, "Gamma 1");
	// a folder where the history was: it can be neither read nor reopened
	ASSERT_EQ(remove(hist.c_str()), 0);
	ASSERT_EQ(mkdir(hist.c_str(), 0700), 0);
	testing::internal::CaptureStderr();
	EXPECT_EQ(save_archive_history((std::string(dir) + "/saved.mva").c_str()), 0);
	std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find("can't be reopened"), std::string::npos) << said;
	ASSERT_EQ(history.cmd_out_file, nullptr);
	ASSERT_EQ(rmdir(hist.c_str()), 0);

	history_start_new();
	fake_now += 5000;
	rec(2, "Gamma 2");
	fflush(history.cmd_out_file);
	EXPECT_EQ(read_text_file(hist), "Miravolantex Archive v1.2.2\nTime 2026-06-09 10:13:25\n\nGamma 2\n");
}

TEST_F(HistoryTest, NotRecordedWhileLoadingOrNegative)
{
	rec(HISTORY_NOT_RECORDED, "Gamma 1");
	cmd_flags.archive_loading = 1;
	rec(HISTORY_TIME_LINE, "Gamma 2");
	cmd_flags.archive_loading = 0;
	EXPECT_EQ(history.cmd_out_file, nullptr);
	EXPECT_EQ(read_text_file(hist), "(missing)");
}

// A line the user gives marks the document as changed since it was opened or
// saved, unless it leaves the document as it is; a line not given by the user
// (not recorded, or replayed from an archive) changes nothing of that
TEST_F(HistoryTest, EditsMarkTheDocumentChanged)
{
	struct { const char *line; int mode, loading, edits; } cases[] = {
		{"Gamma 1.5", HISTORY_TIME_LINE, 0, 1},
		{"Point size 4 px x 2 px", HISTORY_INLINE_STAMP, 0, 1},
		{"  Clear image", HISTORY_NO_STAMP, 0, 1},
		{"Title \"Song\"", HISTORY_DATE_LINE, 0, 1},
		{"Selected layer 1", HISTORY_TIME_LINE, 0, 1},
		{"", HISTORY_NO_STAMP, 0, 0},
		{"// Save \"a.wav\"", HISTORY_TIME_LINE, 0, 0},
		{"Open \"a.wav\"", HISTORY_TIME_LINE, 0, 0},
		{"Analysis time resolution 100 px/s", HISTORY_NO_STAMP, 0, 0},
		{"Enable loop playback", HISTORY_TIME_LINE, 0, 0},
		{"Disable long block duration", HISTORY_TIME_LINE, 0, 0},
		{"Save \"a.mva\"", HISTORY_NOT_RECORDED, 0, 0},
		{"Gamma 2", HISTORY_NOT_RECORDED, 0, 0},
		{"Gamma 2", HISTORY_TIME_LINE, 1, 0},
	};
	for (auto &c : cases)
	{
		AppDoc d;
		d.img.as_saved = 1;
		cmd_flags.archive_loading = c.loading;
		print_cmd_and_run(c.mode, 0, &d.s, NULL, "%s", c.line);
		cmd_flags.archive_loading = 0;
		EXPECT_EQ(d.img.as_saved.load(), !c.edits) << "\"" << c.line << "\" in time mode " << c.mode << (c.loading ? " while loading" : "");
	}
}

// At start-up history.mva still holds the last session, which File -> Resume
// Last Session replays: a line that changes no document (a playback option,
// a save's note, an analysis setting) leaves it whole; the first line that
// edits or replaces a document starts it afresh, and from then on every line
// is recorded. A new document's lines start its history whatever they are.
TEST_F(HistoryTest, ALineThatChangesNoDocumentLeavesTheLastSessionForResume)
{
	const std::string last = "Miravolantex Archive v1.2.2\nTime 2026-06-08 09:00:00\n\nOpen \"/tmp/song.wav\"\nOperation vertical flip\n";
	struct { const char *line; bool kept; } cases[] = {
		{"Enable loop playback", true},
		{"Disable long block duration", true},
		{"Analysis time resolution 100 px/s", true},
		{"// Save \"a.wav\"", true},
		{"", true},
		{"Operation vertical flip", false},
		{"Open \"/tmp/other.wav\"", false},
		{"Clear image", false},
	};
	for (auto &c : cases)
	{
		history_close();
		history.new_segment = 0;	// as start-up leaves it: nothing recorded yet in this run
		write_text_file(hist, last);
		rec(HISTORY_TIME_LINE, c.line);
		if (history.cmd_out_file)
			fflush(history.cmd_out_file);
		const std::string now = read_text_file(hist);
		EXPECT_EQ(now == last, c.kept) << "\"" << c.line << "\": " << now;
		EXPECT_EQ(history.cmd_out_file == NULL, c.kept) << c.line;
		if (!c.kept)
		{
			EXPECT_NE(now.find(std::string(c.line) + "\n"), std::string::npos) << c.line << " starts the new history";
		}
	}
	// once this session records, the playback options are recorded with the rest
	rec(HISTORY_TIME_LINE, "Enable loop playback");
	fflush(history.cmd_out_file);
	EXPECT_NE(read_text_file(hist).find("Enable loop playback\n"), std::string::npos);
	// a new document: the analysis settings of the file it opens come first
	history_start_new();
	rec(HISTORY_NO_STAMP, "Analysis time resolution 100 px/s");
	ASSERT_NE(history.cmd_out_file, nullptr);
	fflush(history.cmd_out_file);
	EXPECT_NE(read_text_file(hist).find("Analysis time resolution 100 px/s\n"), std::string::npos);
}

TEST_F(HistoryTest, UserTextIsNotAFormat)
{
	print_cmd_and_run(HISTORY_NO_STAMP, 0, NULL, NULL, "Title \"%s\"", "100%s %n %d");
	EXPECT_NE(read_text_file(hist).find("Title \"100%s %n %d\"\n"), std::string::npos);
}

TEST_F(HistoryTest, UnwritableHistoryStillLetsCommandsThrough)
{
	snprintf(history.history_path, sizeof history.history_path, "%s/no/such/folder/history.mva", dir);
	rec(HISTORY_TIME_LINE, "Gamma 1");	// one message, nothing recorded, no crash
	rec(HISTORY_TIME_LINE, "Gamma 2");
	EXPECT_EQ(history.cmd_out_file, nullptr);
}

TEST_F(HistoryTest, CopyDropsLongCommentsAndKeepsLongDataLines)
{
	std::string comment = "// " + std::string(3000, 'c') + "\n";
	std::string data = std::string(2500000, '%') + "z\n";
	std::string archive = "Miravolantex Archive v1.2.2\n" + comment +
		"New layer \"a\"\nBase85 500000 words\n" + data + "\n\n" + "Selected layer 0";	// last line without a line end
	std::string apath = std::string(dir) + "/a.mva";
	write_text_file(apath, archive);

	rec(HISTORY_NO_STAMP, "Clear image");
	copy_archive(apath.c_str());
	fflush(history.cmd_out_file);
	std::string h = read_text_file(hist);
	std::string expect = "Miravolantex Archive v1.2.2\n" "Time 2026-06-09 10:13:20\n" "\n" "Clear image\n"
		"\n" "Miravolantex Archive v1.2.2\n" "New layer \"a\"\nBase85 500000 words\n" + data + "\n\n";
	EXPECT_TRUE(h == expect) << "history of " << h.size() << " bytes, expected " << expect.size();

	// the history copied onto itself is refused, and copying it "into itself" does nothing
	std::string before = read_text_file(hist);
	std::string other = std::string(dir) + "/./history.mva";
	copy_archive(other.c_str());
	EXPECT_EQ(save_archive_history(other.c_str()), 0);
	fflush(history.cmd_out_file);
	EXPECT_TRUE(read_text_file(hist) == before);
}

// An archive path that is a named pipe is not copied: opening it would wait
TEST_F(HistoryTest, CopyRefusesANamedPipeAtOnce)
{
	rec(HISTORY_NO_STAMP, "Clear image");
	std::string fifo = std::string(dir) + "/pipe.mva";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	std::string before = read_text_file(hist);
	testing::internal::CaptureStderr();
	EXPECT_TRUE(returns_on_fifo(fifo, [&] { copy_archive(fifo.c_str()); }));
	std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find("is not a regular file"), std::string::npos) << said;
	fflush(history.cmd_out_file);
	EXPECT_TRUE(read_text_file(hist) == before);
	remove(fifo.c_str());
}

TEST_F(HistoryTest, RewriteAndSaveKeepRecordingInTheHistory)
{
	rec(HISTORY_NO_STAMP, "Gamma 1");
	std::string long_comment = "// " + std::string(2100, 'x');
	rec(HISTORY_NO_STAMP, long_comment.c_str());	// dropped by the rewrite
	rec(HISTORY_NO_STAMP, "Gamma 2");
	update_history_file();
	ASSERT_NE(history.cmd_out_file, nullptr);
	std::string rewritten = read_text_file(hist);
	EXPECT_EQ(rewritten, "Miravolantex Archive v1.2.2\nTime 2026-06-09 10:13:20\n\nGamma 1\nGamma 2\n\n");
	EXPECT_EQ(access((std::string(dir) + "/history_.mva").c_str(), F_OK), -1);

	std::string saved = std::string(dir) + "/saved.mva";
	EXPECT_EQ(save_archive_history(saved.c_str()), 1);
	rec(HISTORY_NO_STAMP, "Gamma 3");
	EXPECT_EQ(read_text_file(saved), rewritten);
	EXPECT_EQ(read_text_file(hist), rewritten + "Gamma 3\n");
}

}

// A full disk: a write that fails stops the recording at once, tells the
// window, and leaves no part of a line that a replay would read as a command
TEST_F(HistoryTest, AFailedWriteStopsRecordingAndIsTold)
{
	snprintf(history.history_path, sizeof history.history_path, "/dev/full");
	user_notice_clear();
	rec(HISTORY_TIME_LINE, "Gamma 1");
	EXPECT_EQ(history.stopped, 1);
	EXPECT_EQ(history.cmd_out_file, nullptr);
	char notice[USER_NOTICE_BYTES];
	ASSERT_NE(user_notice_get(notice, sizeof notice), 0u) << "the window is told";
	EXPECT_NE(std::string(notice).find("recording has stopped"), std::string::npos) << notice;
	// and nothing reopens it (a reopening for writing would empty a history)
	unsigned told = user_notice_count();
	rec(HISTORY_TIME_LINE, "Gamma 2");
	EXPECT_EQ(history.cmd_out_file, nullptr);
	EXPECT_EQ(user_notice_count(), told) << "told once";
	// a new document records again
	snprintf(history.history_path, sizeof history.history_path, "%s", hist.c_str());
	history_start_new();
	rec(HISTORY_TIME_LINE, "Gamma 3");
	EXPECT_NE(read_text_file(hist).find("Gamma 3\n"), std::string::npos);
}

// The disk fills up in the middle of a line: the history is cut back to the
// end of its last whole line (a file size limit stands for the full disk)
TEST_F(HistoryTest, AWriteCutShortLeavesOnlyWholeLines)
{
	for (int i = 0; i < 12; i++)
		rec(HISTORY_NO_STAMP, "Point size 0.08 px x 0.08 px");
	std::string before = read_text_file(hist);
	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
	void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = saved;
	small.rlim_cur = before.size() + 10;	// room for 10 bytes of the next line only
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	rec(HISTORY_NO_STAMP, "Point size 0.08 px x 0.08 px");
	setrlimit(RLIMIT_FSIZE, &saved);
	signal(SIGXFSZ, saved_handler);
	EXPECT_EQ(history.stopped, 1);
	EXPECT_EQ(read_text_file(hist), before) << "the cut line is taken off again";
}

// A second program on the same data folder gets a history of its own
TEST_F(HistoryTest, ASecondProgramRecordsIntoItsOwnHistory)
{
	char path[4096];
	int first = history_lock_slot(dir, 1, path, sizeof path);
	ASSERT_GE(first, 0);
	EXPECT_EQ(std::string(path), std::string(dir) + "/history.mva");
	EXPECT_EQ(history_lock_slot(dir, 1, path, sizeof path), -1) << "held by another open";
	rec(HISTORY_NO_STAMP, "Gamma 1");	// the first program's history
	std::string first_text = read_text_file(hist);
	fflush(NULL);

	// the second program, a process of its own
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0)
	{
		history.cmd_out_file = NULL;	// the parent's stream, not this process's
		history.lock_fd = -1;
		user_notice_clear();
		int slot = history_claim(dir);
		history.history_restart = 1;
		print_cmd_and_run(HISTORY_NO_STAMP, 0, NULL, NULL, "%s", "Gamma 9");
		char n[USER_NOTICE_BYTES];
		user_notice_get(n, sizeof n);
		int told = strstr(n, "history-2.mva") != NULL;
		history_close();
		_exit(slot * 10 + told);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 21) << "slot 2, and the window told";
	rec(HISTORY_NO_STAMP, "Gamma 2");
	EXPECT_EQ(read_text_file(hist), first_text + "Gamma 2\n") << "the first history is untouched";
	EXPECT_NE(read_text_file(std::string(dir) + "/history-2.mva").find("Gamma 9\n"), std::string::npos);
	close(first);
	// once the first is gone, its slot is free again
	int again = history_lock_slot(dir, 1, path, sizeof path);
	EXPECT_GE(again, 0);
	if (again >= 0)
		close(again);
}

// A path typed relative is recorded as it resolved when it ran
TEST_F(HistoryTest, RelativePathsAreRecordedAbsolute)
{
	std::string a = std::string(dir) + "/a";
	mkdir(a.c_str(), 0700);
	write_text_file(a + "/tone.wav", "RIFF");
	char cwd[4096];
	ASSERT_TRUE(getcwd(cwd, sizeof cwd));
	ASSERT_EQ(chdir(a.c_str()), 0);
	char saved_doc[sizeof current_doc_directory];
	memcpy(saved_doc, current_doc_directory, sizeof saved_doc);
	snprintf(current_doc_directory, sizeof current_doc_directory, "%s/doc", dir);
	struct { const char *line, *recorded; } cases[] = {
		{"Open \"tone.wav\"", "Open \"@/a/tone.wav\""},
		{"Open \"./tone.wav\"", "Open \"@/a/tone.wav\""},
		{"Import \"tone.wav\" hfit vcrop", "Import \"@/a/tone.wav\" hfit vcrop"},
		{"Open \"nowhere.wav\"", NULL},			// found nowhere: as typed
		{"Open \"/abs/tone.wav\"", NULL},		// absolute already
		{"Save \"out.png\"", "Save \"@/doc/out.png\""},	// beside the document, where the command saves
		{"Gamma 2", NULL},
	};
	for (auto &c : cases)
	{
		char *got = command_line_absolute_path(c.line);
		std::string want;
		if (c.recorded)
			for (const char *p = c.recorded; *p; p++)
				want += *p == '@' ? std::string(dir) : std::string(1, *p);
		EXPECT_EQ(got ? std::string(got) : std::string("(as typed)"), c.recorded ? want : std::string("(as typed)")) << c.line;
		free(got);
	}
	rec(HISTORY_NO_STAMP, "Open \"tone.wav\"");
	EXPECT_NE(read_text_file(hist).find("Open \"" + a + "/tone.wav\"\n"), std::string::npos) << read_text_file(hist);
	memcpy(current_doc_directory, saved_doc, sizeof saved_doc);
	ASSERT_EQ(chdir(cwd), 0);
}
