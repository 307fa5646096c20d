// Saves cut short never lose the file: the status archive, the history rewritten
// in place and copied elsewhere, and the WAV and AIFC writers, killed midway, over
// a file-size limit and on a full disk, each under a name close to the 255-byte
// limit. A rewrite that can make no temporary file, also when the archive loader
// replays the history, leaves the history whole and says so.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "save_fault_harness.h"
#include "app/io/archive.h"
#include "app/io/history.h"
#include "app/io/sound_files.h"
#include "support/general/wrappers.h"
#include <memory>
#include <string>
#include <vector>

namespace {

// A document of two layers of noise: an archive of about 250 KB
void build_noise_document(AppDoc &d, const char *title)
{
	d.runs({"Clear image", "Dimensions 160 px x 100 px", "New layer \"a\"", "New layer \"b\""});
	uint32_t x = 7;
	for (int k = 0; k < d.img.count; k++)
		for (int y = 0; y < d.img.h; y++)
			for (int i = 0; i < d.img.w; i++)
			{
				x = x * 1664525u + 1013904223u;
				d.img.layers[k].data[y][i] = (float) (x >> 8) / 16777216.f;
			}
	snprintf(d.title, sizeof d.title, "%s", title);
}

// About 480 KB of recorded commands with one comment too long to keep, which the
// rewrite drops (so the rewritten history differs from the old one)
std::string long_history()
{
	std::string h = "Miravolantex Archive v1.2.2\nTime 2026-06-09 10:13:20\n\n";
	h += "// " + std::string(3000, 'c') + "\n";
	while (h.size() < 480000)
		h += "Time +0.050 s\nGamma 1.25\n";
	return h;
}

std::vector<float> tone(size_t n, float scale)
{
	std::vector<float> v(n);
	for (size_t i = 0; i < n; i++)
		v[i] = scale * (float) sin(0.01 * (double) i);
	return v;
}

// The history pointed at a path of the test's, given back afterwards
struct HistorySwap {
	std::string saved = history.history_path;
	~HistorySwap()
	{
		close();
		snprintf(history.history_path, sizeof history.history_path, "%s", saved.c_str());
	}
	static void close()
	{
		history_start_new();
	}
	static void at(const std::string &path)
	{
		close();
		snprintf(history.history_path, sizeof history.history_path, "%s", path.c_str());
	}
};

struct SaveFaults : ::testing::Test {
	HistorySwap swap;
	HarnessFolder aside;	// the history that the copy case copies
	std::unique_ptr<AppDoc> doc;	// made once the old document is gone: documents share globals
	std::vector<float> sound = tone(60000, 0.5f);

	std::vector<save_case_t> cases()
	{
		std::string old_archive;
		{
			AppDoc old;
			build_noise_document(old, "old");
			std::string p = aside.dir + "/old.mva";
			EXPECT_EQ(save_archive_status(p.c_str(), &old.s, old.title), 0);
			old_archive = read_text_file(p);
		}
		doc = std::make_unique<AppDoc>();
		build_noise_document(*doc, "new");
		std::string copied = aside.dir + "/history.mva";
		harness_write(copied, long_history());
		std::string old_sound(200000, 's');
		return {
			{"status archive", ".mva", old_archive, "", [this](const std::string &p) {
				return save_archive_status(p.c_str(), &doc->s, doc->title) == 0;
			}},
			{"history rewrite", ".mva", long_history(), "", [](const std::string &p) {
				HistorySwap::at(p);
				return update_history_file();
			}},
			{"history copy", ".mva", "an older copy\n", long_history(), [copied](const std::string &p) {
				HistorySwap::at(copied);
				return save_archive_history(p.c_str());
			}},
			{"WAV sound", ".wav", old_sound, "", [this](const std::string &p) {
				return save_sound_fl32_file(p.c_str(), sound.data(), sound.size(), 1, 44100) == 0;
			}},
			{"AIFC sound", ".aifc", old_sound, "", [this](const std::string &p) {
				return save_sound_fl32_file(p.c_str(), sound.data(), sound.size(), 1, 44100) == 0;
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

// A history with a long name in a folder where no file can be made: rewriting
// it, directly or after the archive loader replayed it, keeps every byte and says
// why nothing was rewritten; recording goes on at its end. Root may write
// anywhere, so this runs in a child that has given up root.
TEST(HistoryRewrite, NoTemporaryFileKeepsTheHistory)
{
	HistorySwap swap;
	HarnessFolder folder;
	std::string sub = folder.dir + "/ro", hist = sub + "/" + std::string(246, 'h') + ".mva";
	ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
	std::string old = long_history();
	ASSERT_TRUE(harness_write(hist, old));
	ASSERT_EQ(chmod(hist.c_str(), 0666), 0);
	ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
	ASSERT_EQ(chmod(folder.dir.c_str(), 0755), 0);
	for (int replay : {0, 1})
	{
		std::string err = folder.dir + "/stderr.txt";
		int code = harness_in_child(err, [&] {
			if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
				return 3;
			HistorySwap::at(hist);
			int rewritten = 0;
			if (replay)
			{
				AppDoc d;
				load_archive(hist.c_str(), &d.s, d.title, &d.redraw);
			}
			else
				rewritten = update_history_file();
			// recording goes on at the end of the history kept
			print_cmd_and_run(HISTORY_NO_STAMP, 0, NULL, NULL, "%s", "Gamma 2");
			HistorySwap::close();
			return rewritten ? 4 : 0;
		});
		EXPECT_EQ(code, 0) << "replay " << replay;
		std::string now = read_text_file(hist);
		EXPECT_TRUE(now.compare(0, old.size(), old) == 0) << "replay " << replay << ": " << now.size() << " bytes";
		EXPECT_NE(now.find("Gamma 2\n", old.size()), std::string::npos) << "replay " << replay;
		std::string said = read_text_file(err);
		EXPECT_NE(said.find("can't be rewritten; it is left as it was"), std::string::npos) << said;
		EXPECT_EQ(said.find("rename failed"), std::string::npos) << said;
		ASSERT_TRUE(harness_write(hist, old));
	}
	chmod(sub.c_str(), 0755);
}

// A copy of the history that fails says so, naming the target
TEST(HistoryCopy, FailureIsReported)
{
	HistorySwap swap;
	HarnessFolder folder;
	HistorySwap::at(folder.dir + "/history.mva");
	print_cmd_and_run(HISTORY_NO_STAMP, 0, NULL, NULL, "%s", "Gamma 2");
	std::string log = folder.dir + "/log.txt", target = "/proc/no/such/folder/copy.mva";
	ASSERT_EQ(wrlog_open(log.c_str()), 1);
	EXPECT_EQ(save_archive_history(target.c_str()), 0);
	wrlog_close();
	EXPECT_NE(read_text_file(log).find("The history could not be saved as " + target), std::string::npos) << read_text_file(log);
	// and recording goes on in the history
	print_cmd_and_run(HISTORY_NO_STAMP, 0, NULL, NULL, "%s", "Gamma 3");
	fflush(history.cmd_out_file);
	std::string h = read_text_file(folder.dir + "/history.mva");
	EXPECT_NE(h.find("Gamma 2\nGamma 3\n"), std::string::npos) << h;
}

}
