// dialog_crop_duration.h: the "Extend/cut duration" window, which sets a new
// length of the document by cropping or extending the image on the right.
// The new duration is given by one of three knobs, in seconds, in percent of
// the current duration or in pixels; the other two follow. The window shows
// the "Crop" command that does it and runs it with "Apply", recorded in the
// history like any other command. With no document it says so and offers no
// Apply, as every conversion needs the document's width.
//
//	window_register(1, (window_func_t) dialog_crop_duration, NULL, &on, 4, no_parent, s, ctrl, &screen_dirty, &dialogs_drew);
//
// Main thread only.
#pragma once
#include <cstddef>
#include "app/gui/dialogs/dialog_look.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

enum {
	CROP_SEC_KNOB = 10, CROP_SET_LABEL = 11, CROP_SEC_RADIO = 12,
	CROP_PCT_KNOB = 20, CROP_PCT_RADIO = 22,
	CROP_PX_KNOB = 30, CROP_PX_RADIO = 32,
	CROP_CMD_LABEL = 50, CROP_CMD_EDIT = 60, CROP_APPLY = 70,
	CROP_HELP_LABEL = 80, CROP_HELP_BOX = 90,
};

struct crop_dialog_t {
	flwindow_t window;
	gui_layout_t layout;
	double sec, pct, px;	// the three knobs' values, NaN at each opening (the knobs' defaults)
	int unit_sel;		// the knob that leads: CROP_SEC_RADIO, CROP_PCT_RADIO or CROP_PX_RADIO
};
extern crop_dialog_t crop_dialog;

extern const char *const crop_layout_lines[];
extern const int crop_layout_count;
extern const dialog_elem_t crop_layout_elems[];
extern const int crop_layout_elem_count;

// The window function
void dialog_crop_duration(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
// Its row in the dialogs' table, opened by key.crop_duration_open
extern const dialog_row_t crop_duration_dialog_row;

// 1 when s holds an image whose length the conversions can measure
int crop_has_document(const sound_state_t *s);
// The two values that follow the leading one (unit_sel)
void crop_duration_follow(crop_dialog_t *d, sound_state_t *s);
// The command for the leading value into buf; 0 and "" while it is not a finite value
int crop_duration_command(const crop_dialog_t *d, char *buf, size_t size);
// Records and runs the command; 0 and nothing recorded with no document or no valid value
int crop_duration_apply(crop_dialog_t *d, sound_state_t *s, int *screen_dirty);
