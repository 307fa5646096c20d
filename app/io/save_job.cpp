// save_job.cpp: see save_job.h
#include "app/io/save_job.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/io/sound_files.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "support/general/threading.h"
#include "support/general/wrappers.h"
#include "support/gui/main_loop.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

std::atomic<int> save_jobs_in_background{0};

namespace {

enum { JOB_IDLE = 0, JOB_RENDERING, JOB_WRITING, JOB_DONE };

// One job at a time. phase is the hand-over: the main thread fills the rest
// and then starts the thread (JOB_RENDERING); the thread writes ok and why and
// then stores JOB_DONE (release), after which only the main thread touches
// the record again (acquire) until it sets JOB_IDLE.
struct save_job_t {
	std::atomic<int> phase;
	ks_thread_t thread;
	sound_state_t *r;		// the render's own sound state, new for each job; its statuses are read for the progress
	int lossless;
	char path[SAVE_JOB_PATH_MAX];	// as given
	char where[SAVE_JOB_PATH_MAX];	// absolute: the working folder may change while the job runs
	int ok;
	char why[SAVE_JOB_WHY_MAX];
};
save_job_t job;

void *save_job_thread(void *)
{
	wrcatch_t failed;
	wrcatch_open(&failed);
	size_t n = 0;
	float *snd = render_document_run(job.r, job.lossless, &n);	// job.r is freed by the taker
	int ok = 0;
	if (snd)
	{
		job.phase.store(JOB_WRITING, std::memory_order_release);
		main_loop_wake();	// the window says "writing" now
		ok = save_sound_fl32_file(job.where, snd, n, 1, SOUND_SAMPLERATE) == 0;
		free(snd);
		if (!ok)
			wrfprintf(stderr, "The sound could not be saved as '%s'\n", job.path);
	}
	else
		wrfprintf(stderr, "The sound was not saved as '%s'\n", job.path);
	wrcatch_close(&failed);
	job.ok = ok;
	snprintf(job.why, sizeof job.why, "%s", ok ? "" : failed.line[0] ? failed.line : "The output log says why.");
	job.phase.store(JOB_DONE, std::memory_order_release);
	main_loop_wake();	// taken in on the next frame, not at the end of an idle wait
	return NULL;
}

}

int save_job_start(sound_state_t *s, const char *path)
{
	if (s == NULL || s->img == NULL || path == NULL || path[0] == 0)
		return 0;
	if (job.phase.load(std::memory_order_acquire) != JOB_IDLE)
	{
		wrfprintf(stderr, "'%s' is not saved: '%s' is still being saved\n", path, job.path);
		return 0;
	}
	// the load's document would replace the one rendered
	if (load_file_pending(s))
	{
		wrfprintf(stderr, "'%s' is not saved: a file is still being loaded\n", path);
		return 0;
	}
	if (strlen(path) >= SAVE_JOB_PATH_MAX)
	{
		wrfprintf(stderr, "The path '%.200s...' is too long to save to\n", path);
		return 0;
	}
	char folder[SAVE_JOB_PATH_MAX];
	if (path[0] == '/')
		snprintf(job.where, sizeof job.where, "%s", path);
	else if (getcwd(folder, sizeof folder) == NULL ||
		snprintf(job.where, sizeof job.where, "%s/%s", folder, path) >= (int) sizeof job.where)
	{
		wrfprintf(stderr, "'%s' is not saved: the working folder can't be told\n", path);
		return 0;
	}
	if (s->img->needs_processing)
		process_layers(s);
	job.r = new sound_state_t{};
	if (!render_document_prepare(s, job.r, &job.lossless))
	{
		delete job.r;
		job.r = NULL;
		wrfprintf(stderr, "The sound was not saved as '%s'\n", path);
		return 0;
	}
	snprintf(job.path, sizeof job.path, "%s", path);
	job.ok = 0;
	job.why[0] = 0;
	job.phase.store(JOB_RENDERING, std::memory_order_release);
	if (ks_thread_create(&job.thread, save_job_thread, NULL) != 1)
	{
		free_sound_struct_copy(job.r);
		delete job.r;
		job.r = NULL;
		job.phase.store(JOB_IDLE, std::memory_order_release);
		wrfprintf(stderr, "'%s' is not saved: the save's thread couldn't be started\n", path);
		return 0;
	}
	return 1;
}

int save_job_busy()
{
	return job.phase.load(std::memory_order_acquire) != JOB_IDLE;
}

int save_job_writing()
{
	int phase = job.phase.load(std::memory_order_acquire);
	return phase == JOB_WRITING || phase == JOB_DONE;
}

double save_job_progress()
{
	int phase = job.phase.load(std::memory_order_acquire);
	if (phase == JOB_IDLE)
		return 0.;
	if (phase != JOB_RENDERING)
		return 1.;
	// the statuses stay allocated until save_job_take, on this thread
	const sound_state_t *r = job.r;
	if (r == NULL || r->block_count <= 0 || r->block_status == NULL)
		return 0.;
	int count = r->block_count, done = 0;
	for (int i = 0; i < count; i++)
		done += r->block_status[i].load(std::memory_order_relaxed) == 2;
	return (double) done / count;
}

const char *save_job_path()
{
	return save_job_busy() ? job.path : "";
}

int save_job_take(save_job_outcome_t *out)
{
	if (job.phase.load(std::memory_order_acquire) != JOB_DONE)
		return 0;
	ks_thread_join_and_null(&job.thread);
	free_sound_struct_copy(job.r);
	delete job.r;
	job.r = NULL;
	if (out)
	{
		out->ok = job.ok;
		snprintf(out->path, sizeof out->path, "%s", job.path);
		snprintf(out->why, sizeof out->why, "%s", job.why);
	}
	job.path[0] = 0;
	job.phase.store(JOB_IDLE, std::memory_order_release);
	return 1;
}

int save_job_wait(save_job_outcome_t *out)
{
	if (!save_job_busy())
		return 0;
	ks_thread_join_and_null(&job.thread);
	return save_job_take(out);
}
