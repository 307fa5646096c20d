// save_job.h: the document's sound saved on a thread of its own, so that the
// window goes on drawing, answering and showing how far the save is while a
// long document is rendered and written.
//
//	save_jobs_in_background.store(1);	// the window's program, once at start-up
//	run_line("Save \"song.wav\"", ...);	// cmd_reader.save_ok == 2: started
//	every frame (main thread):
//		if (save_job_busy()) show save_job_progress() and save_job_path()
//		if (save_job_take(&outcome)) tell outcome.ok / outcome.why
//
// The job renders with the block workers on a sound state of its own, from the
// document's composite, original image and original sound, and writes the file
// through a temporary file renamed over the target (save_file_open). The
// document must stay as it is meanwhile: while save_job_busy() the command
// reader refuses every line but a note (run_line says so on the status line),
// and the shell gives up strokes, layer knob drags and loads. Without the
// background switch (tests, tools) a "Save" renders on the calling thread.
//
// Threads: save_job_start, save_job_busy, save_job_progress and save_job_take
// belong to the main thread; the job's thread writes only the job's own state
// and publishes its end through an atomic phase.
#pragma once
#include <atomic>
#include <cstddef>

struct sound_state_t;

enum { SAVE_JOB_PATH_MAX = 4096, SAVE_JOB_WHY_MAX = 1024 };

// 1 in the window's program: a sound's "Save" becomes a job; 0 (the default)
// renders and writes it before the line returns
extern std::atomic<int> save_jobs_in_background;

// How a finished job ended, as save_job_take hands it over
struct save_job_outcome_t {
	int ok;				// 1 the file is written
	char path[SAVE_JOB_PATH_MAX];	// the file, as the "Save" line gave it
	char why[SAVE_JOB_WHY_MAX];	// for a failure, the first line the save printed about it
};

// Starts the save of the document's sound to path (a sound extension, resolved
// in the working folder now). 1 when started; 0 and a message when it can't
// (another save or a load under way, nothing to render, no thread).
int save_job_start(sound_state_t *s, const char *path);
int save_job_busy();		// 1 from the start until save_job_take has taken the outcome
double save_job_progress();	// 0..1: blocks rendered; 1 while the file is written
int save_job_writing();		// 1 once the sound is rendered and the file is being written
const char *save_job_path();	// the file being saved, "" when none
// 1 when a job has ended: its thread is joined, *out filled and the job idle again; else 0
int save_job_take(save_job_outcome_t *out);
// Waits for a job under way and takes it (for an end of program or a test); 0 when there was none
int save_job_wait(save_job_outcome_t *out);
