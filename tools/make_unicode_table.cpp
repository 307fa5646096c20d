// make_unicode_table.cpp: writes support/text/unicode_data_table.cpp, the
// built-in Unicode character table, from the Unicode character database.
// The table holds only the codepoints the program draws, plus ranges stored
// as a first and a last record. The output is committed, so the program never
// needs the database; the build compiles the tool (target make_unicode_table)
// and, where the database is installed (Debian package unicode-data), a test
// checks that it still writes the committed file byte for byte. To regenerate:
//	build/make_unicode_table /usr/share/unicode/UnicodeData.txt support/text/unicode_data_table.cpp
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct record_t {
	int cp;
	std::string name;	// empty except for range records
	int category = 255, bidi = 255, decomp_type = 255;
	int decomp[2] = {0, 0};
	int upper = 0, lower = 0;
};

static const char *uccat_name[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps",
	"Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
static const char *bidicat_name[] = {"L", "LRE", "LRO", "R", "AL", "RLE", "RLO", "PDF", "EN", "ES", "ET", "AN", "CS",
	"NSM", "BN", "B", "S", "WS", "ON"};
static const char *decomp_name[] = {"<font>", "<noBreak>", "<initial>", "<medial>", "<final>", "<isolated>",
	"<circle>", "<super>", "<sub>", "<vertical>", "<wide>", "<narrow>", "<small>", "<square>", "<fraction>",
	"<compat>"};

static int find_name(const char **table, int n, const std::string &s)
{
	for (int i = 0; i < n; i++)
		if (s == table[i])
			return i;
	return 255;
}

static std::vector<std::string> split_fields(const std::string &line)
{
	std::vector<std::string> f;
	size_t start = 0;
	for (;;) {
		size_t p = line.find(';', start);
		f.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
		if (p == std::string::npos)
			return f;
		start = p + 1;
	}
}

static record_t parse_line(const std::vector<std::string> &f)
{
	record_t r;
	r.cp = (int) strtol(f[0].c_str(), NULL, 16);
	if (f.size() > 2 && !f[2].empty()) r.category = find_name(uccat_name, 30, f[2]);
	if (f.size() > 4 && !f[4].empty()) r.bidi = find_name(bidicat_name, 19, f[4]);
	if (f.size() > 5 && !f[5].empty()) {
		const std::string &d = f[5];
		size_t gt = d.find('>');
		const char *codes = d.c_str();
		if (gt != std::string::npos) {
			r.decomp_type = find_name(decomp_name, 16, d.substr(0, gt + 1));
			codes = d.c_str() + gt + 1;
		} else
			r.decomp_type = 16;
		unsigned a = 0, b = 0;
		int n = sscanf(codes, " %x %x", &a, &b);
		if (n >= 1) r.decomp[0] = a;
		if (n >= 2) r.decomp[1] = b;
	}
	if (f.size() > 12 && !f[12].empty()) r.upper = (int) strtol(f[12].c_str(), NULL, 16);
	if (f.size() > 13 && !f[13].empty()) r.lower = (int) strtol(f[13].c_str(), NULL, 16);
	return r;
}

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "Usage: %s UnicodeData.txt unicode_data_table.cpp\n", argv[0]);
		return 1;
	}
	FILE *in = fopen(argv[1], "rb");
	if (in == NULL) {
		fprintf(stderr, "UnicodeData.txt file not found.\n");
		return 1;
	}
	std::map<int, record_t> db;
	char line[1024];
	while (fgets(line, sizeof line, in)) {
		std::string s(line);
		while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
			s.pop_back();
		if (s.empty())
			continue;
		record_t r = parse_line(split_fields(s));
		db[r.cp] = r;
	}
	fclose(in);

	// Single codepoints, as closed intervals
	static const int singles[][2] = {
		{0x0000, 0x0377}, {0x037A, 0x037F}, {0x0384, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1},
		{0x03A3, 0x052F}, {0x0531, 0x0556}, {0x0559, 0x055F}, {0x0561, 0x0587}, {0x0589, 0x058A},
		{0x058D, 0x058F}, {0x0591, 0x05C7}, {0x05D0, 0x05EA}, {0x05F0, 0x05F4}, {0x0600, 0x061C},
		{0x061E, 0x06FF}, {0xFE70, 0xFE74}, {0xFE76, 0xFEFC}, {0xFEFF, 0xFEFF}, {0xFF01, 0xFF60},
		{0xFFFD, 0xFFFD}, {0x10900, 0x1091B}, {0x1091F, 0x1091F}, {0x1F612, 0x1F612},
	};
	// Ranges stored as a first and a last record with the same values
	struct range_t { int first, last; const char *name; int category, bidi; };
	static const range_t ranges[] = {
		{0x2000, 0x27BF, "<Symbols>", 21, 18},	// So, ON
		{0x20000, 0x2A6D6, "<CJK Ideograph Extension B>", 4, 0},	// Lo, L
		{0x2A700, 0x2B734, "<CJK Ideograph Extension C>", 4, 0},
		{0x2B740, 0x2B81D, "<CJK Ideograph Extension D>", 4, 0},
		{0x2B820, 0x2CEA1, "<CJK Ideograph Extension E>", 4, 0},
		{0x2CEB0, 0x2EBE0, "<CJK Ideograph Extension F>", 4, 0},
		{0xE0100, 0xE01EF, "<Variation Selector>", 5, 13},	// Mn, NSM
		{0xF0000, 0xFFFFD, "<Plane 15 Private Use>", 28, 0},	// Co, L
		{0x100000, 0x10FFFD, "<Plane 16 Private Use>", 28, 0},
	};

	std::map<int, record_t> out;
	for (auto &iv : singles)
		for (int cp = iv[0]; cp <= iv[1]; cp++) {
			auto it = db.find(cp);
			if (it == db.end()) {
				fprintf(stderr, "U+%04X is missing from %s\n", cp, argv[1]);
				return 1;
			}
			out[cp] = it->second;
			out[cp].name.clear();
		}
	for (auto &rg : ranges) {
		record_t r;
		r.category = rg.category;
		r.bidi = rg.bidi;
		r.cp = rg.first;
		r.name = rg.name;
		out[r.cp] = r;
		r.cp = rg.last;
		r.name = std::string(rg.name, strlen(rg.name) - 1) + ", Last>";
		out[r.cp] = r;
	}

	FILE *f = fopen(argv[2], "wb");
	if (f == NULL) {
		fprintf(stderr, "Can't write %s\n", argv[2]);
		return 1;
	}
	fprintf(f, "// Generated by tools/make_unicode_table.cpp from UnicodeData.txt; do not edit.\n");
	fprintf(f, "// Fields: codepoint, name, category, bidi, decomposition type, decomposition, upper, lower.\n");
	fprintf(f, "#include \"support/text/unicode_data.h\"\n\nconst unicode_data_t unicode_data[] = {\n");
	size_t i = 0;
	for (auto &kv : out) {
		const record_t &r = kv.second;
		fprintf(f, "{ 0x%04X, ", r.cp);
		if (r.name.empty())
			fprintf(f, "NULL, ");
		else
			fprintf(f, "\"%s\", ", r.name.c_str());
		fprintf(f, "%d, %d, %d, ", r.category, r.bidi, r.decomp_type);
		auto hex = [&](int v, const char *end) {
			if (v) fprintf(f, "0x%04X%s", v, end);
			else fprintf(f, "0%s", end);
		};
		fprintf(f, "{ ");
		hex(r.decomp[0], ", ");
		hex(r.decomp[1], " }, ");
		hex(r.upper, ", ");
		hex(r.lower, " }");
		fprintf(f, "%s\n", ++i < out.size() ? "," : "");
	}
	fprintf(f, "};\n\nconst int unicode_data_count = %zu;\n", out.size());
	fclose(f);
	fprintf(stderr, "%zu records written to %s\n", out.size(), argv[2]);
	return 0;
}
