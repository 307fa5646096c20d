// archive_fuzz.cpp: libFuzzer target on the archive loader, as the program has
// it: each input is written to a file and loaded with load_archive(), which
// reads it (CR LF taken as LF), runs its lines through the command reader,
// taking in each "Open" or "Import" before the next line, and then appends the
// archive to the history. Nothing of the user's is touched: the history is a
// file in a temporary folder of this run, emptied after every input, the
// archive lies in that folder (so its relative paths resolve there), and
// "Save" lines are refused as they are for any archive being loaded. As in the
// command reader's target, original sounds of more than a million samples and
// sample rates below 4000 Hz are left out of the input: legitimate sizes whose
// resampling takes longer than an input may. The document starts empty for
// each input. Built with -DMIRAVOLANTEX_FUZZ=ON (target fuzz_archive); run by
// scripts/fuzz.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "app/app_init.h"
#include "app/io/archive.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/sound/sound_state.h"
#include "app/io/command_flags.h"

static char run_dir[64] = "/tmp/fuzz_archive.XXXXXX";
static std::string archive_path;

static void close_history()
{
	history_close();
	remove(history.history_path);
}

static void remove_run_dir()
{
	close_history();
	remove(archive_path.c_str());
	rmdir(run_dir);
}

// The input without the lines left out (see above)
static std::string kept_lines(const uint8_t *data, size_t size)
{
	std::string text((const char *) data, size), kept;
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(start, end - start);
		long long n;
		int left_out = (sscanf(line.c_str(), " Samplerate %lld", &n) == 1 && n < 4000)
			|| (sscanf(line.c_str(), " New original sound (%lld", &n) == 1 && n > 1000000);
		if (left_out == 0)
			kept += line + (end < text.size() ? "\n" : "");
		start = end + 1;
	}
	return kept;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static image_state_t img{};
	static sound_state_t s{};
	static char title[2048];
	if (s.img == NULL)
	{
		if (mkdtemp(run_dir) == NULL)
			abort();
		archive_path = std::string(run_dir) + "/input.mva";
		snprintf(history.history_path, sizeof history.history_path, "%s/history.mva", run_dir);
		atexit(remove_run_dir);
		app_init();
		app_document_init(&img, &s);
	}

	int redraw;
	cmd_flags.archive_loading = 1;
	run_line("Clear image", &s, title, &redraw, NULL);
	cmd_flags.archive_loading = 0;
	s.fmin = 20.f;
	s.fmax = 20480.f;
	s.pps = 100.f;
	s.block_w = 400;

	std::string text = kept_lines(data, size);
	FILE *f = fopen(archive_path.c_str(), "wb");
	if (f == NULL)
		abort();
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);

	load_archive(archive_path.c_str(), &s, title, &redraw);
	paint_queue_wait_idle();
	close_history();
	cmd_flags.quit = 0;
	return 0;
}
