// font_preview.cpp: draws glyphs of the vector font files in tools/vector_font/
// on a sheet, to look at them while designing. Each cell shows one glyph at 8
// pixels per glyph unit with its codepoint, the baseline, x-height and cap
// height (light blue) and the glyph's horizontal bounds (red ticks).
//
// The files are read line by line by the font loader itself, and the glyphs
// parsed by the program's glyph parser.
//
// Built against the support library as the target font_preview; run from the
// repository root:
//   build/font_preview [-s pixels_per_unit] [-b] [-t "sample text"] out.png tools/vector_font/basic_latin.txt [more block files]
//   build/font_preview [-s pixels_per_unit] [-b] -i tools/vector_font/type_index.txt out.png
// With -b each shown glyph's bounds are listed on stdout, to place the parts
// of a ligature or a mark by numbers.
// With -i the sheet shows every block file the index names, in its order,
// each block starting a row labelled with its file name; the substitutions
// are loaded too. The program then fails when a block holds no glyph or a
// glyph builds no object, so a run checks that every block renders.
// With -t the sheet ends with the sample text set as the program sets it: each
// letter's left bound at the pen, the pen advancing by the width plus 1.5
// (lowercase letters without a glyph as three-quarter capitals). A file named
// "...substitutions.txt" is read as a substitutions file.
// A glyph that looks right here looks right in the program. Copies between
// files resolve when the files are named together; a file named with a
// leading '@' is loaded for its glyphs to be copied but not shown.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>
#include "support/vector_type/vector_font.h"
#include "support/vector_type/font_files.h"

static int columns = 12, cell_w = 112, cell_h = 128;
static double unit = 8.;		// pixels per glyph unit, -s to change
static bool print_bounds = false;	// -b: list each shown glyph's bounds on stdout

struct sheet_t {
	int w, h;
	std::vector<float> rgb;
};

static void blend_pixel(sheet_t *s, int x, int y, float a, const float col[3])
{
	if (x < 0 || y < 0 || x >= s->w || y >= s->h || a <= 0.f)
		return;
	float *p = &s->rgb[(y * s->w + x) * 3];
	for (int c = 0; c < 3; c++)
		p[c] += (col[c] - p[c]) * std::min(a, 1.f);
}

// Antialiased line of the given half-width, from the distance of each pixel to the segment
static void draw_segment(sheet_t *s, double x0, double y0, double x1, double y1, double r, const float col[3])
{
	// The pixel range is clamped to the sheet before it becomes an int: a
	// glyph with wild bounds or points must not overflow the conversion
	auto clamp = [](double v, int hi) { return (int) std::max(-1., std::min(v, (double) hi)); };
	int xa = clamp(floor(std::min(x0, x1) - r - 1), s->w), xb = clamp(ceil(std::max(x0, x1) + r + 1), s->w);
	int ya = clamp(floor(std::min(y0, y1) - r - 1), s->h), yb = clamp(ceil(std::max(y0, y1) + r + 1), s->h);
	if (!(xa <= xb && ya <= yb))
		return;
	double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
	for (int y = ya; y <= yb; y++)
		for (int x = xa; x <= xb; x++) {
			double t = len2 > 0. ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0.;
			t = t < 0. ? 0. : t > 1. ? 1. : t;
			double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
			double d = sqrt(ex * ex + ey * ey);
			blend_pixel(s, x, y, (float) (r + 0.5 - d), col);
		}
}

static void draw_label(sheet_t *s, int x, int y, const char *text)
{
	static char vbuf[40000];
	int quads = stb_easy_font_print(0, 0, (char *) text, NULL, vbuf, sizeof vbuf);
	const float grey[3] = {0.35f, 0.35f, 0.35f};
	for (int q = 0; q < quads; q++) {
		float *v = (float *) (vbuf + q * 64);	// 4 vertices of x, y, z and a colour word
		for (int py = (int) v[1]; py < (int) v[9]; py++)
			for (int px = (int) v[0]; px < (int) v[4]; px++)
				blend_pixel(s, x + px, y + py, 1.f, grey);
	}
}

static bool read_text(const char *path, std::string *out)
{
	FILE *f = fopen(path, "rb");
	if (f == NULL)
		return false;
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		out->append(buf, n);
	fclose(f);
	return true;
}

