// The headless Open of a sound file, as the window's Open does it without the
// window: the "Open" line (reading and analysis, on the calling thread), the
// reception that makes the document, compositing, and the view of a 1920 x
// 1080 window (1740 x 753, smooth), the picture a user waits for. The file is
// the one named by MIRAVOLANTEX_BENCH_SOUND, else a 3-minute 16-bit stereo WAV
// of tones written to a temporary folder. The floor beside it is reading the
// file's bytes into memory; "open_ms", "floor_ms" and "ratio_to_floor" are
// reported. bench/launch_bench.sh compares "open_ms" with the launch of the program.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "app/app_init.h"
#include "app/gui/view/image_display.h"
#include "app/io/command_reader.h"
#include "app/io/file_loading.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "bench/bench_clock.h"

namespace {

// A 16-bit stereo WAV of a 440 Hz tone on the left and 1 kHz on the right
std::string write_tones(int seconds)
{
	char dir[] = "/tmp/miravolantex_open_XXXXXX";
	if (mkdtemp(dir) == NULL)
		return "";
	std::string path = std::string(dir) + "/tones.wav";
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL)
		return "";
	const uint32_t rate = 44100, frames = rate * (uint32_t) seconds, data = frames * 4;
	auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
	auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
	fwrite("RIFF", 1, 4, f), u32(36 + data), fwrite("WAVEfmt ", 1, 8, f);
	u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
	fwrite("data", 1, 4, f), u32(data);
	std::vector<int16_t> buf(2 * rate);
	for (uint32_t t0 = 0; t0 < frames; t0 += rate)
	{
		for (uint32_t i = 0; i < rate; i++)
		{
			double t = (double) (t0 + i) / rate;
			buf[2 * i] = (int16_t) (12000. * sin(2. * M_PI * 440. * t));
			buf[2 * i + 1] = (int16_t) (12000. * sin(2. * M_PI * 1000. * t));
		}
		fwrite(buf.data(), 4, rate, f);
	}
	fclose(f);
	return path;
}

std::string made_path;	// the tones written here, removed at exit

void remove_made()
{
	if (made_path.empty())
		return;
	remove(made_path.c_str());
	rmdir(made_path.substr(0, made_path.rfind('/')).c_str());
}

const std::string &sound_path()
{
	static std::string path;
	if (path.empty())
	{
		const char *given = getenv("MIRAVOLANTEX_BENCH_SOUND");
		path = given ? given : (made_path = write_tones(180));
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
	std::string line = "Open \"" + path + "\"";
	run_line(line.c_str(), &s, title, &redraw, NULL);
	loaded_file_reception(&s);
	int shown = 0;
	if (img.w > 0 && img.h > 0)
	{
		process_layers(&s);
		img.screen = screen.data();
		img.redraw_flag = &redraw;
		img.screen_x = 120;
		img.screen_y = 102;
		img.display_w = 1740;
		img.display_h = 753;
		change_zoom_mv(&img, 1, 1, img.w * .5f, img.h * .5f);
		image_redraw(&s, 0);
		shown = img.display != NULL;
	}
	app_document_free(&img, &s);
	return shown;
}

void BM_open_sound(benchmark::State &state)
{
	app_init();
	const std::string &path = sound_path();
	double t_open = 0, t_floor = 0;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		if (!open_and_show(path))
		{
			state.SkipWithError(("nothing was shown of " + path).c_str());
			return;
		}
		double t1 = bench_now_s();
		FILE *f = fopen(path.c_str(), "rb");
		std::vector<char> bytes;
		if (f)
		{
			fseek(f, 0, SEEK_END);
			bytes.resize((size_t) ftell(f));
			fseek(f, 0, SEEK_SET);
			benchmark::DoNotOptimize(fread(bytes.data(), 1, bytes.size(), f));
			fclose(f);
		}
		double t2 = bench_now_s();
		t_open += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	state.counters["open_ms"] = 1e3 * t_open / state.iterations();
	state.counters["floor_ms"] = 1e3 * t_floor / state.iterations();
	state.counters["ratio_to_floor"] = t_open / t_floor;
}

}	// namespace

BENCHMARK(BM_open_sound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
