// text_file.h: reads a whole file into a string, for tests that check what was
// written. A file that can't be opened reads as "(missing)", which no expected
// content equals.
//
//	EXPECT_EQ(read_text_file(path), "Miravolantex 1.11\n...");
#pragma once
#include <cstdio>
#include <string>

static inline std::string read_text_file(const std::string &path)
{
	std::string s;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return "(missing)";
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		s.append(buf, n);
	fclose(f);
	return s;
}
