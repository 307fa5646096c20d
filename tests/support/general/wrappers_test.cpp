#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include "support/general/wrappers.h"

// Huge requests must come back as NULL from the allocator so that the wrappers'
// own failure path runs, instead of the sanitizer stopping the test.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

static std::string read_file(const char *path)
{
	std::string s;
	FILE *f = fopen(path, "rb");
	if (f == NULL)
		return s;
	char buf[256];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		s.append(buf, n);
	fclose(f);
	return s;
}

struct LogFile : ::testing::Test {
	char path[64];
	void SetUp() override
	{
		strcpy(path, "/tmp/mvx_log_XXXXXX");
		int fd = mkstemp(path);
		ASSERT_GE(fd, 0);
		close(fd);
		ASSERT_EQ(wrlog_open(path), 1);
	}
	void TearDown() override
	{
		wrlog_close();
		unlink(path);
	}
};

TEST_F(LogFile, ConsoleGoesToLogOtherFilesDoNot)
{
	wrfprintf(stderr, "err %d %s\n", 42, "x");
	wrfprintf(stdout, "out %zu\n", (size_t) 7);
	wrfprintf(NULL, "never %d\n", 1);

	FILE *other = tmpfile();
	ASSERT_NE(other, nullptr);
	wrfprintf(other, "private\n");
	fclose(other);

	EXPECT_EQ(read_file(path), "err 42 x\nout 7\n");
}

TEST_F(LogFile, FreeNullIsReported)
{
	void *p = malloc(4);
	wrfree(p);
	EXPECT_EQ(p, nullptr);
	wrfree(p);	// a second free only complains
	EXPECT_NE(read_file(path).find("free(NULL) at "), std::string::npos);
}

TEST(Util, LogOpenFailure)
{
	EXPECT_EQ(wrlog_open("/nonexistent-dir/x/log.txt"), 0);
	EXPECT_EQ(logfile, nullptr);
}

TEST(Util, Allocation)
{
	char *p = (char *) wrmalloc(0);
	ASSERT_NE(p, nullptr);
	p = (char *) wrrealloc(p, 100);
	ASSERT_NE(p, nullptr);
	memcpy(p, "kept", 5);
	p = (char *) wrrealloc(p, 1 << 20);
	EXPECT_STREQ(p, "kept");
	free(p);

	int *z = (int *) wrcalloc(1000, sizeof(int));
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(z[i], 0);
	free(z);
}

TEST(UtilDeathTest, OutOfMemoryEndsTheProgram)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(wrmalloc((size_t) 1 << 62), ::testing::ExitedWithCode(1), "ultimately failed to allocate");
	EXPECT_EXIT(wrcalloc(SIZE_MAX / 2, 4), ::testing::ExitedWithCode(1), "overflows");
	EXPECT_EXIT({ void *p = wrmalloc(16); wrrealloc(p, (size_t) 1 << 62); }, ::testing::ExitedWithCode(1), "wrrealloc\\(.*failed");
}

// With no platform alert set, an alert is one line on stderr, copied to the log
TEST_F(LogFile, DefaultAlertIsOneLineOnStderrAndInTheLog)
{
	struct { const char *text, *title, *line; } cases[] = {
		{"Disk full", "Error", "Error: Disk full\n"},
		{"50% %s done", "Note", "Note: 50% %s done\n"},	// shown as it is, never read as a format
		{NULL, NULL, ": \n"},
	};
	for (auto &c : cases) {
		wrlog_close();
		ASSERT_EQ(wrlog_open(path), 1);
		testing::internal::CaptureStderr();
		wralert_stderr(c.text, c.title, 1);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.line;
		EXPECT_EQ(read_file(path), c.line) << c.line;
	}
}

// Prints what it was asked to show, so the dying child's stderr tells
static void alert_recorder(const char *text, const char *title, int warning)
{
	fprintf(stderr, "alert<%s|%s|%d>\n", title, text, warning);
}

