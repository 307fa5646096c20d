// Saves cut short never lose the file: the shared saver, the preference file
// (direct and background saves) and the PNG writer, killed midway, over a file-size
// limit and on a full disk; a save that can make no temporary file leaves the old
// file alone; the temporary files of killed saves are removed by the next save.
#include <gtest/gtest.h>
#include "save_fault_harness.h"
#include "support/fileio/file_management.h"
#include "support/fileio/prefs.h"
#include "support/picture_files/picture.h"
#include "support/general/wrappers.h"
#include "support/graphics/raster.h"
#include "support/text/string.h"
#include <string>
#include <dirent.h>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// About 150 KB of preference lines, so that a save takes long enough to be cut
std::string pref_text(int version)
{
	std::string t = "Miravolantex " + std::to_string(version) + "\n\nAudio output\n";
	for (int i = 0; i < 4000; i++)
		t += "\tKey " + std::to_string(i) + ": " + std::to_string(version * 1000 + i) + " some unit\n";
	return t;
}

// A record holding the new lines, saved to whatever path a case names
struct PrefRecord {
	pref_file_t pf = {};
	PrefRecord()
	{
		std::string t = pref_text(2);
		pf.lines = arrayise_text(make_string_copy(t.c_str()), &pf.line_count);
	}
	~PrefRecord()
	{
		pref_wait_for_save();
		free_pref_file(&pf);
	}
	void at(const std::string &path)
	{
		free(pf.path);
		pf.path = make_string_copy(path.c_str());
	}
};

// A picture of noise: about 37 KB as a PNG, quick to encode
struct NoisePicture {
	raster_t r;
	NoisePicture()
	{
		r = make_raster(NULL, xyi(96, 96), xyi(0, 0), IMAGE_USE_SRGB);
		uint32_t x = 1;
		for (int i = 0; i < 96 * 96; i++)
		{
			x = x * 1664525u + 1013904223u;
			r.srgb[i] = srgb_t{(uint8) (x >> 24), (uint8) (x >> 16), (uint8) (x >> 8), 255};
		}
	}
	~NoisePicture() { free_raster(&r); }
};

struct SaveFaults : ::testing::Test {
	PrefRecord prefs;
	NoisePicture picture;

	std::vector<save_case_t> cases()
	{
		std::string old_png(30000, 'p');	// what the old file holds doesn't matter to the saver
		return {
			{"preferences, direct save", ".txt", pref_text(1), "", [this](const std::string &p) {
				prefs.at(p);
				return pref_file_save(&prefs.pf);
			}},
			{"preferences, background save", ".txt", pref_text(1), "", [this](const std::string &p) {
				prefs.at(p);
				pref_file_save_thread_launch(&prefs.pf);
				pref_wait_for_save();
				return pref_last_save_status() == 1 ? 1 : 0;
			}},
			{"PNG picture", ".png", old_png, "", [this](const std::string &p) {
				return save_image_srgb_libstb(p.c_str(), 92, picture.r);
			}},
		};
	}
};

TEST_F(SaveFaults, KilledMidwayLeavesTheOldOrTheNewFile)
{
	expect_whole_after_kills(cases());
}

TEST_F(SaveFaults, FileSizeLimitKeepsTheOldFile)
{
	expect_kept_over_size_limit(cases());
}

TEST_F(SaveFaults, FullDiskKeepsTheOldFile)
{
	expect_kept_on_full_disk(cases());
}

// The messages of what runs in f, as the log has them
std::string logged(const std::function<void()> &f)
{
	HarnessFolder folder;
	std::string log = folder.dir + "/log.txt";
	EXPECT_EQ(wrlog_open(log.c_str()), 1);
	f();
	wrlog_close();
	return read_text_file(log);
}

// A folder where no file can be made, holding a file we may write: the save
// fails, says why, and the file stays as it was. Root may write anywhere, so the
// save runs in a child that has given up root.
TEST(Saver, NoTemporaryFileLeavesTheFileAlone)
{
	HarnessFolder folder;
	std::string sub = folder.dir + "/ro", path = sub + "/" + std::string(240, 'w') + ".txt";
	ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
	ASSERT_TRUE(harness_write(path, "old content\n"));
	ASSERT_EQ(chmod(path.c_str(), 0666), 0);
	ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
	ASSERT_EQ(chmod(folder.dir.c_str(), 0755), 0);
	std::string err = folder.dir + "/stderr.txt";
	int code = harness_in_child(err, [&] {
		if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
			return 3;
		return save_string_to_file(path.c_str(), "wb", "new content\n");
	});
	chmod(sub.c_str(), 0755);
	EXPECT_EQ(code, 0);
	EXPECT_EQ(read_text_file(path), "old content\n");
	std::string said = read_text_file(err);
	EXPECT_NE(said.find("No temporary file can be made beside"), std::string::npos) << said;
	EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
}

