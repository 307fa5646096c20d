// Where the time of a headless Open goes, stage by stage, at 3, 10 and 60
// minutes of a 16-bit stereo 44.1 kHz WAV of tones (bench/tones_wav.h, written
// to a temporary folder and removed after): one Open as bench_document_open
// makes it (the "Open" line, the reception that makes the document,
// compositing, the 1740 x 753 view of a 1920 x 1080 window), and beside it the
// same read the Open line begins with, timed alone just after: the first read
// of a process is the slower one (the system's fresh pages), and the Open is
// to be timed as a launch makes it.
//
//	bench_open_stages                                  3, 10 and 60 minutes, one Open each
//	bench_open_stages --benchmark_filter=/600/         10 minutes alone
//	                  (60 minutes writes a WAV of 635 MB and holds about 1.6 GB)
//
// The rows' plans cost what they cost a launch only in the first Open of a
// process (FFTW remembers what it has planned, and the lengths share sizes),
// so for a figure run one length per process a few times and take the median:
//	for i in 1 2 3 4 5; do bench_open_stages --benchmark_filter=/600/ --benchmark_format=csv; done
//	MIRAVOLANTEX_BENCH_SOUND=f.wav bench_open_stages   that file instead, at every length
//
// Counters, in milliseconds:
//	read_ms         the file read, converted, mixed to mono and resampled
//	                (load_sound_and_resample), timed alone after the Open
//	anal_*_ms       the analysis's stages in order (anal_last_stages):
//	                setup, fresh (first touches of the spectrum and the image),
//	                forward (the padded sound's transform), rows (wall clock)
//	row_*_ms        the rows' parts, summed over the analysis's threads and
//	                divided by their count, so that they add up to about rows:
//	                buffers, bands, inverse (a row's complex inverse transform, or
//	                a chirp-z row's two transforms and their product),
//	                magnitudes, reduction (down to the columns)
//	plans_ms        the analysis's planner thread's time making the rows'
//	                plans, which overlaps the forward transform and the rows
//	                (those made from the header while the file was read,
//	                anal_plans_start, are in neither this nor the analysis)
//	plans_past_forward_ms   how far into the rows the planner was still planning
//	line_read_ms    the Open line less its analysis: its read, and normalising
//	                and sealing the image (read_ms tells the read's share)
//	reception_ms, composite_ms, view_ms   the first frame's making
//	open_ms         the whole Open, from the line to the view
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "app/app_init.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/io/command_reader.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/sound/sound_state.h"
#include "app/spectral/analysis.h"
#include "bench/bench_clock.h"
#include "bench/document_view.h"
#include "bench/tones_wav.h"

namespace {

std::map<int, std::string> made;	// seconds -> the tones written for them

void remove_made()
{
	for (auto &m : made)
		remove_tones_wav(m.second);
}

const std::string &sound_path(int seconds)
{
	static std::string given;
	if (const char *g = getenv("MIRAVOLANTEX_BENCH_SOUND"))
		return given = g;
	if (made.empty())
		atexit(remove_made);
	std::string &path = made[seconds];
	if (path.empty())
		path = write_tones_wav(seconds);
	return path;
}

void BM_open_stages(benchmark::State &state)
{
	app_init();
	const std::string &path = sound_path((int) state.range(0));
	if (path.empty())
	{
		state.SkipWithError("the tones could not be written to /tmp");
		return;
	}
	static image_state_t img;
	static sound_state_t s;
	static std::vector<uint8> screen((size_t) 1920 * 1080 * 4);
	std::map<std::string, double> sum;
	for (auto _ : state)
	{
		char title[256] = "";
		int redraw = 0;
		app_document_init(&img, &s);
		bench_view_width();
		std::string line = "Open \"" + path + "\"";
		double t0 = bench_now_s();
		run_line(line.c_str(), &s, title, &redraw, NULL);
		double t1 = bench_now_s();
		loaded_file_reception(&s);
		double t2 = bench_now_s();
		if (img.w <= 0 || img.h <= 0)
		{
			app_document_free(&img, &s);
			state.SkipWithError(("no image was made of " + path).c_str());
			return;
		}
		process_layers(&s);
		double t3 = bench_now_s();
		bench_view_document(&img, &s, screen.data(), &redraw);
		double t4 = bench_now_s();
		int shown = img.display != NULL;
		app_document_free(&img, &s);
		if (!shown)
		{
			state.SkipWithError(("nothing was shown of " + path).c_str());
			return;
		}
		state.SetIterationTime(t4 - t0);

		double t = bench_now_s();
		size_t n = 0;
		float *snd = load_sound_and_resample(path.c_str(), &n);
		double read = bench_now_s() - t;
		free(snd);
		if (snd == NULL)
		{
			state.SkipWithError(("nothing was read of " + path).c_str());
			return;
		}

		const anal_stages_t &a = anal_last_stages;
		const double threads = a.threads.load() > 0 ? a.threads.load() : 1;
		sum["read_ms"] += read;
		sum["anal_setup_ms"] += a.setup;
		sum["anal_fresh_ms"] += a.fresh;
		sum["anal_forward_ms"] += a.forward;
		sum["anal_rows_ms"] += a.rows;
		sum["row_buffers_ms"] += a.row_buffers / threads;
		sum["row_bands_ms"] += a.row_bands / threads;
		sum["row_inverse_ms"] += a.row_inverse / threads;
		sum["row_magnitudes_ms"] += a.row_magnitudes / threads;
		sum["row_reduction_ms"] += a.row_reduction / threads;
		sum["plans_ms"] += a.plans;
		sum["plans_past_forward_ms"] += a.plans_past_forward;
		sum["line_read_ms"] += (t1 - t0) - a.total;
		sum["reception_ms"] += t2 - t1;
		sum["composite_ms"] += t3 - t2;
		sum["view_ms"] += t4 - t3;
		sum["open_ms"] += t4 - t0;
		sum["threads"] += threads;
	}
	const double it = (double) state.iterations();
	for (auto &c : sum)
		state.counters[c.first] = c.first == "threads" ? c.second / it : 1e3 * c.second / it;
	char label[64];
	snprintf(label, sizeof label, "%d min of 16-bit stereo", (int) state.range(0) / 60);
	state.SetLabel(getenv("MIRAVOLANTEX_BENCH_SOUND") ? path.c_str() : label);
}

}	// namespace

// One Open per length: FFTW remembers the sizes it has planned, so only the
// first Open of a process plans as a launch does
BENCHMARK(BM_open_stages)->Arg(180)->Arg(600)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)
	->Iterations(1);
BENCHMARK_MAIN();
