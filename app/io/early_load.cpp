// early_load.cpp: the command line's sound loaded beside the window's making
// (see early_load.h).
#include "app/io/early_load.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/io/command_flags.h"
#include "app/io/command_reader.h"
#include "support/fileio/file_management.h"
#include "support/general/threading.h"
#include "support/general/wrappers.h"

#include <atomic>
#include <cstring>
#include <sys/stat.h>

// The early request and its thread. started is written by the main thread
// before the thread exists and cleared under lock(), so the takers see it.
static struct {
	load_request_t req;
	struct stat file;	// the file as it was when the early load began
	int channels;		// the channel options it was read with (channel_options)
	int started;
	// Read without lock(), which a taker holds while it waits for the thread:
	std::atomic<int> running;	// 1 from the start until the thread's load has ended
	std::atomic<int> unclaimed;	// 1 from the start until the result is taken or dropped
} early;

// The options that choose what the reader takes of the file's channels
static int channel_options()
{
	return cmd_flags.left_channel_only.load() + 2 * cmd_flags.right_channel_only.load();
}

static ks_mutex_t *lock()
{
	static ks_mutex_t *m = ks_mutex_init_alloc();
	return m;
}

static void *early_body(void *)
{
	load_file_isolated_thread(&early.req);
	early.running.store(0, std::memory_order_release);
	return NULL;
}

// The same file: not replaced, rewritten or touched since the early load began
static int same_file(const struct stat *a, const char *path)
{
	struct stat b;
	return stat(path, &b) == 0 && a->st_dev == b.st_dev && a->st_ino == b.st_ino && a->st_size == b.st_size
		&& a->st_mtim.tv_sec == b.st_mtim.tv_sec && a->st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

static int same_analysis(const analysis_params_t &a, const analysis_params_t &b)
{
	return a.fmin == b.fmin && a.fmax == b.fmax && a.pps == b.pps && a.transition_pps == b.transition_pps
		&& a.bpo == b.bpo && a.min_bpo == b.min_bpo && a.logbase == b.logbase;
}

void early_load_start(const char *path, analysis_params_t anal, int constant_tr)
{
	ks_mutex_lock(lock());
	load_request_t *req = &early.req;
	// only a sound: a picture is decoded in a moment, a project replayed line by line
	int go = !early.started && path && path[0] && file_type(path) == 2 && check_file_is_readable(path)
		&& resolve_open_path(path, req->path, current_doc_directory) && req->path[0]
		&& stat(req->path, &early.file) == 0;
	if (go)
	{
		req->anal = anal;
		req->constant_tr = constant_tr;
		req->quiet = 1;
		early.channels = channel_options();
		early.running.store(1);
		early.unclaimed.store(1);
		early.started = ks_thread_create(&req->thread, early_body, NULL);
	}
	if (!early.started)
	{
		early.running.store(0);
		early.unclaimed.store(0);
		load_request_clear(req);
	}
	ks_mutex_unlock(lock());
}

// The early load's end, its result still held; under lock()
static int ended_locked()
{
	if (!early.started)
		return 0;
	ks_thread_join_and_null(&early.req.thread);
	early.started = 0;
	return 1;
}

int early_load_take(load_request_t *req)
{
	ks_mutex_lock(lock());
	load_request_t *e = &early.req;
	int taken = ended_locked() && req && !req->import && e->image && e->done.load(std::memory_order_acquire)
		&& strcmp(e->path, req->path) == 0 && same_analysis(e->anal, req->anal) && e->constant_tr == req->constant_tr
		&& early.channels == channel_options()
		&& same_file(&early.file, req->path);
	if (taken)
	{
		req->image = e->image;
		req->orig_image = e->orig_image;
		req->image_max = e->image_max;
		req->view_samples = e->view_samples;
		req->view_samples_w = e->view_samples_w;
		req->samples = e->samples;
		req->rgba = e->rgba;
		req->size = e->size;
		req->target_size = e->target_size;
		req->sample_count = e->sample_count;
		e->image = e->orig_image = NULL;
		e->image_max = NULL;
		e->view_samples = NULL;
		e->samples = NULL;
		e->rgba = NULL;
		req->done.store(1, std::memory_order_release);	// as the loader publishes its own
	}
	load_request_clear(e);
	early.unclaimed.store(0);
	ks_mutex_unlock(lock());
	return taken;
}

void early_load_discard()
{
	ks_mutex_lock(lock());
	ended_locked();
	load_request_clear(&early.req);
	early.unclaimed.store(0);
	ks_mutex_unlock(lock());
}

int early_load_running()
{
	return early.running.load(std::memory_order_acquire);
}

int early_load_unclaimed()
{
	return early.unclaimed.load(std::memory_order_acquire);
}
