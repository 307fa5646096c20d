// config.h: the preference file "config.txt" and the settings the program reads
// from it once at start-up.
// The file lives beside "history.mva" in the application-data folder
// (app/io/app_data.h) and starts with the line "Miravolantex 1.11". A key that
// is absent is written with its default as it is read, so a first run leaves a
// file listing every setting. Parts that own a setting write it back when it
// changes (pref_def, support/fileio/prefs.h); config_load only reads.
//
//	int relative = config_load();	// start-up, main thread, before the window
//
// Every value is checked as it enters: a number that isn't one (text, a unit
// of another kind), or that is unusable (a time resolution of 0, a frequency
// range upside down), gives its default; one outside its range is brought to
// the nearest end; an on/off key holding anything else, a unit of the wrong
// kind and an audio driver this build doesn't have give their defaults. Each
// is told on stderr with the key, all of them once in the window (a notice
// listing what was replaced), and the value used is written back to the file,
// so the next start finds it good and says nothing.
#pragma once

// The ranges values are kept to, with their reasons
inline constexpr int WAVEFORM_H_MIN = 8, WAVEFORM_H_MAX = 400;	// px: a strip that shows a wave and leaves room for the image
inline constexpr float CONFIG_FREQ_MAX = 1e6f;			// Hz: the analysis range's upper end at most
inline constexpr float CONFIG_PPS_MIN = 0.01f, CONFIG_PPS_MAX = 20000.f;	// px/s: a column at most each 100 s, at least each 2.2 samples at 44.1 kHz
inline constexpr float CONFIG_PANEL_PPS_MAX = 2400.f;	// px/s: the top of the panel's Time resolution knob (app/gui/panel/knob_mappings.cpp)
inline constexpr float CONFIG_BPO_MIN = 1.f, CONFIG_BPO_MAX = 4000.f;	// px/octave
inline constexpr float TOOL_WIDTH_MAX = 180.f;			// px: the Spray width knob's end
inline constexpr float LIVE_CURSOR_FPS_MIN = 1.f, LIVE_CURSOR_FPS_MAX = 1000.f;	// times/second

// Read by config_load, which hands the tool's knobs to tool_set_preferences
// (app/graphics/tools.h)
extern int MVA_SIZE_LIMIT;	// "History recording:Embedded file size limit", MB (nothing reads it)

// "config.txt" in the application-data folder, found on the first call and kept
const char *get_config_path();

// Loads the preference file into pref_def the first time (a file of the older
// format, starting with "audio_buffer_size", is deleted first), makes sure of
// the header line and reads every start-up key into its global. Returns
// "History recording:Relative selection index" (1 on, 0 off).
int config_load();

// The check every number goes through: v when it lies in [lo, hi]; def with a
// message when v is not finite, negative while lo is 0 or more, or 0 while lo
// is above 0; else v clamped into [lo, hi], with a message. key and unit name
// it in the message.
double config_check(const char *key, const char *unit, double v, double def, double lo, double hi);
// A number key read strictly (the number and nothing but its unit), checked
// with config_check; a replaced value is written back and listed for the
// window. An absent key is written with def. While config_load runs.
double config_read_number(const char *key, const char *unit, double def, double lo, double hi);
// An on/off key: 1 "on", 0 "off"; anything else gives def, written back and listed
int config_read_onoff(const char *key, int def);
