// config.cpp: see config.h
#include "app/io/config.h"
#include "app/io/app_data.h"
#include "app/io/user_notice.h"
#include "app/sound/limiter.h"
#include "app/io/units.h"
#include "app/io/layer_commands.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_view.h"
#include "app/sound/audio_device.h"
#include "app/sound/live_synthesis.h"
#include "app/spectral/analysis_defaults.h"
#include "support/fileio/dir.h"
#include "support/fileio/file_management.h"
#include "support/fileio/open.h"
#include "support/fileio/prefs.h"
#include "support/general/wrappers.h"
#include <SDL2/SDL.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The start-up values, as a first run has them until config_load reads the file
// (the analysis defaults start in app/spectral/analysis_defaults.cpp, the
// waveform strip's height in app/graphics/image_view.cpp, the tool's knobs
// in app/graphics/tools.cpp)
int MVA_SIZE_LIMIT = 0;

const char *get_config_path()
{
	static char *path;
	if (path == NULL)
		path = app_data_path("config.txt");
	return path;
}

// What config_load found unusable, told once in the window when it ends
static struct {
	char text[USER_NOTICE_BYTES];	// "Threshold: 500 dB -> 12 dB; ..." so far
	int count;			// settings replaced
} replaced;

// The value's text as shown in a message: at most 40 characters
static void shown_value(char *out, size_t size, const char *text)
{
	size_t n = text ? strlen(text) : 0;
	snprintf(out, size, "%.40s%s", text ? text : "", n > 40 ? "..." : "");
}

// One setting replaced: its leaf name, what it held and what it holds now
static void tell_replaced(const char *key, const char *was, const char *now)
{
	const char *leaf = strrchr(key, ':');
	leaf = leaf ? leaf + 1 : key;
	size_t len = strlen(replaced.text);
	if (len + 8 < sizeof replaced.text)
		snprintf(&replaced.text[len], sizeof replaced.text - len, "%s%s: \"%s\" -> %s", replaced.count ? "; " : "", leaf, was, now);
	replaced.count++;
}

double config_check(const char *key, const char *unit, double v, double def, double lo, double hi)
{
	// a number past either end is taken as that end, as the file's reader would
	// expect: -50% intensity is 0%, not the default
	if (!std::isfinite(v))
	{
		wrfprintf(stderr, "%s: %g%s can't be used, using %g%s\n", key, v, unit, def, unit);
		return def;
	}
	double c = v < lo ? lo : v > hi ? hi : v;
	if (c != v)
		wrfprintf(stderr, "%s: %g%s is out of range (%g to %g), using %g%s\n", key, v, unit, lo, hi, c, unit);
	return c;
}

// The value text of key, NULL when the key is absent
static const char *value_text(const char *key)
{
	return pref_peek_string(&pref_def, key);
}

// 1 with the number in *v when text is a number followed by nothing but unit
// (its spaces aside)
static int parse_number(const char *text, const char *unit, double *v)
{
	char *end = NULL;
	errno = 0;
	*v = strtod(text, &end);
	if (end == text)
		return 0;
	while (*end == ' ')
		end++;
	while (unit && *unit == ' ')
		unit++;
	return *end == 0 || (unit && strcmp(end, unit) == 0);
}

double config_read_number(const char *key, const char *unit, double def, double lo, double hi)
{
	const char *text = value_text(key);
	if (text == NULL)	// absent: a first run writes the default
		return pref_set_double(&pref_def, key, unit, def);
	char was[64];
	shown_value(was, sizeof was, text);
	double v, used;
	if (!parse_number(text, unit, &v))
	{
		wrfprintf(stderr, "%s: \"%s\" is not a number, using %g%s\n", key, was, def, unit);
		used = def;
	}
	else
		used = config_check(key, unit, v, def, lo, hi);
	if (used != v || !parse_number(text, unit, &v))
	{
		char now[64];
		snprintf(now, sizeof now, "%g%s", used, unit);
		tell_replaced(key, was, now);
		pref_set_string(&pref_def, key, now);	// the file says what is used (as text: "20 furlongs" reads as 20 already)
	}
	return used;
}

int config_read_onoff(const char *key, int def)
{
	const char *text = value_text(key);
	if (text == NULL)
	{
		pref_set_onoff(&pref_def, key, def);
		return def;
	}
	if (strcmp(text, "on") == 0)
		return 1;
	if (strcmp(text, "off") == 0)
		return 0;
	char was[64];
	shown_value(was, sizeof was, text);
	wrfprintf(stderr, "%s: \"%s\" is neither on nor off, using %s\n", key, was, def ? "on" : "off");
	tell_replaced(key, was, def ? "on" : "off");
	pref_set_onoff(&pref_def, key, def);
	return def;
}

