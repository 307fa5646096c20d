// config_test.cpp: config_load on a first run, on a file of the older format
// and on values out of range, through the real preference file in an
// application-data folder of the test's own.
#include "app/app_fixture.h"
#include "app/io/config.h"
#include "app/io/app_data.h"
#include "app/io/user_notice.h"
#include "app/io/units.h"
#include "app/graphics/painting.h"
#include "app/graphics/image_view.h"
#include "app/spectral/analysis_defaults.h"
#include "app/sound/audio_device.h"
#include "app/sound/sound_blocks.h"
#include <SDL2/SDL.h>
#include "app/sound/live_synthesis.h"
#include "support/fileio/prefs.h"
#include "app/io/command_flags.h"
#include "app/graphics/tools.h"
#include <cstdlib>

// The application-data folder of this test program, set before anything asks
// for the configuration's path (which is kept for the run, as in the program)
static TempFolder config_home("config_test");
static const int config_home_set = setenv("XDG_DATA_HOME", config_home.dir, 1);

// The path of config.txt; asking for it makes its folder, as start-up does
static std::string config_file()
{
	get_config_path();
	return std::string(config_home.dir) + "/Miravolantex/config.txt";
}

// A run of config_load on the file as it is now, from a fresh start
static int load_fresh()
{
	pref_wait_for_save();
	free_pref_file(&pref_def);
	cmd_flags.live_toggle_req = 0;
	cmd_flags.linear_knob_toggle_req = 0;
	cmd_flags.linear_knob_on = 0;
	int r = config_load();
	pref_wait_for_save();
	return r;
}

// A first run's file, made once and written back before each case
static void start_from_defaults()
{
	static std::string defaults;
	pref_wait_for_save();
	if (defaults.empty())
	{
		remove(config_file().c_str());
		load_fresh();
		defaults = read_text_file(config_file());
	}
	else
		write_text_file(config_file(), defaults);
	load_fresh();
}

TEST(Config, PathIsInTheApplicationDataFolder)
{
	ASSERT_EQ(config_home_set, 0);
	EXPECT_EQ(std::string(get_config_path()), config_file());
	EXPECT_EQ(std::string(app_data_folder()), std::string(config_home.dir) + "/Miravolantex");
}

TEST(Config, FirstRunWritesEveryKeyWithItsDefault)
{
	pref_wait_for_save();
	remove(config_file().c_str());
	load_fresh();
	std::vector<std::string> lines;
	for (const std::string &l : read_lines(config_file()))
		if (!l.empty())	// the file puts an empty line before each section
			lines.push_back(l);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0], "Miravolantex 1.11");

	// section line, then each key of it with its default, in the order they were read
	const char *expected[] = {
		"Audio output", "\tSample rate: 44100 Hz", "\tBuffer length: 1024 samples", "\tLive synthesis: on",
		"\tVolume limiter: on", "\t\tThreshold: -6 dB", "\t\tSustain duration: 2.3 sec", "\t\tRelease duration: 2.3 sec",
		"\tLive synthesis cursor rate: 20 times/second",
		"Interface", "\tWaveform height: 55 px", "\tLinear knob control: on",
		"Tool", "\tWidth: 20 px", "\tIntensity: 25%", "\tSpray harmonics: 100 harmonics",
		"Analysis", "\tFrequency range: 27.5 - 20000 Hz", "\tPitch resolution: 60 pixels/octave",
		"\tMinimum pitch resolution: 24 pixels/octave", "\tTime resolution: 100 pixels/second",
		"\tTransition time resolution: 100 pixels/second",
		"History recording", "\tEmbedded file size limit: 0 MB", "\tHistory menu: off", "\tTime unit: sec",
		"\tFrequency position unit: Hz", "\tFrequency dimensions unit: st", "\tRelative selection index: off",
	};
	std::vector<std::string> want(std::begin(expected), std::end(expected));
	want.insert(want.begin(), "Miravolantex 1.11");
	EXPECT_EQ(lines, want);

	// and the globals hold the same defaults
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	EXPECT_EQ(SOUND_BUFFERLEN, 1024);
	EXPECT_EQ(cmd_flags.live_toggle_req, 1);
	EXPECT_EQ(cmd_flags.linear_knob_toggle_req, 1);
	EXPECT_FLOAT_EQ(live_cursor_fps, 20.f);
	EXPECT_EQ(image_view.WAVEFORM_H, 55);
	EXPECT_FLOAT_EQ(tools.tool_width, 20.f);
	EXPECT_FLOAT_EQ(tools.tool_intensity, 0.25f);
	EXPECT_EQ(tools.spray_harmonics, 100);
	EXPECT_FLOAT_EQ(MIN_FREQ, 27.5f);
	EXPECT_FLOAT_EQ(MAX_FREQ, 20000.f);
	EXPECT_FLOAT_EQ(ANAL_BPO, 60.f);
	EXPECT_FLOAT_EQ(MIN_BPO, 24.f);
	EXPECT_FLOAT_EQ(ANAL_PPS, 100.f);
	EXPECT_FLOAT_EQ(TRANSITION_PPS, 100.f);
	EXPECT_EQ(MVA_SIZE_LIMIT, 0);
	EXPECT_EQ(cmd_flags.history_menu_on, 0);
	EXPECT_EQ(cmd_flags.time_unit, UNIT_SEC);
	EXPECT_EQ(cmd_flags.freq_pos_unit, UNIT_HZ);
	EXPECT_EQ(cmd_flags.freq_dim_unit, UNIT_ST);
	EXPECT_EQ(cmd_flags.relative_selection, 0);
}

