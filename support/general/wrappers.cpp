// wrappers.cpp: printing with a copy into the log, allocation with retries, the
// small random generator, the delay profiler, a fast distance and wrfopen.
#include "support/general/wrappers.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cmath>
#include <SDL2/SDL_timer.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

FILE *logfile = NULL;
const char *respath = ".";
uint32 rand_seed = 0;


static thread_local wrcatch_t *catch_top;	// the calling thread's innermost catch, NULL for none

void wrcatch_open(wrcatch_t *c)
{
	c->line[0] = 0;
	c->outer = catch_top;
	catch_top = c;
}

void wrcatch_close(wrcatch_t *c)
{
	catch_top = c->outer;
}

void wrfprintf(FILE *f, const char *fmt, ...)
{
	if (f == NULL)
		return;

	va_list args, args_log;
	va_start(args, fmt);
	wrcatch_t *c = catch_top;
	if (f == stderr && c && c->line[0] == 0) {
		va_list args_catch;
		va_copy(args_catch, args);
		vsnprintf(c->line, sizeof c->line, fmt, args_catch);
		va_end(args_catch);
		c->line[strcspn(c->line, "\r\n")] = 0;
	}
	va_copy(args_log, args);
	vfprintf(f, fmt, args);
	fflush(f);

	FILE *log = logfile;
	if ((f == stdout || f == stderr) && log) {
		vfprintf(log, fmt, args_log);
		fflush(log);
	}
	va_end(args_log);
	va_end(args);
}

int wrlog_open(const char *path)
{
	FILE *f = path ? fopen(path, "w") : NULL;
	if (f == NULL) {
		wrfprintf(stderr, "File not found: %s\n", path ? path : "(null)");
		return 0;
	}
	wrlog_close();
	logfile = f;
	return 1;
}

void wrlog_close()
{
	FILE *f = logfile;
	logfile = NULL;
	if (f)
		fclose(f);
}

// Constant-initialised, so it is set before any constructor that allocates runs
constinit wralert_fn wralert = wralert_stderr;

void wralert_stderr(const char *text, const char *title, int warning)
{
	(void) warning;	// a line on stderr has no icon to choose
	wrfprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}

// Prints the final message, shows the alert and ends the process
[[noreturn]] static void out_of_memory_exit()
{
	wralert("Error: Miravolantex cannot allocate more memory", "Out of memory", 0);
	exit(1);
}

// Takes about size bytes in smaller pieces and hands them back, which can make a
// fragmented heap give up a large block. Returns the number of chunks taken.
// The pieces are taken with plain malloc and the probe stops at the first one that
// fails: going through wrmalloc here would recurse and could end the program on
// behalf of a probe.
static size_t chunk_probe(size_t size)
{
	size_t chunk_size, chunk_count, got = 0;

	if (size / 32 < 4096) {
		chunk_size = 4096;
		chunk_count = (size >> 12) + 1;
	} else if (size / 32 <= 1048576) {
		chunk_size = size / 32;
		chunk_count = 32;
	} else {
		chunk_size = 1048576;
		chunk_count = (size >> 20) + 1;
	}

	void **chunk = (void **) calloc(chunk_count, sizeof(void *));
	if (chunk == NULL)
		return 0;

	for (got = 0; got < chunk_count; got++) {
		chunk[got] = malloc(chunk_size);
		if (chunk[got] == NULL)
			break;
	}

	for (size_t i = 0; i < got; i++)
		free(chunk[i]);
	free(chunk);
	return chunk_count;
}

// The retry schedule shared by wrmalloc and wrrealloc; p is the block to resize, or
// NULL for a fresh allocation. Returns NULL only when every attempt failed.
static void *alloc_retry(void *p, size_t size, int resize)
{
	void *r;
	for (int k = 1; k <= 10; k++) {
		r = resize ? realloc(p, size) : malloc(size);
		if (r) {
			wrfprintf(stderr, "wrmalloc() succeded to allocate %zu MB after %d extra attempts\n", size >> 20, k);
			return r;
		}
	}

	size_t chunk_count = chunk_probe(size);

	for (int k = 1; k <= 10; k++) {
		r = resize ? realloc(p, size) : malloc(size);
		if (r) {
			wrfprintf(stderr, "wrmalloc() succeded to allocate %zu MB after allocating %zu chunks then with %d extra attempts\n", size >> 20, chunk_count, k);
			return r;
		}
	}
	return NULL;
}

