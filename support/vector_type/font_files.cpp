/*
 * Builds a vector_font_t from text and writes its glyphs back. An index names block and alias
 * files; run_index walks it for disk loading, bundle loading and saving alike, each passing its
 * own handlers and context. Block lines are appended to the font's newest letter, so their order
 * matters and a letter is finished before the next one is created. An index that can't be read
 * gives the fallback glyphs instead. Saving reads the index again and puts each glyph into the
 * first listed range that covers it.
 */
#include "support/vector_type/font_files.h"
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/memory/buffer.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/text/string.h"
#include "support/text/format.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/fallback_font.h"
#include "support/vector_type/cjk_composition.h"

#define PATH_BUF 4096
#define CODEPOINT_COUNT 0x110000

vector_font_t *font = NULL;

// Compares the whole word after any leading blanks, so "glyphs" does not match "glyph". The 63 in
// the format leaves room for the terminator in w.
static int first_word_is(const char *line, const char *keyword)
{
	char w[64];
	return sscanf(line, "%63s", w) == 1 && strcmp(w, keyword) == 0;
}

// Drops the newlines that end the last letter's text and shrinks its buffer to fit. It runs when
// the next header arrives and again at the end of a text, where no header follows. Running it
// twice changes nothing.
void font_block_finish_letter(vector_font_t *font)
{
	if (font == NULL || font->letter_count < 1)
		return;
	textedit_t *te = &font->letter[font->letter_count-1].glyphdata;
	if (te->string == NULL)
		return;

	size_t len = strlen(te->string);
	while (len > 0 && te->string[len-1] == '\n')
		te->string[--len] = 0;
	te->string = (char *) wrrealloc(te->string, len + 1);
	te->alloc = len + 1;
}

void font_block_process_line(const char *line, vector_font_t *font)
{
	if (line == NULL || font == NULL)
		return;

	// Only a header in the first column counts, since first_word_is alone would also accept an
	// indented one.
	if (strncmp(line, "glyph", 5) == 0 && first_word_is(line, "glyph"))	// a header starts its line
	{
		char c;
		unsigned int cp;
		// The quoted form takes one byte, a space included: "glyph ' '" gives 0x20, "glyph 2610"
		// gives 0x2610. The cast keeps bytes from 0x80 up from turning into huge values where char
		// is signed.
		if (sscanf(line, "glyph '%c'", &c) == 1)
			cp = (unsigned char) c;
		else if (sscanf(line, "glyph %X", &cp) != 1)
			return;

		// Must come before the new letter is created, because it works on whichever letter is
		// last.
		font_block_finish_letter(font);
		font_create_letter(font, cp);
		return;
	}

	if (line[0] == '\n' || line[0] == 0)
		return;	// letters are separated by empty lines
	if (font->letter_count < 1)
		return;
	textedit_t *te = &font->letter[font->letter_count-1].glyphdata;
	if (te->string == NULL)
		return;	// the last letter is a substitution or a composed ideograph: nothing to add to

	// Indentation is layout only: save_font_block puts a tab back in front.
	const char *p = line;
	while (*p == ' ' || *p == '\t')
		p++;
	size_t add = strcspn(p, "\n");
	size_t len = strlen(te->string);
	// Two bytes more than the text, for the newline and the terminator. If the size returned is
	// too small, the line is dropped and the letter stays as it was.
	size_t as = alloc_enough2((void **) &te->string, len + add + 2, te->alloc, 1, 2.);
	if (as < len + add + 2)
		return;
	te->alloc = as;
	memcpy(&te->string[len], p, add);
	te->string[len + add] = '\n';
	te->string[len + add + 1] = 0;
}

// Feeds the lines of one block file, those before its first header left out
static void process_block_text(char *text, vector_font_t *font)
{
	int count = 0;
	char **lines = arrayise_text(text, &count);
	if (lines == NULL)
		return;
	int started = 0;
	for (int i = 0; i < count; i++)
	{
		// The font may already hold letters from an earlier block file, and stray lines before the
		// first header would be added to the last of them.
		if (started == 0 && (strncmp(lines[i], "glyph", 5) || first_word_is(lines[i], "glyph") == 0))
			continue;
		started = 1;
		font_block_process_line(lines[i], font);
	}
	if (started)
		font_block_finish_letter(font);
	free_2d((void **) lines, 1);
}

