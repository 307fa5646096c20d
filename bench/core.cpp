// Pattern fills against memset, and the row-by-row hash of a float plane against
// the one-shot XXH64 of the same bytes. Each pair runs in the same program so that
// the ratio means something on a shared machine; compare the bytes_per_second.
#include <benchmark/benchmark.h>
#include <cstring>
#include <cstdlib>
#include <xxhash.h>
#include "support/memory/fill.h"
#include "support/memory/alloc.h"
#include "support/general/hashing.h"

static const size_t fill_bytes = 64 << 20;

// One buffer for all fills, touched once so that no run pays the page faults
static void *fill_buffer()
{
	static void *p = NULL;
	if (p == NULL) {
		p = aligned_alloc(64, fill_bytes);
		memset(p, 1, fill_bytes);
	}
	return p;
}

static void BM_memset(benchmark::State &state)
{
	void *p = fill_buffer();
	for (auto _ : state) {
		memset(p, 0x5a, fill_bytes);
		benchmark::DoNotOptimize(p);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * fill_bytes);
}

static void BM_memset32(benchmark::State &state)
{
	void *p = fill_buffer();
	for (auto _ : state) {
		memset32(p, 0x3f800000u, fill_bytes / 4);
		benchmark::DoNotOptimize(p);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * fill_bytes);
}

static void BM_memset64(benchmark::State &state)
{
	void *p = fill_buffer();
	for (auto _ : state) {
		memset64(p, 0x7ff8000000000000ULL, fill_bytes / 8);
		benchmark::DoNotOptimize(p);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * fill_bytes);
}

static const size_t plane_w = 4096, plane_h = 2048;

static float **make_plane()
{
	float **im = calloc_2d_contig_t(float, plane_h, plane_w);
	for (size_t y = 0; y < plane_h; y++)
		for (size_t x = 0; x < plane_w; x++)
			im[y][x] = (float) (x ^ y) * 0.001f;
	return im;
}

static void BM_xxh64_oneshot(benchmark::State &state)
{
	float **im = make_plane();
	for (auto _ : state)
		benchmark::DoNotOptimize(XXH64(im[0], plane_w * plane_h * sizeof(float), 0));
	state.SetBytesProcessed((int64_t) state.iterations() * plane_w * plane_h * sizeof(float));
	free_2d((void **) im, 1);
}

static void BM_get_2D_buffer_hash(benchmark::State &state)
{
	float **im = make_plane();
	for (auto _ : state)
		benchmark::DoNotOptimize(get_2D_buffer_hash((void **) im, plane_w * sizeof(float), plane_h));
	state.SetBytesProcessed((int64_t) state.iterations() * plane_w * plane_h * sizeof(float));
	free_2d((void **) im, 1);
}

// The same plane with one block per row: streamed row by row
static void BM_get_2D_buffer_hash_separate_rows(benchmark::State &state)
{
	float **im = make_plane();
	float **sep = (float **) copy_2d((void **) im, plane_h, plane_w * sizeof(float));
	for (auto _ : state)
		benchmark::DoNotOptimize(get_2D_buffer_hash((void **) sep, plane_w * sizeof(float), plane_h));
	state.SetBytesProcessed((int64_t) state.iterations() * plane_w * plane_h * sizeof(float));
	free_2d((void **) sep, plane_h);
	free_2d((void **) im, 1);
}

BENCHMARK(BM_memset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memset32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memset64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xxh64_oneshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_get_2D_buffer_hash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_get_2D_buffer_hash_separate_rows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
