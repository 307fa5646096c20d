// synthesis_restart.h: how the image becomes sound, and when it must be made
// into sound again: the choice between live, noise and lossless synthesis, and
// the restart at the end of each frame after an edit or a change of the
// synthesis knobs (Min. and Max. frequency, Time resolution, Frequency scale).
//
//	lossless_size_check();				// every frame
//	if (cmd_flags.live_toggle_req) live_synthesis_toggle(s);
//	... the rest of the frame ...
//	synthesis_restart(s, &screen_dirty);		// near the frame's end
//
// The image's `refresh` request says what changed during the frame: 0 nothing,
// 1 re-synthesise everything, 2 strokes changed only the sound blocks they
// marked, 3 as 1 and also rebuild the noise banks. A knob being turned
// (its `turned` flag) counts as holding the document's value until it is
// released: only then is its value taken, and its line recorded, so that a
// replay of the history changes the document where the session did.
//
// The live noise bank is built only while something plays: a restart or the
// toggle while stopped puts it off (noise_bank_defer), and the first frame end
// that finds playback running starts its build.
//
// The panel's knobs hold the wanted values; with no panel (tests, tools) the
// sound state's own values are wanted, so only `refresh` restarts. Main thread.
#pragma once

struct sound_state_t;
struct panel_control_t;

// The synthesis knobs' values and whether each is being turned
struct synth_knobs_t {
	float fmin, fmax, pps, logbase, gamma;
	int fmin_turned, fmax_turned, pps_turned, logbase_turned, gamma_turned;
};

// What a frame's end does, worked out before anything is done
struct restart_plan_t {
	int redraw;		// recomposite and redraw the image
	int geometry;		// new block geometry and sound length
	int noise_banks;	// new band noise (noise, lossless) or live noise bank
	int live_bank;		// the live noise bank itself is rebuilt (live synthesis only)
	int restart;		// the workers are restarted
	int keep_blocks;	// the restart keeps the blocks the strokes did not mark
	// the lines recorded in the history, each for its own difference
	int rec_gamma, rec_range, rec_pps, rec_scale;
};

// The knobs as the panel holds them, or the sound state's values when ctrl is NULL
synth_knobs_t synth_knobs_read(const panel_control_t *ctrl, const sound_state_t *s);
// The plan for a frame whose image asks for refresh (0..3), live or not
restart_plan_t restart_plan(const sound_state_t *s, const synth_knobs_t *k, int refresh, int live);

// The synthesised sound's length for w columns at pps: w x SOUND_SAMPLERATE / pps
// rounded, computed in double; -1 when it is not a number or above 2e9 samples
long long restart_sound_length(int w, float pps);

// Near the frame's end: the peak check of stroke edits, the redraw, the record
// of a changed lossless mode and of the knobs, then the geometry, the noise
// banks and the restart of the workers as the plan says. A knob value the
// document can't take (a lowest frequency at or below 0 or at or above the
// highest, a time resolution making the sound longer than 2e9 samples) is
// refused with a message and its knob goes back to the document's value. A
// lossless mode without the original sound of the image's size is turned off
// with a message before anything restarts. The workers are stopped without
// waiting for the live-volume thread (stop_sound_workers), which the
// compositing of the same frame may have started. screen_dirty may be NULL.
void synthesis_restart(sound_state_t *s, int *screen_dirty);

// The Live Synthesis toggle (cmd_flags.live_toggle_req, cleared here): flips
// the synthesis mode's live_on, sets the menu check, stores the preference, and with a document
// moves the sound between stored blocks and live synthesis and records the
// mode's line. Without a document only the flag and what shows it change.
void live_synthesis_toggle(sound_state_t *s);

// Every frame while lossless mode is on: an image whose size differs from the
// original's turns it off with a message box. Returns 1 when it turned it off.
int lossless_size_check(sound_state_t *s);
// 1 when lossless synthesis has what it reads: the original sound, and the
// original image of the image's size; else lossless_mode off, the panel laid
// out again, and 0, with a message box saying why: the size check's own when
// only the size differs, else that the document has no original sound (or
// image) and so lossless mode was turned off
int lossless_source_check(sound_state_t *s);
