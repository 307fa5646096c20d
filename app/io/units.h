// units.h: units of command-line values, the frequency scale, notes.
// Positions in the document are pixels: columns are time, rows frequency with row 0
// at the top. Command lines and the user speak in seconds, hertz, semitones, note
// names and percent; convert_unit() takes a value from any unit to any other
// through pixels, reading the axis from a sound_state_t and its image.
//
// Notes count semitones from C0 = 0; A4 is note 57 and 440 Hz. Note texts read as
// name, octave and optional cents: "A4", "C#3+50", "B-1+00" (sharps only).
// The frequency scale maps a relative height x (0 at fmin, 1 at fmax) to a frequency:
// base 2 is logarithmic (equal pixels per octave, the default), base 1 linear.
// Image row y of h rows lies at relative height 1 - y / (h - 1).
#pragma once
#include "app/spectral/freq_axis.h"

struct sound_state_t;

typedef int unit_code_t;
enum {
	UNIT_NONE = 0,	// "" unknown: converts to NaN
	UNIT_PX,	// "px" pixels
	UNIT_PERCENT,	// "%" of width - 1 (horizontal) or of height (vertical)
	UNIT_SEC,	// "sec" through the time resolution
	UNIT_HZ,	// "Hz" a row through the frequency scale
	UNIT_ST,	// "st" semitones, a vertical distance
	UNIT_NOTE,	// "note" a note name, a vertical position
	UNIT_COUNT
};

extern const char *const unit_name[UNIT_COUNT];
extern const char *const note_name[12];	// "C", "C#", ... "B"

unit_code_t identify_unit(const char *name);	// exact, case-sensitive; prints "Unrecognised unit" and gives 0 for an unknown name ("" gives 0 silently)

// Converts value (read from text as an expression when text is given and text_out is 0)
// from one unit to another. Horizontal values take percent of the width, vertical of
// the height. With text_out 1 the result is also printed into text (32 chars at least);
// for the note unit the name is printed and the note number returned.
float convert_unit(char *text, unit_code_t from, unit_code_t to, sound_state_t *s, int horizontal, int text_out, float value);

// The axis a conversion reads, for converting against a document other than the
// current one (a size that applies after the document is cleared)
struct unit_axis_t {
	int w, h;		// image size
	float fmin, fmax;	// frequency range, Hz
	float logbase;		// frequency-scale base
	float pps;		// time resolution
};
unit_axis_t unit_axis_of(const sound_state_t *s);
float convert_unit_on_axis(char *text, unit_code_t from, unit_code_t to, const unit_axis_t *axis, int horizontal, int text_out, float value);

// The frequency scale with a base given (log_pos_b, log_pos_inv_b) and the
// note numbers (note_to_freq, freq_to_note) are in app/spectral/freq_axis.h.

// Prints a note name. append 0: "A4+00", "A4+12.5", "B-1-03" into buf (trailing
// zeros of the cents dropped, then a final "."), returns the length before that
// "." was dropped: 6 for "A4+00", 7 for "A4+12.5". append 1: appends " (A4 +00)"
// to the text in buf and returns the length of the whole text.
int print_note(char *buf, int append, float note);

// Values of command lines to pixels, the one way from a line's words to the
// operations' pixels: value is an expression (vertical: a note name allowed)
// and unit its unit's name; 0 and a message when the result is not finite
enum { UNIT_VALUE_TEXT_SIZE = 2050 };	// the longest value converted whole, its zero included (a line's word)
int is_note_text(const char *text);	// a note name ("A4", "C#3+50"), by its first letter
int cmd_value_to_px(const char *value, const char *unit, sound_state_t *s, int horizontal, float *px);
int value_to_px_on_axis(const char *value, const char *unit, const unit_axis_t *axis, int horizontal, float *px);