static void process_alias_text(char *text, vector_font_t *font)
{
	int count = 0;
	char **lines = arrayise_text(text, &count);
	if (lines == NULL)
		return;
	for (int i = 0; i < count; i++)
		make_font_aliases_line(lines[i], font);
	free_2d((void **) lines, 1);
}

// A heap copy of a subfile as a C string
static char *subfile_text(fileball_t *bundle, const char *name)
{
	fileball_entry_t *e = fileball_find_subfile(bundle, name);
	if (e == NULL)
		return NULL;
	// Entries are counted bytes, so the copy has one byte more for the terminator that the line
	// splitting needs.
	char *text = (char *) wrmalloc(e->size + 1);
	memcpy(text, e->data, e->size);
	text[e->size] = 0;
	return text;
}

void make_font_block(const char *path, vector_font_t *font)
{
	size_t size = 0;
	char *text = path ? load_raw_file_dos_conv(path, &size) : NULL;
	if (text == NULL)
		return;
	process_block_text(text, font);
}

void make_font_block_from_struct(fileball_t *bundle, const char *name, vector_font_t *font)
{
	char *text = subfile_text(bundle, name);
	if (text == NULL)
	{
		wrfprintf(stderr, "Subfile \"%s\" not found in make_font_block_from_struct()\n", name);
		return;
	}
	process_block_text(text, font);
}

// Reads lines such as "0391 = 'A'" or "0391 = 41"; both add a letter for 0x391 with alias 0x41. A
// quoted space is not understood, because %63s stops at it, so a space has to be written as 20.
void make_font_aliases_line(const char *line, vector_font_t *font)
{
	unsigned int cp, alias;
	char right[64];
	char c;
	if (font == NULL || line == NULL || sscanf(line, "%X = %63s", &cp, right) != 2)
		return;
	if (right[0] == '\'')
	{
		if (sscanf(right, "'%c'", &c) != 1)
			return;
		alias = (unsigned char) c;
	}
	else if (sscanf(right, "%X", &alias) != 1)
		return;
	if (cp >= CODEPOINT_COUNT || alias >= CODEPOINT_COUNT || alias == 0)
		return;

	int32_t count = font->letter_count;
	font_alloc_one(font);
	// Nothing is returned, so an unchanged letter_count is the sign that no letter was added.
	if (font->letter_count == count)
		return;
	letter_t *l = &font->letter[font->letter_count-1];
	l->codepoint = cp;
	l->alias = alias;
	// This call is given only the font, so the new letter's codepoint has to be set before it.
	add_codepoint_letter_lut_reference(font);
}

void make_font_aliases(const char *path, vector_font_t *font)
{
	size_t size = 0;
	char *text = path ? load_raw_file_dos_conv(path, &size) : NULL;
	if (text == NULL)
		return;
	process_alias_text(text, font);
}

void make_font_aliases_from_struct(fileball_t *bundle, const char *name, vector_font_t *font)
{
	char *text = subfile_text(bundle, name);
	if (text == NULL)
	{
		wrfprintf(stderr, "Subfile \"%s\" not found in make_font_aliases_from_struct()\n", name);
		return;
	}
	process_alias_text(text, font);
}

void make_fallback_font(vector_font_t *font)
{
	for (int i = 0; i < fallback_font_line_count; i++)
		font_block_process_line(fallback_font_lines[i], font);
	// No header follows the last glyph, so it is finished here.
	font_block_finish_letter(font);
}

// Calls one of the three handlers for each directive of an index text
struct index_handlers_t
{
	void (*range)(void *ctx, uint32_t first, uint32_t last, const char *file);
	void (*substitutions)(void *ctx, const char *file);
	void (*cjkdecomp)(void *ctx, const char *file);
};

// Runs the directives in the order of the text and skips lines that start with another word, are
// incomplete or have no handler. The file buffer is reused for the next line, so a handler must
// not keep the pointer.
static void run_index(char *text, const index_handlers_t *h, void *ctx)
{
	int count = 0;
	char **lines = arrayise_text(text, &count);
	if (lines == NULL)
		return;

	char file[PATH_BUF];
	for (int i = 0; i < count; i++)
	{
		unsigned int first, last;
		if (first_word_is(lines[i], "range"))
		{
			// A line such as: range 20 7E "latin.txt" has to yield all three values. The 4095
			// matches the size of file less its terminator.
			if (sscanf(lines[i], "range %X %X \"%4095[^\"]\"", &first, &last, file) == 3 && h->range)
				h->range(ctx, first, last, file);
		}
		else if (first_word_is(lines[i], "substitutions"))
		{
			if (sscanf(lines[i], "substitutions \"%4095[^\"]\"", file) == 1 && h->substitutions)
				h->substitutions(ctx, file);
		}
		else if (first_word_is(lines[i], "cjkdecomp"))
		{
			if (sscanf(lines[i], "cjkdecomp \"%4095[^\"]\"", file) == 1 && h->cjkdecomp)
				h->cjkdecomp(ctx, file);
		}
	}
	free_2d((void **) lines, 1);
}

