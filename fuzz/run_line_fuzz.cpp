// run_line_fuzz.cpp: libFuzzer target on the command reader.
// The input is a text of command lines; each runs through run_line() with the line
// after it as its data line. The reader's own state lives across inputs, as it does
// in the program; the document starts empty for each input, so that no input pays
// for the gigabytes of layers an earlier one left. Built by scripts/fuzz_run_line.sh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "app/io/command_reader.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/gui/key_flags.h"

// A Base85 decoder that stops at the end of the text as well as at its end mark
static void decode_base85(const char *line, float **rows, int row_count, int row_len)
{
	if (line == NULL || rows == NULL)
		return;
	size_t len = strlen(line);
	for (size_t n = 0; n < (size_t) row_count * row_len && 5 * n + 4 < len; n++)
	{
		uint32_t u = 0;
		for (int k = 4; k >= 0; k--)
		{
			if (line[5 * n + k] == 'z')
				return;
			u = u * 85 + (uint32_t) (line[5 * n + k] - 37);
		}
		memcpy(&rows[n / row_len][n % row_len], &u, 4);
	}
}

static int block_len_of(int block_w, int *block_len, float pps)
{
	double v = 2. * (block_w / 2) * SOUND_SAMPLERATE / pps;
	*block_len = v > 0 && v < 1e9 ? 2 * (int) (v / 2) : 0;
	return *block_len;
}

// Resampling by nearest sample; lengths past a few million are left as they are,
// to keep each input fast (the sizes the reader lets through are its own concern)
static float *resample_nearest(float *samples, size_t *len, int from, int to)
{
	size_t n = (size_t) ((double) *len * to / from);
	if (n > 4000000)
		return samples;
	float *out = (float *) calloc(n ? n : 1, sizeof(float));
	for (size_t i = 0; i < n; i++)
		out[i] = samples[(size_t) ((double) i * from / to)];
	free(samples);
	*len = n;
	return out;
}

static void no_save(sound_state_t *, const char *, const char *) {}
static void no_open(sound_state_t *, const char *, int, int, int) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static image_state_t img{};
	static sound_state_t s{};
	static char title[2048];
	if (s.img == NULL)
	{
		image_state_init(&img);
		s.img = &img;
		s.fmin = 20.f;
		s.fmax = 20480.f;
		s.logbase = 2.f;
		s.pps = 100.f;
		s.block_w = 400;
		cmd_hooks.read_base85 = decode_base85;
		cmd_hooks.init_block_len = block_len_of;
		cmd_hooks.resample_fft = resample_nearest;
		cmd_hooks.save_file = no_save;
		cmd_hooks.open_file = no_open;
	}

	int redraw;
	run_line("Clear image", &s, title, &redraw, NULL);
	s.fmin = 20.f;
	s.fmax = 20480.f;
	s.pps = 100.f;
	s.block_w = 400;

	std::string text((const char *) data, size);
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t i = 0; i <= text.size(); i++)
		if (i == text.size() || text[i] == '\n')
		{
			lines.push_back(text.substr(start, i - start));
			start = i + 1;
		}
	for (size_t i = 0; i < lines.size(); i++)
		run_line(lines[i].c_str(), &s, title, &redraw, i + 1 < lines.size() ? lines[i + 1].c_str() : NULL);
	key.quit = 0;
	return 0;
}