static double read_number(const char *key, const char *unit, double def, double lo, double hi)
{
	return config_read_number(key, unit, def, lo, hi);
}

// A recorded unit must be one its kind of value can be written in
static int read_unit(const char *key, const char *def, const int *allowed, int n)
{
	const char *name = pref_get_string(&pref_def, key, def);
	int u = identify_unit(name ? name : "");
	for (int i = 0; i < n; i++)
		if (u == allowed[i])
			return u;
	char was[64];
	shown_value(was, sizeof was, name);
	wrfprintf(stderr, "%s: \"%s\" is not a unit of this kind, using %s\n", key, was, def);
	tell_replaced(key, was, def);
	pref_set_string(&pref_def, key, def);
	return identify_unit(def);
}

// The lowest and highest frequency of the analysis: both positive, in order
static void read_frequency_range(analysis_params_t *anal)
{
	const char *key = "Analysis:Frequency range";
	const char *text = value_text(key);
	xy_t f = {27.5, 20000.};
	char was[64] = "";
	int changed = 0;
	if (text == NULL)
		pref_set_2val(&pref_def, key, " - ", " Hz", f.x, f.y);
	else
	{
		shown_value(was, sizeof was, text);
		char tail[8] = "";
		int n = sscanf(text, "%lg - %lg%7s", &f.x, &f.y, tail);
		if (!(n == 2 || (n == 3 && strcmp(tail, "Hz") == 0)))
		{
			wrfprintf(stderr, "%s: \"%s\" is not a range like \"27.5 - 20000 Hz\", using 27.5 - 20000 Hz\n", key, was);
			f = xy_t{27.5, 20000.};
			changed = 1;
		}
		else if (!(std::isfinite(f.x) && std::isfinite(f.y) && f.x > 0. && f.x < f.y))
		{
			wrfprintf(stderr, "%s: %g - %g Hz can't be used, using 27.5 - 20000 Hz\n", key, f.x, f.y);
			f = xy_t{27.5, 20000.};
			changed = 1;
		}
		else if (f.y > CONFIG_FREQ_MAX)
		{
			wrfprintf(stderr, "%s: %g Hz is above %g Hz, using %g Hz\n", key, f.y, CONFIG_FREQ_MAX, CONFIG_FREQ_MAX);
			f.y = CONFIG_FREQ_MAX;
			if (f.x >= f.y)
				f = xy_t{27.5, 20000.};
			changed = 1;
		}
	}
	if (changed)
	{
		char now[64];
		snprintf(now, sizeof now, "%g - %g Hz", f.x, f.y);
		tell_replaced(key, was, now);
		pref_set_2val(&pref_def, key, " - ", " Hz", f.x, f.y);
	}
	anal->fmin = (float) f.x;
	anal->fmax = (float) f.y;
}

// The preferred audio driver must name one this build has (a part of its name,
// any case, as the opening matches it); an empty text is the default
static void check_audio_driver()
{
	const char *key = "Audio output:Preferred driver";
	const char *text = value_text(key);
	if (text == NULL || text[0] == 0)
		return;	// absent: the opening writes the default it picks
	int count = SDL_GetNumAudioDrivers();
	if (count <= 0)
		return;	// nothing to check against
	if (count > AUDIO_MAX_DRIVERS)
		count = AUDIO_MAX_DRIVERS;
	const char *names[AUDIO_MAX_DRIVERS];
	for (int i = 0; i < count; i++)
		names[i] = SDL_GetAudioDriver(i);
	if (audio_name_match(names, count, text) >= 0)
		return;
	int def = audio_default_driver(names, count);
	const char *now = def >= 0 && names[def] ? names[def] : "";
	char was[64];
	shown_value(was, sizeof was, text);
	wrfprintf(stderr, "%s: \"%s\" is no audio driver of this program, using %s\n", key, was, now);
	tell_replaced(key, was, now);
	pref_set_string(&pref_def, key, now);
}

// A file of the format before the key paths (its first line a bare
// "audio_buffer_size") is dropped whole: none of its lines is a key now
static void drop_old_format(const char *path)
{
	if (!check_file_is_readable(path))
		return;	// a first run
	char *old = load_raw_file_dos_conv(path, NULL);
	if (old && strncmp(old, "audio_buffer_size", 17) == 0)
	{
		wrfprintf(stdout, "%s is of an older format: it is replaced by the defaults\n", path);
		remove_file(path);
	}
	free(old);
}

// The settings into their globals; a missing one is written with its default
static int read_settings();