// Names up to the 255-byte limit save through a temporary file like any other
TEST(Saver, LongestNamesSaveThroughATemporaryFile)
{
	HarnessFolder folder;
	for (size_t len : {1, 200, 241, 250, 255})
	{
		std::string path = folder.dir + "/" + std::string(len, 'x');
		ASSERT_TRUE(harness_write(path, "old"));
		EXPECT_EQ(save_string_to_file(path.c_str(), "wb", "new"), 1) << len;
		EXPECT_EQ(read_text_file(path), "new") << len;
		EXPECT_EQ(harness_temp_count(folder.dir), 0) << len;
		remove(path.c_str());
	}
}

// A failure after the temporary file was written (the caller's own, or the
// rename) removes it, says what failed and leaves the target as it was
TEST(Saver, FailuresAfterWritingRemoveTheTemporaryFile)
{
	HarnessFolder folder;
	std::string path = folder.dir + "/target.bin";
	struct { const char *name; int caller_ok; int target_becomes_folder; const char *said; } cases[] = {
		{"the caller's write failed", 0, 0, "the data was not written whole"},
		{"the rename failed", 1, 1, "the new file can't replace the old one"},
	};
	for (auto &c : cases)
	{
		remove(path.c_str());
		ASSERT_TRUE(harness_write(path, "old"));
		std::string said = logged([&] {
			char *tmp = NULL;
			FILE *f = save_file_open(path.c_str(), "wb", &tmp);
			ASSERT_NE(f, nullptr);
			fputs("new", f);
			if (c.target_becomes_folder)
			{
				remove(path.c_str());
				mkdir(path.c_str(), 0755);
				harness_write(path + "/inside", "x");	// a folder that isn't empty can't be replaced
			}
			EXPECT_EQ(save_file_close(f, path.c_str(), tmp, c.caller_ok), 0) << c.name;
		});
		EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
		EXPECT_NE(said.find("the file is left as it was"), std::string::npos) << c.name << ": " << said;
		EXPECT_EQ(harness_temp_count(folder.dir), 0) << c.name;
		if (c.target_becomes_folder)
			(void) !system(("rm -rf " + path).c_str());
		else
			EXPECT_EQ(read_text_file(path), "old") << c.name;
	}
}

// The next save in a folder removes the temporary files of saves whose process
// has ended, and nothing else: not a live process's, not another name, not a
// folder or a link of that name
TEST(Saver, StaleTemporaryFilesOfEndedSavesGo)
{
	HarnessFolder folder;
	pid_t dead = fork();
	if (dead == 0)
		_exit(0);
	ASSERT_GT(dead, 0);
	waitpid(dead, NULL, 0);
	std::string d = std::to_string(dead), live = std::to_string(getppid());
	struct { std::string name; int kind; int stays; } cases[] = {	// kind: 0 file, 1 folder, 2 link
		{".miravolantex." + d + ".0.tmp", 0, 0},
		{".miravolantex." + d + ".4294967295.tmp", 0, 0},
		{".miravolantex." + live + ".0.tmp", 0, 1},	// its process may be saving now
		{".miravolantex." + std::to_string(getpid()) + ".99.tmp", 0, 1},	// ours: another thread's save
		{".miravolantex." + d + ".1.tmp", 1, 1},
		{".miravolantex." + d + ".2.tmp", 2, 1},
		{".miravolantex." + d + ".3.tmp.bak", 0, 1},
		{".miravolantex." + d + ".tmp", 0, 1},
		{".miravolantex.x" + d + ".5.tmp", 0, 1},
		{"document." + d + ".0.tmp", 0, 1},
		{"notes.txt", 0, 1},
	};
	for (auto &c : cases)
	{
		std::string p = folder.dir + "/" + c.name;
		if (c.kind == 0)
			ASSERT_TRUE(harness_write(p, "left over")) << c.name;
		else if (c.kind == 1)
			ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << c.name;
		else
			ASSERT_EQ(symlink("notes.txt", p.c_str()), 0) << c.name;
	}
	EXPECT_EQ(save_string_to_file((folder.dir + "/target.txt").c_str(), "wb", "saved"), 1);
	for (auto &c : cases)
	{
		struct stat st;
		EXPECT_EQ(lstat((folder.dir + "/" + c.name).c_str(), &st) == 0, c.stays == 1) << c.name;
	}
	EXPECT_EQ(read_text_file(folder.dir + "/notes.txt"), "left over");
}

