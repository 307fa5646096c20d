// dialog_audio.h: the two windows of the Options menu that act on the audio
// output. "Volume limiter" edits the output limiter (app/sound/limiter.h)
// while the sound plays and shows the shape of its release; "Audio output"
// chooses the audio driver and the output device, sets the sample rate and
// the buffer length, and reopens the device (app/sound/audio_device.h).
//
//	dialogs_frame registers them, through their rows, from key.limiter_open and key.audio_output_open:
//	window_register(1, (window_func_t) dialog_limiter, NULL, &on, 4, no_parent, s, ctrl, &screen_dirty, &dialogs_drew);
//
// The limiter's settings reach the audio callback between two of its buffers
// (the device is locked while they change), and a finished change is stored
// in the preferences. A reopening that fails, at the driver's start or at the
// device's opening, writes SDL's reason into the driver log shown in the
// window and reopens the driver, device and format that were running before:
// nothing of the failed attempt is stored. Main thread only.
#pragma once
#include <cstddef>
#include "support/geometry/rect.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"
#include "support/memory/buffer.h"

struct sound_state_t;
struct panel_control_t;
struct dialog_elem_t;
struct dialog_row_t;

enum {
	LIMITER_ON_CHECK = 10, LIMITER_THRESHOLD_KNOB = 20, LIMITER_SUSTAIN_KNOB = 30, LIMITER_RELEASE_KNOB = 40,
	LIMITER_CURVE_BOX = 50,
	AUDIO_DRIVER_MENU = 10, AUDIO_DRIVER_LABEL = 11, AUDIO_DEVICE_MENU = 20, AUDIO_DEVICE_LABEL = 21,
	AUDIO_LOG_BOX = 30, AUDIO_PARAMS_BOX = 40, AUDIO_PARAMS_LABEL = 41, AUDIO_RATE_EDIT = 42, AUDIO_BUFFER_EDIT = 43,
	AUDIO_APPLY = 50,
	LIMITER_CURVE_POINTS = 34,	// the corner, then 33 points along the release
};

struct limiter_dialog_t {
	flwindow_t window;
	gui_layout_t layout;
};
extern limiter_dialog_t limiter_dialog;

struct audio_output_dialog_t {
	flwindow_t window;
	gui_layout_t layout;
	int init;		// the fields and menus were filled once this run
	int typed_rate, typed_buffer;	// as typed in the text boxes, Hz and frames
	int start_rate;		// SOUND_SAMPLERATE when the window first ran
	int req_rate, req_buffer;	// what the last reopening asked for
	int native_rate, native_buffer;	// what the device would run at by itself
	int granted_rate, granted_buffer;	// what it runs at now
	char device[256];	// the output device open now by its full name, "" for the default
	buffer_t log;		// the driver log shown in the window
};
extern audio_output_dialog_t audio_output_dialog;

extern const char *const limiter_layout_lines[];
extern const int limiter_layout_count;
extern const dialog_elem_t limiter_layout_elems[];
extern const int limiter_layout_elem_count;
extern const char *const audio_layout_lines[];
extern const int audio_layout_count;
extern const dialog_elem_t audio_layout_elems[];
extern const int audio_layout_elem_count;

// The window functions
void dialog_limiter(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
void dialog_audio_output(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
// Their rows in the dialogs' table (app/gui/dialogs/dialog_look.h), opened by key.limiter_open and key.audio_output_open
extern const dialog_row_t limiter_dialog_row;
extern const dialog_row_t audio_output_dialog_row;

// The release curve in box (world units): flat for the sustain, which is the
// fraction start of the box's width, then a half cosine up to the top corner.
// Nothing when start >= 1.
void draw_limiter_curve(double start, rect_t box);
// Its points in the unit square (x across, y up); the count, 0 when start >= 1
int limiter_curve_points(double start, xy_t *pts, int max);

// A typed rate or buffer length: the text evaluated and rounded, clamped
// into [lo, hi], into *out; NaN or an infinity leaves *out as it was and
// gives 0. 1 when *out was set.
int audio_typed_value(const char *text, double lo, double hi, int *out);
// Closes the device and opens driver (NULL: the one running) and device (NULL
// or "": the default) at rate and buffer. On success the granted rate and
// buffer become SOUND_SAMPLERATE and SOUND_BUFFERLEN and are stored with the
// names of the driver and device, the device is unpaused and 1 returned; a
// change of the rate with a document open makes it synthesised again at the
// new rate (refresh 3, lossless mode off). On failure SDL's reason is in the
// log, the previous driver, device, rate and buffer are open again, nothing
// is stored, and 0 returned.
int audio_output_reopen(audio_output_dialog_t *d, sound_state_t *s, const char *driver, const char *device, int rate, int buffer);
// 1 while the typed rate or buffer length differs from what was asked for: Apply shows
int audio_output_apply_due(const audio_output_dialog_t *d);
// Apply: the typed rate and buffer length clamped into what SDL can open,
// then the reopening on the selected device; the boxes then show what runs.
// audio_output_reopen's result.
int audio_output_apply(audio_output_dialog_t *d, sound_state_t *s);
// Menu 10's choice of driver index: SDL's audio restarts with it and the
// output reopens on the device of the same number, or on its first device
// when the new driver lists fewer. As audio_output_reopen on failure.
int audio_output_choose_driver(audio_output_dialog_t *d, sound_state_t *s, int index);
// The log lines of a reopening that worked: resampling, another buffer size, a changed rate
void audio_output_log_format(audio_output_dialog_t *d);
