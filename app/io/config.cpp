// config.cpp: see config.h
#include "app/io/config.h"
#include "app/io/app_data.h"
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

double config_check(const char *key, const char *unit, double v, double def, double lo, double hi)
{
	if (!std::isfinite(v) || v < 0. || (v == 0. && lo > 0.))
	{
		wrfprintf(stderr, "%s: %g%s can't be used, using %g%s\n", key, v, unit, def, unit);
		return def;
	}
	double c = v < lo ? lo : v > hi ? hi : v;
	if (c != v)
		wrfprintf(stderr, "%s: %g%s is out of range (%g to %g), using %g%s\n", key, v, unit, lo, hi, c, unit);
	return c;
}

static double read_number(const char *key, const char *unit, double def, double lo, double hi)
{
	return config_check(key, unit, pref_get_double(&pref_def, key, unit, def), def, lo, hi);
}

// A recorded unit must be one its kind of value can be written in
static int read_unit(const char *key, const char *def, const int *allowed, int n)
{
	const char *name = pref_get_string(&pref_def, key, def);
	int u = identify_unit(name ? name : "");
	for (int i = 0; i < n; i++)
		if (u == allowed[i])
			return u;
	wrfprintf(stderr, "%s: \"%s\" is not a unit of this kind, using %s\n", key, name ? name : "", def);
	return identify_unit(def);
}

// The lowest and highest frequency of the analysis: both positive, in order
static void read_frequency_range(analysis_params_t *anal)
{
	const char *key = "Analysis:Frequency range";
	xy_t f = pref_get_2val(&pref_def, key, " - ", " Hz", 27.5, 20000.);
	if (!(std::isfinite(f.x) && std::isfinite(f.y) && f.x > 0. && f.x < f.y))
	{
		wrfprintf(stderr, "%s: %g - %g Hz can't be used, using 27.5 - 20000 Hz\n", key, f.x, f.y);
		f = xy_t{27.5, 20000.};
	}
	else if (f.y > CONFIG_FREQ_MAX)
	{
		wrfprintf(stderr, "%s: %g Hz is above %g Hz, using %g Hz\n", key, f.y, CONFIG_FREQ_MAX, CONFIG_FREQ_MAX);
		f.y = CONFIG_FREQ_MAX;
		if (f.x >= f.y)
			f = xy_t{27.5, 20000.};
	}
	anal->fmin = (float) f.x;
	anal->fmax = (float) f.y;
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
	int relative = read_settings();
	pref_release_saves(&pref_def);
	return relative;
}

static int read_settings()
{
	pref_handle_string(&pref_def, "Miravolantex", " ", "1.11", 0);

	audio_load_prefs(&pref_def);	// sample rate and buffer length, checked against the device's limits
	if (pref_get_onoff(&pref_def, "Audio output:Live synthesis", 1))
		cmd_flags.live_toggle_req = 1;	// the first frame turns it on
	live_cursor_fps = (float) read_number("Audio output:Live synthesis cursor rate", " times/second", 20.,
		LIVE_CURSOR_FPS_MIN, LIVE_CURSOR_FPS_MAX);

	waveform_height_set((int) read_number("Interface:Waveform height", " px", 55., WAVEFORM_H_MIN, WAVEFORM_H_MAX));
	if (pref_get_onoff(&pref_def, "Interface:Linear knob control", 1) != cmd_flags.linear_knob_on)
		cmd_flags.linear_knob_toggle_req = 1;

	float width = (float) read_number("Tool:Width", " px", 20., 0., TOOL_WIDTH_MAX);
	float intensity = (float) read_number("Tool:Intensity", "%", 25., 0., 100.) * 0.01f;
	tool_set_preferences(width, intensity, (int) read_number("Tool:Spray harmonics", " harmonics", 100., 1., HARMONICS_MAX));

	analysis_params_t anal = analysis_defaults();
	read_frequency_range(&anal);
	anal.bpo = (float) read_number("Analysis:Pitch resolution", " pixels/octave", 60., CONFIG_BPO_MIN, CONFIG_BPO_MAX);
	anal.min_bpo = (float) read_number("Analysis:Minimum pitch resolution", " pixels/octave", 24., CONFIG_BPO_MIN, CONFIG_BPO_MAX);
	anal.pps = (float) read_number("Analysis:Time resolution", " pixels/second", 100., CONFIG_PPS_MIN, CONFIG_PPS_MAX);
	anal.transition_pps = (float) read_number("Analysis:Transition time resolution", " pixels/second", 100., CONFIG_PPS_MIN, CONFIG_PPS_MAX);
	analysis_defaults_set(&anal);	// each value checked above: usable together

	MVA_SIZE_LIMIT = (int) read_number("History recording:Embedded file size limit", " MB", 0., 0., 1e6);
	cmd_flags.history_menu_on = pref_get_onoff(&pref_def, "History recording:History menu", 0) != 0;
	static const int time_units[] = {UNIT_PX, UNIT_PERCENT, UNIT_SEC};
	static const int pos_units[] = {UNIT_PX, UNIT_PERCENT, UNIT_HZ, UNIT_NOTE};
	static const int dim_units[] = {UNIT_PX, UNIT_PERCENT, UNIT_ST};
	cmd_flags.time_unit = read_unit("History recording:Time unit", "sec", time_units, 3);
	cmd_flags.freq_pos_unit = read_unit("History recording:Frequency position unit", "Hz", pos_units, 4);
	cmd_flags.freq_dim_unit = read_unit("History recording:Frequency dimensions unit", "st", dim_units, 3);
	cmd_flags.relative_selection = pref_get_onoff(&pref_def, "History recording:Relative selection index", 0) != 0;
	return cmd_flags.relative_selection;
}
