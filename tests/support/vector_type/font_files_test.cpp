/*
 * Checks how a vector font is read from an index and its subfiles, on disk or in a compressed
 * bundle, and how it is written back. The disk tests create an index, glyph blocks and
 * substitutions in a temporary folder, load them and inspect the letters; the bundle tests pack
 * the same texts in memory. The saving test edits a loaded font, saves it over its own files, then
 * compares the files' text and a reloaded font. The font under test is kept in the fixture's f, so
 * a test that replaces it frees the previous one first or hands it to remake_font.
 */
#include "tests/support/vector_type/font_fixture.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <zlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include "support/vector_type/builtin_font.h"

// A file that can't be opened reads as "<missing>", which keeps it distinct from an empty file.
static std::string read_file(const std::string &path)
{
	std::string out;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return "<missing>";
	char buf[4096];
	for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
		out.append(buf, n);
	fclose(f);
	return out;
}

// A failed ASSERT leaves only this helper, so the calling test carries on with its next statement.
static void write_file(const std::string &path, const std::string &data)
{
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_TRUE(f != NULL) << path;
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
}

// A compressed bundle of (name, content) pairs
static std::string make_zball(const std::vector<std::pair<std::string, std::string>> &files)
{
	// Each entry starts with its own newline and gives the size in bytes, so contents may hold
	// newlines themselves: ("a.txt", "hi") becomes "fileball 1.0\na.txt\n2\nhi".
	std::string raw = "fileball 1.0";
	for (auto &f : files)
		raw += "\n" + f.first + "\n" + std::to_string(f.second.size()) + "\n" + f.second;
	// compressBound gives the worst-case size; compress2 then sets zlen to the length really used,
	// and the resize cuts off the unused tail.
	uLongf zlen = compressBound(raw.size());
	std::string z(zlen, '\0');
	compress2((Bytef *) &z[0], &zlen, (const Bytef *) raw.data(), raw.size(), 9);
	z.resize(zlen);
	return z;
}

struct FontFiles : FontFixture
{
	std::string dir;
	void SetUp() override
	{
		// mkdtemp replaces the X's in place, so the template has to be a writable array.
		char tmpl[] = "/tmp/font_files_test_XXXXXX";
		ASSERT_TRUE(mkdtemp(tmpl) != NULL);
		dir = tmpl;
	}
	void TearDown() override
	{
		FontFixture::TearDown();
		std::string cmd = "rm -rf '" + dir + "'";
		(void) !system(cmd.c_str());
	}
	std::string at(const char *name) { return dir + "/" + name; }
};

// Two glyphs with CR LF endings, mixed indentation and extra blank lines, to exercise the clean-up
// done while loading.
static const char *blocks_latin =
	"this line before the first header is ignored\r\n"
	"glyph 'A'\r\n\tp1 -2 0\r\n\tp2 0 6\r\n\tp3 2 0\r\n\tlines p1 to p3\r\n\r\n"
	"glyph 'B'\r\n    p1 0 0\r\n\t\tp2 0 6\r\n\tlines p1 p2\r\n\r\n\r\n";
// Three glyphs: one has bounds but no lines, and the last ends without a blank line after it.
static const char *blocks_other =
	"glyph 2190\n\tp1 0 0\n\tp2 4 0\n\tlines p1 p2\n\n"
	"glyph 2200\n\tbounds 0 3\n\n"
	"glyph 10FFFD\n\tp1 0 0\n\tp2 1 1\n\tlines p1 p2\n";
// Two valid substitutions among a comment, a blank line and a line that must be skipped.
static const char *aliases = "// Greek\n0391 = 'A'\n\n2126 = 03A9\nnot a substitution\n";

