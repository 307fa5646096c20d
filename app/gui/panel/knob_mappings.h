// knob_mappings.h: what the nine panel knobs mean: angle to value and back,
// the value text shown under each knob, and the sprite frame of an angle.
// A knob turns from 0 to 1.5 pi radians; knob numbers are the control indices
// 1..9 of app/gui/control_panel.h (CTRL_VOLUME ... CTRL_TOOL_INTENSITY).
//
//	k->value = angle_to_value(CTRL_GAMMA, snd, k->angle);	// after a turn
//	knob_value_print(CTRL_GAMMA, *k);			// "1 : 1", "16.0 : 1", ...
//	k->frame = knob_frame(k->angle, k->frame_count);
//	k->angle = value_to_angle(CTRL_GAMMA, 0.5f);		// from a command
//
// The mappings are pure functions of the angle, except the frequency knobs
// (which read MAX_FREQ) and the Time resolution knob given a sound state (which
// keeps the image below 2e9 samples). Main thread only.
#pragma once

struct sound_state_t;
struct panel_control_t;

// Value of knob at angle; 0 for a knob number outside 1..9. s may be NULL (only knob 4 reads it).
double angle_to_value(int knob, sound_state_t *s, double angle);
// The angle in 0 .. 1.5 pi whose value is value (bisection on angle_to_value without a sound state)
float value_to_angle(int knob, float value);
// Writes the value text of control.value into the control's slot 9 (its slot
// array is shared with the caller's); nothing for a knob outside 1..9 or without that slot
void knob_value_print(int knob, panel_control_t control);
// Sprite frame showing angle: trunc(angle x 0.6666667 x frame_count / pi) within 0 .. frame_count - 1
int knob_frame(float angle, int frame_count);
// Knobs 2..9 brought in line with their values (angle, value text, frame); then
// *changed = 1 when changed is not NULL
void refresh_knobs(panel_control_t *ctrl, int *changed);

// The shell's refresh_ui (app/shell_seam.h), after a command changed the
// document: the synthesis knobs from the sound state's axis and time
// resolution and the Gamma knob from the current layer, so that the restart
// never takes an out-of-date knob for a wish; then the Layers menu and the
// blend checks. redraw (may be NULL) is set.
void knobs_from_document(sound_state_t *s, int *redraw);
