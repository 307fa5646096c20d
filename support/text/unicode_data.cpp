// unicode_data.cpp: the codepoint index over the built-in table, the name
// tables, and the loader and table writer for UnicodeData.txt files.
#include "support/text/unicode_data.h"
#include "support/general/wrappers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// NULL until init_unicode_data() has run. After that it has one entry per codepoint up to
// 0x10FFFF, each an index into unicode_data, so code that reads it directly, as
// find_len_bidi_section() does, must call init first.
int16_t *codepoint_lut = NULL;

// The position of a name here is the number stored in a record's category, since find_in_table()
// returns positions. Reordering the names would change the meaning of numbers already stored in a
// table.
const char *const uccat_name[uccat_count] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd",
	"Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};

const char *const bidicat_name[bidi_count] = {"L", "LRE", "LRO", "R", "AL", "RLE", "RLO", "PDF", "EN", "ES", "ET", "AN",
	"CS", "NSM", "BN", "B", "S", "WS", "ON"};

// The tags stand at their decomposition type numbers, so "<initial>" at 2 agrees with
// arabic_form_initial. The last name is not a tag found in the data, which is why the loader
// searches only the entries before it.
const char *const decomp_name[decomp_count] = {"<font>", "<noBreak>", "<initial>", "<medial>", "<final>", "<isolated>",
	"<circle>", "<super>", "<sub>", "<vertical>", "<wide>", "<narrow>", "<small>", "<square>", "<fraction>",
	"<compat>", "canonical"};

const char *const uccat_desc[uccat_count] = {"Letter, uppercase", "Letter, lowercase", "Letter, titlecase",
	"Letter, modifier", "Letter, other", "Mark, nonspacing", "Mark, spacing combining", "Mark, enclosing",
	"Number, decimal digit", "Number, letter", "Number, other", "Punctuation, connector", "Punctuation, dash",
	"Punctuation, open", "Punctuation, close", "Punctuation, initial quote", "Punctuation, final quote",
	"Punctuation, other", "Symbol, math", "Symbol, currency", "Symbol, modifier", "Symbol, other",
	"Separator, space", "Separator, line", "Separator, paragraph", "Other, control", "Other, format",
	"Other, surrogate", "Other, private use", "Other, not assigned"};

const char *const bidicat_desc[bidi_count] = {"Left-to-right", "Left-to-right embedding", "Left-to-right override",
	"Right-to-left", "Right-to-left Arabic", "Right-to-left embedding", "Right-to-left override",
	"Pop directional format", "European number", "European number separator", "European number terminator",
	"Arabic number", "Common number separator", "Nonspacing mark", "Boundary neutral", "Paragraph separator",
	"Segment separator", "Whitespace", "Other neutral"};

const char *const decomp_desc[decomp_count] = {"Font variant", "No-break version", "Initial presentation form",
	"Medial presentation form", "Final presentation form", "Isolated presentation form", "Encircled form",
	"Superscript form", "Subscript form", "Vertical layout form", "Wide compatibility form",
	"Narrow compatibility form", "Small variant form", "Square compatibility form", "Vulgar fraction form",
	"Compatibility", "Canonical"};

// Fills the index entries strictly between the codepoints a and b with the
// record index first: a range's inner codepoints read its first record.
static void fill_range(int16_t *lut, int32_t a, int32_t b, int first)
{
	// With a at -1 the loop starts at codepoint 0, and with b at 0x110000 it ends at 0x10FFFF, so
	// out-of-range bounds can't write outside the index.
	if (a < -1) a = -1;
	if (b > 0x110000) b = 0x110000;
	for (int32_t c = a + 1; c < b; c++)
		lut[c] = first;
}

static void build_codepoint_lut()
{
	int16_t *lut = (int16_t *) wrcalloc(0x110000, sizeof(int16_t));
	for (int i = 0; i < unicode_data_count; i++) {
		const unicode_data_t *r = &unicode_data[i];
		if (r->codepoint < 0 || r->codepoint > 0x10FFFF)
			continue;
		// For a range whose first record i-1 is 0x4E00 and whose last record i is 0x9FFF, both
		// ends keep their own index and 0x4E01..0x9FFE get i-1.
		lut[r->codepoint] = i;
		if (i > 0 && r->name && strstr(r->name, "Last"))
			fill_range(lut, unicode_data[i-1].codepoint, r->codepoint, i - 1);
	}
	codepoint_lut = lut;
}

void init_unicode_data()
{
	// Text may be measured from several threads (the redraw thread and the
	// main loop), so the index is published once, fully built.
	static std::once_flag once;
	// A thread arriving during the build waits here until it is finished, so on return
	// codepoint_lut can be read without a lock.
	std::call_once(once, build_codepoint_lut);
}

