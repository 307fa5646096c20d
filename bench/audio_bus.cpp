// Audio bus registry: one mix of 4 buses of 1024 frames at 44.1 kHz, each bus a
// sine oscillator adding into the stereo output, beside the floor of the same
// four oscillators summed by a plain loop without the registry. "period_frac" is
// the mix's share of the buffer period (1024 / 44100 s).
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "app/sound/audio_bus.h"
#include "support/general/time.h"

namespace {

const int FRAMES = 1024, BUSES = 4;
const double RATE = 44100.;

// A sine of its own frequency, advanced by rotation so no call to sin per frame
struct osc_t {
	double c, s;		// the rotation per frame
	double x, y;		// the current phasor
	float gain;
};

void osc_init(osc_t *o, double freq, float gain)
{
	double w = 2. * M_PI * freq / RATE;
	*o = {cos(w), sin(w), 1., 0., gain};
}

void osc_add(osc_t *o, float *stream, int frames)
{
	// in locals: the stores into stream could otherwise alias the phasor
	double c = o->c, s = o->s, x = o->x, y = o->y;
	float gain = o->gain;
	for (int i = 0; i < frames; i++)
	{
		double nx = x * c - y * s;
		y = x * s + y * c;
		x = nx;
		float v = gain * (float) y;
		stream[2 * i] += v;
		stream[2 * i + 1] += v;
	}
	o->x = x;
	o->y = y;
}

void osc_bus(float *stream, audiosys_t *sys, int, void *data, double)
{
	if (stream)
		osc_add((osc_t *) data, stream, sys->buffer_len);
}

void set_period_frac(benchmark::State &st)
{
	st.counters["period_frac"] = benchmark::Counter(FRAMES / RATE, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_audiosys_mix_4_buses(benchmark::State &st)
{
	audiosys.rate = RATE;
	audiosys.buffer_len = FRAMES;
	audiosys.buffer_dur = FRAMES / RATE;
	audiosys.sample_dur = 1. / RATE;
	osc_t osc[BUSES];
	for (int i = 0; i < BUSES; i++)
	{
		osc_init(&osc[i], 220. * (i + 1), 0.2f);
		audiosys_bus_register(osc_bus, &osc[i], st.range(0), 1e9);	// 1: each bus with its own mutex
	}
	std::vector<float> out(2 * FRAMES);
	for (auto _ : st)
	{
		audiosys_mix(&audiosys, out.data(), get_time_hr());
		benchmark::DoNotOptimize(out.data());
	}
	for (int i = 0; i < BUSES; i++)
		audiosys_bus_unregister(&osc[i]);
	set_period_frac(st);
}
BENCHMARK(BM_audiosys_mix_4_buses)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_plain_sum_4_oscillators(benchmark::State &st)
{
	osc_t osc[BUSES];
	for (int i = 0; i < BUSES; i++)
		osc_init(&osc[i], 220. * (i + 1), 0.2f);
	std::vector<float> out(2 * FRAMES);
	for (auto _ : st)
	{
		std::fill(out.begin(), out.end(), 0.f);
		for (int i = 0; i < BUSES; i++)
			osc_add(&osc[i], out.data(), FRAMES);
		benchmark::DoNotOptimize(out.data());
	}
	set_period_frac(st);
}
BENCHMARK(BM_plain_sum_4_oscillators)->Unit(benchmark::kMicrosecond);

}	// namespace

BENCHMARK_MAIN();
