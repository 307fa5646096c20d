// The preference file: format, key search, typed values, saving.
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fileio/prefs.h"
#include "support/text/string.h"

class Prefs : public ::testing::Test {
protected:
	char dir[64];
	std::string path;
	pref_file_t pf = {};

	void SetUp() override
	{
		snprintf(dir, sizeof dir, "/tmp/prefs_test_XXXXXX");
		ASSERT_NE(mkdtemp(dir), nullptr);
		path = std::string(dir) + "/sub/config.txt";	// the folder is made by the first save
	}

	void TearDown() override
	{
		pref_wait_for_save();
		free_pref_file(&pf);
		std::string cmd = std::string("rm -rf ") + dir;
		(void) !system(cmd.c_str());
	}

	void write_file(const std::string &text)
	{
		std::string sub = std::string(dir) + "/sub";
		mkdir(sub.c_str(), 0755);
		FILE *f = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
	}

	// the file as the last save left it; "<none>" when it doesn't exist
	std::string saved()
	{
		pref_wait_for_save();
		FILE *f = fopen(path.c_str(), "rb");
		if (f == NULL)
			return "<none>";
		std::string s;
		int c;
		while ((c = fgetc(f)) != EOF)
			s += (char) c;
		fclose(f);
		return s;
	}
};

TEST_F(Prefs, WritesDefaultsInTheDocumentedLayout)
{
	pref_set_file_by_path(&pf, path.c_str());
	EXPECT_EQ(pref_get_double(&pf, "Audio output:Sample rate", " Hz", 44100), 44100);
	EXPECT_EQ(pref_get_onoff(&pf, "Audio output:Volume limiter", 1), 1);
	EXPECT_EQ(pref_get_double(&pf, "Audio output:Volume limiter:Threshold", " dB", -6), -6);
	EXPECT_EQ(saved(), "Audio output\n\tSample rate: 44100 Hz\n\tVolume limiter: on\n\t\tThreshold: -6 dB\n");
	EXPECT_EQ(pf.line_count, 4);

	free_pref_file(&pf);
	unlink(path.c_str());
	pref_set_file_by_path(&pf, path.c_str());
	EXPECT_EQ(pref_get_double(&pf, "A:B", " px", 5), 5);
	EXPECT_EQ(saved(), "A\n\tB: 5 px\n");
	pref_get_double(&pf, "A:C", NULL, 1.5);
	EXPECT_EQ(saved(), "A\n\tB: 5 px\n\tC: 1.5\n");
	pref_get_double(&pf, "D:E", " Hz", 1234567);	// %g: six significant digits
	EXPECT_EQ(saved(), "A\n\tB: 5 px\n\tC: 1.5\n\nD\n\tE: 1.23457e+06 Hz\n");
	pref_get_double(&pf, "A:F", NULL, 2);	// lands in A's block, before the blank line
	EXPECT_EQ(saved(), "A\n\tB: 5 px\n\tC: 1.5\n\tF: 2\n\nD\n\tE: 1.23457e+06 Hz\n");

	// a fresh load reads back every value as stored
	pref_file_t again = {};
	pref_set_file_by_path(&again, path.c_str());
	EXPECT_EQ(pref_get_double(&again, "D:E", " Hz", 0), 1234570);
	EXPECT_EQ(pref_get_double(&again, "A:B", " px", 0), 5);
	free_pref_file(&again);
}

TEST_F(Prefs, EqualValuesWriteNothing)
{
	write_file("A\n\tB: 7 px\n");
	pref_set_file_by_path(&pf, path.c_str());
	unlink(path.c_str());	// any save would bring it back
	EXPECT_EQ(pref_get_double(&pf, "A:B", " px", 5), 7);
	EXPECT_EQ(pref_set_double(&pf, "A:B", " px", 7), 7);
	EXPECT_EQ(pref_get_string(&pf, "A:B", "x"), std::string("7 px"));
	EXPECT_EQ(saved(), "<none>");
	EXPECT_EQ(pref_set_double(&pf, "A:B", " px", 8), 8);
	EXPECT_EQ(saved(), "A\n\tB: 8 px\n");
}

