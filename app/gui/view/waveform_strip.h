// waveform_strip.h: the strip above the image that looks like the envelope of
// the sound over the visible time range, drawn from the image itself: each
// column stacks the weighted energy of groups of image rows, one colour per
// group from the rainbow picture, symmetric about the strip's middle line.
//
//	waveform_gen(snd, img->display_w, WAVEFORM_H);	// after a resize, on the main thread
//	waveform_thread_start(&threads.waveform, snd);	// after a change: on a low-priority thread
//
// The strip is computed at 4096 samples and resampled to the view's width, so
// its cost does not depend on the window. At most one generating thread runs
// and one waits (for a zoom the running one has not seen); further starts
// return at once.
// Threads: waveform_gen holds the image's image_mutex for its whole run (its
// working buffers are guarded by it) and strip_mutex while it replaces and
// fills `strip`, which the progress strip reads under the same lock.
#pragma once
#include "support/general/int_types.h"
#include "support/general/threading.h"
#include <atomic>

struct sound_state_t;

// The strip: WAVEFORM_H rows of the image's strip_w pixels, 4 bytes each; NULL
// until the first generation. Filled and replaced under the image's
// strip_mutex. A replaced strip is freed only at the replacement after the
// next, so a reader that took the pointer just before a replacement (the
// frame drawing hands it to the progress strip, which then locks) still
// reads live memory.
extern std::atomic<uint8 *> strip;

// Generates the strip at strip_w x strip_h into `strip` (reallocated when its
// size changes, the image's strip_w following) and returns it; the strip is
// unchanged when the document has no composite or the sizes are not positive
uint8 *waveform_gen(sound_state_t *s, int strip_w, int strip_h);
// Thread body: the strip at the image's display width, then image_flags.redraw_req
int waveform_gen_thread(sound_state_t *s);
void *waveform_gen_thread_body(void *s);

// Starts waveform_gen_thread. The thread *handle held before is joined when
// it has ended, else detached, so that no handle is lost; handle NULL starts
// a detached thread. 0 when the thread could not start.
int waveform_thread_start(ks_thread_t *handle, sound_state_t *s);
// Waits until no thread started by waveform_thread_start runs, the detached
// ones included (shutdown, and before a document is freed)
void waveform_threads_wait();
