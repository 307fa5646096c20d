// The per-frame pixel pipeline on a 1920x1080 frame, each operation timed
// beside its floor in the same iterations (memcpy or memset of the same
// bytes), reporting both times and their ratio: on a shared machine only the
// ratio means anything.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/screen.h"
#include "support/graphics/srgb.h"
#include "bench/bench_clock.h"

static const int W = 1920, H = 1080;

// Runs op and floor alternately, reports op's time as the benchmark's time
template <class Op, class Floor>
static void run_pair(benchmark::State &state, Op op, Floor floor)
{
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		op();
		double t1 = bench_now_s();
		floor();
		double t2 = bench_now_s();
		t_op += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	double n = state.iterations();
	state.counters["op_ms"] = t_op / n * 1e3;
	state.counters["floor_ms"] = t_floor / n * 1e3;
	state.counters["ratio"] = t_op / t_floor;
}

// A frame filled with smooth colour gradients (the whole window drawn), or
// with noise, whose random table indices are the worst case for the caches
static framebuffer_t *make_frame(int use_frgb, int noise)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), use_frgb ? IMAGE_USE_FRGB : IMAGE_USE_LRGB);
	f->r.use_frgb = use_frgb;
	srand(1);
	for (int i = 0; i < W * H; i++)
	{
		uint16 v = noise ? rand() % 32769 : (i % W) * 17;
		if (use_frgb)
			f->r.f[i] = frgb_t{v / 32768.f, (v ^ 0x155) / 65536.f, (i % 977) / 977.f, 1.f};
		else
			f->r.l[i] = lrgb_t{v, (uint16) ((v ^ 0x155) >> 1), (uint16) (i % 32768), 32768};
	}
	return f;
}

static void free_frame(framebuffer_t *f)
{
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}

// Dithered frame conversion; floor: memcpy of the frame's linear bytes.
// Arguments: float frame, noise
static void BM_convert_linear_rgb_to_srgb(benchmark::State &state)
{
	int use_frgb = state.range(0);
	fb = make_frame(use_frgb, state.range(1));
	std::vector<srgb_t> tex(W * H);
	size_t bytes = (size_t) W * H * (use_frgb ? sizeof(frgb_t) : sizeof(lrgb_t));
	std::vector<uint8> copy(bytes);
	const void *src = use_frgb ? (const void *) fb->r.f : (const void *) fb->r.l;
	fb->r.srgb = tex.data();
	run_pair(state, [] { convert_linear_rgb_to_srgb(1); },
		[&] { memcpy(copy.data(), src, bytes); benchmark::DoNotOptimize(copy.data()); });
	fb->r.srgb = NULL;
	free_frame(fb);
}
BENCHMARK(BM_convert_linear_rgb_to_srgb)->Args({0, 0})->Args({0, 1})->Args({1, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

// Byte-order change into the texture; floor: memcpy of the same bytes.
// Argument: 1 the SIMD path, 0 the plain one
static void BM_srgb_change_order(benchmark::State &state)
{
	screen_simd_disabled = state.range(0) == 0;
	std::vector<srgb_t> src(W * H), dst(W * H), copy(W * H);
	for (size_t i = 0; i < src.size(); i++)
		src[i] = srgb_t{(uint8) i, (uint8) (i >> 8), (uint8) (i >> 16), 255};
	run_pair(state, [&] { srgb_change_order(src.data(), dst.data(), src.size(), 2); benchmark::DoNotOptimize(dst.data()); },
		[&] { memcpy(copy.data(), src.data(), src.size() * 4); benchmark::DoNotOptimize(copy.data()); });
	screen_simd_disabled = 0;
}
BENCHMARK(BM_srgb_change_order)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Blanking of the frame; floor: memset of the same bytes
static void BM_screen_blank(benchmark::State &state)
{
	fb = make_frame(0, 0);
	std::vector<lrgb_t> other(W * H);
	run_pair(state, [] { screen_blank(); benchmark::DoNotOptimize(fb->r.l); },
		[&] { memset(other.data(), 0, other.size() * sizeof(lrgb_t)); benchmark::DoNotOptimize(other.data()); });
	free_frame(fb);
}
BENCHMARK(BM_screen_blank)->UseManualTime()->Unit(benchmark::kMillisecond);

// Compositing the GUI frame over a picture, a third of it covered
static void BM_blit_lrgb_on_srgb(benchmark::State &state)
{
	screen_simd_disabled = state.range(0) == 0;
	fb = make_frame(0, 0);
	for (int i = 0; i < W * H; i++)
		fb->r.l[i].a = (i / 64) % 3 == 0 ? 0 : ((i / 64) % 3 == 1 ? 32768 : 9000);
	std::vector<srgb_t> image(W * H, srgb_t{10, 100, 200, 255}), out(W * H), copy(W * H);
	run_pair(state, [&] { blit_lrgb_on_srgb(image.data(), out.data()); benchmark::DoNotOptimize(out.data()); },
		[&] { memcpy(copy.data(), image.data(), image.size() * 4); benchmark::DoNotOptimize(copy.data()); });
	free_frame(fb);
	screen_simd_disabled = 0;
}
BENCHMARK(BM_blit_lrgb_on_srgb)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
