// File bundles and the zlib helpers.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "support/fileio/fileball.h"
#include "support/fileio/gz.h"

// Creates the parent folders, then replaces the file. The path must contain a slash, or mkdir
// would make a folder of that very name, and no single quote, because it is quoted for the shell.
// The assertions return from this helper only, so the calling test carries on after a failure.
static void write_bytes(const std::string &path, const std::string &data)
{
	std::string dir = path.substr(0, path.rfind('/'));
	std::string cmd = "mkdir -p '" + dir + "'";
	ASSERT_EQ(system(cmd.c_str()), 0);
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
}

static std::string read_bytes(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return "<none>";
	std::string s;
	// An int, because as a char the byte 0xFF could not be told from EOF.
	int c;
	while ((c = fgetc(f)) != EOF)
		s += (char) c;
	fclose(f);
	return s;
}

// Copies a string into a heap buffer that the caller releases with free_buf. One extra zeroed byte
// follows the data; it counts in the allocated size but not in the length.
static buffer_t make_buffer(const std::string &s)
{
	buffer_t b = {};
	b.buf = (char *) calloc(s.size() + 1, 1);
	memcpy(b.buf, s.data(), s.size());
	b.len = s.size();
	b.as = s.size() + 1;
	return b;
}

// Gives each test a fresh temporary folder and removes it with its contents afterwards. Paths
// built with at() lie under that folder, so tests don't see each other's files.
class Fileball : public ::testing::Test {
protected:
	char dir[64];
	void SetUp() override
	{
		// mkdtemp replaces the X characters in place, so the template has to be in a writable
		// array.
		snprintf(dir, sizeof dir, "/tmp/fileball_test_XXXXXX");
		ASSERT_NE(mkdtemp(dir), nullptr);
	}
	void TearDown() override
	{
		std::string cmd = std::string("rm -rf ") + dir;
		(void) !system(cmd.c_str());
	}
	std::string at(const std::string &rel) { return std::string(dir) + "/" + rel; }
};

TEST_F(Fileball, OneFileExample)
{
	write_bytes(at("src/a.txt"), "xyz");
	std::string src = at("src");
	char *paths[] = {(char *) src.c_str()};
	buffer_t b = fileball_make_uncompressed(paths, 1, -1);
	// 13 bytes of header line, 6 of name line, 2 of size line and 3 of data make 24.
	ASSERT_EQ(b.len, 24u);
	EXPECT_EQ(std::string(b.buf, b.len), std::string("fileball 1.0\na.txt\n3\nxyz"));
	EXPECT_GE(b.as, b.len + 1);
	free_buf(&b);

	// a folder path ending with '/' names entries the same way
	src += "/";
	paths[0] = (char *) src.c_str();
	b = fileball_make_uncompressed(paths, 1, -1);
	EXPECT_EQ(std::string(b.buf, b.len), std::string("fileball 1.0\na.txt\n3\nxyz"));
	free_buf(&b);
}

TEST_F(Fileball, TreeRoundTrip)
{
	// Data with every byte value includes zeros, line feeds and quotes, so entries must be cut by
	// their size and not by a delimiter.
	std::string all_bytes;
	for (int i = 0; i < 256; i++)
		all_bytes += (char) i;
	// The contents probe the border between size line and data: leading line feeds would be lost
	// if the reader skipped whitespace, and digits could be taken for part of the size.
	std::map<std::string, std::string> files = {
		{"top.txt", "hello\n"},
		{"empty", ""},
		{"bin/zeros.bin", std::string(1000, '\0') + "end"},
		{"bin/all.bin", all_bytes + all_bytes},
		{"bin/deeper/ws.txt", "\n\n  starts with whitespace"},
		{"bin/deeper/digits", "12345\n"},
	};
	for (auto &f : files)
		write_bytes(at("src/" + f.first), f.second);
	std::string src = at("src");
	char *paths[] = {(char *) src.c_str()};

	buffer_t z = fileball_make_z(paths, 1, -1);
	ASSERT_GT(z.len, 0u);
	fileball_t fb = fileball_extract_z_mem_to_struct(&z);
	EXPECT_EQ(fb.count, (int) files.size());
	for (auto &f : files) {
		fileball_entry_t *e = fileball_find_subfile(&fb, f.first.c_str());
		ASSERT_NE(e, nullptr) << f.first;
		EXPECT_EQ(std::string((char *) e->data, e->size), f.second) << f.first;
	}
	// deepest folders come first
	EXPECT_EQ(std::string(fb.entries[0].name).rfind("bin/deeper/", 0), 0u) << fb.entries[0].name;
	free_fileball_struct(&fb);
	EXPECT_EQ(fb.count, 0);
	EXPECT_EQ(fb.buffer, nullptr);

	// The compressed buffer is still intact after the first extraction and is used again here.
	EXPECT_EQ(fileball_extract_z_mem_to_path(&z, at("out").c_str()), (int) files.size());
	for (auto &f : files)
		EXPECT_EQ(read_bytes(at("out/" + f.first)), f.second) << f.first;

	// through files, and as C literals that compile back to the compressed bytes
	std::string zpath = at("bundle.z");
	fileball_make_z_file(zpath.c_str(), paths, 1, -1);
	// Compressing the same tree twice must give the same bytes, so neither the order of entries
	// nor the output may vary between runs.
	EXPECT_EQ(read_bytes(zpath), std::string(z.buf, z.len));
	EXPECT_EQ(fileball_extract_z_file_to_path(zpath.c_str(), at("out2").c_str()), (int) files.size());
	EXPECT_EQ(read_bytes(at("out2/bin/all.bin")), all_bytes + all_bytes);

	// Nothing has made the folder h yet, so the header writer has to create it.
	std::string hpath = at("h/bundle.h");
	fileball_make_header_file(hpath.c_str(), paths, 1, -1);
	std::string h = read_bytes(hpath), back;
	// A small reader for C string literals: it skips everything outside quotes and joins the
	// pieces inside them, as a compiler does with adjacent literals.
	for (size_t i = 0; i < h.size(); i++) {
		if (h[i] != '"')
			continue;
		for (i++; i < h.size() && h[i] != '"'; i++) {
			if (h[i] != '\\') {
				back += h[i];
				continue;
			}
			char e = h[++i];
			if (e >= '0' && e <= '7') {
				int v = 0;
				// An octal escape has at most three digits, so a digit that follows belongs to the
				// data. For \101 the value goes 1, 8, 65.
				for (int n = 0; n < 3 && h[i] >= '0' && h[i] <= '7'; n++)
					v = v * 8 + (h[i++] - '0');
				// The digit loop stops one past the escape, and the enclosing loop steps forward
				// again, so without this a character would be lost.
				i--;
				back += (char) v;
			} else
				back += e == 'n' ? '\n' : e == 't' ? '\t' : e;
		}
	}
	EXPECT_EQ(back, std::string(z.buf, z.len));
	free_buf(&z);
}

