// font_files_fuzz.cpp: libFuzzer target on the vector font files and the glyph
// language: any bytes must give a font, without reading outside their arrays or
// hanging, and every glyph of it must build. An input that begins with
// "fileball 1.0" is a font bundle: it is compressed, as the built-in font is, and
// read through make_font_from_zball (index "type_index.txt", block files,
// substitutions). Any other input is one file whose every line is read both as
// a block file line and as a substitutions line, into a font of its own. Then
// every letter is built, the dominant letter of each codepoint is looked up
// as drawing does, and the start of the input is measured as text in the font. The single-file inputs share one font, emptied of its letters
// after each: a new font fills its codepoint table of 4.4 MB, which is most of
// the time of an input. Built with -DMIRAVOLANTEX_FUZZ=ON (target
// fuzz_font_files); run by scripts/fuzz.sh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "support/fileio/gz.h"
#include "support/gui/textedit.h"
#include "support/graphics/vobj.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/fit_string.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/vector_font.h"

static vector_font_t *font_from_bundle(const uint8_t *data, size_t size)
{
	buffer_t z = gz_compress_to_buffer(data, size, 1);
	vector_font_t *f = z.buf ? make_font_from_zball(z.buf, z.len) : NULL;
	free_buf(&z);
	return f;
}

// The font back to no letters, as alloc_vector_font makes it
static void empty_font(vector_font_t *f)
{
	for (int32_t i = 0; i < f->letter_count; i++)
	{
		letter_t *l = &f->letter[i];
		if (l->codepoint < 0x110000)
			f->codepoint_letter_lut[l->codepoint] = -1;
		free_vobj(l->obj);
		textedit_free(&l->glyphdata);
		memset(l, 0, sizeof *l);
	}
	f->letter_count = 0;
}

static vector_font_t *font_from_lines(vector_font_t *f, const uint8_t *data, size_t size)
{
	std::string text((const char *) data, size), line;
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		line = text.substr(start, end - start);
		font_block_process_line(line.c_str(), f);
		make_font_aliases_line(line.c_str(), f);
		start = end + 1;
	}
	font_block_finish_letter(f);
	return f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const char bundle_header[] = "fileball 1.0";
	int bundle = size >= strlen(bundle_header) && memcmp(data, bundle_header, strlen(bundle_header)) == 0;
	static vector_font_t *shared = alloc_vector_font();
	vector_font_t *f = bundle ? font_from_bundle(data, size) : font_from_lines(shared, data, size);
	if (f == NULL)
		return 0;

	for (int32_t i = 0; i < f->letter_count; i++)
	{
		process_one_glyph(f, i);
		int small_caps = 0;
		get_dominant_letter(f, f->letter[i].codepoint, &small_caps);
		get_dominant_letter(f, (uint32_t) f->letter[i].alias, &small_caps);
	}
	int nlines = 0;
	std::string text((const char *) data, size < 512 ? size : 512);
	find_string_maxwidth_and_nlines(f, text.c_str(), ALIG_LEFT, &nlines, 1);

	if (f == shared)
		empty_font(f);
	else
		free_font(f);
	return 0;
}
