// run_line_fuzz.cpp: libFuzzer target on the command reader, as the program has it.
// The input is a text of command lines, run as the archive loader runs an
// archive: each through run_line() with the line after it as its data line,
// then the reception of a finished load. Everything the lines reach is the
// program's own (the Base85 decoder, the resampler, the block length, the
// layer operations, the tools, compositing with the FFT convolution, the file
// loader). The input counts as an archive being loaded, so "Save" lines are
// refused as they are for any archive: nothing is written. "Open" and "Import"
// lines read the files they name. Original sounds of more than a million
// samples and sample rates below 4000 Hz are left out (see below). The
// reader's own state lives across inputs, as it does in the program; the document starts empty for each input, so that
// no input pays for the gigabytes of layers an earlier one left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "app/app_init.h"
#include "app/io/command_reader.h"
#include "app/io/file_loading.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/sound/sound_state.h"
#include "app/io/command_flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static image_state_t img{};
	static sound_state_t s{};
	static char title[2048];
	if (s.img == NULL)
	{
		app_init();
		app_document_init(&img, &s);
	}

	int redraw;
	cmd_flags.archive_loading = 1;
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
	{
		// A long original sound, or one at a very low rate, is hundreds of
		// millions of samples at the internal rate: a legitimate size whose
		// resampling takes longer than an input may, so such lines are left out
		long long n;
		if (sscanf(lines[i].c_str(), " Samplerate %lld", &n) == 1 && n < 4000)
			continue;
		if (sscanf(lines[i].c_str(), " New original sound (%lld", &n) == 1 && n > 1000000)
			continue;
		run_line(lines[i].c_str(), &s, title, &redraw, i + 1 < lines.size() ? lines[i + 1].c_str() : NULL);
		loaded_file_reception(&s);
	}
	paint_queue_wait_idle();
	cmd_flags.quit = 0;
	return 0;
}