TEST_F(Fileball, FindSubfile)
{
	// Names differing only in case are separate entries, and a repeated name is kept, which gives
	// three entries.
	buffer_t raw = make_buffer(std::string("fileball 1.0\na\n1\nx\nA\n1\ny\na\n1\nz"));
	buffer_t z = gz_compress_to_buffer(raw.buf, raw.len, 9);
	fileball_t fb = fileball_extract_z_mem_to_struct(&z);
	ASSERT_EQ(fb.count, 3);
	EXPECT_EQ(fileball_find_subfile(&fb, "a")->data[0], 'x');	// the first of two
	EXPECT_EQ(fileball_find_subfile(&fb, "A")->data[0], 'y');
	EXPECT_EQ(fileball_find_subfile(&fb, "b"), nullptr);
	free_fileball_struct(&fb);
	// Looking up a name in a released bundle must find nothing, as its count is back to 0.
	EXPECT_EQ(fileball_find_subfile(&fb, "a"), nullptr);
	free_buf(&raw);
	free_buf(&z);
}

TEST_F(Fileball, HostileBundlesAreRefused)
{
	const std::string h = "fileball 1.0";
	// The two numbers are the entries parsed and the files written. They differ for names that
	// would leave the target folder, which are parsed but not extracted. A malformed entry ends
	// the parsing, while the good ones before it are kept: in "good then bad" the second claims 50
	// bytes but has 1.
	struct { const char *name; std::string data; int entries, written; } cases[] = {
		{"oversized size", h + "\na\n999999\nxyz", 0, 0},
		{"size past 64 bits", h + "\na\n123456789012345678901234567890\nxyz", 0, 0},
		{"negative size", h + "\na\n-3\nxyz", 0, 0},
		{"no size", h + "\na\n\nxyz", 0, 0},
		{"cut in the name", h + "\nabc", 0, 0},
		{"dot-dot name", h + "\n../evil\n1\nx\nok\n1\ny", 2, 1},
		{"dot-dot inside", h + "\nsub/../../evil\n1\nx", 1, 0},
		{"absolute name", h + "\n/tmp/evil\n1\nx", 1, 0},
		{"backslash", h + "\n..\\evil\n1\nx", 1, 0},
		{"long name", h + "\n" + std::string(5000, 'n') + "\n1\nx", 0, 0},
		{"good then bad", h + "\ngood\n2\nhi\nbad\n50\nx", 1, 1},
		{"not a bundle", "fileball\na\n1\nx", 0, 0},
		{"other header", "filebal 1.0\na\n1\nx", 0, 0},
		{"header only", h, 0, 0},
		{"empty", "", 0, 0},
		{"trailing line feed", h + "\na\n1\nx\n", 1, 1},
	};
	for (auto &c : cases) {
		buffer_t raw = make_buffer(c.data);
		buffer_t z = gz_compress_to_buffer(raw.buf, raw.len, 9);
		fileball_t fb = fileball_extract_z_mem_to_struct(&z);
		EXPECT_EQ(fb.count, c.entries) << c.name;
		// The data of an entry points into the unpacked buffer, so its end may not pass the raw
		// length.
		for (int i = 0; i < fb.count; i++)
			EXPECT_LE(fb.entries[i].data + fb.entries[i].size, (uint8_t *) fb.buffer + raw.len) << c.name;
		free_fileball_struct(&fb);

		// Two folders deep, so that a name climbing out lands where the checks below look:
		// out/sub/../../evil would be x/y/evil.
		std::string out = at("x/y/out");
		EXPECT_EQ(fileball_extract_mem_to_path(&raw, out.c_str()), c.written) << c.name;
		EXPECT_EQ(read_bytes(at("x/evil")), "<none>") << c.name;
		EXPECT_EQ(read_bytes(at("x/y/evil")), "<none>") << c.name;
		EXPECT_EQ(read_bytes("/tmp/evil"), "<none>") << c.name;
		free_buf(&raw);
		free_buf(&z);
	}

	// a bundle that isn't a zlib stream reads as no entries
	buffer_t junk = make_buffer("fileball 1.0\na\n1\nx");
	fileball_t fb = fileball_extract_z_mem_to_struct(&junk);
	EXPECT_EQ(fb.count, 0);
	free_fileball_struct(&fb);
	free_buf(&junk);
}

