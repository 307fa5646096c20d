// parallel_rows.cpp: see parallel_rows.h.
#include "support/general/parallel_rows.h"
#include "support/general/threading.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <sched.h>

int parallel_thread_count()
{
	static std::atomic<int> count{0};
	int n = count.load(std::memory_order_relaxed);
	if (n > 0)
		return n;
	cpu_set_t set;
	CPU_ZERO(&set);
	n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
	n = std::max(1, std::min(n, 64));
	count.store(n, std::memory_order_relaxed);
	return n;
}

// The rows are handed out a chunk at a time from one counter, and the caller
// takes chunks too and returns once every row is done: a thread the system
// starts late finds nothing left and leaves, and nobody waits for it. The
// record is on the heap, freed by whoever lets go of it last.
struct bands_t {
	void (*body)(void *ctx, int y0, int y1);
	void *ctx;		// read only while a chunk runs, so before the caller returns
	int n, chunk;
	std::atomic<int> next;	// the first row not yet handed out
	std::atomic<int> done;	// rows finished (release: their pixels are written)
	std::atomic<int> refs;	// the caller and each thread started
};

static void release_bands(bands_t *b)
{
	if (b->refs.fetch_sub(1) == 1)
		delete b;
}

static void run_chunks(bands_t *b)
{
	for (;;)
	{
		const int y0 = b->next.fetch_add(b->chunk);
		if (y0 >= b->n)
			return;
		const int y1 = std::min(b->n, y0 + b->chunk);
		b->body(b->ctx, y0, y1);
		b->done.fetch_add(y1 - y0, std::memory_order_release);
	}
}

static void *band_thread(void *p)
{
	run_chunks((bands_t *) p);
	release_bands((bands_t *) p);
	return NULL;
}

// Below this many pixels a thread costs more to start than it saves
enum : size_t { BAND_PIXELS_MIN = 1 << 15 };

void parallel_rows(int n, size_t row_cost, void (*body)(void *ctx, int y0, int y1), void *ctx)
{
	if (n <= 0)
		return;
	const size_t worth = (size_t) n * std::max<size_t>(row_cost, 1) / BAND_PIXELS_MIN;
	const int t = (int) std::max<size_t>(1, std::min<size_t>({(size_t) parallel_thread_count(), (size_t) n, worth}));
	if (t == 1)
	{
		body(ctx, 0, n);
		return;
	}
	bands_t *b = new bands_t;
	b->body = body;
	b->ctx = ctx;
	b->n = n;
	b->chunk = std::max(1, n / (t * 8));
	b->next = 0;
	b->done = 0;
	b->refs = 1;
	// a thread that can't be started leaves its share to the others
	for (int i = 1; i < t; i++)
	{
		b->refs.fetch_add(1);
		ks_thread_t th = 0;
		if (ks_thread_create(&th, band_thread, b))
			ks_thread_detach(th);
		else
			b->refs.fetch_sub(1);
	}
	run_chunks(b);
	while (b->done.load(std::memory_order_acquire) < n)
		thread_yield();
	release_bands(b);
}

struct copy_job_t {
	char *to;
	const char *from;
	size_t bytes;
};

enum : size_t { COPY_PIECE = 256 << 10 };

static void copy_pieces(void *ctx, int p0, int p1)
{
	const copy_job_t *j = (const copy_job_t *) ctx;
	size_t a = (size_t) p0 * COPY_PIECE, b = std::min(j->bytes, (size_t) p1 * COPY_PIECE);
	memcpy(j->to + a, j->from + a, b - a);
}

void parallel_memcpy(void *to, const void *from, size_t bytes)
{
	if (bytes == 0)
		return;
	copy_job_t j = {(char *) to, (const char *) from, bytes};
	size_t pieces = (bytes + COPY_PIECE - 1) / COPY_PIECE;
	if (pieces > (size_t) INT_MAX)
	{
		memcpy(to, from, bytes);
		return;
	}
	// a piece counts as its floats: a thread is worth it from a few pieces on
	parallel_rows((int) pieces, COPY_PIECE / 4, copy_pieces, &j);
}