TEST_F(FontFiles, FontsFromFilesOnDisk)
{
	write_file(at("index.txt"), "// a test font\r\nrange 0020 007F \"latin.txt\"\r\nrange 0080 10FFFF \"other.txt\"\r\n"
		"substitutions \"subs.txt\"\r\nrange 0 10 \"missing.txt\"\r\n");
	write_file(at("latin.txt"), blocks_latin);
	write_file(at("other.txt"), blocks_other);
	write_file(at("subs.txt"), aliases);

	f = make_font(at("index.txt").c_str());
	ASSERT_TRUE(f != NULL);
	// Two letters from latin.txt, three from other.txt and two substitutions; the missing subfile
	// adds none.
	EXPECT_EQ(f->letter_count, 7);
	// CR LF read as LF, leading whitespace removed, trailing newlines dropped and the storage shrunk
	EXPECT_STREQ(get_letter_glyphdata(f, 'B'), "p1 0 0\np2 0 6\nlines p1 p2");
	EXPECT_EQ(get_letter(f, 'B')->glyphdata.alloc, strlen("p1 0 0\np2 0 6\nlines p1 p2") + 1);
	EXPECT_STREQ(get_letter_glyphdata(f, 0x10FFFD), "p1 0 0\np2 1 1\nlines p1 p2");
	// Substitutions: letters without text whose alias draws instead
	letter_t *alpha = get_letter(f, 0x391);
	ASSERT_TRUE(alpha != NULL);
	EXPECT_EQ(alpha->alias, 'A');
	EXPECT_EQ(alpha->glyphdata.string, nullptr);
	// The alias is stored even though the font has no letter 03A9.
	EXPECT_EQ(get_letter(f, 0x2126)->alias, 0x3A9);
	int small_caps = 0;
	letter_t *l = get_dominant_letter(f, 0x391, &small_caps);
	ASSERT_TRUE(l != NULL);
	EXPECT_EQ(l->codepoint, (uint32_t) 'A');
	// "p1 to p3" joins three points, which makes two segments.
	EXPECT_EQ(l->obj->count, 2);

	// An unreadable index gives the fallback font: capitals only, lowercase as small capitals
	free_font(f);
	f = make_font(at("no_index.txt").c_str());
	ASSERT_TRUE(f != NULL);
	EXPECT_GT(f->letter_count, 0);
	EXPECT_GE(get_letter_index(f, 'A'), 0);
	EXPECT_EQ(get_letter_index(f, 'a'), -1);
	small_caps = 0;
	l = get_dominant_letter(f, 'a', &small_caps);
	ASSERT_TRUE(l != NULL);
	EXPECT_EQ(l->codepoint, (uint32_t) 'A');
	EXPECT_EQ(small_caps, 1);

	// remake_font keeps the path it was given last
	f = remake_font(at("index.txt").c_str(), f);
	EXPECT_EQ(f->letter_count, 7);
	f = remake_font(NULL, f);
	EXPECT_EQ(f->letter_count, 7);
}

TEST_F(FontFiles, FontsFromBundles)
{
	std::string z = make_zball({{"type_index.txt", "range 0020 007F \"latin.txt\"\nsubstitutions \"subs.txt\"\ncjkdecomp \"cjk/x.txt\"\n"},
		{"latin.txt", blocks_latin}, {"subs.txt", aliases}});
	f = make_font_from_zball(z.data(), z.size());
	ASSERT_TRUE(f != NULL);
	// Two glyphs and two substitutions.
	EXPECT_EQ(f->letter_count, 4);
	EXPECT_EQ(get_letter(f, 0x391)->alias, 'A');
	EXPECT_EQ(f->cjkdec_lut, nullptr);	// not from a bundle
	EXPECT_EQ(get_letter_obj(f, 'A'), nullptr);	// built on first use only

	// Missing subfiles are named; a bundle without its index, an empty or broken one, gives the fallback font
	z = make_zball({{"type_index.txt", "range 0020 007F \"nowhere.txt\"\nsubstitutions \"nosubs.txt\"\n"}});
	testing::internal::CaptureStderr();
	free_font(f);
	f = make_font_from_zball(z.data(), z.size());
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Subfile \"nowhere.txt\" not found in make_font_block_from_struct()"), std::string::npos);
	EXPECT_NE(err.find("Subfile \"nosubs.txt\" not found in make_font_aliases_from_struct()"), std::string::npos);
	// An index that was found but whose subfiles are all missing gives an empty font, not the
	// fallback.
	EXPECT_EQ(f->letter_count, 0);

	vector_font_t *fallback = make_font_from_zball(NULL, 0);
	// Half of a compressed stream can't be unpacked in full.
	std::string broken = z.substr(0, z.size() / 2);
	testing::internal::CaptureStderr();
	vector_font_t *from_broken = make_font_from_zball(broken.data(), broken.size());
	testing::internal::GetCapturedStderr();
	z = make_zball({{"other.txt", blocks_other}});
	vector_font_t *no_index = make_font_from_zball(z.data(), z.size());
	// Read before the loop, since the loop's first pass frees fallback.
	int32_t fallback_count = fallback->letter_count;
	for (vector_font_t *g : {fallback, from_broken, no_index})
	{
		ASSERT_TRUE(g != NULL);
		EXPECT_GE(get_letter_index(g, 'A'), 0);
		EXPECT_EQ(get_letter_index(g, 'a'), -1);
		// other.txt defines 2190, so its absence shows that a bundle without an index has none of
		// its blocks loaded.
		EXPECT_EQ(get_letter_index(g, 0x2190), -1);
		EXPECT_EQ(g->letter_count, fallback_count);
		free_font(g);
	}

	// The program's own font
	vector_font_t *before = font;
	vector_font_load_from_header();
	ASSERT_TRUE(font != NULL);
	int32_t a = get_letter_index(font, 'A');
	ASSERT_GE(a, 0);
	EXPECT_EQ(font->letter[a].obj, nullptr);
	int small_caps = 0;
	EXPECT_TRUE(get_dominant_letter(font, 'A', &small_caps)->obj != NULL);
	free_font(font);
	font = before;
}