TEST(Gz, DecompressGrowsAndTerminates)
{
	// 3000 equal bytes shrink to under 40, so unpacking expands them more than 75 times and an
	// output buffer sized from the input has to grow.
	std::string text(3000, 'a');
	buffer_t z = gz_compress_to_buffer(text.data(), text.size(), 9);
	ASSERT_GT(z.len, 0u);
	EXPECT_LT(z.len, 40u);
	EXPECT_GE(z.as, z.len + 1);

	void *out = NULL;
	// Starting with no buffer and a size of 0 leaves the allocation to gz_decompress; the caller
	// frees the result.
	size_t alloc = 0, len = 0;
	EXPECT_EQ(gz_decompress(z.buf, z.len, &out, &alloc, &len), 1);
	EXPECT_EQ(len, 3000u);
	EXPECT_EQ(alloc, 3001u);	// shrunk to the data and its terminating zero
	EXPECT_EQ(((char *) out)[3000], '\0');
	EXPECT_EQ(std::string((char *) out, len), text);
	free(out);

	buffer_t b = gz_decompress_to_buffer(z.buf, z.len);
	EXPECT_EQ(b.len, 3000u);
	EXPECT_EQ(b.as, b.len + 1);
	EXPECT_EQ(b.buf[b.len], '\0');
	free_buf(&b);

	// broken streams give a negative code and an empty buffer
	struct { const char *name; std::string data; } bad[] = {
		{"cut short", std::string(z.buf, z.len / 2)},
		{"garbage", "this is not zlib data"},
		{"bad checksum", std::string(z.buf, z.len - 1) + (char) (z.buf[z.len - 1] ^ 1)},
		{"empty", ""},
	};
	// The bad checksum case flips one bit in the last byte. A zlib stream ends with the checksum
	// of its data, so the error shows only after the data itself has been unpacked.
	for (auto &c : bad) {
		out = NULL;
		alloc = 0;
		EXPECT_LT(gz_decompress(c.data.data(), c.data.size(), &out, &alloc), 0) << c.name;
		// The output pointer stays with the caller even when unpacking fails, so it is released
		// here too.
		free(out);
		buffer_t e = gz_decompress_to_buffer(c.data.data(), c.data.size());
		EXPECT_EQ(e.buf, nullptr) << c.name;
		EXPECT_EQ(e.len, 0u) << c.name;
	}
	free_buf(&z);

	// compressing nothing gives a valid stream of nothing
	buffer_t empty = gz_compress_to_buffer("", 0, 9);
	ASSERT_GT(empty.len, 0u);
	// An empty result has the same NULL buffer as a failure, so this function's return value can't
	// tell the two apart; the code from gz_decompress can.
	buffer_t none = gz_decompress_to_buffer(empty.buf, empty.len);
	EXPECT_EQ(none.len, 0u);
	EXPECT_EQ(none.buf, nullptr);
	free_buf(&empty);
}

TEST(Gz, DecompressFile)
{
	char path[] = "/tmp/gz_test_XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// Only the unique name is needed, since write_bytes opens the file again by its path.
	close(fd);
	std::string text = "zlib file content\n";
	buffer_t z = gz_compress_to_buffer(text.data(), text.size(), 6);
	write_bytes(path, std::string(z.buf, z.len));
	size_t len = 0;
	char *s = gz_decompress_file(path, &len);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(len, text.size());
	// Comparing as a C string also proves that a zero follows the data, which the length doesn't
	// count.
	EXPECT_STREQ(s, text.c_str());
	free(s);
	free_buf(&z);
	// Reusing the path replaces the valid stream, so this failure comes from the content and the
	// last one from a missing file.
	write_bytes(path, "junk");
	EXPECT_EQ(gz_decompress_file(path, &len), nullptr);
	unlink(path);
	EXPECT_EQ(gz_decompress_file("/nonexistent/file.z", &len), nullptr);
}
