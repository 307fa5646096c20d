// gamma_jobs.h: the Gamma and Layer intensity knobs changing the current layer live.
// While a knob turns, every step recomputes the layer from its pixels as the
// drag began (so turning back and forth accumulates no rounding): a view of
// its memory file when it was still as sealed (an opened sound's layer, or
// one sealed after a pass), else a copy. The first pass gives the layer pages
// of its own, new ones that it writes whole, and the release seals them, so
// that the composite and the next undo copy are views of them. In a job thread
// of low priority so the frame loop stays responsive, the pass itself in bands of rows on the
// cores. At release the final value is applied on the calling thread, for the
// shell to record (app/gui/panel/recorded_edits.h).
//
//	layer_drag_t drag = {};
//	layer_drag_begin(&drag, psnd, LAYER_DRAG_GAMMA);	// first frame of the drag
//	layer_drag_step(&drag, knob_value);			// every frame while it turns
//	layer_drag_end(&drag, &knob_value, &applied);		// release: the value "Gamma %g" records
//
// The caller runs the continuous redraw meanwhile and stops it before the end.
// gamma_layer and intensitify_layer also serve the "Gamma" and "Multiply layer by"
// lines of the command reader.
//
// Threads: at most one job thread exists, its handle kept here. A step while it
// still works is not lost: its job waits as the next one (a newer step replaces
// it) and the same thread runs it before ending, after a pause of 2 ms that
// lets a redraw waiting for image_mutex composite the pass just made. While a
// knob drag's redraw shows the passes (image_flags.knob_drag_redraw), a pass
// (of this thread or of a new one) waits until the view shows the last one
// (image_state_t::shown_passes; four seconds at most).
// The release and a drag given up drop a step still waiting, whose pass the
// final value makes over anyway. The thread is joined before a
// new one starts, before the final value is applied and before the source is
// freed, so no late job can write a stale value or read a freed source. Starting,
// joining and the drag functions are for one thread (the frame loop's).
#pragma once
#include <atomic>

struct sound_state_t;
struct image_state_t;

// Both take image_mutex for the whole pass, so compositing never reads a half-done
// layer, and share the rows out among the cores (parallel_rows); src and dst
// may be the same rows, each a contiguous block of h x w. Nothing when either
// is NULL. A sealed dst written from another block is first made a memory
// file of its own (fresh_2d_contig_shared), unsealed: nothing of it is copied.
void gamma_layer(image_state_t *img, float **src, float **dst, float power);	// dst = src^power (powf); a power of 1 copies
void intensitify_layer(image_state_t *img, float **src, float **dst, float factor);	// dst = src x factor

typedef void (*layer_job_func_t)(image_state_t *img, float **src, float **dst, float value);

// One step of a drag
struct layer_job_t {
	layer_job_func_t func;	// gamma_layer or intensitify_layer
	image_state_t *img;
	float param;		// the value to use, copied in: the knob's variable changes every frame
	float **src;		// the layer as the drag began (a view of its file or a copy)
	float **dst;		// the current layer's data
};

// Body of the job thread: runs job, then each job that arrived meanwhile; returns 0.
// Never frees src or dst.
int process_layer_thread(layer_job_t *job);

int start_layer_job(const layer_job_t *job);	// starts the job thread, or leaves the job as the next one when it runs; 0 when no thread could start
void join_layer_job();				// waits until no job is left and joins the thread
void drop_waiting_layer_job();			// the job waiting as the next one is not run; the running one goes on
void forget_last_layer_pass();			// the next pass waits for no earlier one to be shown
// 1 while the last pass made in img is not yet on the screen: no view made
// from a composite after it (image_state_t::shown_passes)
int layer_pass_unshown(image_state_t *img);
extern std::atomic<int> layer_job_running;	// 1 from a job's start until the thread has no job left
extern std::atomic<unsigned> layer_job_passes;	// passes the job thread has finished, for the run of the program

enum { LAYER_DRAG_GAMMA = 0, LAYER_DRAG_INTENSITY = 1 };

struct layer_drag_t {
	sound_state_t *s;
	int kind;		// LAYER_DRAG_GAMMA or LAYER_DRAG_INTENSITY
	int active;		// between begin and end
	float **src;		// h x w, the layer at the start: a view of its file or a copy; NULL for a separator
	int src_view;		// 1 when src is a view, which a drag given back makes the layer again
	int w, h;		// the document's size when the drag began
	int stepped;		// a step's job has been started since begin
	float last_param;	// that job's parameter (power or factor): a step asking the same starts none
};

// Stops the block-synthesis threads (end_sound_threads), takes the undo copy
// and the view or copy of the current layer
void layer_drag_begin(layer_drag_t *d, sound_state_t *s, int kind);
// knob: for Gamma the knob's gamma, applied as power knob / the layer's gamma; for
// Layer intensity decibels, applied as factor 2^(dB x 0.1660964), i.e. 10^(dB/20).
// A step asking what the last job started asks (the knob held still) starts
// nothing, so the pass ends and the view shows it while the button is held
void layer_drag_step(layer_drag_t *d, float knob);
// Joins the job and applies the final value from the source: for Gamma the layer's
// gamma becomes the knob's, for Layer intensity *knob goes back to 0 dB. The
// value applied is the one its line ("Gamma %g", "Multiply layer by %g") reads
// back, so a replay repeats it to the bit. Returns 1 with that value in
// *applied when the layer changed, 0 when there is nothing to record (no drag,
// no layer, a value that isn't usable). Seals the layer (layer_seal_pages),
// frees the view or copy and asks for a refresh.
int layer_drag_end(layer_drag_t *d, float *knob, float *applied);
// Gives the drag up: joins the job, puts the layer back as it was at the start
// (when it still has the source's size) and seals it, frees the view or copy
// and asks for a refresh.
// Nothing is left to record.
void layer_drag_cancel(layer_drag_t *d);
