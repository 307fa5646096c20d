/*
 * Runs file loading, saving, stream and copy helpers against a real Linux filesystem. The fixture
 * makes a folder before each test and removes it afterwards, so tests share no files. Inputs are
 * mostly written with plain stdio, while results are mostly read back through load_raw_file, so a
 * broken loader also fails the save and copy tests. Special paths such as /dev/null, /dev/full and
 * /proc supply failures that ordinary files can't.
 */
#include <gtest/gtest.h>
#include "../../fifo_guard.h"
#include <string>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <unistd.h>
#include <sys/stat.h>
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/fileio/dir.h"
#include "support/memory/buffer.h"
#include "support/text/string.h"
#include <cmath>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>

namespace {

// A fresh temporary folder per test, removed afterwards
struct TempDir : ::testing::Test {
	std::string root;
	void SetUp() override
	{
		// mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
		// to a literal.
		char t[] = "/tmp/filesXXXXXX";
		ASSERT_NE(mkdtemp(t), nullptr);
		root = t;
	}
	void TearDown() override { remove_dir(root.c_str()); }
	std::string at(const char *name) { return root + "/" + name; }
	// Uses fopen directly so that test input doesn't depend on the save functions being tested.
	// ASSERT_NE returns from the function it stands in, which is why this returns void.
	void write(const char *name, const std::string &data)
	{
		FILE *f = fopen(at(name).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(data.data(), 1, data.size(), f);
		fclose(f);
	}
	std::string read(const std::string &path)
	{
		size_t n = 0;
		char *d = (char *) load_raw_file(path.c_str(), &n);
		std::string s = d ? std::string(d, n) : std::string("<none>");
		free(d);
		return s;
	}
};

}

TEST_F(TempDir, LoadRawFile)
{
	write("empty", "");
	// Starts non-zero so that the 0 expected below proves the loader stored a size.
	size_t size = 99;
	char *d = (char *) load_raw_file(at("empty").c_str(), &size);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(size, 0u);
	// Even an empty file yields a buffer, holding just the terminating zero.
	EXPECT_EQ(d[0], 0);
	free(d);

	// The explicit length is needed because a plain C string would stop at the embedded zero and
	// write 1 byte.
	write("bin", std::string("a\0b", 3));
	d = (char *) load_raw_file(at("bin").c_str(), &size);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(size, 3u);
	// Compares one byte more than size: the fourth is the terminator that the loader adds.
	EXPECT_EQ(memcmp(d, "a\0b\0", 4), 0);
	free(d);

	// Missing files, folders and devices load as nothing, size untouched
	const std::string bad[] = {at("missing"), root, "/dev/null"};
	for (auto &p : bad)
	{
		size = 77;
		EXPECT_EQ(load_raw_file(p.c_str(), &size), nullptr) << p;
		EXPECT_EQ(size, 77u) << p;
	}

	write("dos", std::string("a\r\nb\r\r\n"));
	d = load_raw_file_dos_conv(at("dos").c_str(), &size);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(size, 5u);
	// Of the 7 bytes, only a CR directly before an LF is dropped: "a\r\n" becomes "a\n" and
	// "b\r\r\n" becomes "b\r\n", 5 bytes plus the terminator.
	EXPECT_EQ(memcmp(d, "a\nb\r\n\0", 6), 0);
	free(d);

	buffer_t b = buf_load_raw_file_dos_conv(at("dos").c_str());
	EXPECT_EQ(b.len, 5u);
	EXPECT_EQ(b.as, 6u);
	free_buf(&b);
	b = buf_load_raw_file(at("missing").c_str());
	EXPECT_EQ(b.buf, nullptr);
	EXPECT_EQ(b.len, 0u);
}

// Opening a pipe for reading normally blocks until a writer appears, so each call runs inside
// returns_on_fifo instead of directly, where it could hang the test.
TEST_F(TempDir, NamedPipesAreRefusedWithoutWaiting)
{
	std::string fifo = at("pipe.png");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	size_t size = 77;
	// A non-null start value shows that the nullptr below came from the call.
	void *data = (void *) 1;
	EXPECT_TRUE(returns_on_fifo(fifo, [&] { data = load_raw_file(fifo.c_str(), &size); }));
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(size, 77u);
	int readable = -1;
	EXPECT_TRUE(returns_on_fifo(fifo, [&] { readable = check_file_is_readable(fifo.c_str()); }));
	EXPECT_EQ(readable, 0);
	int not_regular = 0;
	FILE *f = (FILE *) 1;
	EXPECT_TRUE(returns_on_fifo(fifo, [&] { f = fopen_regular(fifo.c_str(), &not_regular); }));
	EXPECT_EQ(f, nullptr);
	EXPECT_EQ(not_regular, 1);
	EXPECT_TRUE(returns_on_fifo(fifo, [&] { size = (size_t) get_file_size(fifo.c_str()); }));
	EXPECT_EQ(size, 0u);

	// the same call opens a regular file, reading blocks as usual
	write("plain", "abc");
	f = fopen_regular(at("plain").c_str(), &not_regular);
	ASSERT_NE(f, nullptr);
	// The pipe left this at 1, so 0 shows that a successful open resets it.
	EXPECT_EQ(not_regular, 0);
	// A non-blocking open avoids the wait on a pipe, but the flag would stay on the descriptor, so
	// it must be clear on the stream handed out.
	EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
	char got[4] = {};
	EXPECT_EQ(fread(got, 1, 3, f), 3u);
	EXPECT_STREQ(got, "abc");
	fclose(f);
	// NULL comes back both for a missing file and for a folder; the flag is what tells them apart,
	// 0 here and 1 for the folder.
	EXPECT_EQ(fopen_regular(at("missing").c_str(), &not_regular), nullptr);
	EXPECT_EQ(not_regular, 0);
	EXPECT_EQ(fopen_regular(root.c_str(), &not_regular), nullptr);
	EXPECT_EQ(not_regular, 1);
}

TEST_F(TempDir, SavesAreWholeOrNothing)
{
	std::string deep = at("a/b/c/file.bin");
	// The save functions return 1 on success and 0 on failure, the reverse of copy_file and
	// move_file. Missing parent folders are made on the way.
	EXPECT_EQ(save_raw_file(deep.c_str(), "wb", "xyz", 3), 1);
	EXPECT_EQ(read(deep), "xyz");
	EXPECT_EQ(save_raw_file(deep.c_str(), "ab", "123", 3), 1);
	EXPECT_EQ(read(deep), "xyz123");
	// Null data has to be rejected before the target is touched, or "wb" would have emptied it.
	EXPECT_EQ(save_raw_file(deep.c_str(), "wb", NULL, 3), 0);
	EXPECT_EQ(read(deep), "xyz123");

	// No temporary file stays behind
	int dirs = 0, files = 0;
	dir_count(at("a/b/c").c_str(), &dirs, &files);
	EXPECT_EQ(files, 1);

	// A full disk is a failure
	EXPECT_EQ(save_raw_file("/dev/full", "wb", "data", 4), 0);
	// /dev/full opens normally and fails on write. With buffered output a few bytes may not be
	// written until the flush or close, so that result has to count too.
	EXPECT_EQ(save_string_to_file("/dev/full", "wb", "data"), 0);
	char *lines[] = {(char *) "one", (char *) "two"};
	EXPECT_EQ(save_string_array_to_file("/dev/full", "wb", lines, 2), 0);
	// A folder that can't be made
	EXPECT_EQ(save_raw_file("/proc/nonexistent/x", "wb", "data", 4), 0);

	EXPECT_EQ(save_string_array_to_file(at("lines.txt").c_str(), "wb", lines, 2), 1);
	EXPECT_EQ(read(at("lines.txt")), "one\ntwo\n");
	EXPECT_EQ(save_string_to_file(at("s.txt").c_str(), "wb", "text"), 1);
	EXPECT_EQ(read(at("s.txt")), "text");
	EXPECT_EQ(save_string_to_file(at("s.txt").c_str(), "wb", NULL), 0);

	// Saving through a link replaces the file it points to and keeps the link
	ASSERT_EQ(create_symlink(at("s.txt").c_str(), at("link").c_str()), 0);
	EXPECT_EQ(save_string_to_file(at("link").c_str(), "w", "new"), 1);
	struct stat st;
	// lstat looks at the link itself; stat would follow it and S_ISLNK could not be true.
	ASSERT_EQ(lstat(at("link").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(read(at("s.txt")), "new");

	// The replaced file keeps its permissions
	chmod(at("s.txt").c_str(), 0600);
	EXPECT_EQ(save_string_to_file(at("s.txt").c_str(), "w", "again"), 1);
	ASSERT_EQ(stat(at("s.txt").c_str(), &st), 0);
	// The mask drops the file type bits. A newly created replacement would usually get a wider
	// mode than 0600, which is what this catches.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempDir, FileHelpersAndStreams)
{
	FILE *f = fopen_mkdirs(at("x/y/z.bin").c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite_BE16(f, 0x1234);
	fwrite_BE32(f, (int) 0x89ABCDEF);
	fwrite_BE64(f, 0x0102030405060708ULL);
	fwrite_LE64(f, 0x0102030405060708ULL);
	fclose(f);
	// 2 + 4 + 8 + 8 bytes from the four writes above.
	EXPECT_EQ(get_file_size(at("x/y/z.bin").c_str()), 22);
	EXPECT_EQ(get_file_size(at("nothing").c_str()), 0);

	f = fopen(at("x/y/z.bin").c_str(), "rb");
	EXPECT_EQ(fread_BE16(f), 0x1234);
	EXPECT_EQ(fread_BE32(f), 0x89ABCDEFu);
	EXPECT_EQ(fread_BE64(f), 0x0102030405060708ULL);
	EXPECT_EQ(fread_LE64(f), 0x0102030405060708ULL);
	// Zero is also a valid stored value, so a caller can't detect the end of the file from the
	// result alone.
	EXPECT_EQ(fread_BE32(f), 0u);	// past the end
	EXPECT_EQ(fread_LE64(f), 0u);
	fclose(f);

	EXPECT_EQ(check_file_is_readable(at("x/y/z.bin").c_str()), 1);
	EXPECT_EQ(check_file_is_readable(at("x/y").c_str()), 0);
	EXPECT_EQ(check_file_is_readable(at("none").c_str()), 0);
	EXPECT_EQ(check_dir_exists(at("x/y").c_str()), 1);
	EXPECT_EQ(check_dir_exists(at("x/y/z.bin").c_str()), 0);
	EXPECT_EQ(create_dirs_for_file(at("p/q/file").c_str()), 0);
	EXPECT_EQ(check_dir_exists(at("p/q").c_str()), 1);

	write("count", "a\nb\n\nc");
	f = fopen(at("count").c_str(), "rb");
	fgetc(f);
	fgetc(f);
	// The file holds three line feeds, but the two reads above consumed "a\n". Counting starts at
	// the current position, finds the two left in "b\n\nc", and leaves the stream at the start.
	EXPECT_EQ(count_linebreaks(f), 2);
	EXPECT_EQ(ftell(f), 0);
	fclose(f);
}

TEST_F(TempDir, CopyMoveRemove)
{
	write("src", "payload");
	write("dst", "old");
	// With the last argument 0 an existing destination is kept and the call reports 1; with 1 it
	// is overwritten and 0 means success.
	EXPECT_EQ(copy_file(at("src").c_str(), at("dst").c_str(), 0), 1);
	EXPECT_EQ(read(at("dst")), "old");
	EXPECT_EQ(copy_file(at("src").c_str(), at("dst").c_str(), 1), 0);
	EXPECT_EQ(read(at("dst")), "payload");
	EXPECT_EQ(copy_file(at("none").c_str(), at("dst2").c_str(), 1), 1);
	EXPECT_EQ(copy_file(at("src").c_str(), "/dev/full", 1), 1);

	EXPECT_EQ(move_file(at("dst").c_str(), at("moved").c_str()), 0);
	EXPECT_EQ(read(at("moved")), "payload");
	EXPECT_EQ(remove_file(at("moved").c_str()), 0);
	EXPECT_NE(remove_file(at("moved").c_str()), 0);

	EXPECT_GT(get_volume_free_space(root.c_str()), 0);
	EXPECT_GT(get_volume_free_space_gb(root.c_str()), 0);
	// NaN marks failure here, and since NaN compares unequal to everything, callers need isnan
	// rather than ==.
	EXPECT_TRUE(std::isnan(get_volume_free_space_gb("/no/such/volume")));
}