TEST(Config, OlderFormatFileIsReplacedByTheDefaults)
{
	pref_wait_for_save();
	write_text_file(config_file(), "audio_buffer_size 4096\nwaveform_height 300\n");
	load_fresh();
	std::string text = read_text_file(config_file());
	EXPECT_EQ(text.rfind("Miravolantex 1.11\n", 0), 0u) << text;
	EXPECT_EQ(text.find("audio_buffer_size"), std::string::npos) << text;
	EXPECT_NE(text.find("\tBuffer length: 1024 samples\n"), std::string::npos) << text;
	EXPECT_EQ(image_view.WAVEFORM_H, 55);

	// a file that only mentions the old key further down is a current one and is kept
	pref_set_double(&pref_def, "Interface:Waveform height", " px", 70);
	pref_wait_for_save();
	load_fresh();
	EXPECT_EQ(image_view.WAVEFORM_H, 70);
}

TEST(Config, HeaderLineIsKeptAsItIs)
{
	start_from_defaults();
	std::string text = read_text_file(config_file());
	text.replace(0, strlen("Miravolantex 1.11"), "Miravolantex 1.10");
	write_text_file(config_file(), text);
	load_fresh();
	EXPECT_EQ(read_lines(config_file())[0], "Miravolantex 1.10");
}

// The value a global ends with, as read back from the global
struct range_case_t {
	const char *key, *unit;	// unit NULL: the value is written as text
	double value;
	const char *text;
	float (*read)();
	float expected;
	int told;		// a message names the key
};

static float wave_h() { return (float) image_view.WAVEFORM_H; }
static float pps() { return ANAL_PPS; }
static float tpps() { return TRANSITION_PPS; }
static float bpo() { return ANAL_BPO; }
static float min_bpo() { return MIN_BPO; }
static float fmin() { return MIN_FREQ; }
static float fmax() { return MAX_FREQ; }
static float width() { return tools.tool_width; }
static float intensity() { return tools.tool_intensity; }
static float harm() { return (float) tools.spray_harmonics; }
static float rate() { return (float) SOUND_SAMPLERATE; }
static float cursor_fps() { return live_cursor_fps; }
static float time_u() { return (float) cmd_flags.time_unit.load(); }
static float dim_u() { return (float) cmd_flags.freq_dim_unit.load(); }

