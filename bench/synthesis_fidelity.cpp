// How closely the stored-sound syntheses give back the sound a document was
// opened from, as a user measures it: the sound saved with Options ->
// "Unnormalised Output" on, set against the file that was opened.
//
// The sounds are made here and written as mono 32-bit float WAVs at 44.1 kHz,
// 2 s and 10 s long (MIRAVOLANTEX_BENCH_SECONDS=n: n seconds alone), to a
// temporary folder removed at exit:
//	tone_1kHz     a 1 kHz sine of amplitude 0.5 (-6 dBFS)
//	three_tones   440 Hz, 1 kHz and 2.5 kHz sines of amplitude 0.15 each
//	pink_200_4k   pink noise band-limited to 200 - 4000 Hz (its spectrum cut
//	              off outside the band), scaled to an RMS of 0.1 (-20 dBFS)
//	white_noise   white noise over the whole band (0 - 22.05 kHz, so also
//	              outside the image's 27.5 Hz - 20 kHz), RMS 0.1
//	timing_60s    60 s of silence with 0.5 s bursts of a 1 kHz sine of
//	              amplitude 0.5 from 10, 30 and 50 s; in timing_60s_edited
//	              the first half of each burst is painted out ("Draw
//	              rectangle", "Intensity 0", a rectangle over the height)
// Each one is opened headless as the window opens it (the "Open" line at the
// default analysis settings, the reception that makes the document,
// compositing), left unedited, switched to a mode by the "Synthesis noise" or
// "Synthesis lossless" line, and rendered by the save's renderer
// (render_document_sound, the workers on every core) with Unnormalised
// Output on: samples at the level the synthesis gives, the lossless kernel's
// own factor undone, no peak normalisation.
//
// Counters, in dB:
//	lossless  snr_*_db     signal-to-error ratio: the original's energy over
//	                       the energy of (rendered - original), sample by sample
//	noise     below_*_db   how far the rendered sound's level is below the
//	                       original's: 10 log10 of the original's mean square
//	                       over the rendered one's (noise synthesis makes new
//	                       noise in each band, so only the level compares)
// each over the whole sound (whole), without its ends (middle: the first and
// last 0.1 s left out), and over its first and last 10 ms alone (first,
// last); for lossless also the level of those 10 ms against the original's,
// level_first_db and level_last_db (below 0: quieter). end_ms is how long
// the worse end stays 20 dB or more off the middle figure, counted in 10 ms
// frames. For timing_60s, lag_*_ms is how late each burst comes out: the
// centre of the rendered sound's energy from 0.5 s before the burst to 1 s
// after its start, less that of the original, in ms; for timing_60s_edited,
// how late the edit comes out: the same for what it took away (the original
// less the rendered sound) against the half painted out.
// Both syntheses place a block's columns from its first sample on at the
// image's time resolution, and blocks start where their first column lies,
// so the lags read near 0: an unedited lossless image (a mask of 1
// everywhere) gives the original back, its lag the measure's baseline; an
// edit comes out within half a column of the painted time. Noise synthesis
// makes new noise, whose level wanders over a short burst and moves the
// centre of its energy by some tens of ms; the three bursts lie at the same
// place in their blocks, which share one band noise, so they read alike.
// The error of the lossless mode gathers at the sound's two ends: its first
// and last 10 ms come back at 34 to 39 dB SNR on tones and pink noise,
// whatever the sound's length, since before the image's first column and
// past its last the mask holds that column's value; what is left there comes
// from the sound starting and stopping. Over the whole sound those frames
// still outweigh the rest, so the whole figure says partly how long the sound
// is; "middle" leaves out 0.1 s at each end (ten columns at the default
// 100 px/s), which holds the worst frames and keeps 90% of a 2 s sound.
//
//	bench_synthesis_fidelity                                      every sound, both modes
//	bench_synthesis_fidelity --benchmark_filter=lossless/tone     one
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
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/io/command_reader.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/io/sound_files.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"

