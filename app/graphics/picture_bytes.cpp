// picture_bytes.cpp: see picture_bytes.h
#include "app/graphics/picture_bytes.h"
#include "support/picture_files/picture.h"
#include "support/graphics/raster.h"

#include "support/general/threading.h"
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

static uint8 *decode_picture(const char *path, int *w, int *h, int grey);

//==== Preloading ====

enum { PRELOAD_MAX = 16 };

// The decoding thread fills px, w and h and sets state to 1 under preload.m; path and grey stay
// fixed from the start until the finish.
struct preload_slot_t {
	char *path;
	int grey;
	int state;	// 0 waiting for the thread, 1 decoded, 2 taken
	uint8 *px;
	int w, h;
};

static struct {
	std::mutex m;
	std::condition_variable decoded;
	preload_slot_t slot[PRELOAD_MAX];
	int count;
	ks_thread_t thread;
} preload;

// Decodes the list in order, holding the lock only to store a result, so a caller taking an
// earlier picture isn't held up by the decoding of a later one.
static void *preload_thread(void *)
{
	// count and the paths are fixed before the thread starts
	for (int i = 0; i < preload.count; i++)
	{
		preload_slot_t *sl = &preload.slot[i];
		int w, h;
		uint8 *px = decode_picture(sl->path, &w, &h, sl->grey);
		std::lock_guard<std::mutex> lock(preload.m);
		sl->px = px;
		sl->w = w;
		sl->h = h;
		sl->state = 1;
		preload.decoded.notify_all();
	}
	return NULL;
}

void picture_preload_start(const picture_request_t *list, int n)
{
	// A non-zero count marks a preload not yet finished, even if its thread has already run to its
	// end.
	if (preload.thread || preload.count || list == NULL)
		return;
	for (int i = 0; i < n && preload.count < PRELOAD_MAX; i++)
		if (list[i].path)
			preload.slot[preload.count++] = preload_slot_t{strdup(list[i].path), list[i].grey ? 1 : 0, 0, NULL, 0, 0};
	if (preload.count && ks_thread_create(&preload.thread, preload_thread, NULL) == 0)
	{
		// no thread: every picture is read where it is asked for
		for (int i = 0; i < preload.count; i++)
			free(preload.slot[i].path);
		preload.count = 0;
		preload.thread = 0;
	}
}

// The listed picture of path and grey not taken yet, waited for: 1 and its bytes, else 0
static int preload_take(const char *path, int grey, uint8 **px, int *w, int *h)
{
	std::unique_lock<std::mutex> lock(preload.m);
	for (int i = 0; i < preload.count; i++)
	{
		preload_slot_t *sl = &preload.slot[i];
		// Skipping taken slots lets a path listed twice be handed out twice, once from each slot.
		if (sl->state == 2 || sl->grey != (grey ? 1 : 0) || strcmp(sl->path, path) != 0)
			continue;
		// The wait releases the lock so the thread can store its result, and returns at once when
		// the slot is already decoded.
		preload.decoded.wait(lock, [sl] { return sl->state == 1; });
		sl->state = 2;
		*px = sl->px;
		*w = sl->w;
		*h = sl->h;
		// The bytes now belong to the caller; clearing the pointer keeps picture_preload_finish()
		// from freeing them.
		sl->px = NULL;
		// This is 1 even when px is NULL, so a listed file that failed to decode isn't read a
		// second time.
		return 1;
	}
	return 0;
}

void picture_preload_finish()
{
	// Join before locking: the thread needs the lock to store each picture, so joining with it
	// held could deadlock.
	ks_thread_join_and_null(&preload.thread);
	std::lock_guard<std::mutex> lock(preload.m);
	for (int i = 0; i < preload.count; i++)
	{
		free(preload.slot[i].px);
		free(preload.slot[i].path);
		preload.slot[i] = preload_slot_t{};
	}
	preload.count = 0;
}

//==== Reading ====

uint8 *load_image_mv(const char *path, int *w, int *h, int grey)
{
	uint8 *px;
	if (path && preload_take(path, grey, &px, w, h))
		return px;
	return decode_picture(path, w, h, grey);
}

static uint8 *decode_picture(const char *path, int *w, int *h, int grey)
{
	*w = *h = 0;
	raster_t r = load_image_lib(NULL, path, IMAGE_USE_SRGB);
	if (r.srgb == NULL || r.dim.x < 1 || r.dim.y < 1)
	{
		free_raster(&r);
		return NULL;
	}
	size_t n = (size_t) r.dim.x * r.dim.y;
	uint8 *out = (uint8 *) malloc(grey ? n : n * 4);
	if (out)
		for (size_t i = 0; i < n; i++)
		{
			const srgb_t p = r.srgb[i];
			// The division drops the fraction: 10, 20 and 25 give 55 / 3 = 18.
			if (grey)
				out[i] = (p.r + p.g + p.b) / 3;
			else
			{
				out[i * 4] = p.r; out[i * 4 + 1] = p.g; out[i * 4 + 2] = p.b; out[i * 4 + 3] = p.a;
			}
		}
	*w = r.dim.x;
	*h = r.dim.y;
	free_raster(&r);
	return out;
}