// A number past an end is that end, as the file's reader expects; only what
// is no number gives the default
TEST(Config, ValuesOutOfRangeAreClampedOrGiveTheirDefault)
{
	const range_case_t cases[] = {
		{"Interface:Waveform height", " px", 0, NULL, wave_h, WAVEFORM_H_MIN, 1},
		{"Interface:Waveform height", " px", 1, NULL, wave_h, WAVEFORM_H_MIN, 1},
		{"Interface:Waveform height", " px", -40, NULL, wave_h, WAVEFORM_H_MIN, 1},
		{"Interface:Waveform height", " px", 1e9, NULL, wave_h, WAVEFORM_H_MAX, 1},
		{"Interface:Waveform height", " px", 120, NULL, wave_h, 120, 0},
		{"Analysis:Time resolution", " pixels/second", 0, NULL, pps, CONFIG_PPS_MIN, 1},
		{"Analysis:Time resolution", " pixels/second", -3, NULL, pps, CONFIG_PPS_MIN, 1},
		{"Analysis:Time resolution", " pixels/second", 1e12, NULL, pps, CONFIG_PANEL_PPS_MAX, 1},
		{"Analysis:Time resolution", " pixels/second", 20000, NULL, pps, CONFIG_PANEL_PPS_MAX, 1},
		{"Analysis:Time resolution", " pixels/second", 250, NULL, pps, 250, 0},
		{"Analysis:Transition time resolution", " pixels/second", 0, NULL, tpps, CONFIG_PPS_MIN, 1},
		{"Analysis:Pitch resolution", " pixels/octave", 0, NULL, bpo, CONFIG_BPO_MIN, 1},
		{"Analysis:Pitch resolution", " pixels/octave", -12, NULL, bpo, CONFIG_BPO_MIN, 1},
		{"Analysis:Minimum pitch resolution", " pixels/octave", 0, NULL, min_bpo, CONFIG_BPO_MIN, 1},
		{"Analysis:Minimum pitch resolution", " pixels/octave", -1, NULL, min_bpo, CONFIG_BPO_MIN, 1},
		{"Analysis:Frequency range", NULL, 0, "500 - 100 Hz", fmin, 27.5f, 1},
		{"Analysis:Frequency range", NULL, 0, "500 - 100 Hz", fmax, 20000.f, 1},
		{"Analysis:Frequency range", NULL, 0, "300 - 300 Hz", fmin, 27.5f, 1},
		{"Analysis:Frequency range", NULL, 0, "0 - 8000 Hz", fmin, 27.5f, 1},
		{"Analysis:Frequency range", NULL, 0, "-20 - 8000 Hz", fmax, 20000.f, 1},
		{"Analysis:Frequency range", NULL, 0, "40 - 1e9 Hz", fmax, CONFIG_FREQ_MAX, 1},
		{"Analysis:Frequency range", NULL, 0, "40 - 8000 Hz", fmin, 40.f, 0},
		{"Analysis:Frequency range", NULL, 0, "40 - 8000 Hz", fmax, 8000.f, 0},
		{"Tool:Width", " px", -5, NULL, width, 0, 1},
		{"Tool:Width", " px", 0, NULL, width, 0, 0},
		{"Tool:Width", " px", 9000, NULL, width, TOOL_WIDTH_MAX, 1},
		{"Tool:Intensity", "%", -25, NULL, intensity, 0.f, 1},
		{"Tool:Intensity", "%", -50, NULL, intensity, 0.f, 1},
		{"Tool:Intensity", "%", 400, NULL, intensity, 1.f, 1},
		{"Tool:Intensity", "%", 40, NULL, intensity, 0.4f, 0},
		{"Tool:Spray harmonics", " harmonics", 100000, NULL, harm, HARMONICS_MAX, 1},
		{"Tool:Spray harmonics", " harmonics", 0, NULL, harm, 1, 1},
		{"Tool:Spray harmonics", " harmonics", -8, NULL, harm, 1, 1},
		{"Audio output:Sample rate", " Hz", 0, NULL, rate, AUDIO_RATE_MIN, 1},
		{"Audio output:Live synthesis cursor rate", " times/second", 0, NULL, cursor_fps, LIVE_CURSOR_FPS_MIN, 1},
		{"History recording:Time unit", NULL, 0, "Hz", time_u, UNIT_SEC, 1},
		{"History recording:Time unit", NULL, 0, "px", time_u, UNIT_PX, 0},
		{"History recording:Frequency dimensions unit", NULL, 0, "parsecs", dim_u, UNIT_ST, 1},
	};
	for (const range_case_t &c : cases)
	{
		std::string name = std::string(c.key) + " = " + (c.text ? c.text : std::to_string(c.value));
		start_from_defaults();
		if (c.text)
			pref_set_string(&pref_def, c.key, c.text);
		else
			pref_set_double(&pref_def, c.key, c.unit, c.value);
		pref_wait_for_save();
		std::string before = read_text_file(config_file());
		testing::internal::CaptureStderr();
		load_fresh();
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_FLOAT_EQ(c.read(), c.expected) << name;
		// the key's name comes before the last ':' of the message's key path
		std::string leaf = strrchr(c.key, ':') + 1;
		if (c.told)
			EXPECT_NE(err.find(leaf), std::string::npos) << name << ": " << err;
		else
			EXPECT_EQ(err.find(leaf), std::string::npos) << name << ": " << err;
		// a value replaced is written back, so the next start finds it good;
		// a good one leaves the file as it was
		if (c.told)
		{
			EXPECT_NE(read_text_file(config_file()), before) << name;
			testing::internal::CaptureStderr();
			load_fresh();
			err = testing::internal::GetCapturedStderr();
			EXPECT_EQ(err.find(leaf), std::string::npos) << name << ", told again at the next start: " << err;
			EXPECT_FLOAT_EQ(c.read(), c.expected) << name << " at the next start";
		}
		else
			EXPECT_EQ(read_text_file(config_file()), before) << name;
	}
	start_from_defaults();
}