void *wrmalloc(size_t size)
{
	if (size == 0)
		size = 1;	// malloc(0) may legitimately return NULL

	void *p = malloc(size);
	if (p)
		return p;

	p = alloc_retry(NULL, size, 0);
	if (p)
		return p;

	wrfprintf(stderr, "wrmalloc(%zu) ultimately failed to allocate %zu MB\nExiting with error.\n", size, size >> 20);
	out_of_memory_exit();
}

void *wrcalloc(size_t count, size_t size)
{
	size_t total;
	if (__builtin_mul_overflow(count, size, &total)) {
		wrfprintf(stderr, "wrcalloc(%zu, %zu) ultimately failed: the size overflows\nExiting with error.\n", count, size);
		out_of_memory_exit();
	}

	void *p = wrmalloc(total);
	memset(p, 0, total ? total : 1);
	return p;
}

void *wrrealloc(void *p, size_t size)
{
	if (size == 0)
		size = 1;	// realloc(p, 0) would free p and may return NULL

	void *r = realloc(p, size);
	if (r)
		return r;

	// the whole pointer (%p): a 32-bit %x would print half of it
	wrfprintf(stderr, "wrrealloc(%p, %zu bytes) failed\n", p, size);
	r = alloc_retry(p, size, 1);
	if (r)
		return r;

	// Ends the program rather than handing back the old block: every caller
	// goes on writing the size it asked for, which would run past the old one
	wrfprintf(stderr, "wrmalloc(%zu) ultimately failed to allocate %zu MB\nExiting with error.\n", size, size >> 20);
	out_of_memory_exit();
}

void wrfree_(void **p)
{
	if (p == NULL)
		return;
	if (*p)
		free(*p);
	else
		wrfprintf(stderr, "free(NULL) at %s:%d\n", __FILE__, __LINE__);
	*p = NULL;
}

void free_dummy(void *p)
{
	(void) p;
}

void wrsrand(int seed)
{
	rand_seed = (uint32) seed;
}

int wrrand()
{
	rand_seed = rand_seed * 214013u + 2531011u;
	return (rand_seed >> 16) & 0x7fff;
}

void print_time(const char *file, int line)
{
	static int last_time = 0, prev_line = 0;
	int t = (int) SDL_GetTicks();

	if (t - last_time >= 101)
		wrfprintf(stdout, "%3d s\tDelay at %s:%d-%d is\t%d ms\n", t / 1000, file, prev_line, line, t - last_time);
	last_time = t;
	prev_line = line;
}

float distance(float x0, float y0, float x1, float y1)
{
	float dx = x0 - x1, dy = y0 - y1;
	float s = dx * dx + dy * dy;
	if (!(s >= 1.17549435e-38f))	// also catches NaN; below the smallest normal the estimate is useless
		return s != s ? s : 0.f;
#if defined(__x86_64__) || defined(__i386__)
	float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
#else
	float r = 1.f / sqrtf(s);
#endif
	return 0.5f * s * r * (3.f - s * r * r);
}

FILE *wrfopen(const char *path, const char *mode)
{
	static char abspath[4096];
	const char *tried = path;

	if (path == NULL || mode == NULL) {
		wrfprintf(stderr, "File not found: %s\n", "(null)");
		return NULL;
	}

	if (path[0] != '/') {
		int n = snprintf(abspath, sizeof(abspath), "%s/%s", respath ? respath : ".", path);
		if (n < 0 || (size_t) n >= sizeof(abspath)) {	// a cut path would name another file
			wrfprintf(stderr, "File not found: %s/%s\n", respath ? respath : ".", path);
			return NULL;
		}
		tried = abspath;
	}

	FILE *f = fopen(tried, mode);
	if (f == NULL)
		wrfprintf(stderr, "File not found: %s\n", tried);
	return f;
}
