// The replay of a long history, as Resume Last Session runs it: load_archive
// on a session of strokes (point lines along paths), gamma changes, inverts
// and layer duplicates on a 2000 x 600 document, 100000 lines unless
// MIRAVOLANTEX_BENCH_LINES says otherwise (or MIRAVOLANTEX_BENCH_HISTORY names
// a history to replay). Two runs: with the headless shell, and with a shell
// whose refresh costs what the window's costs per call (refresh_cost_us of
// busy work, 40 us by default, about what setting every knob and rebuilding
// the Layers menu takes), so that a refresh per line shows. "lines_per_s"
// and "refreshes" (the shell refreshes the replay asked for) are reported.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>
#include <unistd.h>
#include "app/app_init.h"
#include "app/shell_seam.h"
#include "app/io/archive.h"
#include "app/io/history.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "bench/bench_clock.h"

namespace {

std::string folder;	// where the history and the replay's own history are written

void remove_folder()
{
	if (folder.empty())
		return;
	std::string cmd = "rm -rf " + folder;
	(void) !system(cmd.c_str());
}

// A session of lines: strokes of 20 to 80 points along smooth paths
std::string write_session(int n)
{
	std::string path = folder + "/session.mva";
	FILE *f = fopen(path.c_str(), "w");
	if (f == NULL)
		return "";
	int lines = 0;
	auto put = [&](const char *fmt, auto... v) { fprintf(f, fmt, v...); fputc('\n', f); lines++; };
	put("Miravolantex Archive v1.2.2");
	put("Clear image");
	put("Frequency range 27.5 Hz - 20000 Hz");
	put("Time resolution 100 px/s");
	put("Dimensions 2000 px x 600 px");
	put("New layer \"Layer 0\"");
	uint32_t r = 7;
	auto rnd = [&](int m) { r = r * 1664525u + 1013904223u; return (int) ((r >> 8) % (uint32_t) m); };
	for (int k = 1; lines < n; k++)
	{
		put("Time +%.2f s", 0.3 + 0.01 * rnd(200));
		if (k % 25 == 0) { put("Gamma %g", 0.8 + 0.01 * rnd(60)); continue; }
		if (k % 131 == 0) { put("Operation invert"); continue; }
		if (k % 97 == 0) { put("Duplicate layer"); put("%s", ""); continue; }
		put("Draw %s", k % 3 ? "dark spray" : "white paint spray");
		put("Point size %d px x %d px", 4 + rnd(20), 3 + rnd(10));
		put("Units px,px");
		put("Point intensity %g", 0.25);
		put("Harmonics %d", k % 7 == 0 ? 3 : 0);
		put("Lines");
		double x = rnd(2000), y = rnd(600), dx = 0.1 * (rnd(80) - 40), dy = 0.1 * (rnd(40) - 20);
		for (int i = 20 + rnd(60); i > 0 && lines < n; i--)
		{
			x = fmin(1999., fmax(0., x + dx)), y = fmin(599., fmax(0., y + dy));
			put("%-8g\t%-8g\tT+0.016s", std::round(x * 10.) / 10., std::round(y * 10.) / 10.);
		}
		put("%s", "");
	}
	fclose(f);
	return path;
}

const std::string &session_path()
{
	static std::string path;
	if (path.empty())
	{
		char dir[] = "/tmp/miravolantex_replay_XXXXXX";
		if (mkdtemp(dir) == NULL)
			return path;
		folder = dir;
		atexit(remove_folder);
		snprintf(history.history_path, sizeof history.history_path, "%s/history.mva", dir);
		const char *given = getenv("MIRAVOLANTEX_BENCH_HISTORY");
		const char *lines = getenv("MIRAVOLANTEX_BENCH_LINES");
		path = given ? given : write_session(lines ? atoi(lines) : 100000);
	}
	return path;
}

long refreshes;
long refresh_cost_us = 40;
void costly_refresh(sound_state_t *, int *)
{
	refreshes++;
	double until = bench_now_s() + 1e-6 * (double) refresh_cost_us;
	while (bench_now_s() < until)
		;
}

void BM_replay(benchmark::State &state)
{
	app_init();
	const std::string &path = session_path();
	if (path.empty())
	{
		state.SkipWithError("no session written");
		return;
	}
	refresh_cost_us = (long) state.range(0);
	static image_state_t img;
	static sound_state_t s;
	double t = 0;
	long lines = 0;
	refreshes = 0;
	for (auto _ : state)
	{
		app_document_init(&img, &s);
		if (refresh_cost_us > 0)
			shell_seam.refresh_ui = costly_refresh;
		char title[256] = "";
		int redraw = 0;
		double t0 = bench_now_s();
		load_archive(path.c_str(), &s, title, &redraw);
		double t1 = bench_now_s();
		shell_seam = default_shell_seam();
		if (img.count < 1)
		{
			state.SkipWithError(("the replay of " + path + " made no layer").c_str());
			return;
		}
		app_document_free(&img, &s);
		history_start_new();
		t += t1 - t0;
		state.SetIterationTime(t1 - t0);
		FILE *f = fopen(path.c_str(), "r");
		for (int c; f && (c = fgetc(f)) != EOF;)
			lines += c == '\n';
		if (f)
			fclose(f);
	}
	state.counters["lines_per_s"] = (double) lines / t;
	state.counters["refreshes"] = (double) refreshes / (double) state.iterations();
}

}	// namespace

BENCHMARK(BM_replay)->Arg(0)->Arg(40)->ArgName("refresh_cost_us")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
