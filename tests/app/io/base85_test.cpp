// Base85 data lines: known encodings, bit-exact round trips, cut-short lines.
#include <gtest/gtest.h>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "app/io/base85.h"
#include "app/io/command_flags.h"

namespace {

// Captures what fprint_base85() writes as a string. open_memstream() brings buf and size up to
// date only at a flush or close, so fclose() has to come before the string is built. The buffer is
// malloc'd and left to the caller, hence the free().
std::string print_to_string(float **rows, int row_count, int row_len)
{
	char *buf = NULL;
	size_t size = 0;
	FILE *f = open_memstream(&buf, &size);
	fprint_base85(f, rows, row_count, row_len);
	fclose(f);
	std::string s(buf, size);
	free(buf);
	return s;
}

float from_bits(uint32_t u)
{
	float f;
	memcpy(&f, &u, 4);
	return f;
}

uint32_t bits(float f)
{
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}

TEST(Base85, KnownEncodings)
{
	// Each float's 32 bits become five base-85 digits, lowest first, each written as '%' plus the
	// digit. For 1.f, 0x3f800000 is 1065353216 = 21 + 62*85 + 63*85^2 + 34*85^3 + 20*85^4, which
	// gives ':', 'c', 'd', 'G', '9'.
	struct { const char *name; float v; const char *digits; } cases[] = {
		{ "zero", 0.f, "%%%%%" },
		{ "one", 1.f, ":cdG9" },
		{ "minus one", -1.f, "e>USb" },
	};
	for (auto &c : cases)
	{
		float *row = &c.v;
		std::string s = print_to_string(&row, 1, 1);
		EXPECT_EQ(s, std::string("Base85 1 words\n") + c.digits + "z\n") << c.name;
		// Starts at a value none of the cases use, so the zero case cannot pass unless the reader
		// really writes. The digits go in without the closing 'z', which a line holding all its
		// values does not need.
		float back = 12345.f, *brow = &back;
		read_base85(c.digits, &brow, 1, 1);
		EXPECT_EQ(bits(back), bits(c.v)) << c.name;
	}
}

TEST(Base85, EmptyArrayAndNulls)
{
	float v = 0.f, *row = &v;
	// No rows still give a header and the closing 'z', while a NULL array gives no output at all,
	// not even the header.
	EXPECT_EQ(print_to_string(&row, 0, 5), "Base85 0 words\nz\n");
	EXPECT_EQ(print_to_string(NULL, 1, 1), "");
	struct {
		const char *line;
		float **rows;
		const char *message;
	} nulls[] = {
		{ "%%%%%z", NULL, "read_base85(): array is NULL\n" },
		{ NULL, &row, "read_base85(): line is NULL\n" },
	};
	for (auto &c : nulls)
	{
		v = 7.f;
		testing::internal::CaptureStderr();
		EXPECT_EQ(read_base85(c.line, c.rows, 1, 1), 0u) << c.message;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
		EXPECT_EQ(v, 7.f) << c.message;
	}
}

TEST(Base85, NothingWrittenWhileLoading)
{
	float v = 1.f, *row = &v;
	cmd_flags.archive_loading = 1;
	std::string s = print_to_string(&row, 1, 1);
	cmd_flags.archive_loading = 0;
	EXPECT_EQ(s, "");
}

TEST(Base85, RoundTripsEveryKindOfBitPattern)
{
	// rows of 3 x 1000 patterns: extremes, NaN payloads, infinities, denormals, random
	const int h = 3, w = 1000;
	std::vector<float> data(h * w), back(h * w, 0.f);
	// The last entry is 85^5 - 1, the largest number five digits can hold, cut to 32 bits:
	// 142085828.
	uint32_t special[] = { 0u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0x7f800001u,
		0xffffffffu, 0x7fbfffffu, 0x00000001u, 0x807fffffu, 0xfffffffeu, 4437053124u & 0xffffffffu };
	uint32_t x = 2463534242u;
	for (int i = 0; i < h * w; i++)
	{
		x ^= x << 13, x ^= x >> 17, x ^= x << 5;
		data[i] = from_bits(i < (int) (sizeof special / sizeof *special) ? special[i] : x);
	}
	float *rows[h], *brows[h];
	for (int y = 0; y < h; y++)
		rows[y] = &data[y * w], brows[y] = &back[y * w];
	std::string s = print_to_string(rows, h, w);
	size_t nl = s.find('\n');
	ASSERT_EQ(s.substr(0, nl), "Base85 3000 words");
	std::string line = s.substr(nl + 1);
	// Five digits a value, then 'z' and the newline: 3000 * 5 + 2 = 15002 characters.
	ASSERT_EQ(line.size(), (size_t) h * w * 5 + 2);
	for (char ch : line.substr(0, line.size() - 2))
		ASSERT_TRUE(ch >= '%' && ch <= 'y');
	read_base85(line.c_str(), brows, h, w);
	// Compared as bits because a NaN is unequal to itself and -0.f equals 0.f as floats.
	for (int i = 0; i < h * w; i++)
		ASSERT_EQ(bits(back[i]), bits(data[i])) << "value " << i;
}

TEST(Base85, CutShortLinesLeaveTheRestAlone)
{
	float v[4] = { 1.f, -1.f, 0.5f, 3.f };
	float *row = v;
	std::string full = print_to_string(&row, 1, 4);
	std::string digits = full.substr(full.find('\n') + 1, 20);
	// A value counts only when all five of its digits are there: 17 characters hold three values
	// and two stray digits, so decoded is 3 and the fourth float keeps its 9.
	struct { const char *name; std::string line; int decoded; } cases[] = {
		{ "z after three values", digits.substr(0, 15) + "z", 3 },
		{ "text ends after three values", digits.substr(0, 15), 3 },
		{ "text ends inside the fourth value", digits.substr(0, 17), 3 },
		{ "z inside the second value", digits.substr(0, 7) + "z", 1 },
		{ "empty line", "", 0 },
		{ "extra characters after the last value", digits + "%%%%%z", 4 },
	};
	for (auto &c : cases)
	{
		// a heap copy of exactly the line, so the sanitizer sees any read past its end
		char *line = (char *) malloc(c.line.size() + 1);
		memcpy(line, c.line.c_str(), c.line.size() + 1);
		float out[4] = { 9.f, 9.f, 9.f, 9.f }, *orow = out;
		testing::internal::CaptureStderr();
		read_base85(line, &orow, 1, 4);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.decoded < 4 ? "Warning: End of Base85 data reached unexpectedly\n" : "") << c.name;
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(out[i], i < c.decoded ? v[i] : 9.f) << c.name << ", value " << i;
		free(line);
	}
}

}