struct bundle_ctx_t { fileball_t *bundle; vector_font_t *font; };

// The range is not needed for loading, since each glyph header carries its own codepoint; it
// matters only when saving.
static void bundle_range(void *ctx, uint32_t, uint32_t, const char *file)
{
	bundle_ctx_t *c = (bundle_ctx_t *) ctx;
	make_font_block_from_struct(c->bundle, file, c->font);
}

static void bundle_substitutions(void *ctx, const char *file)
{
	bundle_ctx_t *c = (bundle_ctx_t *) ctx;
	make_font_aliases_from_struct(c->bundle, file, c->font);
}

vector_font_t *make_font_from_fileball(fileball_t *bundle, const char *index_name)
{
	vector_font_t *f = alloc_vector_font();
	char *text = bundle && index_name ? subfile_text(bundle, index_name) : NULL;
	// Callers get a usable font even without an index.
	if (text == NULL)
	{
		make_fallback_font(f);
		return f;
	}

	bundle_ctx_t ctx = {bundle, f};
	index_handlers_t h = {bundle_range, bundle_substitutions, NULL};	// no CJK data in a bundle
	run_index(text, &h, &ctx);
	return f;
}

vector_font_t *make_font_from_zball(const void *data, size_t size)
{
	// z borrows the caller's memory and casts its const away, which is why make_builtin_font
	// passes a heap copy of the compiled-in data.
	buffer_t z = {};
	z.buf = (char *) data;
	z.len = size;
	z.as = size + 1;
	fileball_t bundle = {};
	if (data && size > 0)
		bundle = fileball_extract_z_mem_to_struct(&z);
	vector_font_t *f = make_font_from_fileball(&bundle, "type_index.txt");
	// The texts were copied out by subfile_text, so the bundle can go before the font is returned.
	free_fileball_struct(&bundle);
	return f;
}

vector_font_t *make_builtin_font()
{
	size_t size = builtin_font_zball_size;
	// At least one byte, because malloc(0) may return NULL.
	void *copy = wrmalloc(size > 0 ? size : 1);
	if (size > 0)
		memcpy(copy, builtin_font_zball, size);
	vector_font_t *f = make_font_from_zball(copy, size);
	free(copy);
	return f;
}

void vector_font_load_from_header()
{
	font = make_builtin_font();
}

// Joins an index's folder (with its '/') and a name into out; 0 when it doesn't fit
static int join_index_path(char *out, const char *index_path, const char *name)
{
	// "fonts/index.txt" and "latin.txt" give "fonts/latin.txt": the slash is at 5, so 6 characters
	// of the folder are kept.
	const char *slash = strrchr(index_path, '/');
	int dir_len = slash ? (int) (slash - index_path) + 1 : 0;	// no folder part: the name as it is
	int n = snprintf(out, PATH_BUF, "%.*s%s", dir_len, index_path, name);
	if (n < 0 || n >= PATH_BUF)
	{
		wrfprintf(stderr, "The path of \"%s\" beside \"%s\" is too long\n", name, index_path);
		return 0;
	}
	return 1;
}

struct disk_ctx_t { const char *index_path; vector_font_t *font; };

static void disk_range(void *ctx, uint32_t, uint32_t, const char *file)
{
	disk_ctx_t *c = (disk_ctx_t *) ctx;
	char path[PATH_BUF];
	if (join_index_path(path, c->index_path, file))
		make_font_block(path, c->font);
}

static void disk_substitutions(void *ctx, const char *file)
{
	disk_ctx_t *c = (disk_ctx_t *) ctx;
	char path[PATH_BUF];
	if (join_index_path(path, c->index_path, file))
		make_font_aliases(path, c->font);
}

static void disk_cjkdecomp(void *ctx, const char *file)
{
	disk_ctx_t *c = (disk_ctx_t *) ctx;
	char path[PATH_BUF];
	if (join_index_path(path, c->index_path, file))
		cjkdec_load_data(path, c->font);
}