struct block_start_t {
	size_t first;	// index in the glyph order of the block's first glyph
	std::string name;	// the block file's name, without its folder
};

// The block files and the substitutions file an index names, with the index's folder
static bool index_files(const char *index, std::vector<std::string> *out)
{
	std::string data;
	if (!read_text(index, &data)) {
		fprintf(stderr, "Can't read %s\n", index);
		return false;
	}
	const char *slash = strrchr(index, '/');
	std::string dir = slash ? std::string(index, slash - index + 1) : "";
	std::string subs;
	for (size_t pos = 0; pos < data.size();) {
		size_t end = data.find('\n', pos);
		if (end == std::string::npos)
			end = data.size();
		std::string line = data.substr(pos, end - pos);
		pos = end + 1;
		unsigned first, last;
		char name[256];
		if (sscanf(line.c_str(), "range %X %X \"%255[^\"]\"", &first, &last, name) == 3)
			out->push_back(dir + name);
		else if (sscanf(line.c_str(), "substitutions \"%255[^\"]\"", name) == 1)
			subs = dir + name;
	}
	if (!subs.empty())
		out->push_back(subs);
	if (out->empty())
		fprintf(stderr, "%s names no block file\n", index);
	return !out->empty();
}

int main(int argc, char **argv)
{
	if (argc > 2 && strcmp(argv[1], "-s") == 0) {
		unit = std::max(2., atof(argv[2]));
		cell_w = (int) (14 * unit);
		cell_h = (int) (16 * unit);
		columns = std::max(1, (int) (1344 / cell_w));
		argv += 2;
		argc -= 2;
	}
	if (argc > 1 && strcmp(argv[1], "-b") == 0) {
		print_bounds = true;
		argv += 1;
		argc -= 1;
	}
	const char *sample = NULL;
	if (argc > 2 && strcmp(argv[1], "-t") == 0) {
		sample = argv[2];
		argv += 2;
		argc -= 2;
	}
	std::vector<std::string> from_index;	// with -i: the files the index names, substitutions last
	if (argc > 2 && strcmp(argv[1], "-i") == 0) {
		if (!index_files(argv[2], &from_index))
			return 1;
		argv += 2;
		argc -= 2;
	}
	if (argc < 2 || (argc < 3 && from_index.empty())) {
		fprintf(stderr, "Usage: %s [-s pixels_per_unit] [-b] [-t text] out.png block.txt [block.txt ...]\n"
			"       %s [-s pixels_per_unit] [-b] -i type_index.txt out.png\n", argv[0], argv[0]);
		return 1;
	}
	std::vector<std::string> files;
	for (int i = 2; i < argc; i++)
		files.push_back(argv[i]);
	files.insert(files.end(), from_index.begin(), from_index.end());
	vector_font_t *font = alloc_vector_font();
	std::vector<uint32_t> order;	// the glyphs of the named files, in file order
	std::vector<block_start_t> blocks;	// where each shown file's glyphs begin in order
	int failed = 0;
	for (const std::string &file : files) {
		const char *name = file.c_str();
		std::string data;
		bool shown = name[0] != '@';
		size_t len = strlen(name);
		bool aliases = len >= 17 && strcmp(name + len - 17, "substitutions.txt") == 0;
		if (!read_text(name + (shown ? 0 : 1), &data)) {
			fprintf(stderr, "Can't read %s\n", name);
			return 1;
		}
		size_t first = order.size();
		size_t pos = 0;
		while (pos < data.size()) {
			size_t end = data.find('\n', pos);
			if (end == std::string::npos)
				end = data.size();
			std::string line = data.substr(pos, end - pos);
			pos = end + 1;
			int before = font->letter_count;
			if (aliases) {
				make_font_aliases_line(line.c_str(), font);
				continue;
			}
			font_block_process_line(line.c_str(), font);
			if (shown && font->letter_count > before)
				order.push_back(font->letter[font->letter_count - 1].codepoint);
		}
		font_block_finish_letter(font);
		if (shown && !aliases) {
			const char *base = strrchr(name, '/');
			blocks.push_back({first, base ? base + 1 : name});
			if (order.size() == first && !from_index.empty()) {
				fprintf(stderr, "Block %s holds no glyph\n", name);
				failed = 1;
			}
		}
	}
	// Each block starts a row: the cell of every glyph
	std::vector<int> cell(order.size());
	int next = 0;
	for (size_t b = 0; b < blocks.size(); b++) {
		size_t end = b + 1 < blocks.size() ? blocks[b + 1].first : order.size();
		if (next % columns)
			next += columns - next % columns;
		for (size_t i = blocks[b].first; i < end; i++)
			cell[i] = next++;
	}

	sheet_t s;
	int rows = (next + columns - 1) / columns;
	s.w = cell_w * columns;
	s.h = cell_h * std::max(rows, 1) + (sample ? cell_h : 0);
	s.rgb.assign((size_t) s.w * s.h * 3, 1.f);
	const float guide[3] = {0.75f, 0.85f, 1.f}, black[3] = {0.f, 0.f, 0.f}, red[3] = {0.9f, 0.1f, 0.1f};
	for (size_t i = 0; i < order.size(); i++) {
		int cx = cell[i] % columns * cell_w, cy = cell[i] / columns * cell_h;
		double ox = cx + cell_w / 2., base = cy + 16 + 8.5 * unit;
		for (double gy : {0., 4., 6.})
			draw_segment(&s, cx + 4, base - gy * unit, cx + cell_w - 4, base - gy * unit, 0.3, guide);
		int32_t index = get_letter_index(font, order[i]);
		process_one_glyph(font, index);
		letter_t *l = get_letter(font, order[i]);
		char label[64];
		snprintf(label, sizeof label, "%04X w %.2f", order[i], l ? l->width : 0.);
		draw_label(&s, cx + 4, cy + 3, label);
		if (print_bounds && l)
			printf("%04X bl %g br %g bb %g bt %g\n", order[i], l->bl, l->br, l->bb, l->bt);
		for (const block_start_t &b : blocks)
			if (b.first == i && !from_index.empty())
				draw_label(&s, cx + 4, cy + 13, b.name.c_str());
		if (l == NULL || l->obj == NULL) {
			fprintf(stderr, "Glyph %04X builds no object\n", order[i]);
			failed = 1;
			continue;
		}
		for (double bx : {l->bl, l->br})
			draw_segment(&s, ox + bx * unit, base + 4, ox + bx * unit, base + 10, 0.4, red);
		for (int k = 0; k < l->obj->count; k++) {
			seg_t *g = &l->obj->seg[k];
			if (g->intensity > 0.)
				draw_segment(&s, ox + g->p1.x * unit, base - g->p1.y * unit, ox + g->p2.x * unit, base - g->p2.y * unit, 0.9, black);
		}
	}
	if (sample) {
		double pen = 8, base = rows * cell_h + 16 + 8.5 * unit;
		for (double gy : {0., 4., 6.})
			draw_segment(&s, 4, base - gy * unit, s.w - 4, base - gy * unit, 0.3, guide);
		for (const unsigned char *p = (const unsigned char *) sample; *p;) {
			uint32_t cp = *p++;
			if (cp >= 0xC0) {	// UTF-8 lead byte: as many continuation bytes as leading ones after the first
				int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : 1;
				cp &= 0x3F >> more;
				for (; more > 0 && (*p & 0xC0) == 0x80; more--)
					cp = cp << 6 | (*p++ & 0x3F);
			}
			int small_caps = 0;
			letter_t *l = get_dominant_letter(font, cp, &small_caps);
			if (l == NULL || l->obj == NULL)
				continue;
			double k = small_caps ? 0.75 : 1.;
			for (int n = 0; n < l->obj->count; n++) {
				seg_t *g = &l->obj->seg[n];
				draw_segment(&s, pen + (g->p1.x - l->bl) * k * unit, base - g->p1.y * k * unit,
					pen + (g->p2.x - l->bl) * k * unit, base - g->p2.y * k * unit, 0.9, black);
			}
			pen += (l->width * k + 1.5) * unit;
		}
	}
	std::vector<unsigned char> px(s.rgb.size());
	for (size_t k = 0; k < px.size(); k++)
		px[k] = (unsigned char) lrint(255. * pow(std::min(std::max(s.rgb[k], 0.f), 1.f), 1. / 2.2));
	int ok = stbi_write_png(argv[1], s.w, s.h, 3, px.data(), s.w * 3);
	free_font(font);
	if (!ok)
		fprintf(stderr, "Can't write %s\n", argv[1]);
	return ok && !failed ? 0 : 1;
}