// A first run's start-up reads every setting, each writing its default: held,
// they reach the file in one save at the release, and nothing before it
TEST_F(Prefs, HeldSavesAreWrittenOnceAtTheRelease)
{
	pref_set_file_by_path(&pf, path.c_str());
	pref_hold_saves(&pf);
	pref_hold_saves(&pf);	// nested: only the outer release saves
	EXPECT_EQ(pref_get_double(&pf, "A:B", " px", 5), 5);
	EXPECT_EQ(pref_get_onoff(&pf, "A:C", 1), 1);
	pref_release_saves(&pf);
	EXPECT_EQ(pref_get_double(&pf, "D:E", " Hz", 7), 7);
	EXPECT_EQ(saved(), "<none>");
	EXPECT_EQ(pf.line_count, 6);	// the lines are there all the same
	pref_release_saves(&pf);
	EXPECT_EQ(saved(), "A\n\tB: 5 px\n\tC: on\n\nD\n\tE: 7 Hz\n");

	// released, every change saves at once again; an unmatched release does nothing
	pref_release_saves(&pf);
	pref_set_double(&pf, "A:B", " px", 6);
	EXPECT_EQ(saved(), "A\n\tB: 6 px\n\tC: on\n\nD\n\tE: 7 Hz\n");

	// a held batch that changed nothing writes nothing
	unlink(path.c_str());
	pref_hold_saves(&pf);
	EXPECT_EQ(pref_get_double(&pf, "A:B", " px", 5), 6);
	pref_release_saves(&pf);
	EXPECT_EQ(saved(), "<none>");
}

TEST_F(Prefs, ReadingValues)
{
	write_file("Name 1.0\r\n\r\nA\r\n\tB: abc px\r\n\tOn: on \r\n\tOff: off\r\n\tRange: 27.5 - 20000 Hz\r\n"
		"\tHalf: 27.5 Hz\r\n\tText: hello world\r\n");
	pref_set_file_by_path(&pf, path.c_str());
	EXPECT_EQ(pf.line_count, 9);	// CR LF reads as LF
	EXPECT_STREQ(pref_handle_string(&pf, "Name", " ", "2.0", 0), "1.0");	// the application's first line
	EXPECT_EQ(pref_get_onoff(&pf, "A:On", 1), -1);	// 'on ' is neither
	EXPECT_EQ(pref_get_onoff(&pf, "A:Off", 1), 0);
	xy_t r = pref_get_2val(&pf, "A:Range", " - ", " Hz", 1, 2);
	EXPECT_EQ(r.x, 27.5);
	EXPECT_EQ(r.y, 20000);
	r = pref_get_2val(&pf, "A:Half", " - ", " Hz", 1, 2);
	EXPECT_EQ(r.x, 27.5);
	EXPECT_TRUE(std::isnan(r.y));
	EXPECT_STREQ(pref_get_string(&pf, "A:Text", "x"), "hello world");
	EXPECT_EQ(saved(), "Name 1.0\r\n\r\nA\r\n\tB: abc px\r\n\tOn: on \r\n\tOff: off\r\n\tRange: 27.5 - 20000 Hz\r\n"
		"\tHalf: 27.5 Hz\r\n\tText: hello world\r\n");	// nothing was rewritten

	EXPECT_EQ(pref_get_double(&pf, "A:B", " px", 5), 5);	// unreadable number: default, rewritten
	EXPECT_EQ(saved(), "Name 1.0\n\nA\n\tB: 5 px\n\tOn: on \n\tOff: off\n\tRange: 27.5 - 20000 Hz\n"
		"\tHalf: 27.5 Hz\n\tText: hello world\n");
	EXPECT_STREQ(pref_set_onoff(&pf, "A:On", 1), "on");
	EXPECT_EQ(pref_get_onoff(&pf, "A:On", 0), 1);
	EXPECT_STREQ(pref_set_string(&pf, "A:Text", "bye"), "bye");
	EXPECT_STREQ(pref_get_string(&pf, "A:Text", "x"), "bye");
}

