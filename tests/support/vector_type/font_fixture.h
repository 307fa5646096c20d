// font_fixture.h: fonts made from glyph block text in the tests, and the
// segments of a built glyph.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "support/vector_type/vector_font.h"
#include "support/vector_type/font_files.h"

// A font from block file text ("glyph 'A'\n\tp1 0 0\n..."), one line at a time
static inline vector_font_t *font_from_blocks(const char *blocks)
{
	vector_font_t *f = alloc_vector_font();
	std::string all(blocks), line;
	size_t start = 0;
	while (start <= all.size())
	{
		size_t end = all.find('\n', start);
		if (end == std::string::npos)
			end = all.size();
		line = all.substr(start, end - start);
		font_block_process_line(line.c_str(), f);
		start = end + 1;
	}
	font_block_finish_letter(f);
	return f;
}

// The built glyph of cp, NULL when there is none
static inline letter_t *built_letter(vector_font_t *f, uint32_t cp)
{
	int32_t i = get_letter_index(f, cp);
	process_one_glyph(f, i);
	return i < 0 ? NULL : &f->letter[i];
}

struct FontFixture : ::testing::Test
{
	vector_font_t *f = NULL;
	void load(const char *blocks) { free_font(f); f = font_from_blocks(blocks); }
	void TearDown() override { free_font(f); f = NULL; }
};