vector_font_t *make_font(const char *path)
{
	vector_font_t *f = alloc_vector_font();
	size_t size = 0;
	char *text = path ? load_raw_file_dos_conv(path, &size) : NULL;
	if (text == NULL)
	{
		make_fallback_font(f);
		return f;
	}

	disk_ctx_t ctx = {path, f};
	index_handlers_t h = {disk_range, disk_substitutions, disk_cjkdecomp};
	run_index(text, &h, &ctx);
	return f;
}

// Frees the old font before loading, so the caller must replace its pointer with the result. A
// NULL path loads the last path given again, or the fallback glyphs if there was none.
vector_font_t *remake_font(const char *path, vector_font_t *font)
{
	static char *kept_path = NULL;
	if (path && path != kept_path)
	{
		// Copied before the old path is freed, in case path points into it.
		char *copy = make_string_copy(path);
		free(kept_path);
		kept_path = copy;
	}
	free_font(font);
	return make_font(kept_path);
}

// done has one byte per letter and is shared by the blocks of one save, so a letter in overlapping
// ranges is written once. Letters without glyph text, such as aliases, are left out.
void save_font_block(const char *path, vector_font_t *font, uint32_t first, uint32_t last, uint8_t *done)
{
	if (path == NULL || font == NULL || done == NULL)
		return;

	char *tmp = NULL;
	FILE *f = save_file_open(path, "wb", &tmp);
	if (f == NULL)
	{
		wrfprintf(stderr, "Couldn't save font block to file '%s'.\n", path);
		return;
	}

	for (int32_t i = 0; i < font->letter_count; i++)
	{
		letter_t *l = &font->letter[i];
		if (l->codepoint < first || l->codepoint > last || done[i] || l->glyphdata.string == NULL)
			continue;
		done[i] = 1;
		// A control character between quotes would break the header line: those go in hexadecimal
		if (l->codepoint < 128 && l->codepoint >= 0x20 && l->codepoint != 0x7F)
			fprintf(f, "glyph '%c'\n", (char) l->codepoint);
		else
			fprintf(f, "glyph %04X\n", l->codepoint);
		fprint_indent(f, "\t", 1, l->glyphdata.string);
		// The glyph text lost its final newlines when it was finished, so the first one ends its
		// last line and the second makes the empty separator line.
		fprintf(f, "\n\n");
	}

	if (save_file_close(f, path, tmp, 1) == 0)
		wrfprintf(stderr, "Couldn't save font block to file '%s'.\n", path);
}

// A name from an index is written to only inside the index's folder
static int safe_block_name(const char *name)
{
	if (name[0] == '/' || name[0] == 0)
		return 0;
	for (const char *p = name; *p; )
	{
		// Only a whole component of two dots is refused: "../a.txt" fails, "a..b.txt" passes.
		size_t n = strcspn(p, "/\\");
		if (n == 2 && p[0] == '.' && p[1] == '.')
			return 0;
		p += n;
		if (*p)
			p++;
	}
	return 1;
}

struct save_ctx_t { const char *index_path; vector_font_t *font; uint8_t *done; };

static void save_range(void *ctx, uint32_t first, uint32_t last, const char *file)
{
	save_ctx_t *c = (save_ctx_t *) ctx;
	char path[PATH_BUF];
	if (safe_block_name(file) == 0)
	{
		wrfprintf(stderr, "The font index names \"%s\", outside its folder: that block is not saved\n", file);
		return;
	}
	if (join_index_path(path, c->index_path, file))
		save_font_block(path, c->font, first, last, c->done);
}

void save_font(vector_font_t *font, const char *path)
{
	if (font == NULL || path == NULL)
		return;
	size_t size = 0;
	char *text = load_raw_file_dos_conv(path, &size);
	if (text == NULL)
	{
		wrfprintf(stderr, "Couldn't read the font index '%s', nothing saved\n", path);
		return;
	}

	// The extra byte keeps the allocation from being empty for a font without letters.
	save_ctx_t ctx = {path, font, (uint8_t *) wrcalloc(font->letter_count + 1, 1)};
	// Only the range files are rewritten; alias and CJK files stay as they are, and letters
	// outside the listed ranges are not saved.
	index_handlers_t h = {save_range, NULL, NULL};
	run_index(text, &h, &ctx);
	free(ctx.done);
}
