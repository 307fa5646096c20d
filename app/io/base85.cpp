// base85.cpp: see base85.h
#include "app/io/base85.h"
#include "support/general/wrappers.h"
#include "app/io/command_flags.h"
#include <cstring>
#include <cstdint>

void base85_encode(const float *v, size_t count, char *out)
{
	for (size_t i = 0; i < count; i++)
	{
		uint32_t u;
		memcpy(&u, &v[i], 4);
		for (int k = 0; k < 5; k++)
		{
			out[k] = (char) (u % 85 + 37);
			u /= 85;
		}
		out += 5;
	}
}

size_t base85_decode(const char *text, float *v, size_t count)
{
	for (size_t i = 0; i < count; i++)
	{
		const char *p = &text[i * 5];
		// the five digits must all be present: a 'z' or the end inside them ends the data
		for (int k = 0; k < 5; k++)
			if (p[k] == 'z' || p[k] == '\0')
				return i;
		uint32_t u = 0;
		for (int k = 4; k >= 0; k--)
			u = u * 85 + (uint32_t) ((unsigned char) p[k] - 37);
		memcpy(&v[i], &u, 4);
	}
	return count;
}

void fprint_base85(FILE *file, float **rows, int row_count, int row_len)
{
	if (cmd_flags.archive_loading)
		return;
	if (rows == NULL)
	{
		wrfprintf(stderr, "fprint_base85(): array is NULL\n");
		return;
	}
	if (file == NULL || row_count < 0 || row_len < 0)
		return;

	fprintf(file, "Base85 %d words\n", row_count * row_len);

	// encode in chunks and write them whole, not a locked call per character
	enum { CHUNK = 4096 };
	char buf[CHUNK * 5];
	for (int y = 0; y < row_count; y++)
		for (int x = 0; x < row_len; x += CHUNK)
		{
			int n = row_len - x < CHUNK ? row_len - x : CHUNK;
			base85_encode(&rows[y][x], n, buf);
			fwrite(buf, 1, (size_t) n * 5, file);
		}
	fputs("z\n", file);
}

base85_missing_t base85_missing = {0, 0, 0};

// Counts the values a data line lacked in base85_missing, for the loader to
// tell in the window how much of the file is missing
static void count_missing(long long got, int row_count, int row_len)
{
	long long total = (long long) row_count * row_len;
	long long rows_whole = row_len > 0 ? got / row_len : 0;
	base85_missing.values += total - got;
	base85_missing.rows += row_count - rows_whole;
	base85_missing.blocks++;
}

// A block that ends early: told once, and counted
static void missing_from(long long got, int row_count, int row_len)
{
	count_missing(got, row_count, row_len);
	wrfprintf(stderr, "Warning: End of Base85 data reached unexpectedly\n");
}

size_t read_base85(const char *line, float **rows, int row_count, int row_len)
{
	if (rows == NULL)
	{
		wrfprintf(stderr, "read_base85(): array is NULL\n");
		return 0;
	}
	if (line == NULL)
	{
		// the data line itself is not there: the file ends after its header.
		// What it should have held still counts as missing, for the loader to tell
		wrfprintf(stderr, "read_base85(): line is NULL\n");
		if (row_count > 0 && row_len > 0)
			count_missing(0, row_count, row_len);
		return 0;
	}
	if (row_count <= 0 || row_len <= 0)
		return 0;

	const char *p = line;
	size_t done = 0;
	for (int y = 0; y < row_count; y++)
	{
		size_t got = base85_decode(p, rows[y], row_len);
		done += got;
		if (got < (size_t) row_len)
		{
			missing_from((long long) done, row_count, row_len);
			return done;
		}
		p += (size_t) row_len * 5;
	}
	return done;
}