// A save killed midway in a folder of its own leaves its temporary file
// there, beside the target: the note it kept in the data folder leads the
// next start (remove_stale_save_temps of the data folder) to it, and both
// go. A note and a temporary file of a process that runs (pid 1) stay, and a
// note naming no absolute folder leads nowhere.
TEST(Saver, AKilledSavesTemporaryFileGoesAtTheNextStart)
{
	HarnessFolder data, docs;
	pid_t saver = fork();
	if (saver == 0)
	{
		save_temp_notes_in(data.dir.c_str());
		char *tmp = NULL;
		FILE *f = save_file_open((docs.dir + "/song.wav").c_str(), "wb", &tmp);
		if (f == NULL)
			_exit(3);
		fputs("half of a sound", f);
		fflush(f);
		raise(SIGKILL);	// killed midway
	}
	ASSERT_GT(saver, 0);
	waitpid(saver, NULL, 0);
	const std::string s = std::to_string(saver);
	// the names the save chose (its counter is the process's)
	auto named = [](const std::string &dir, const std::string &start, const char *end) {
		std::string found;
		DIR *d = opendir(dir.c_str());
		for (struct dirent *e; d && (e = readdir(d)) != NULL;)
		{
			std::string n = e->d_name;
			if (n.compare(0, start.size(), start) == 0 && n.size() > strlen(end) && n.compare(n.size() - strlen(end), std::string::npos, end) == 0)
				found = dir + "/" + n;
		}
		if (d)
			closedir(d);
		return found;
	};
	const std::string left = named(docs.dir, ".miravolantex." + s + ".", ".tmp"), note = named(data.dir, ".miravolantex." + s + ".", ".where");
	struct stat st;
	ASSERT_NE(left, "") << "the killed save left its temporary file";
	ASSERT_NE(note, "") << "and its note";

	const std::string live_tmp = docs.dir + "/.miravolantex.1.7.tmp", live_note = data.dir + "/.miravolantex.1.7.where";
	const std::string relative = data.dir + "/.miravolantex." + s + ".9.where";
	ASSERT_TRUE(harness_write(live_tmp, "being written"));
	ASSERT_TRUE(harness_write(live_note, docs.dir + "\n"));
	ASSERT_TRUE(harness_write(relative, "docs\n"));

	save_temp_notes_in(data.dir.c_str());
	EXPECT_EQ(remove_stale_save_temps(data.dir.c_str()), 1);
	save_temp_notes_in(NULL);
	struct { std::string path; int stays; } cases[] = {
		{left, 0}, {note, 0}, {live_tmp, 1}, {live_note, 1}, {relative, 0}, {docs.dir + "/song.wav", 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(lstat(c.path.c_str(), &st) == 0, c.stays == 1) << c.path;

	// a save that ends keeps no note
	save_temp_notes_in(data.dir.c_str());
	EXPECT_EQ(save_string_to_file((docs.dir + "/notes.txt").c_str(), "wb", "saved"), 1);
	save_temp_notes_in(NULL);
	EXPECT_EQ(read_text_file(docs.dir + "/notes.txt"), "saved");
	int notes = 0;
	DIR *d = opendir(data.dir.c_str());
	ASSERT_NE(d, nullptr);
	for (struct dirent *e; (e = readdir(d)) != NULL;)
		notes += strstr(e->d_name, ".where") != NULL;
	closedir(d);
	EXPECT_EQ(notes, 1) << "only the live process's note is left";
}

// A background save that fails tells the log, and the caller can ask
TEST(PrefsSaving, FailedBackgroundSaveIsReported)
{
	PrefRecord prefs;
	HarnessFolder folder;
	std::string dir = folder.dir + "/config.txt";
	ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);	// a folder where the file should be
	prefs.at(dir);
	std::string said = logged([&] {
		pref_file_save_thread_launch(&prefs.pf);
		pref_wait_for_save();
	});
	EXPECT_EQ(pref_last_save_status(), 0);
	EXPECT_NE(said.find("The preferences could not be saved to '" + dir + "'"), std::string::npos) << said;

	prefs.at(folder.dir + "/good.txt");
	pref_file_save_thread_launch(&prefs.pf);
	pref_wait_for_save();
	EXPECT_EQ(pref_last_save_status(), 1);
}

}
