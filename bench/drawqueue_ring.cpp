// The draw queue's scene of 3000 lines and 1000 boxes on a 1920x1080 screen
// (as in bench/drawqueue.cpp), its entries written on the main thread by the
// queue writers, against the same scene recorded in the no-queue ring and
// replayed by its thread. Main-thread figures: queue_ms for the plain queue;
// record_ms for writing the ring's records, drained_ms for the records and
// the drain that waits for the replay (as drawq_run does before compiling).
// replay_cpu_ms is the replay thread's own processor time per frame: on a
// loaded machine drained_ms also holds the waits for the replay thread to be
// scheduled, which replay_cpu_ms leaves out.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_ring.h"
#include "support/graphics/data_cl.h"
#include "bench/queue_scene.h"

static const int W = 1920, H = 1080;

// Processor time of the ring's replay thread, in seconds; 0 without one
static double replay_cpu_s()
{
	clockid_t id;
	struct timespec ts;
	if (fb->dqnq == NULL || pthread_getcpuclockid(fb->dqnq->thread.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0)
		return 0.;
	return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The scene of bench/drawqueue.cpp from the same seed, into the ring or the queue
static void scene(int ring)
{
	uint32 s = 12345;
	auto rnd = [&s]() { s = s * 1664525u + 1013904223u; return (s >> 8) * (1. / 16777216.); };
	const frgb_t c = {9000.f / 32768.f, 11000.f / 32768.f, 14000.f / 32768.f, 1.f};
	const frgb_t half = {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.5f};
	for (int i = 0; i < 3000; i++)
	{
		xy_t p = xy(rnd() * W, rnd() * H);
		double a = rnd() * 6.2832, l = 5. + rnd() * 60.;
		xy_t q = xy(p.x + l * cos(a), p.y + l * sin(a));
		if (ring)
			draw_line_thin_dqnq(p, q, 0.8, c, 1.);
		else
			drawq_line_thin(p, q, 0.8, c);
	}
	for (int i = 0; i < 1000; i++)
	{
		xy_t p = xy(rnd() * W, rnd() * H);
		rect_t box = rect(p, xy(p.x + 4. + rnd() * 80., p.y + 4. + rnd() * 30.));
		if (ring)
			draw_rect_full_dqnq(box, 0.8, c, 0.5);
		else
			drawq_rect_full(box, 0.8, half);
	}
}

static void run_scene(benchmark::State &state, int ring)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), IMAGE_USE_SRGB);
	fb = f;
	fb->use_drawq = 2;
	fb->use_dqnq = ring;
	drawq_alloc();
	double t_write = 0., t_all = 0., cpu0 = replay_cpu_s();
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		scene(ring);
		double t1 = bench_now_s();
		dqnq_drain();
		double t2 = bench_now_s();
		t_write += t1 - t0;
		t_all += t2 - t0;
		benchmark::DoNotOptimize(fb->drawq_data[0]);
		drawq_reinit();
	}
	double it = (double) state.iterations();
	if (ring)
	{
		state.counters["record_ms"] = t_write / it * 1e3;
		state.counters["drained_ms"] = t_all / it * 1e3;
		state.counters["replay_cpu_ms"] = (replay_cpu_s() - cpu0) / it * 1e3;
	}
	else
		state.counters["queue_ms"] = t_write / it * 1e3;
	dqnq_quit();
	drawq_free();
	data_cl_free();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}

static void BM_QueueSceneEntries(benchmark::State &state) { run_scene(state, 0); }
static void BM_RingSceneRecords(benchmark::State &state) { run_scene(state, 1); }
BENCHMARK(BM_QueueSceneEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingSceneRecords)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
