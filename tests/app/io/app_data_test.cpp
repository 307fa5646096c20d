// app_data_test.cpp: the data folder of a run when the usual one can't be
// used, told in the window at once and again when its history is resumed;
// and the temporary files of saves killed midway, removed at start-up.
#include "../app_fixture.h"
#include "app/io/app_data.h"
#include "app/io/archive.h"
#include "app/io/user_notice.h"
#include "support/fileio/file_management.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// In a process of its own: the folder is found once a run
TEST(AppData, AFallbackFolderIsToldInTheWindowAndAtResume)
{
	TempFolder tmp("app_data_test");
	fflush(NULL);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0)
	{
		// a data folder that can't be made, even by root: its parent is a file
		std::string file = tmp.path("a_file");
		write_text_file(file, "x");
		setenv("XDG_DATA_HOME", (file + "/data").c_str(), 1);
		setenv("TMPDIR", tmp.dir, 1);
		user_notice_clear();
		const char *folder = app_data_folder();
		char n[USER_NOTICE_BYTES];
		int told_at_start = user_notice_get(n, sizeof n) && strstr(n, folder) && strstr(n, "can't be made");
		// Resume Last Session: the history of the fallback folder is replayed, and that is said
		snprintf(history.history_path, sizeof history.history_path, "%s/history.mva", folder);
		write_text_file(history.history_path, "Miravolantex Archive v1.2.2\nClear image\n");
		AppDoc d;
		user_notice_clear();
		load_archive(history.history_path, &d.s, d.title, &d.redraw);
		int told_at_resume = user_notice_get(n, sizeof n) && strstr(n, "This is the history kept in") && strstr(n, folder);
		history_close();
		_exit((app_data_is_fallback() ? 1 : 0) + (told_at_start ? 2 : 0) + (told_at_resume ? 4 : 0));
	}
	int status = 0;
	waitpid(pid, &status, 0);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 7) << "1: a fallback, 2: told at start, 4: told at resume";
}

TEST(AppData, TemporaryFilesOfDeadSavesAreRemoved)
{
	TempFolder tmp("app_data_test");
	// a process id that is surely not running: a child that has ended
	pid_t dead = fork();
	if (dead == 0)
		_exit(0);
	waitpid(dead, NULL, 0);
	std::string stale = tmp.path((".miravolantex." + std::to_string(dead) + ".3.tmp").c_str());
	std::string live = tmp.path((".miravolantex." + std::to_string(getppid()) + ".1.tmp").c_str());
	std::string other = tmp.path(".miravolantex.notes.tmp");
	for (const std::string &p : {stale, live, other})
		write_text_file(p, "part of a save");
	EXPECT_EQ(remove_stale_save_temps(tmp.dir), 1);
	struct stat st;
	EXPECT_NE(stat(stale.c_str(), &st), 0) << "the dead save's file is gone";
	EXPECT_EQ(stat(live.c_str(), &st), 0) << "a running program's save is left alone";
	EXPECT_EQ(stat(other.c_str(), &st), 0) << "a file not of that name is left alone";
}
