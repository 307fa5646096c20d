// make_builtin_font.cpp: packs the glyph files of tools/vector_font/ into the
// program's built-in font and writes its fallback font.
//
// Writes two generated sources, both committed (the build never runs this):
//   support/vector_type/builtin_font.cpp   the bundle of every .txt file of
//       tools/vector_font/ (the index "type_index.txt" first, then the others by
//       name) in the "fileball 1.0" form that support/fileio/fileball reads,
//       compressed into one zlib stream at level 9: builtin_font_zball and
//       builtin_font_zball_size.
//   support/vector_type/fallback_font.cpp  the glyphs of the small font compiled
//       into the program, copied line by line from the block files:
//       fallback_font_lines and fallback_font_line_count.
//
// Built as the target make_builtin_font; run from the repository root:
//   build/make_builtin_font [ROOT [OUTDIR]]
// ROOT is the repository root (default "."), OUTDIR the folder the two sources
// are written to (default ROOT/support/vector_type; the build's check writes
// them elsewhere and compares them with the committed ones).
//
// The fallback font holds ASCII U+0020..U+0060 but U+005E, U+007C, the degree
// sign, the ballot boxes, the check mark, the n-ary times, the pushpin, the
// private GUI symbols F003A..F003C, F0100, F2612 and the 32 spacers
// U+E010..U+E02F. A fallback glyph that copies a glyph outside that set would
// draw incompletely, so the generator refuses to write one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <dirent.h>
#include <zlib.h>

struct glyph_text_t {
	uint32_t cp;
	std::vector<std::string> lines;	// header first, body lines as written
};

static bool read_file(const std::string &path, std::string *out)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return false;
	char buf[65536];
	size_t n;
	out->clear();
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		out->append(buf, n);
	fclose(f);
	return true;
}

static bool write_file(const std::string &path, const std::string &data)
{
	std::string tmp = path + ".tmp";
	FILE *f = fopen(tmp.c_str(), "wb");
	if (f == NULL) {
		fprintf(stderr, "Can't write %s\n", tmp.c_str());
		return false;
	}
	bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
	ok = (fclose(f) == 0) && ok;
	if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
		fprintf(stderr, "Can't write %s\n", path.c_str());
		remove(tmp.c_str());
		return false;
	}
	return true;
}

static std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(start, end - start);
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		lines.push_back(line);
		start = end + 1;
	}
	return lines;
}

// The codepoint of a block file header line, or -1 when the line isn't one
static int64_t header_codepoint(const std::string &line)
{
	char c;
	unsigned cp;
	if (strncmp(line.c_str(), "glyph", 5) != 0 || (line.size() > 5 && line[5] != ' '))
		return -1;
	if (sscanf(line.c_str(), "glyph '%c'", &c) == 1)
		return (unsigned char) c;
	if (sscanf(line.c_str(), "glyph %X", &cp) == 1)
		return cp;
	return -1;
}

static std::vector<glyph_text_t> parse_block(const std::string &text)
{
	std::vector<glyph_text_t> glyphs;
	for (const std::string &line : split_lines(text)) {
		int64_t cp = header_codepoint(line);
		if (cp >= 0)
			glyphs.push_back({(uint32_t) cp, {line}});
		else if (!glyphs.empty())
			glyphs.back().lines.push_back(line);
	}
	// Trailing empty lines separate glyphs; they belong to none
	for (glyph_text_t &g : glyphs)
		while (g.lines.size() > 1 && g.lines.back().find_first_not_of(" \t") == std::string::npos)
			g.lines.pop_back();
	return glyphs;
}

static bool in_fallback(uint32_t cp)
{
	if (cp >= 0x20 && cp <= 0x60)
		return cp != 0x5E;
	if (cp >= 0xE010 && cp <= 0xE02F)
		return true;
	if (cp >= 0xF003A && cp <= 0xF003C)
		return true;
	static const uint32_t others[] = {0x7C, 0xB0, 0x2610, 0x2611, 0x2714, 0x2A09, 0x1F4CC, 0xF0100, 0xF2612};
	for (uint32_t o : others)
		if (cp == o)
			return true;
	return false;
}

// The codepoint a "copy" line names, or -1
static int64_t copy_target(const std::string &line)
{
	size_t i = line.find_first_not_of(" \t");
	if (i == std::string::npos || line.compare(i, 5, "copy ") != 0)
		return -1;
	const char *s = line.c_str() + i + 5;
	while (*s == ' ' || *s == '\t')
		s++;
	unsigned cp;
	if (s[0] == '\'' && s[1] && s[2] == '\'')
		return (unsigned char) s[1];
	if (sscanf(s, "%X", &cp) == 1)
		return cp;
	return -1;
}