int config_load()
{
	if (pref_def.path == NULL)
	{
		const char *path = get_config_path();
		drop_old_format(path);
		pref_set_file_by_path(&pref_def, path);
	}
	// a first run writes every default: one save at the end, not one a
	// setting, each waiting for the one before on the way to the window
	pref_hold_saves(&pref_def);
	replaced.text[0] = 0;
	replaced.count = 0;
	int relative = read_settings();
	pref_release_saves(&pref_def);
	// told once: the file holds the values used from now on
	if (replaced.count)
		user_notice_add("config.txt: %d setting%s could not be used and %s replaced: %s", replaced.count,
			replaced.count == 1 ? "" : "s", replaced.count == 1 ? "was" : "were", replaced.text);
	return relative;
}

static int read_settings()
{
	pref_handle_string(&pref_def, "Miravolantex", " ", "1.11", 0);

	// checked here, with the others, and written back: the audio side reads them as they are now
	read_number("Audio output:Sample rate", " Hz", 44100., AUDIO_RATE_MIN, AUDIO_RATE_MAX);
	read_number("Audio output:Buffer length", " samples", 1024., AUDIO_BUFFER_MIN, AUDIO_BUFFER_MAX);
	audio_load_prefs(&pref_def);	// sample rate and buffer length, checked against the device's limits
	check_audio_driver();
	if (config_read_onoff("Audio output:Live synthesis", 1))
		cmd_flags.live_toggle_req = 1;	// the first frame turns it on
	// the limiter, read by the sound side when the output opens, protects ears
	// and speakers: its values are kept to its knobs' ranges
	config_read_onoff("Audio output:Volume limiter", 1);
	read_number("Audio output:Volume limiter:Threshold", " dB", -6., LIMITER_THRESHOLD_MIN_DB, LIMITER_THRESHOLD_MAX_DB);
	read_number("Audio output:Volume limiter:Sustain duration", " sec", 2.3, LIMITER_DURATION_MIN, LIMITER_DURATION_MAX);
	read_number("Audio output:Volume limiter:Release duration", " sec", 2.3, LIMITER_DURATION_MIN, LIMITER_DURATION_MAX);
	live_cursor_fps = (float) read_number("Audio output:Live synthesis cursor rate", " times/second", 20.,
		LIVE_CURSOR_FPS_MIN, LIVE_CURSOR_FPS_MAX);

	waveform_height_set((int) read_number("Interface:Waveform height", " px", 55., WAVEFORM_H_MIN, WAVEFORM_H_MAX));
	if (config_read_onoff("Interface:Linear knob control", 1) != cmd_flags.linear_knob_on)
		cmd_flags.linear_knob_toggle_req = 1;

	float width = (float) read_number("Tool:Width", " px", 20., 0., TOOL_WIDTH_MAX);
	float intensity = (float) read_number("Tool:Intensity", "%", 25., 0., 100.) * 0.01f;
	tool_set_preferences(width, intensity, (int) read_number("Tool:Spray harmonics", " harmonics", 100., 1., HARMONICS_MAX));

	analysis_params_t anal = analysis_defaults();
	read_frequency_range(&anal);
	anal.bpo = (float) read_number("Analysis:Pitch resolution", " pixels/octave", 60., CONFIG_BPO_MIN, CONFIG_BPO_MAX);
	anal.min_bpo = (float) read_number("Analysis:Minimum pitch resolution", " pixels/octave", 24., CONFIG_BPO_MIN, CONFIG_BPO_MAX);
	// the panel's Time resolution knob shows the analysis' time resolution at
	// start-up and goes no further than CONFIG_PANEL_PPS_MAX: a larger one
	// would be used while the knob showed another
	anal.pps = (float) read_number("Analysis:Time resolution", " pixels/second", 100., CONFIG_PPS_MIN, CONFIG_PANEL_PPS_MAX);
	anal.transition_pps = (float) read_number("Analysis:Transition time resolution", " pixels/second", 100., CONFIG_PPS_MIN, CONFIG_PPS_MAX);
	analysis_defaults_set(&anal);	// each value checked above: usable together

	MVA_SIZE_LIMIT = (int) read_number("History recording:Embedded file size limit", " MB", 0., 0., 1e6);
	cmd_flags.history_menu_on = config_read_onoff("History recording:History menu", 0) != 0;
	static const int time_units[] = {UNIT_PX, UNIT_PERCENT, UNIT_SEC};
	static const int pos_units[] = {UNIT_PX, UNIT_PERCENT, UNIT_HZ, UNIT_NOTE};
	static const int dim_units[] = {UNIT_PX, UNIT_PERCENT, UNIT_ST};
	cmd_flags.time_unit = read_unit("History recording:Time unit", "sec", time_units, 3);
	cmd_flags.freq_pos_unit = read_unit("History recording:Frequency position unit", "Hz", pos_units, 4);
	cmd_flags.freq_dim_unit = read_unit("History recording:Frequency dimensions unit", "st", dim_units, 3);
	cmd_flags.relative_selection = config_read_onoff("History recording:Relative selection index", 0) != 0;
	return cmd_flags.relative_selection;
}