namespace {

const int RATE = 44100;
const double END_S = 0.1;	// the stretch left out at each end for "middle"
const double FRAME_S = 0.01;	// the frames end_ms is counted in

std::vector<int> sound_lengths()
{
	const char *given = getenv("MIRAVOLANTEX_BENCH_SECONDS");
	int s = given ? atoi(given) : 0;
	if (s >= 1 && s <= 600)
		return {s};
	return {2, 10};
}

std::vector<float> sines(size_t n, std::vector<double> freqs, double amp)
{
	std::vector<float> v(n);
	for (size_t i = 0; i < n; i++)
	{
		double x = 0.;
		for (size_t k = 0; k < freqs.size(); k++)
			x += amp * sin(2. * M_PI * freqs[k] * (double) i / RATE + k);
		v[i] = (float) x;
	}
	return v;
}

void scale_to_rms(std::vector<float> &v, double rms)
{
	double sum = 0.;
	for (float x : v)
		sum += (double) x * x;
	double k = rms / sqrt(sum / v.size());
	for (auto &x : v)
		x = (float) (x * k);
}

std::vector<float> white(size_t n, double rms)
{
	std::vector<float> v(n);
	unsigned r = 12345;
	for (auto &x : v)
	{
		r = r * 1664525u + 1013904223u;
		x = (float) ((r >> 8) * (2. / 16777216.) - 1.);
	}
	scale_to_rms(v, rms);
	return v;
}

// White noise through the spectrum's 1/sqrt(f) slope, nothing outside lo..hi Hz
std::vector<float> pink_band(size_t n, double lo, double hi, double rms)
{
	std::vector<float> v = white(n, 1.);
	fftf(v.data(), v.data(), (int) n, 0);
	for (size_t k = 0; k <= n / 2; k++)
	{
		double f = (double) k * RATE / n, g = f >= lo && f <= hi ? 1. / sqrt(f) : 0.;
		v[k] *= (float) g;
		if (k > 0 && n - k > k)
			v[n - k] *= (float) g;
	}
	fftf(v.data(), v.data(), (int) n, 1);
	scale_to_rms(v, rms);
	return v;
}

// silence with bursts of a 1 kHz sine of amplitude 0.5, each BURST_S long,
// from each of the times at
const double BURST_S = 0.5;
std::vector<float> bursts(size_t n, std::vector<double> at)
{
	std::vector<float> v(n, 0.f);
	for (double t0 : at)
		for (size_t i = (size_t) (t0 * RATE); i < (size_t) ((t0 + BURST_S) * RATE) && i < n; i++)
			v[i] = (float) (0.5 * sin(2. * M_PI * 1000. * (double) i / RATE));
	return v;
}
const std::vector<double> BURSTS_AT = {10., 30., 50.};

struct test_sound_t {
	std::string name;	// the kind and the length, "tone_1kHz/2s"
	std::vector<float> samples;
	std::string path;
};

std::vector<test_sound_t> sounds;
test_sound_t timing = {"timing_60s", {}, ""};
char folder[] = "/tmp/miravolantex_fidelity_XXXXXX";

void remove_sounds()
{
	for (auto &t : sounds)
		remove(t.path.c_str());
	remove(timing.path.c_str());
	rmdir(folder);
}

int make_sounds()
{
	if (mkdtemp(folder) == NULL)
		return 0;
	atexit(remove_sounds);
	for (int seconds : sound_lengths())
	{
		size_t n = (size_t) seconds * RATE;
		std::string len = "/" + std::to_string(seconds) + "s";
		sounds.push_back({"tone_1kHz" + len, sines(n, {1000.}, 0.5), ""});
		sounds.push_back({"three_tones" + len, sines(n, {440., 1000., 2500.}, 0.15), ""});
		sounds.push_back({"pink_200_4k" + len, pink_band(n, 200., 4000., 0.1), ""});
		sounds.push_back({"white_noise" + len, white(n, 0.1), ""});
	}
	for (size_t i = 0; i < sounds.size(); i++)
	{
		test_sound_t &t = sounds[i];
		t.path = std::string(folder) + "/" + std::to_string(i) + ".wav";
		if (save_sound_fl32_file(t.path.c_str(), t.samples.data(), t.samples.size(), 1, RATE) != 0)
			return 0;
	}
	timing.samples = bursts((size_t) 60 * RATE, BURSTS_AT);
	timing.path = std::string(folder) + "/timing.wav";
	return save_sound_fl32_file(timing.path.c_str(), timing.samples.data(), timing.samples.size(), 1, RATE) == 0;
}

// sum of a[i]^2 and of (b[i] - a[i])^2 (or of b[i]^2 when diff is 0) over [from, to)
void energies(const std::vector<float> &a, const float *b, size_t from, size_t to, int diff, double *ea, double *eb)
{
	*ea = *eb = 0.;
	for (size_t i = from; i < to; i++)
	{
		double e = diff ? (double) b[i] - a[i] : b[i];
		*ea += (double) a[i] * a[i];
		*eb += e * e;
	}
}

double ratio_db(double ea, double eb)
{
	return 10. * log10(ea / eb);
}

// The longest stretch at an end whose 10 ms frames each stand 20 dB or more
// off the middle's figure, in milliseconds
double end_length_ms(const std::vector<float> &a, const float *b, size_t n, int diff, double middle_db)
{
	size_t frame = (size_t) (FRAME_S * RATE), frames = n / frame, longest = 0;
	auto off = [&](size_t f)
	{
		double ea, eb;
		energies(a, b, f * frame, (f + 1) * frame, diff, &ea, &eb);
		return fabs(ratio_db(ea, eb) - middle_db) >= 20.;
	};
	for (int side = 0; side < 2; side++)
	{
		size_t k = 0;
		while (k < frames / 2 && off(side ? frames - 1 - k : k))
			k++;
		longest = std::max(longest, k);
	}
	return 1e3 * (double) (longest * frame) / RATE;
}

// The sound of t opened, edited by the lines of edits (as the console runs
// them) and rendered in the mode with Unnormalised Output on, once per
// iteration of state (malloc'd, its length in *len); NULL after
// SkipWithError when any step fails
float *render_opened(benchmark::State &state, int lossless, const test_sound_t *t, size_t *len,
	const std::vector<std::string> &edits = {})
{
	app_init();
	static image_state_t img;
	static sound_state_t s;
	char title[256] = "";
	int redraw = 0;
	*len = 0;
	app_document_init(&img, &s);
	std::string line = "Open \"" + t->path + "\"";
	run_line(line.c_str(), &s, title, &redraw, NULL);
	loaded_file_reception(&s);
	const char *failed = NULL;
	if (img.composite == NULL)
		failed = "no image was made of ";
	// set against the samples written: the file as read must be those
	else if (orig_snd == NULL || orig_len != (int) t->samples.size()
		|| memcmp(orig_snd, t->samples.data(), t->samples.size() * sizeof(float)) != 0)
		failed = "the original read is not the sound written to ";
	float *out = NULL;
	if (failed == NULL)
	{
		run_line(lossless ? "Synthesis lossless" : "Synthesis noise", &s, title, &redraw, NULL);
		for (const std::string &e : edits)
			run_line(e.c_str(), &s, title, &redraw, NULL);
		process_layers(&s);
		if (synthesis_mode().lossless_mode != lossless)
			failed = "the edits left the mode asked for, on ";
	}
	if (failed == NULL)
	{
		sound_flags.unnormalised_on = 1;
		for (auto _ : state)
		{
			free(out);
			out = render_document_sound(&s, len);
		}
		sound_flags.unnormalised_on = 0;
		if (out == NULL)
			failed = "no sound was rendered of ";
	}
	app_document_free(&img, &s);
	if (failed)
		state.SkipWithError((failed + t->path).c_str());
	return out;
}

void BM_fidelity(benchmark::State &state, int lossless, const test_sound_t *t)
{
	size_t len;
	float *out = render_opened(state, lossless, t, &len);
	if (out == NULL)
		return;
	size_t n = std::min(len, t->samples.size()), end = (size_t) (END_S * RATE);
	if (n <= 2 * end)
	{
		free(out);
		state.SkipWithError(("too short a sound was rendered of " + t->path).c_str());
		return;
	}
	double ea, eb;
	energies(t->samples, out, 0, n, lossless, &ea, &eb);
	double whole = ratio_db(ea, eb);
	energies(t->samples, out, end, n - end, lossless, &ea, &eb);
	double middle = ratio_db(ea, eb);
	const char *key = lossless ? "snr" : "below";
	state.counters[std::string(key) + "_whole_db"] = whole;
	state.counters[std::string(key) + "_middle_db"] = middle;
	size_t frame = (size_t) (FRAME_S * RATE);
	energies(t->samples, out, 0, frame, lossless, &ea, &eb);
	state.counters[std::string(key) + "_first_db"] = ratio_db(ea, eb);
	energies(t->samples, out, n - frame, n, lossless, &ea, &eb);
	state.counters[std::string(key) + "_last_db"] = ratio_db(ea, eb);
	if (lossless)	// how much louder (or, below 0, quieter) the end frames come out
	{
		energies(t->samples, out, 0, frame, 0, &ea, &eb);
		state.counters["level_first_db"] = -ratio_db(ea, eb);
		energies(t->samples, out, n - frame, n, 0, &ea, &eb);
		state.counters["level_last_db"] = -ratio_db(ea, eb);
	}
	state.counters["end_ms"] = end_length_ms(t->samples, out, n, lossless, middle);
	// a rendering of another length than the file would be a fault of its own
	if (len != t->samples.size())
		state.SetLabel("rendered " + std::to_string(len) + " samples of " + std::to_string(t->samples.size()));
	free(out);
}

// The time (s) of the energy's centre of v[from, to)
double energy_centre(const float *v, size_t from, size_t to)
{
	double e = 0., et = 0.;
	for (size_t i = from; i < to; i++)
	{
		e += (double) v[i] * v[i];
		et += (double) v[i] * v[i] * i;
	}
	return e > 0. ? et / e / RATE : NAN;
}

// Where in the rendered sound each burst lands against where it is in the
// original: the centre of its energy over 0.5 s before it to 1 s after its
// start, rendered less original, in ms (positive: late). With edited set, the
// first half of each burst is first painted out with a rectangle of
// intensity 0 over the whole height, and the lag is that of what the edit
// took away (the original less the rendered sound) against the half it
// painted out.
void BM_timing(benchmark::State &state, int lossless, int edited)
{
	std::vector<std::string> edits;
	std::vector<float> want = timing.samples;
	if (edited)
	{
		for (double t0 : BURSTS_AT)
		{
			edits.push_back("Draw rectangle");
			edits.push_back("Intensity 0");
			char a[96], b[96];
			snprintf(a, sizeof a, "Rectangle start %g sec x 0 %%", t0);
			snprintf(b, sizeof b, "Rectangle end %g sec x 100 %%", t0 + BURST_S / 2);
			edits.push_back(a);
			edits.push_back(b);
			for (size_t i = (size_t) (t0 * RATE); i < (size_t) ((t0 + BURST_S / 2) * RATE); i++)
				want[i] = 0.f;
		}
	}
	size_t len;
	float *out = render_opened(state, lossless, &timing, &len, edits);
	if (out == NULL)
		return;
	size_t n = std::min(len, want.size());
	const std::vector<float> &orig = timing.samples;
	std::vector<float> cut(n), wanted_cut(n);	// what the edit took away, and what it should have
	for (size_t i = 0; i < n; i++)
	{
		cut[i] = orig[i] - out[i];
		wanted_cut[i] = orig[i] - want[i];
	}
	for (double t0 : BURSTS_AT)
	{
		size_t from = (size_t) ((t0 - 0.5) * RATE), to = std::min(n, (size_t) ((t0 + 1.5) * RATE));
		double lag = edited ? energy_centre(cut.data(), from, to) - energy_centre(wanted_cut.data(), from, to)
			: energy_centre(out, from, to) - energy_centre(orig.data(), from, to);
		char key[32];
		snprintf(key, sizeof key, "lag_%gs_ms", t0);
		state.counters[key] = 1e3 * lag;
	}
	free(out);
}

}	// namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!make_sounds())
	{
		fprintf(stderr, "The test sounds could not be written to %s\n", folder);
		return 1;
	}
	for (int lossless = 1; lossless >= 0; lossless--)
		for (const auto &t : sounds)
			benchmark::RegisterBenchmark(((lossless ? "lossless/" : "noise/") + t.name).c_str(), BM_fidelity, lossless, &t)
				->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
	struct { const char *name; int lossless, edited; } timings[] = {
		{"lossless/timing_60s", 1, 0}, {"lossless/timing_60s_edited", 1, 1}, {"noise/timing_60s", 0, 0},
	};
	for (const auto &c : timings)
		benchmark::RegisterBenchmark(c.name, BM_timing, c.lossless, c.edited)
			->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