// Start-up reads config.txt, then opens the audio output with what it read:
// a bad audio value is told once, not once more by the opening
TEST(Config, AnAudioValueOutOfRangeIsToldOnceAtStartUp)
{
	struct { const char *key, *unit; double value; } cases[] = {
		{"Audio output:Buffer length", " samples", 100000},
		{"Audio output:Buffer length", " samples", 0},
		{"Audio output:Sample rate", " Hz", 1e9},
	};
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	for (auto &c : cases)
	{
		std::string name = std::string(c.key) + " = " + std::to_string(c.value);
		start_from_defaults();
		pref_set_double(&pref_def, c.key, c.unit, c.value);
		pref_wait_for_save();
		image_state_t img{};
		sound_state_t s{};
		s.device = -1;
		testing::internal::CaptureStderr();
		load_fresh();
		sound_init(&s, &img);
		std::string err = testing::internal::GetCapturedStderr();
		close_sdl_audio(&s);
		free_sound_blocks(&s);
		free(s.workers);
		free(s.worker_block);
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		SDL_AudioQuit();
		std::string leaf = std::string(strrchr(c.key, ':') + 1) + ":";
		size_t first = err.find(leaf);
		EXPECT_NE(first, std::string::npos) << name << ": " << err;
		EXPECT_EQ(err.find(leaf, first + 1), std::string::npos) << name << ", told more than once: " << err;
	}
	start_from_defaults();
}

TEST(Config, OnOffKeysSetTheirRequests)
{
	struct { const char *key, *value; int live_req, linear_req, relative; } cases[] = {
		{"Audio output:Live synthesis", "off", 0, 1, 0},
		{"Audio output:Live synthesis", "on", 1, 1, 0},
		{"Interface:Linear knob control", "off", 1, 0, 0},
		{"Interface:Linear knob control", "perhaps", 1, 1, 0},	// anything but on/off counts as on
		{"History recording:Relative selection index", "on", 1, 1, 1},
	};
	for (auto &c : cases)
	{
		start_from_defaults();
		pref_set_string(&pref_def, c.key, c.value);
		pref_wait_for_save();
		int r = load_fresh();
		EXPECT_EQ(cmd_flags.live_toggle_req, c.live_req) << c.key << " " << c.value;
		EXPECT_EQ(cmd_flags.linear_knob_toggle_req, c.linear_req) << c.key << " " << c.value;
		EXPECT_EQ(r, c.relative) << c.key << " " << c.value;
		EXPECT_EQ(cmd_flags.relative_selection, c.relative) << c.key << " " << c.value;
	}
	start_from_defaults();
}

