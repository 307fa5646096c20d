// c_literals.h: reads C string literals back as a compiler would, for tests
// of the code that writes them out (support/text/format, support/fileio/text_files).
//
//	EXPECT_EQ(parse_c_literals(header_text), original_bytes);
#pragma once
#include <string>

// Reads back C string literals as a compiler would: adjacent literals join, and
// each array element (a literal closed by a comma) is one line of the text
inline std::string parse_c_literals(const std::string &src)
{
	std::string out;
	bool in = false;
	for (size_t i = 0; i < src.size(); i++) {
		char c = src[i];
		if (!in) {
			if (c == '"') in = true;
			if (c == ',') out += '\n';
			continue;
		}
		if (c == '"') { in = false; continue; }
		if (c != '\\') { out += c; continue; }
		char e = src[++i];
		if (e >= '0' && e <= '7') {
			int v = 0, n = 0;
			while (n < 3 && src[i] >= '0' && src[i] <= '7')
				v = v * 8 + (src[i++] - '0'), n++;
			i--;
			out += (char) v;
		} else if (e == 'n') out += '\n';
		else if (e == 't') out += '\t';
		else out += e;	// \" \\ \?
	}
	return out;
}
