// frame_loop.h: the editor's main loop, one iteration per frame on the main
// thread, and the frame state it keeps from one frame to the next (its record
// is app/gui/frame_state.h).
// Each frame drains what SDL has queued, reacts to a resize, acts on the
// requests of `key` (app/gui/key_flags.h), draws what changed and presents it.
// Between frames the loop sleeps in SDL's event queue (main_loop_wait): one
// frame period while anything moves or a worker's result is awaited
// (frame_wait_ms), FRAME_LOAD_PERIOD_MS while a file's load and its progress
// window are all that goes on, so that the frames leave the processor to the
// analysis, else up to FRAME_IDLE_WAIT_MS, so a window where nothing happens
// costs next to nothing; an event or main_loop_wake() from a worker (the
// loader's, once its result is there) ends those longer waits at once, while
// the rest of a frame period is slept out, so that the frames come at about
// 60 Hz however fast the pointer moves or the view is redrawn. It ends at the
// end of the frame in which cmd_flags.quit is set (panel button 13, the
// window's close button), or, when a sound is being saved then, at the end
// of the frame that takes the written file in.
//
//	frame_state_t f;
//	frame_state_init(&f, argc);
//	img.redraw_flag = &f.flip_needed;
//	frame_loop_run(&f, &snd);	// returns once cmd_flags.quit is set
//
// The steps of one frame are kept apart so that each can be followed (and
// tested) by itself: frame_input, frame_resize, frame_work, then drawing
// and presentation (app/gui/frame/frame_drawing.h).
#pragma once
#include "support/gui/mouse.h"
#include "app/gui/frame_state.h"

struct sound_state_t;
union SDL_Event;


inline constexpr double WINDOW_SETTLE_SECONDS = 1.5;
inline constexpr int FRAME_PERIOD_MS = 16;	// the frame rate while anything moves, about 60 Hz
inline constexpr int FRAME_IDLE_WAIT_MS = 500;	// the longest sleep: what no wake covers shows this late at most
inline constexpr int FRAME_LOAD_PERIOD_MS = 250;	// the frame rate while a load's progress window is all that changes, 4 Hz
inline constexpr double FRAME_LINGER_SECONDS = 0.25;	// after an event or a presented frame, as a drag or a chain of redraws goes on

void frame_state_init(frame_state_t *f, int argc);

// Runs frames until cmd_flags.quit is set; the frame in which it is set is finished,
// drawn and presented. A quit while a sound is being saved waits for the save,
// the frames going on (frame_quit_now).
void frame_loop_run(frame_state_t *f, sound_state_t *s);
// After a frame: 1 when the loop ends. A quit that comes while a sound is
// being saved (save_job_busy) pauses playback and sets f->quit_waits, and the
// loop goes on drawing the save's progress until the frame that takes the save
// in (and records it); 0 meanwhile, and 0 with no quit.
int frame_quit_now(frame_state_t *f, sound_state_t *s);
// One frame, without waiting after it; returns cmd_flags.quit
int frame_step(frame_state_t *f, sound_state_t *s);
// How long the loop may sleep after a frame that began at start (get_time_hr)
// when it is now: what is left of FRAME_PERIOD_MS while anything animates or is
// awaited (the window settling, an event or a present within
// FRAME_LINGER_SECONDS, playback, a button or arrow key held, a text edit's
// caret, a refresh, a load, synthesis, painting or a noise bank under way),
// else FRAME_IDLE_WAIT_MS. While a file loads (load_file_pending, or the
// command line's early load) and nothing else moves but the window settling
// and the linger of the frames presented or of the window system's events,
// what is left of FRAME_LOAD_PERIOD_MS instead: the progress window's
// figure moves a few times a second, the window settles at that rate too, and
// the user's input (input_until) brings the frame rate back. s may be NULL.
int frame_wait_ms(const frame_state_t *f, const sound_state_t *s, double start, double now);
// 1 while something of the above animates or is awaited
int frame_busy(const frame_state_t *f, const sound_state_t *s, double now);
// The loop's wait after a frame that began at start: what frame_wait_ms
// leaves, slept out when it is at most a frame period, else in SDL's queue,
// where an event or a wake ends it
void frame_pause(const frame_state_t *f, const sound_state_t *s, double start);
// The frame between its input and its drawing: the panel and the mouse, the
// requests, the dialogs, the file flow and the synthesis restart. frame_step
// runs it after frame_input; a test sets the pointer (mouse_ax, mouse_ay) and
// f->mouse_b itself and runs it for a frame without a display.
void frame_work(frame_state_t *f, sound_state_t *s);
// The end of frame_work: the latest failure of something the user asked for
// (app/io/user_notice.h) replaces the status line's help or readout, until a
// button or key is pressed in a later frame or for USER_NOTICE_SECONDS
void frame_status_notice();

// Alt+Enter, the mouse and keyboard states and the event queue: a close
// request finishes a live recording and sets cmd_flags.quit. Returns 1 when the
// window's size changed (or on the first frame). Every event queued is taken,
// but the mouse buttons' go to f->button_edges, and each frame sees the oldest
// of them where it happened (mouse_edge_frame, support/gui/mouse.h): a quick
// click, or several, between two slow frames, is a press and a release in
// frames of their own, each seen by the controls. No key press acts while a
// load of s is pending (its progress window holds the keyboard); s may be NULL.
int frame_input(frame_state_t *f, const sound_state_t *s);
// An SDL event filter that is not installed (the loop reads the quit event
// itself): a quit event completes a live recording and ends the process with
// status 0; every other event gives 1 (keep it)
int eventFilter(SDL_Event *event);
// After a resize: SCRN_W, SCRN_H from the frame buffer (the screen buffers
// grown with it), the panel laid out again, the whole window redrawn, and the
// window's size and maximised state stored in the preferences.
void frame_resize(frame_state_t *f, sound_state_t *s);