TEST(UtilDeathTest, OutOfMemoryShowsTheAlertBeforeEnding)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const char *shown = "alert<Out of memory\\|Error: Miravolantex cannot allocate more memory\\|0>";
	// set in the child only: the parent keeps the alert it had
	EXPECT_EXIT({ wralert = alert_recorder; wrmalloc((size_t) 1 << 62); }, ::testing::ExitedWithCode(1), shown);
	EXPECT_EXIT({ wralert = alert_recorder; wrcalloc(SIZE_MAX / 2, 4); }, ::testing::ExitedWithCode(1), shown);
	EXPECT_EXIT({ wralert = alert_recorder; void *p = wrmalloc(16); wrrealloc(p, (size_t) 1 << 62); },
		::testing::ExitedWithCode(1), shown);
}

TEST(Util, Random)
{
	wrsrand(0);
	EXPECT_EQ(wrrand(), 38);
	wrsrand(12345);
	int a = wrrand(), b = wrrand();
	wrsrand(12345);
	EXPECT_EQ(wrrand(), a);
	EXPECT_EQ(wrrand(), b);
	for (int i = 0; i < 1000; i++) {
		int r = wrrand();
		ASSERT_TRUE(r >= 0 && r <= 32767);
	}
}

TEST(Util, Distance)
{
	EXPECT_NEAR(distance(0, 0, 3, 4), 5.f, 5.f * 4e-6f);
	EXPECT_EQ(distance(1, 1, 1, 1), 0.f);
	EXPECT_EQ(distance(0, 0, 1e-30f, 0), 0.f);	// below the smallest normal square
	EXPECT_NEAR(distance(-1e10f, 0, 1e10f, 0), 2e10f, 2e10f * 4e-6f);
}

TEST(Util, Wrfopen)
{
	char path[64];
	strcpy(path, "/tmp/mvx_open_XXXXXX");
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	close(fd);

	const char *saved = respath;
	respath = "/nonexistent-prefix";
	FILE *f = wrfopen(path, "rb");	// absolute: no prefix
	EXPECT_NE(f, nullptr);
	if (f)
		fclose(f);

	respath = "/tmp";
	f = wrfopen(path + 5, "rb");	// relative to respath
	EXPECT_NE(f, nullptr);
	if (f)
		fclose(f);

	EXPECT_EQ(wrfopen("no-such-file-here", "rb"), nullptr);
	std::string long_name(4100, 'a');
	EXPECT_EQ(wrfopen(long_name.c_str(), "rb"), nullptr);
	respath = saved;
	unlink(path);
}

// A catch keeps the first line its thread prints to stderr, nothing of stdout,
// nothing of other threads, and hands the lines after its close to the catch
// outside it
TEST(Util, CatchKeepsTheFirstStderrLineOfItsThread)
{
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	wrcatch_t outer, inner;
	wrcatch_open(&outer);
	wrfprintf(stdout, "on stdout\n");
	wrcatch_open(&inner);
	wrfprintf(stderr, "In reader(): no data chunk found, %s\nsecond part\n", "not a valid WAV file");
	wrfprintf(stderr, "a later line\n");
	wrcatch_close(&inner);
	// another thread's line is its own: it reaches no catch of this thread
	std::thread other([] { wrfprintf(stderr, "from another thread\n"); });
	other.join();
	wrfprintf(stderr, "after the inner catch\n");
	wrcatch_close(&outer);
	wrfprintf(stderr, "after both\n");
	testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();

	EXPECT_STREQ(inner.line, "In reader(): no data chunk found, not a valid WAV file");
	EXPECT_STREQ(outer.line, "after the inner catch");
	// the lines are printed as ever
	EXPECT_NE(err.find("second part\na later line\n"), std::string::npos) << err;
	EXPECT_NE(err.find("after both\n"), std::string::npos) << err;

	wrcatch_t idle;
	wrcatch_open(&idle);
	wrcatch_close(&idle);
	EXPECT_STREQ(idle.line, "") << "nothing printed: nothing caught";
}
