/*
 * Checks the growing byte buffer: its appends, removals, part copies and UTC time printing. A
 * zeroed buffer_t is a valid empty one, and the first append allocates it. The tests tell len, the
 * bytes of data, from as, the bytes allocated, which must leave room for a closing zero.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "support/memory/buffer.h"

TEST(Buffer, GrowthAndTermination)
{
	buffer_t b = {};
	bufprintf(&b, "ab");
	EXPECT_EQ(b.as, 3u);
	EXPECT_EQ(b.len, 2u);
	// Four characters and the zero need 5 bytes, but 8 are expected: growth leaves slack, unlike
	// the exact first allocation of 3.
	bufprintf(&b, "cd");
	EXPECT_EQ(b.as, 8u);
	EXPECT_STREQ(b.buf, "abcd");

	char *before = b.buf;
	EXPECT_EQ(bufwrite(&b, NULL, 5), before);
	EXPECT_EQ(b.len, 4u);

	bufwrite(&b, "efghijkl", 8);
	EXPECT_EQ(b.len, 12u);
	EXPECT_GE(b.as, b.len + 1);
	EXPECT_EQ(b.buf[b.len], 0);

	bufnprintf(&b, 3, "%s", "XYZW");
	EXPECT_STREQ(b.buf, "abcdefghijklXYZ");
	EXPECT_EQ(b.len, 15u);

	clear_buf(&b);
	EXPECT_EQ(b.len, 0u);
	EXPECT_STREQ(b.buf, "");
	free_buf(&b);
	EXPECT_EQ(b.buf, nullptr);
	EXPECT_EQ(b.as, 0u);

	EXPECT_EQ(bufprintf(NULL, "x"), nullptr);
	EXPECT_EQ(bufwrite(NULL, "x", 1), nullptr);
}

// Text and bytes both go at len, also past a zero byte in the data
TEST(Buffer, OneAppendRuleForTextAndBytes)
{
	buffer_t b = {};
	bufwrite(&b, "a\0b", 3);
	bufprintf(&b, "%d", 7);
	ASSERT_EQ(b.len, 4u);
	// Five bytes take in the closing zero; a string comparison would stop at the zero inside the
	// data.
	EXPECT_EQ(memcmp(b.buf, "a\0b7", 5), 0);

	// After removing bytes, what follows the data is still a zero
	buf_remove_first_bytes(&b, 1);
	EXPECT_EQ(b.len, 3u);
	EXPECT_EQ(memcmp(b.buf, "\0b7", 4), 0);
	buf_remove_first_bytes(&b, 10);
	EXPECT_EQ(b.len, 0u);
	EXPECT_EQ(b.buf[0], 0);
	free_buf(&b);
}

TEST(Buffer, AppendToItself)
{
	buffer_t b = {};
	bufprintf(&b, "abc");
	// The destination must grow while it is also the source, so the bytes being copied may move.
	append_buf(&b, &b);
	EXPECT_STREQ(b.buf, "abcabc");
	EXPECT_EQ(b.len, 6u);

	buffer_t c = {};
	append_buf(&c, &b);
	append_buf(&c, NULL);
	EXPECT_STREQ(c.buf, "abcabc");
	free_buf(&b);
	free_buf(&c);
}

TEST(Buffer, CopyPart)
{
	buffer_t b = {};
	bufprintf(&b, "hello");
	buffer_t p = buf_copy_part(b, 1, 3);
	EXPECT_STREQ(p.buf, "ell");
	EXPECT_EQ(p.as, 4u);
	EXPECT_EQ(p.len, 3u);
	free_buf(&p);

	p = buf_copy_part(b, 3, 100);	// cut to what there is
	EXPECT_STREQ(p.buf, "lo");
	EXPECT_EQ(p.len, 2u);
	free_buf(&p);
	p = buf_copy_part(b, 9, 2);
	EXPECT_EQ(p.len, 0u);
	free_buf(&p);
	free_buf(&b);
}

TEST(Buffer, GmTime)
{
	buffer_t b = {};
	bufprintf(&b, "at ");
	bufprint_gmtime(&b, 0);
	EXPECT_STREQ(b.buf, "at 1970-01-01 00.00.00");
	free_buf(&b);

	// free_buf left an empty buffer that can be used again, so no "at " remains.
	bufprint_gmtime(&b, 1700000000);
	EXPECT_STREQ(b.buf, "2023-11-14 22.13.20");
	free_buf(&b);
}