TEST_F(Prefs, NameThatPrefixesASibling)
{
	write_file("Live\n\tSynthesis cursor rate: 30 Hz\n\tSynthesis: on\n");
	pref_set_file_by_path(&pf, path.c_str());
	EXPECT_EQ(pref_get_onoff(&pf, "Live:Synthesis", 0), 1);
	EXPECT_EQ(pref_get_double(&pf, "Live:Synthesis cursor rate", " Hz", 60), 30);
	pref_set_onoff(&pf, "Live:Synthesis", 0);
	EXPECT_EQ(saved(), "Live\n\tSynthesis cursor rate: 30 Hz\n\tSynthesis: off\n");

	// a missing key is inserted rather than taking the sibling's line
	pref_get_double(&pf, "Live:Synth", NULL, 4);
	EXPECT_EQ(saved(), "Live\n\tSynthesis cursor rate: 30 Hz\n\tSynthesis: off\n\tSynth: 4\n");
	// the same for section names
	pref_get_double(&pf, "Li:X", NULL, 1);
	EXPECT_EQ(saved(), "Live\n\tSynthesis cursor rate: 30 Hz\n\tSynthesis: off\n\tSynth: 4\n\nLi\n\tX: 1\n");
}

TEST_F(Prefs, ControlCharactersAreRefused)
{
	write_file("A\n\tB: 1\n");
	pref_set_file_by_path(&pf, path.c_str());
	struct { const char *name, *key, *value; } cases[] = {
		{"line feed in a value", "A:Path", "x\nEvil: 1"},
		{"carriage return", "A:Path", "x\rEvil"},
		{"line feed in a key", "A:P\nEvil", "x"},
		{"empty name", "A::B", "x"},
	};
	for (auto &c : cases) {
		EXPECT_EQ(pref_set_string(&pf, c.key, c.value), nullptr) << c.name;
		EXPECT_EQ(pref_get_string(&pf, c.key, c.value), nullptr) << c.name;
	}
	EXPECT_TRUE(std::isnan(pref_set_double(&pf, "A:B", " px\nEvil: 1", 3)));
	EXPECT_EQ(pref_get_double(&pf, "A:B", NULL, 0), 1);
	EXPECT_EQ(saved(), "A\n\tB: 1\n");
	for (int i = 0; i < pf.line_count; i++)
		EXPECT_EQ(std::string(pf.lines[i]).find("Evil"), std::string::npos) << pf.lines[i];
}

TEST_F(Prefs, NotInitialised)
{
	pref_file_t none = {};
	EXPECT_EQ(pref_find_loc(&none, "A:B"), -2);
	EXPECT_TRUE(std::isnan(pref_get_double(&none, "A:B", NULL, 1)));
	EXPECT_EQ(pref_get_string(&none, "A:B", "x"), nullptr);
	EXPECT_EQ(pref_get_onoff(&none, "A:B", 1), -1);
	xy_t v = pref_get_2val(&none, "A:B", " - ", NULL, 1, 2);
	EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y));
	EXPECT_EQ(pref_file_save(&none), 0);
}

TEST_F(Prefs, UnwritableFolderKeepsTheLines)
{
	pref_set_file_by_path(&pf, "/proc/no/such/folder/config.txt");
	EXPECT_EQ(pref_get_double(&pf, "A:B", NULL, 5), 5);
	pref_wait_for_save();
	EXPECT_EQ(pf.line_count, 2);
	EXPECT_EQ(pref_file_save(&pf), 0);
}

TEST_F(Prefs, SaveKilledMidwayLeavesAWholeFile)
{
	const std::string old_text = "A\n\tB: 1\n";
	write_file(old_text);

	// a big new content, so that a save takes long enough to be interrupted
	pref_set_file_by_path(&pf, path.c_str());
	std::string new_text = "A\n\tB: 2\n";
	for (int i = 0; i < 40000; i++) {
		std::string line = "\tKey " + std::to_string(i) + ": 0.123457 some unit text here\n";
		new_text += line;
	}
	std::string text = new_text;
	free_pref_file(&pf);
	pf.path = strdup(path.c_str());
	pf.lines = NULL;
	char *block = strdup(text.c_str());
	pf.lines = arrayise_text(block, &pf.line_count);

	for (int attempt = 0; attempt < 4; attempt++) {
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			for (;;)
				pref_file_save(&pf);
		}
		usleep(3000 + attempt * 7000);
		kill(child, SIGKILL);
		int status;
		waitpid(child, &status, 0);
		std::string now = saved();
		EXPECT_TRUE(now == old_text || now == new_text) << "attempt " << attempt << ": " << now.size() << " bytes";
	}
}