unicode_data_t get_unicode_data(uint32_t cp)
{
	init_unicode_data();
	// Values past the end of Unicode, including a negative codepoint converted to unsigned, read
	// the record of 0x10FFFF instead of running off the index.
	if (cp > 0x10FFFF)
		cp = 0x10FFFF;
	return unicode_data[codepoint_lut[cp]];
}

const char *get_ucd_cat(int type, int index)
{
	if (index < 0)
		return "-";
	// Type selects the table: 1 category, 2 bidi class, 3 decomposition. The 255 that the loader
	// stores for an unknown name is past the end of each table and so comes out as "?".
	switch (type) {
		case 1: return index < uccat_count ? uccat_desc[index] : "?";
		case 2: return index < bidi_count ? bidicat_desc[index] : "?";
		case 3: return index < decomp_count ? decomp_desc[index] : "?";
	}
	return "?";
}

// Index of s in a name table, 255 when absent or empty
static uint8_t find_in_table(const char *const *table, int n, const char *s)
{
	if (s[0] == '\0')
		return 255;
	for (int i = 0; i < n; i++)
		if (strcmp(table[i], s) == 0)
			return i;
	return 255;
}

// Copies ';'-separated field n of line into out (size outsize); 0 when the line has fewer fields
static int get_field(const char *line, int n, char *out, size_t outsize)
{
	// Each pass moves p just behind the next semicolon. For field 2 of "0041;LATIN CAPITAL LETTER
	// A;Lu;0;L" two semicolons are passed and the copy stops at the third, giving "Lu".
	const char *p = line;
	for (int i = 0; i < n; i++) {
		p = strchr(p, ';');
		if (p == NULL)
			return 0;
		p++;
	}
	// The line end also ends a field, so the last one comes out without its newline. An overlong
	// field is cut to outsize - 1 bytes and still terminated.
	size_t len = strcspn(p, ";\r\n");
	if (len >= outsize)
		len = outsize - 1;
	memcpy(out, p, len);
	out[len] = '\0';
	return 1;
}

unicode_data_t *load_unicode_data_from_file(const char *path, int16_t **lut, int *count)
{
	// Set before the file is opened, so a failed load reports 0 records; *lut is left as it was in
	// that case.
	if (count)
		*count = 0;
	FILE *f = fopen(path, "rb");
	if (f == NULL) {
		wrfprintf(stderr, "UnicodeData.txt file not found.\n");
		return NULL;
	}

	// The newline count sizes the record array. One extra record allows for a last line without a
	// newline.
	int lines = 0, c;
	while ((c = fgetc(f)) != EOF)
		lines += c == '\n';
	rewind(f);

	unicode_data_t *data = (unicode_data_t *) wrcalloc(lines + 1, sizeof(unicode_data_t));
	int16_t *index = (int16_t *) wrcalloc(0x110000, sizeof(int16_t));
	char line[1024], field[256];
	int i = 0;
	// The bound on i matters because fgets splits a line longer than the buffer into several
	// pieces, which could otherwise yield more records than were allocated.
	while (i < lines + 1 && fgets(line, sizeof line, f)) {
		if (line[0] == '\0' || line[0] == '\n' || line[0] == '\r')
			continue;
		// i advances only at the end of the loop, so a line that is skipped leaves its slot to the
		// next one.
		unicode_data_t *r = &data[i];
		r->category = r->bidi = r->decomp_type = 255;

		get_field(line, 0, field, sizeof field);
		unsigned long cp = strtoul(field, NULL, 16);
		if (cp > 0x10FFFF)
			continue;
		r->codepoint = cp;
		// The index holds 16-bit signed numbers, so record 0x7FFF is the last it can refer to.
		// Later records are still loaded into the array.
		if (i < 0x8000)
			index[cp] = i;

		if (get_field(line, 1, field, sizeof field) && field[0]) {
			size_t n = strlen(field) + 1;
			char *name = (char *) wrmalloc(n);
			memcpy(name, field, n);
			r->name = name;
		}
		if (get_field(line, 2, field, sizeof field))
			r->category = find_in_table(uccat_name, uccat_count, field);
		if (get_field(line, 4, field, sizeof field))
			r->bidi = find_in_table(bidicat_name, bidi_count, field);
		if (get_field(line, 5, field, sizeof field) && field[0]) {
			const char *codes = field;
			// "<compat> 0020 0308" splits into the tag "<compat>" and the codes 0x20 and 0x308.
			// "0041 0300" has no tag and counts as canonical. A tag too long for the buffer leaves
			// it empty, and the type becomes 255.
			char *gt = strchr(field, '>');
			if (gt) {
				char tag[64] = {0};
				size_t taglen = gt - field + 1;
				if (taglen < sizeof tag)
					memcpy(tag, field, taglen);
				r->decomp_type = find_in_table(decomp_name, decomp_canonical, tag);
				codes = gt + 1;
			} else
				r->decomp_type = decomp_canonical;
			unsigned a = 0, b = 0;
			// Only the first two codes of a longer decomposition are kept; a missing second one
			// stays 0.
			int n = sscanf(codes, " %x %x", &a, &b);
			if (n >= 1) r->decomp[0] = a;
			if (n >= 2) r->decomp[1] = b;
		}
		if (get_field(line, 12, field, sizeof field) && field[0])
			r->upper = strtol(field, NULL, 16);
		if (get_field(line, 13, field, sizeof field) && field[0])
			r->lower = strtol(field, NULL, 16);

		// "<CJK Ideograph, First>" .. "<CJK Ideograph, Last>": the first record
		// takes the range's name and the codepoints between read it
		if (i > 0 && r->name && strstr(r->name, "Last")) {
			// The name was allocated by this loader, so it may be edited in place: "<CJK
			// Ideograph, First>" becomes "<CJK Ideograph>", which is shorter and fits.
			char *prev = (char *) data[i-1].name;
			char *first = prev ? strstr(prev, ", First") : NULL;
			if (first)
				strcpy(first, ">");
			if (i - 1 < 0x8000)
				fill_range(index, data[i-1].codepoint, r->codepoint, i - 1);
		}
		i++;
	}
	fclose(f);

	if (count)
		*count = i;
	// The caller owns the index it asked for and releases it with free(); the records go to
	// free_unicode_data().
	if (lut)
		*lut = index;
	else
		free(index);
	return data;
}

