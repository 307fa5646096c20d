/*
 * Checks the string helpers: splitting text into line arrays and editing them, picking fields,
 * searching, copying, and a string that grows as it is printed to. The line arrays start from one
 * heap copy of the text that is cut up in place, so a test passes the copy in and later releases
 * array and text together with free_2d. Functions that change an array or its length return the
 * array to go on with and update the count through a pointer. Many cases pin the edges: empty or
 * null input, an index past either end, and output that is too small.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>
#include "support/text/string.h"
#include "support/memory/buffer.h"
#include "support/memory/alloc.h"

namespace {

// Copies the lines into strings so that whole arrays compare by content and the copy stays usable
// after the array is changed or freed. The first count entries must not be null.
std::vector<std::string> lines_of(char **a, int count)
{
	std::vector<std::string> v;
	for (int i = 0; i < count; i++)
		v.push_back(a[i]);
	return v;
}

}

TEST(LineArray, SplitsInPlace)
{
	// A newline ends a line rather than starting another, so "x\n" is one line and "x\n\n" is two,
	// the second empty. get_string_linecount has to follow the same rule, which the loop checks on
	// the uncut text.
	struct { const char *text; std::vector<std::string> lines; } cases[] = {
		{"a\nb", {"a", "b"}},
		{"a\nb\n", {"a", "b"}},
		{"a\n\nb", {"a", "", "b"}},
		{"\n", {""}},
		{"\n\n", {"", ""}},
		{"x\n", {"x"}},
		{"x\n\n", {"x", ""}},
		{"one line", {"one line"}},
		{"\na", {"", "a"}},
	};
	for (auto &c : cases)
	{
		int count = -1;
		char **a = arrayise_text(make_string_copy(c.text), &count);
		ASSERT_NE(a, nullptr) << c.text;
		EXPECT_EQ(lines_of(a, count), c.lines) << c.text;
		EXPECT_EQ(get_string_linecount(c.text, 0), (int) c.lines.size()) << c.text;
		// The number is 1 and not count because the lines are parts of one block, which starts at
		// a[0].
		free_2d((void **) a, 1);
	}

	int count = -1;
	char *empty = make_string_copy("");
	char **a = arrayise_text(empty, &count);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(count, 0);
	// Even with no lines the first entry holds the text; otherwise the free below could not reach
	// it.
	EXPECT_EQ(a[0], empty);
	free_2d((void **) a, 1);

	count = -1;
	EXPECT_EQ(arrayise_text(NULL, &count), nullptr);
	EXPECT_EQ(count, 0);
}

TEST(LineArray, LineCountAndLineStarts)
{
	EXPECT_EQ(get_string_linecount("\n", 0), 1);
	EXPECT_EQ(get_string_linecount("\na", 0), 2);
	EXPECT_EQ(get_string_linecount("", 0), 0);
	EXPECT_EQ(get_string_linecount(NULL, 0), 0);
	// "a\nb" is what the 3 bytes cover, hence two lines. A length of 0, as in the calls above,
	// stands for the whole string.
	EXPECT_EQ(get_string_linecount("a\nb\nc", 3), 2);	// only the first len bytes count

	// Lines are numbered from 0. A number past the last line gives the index of the last
	// character, 5 in "a\nb\nc\n", and not the length; an empty string has no such character and
	// gives -1.
	struct { const char *s; int n, start; } cases[] = {
		{"a\nb\nc\n", 0, 0}, {"a\nb\nc\n", 1, 2}, {"a\nb\nc\n", 2, 4},
		{"a\nb\nc\n", 3, 5}, {"a\nb\nc\n", 9, 5}, {"x", 1, 0}, {"xy", 3, 1},
	};
	for (auto &c : cases)
		EXPECT_EQ(string_find_start_nth_line(c.s, 0, c.n), c.start) << c.s << " line " << c.n;
	EXPECT_EQ(string_find_start_nth_line("", 0, 1), -1);
}

TEST(LineArray, BufTailKeepsTheLastLines)
{
	struct { int n, kept; const char *left; } cases[] = {
		{2, 2, "b\nc\n"}, {5, 3, "a\nb\nc\n"}, {3, 3, "a\nb\nc\n"}, {1, 1, "c\n"}, {0, 0, ""},
	};
	for (auto &c : cases)
	{
		// A zeroed buffer_t is a valid empty buffer, and the first print allocates its text.
		buffer_t t = {};
		bufprintf(&t, "a\nb\nc\n");
		EXPECT_EQ(buf_tail(&t, c.n), c.kept) << c.n;
		// With 0 lines kept the buffer must still hold a readable empty string, not a null
		// pointer.
		EXPECT_STREQ(t.buf, c.left) << c.n;
		EXPECT_EQ(t.len, strlen(c.left)) << c.n;
		free_buf(&t);
	}
	buffer_t empty = {};
	EXPECT_EQ(buf_tail(&empty, 3), 0);
}

TEST(LineArray, InsertAndReplaceMakeNewArrays)
{
	int count;
	char **a = arrayise_text(make_string_copy("a\nb\nc"), &count);

	char *ins[] = {(char *) "x", (char *) "y"};
	a = string_array_insert_lines(a, &count, ins, 2, 1);
	EXPECT_EQ(lines_of(a, count), (std::vector<std::string>{"a", "x", "y", "b", "c"}));

	a = string_array_insert_line(a, &count, (char *) "end", 99);	// beyond the count appends
	EXPECT_EQ(lines_of(a, count), (std::vector<std::string>{"a", "x", "y", "b", "c", "end"}));

	a = string_array_insert_line(a, &count, (char *) "top", 0);
	EXPECT_EQ(a[0], std::string("top"));

	// The replacement may point into the array being replaced
	a = string_array_replace_line(a, &count, a[1], 6);
	EXPECT_EQ(lines_of(a, count), (std::vector<std::string>{"top", "a", "x", "y", "b", "c", "a"}));

	std::vector<std::string> before = lines_of(a, count);
	a = string_array_replace_line(a, &count, "unused", count);	// an index equal to the count replaces nothing
	EXPECT_EQ(lines_of(a, count), before);
	free_2d((void **) a, 1);

	// Nothing written: no array
	count = 5;
	// The count enters as 5 and must come back as 0, in step with the null result.
	a = string_array_insert_lines(NULL, &count, NULL, 0, 0);
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(count, 0);
}

TEST(Fields, CountAndGet)
{
	char out[16];
	// Negative numbers count from the end, with -1 as the last field. The two sides differ when
	// out of range: -7 is held at the first field, while 5 fails. An empty delimiter never splits,
	// so the whole string is field 0.
	struct { const char *s, *delim; int n, ok; const char *field; } cases[] = {
		{"a;b;c", ";", 0, 1, "a"}, {"a;b;c", ";", 2, 1, "c"}, {"a;b;c", ";", -1, 1, "c"},
		{"a;b;c", ";", 5, 0, NULL}, {"a;b;c", ";", -7, 1, "a"}, {"a::b", "::", 1, 1, "b"},
		{";", ";", 1, 1, ""}, {"abc", "", 0, 1, "abc"}, {"abc", "", 1, 0, NULL},
	};
	for (auto &c : cases)
	{
		// The filler proves that a failed call leaves the output alone.
		strcpy(out, "untouched");
		EXPECT_EQ(string_get_field(c.s, c.delim, c.n, out, sizeof out), c.ok) << c.s << " field " << c.n;
		EXPECT_STREQ(out, c.ok ? c.field : "untouched") << c.s << " field " << c.n;
	}

	// A field longer than the output is cut, never written past it
	char small[4];
	EXPECT_EQ(string_get_field("abcdefgh;x", ";", 0, small, sizeof small), 1);
	EXPECT_STREQ(small, "abc");

	// "aa" is found at 0 and at 1, and two delimiters make three fields.
	EXPECT_EQ(string_count_fields("aaa", "aa"), 3);	// overlapping occurrences count
	EXPECT_EQ(string_count_fields(NULL, ";"), 0);
	EXPECT_EQ(string_count_fields("x", ""), 1);
}

TEST(Search, Patterns)
{
	const char *s = "2021-05-30 12.34.56 and 2022-01-02 03.04.05";
	// The last match wins: the first date takes 19 characters and " and " takes 5, so the second
	// starts at 24.
	EXPECT_EQ(find_date_time_in_string(s), s + 24);
	EXPECT_EQ(find_date_time_in_string("no date"), nullptr);
	const char *t = "at 1:02 and 3:04";
	EXPECT_EQ(find_pattern_in_string(t, pattern_time_mss), t + 12);
	EXPECT_EQ(find_pattern_in_string("ab", "abc"), nullptr);
	const char *ab = "ab";
	EXPECT_EQ(find_pattern_in_string(ab, ""), ab + 2);	// an empty pattern matches at the end

	const char *hw = "Hello World";
	EXPECT_EQ(strstr_i(hw, "WORLD"), hw + 6);
	EXPECT_EQ(strstr_i(hw, "worlds"), nullptr);
	EXPECT_EQ(strstr_i(NULL, "x"), nullptr);
	EXPECT_EQ(strstr_after(hw, "llo"), hw + 5);

	// The zero byte in the middle would stop a string search; this one must go by the lengths
	// alone.
	const char block[] = {'a', 'b', 'c', 0, 'a', 'b'};
	EXPECT_EQ(memmem_ks(block, 6, "ab", 2), block);
	EXPECT_EQ(memmem_ks(block + 1, 5, "ab", 2), block + 4);
	EXPECT_EQ(memmem_ks(block, 6, block, 6), block);
	// An empty needle finds nothing here, unlike the empty pattern above.
	EXPECT_EQ(memmem_ks(block, 6, "ab", 0), nullptr);
	EXPECT_EQ(memmem_ks(block, 1, "ab", 2), nullptr);
	EXPECT_EQ(memmem_ks(block, 6, "\0", 1), block + 3);

	EXPECT_EQ(compare_varlen_word_to_fixlen_word("keyword rest", 7, "keyword"), 1);
	// "key" is just the start of the keyword, and a partial word must not count as equal.
	EXPECT_EQ(compare_varlen_word_to_fixlen_word("keyword rest", 3, "keyword"), 0);
	EXPECT_EQ(strcmp_len2("Tool:Width", "Tool:"), 0);
	EXPECT_EQ(find_line_indentation_depth("\t\tx\t"), 2);
}

TEST(Copies, EditsAndCopies)
{
	char *c = make_string_copy_len("abcdef", 3);
	EXPECT_STREQ(c, "abc");
	free(c);
	EXPECT_EQ(make_string_copy(NULL), nullptr);

	char s[] = "a/b/c.txt";
	EXPECT_EQ(strlen_until_after_char(s, '/'), 4);
	EXPECT_EQ(strlen_until_after_char(s, '#'), 0);
	c = remove_after_char_copy(s, '/');
	EXPECT_STREQ(c, "a/b/");
	free(c);
	EXPECT_EQ(remove_after_char_copy(s, '#'), nullptr);
	// This cuts s itself, so the next line works on "a/b/": the slashes become X, then everything
	// is lowered to "axbx".
	EXPECT_STREQ(remove_after_char(s, '/'), "a/b/");
	EXPECT_STREQ(string_tolower(replace_char(s, '/', 'X')), "axbx");

	char *arr[] = {(char *) "one", NULL, (char *) "three"};
	char **copy = make_string_array_copy(arr, 3);
	EXPECT_STREQ(copy[0], "one");
	EXPECT_EQ(copy[1], nullptr);
	EXPECT_STREQ(copy[2], "three");
	// Here each string is a block of its own, so the full count is passed, with the null entry
	// among them.
	free_2d((void **) copy, 3);
}

TEST(GrowingString, PrintsAppendsAndStartsNewStrings)
{
	char *s = sprintf_realloc(NULL, NULL, 0, "%d", 5);
	EXPECT_STREQ(s, "5");
	free(s);

	char *g = NULL;
	size_t as = 0;
	// The third argument chooses between appending (1) and starting over (0). "ab" needs 3 bytes
	// with its terminator; "abcd" needs 5 and gets 8, which leaves room for later appends.
	sprintf_realloc(&g, &as, 1, "%s", "ab");
	EXPECT_EQ(as, 3u);	// the first allocation is exact
	sprintf_realloc(&g, &as, 1, "%s", "cd");
	EXPECT_STREQ(g, "abcd");
	EXPECT_EQ(as, 8u);	// then by 1.5
	sprintf_realloc(&g, &as, 0, "x%d", 1);
	EXPECT_STREQ(g, "x1");
	free(g);
}