// What the window is told: one notice for all that config_load replaced, and
// the file holds the value used afterwards, so the next start is quiet
TEST(Config, BadValuesAreToldOnceInTheWindowAndWrittenBack)
{
	struct { const char *key, *text, *used; } cases[] = {
		{"Audio output:Volume limiter:Threshold", "500 dB", "12 dB"},
		{"Audio output:Volume limiter:Sustain duration", "-3 sec", "0.1 sec"},
		{"Audio output:Volume limiter:Release duration", "1e30 sec", "10 sec"},
		{"Audio output:Volume limiter", "maybe", "on"},
		{"Audio output:Live synthesis", "sideways", "on"},
		{"Interface:Linear knob control", "7", "on"},
		{"History recording:History menu", "2", "off"},
		{"Audio output:Preferred driver", "no such driver at all", "dummy"},
		{"Interface:Waveform height", "tall px", "55 px"},
		{"Tool:Width", "20 furlongs", "20 px"},
		{"Analysis:Frequency range", "low - high Hz", "27.5 - 20000 Hz"},
		{"Audio output:Sample rate", "fast", "44100 Hz"},
		{"History recording:Time unit", "fortnights", "sec"},
	};
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	for (auto &c : cases)
	{
		std::string name = std::string(c.key) + " = " + c.text;
		start_from_defaults();
		pref_set_string(&pref_def, c.key, c.text);
		pref_wait_for_save();
		user_notice_clear();
		testing::internal::CaptureStderr();
		load_fresh();
		testing::internal::GetCapturedStderr();
		char notice[USER_NOTICE_BYTES];
		ASSERT_NE(user_notice_get(notice, sizeof notice), 0u) << name << ": the window is told";
		std::string leaf = strrchr(c.key, ':') + 1;
		EXPECT_NE(std::string(notice).find(leaf + ": \"" + std::string(c.text).substr(0, 20)), std::string::npos) << name << ": " << notice;
		const char *now = pref_peek_string(&pref_def, c.key);
		if (strcmp(c.used, "dummy") == 0)	// the default driver of this build, whichever it is
			EXPECT_TRUE(now && strcmp(now, c.text) != 0) << name;
		else
			EXPECT_STREQ(now ? now : "(none)", c.used) << name;
		// the next start finds nothing to say
		user_notice_clear();
		testing::internal::CaptureStderr();
		load_fresh();
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(user_notice_get(notice, sizeof notice), 0u) << name << ", told again: " << notice;
	}
	// several at once: one notice listing them all
	start_from_defaults();
	pref_set_string(&pref_def, "Audio output:Volume limiter:Threshold", "500 dB");
	pref_set_string(&pref_def, "Interface:Linear knob control", "7");
	pref_set_string(&pref_def, "Tool:Intensity", std::string(1 << 20, 'x').c_str());	// a megabyte of text
	pref_wait_for_save();
	user_notice_clear();
	testing::internal::CaptureStderr();
	load_fresh();
	std::string err = testing::internal::GetCapturedStderr();
	char notice[USER_NOTICE_BYTES];
	ASSERT_NE(user_notice_get(notice, sizeof notice), 0u);
	std::string n = notice;
	EXPECT_NE(n.find("3 settings"), std::string::npos) << n;
	for (const char *leaf : {"Threshold", "Linear knob control", "Intensity"})
		EXPECT_NE(n.find(leaf), std::string::npos) << leaf << " in " << n;
	EXPECT_LT(err.size(), 4000u) << "the megabyte is not copied into the messages";
	EXPECT_LT(read_text_file(config_file()).size(), 4000u) << "nor kept in the file";
	start_from_defaults();
}