// For tables from load_unicode_data_from_file() only, with the count it reported: the names are
// freed one by one, and the built-in table's names are not heap memory.
void free_unicode_data(unicode_data_t *data, int count)
{
	if (data == NULL)
		return;
	for (int i = 0; i < count; i++)
		free((void *) data[i].name);
	free(data);
}

// Returns 1 once the table is written and 0 when either file can't be opened. The output defines
// unicode_data and unicode_data_count, the same names the lookups here use.
int make_unicode_data_table_file(const char *in_path, const char *out_path)
{
	// The loaded index stays local: the global one indexes the built-in table,
	// and replacing it would make every later lookup read the wrong records.
	int count = 0;
	int16_t *lut = NULL;
	unicode_data_t *data = load_unicode_data_from_file(in_path, &lut, &count);
	if (data == NULL)
		return 0;

	FILE *f = fopen(out_path, "wb");
	if (f == NULL) {
		wrfprintf(stderr, "File '%s' couldn't be open for writing in make_unicode_data_table_file()\n", out_path);
		free_unicode_data(data, count);
		free(lut);
		return 0;
	}

	// The table ends with the record that 0x10FFFD reads, and any records after it are left out.
	// If that entry is 0 or out of range, all loaded records are written.
	int last = lut[0x10FFFD];
	if (last <= 0 || last >= count)
		last = count - 1;
	fprintf(f, "// Generated by function make_unicode_data_table_file()\n"
		"#include \"support/text/unicode_data.h\"\n\nconst unicode_data_t unicode_data[] = {\n");
	for (int i = 0; i <= last; i++) {
		const unicode_data_t *r = &data[i];
		fprintf(f, "{ 0x%04X, ", r->codepoint);
		if (r->name)
			fprintf(f, "\"%s\", ", r->name);
		else
			fprintf(f, "NULL, ");
		fprintf(f, "%d, %d, %d, { ", r->category, r->bidi, r->decomp_type);
		// A zero is written as a plain 0 by a format that takes no argument; printf ignores the
		// surplus one.
		fprintf(f, r->decomp[0] ? "0x%04X, " : "0, ", r->decomp[0]);
		fprintf(f, r->decomp[1] ? "0x%04X }, " : "0 }, ", r->decomp[1]);
		fprintf(f, r->upper ? "0x%04X, " : "0, ", r->upper);
		fprintf(f, r->lower ? "0x%04X }" : "0 }", r->lower);
		fprintf(f, i < last ? ",\n" : " };\n");
	}
	// last is an inclusive index, hence the + 1.
	fprintf(f, "\nconst int unicode_data_count = %d;\n", last + 1);
	fclose(f);
	free_unicode_data(data, count);
	free(lut);
	return 1;
}