static std::string c_literal(const std::string &s)
{
	std::string out = "\"";
	for (unsigned char c : s) {
		if (c == '"' || c == '\\')
			out += '\\', out += (char) c;
		else if (c == '\t')
			out += "\\t";
		else if (c < 32 || c >= 127) {
			char b[8];
			snprintf(b, sizeof b, "\\%03o", c);
			out += b;
		} else
			out += (char) c;
	}
	return out + "\"";
}

int main(int argc, char **argv)
{
	std::string root = argc > 1 ? argv[1] : ".";
	std::string dir = root + "/tools/vector_font";
	std::string outdir = argc > 2 ? argv[2] : root + "/support/vector_type";

	// The index first, so a reader finds it at once; the rest by name for a stable bundle
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	if (d == NULL) {
		fprintf(stderr, "Can't open %s\n", dir.c_str());
		return 1;
	}
	for (struct dirent *e; (e = readdir(d)) != NULL;) {
		std::string n = e->d_name;
		if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0 && n != "type_index.txt")
			names.push_back(n);
	}
	closedir(d);
	std::sort(names.begin(), names.end());
	names.insert(names.begin(), "type_index.txt");

	std::string ball = "fileball 1.0";
	std::vector<glyph_text_t> all;
	for (const std::string &n : names) {
		std::string data;
		if (!read_file(dir + "/" + n, &data)) {
			fprintf(stderr, "Can't read %s/%s\n", dir.c_str(), n.c_str());
			return 1;
		}
		ball += "\n" + n + "\n" + std::to_string(data.size()) + "\n" + data;
		if (n != "type_index.txt" && n != "substitutions.txt")
			for (glyph_text_t &g : parse_block(data))
				all.push_back(g);
	}

	uLongf zlen = compressBound(ball.size());
	std::vector<unsigned char> z(zlen);
	if (compress2(z.data(), &zlen, (const Bytef *) ball.data(), ball.size(), 9) != Z_OK) {
		fprintf(stderr, "Compression failed\n");
		return 1;
	}

	std::string out = "// Generated by tools/make_builtin_font.cpp from tools/vector_font/: do not edit.\n"
		"// The built-in vector font, a zlib stream of a file bundle.\n"
		"#include \"support/vector_type/builtin_font.h\"\n\n";
	out += "const unsigned char builtin_font_zball[" + std::to_string(zlen) + "] = {\n";
	for (uLongf i = 0; i < zlen; i++) {
		char b[8];
		snprintf(b, sizeof b, "%s%d,", i % 24 == 0 ? "\t" : "", z[i]);
		out += b;
		if (i % 24 == 23 || i + 1 == zlen)
			out += "\n";
	}
	out += "};\nconst size_t builtin_font_zball_size = " + std::to_string(zlen) + ";\n";
	if (!write_file(outdir + "/builtin_font.cpp", out))
		return 1;

	// Fallback font: the last definition of each codepoint wins, as in a loaded font
	std::vector<const glyph_text_t *> fb;
	std::set<uint32_t> have;
	for (size_t i = all.size(); i-- > 0;)
		if (in_fallback(all[i].cp) && have.insert(all[i].cp).second)
			fb.push_back(&all[i]);
	std::sort(fb.begin(), fb.end(), [](const glyph_text_t *a, const glyph_text_t *b) { return a->cp < b->cp; });
	int bad = 0, line_count = 0;
	out = "// Generated by tools/make_builtin_font.cpp from tools/vector_font/: do not edit.\n"
		"// The fallback font's glyphs, in block file form.\n"
		"#include \"support/vector_type/fallback_font.h\"\n\n"
		"const char *const fallback_font_lines[] = {\n";
	for (const glyph_text_t *g : fb) {
		for (const std::string &l : g->lines) {
			int64_t t = copy_target(l);
			if (t >= 0 && !in_fallback((uint32_t) t)) {
				fprintf(stderr, "Fallback glyph %04X copies %04X, which the fallback font lacks\n", g->cp, (unsigned) t);
				bad++;
			}
			out += "\t" + c_literal(l) + ",\n";
			line_count++;
		}
		out += "\t\"\",\n";
		line_count++;
	}
	out += "};\nconst int fallback_font_line_count = sizeof(fallback_font_lines) / sizeof(fallback_font_lines[0]);\n";
	if (bad)
		return 1;
	if (!write_file(outdir + "/fallback_font.cpp", out))
		return 1;
	fprintf(stderr, "%zu files, %zu bytes, %lu compressed; %zu glyphs; fallback %zu glyphs in %d lines\n",
		names.size(), ball.size(), (unsigned long) zlen, all.size(), fb.size(), line_count);
	return 0;
}
