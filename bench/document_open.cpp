// The headless Open of a sound file, as the window's Open does it without the
// window: the "Open" line (reading and analysis, on the calling thread), the
// reception that makes the document, compositing, and the view of a 1920 x
// 1080 window (1740 x 753, smooth), the picture a user waits for. The file is
// the one named by MIRAVOLANTEX_BENCH_SOUND, else a 3-minute 16-bit stereo WAV
// of tones written to a temporary folder. The floor beside it is the least
// work an Open must do: the file read (read_floor.h: its bytes read in the
// reader's slices, the samples' size written into a fresh block) and the
// transforms of the whole-sound analysis at the document's settings (the
// padded sound forward, two inverse ones per row with a band: those of
// anal_transform_sizes), each on fresh data, timed one after another and
// shared by the cores that can run the analysis's threads at once (the fewer
// of its threads and of the cores this process may run on). Compositing and
// the view are left out of it. "open_ms", "floor_ms" (= "floor_read_ms" +
// "floor_transforms_ms" / "floor_cores") and "ratio_to_floor" are reported,
// and the label says what the floor is. bench/launch_bench.sh compares
// "open_ms" with the launch of the program.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "app/app_init.h"
#include "app/fftf.h"
#include "app/io/document_io.h"
#include "app/spectral/analysis.h"
#include "app/spectral/analysis_defaults.h"
#include "app/gui/view/image_display.h"
#include "app/io/command_reader.h"
#include "app/io/file_loading.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "bench/document_view.h"
#include "support/general/parallel_rows.h"
#include "bench/bench_clock.h"
#include "bench/read_floor.h"
#include "bench/tones_wav.h"

namespace {

std::string made_path;	// the tones written here, removed at exit

void remove_made()
{
	remove_tones_wav(made_path);
}

const std::string &sound_path()
{
	static std::string path;
	if (path.empty())
	{
		const char *given = getenv("MIRAVOLANTEX_BENCH_SOUND");
		path = given ? given : (made_path = write_tones_wav(180));
		atexit(remove_made);
	}
	return path;
}

// One Open into a new document, through to its view; 1 when the view was made
int open_and_show(const std::string &path)
{
	static image_state_t img;
	static sound_state_t s;
	static std::vector<uint8> screen((size_t) 1920 * 1080 * 4);
	char title[256] = "";
	int redraw = 0;
	app_document_init(&img, &s);
	bench_view_width();
	std::string line = "Open \"" + path + "\"";
	run_line(line.c_str(), &s, title, &redraw, NULL);
	loaded_file_reception(&s);
	int shown = 0;
	if (img.w > 0 && img.h > 0)
	{
		process_layers(&s);
		bench_view_document(&img, &s, screen.data(), &redraw);
		shown = img.display != NULL;
	}
	app_document_free(&img, &s);
	return shown;
}

// The transforms the whole-sound analysis of the sound at path performs, at the
// settings a new document analyses with: the sound (mono, at the internal
// rate) and the sizes, made once
struct analysis_floor_t {
	std::vector<float> snd;		// the sound as the analysis takes it
	std::vector<int> sizes;		// the transforms' sizes, in the analysis's order
	std::vector<float> buf;		// room for the largest, its plans made
	int threads;			// the threads the analysis starts (one per processor online)
	int parallel;			// how many of them can run at once here
};

void analysis_floor_init(analysis_floor_t *f, const std::string &path)
{
	size_t n = 0;
	float *s = load_sound_and_resample(path.c_str(), &n);
	if (s == NULL)
		return;
	f->snd.assign(s, s + n);
	free(s);
	analysis_params_t a = analysis_defaults();
	float r = SOUND_SAMPLERATE;
	int h = (int) ((log2(a.fmax) - log2(a.fmin)) * a.bpo + 1.5), *sizes = NULL;
	int count = anal_transform_sizes((int) n, SOUND_SAMPLERATE, h, a.fmax / r, a.pps / r, a.fmin / r,
		a.bpo, a.min_bpo, a.transition_pps, a.logbase, 0, &sizes);
	f->sizes.assign(sizes, sizes + count);
	free(sizes);
	int largest = 0;
	for (int m : f->sizes)
		largest = std::max(largest, m);
	f->buf.assign(largest, 0.f);
	for (int i = 0; i < count; i++)	// plans made outside the timing
		fftf(f->buf.data(), f->buf.data(), f->sizes[i], i == 0 ? 0 : 1);
	long online = sysconf(_SC_NPROCESSORS_ONLN);	// as the analysis counts its threads
	f->threads = online < 1 ? 1 : online > 256 ? 256 : (int) online;
	f->parallel = std::max(1, std::min(f->threads, parallel_thread_count()));
}

// Seconds of the analysis's transforms one after another, each on fresh data:
// transforms in place one after another drift into denormals and slow down
double analysis_transforms_s(analysis_floor_t *f)
{
	double t = 0.;
	size_t n = f->snd.size();
	for (size_t i = 0; i < f->sizes.size(); i++)
	{
		size_t m = f->sizes[i];
		memcpy(f->buf.data(), f->snd.data(), std::min(m, n) * sizeof(float));
		if (m > n)	// zero-padded, as the analysis pads the sound
			memset(&f->buf[n], 0, (m - n) * sizeof(float));
		double a = bench_now_s();
		fftf(f->buf.data(), f->buf.data(), (int) m, i == 0 ? 0 : 1);
		t += bench_now_s() - a;
	}
	return t;
}

void BM_open_sound(benchmark::State &state)
{
	app_init();
	const std::string &path = sound_path();
	analysis_floor_t fl;
	analysis_floor_init(&fl, path);
	if (fl.sizes.empty())
	{
		state.SkipWithError(("the analysis of " + path + " would make no image").c_str());
		return;
	}
	double t_open = 0, t_read = 0, t_transforms = 0;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		if (!open_and_show(path))
		{
			state.SkipWithError(("nothing was shown of " + path).c_str());
			return;
		}
		double t1 = bench_now_s();
		benchmark::DoNotOptimize(read_file_floor(path.c_str()));
		t_read += bench_now_s() - t1;
		t_transforms += analysis_transforms_s(&fl);
		t_open += t1 - t0;
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations(), t_floor = t_read + t_transforms / fl.parallel;
	state.counters["open_ms"] = 1e3 * t_open / it;
	state.counters["floor_ms"] = 1e3 * t_floor / it;
	state.counters["floor_read_ms"] = 1e3 * t_read / it;
	state.counters["floor_transforms_ms"] = 1e3 * t_transforms / it;
	state.counters["floor_cores"] = fl.parallel;
	state.counters["ratio_to_floor"] = t_open / t_floor;
	char label[160];
	snprintf(label, sizeof label, "floor: file read + %zu analysis transforms / %d cores", fl.sizes.size(), fl.parallel);
	state.SetLabel(label);
}

}	// namespace

BENCHMARK(BM_open_sound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
