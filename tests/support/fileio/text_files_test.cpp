/*
 * Round-trips files in /tmp through the helpers: bytes turned into an escaped C string header are
 * parsed back and compared with the input, and a delimited text file is read into an array of
 * points. Both tests also pass a path that can't be opened.
 */
#include "c_literals.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "support/fileio/text_files.h"

TEST(TextFiles, EscapedBytesAndHeader)
{
	char path[] = "/tmp/format_test_XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	std::string data;
	// Since 7 is odd, each full run of 256 bytes holds all 256 byte values, and i >> 8 shifts the
	// order from one run to the next.
	for (int i = 0; i < 4500; i++)
		data += (char) (i * 7 + (i >> 8));
	data += "?\?=\"\\\t\n";
	ASSERT_EQ(write(fd, data.data(), data.size()), (ssize_t) data.size());
	close(fd);

	convert_file_to_header_const_string(path);
	std::string hpath = std::string(path) + ".h";
	FILE *f = fopen(hpath.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string h;
	int c;
	while ((c = fgetc(f)) != EOF)
		h += (char) c;
	fclose(f);
	EXPECT_EQ(h.substr(h.size() - 2), "\";");
	EXPECT_EQ(parse_c_literals(h), data);
	// the first piece holds 2001 bytes, the next 2000
	EXPECT_EQ(parse_c_literals(h.substr(0, h.find('\n'))).size(), 2001u);
	EXPECT_EQ(h.find("??"), std::string::npos);	// no trigraph can form
	unlink(path);
	unlink(hpath.c_str());
	convert_file_to_header_const_string("/nonexistent/dir/file");	// nothing, no crash
}

TEST(TextFiles, XyArrayFile)
{
	char path[] = "/tmp/xyarrayXXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// Column -1 means the last of its row: "1,2,3" gives x 3 and y 1, "4,5" gives x 5 and y 4, and
	// a lone separator still makes a point.
	const char text[] = "separator=\",\" x=-1 y=0\r\n1,2,3\r\n4,5\r\n,\r\n";
	ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t) sizeof text - 1);
	close(fd);

	xy_t *a = NULL;
	size_t n = 0;
	parse_xy_array_file(path, &a, &n);
	ASSERT_EQ(n, 3u);
	EXPECT_EQ(a[0].x, 3);
	EXPECT_EQ(a[0].y, 1);
	EXPECT_EQ(a[1].x, 5);
	EXPECT_EQ(a[1].y, 4);
	EXPECT_EQ(a[2].x, 0);

	parse_xy_array_file("/nonexistent/file", &a, &n);	// the old array is released
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(n, 0u);
	unlink(path);
}