TEST_F(FontFiles, SavingWritesEachGlyphOnce)
{
	// The ranges overlap on purpose: 2190 lies in the second, third and last, and must be saved in
	// the second only. arrows.txt and rest.txt don't exist yet; saving creates them.
	write_file(at("index.txt"), "range 0000 007F \"latin.txt\"\nrange 2190 21FF \"arrows.txt\"\n"
		"range 2000 2FFF \"2xxx.txt\"\nsubstitutions \"subs.txt\"\nrange 0000 10FFFF \"rest.txt\"\n");
	write_file(at("latin.txt"), blocks_latin);
	write_file(at("2xxx.txt"), blocks_other);
	write_file(at("subs.txt"), aliases);
	f = make_font(at("index.txt").c_str());
	// 10FFFD counts too, although 2xxx.txt is listed for 2000 to 2FFF: loading takes a block's
	// glyphs whatever the range, while saving sorts them by it.
	ASSERT_EQ(f->letter_count, 7);

	// A text emptied by editing is still a text
	letter_t *b = get_letter(f, 'B');
	// The string becomes empty but stays non-null, so B is still written, as a header with an
	// empty line.
	b->glyphdata.string[0] = 0;
	// The lines carry no codepoint, so they must come between creating their letter and finishing
	// it.
	font_create_letter(f, 0x4E00);
	font_block_process_line("p1 0 0", f);
	font_block_process_line("p2 0 1", f);
	font_block_finish_letter(f);
	font_create_letter(f, '\n');	// a control character is saved in hexadecimal, so it loads back
	font_block_process_line("bounds 0 1", f);
	font_block_finish_letter(f);

	save_font(f, at("index.txt").c_str());
	// 000A follows B because letters are written in array order and it was added last.
	EXPECT_EQ(read_file(at("latin.txt")),
		"glyph 'A'\n\tp1 -2 0\n\tp2 0 6\n\tp3 2 0\n\tlines p1 to p3\n\n"
		"glyph 'B'\n\t\n\nglyph 000A\n\tbounds 0 1\n\n");
	EXPECT_EQ(read_file(at("arrows.txt")), "glyph 2190\n\tp1 0 0\n\tp2 4 0\n\tlines p1 p2\n\n");	// the first range that holds it
	EXPECT_EQ(read_file(at("2xxx.txt")), "glyph 2200\n\tbounds 0 3\n\n");
	// The range also covers 0391 and 2126, but these have only an alias and no text, so they are
	// left out.
	EXPECT_EQ(read_file(at("rest.txt")), "glyph 10FFFD\n\tp1 0 0\n\tp2 1 1\n\tlines p1 p2\n\nglyph 4E00\n\tp1 0 0\n\tp2 0 1\n\n");	// in array order
	EXPECT_EQ(read_file(at("subs.txt")), aliases);	// substitutions are never written

	// What was saved loads back the same
	vector_font_t *again = make_font(at("index.txt").c_str());
	// Nine letters on both sides: the seven loaded at first and the two added.
	ASSERT_EQ(again->letter_count, f->letter_count);
	for (uint32_t cp : {(uint32_t) 'A', (uint32_t) 'B', 0x0Au, 0x2190u, 0x2200u, 0x4E00u, 0x10FFFDu})
		EXPECT_STREQ(get_letter_glyphdata(again, cp), get_letter_glyphdata(f, cp)) << std::hex << cp;
	free_font(again);

	// An unreadable index writes nothing; a name leading outside the folder is not written to
	testing::internal::CaptureStderr();
	save_font(f, at("no_index.txt").c_str());
	mkdir(at("sub").c_str(), 0700);
	// From inside sub, this name would lead to escaped.txt in the test's own folder, where the
	// check below looks for it.
	write_file(at("sub/index.txt"), "range 0000 10FFFF \"../escaped.txt\"\n");
	save_font(f, at("sub/index.txt").c_str());
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(read_file(at("escaped.txt")), "<missing>");
	EXPECT_NE(err.find("../escaped.txt"), std::string::npos);

	// A block that can't be created says so
	write_file(at("plain"), "a file, not a folder");
	uint8_t done[16] = {};
	testing::internal::CaptureStderr();
	save_font_block(at("plain/x.txt").c_str(), f, 0, 0x10FFFF, done);
	err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Couldn't save font block to file '" + at("plain/x.txt") + "'."), std::string::npos);
}
