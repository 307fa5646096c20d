// text_files.cpp: see the header.
#include "support/fileio/text_files.h"
#include "support/fileio/file_management.h"
#include "support/fileio/open.h"
#include "support/text/format.h"
#include "support/text/string.h"
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

void convert_file_to_header_const_string(const char *path)
{
	char out_path[4096 + 3];
	if (path == NULL || strlen(path) > 4095)
		return;
	// At most 4095 characters plus ".h" and the zero take 4098 bytes, so the name is never cut.
	snprintf(out_path, sizeof out_path, "%s.h", path);
	FILE *in = fopen(path, "rb");
	if (in == NULL)
		return;
	char *tmp = NULL;
	FILE *out = save_file_open(out_path, "wb", &tmp);
	if (out == NULL) {
		fclose(in);
		return;
	}
	fputc('"', out);
	int c;
	char prev = 0;
	for (size_t k = 0; (c = fgetc(in)) != EOF; k++) {
		fprint_escaped_byte(out, prev, c);
		prev = c;
		// The first break follows byte k = 2000, so the first piece holds 2001 bytes and later
		// ones 2000; the compiler joins adjacent literals.
		if (k > 0 && k % 2000 == 0)
			fputs("\"\n\"", out);
	}
	fputs("\";", out);
	// The read error must be fetched before fclose ends the stream.
	int ok = !ferror(in);
	fclose(in);
	if (!save_file_close(out, out_path, tmp, ok))
		wrfprintf(stderr, "Writing '%s' failed in convert_file_to_header_const_string()\n", out_path);
}

void parse_xy_array_file(const char *path, xy_t **array, size_t *count)
{
	size_t dummy_count;
	if (count == NULL)
		count = &dummy_count;
	*count = 0;
	// The old array goes before the file is read, so *array must arrive as NULL or a heap pointer.
	if (array)
		free_null((void **) array);

	char *text = load_raw_file_dos_conv(path, NULL);
	if (text == NULL || array == NULL)
	{
		free(text);
		return;
	}
	int line_count = 0;
	char **lines = arrayise_text(text, &line_count);
	if (lines == NULL)
	{
		free(text);
		return;
	}

	char sep[8] = "\t";
	int xcol = 0, ycol = 1, first = 0;
	if (line_count > 0)
	{
		char s[8];
		int x = xcol, y = ycol;
		// The separator alone is enough; a column left out keeps its default. At most 7 characters
		// fit in s with the zero, and an empty separator matches nothing, so that line is read as
		// data.
		if (sscanf(lines[0], "separator=\"%7[^\"]\" x=%d y=%d", s, &x, &y) >= 1)
		{
			strcpy(sep, s);
			xcol = x;
			ycol = y;
			first = 1;
		}
	}

	// Every remaining line gives a pair, and a field that isn't found stays 0 from calloc.
	size_t n = line_count - first;
	*array = (xy_t *) calloc(n ? n : 1, sizeof(xy_t));
	if (*array)
	{
		for (size_t i = 0; i < n; i++)
		{
			char field[64];
			if (string_get_field(lines[first + i], sep, xcol, field, sizeof field))
				(*array)[i].x = atof(field);
			if (string_get_field(lines[first + i], sep, ycol, field, sizeof field))
				(*array)[i].y = atof(field);
		}
		*count = n;
	}
	free_2d((void **) lines, 1);
}
