// Tests of the Volume limiter and Audio output windows (their layouts and
// knob ranges are checked with every dialog's in dialogs_test.cpp): the release curve, the limiter settings as the callback gets them,
// typed values, and the reopening of the output through SDL's "dummy" and
// "disk" drivers (no sound card): a reopening that works stores the granted
// format, one that fails stores nothing and brings the previous output back.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "app/gui/dialogs/dialog_audio.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/sound/sound_flags.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/key_flags.h"
#include "app/sound/audio_device.h"
#include "app/sound/limiter.h"
#include "app/sound/playback.h"
#include "support/fileio/prefs.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/knob.h"
#include "support/gui/layout_geometry.h"
#include "support/vector_type/insert_rect.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include "support/gui/zoom.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/vector_font.h"
#include "support/math/dsp.h"
#include <SDL2/SDL.h>
#include <string>
#include <vector>

namespace {

TEST(LimiterCurve, FlatForTheSustainThenAHalfCosineToTheTop)
{
	// The start is the share of the sustain in the whole time: 10 / (10 + 0.1) is about 0.99, so
	// the release takes the last hundredth of the width.
	struct { const char *name; double start; } cases[] = {
		{"sustain 10 s, release 0.1 s", 10. / 10.1}, {"equal", 0.5}, {"no sustain", 0.}, {"just under 1", 0.999999},
	};
	for (auto &c : cases)
	{
		xy_t p[LIMITER_CURVE_POINTS];
		int n = limiter_curve_points(c.start, p, LIMITER_CURVE_POINTS);
		ASSERT_EQ(n, LIMITER_CURVE_POINTS) << c.name;
		EXPECT_EQ(p[0].x, 0.) << c.name;
		EXPECT_EQ(p[0].y, 0.) << c.name;
		EXPECT_NEAR(p[1].x, c.start, 1e-12) << c.name << ": flat up to the release";
		EXPECT_EQ(p[1].y, 0.) << c.name;
		EXPECT_NEAR(p[n - 1].x, 1., 1e-12) << c.name;
		EXPECT_NEAR(p[n - 1].y, 1., 1e-12) << c.name;
		// Starts at 2 because without a sustain p[0] and p[1] are the same point. x must grow
		// strictly, even when the release is only a millionth of the width. The check after the
		// loop takes the point 16 places past p[1], where the half cosine gives (1 - cos(pi/2)) /
		// 2 = 0.5.
		for (int i = 2; i < n; i++)
		{
			EXPECT_GT(p[i].x, p[i - 1].x) << c.name << " point " << i;
			EXPECT_GE(p[i].y, p[i - 1].y) << c.name << " point " << i << ": the curve only rises";
		}
		// half way through the release it is half way up
		EXPECT_NEAR(p[1 + 16].y, 0.5, 1e-9) << c.name;
	}
	// A start above 1 or NaN, which is what 0 / 0 gives, leaves no release to draw, so the count
	// must be 0.
	xy_t p[LIMITER_CURVE_POINTS];
	EXPECT_EQ(limiter_curve_points(1.000000001, p, LIMITER_CURVE_POINTS), 0) << "a sustain with no release draws nothing";
	EXPECT_EQ(limiter_curve_points(NAN, p, LIMITER_CURVE_POINTS), 0);
}

TEST(AudioTyped, ATypedValueIsRoundedAndClampedAndNothingButANumberIsTaken)
{
	// A finite number outside the range is clamped, 4000 to 8000 and 1e9 to 384000, but an
	// infinite result is refused like a text that is no number.
	struct { const char *text; int ok, want; } cases[] = {
		{"48000", 1, 48000}, {"44100.4", 1, 44100}, {"2*24000", 1, 48000}, {"4000", 1, 8000}, {"1e9", 1, 384000},
		{"1/0", 0, 777}, {"-1/0", 0, 777}, {"abc", 0, 777}, {"", 0, 777},
	};
	for (auto &c : cases)
	{
		// 777 is below the lowest rate, so it can't result from clamping: finding it again shows
		// that a refused text left the variable untouched.
		int v = 777;
		EXPECT_EQ(audio_typed_value(c.text, AUDIO_RATE_MIN, AUDIO_RATE_MAX, &v), c.ok) << c.text;
		EXPECT_EQ(v, c.want) << c.text;
	}
}

// A document, a preference file of its own and SDL's dummy driver
struct AudioDialog : ::testing::Test {
	TempFolder folder{"audio_dialog"};
	std::string config = folder.path("config.txt");
	AppDoc d;
	// Read while the fixture is built, before SetUp changes the format, so TearDown can put these
	// values back.
	int saved_rate = SOUND_SAMPLERATE, saved_len = SOUND_BUFFERLEN, saved_lossless = synthesis_mode().lossless_mode;
	limiter_state_t saved_limiter = out_limiter;

	void SetUp() override
	{
		ASSERT_NE(pref_set_file_by_path(&pref_def, config.c_str()), nullptr);
		// SDL reads this variable when its audio starts, so it must be set before init_sdl_audio.
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		// The pair is the rate and the buffer length. Each of the two calls changes one of them
		// and passes the other as it stands, ending at 44100 Hz and 1024 samples.
		audio_format_restore({44100, SOUND_BUFFERLEN});
		audio_format_restore({SOUND_SAMPLERATE, 1024});
		pref_set_string(&pref_def, "Audio output:Preferred driver", "dummy");
		ASSERT_EQ(init_sdl_audio(&d.s), 1);
		// The log advises a relaunch when the rate differs from this one. The dialog is a global,
		// so the rate and the log are set afresh for each test.
		audio_output_dialog.start_rate = 44100;
		clear_buf(&audio_output_dialog.log);
	}
	void TearDown() override
	{
		// The device is closed before SDL's audio is shut down, and both before the format and the
		// limiter are put back, so no callback runs with settings that are being restored.
		close_sdl_audio(&d.s);
		SDL_AudioQuit();
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		pref_wait_for_save();
		free_pref_file(&pref_def);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		unsetenv("SDL_DISKAUDIOFILE");
		audio_format_restore({saved_rate, SOUND_BUFFERLEN});
		audio_format_restore({SOUND_SAMPLERATE, saved_len});
		synthesis_set_lossless(saved_lossless);
		out_limiter = saved_limiter;
		free_buf(&audio_output_dialog.log);
	}
	// The log has no buffer while nothing is written to it, and a std::string must not be built
	// from a null pointer.
	std::string log() { return audio_output_dialog.log.buf ? audio_output_dialog.log.buf : ""; }
	std::string pref(const char *key) { return pref_get_string(&pref_def, key, "(none)"); }
	int has_driver(const char *name)
	{
		// SDL lists the drivers it was built with, which says nothing about whether one can start.
		for (int i = 0; i < SDL_GetNumAudioDrivers(); i++)
			if (strcmp(SDL_GetAudioDriver(i), name) == 0)
				return 1;
		return 0;
	}
};

TEST_F(AudioDialog, TheLimiterSettingsReachWhatTheCallbackRunsAndUnusableOnesKeepTheirValue)
{
	limiter_set_settings(&d.s, 1, -6., 2.3, 2.3);
	// the callback runs and limits meanwhile
	const int64_t pulled = audio_buffers_pulled.load();
	// SDL opens a device paused; 0 lets it run, so the callback uses the limiter while the
	// settings below change.
	SDL_PauseAudioDevice((SDL_AudioDeviceID) d.s.device, 0);
	// Waits 1 ms at a time, up to 20000 times, so a device that never runs ends in a failure after
	// some 20 seconds instead of a hang.
	for (int i = 0; i < 20000 && audio_buffers_pulled.load() < pulled + 2; i++)
		SDL_Delay(1);
	ASSERT_GE(audio_buffers_pulled.load(), pulled + 2) << "the device never pulled a buffer";
	// The rows build on each other: the second one passes nothing finite and must keep the first
	// one's -12, 0.5 and 1. The third is brought to the nearest ends, -100 to -30 dB, 0 to 0.1 and
	// 50 to 10.
	struct { const char *name; double thr, sustain, release; double want_thr, want_sustain, want_release; } cases[] = {
		{"set", -12., 0.5, 1., -12., 0.5, 1.},
		{"not finite keeps", NAN, INFINITY, -INFINITY, -12., 0.5, 1.},
		{"clamped into the knobs", -100., 0., 50., -30., 0.1, 10.},
		{"back", -6., 2.3, 2.3, -6., 2.3, 2.3},
	};
	for (auto &c : cases)
	{
		limiter_set_settings(&d.s, 1, c.thr, c.sustain, c.release);
		EXPECT_EQ(out_limiter.threshold_db, c.want_thr) << c.name;
		// The limiter holds the threshold twice, in dB and as a linear factor, and both must
		// change together: -6 dB is about 0.501.
		EXPECT_DOUBLE_EQ(out_limiter.threshold, db_to_vol(c.want_thr)) << c.name;
		EXPECT_EQ(out_limiter.sustain, c.want_sustain) << c.name;
		EXPECT_EQ(out_limiter.release, c.want_release) << c.name;
	}
	limiter_set_settings(&d.s, 1, -12., 0.5, 0.5);
	// The device is closed first, because the test now runs the limiter on out_limiter itself and
	// the callback must not change that state meanwhile.
	close_sdl_audio(&d.s);
	// what the callback does with a loud buffer now
	std::vector<float> buf(2 * 512, 0.9f);
	// 512 frames of two interleaved channels at 0.9, well above the threshold of about 0.251 for
	// -12 dB. The factor 1.0001 below leaves room for float rounding.
	smooth_limiter(buf.data(), 2, 512, &out_limiter, 44100.);
	for (float v : buf)
		EXPECT_LE(v, (float) db_to_vol(-12.) * 1.0001f);
	limiter_set_settings(&d.s, 0, -12., 0.5, 0.5);
	std::vector<float> off(2 * 64, 0.9f);
	smooth_limiter(off.data(), 2, 64, &out_limiter, 44100.);
	EXPECT_EQ(off[0], 0.9f) << "turned off, the limiter leaves the sound alone";
}

TEST_F(AudioDialog, AReopeningThatWorksStoresTheGrantedFormatAndResynthesisesTheDocument)
{
	// Gives the document an image, so there is a sound to make again at the new rate.
	d.run("Dimensions 100 px x 50 px");
	ASSERT_GT(d.img.w, 0);
	// Switched on so that the check at the end can see the change of rate switch it off.
	synthesis_set_lossless(1);
	// Cleared after the command above, so the 3 expected later can only come from the reopening.
	d.img.refresh = 0;
	ASSERT_EQ(audio_output_reopen(&audio_output_dialog, &d.s, "dummy", NULL, 48000, 512), 1) << log();
	EXPECT_GT(d.s.device, 0);
	EXPECT_EQ(SOUND_SAMPLERATE, 48000);
	EXPECT_EQ(audio_output_dialog.granted_rate, 48000);
	EXPECT_EQ(pref("Audio output:Sample rate"), "48000 Hz");
	// Compared with the length in use and not with the requested 512, since the driver may grant
	// another one.
	EXPECT_EQ(pref("Audio output:Buffer length"), std::to_string(SOUND_BUFFERLEN) + " samples");
	EXPECT_EQ(pref("Audio output:Preferred driver"), "dummy");
	EXPECT_NE(log().find("You should probably relaunch Miravolantex after changing the sample rate."), std::string::npos) << log();
	EXPECT_EQ(d.img.refresh.load(), 3) << "the sound was made at the old rate";
	EXPECT_EQ(synthesis_mode().lossless_mode, 0);
}

TEST_F(AudioDialog, ADriverThatDoesNotStartStoresNothingAndTheOutputComesBack)
{
	const int len = SOUND_BUFFERLEN;
	// The save started by SetUp must be on disk before the file is read, or its late arrival would
	// look like a change made by the failed attempt.
	pref_wait_for_save();
	std::string before = read_text_file(config);
	// The counterpart of the test above: the rate doesn't change here, so the mode must stay on.
	synthesis_set_lossless(1);
	EXPECT_EQ(audio_output_reopen(&audio_output_dialog, &d.s, "no such driver", NULL, 48000, 512), 0);
	EXPECT_NE(log().find("did not start"), std::string::npos) << log();
	EXPECT_GT(d.s.device, 0) << "the previous output runs again";
	EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
	EXPECT_EQ(SOUND_SAMPLERATE, 44100) << "no rate of the failed attempt";
	EXPECT_EQ(SOUND_BUFFERLEN, len);
	EXPECT_EQ(synthesis_mode().lossless_mode, 1);
	// Waiting again gives a wrongly started save the time to reach the file, where the comparison
	// would show it.
	pref_wait_for_save();
	EXPECT_EQ(read_text_file(config), before) << "nothing stored";
}

TEST_F(AudioDialog, ADeviceThatDoesNotOpenWritesSdlsReasonAndKeepsThePreviousFormat)
{
	if (!has_driver("disk"))
		GTEST_SKIP() << "this SDL has no disk driver";
	const int len = SOUND_BUFFERLEN;
	// SDL's disk driver writes to the file named here. Its folder doesn't exist, so the driver
	// starts but the device can't be opened, a later stage of failure than in the test above.
	setenv("SDL_DISKAUDIOFILE", folder.path("no such folder/out.raw").c_str(), 1);
	pref_wait_for_save();
	std::string before = read_text_file(config);
	EXPECT_EQ(audio_output_reopen(&audio_output_dialog, &d.s, "disk", NULL, 22050, 2048), 0);
	EXPECT_NE(log().find("could not be opened"), std::string::npos) << log();
	EXPECT_NE(log().find("The previous output is open again"), std::string::npos) << log();
	EXPECT_GT(d.s.device, 0);
	EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	EXPECT_EQ(SOUND_BUFFERLEN, len);
	pref_wait_for_save();
	EXPECT_EQ(read_text_file(config), before);
}

TEST_F(AudioDialog, TheLogTellsOfResamplingAnotherBufferAndAChangedRate)
{
	// Each message depends on one comparison: granted against native rate, granted against
	// requested buffer, granted against start rate. In the last row all three differ (22050 and
	// 48000, 1024 and 1000, 22050 and 44100), so the messages must also be parted by blank lines.
	struct { const char *name; int native, granted, req_buffer, granted_buffer, start; std::vector<const char *> want; } cases[] = {
		{"all as asked", 44100, 44100, 1024, 1024, 44100, {}},
		{"resampled", 48000, 44100, 1024, 1024, 44100,
			{"The internal sample rate of 44100 Hz is converted to 48000 Hz. If you don't want such resampling try changing the requested sample rate to 48000 Hz.\n"}},
		{"another buffer", 44100, 44100, 1000, 1024, 44100, {"The audio buffer size is 1024 samples instead of the requested 1000 samples.\n"}},
		{"all three", 48000, 22050, 1000, 1024, 44100,
			{"converted to 48000 Hz", "\n\nThe audio buffer size is 1024", "\n\nYou should probably relaunch"}},
	};
	for (auto &c : cases)
	{
		audio_output_dialog_t *a = &audio_output_dialog;
		// The log is emptied for each case, or the first row's check for an empty log would depend
		// on what ran before.
		clear_buf(&a->log);
		a->native_rate = c.native, a->granted_rate = c.granted, a->req_buffer = c.req_buffer;
		a->granted_buffer = c.granted_buffer, a->start_rate = c.start;
		audio_output_log_format(a);
		EXPECT_EQ(log().empty(), c.want.empty()) << c.name << ": " << log();
		for (const char *w : c.want)
			EXPECT_NE(log().find(w), std::string::npos) << c.name << ": " << log();
	}
}

// The windows run by the window manager on a memory frame buffer
struct AudioWindows : AudioDialog {
	headless_screen_t screen;
	int on = 1;
	// the text boxes sit in the gaps the text leaves: the text must be drawn
	static inline vector_font_t *own_font = NULL, *saved_font = NULL;
	static void SetUpTestSuite() { saved_font = font; font = own_font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size); }
	static void TearDownTestSuite() { free_font(own_font); font = saved_font; }
	void SetUp() override
	{
		// The base opens the audio output and sets the preference file, which the windows work on,
		// so it comes first.
		AudioDialog::SetUp();
		headless_screen_begin(&screen);
		dialogs_register();	// as at start-up: dialogs_frame runs the table
	}
	void TearDown() override
	{
		// The reverse of SetUp: the window is closed while the output is still open, and the base
		// then shuts the audio down.
		on = 0;
		frame(NULL);
		frame(NULL);
		headless_screen_end(&screen);
		AudioDialog::TearDown();
	}
	int frame(window_func_t func)
	{
		const rect_t no_parent = rect(xy(NAN, NAN), xy(NAN, NAN));
		// Returned as the sign that the window function ran: it stays 0 when the window is not
		// registered or not drawn.
		int drew = 0, dirty = 0;
		// The 4 counts the arguments after the rectangle. They include the addresses of two
		// locals, so the window has to run before this function returns, which the call below sees
		// to.
		if (on && func)
			window_register(1, func, NULL, &on, 4, no_parent, &d.s, (panel_control_t *) NULL, &dirty, &drew);
		window_manager();
		return drew;
	}
};

TEST_F(AudioWindows, ATypedRateIsTakenOnlyWhenItIsANumber)
{
	window_func_t f = (window_func_t) dialog_audio_output;
	EXPECT_EQ(frame(f), 1);
	gui_layout_t *l = &audio_output_dialog.layout;
	EXPECT_STREQ(get_textedit_string_fromlayout(l, AUDIO_RATE_EDIT), "44100");
	EXPECT_STREQ(get_textedit_string_fromlayout(l, AUDIO_BUFFER_EDIT), std::to_string(SOUND_BUFFERLEN).c_str());
	// The rows follow each other: the two unusable texts must keep the 48000 of the first one, and
	// 96000.2 is rounded to 96000.
	struct { const char *text; int want; } cases[] = {{"48000", 48000}, {"1/0", 48000}, {"nothing", 48000}, {"96000.2", 96000}};
	for (auto &c : cases)
	{
		print_to_layout_textedit(l, AUDIO_RATE_EDIT, 0, "%s", c.text);
		get_textedit_fromlayout(l, AUDIO_RATE_EDIT)->return_flag = 4;
		frame(f);
		EXPECT_EQ(audio_output_dialog.typed_rate, c.want) << c.text;
	}
	EXPECT_EQ(SOUND_SAMPLERATE, 44100) << "only Apply reopens";
}

TEST_F(AudioWindows, TheParametersAreTwoLinesOfLabelFieldAndUnitABlankLineApart)
{
	// "Sample rate: [rate] Hz", a blank line, "Buffer length: [buffer] samples":
	// a label wrapped onto two lines moves its field down a line and lays the
	// next words over the field below
	window_func_t f = (window_func_t) dialog_audio_output;
	frame(f);
	frame(f);
	gui_layout_t *l = &audio_output_dialog.layout;
	// The fields are numbered in the order the text places them, the rate first. Sorting makes p0
	// the lower corner, so the heights and widths below come out positive.
	rect_t rate = sort_rect(get_insert_rect_zc(0, zc)), buffer = sort_rect(get_insert_rect_zc(1, zc));
	rect_t box = sort_rect(gui_layout_elem_comp_area_os(l, AUDIO_PARAMS_BOX, xy(0., 0.)));
	ASSERT_TRUE(std::isfinite(rate.p0.x) && std::isfinite(buffer.p0.x)) << "both fields are placed in the text";
	// A field is 6 text units high, so cap / 6 is one unit on the screen, and the distances below
	// follow from it: two lines are 20 units, or 3.33 times cap.
	double cap = rate.p1.y - rate.p0.y;	// 6 text units: the scale the text is drawn at
	ASSERT_GT(cap, 0.);
	EXPECT_NEAR(buffer.p1.y - buffer.p0.y, cap, cap * 1e-6);
	// y grows upwards, so the rate, on the upper line, has the larger value.
	EXPECT_NEAR(rate.p0.y - buffer.p0.y, cap * 20. / 6., cap * 1e-3) << "two lines of 10 units apart";
	EXPECT_LE(cap * 30. / 6., box.p1.y - box.p0.y) << "three lines of 10 units fit the box";
	for (rect_t r : {rate, buffer})
	{
		EXPECT_GE(r.p0.x, box.p0.x);
		EXPECT_LE(r.p1.x, box.p0.x + 0.6 * (box.p1.x - box.p0.x)) << "after a one-line label, before its unit";
		EXPECT_GE(r.p0.y, box.p0.y);
		EXPECT_LE(r.p1.y, box.p1.y);
	}
	// each label ends on its field's line: the field follows it, wider than a unit's gap
	EXPECT_GT(rate.p0.x - box.p0.x, cap * 40. / 6.) << "\"Sample rate: \" before the field";
	EXPECT_GT(buffer.p0.x, rate.p0.x) << "\"Buffer length: \" is the longer label";
	EXPECT_GT(rate.p1.x - rate.p0.x, buffer.p1.x - buffer.p0.x) << "36 units for the rate, 26 for the buffer";
}

TEST_F(AudioWindows, ApplyShowsForAnotherValueAndBringsATypedRateIntoRange)
{
	window_func_t f = (window_func_t) dialog_audio_output;
	frame(f);
	gui_layout_t *l = &audio_output_dialog.layout;
	EXPECT_EQ(audio_output_apply_due(&audio_output_dialog), 0) << "nothing typed";
	// The second row lies below both ranges and the third above: 4000 becomes 8000 and 100 becomes
	// 200, 1e7 becomes 384000 and 1e6 becomes 32768.
	struct { const char *rate, *buffer; int want_rate, want_buffer; } cases[] = {
		{"48000", "512", 48000, 512}, {"4000", "100", 8000, 200}, {"1e7", "1e6", 384000, 32768},
	};
	for (auto &c : cases)
	{
		print_to_layout_textedit(l, AUDIO_RATE_EDIT, 0, "%s", c.rate);
		get_textedit_fromlayout(l, AUDIO_RATE_EDIT)->return_flag = 4;
		print_to_layout_textedit(l, AUDIO_BUFFER_EDIT, 0, "%s", c.buffer);
		get_textedit_fromlayout(l, AUDIO_BUFFER_EDIT)->return_flag = 4;
		// Both edits are flagged before this one frame, so the window has to take the two values
		// in the same run.
		frame(f);
		EXPECT_EQ(audio_output_apply_due(&audio_output_dialog), 1) << c.rate;
		ASSERT_EQ(audio_output_apply(&audio_output_dialog, &d.s), 1) << c.rate << ": " << log();
		EXPECT_EQ(SOUND_SAMPLERATE, c.want_rate) << c.rate;
		// The request is checked here, not the granted length, which is up to the driver.
		EXPECT_EQ(audio_output_dialog.req_buffer, c.want_buffer) << c.buffer;
		EXPECT_EQ(pref("Audio output:Sample rate"), std::to_string(c.want_rate) + " Hz") << c.rate;
		EXPECT_EQ(audio_output_apply_due(&audio_output_dialog), 0) << c.rate << ": the boxes show what runs";
		EXPECT_STREQ(get_textedit_string_fromlayout(l, AUDIO_RATE_EDIT), std::to_string(c.want_rate).c_str());
	}
}

TEST_F(AudioWindows, TheMenuFlagsOpenEachWindowAndClearingThemClosesIt)
{
	// The atomic flags of key are what dialogs_frame goes by, so setting one opens its window just
	// as the menu does.
	struct { const char *name; std::atomic<int> *slot; } cases[] = {
		{"Audio output", &key.audio_output_open}, {"Volume limiter", &key.limiter_open},
	};
	for (auto &c : cases)
	{
		int drew = 0, dirty = 0;
		c.slot->store(1);
		dialogs_frame(&d.s, NULL, &dirty, &drew);
		EXPECT_EQ(drew, 1) << c.name;
		// Closing may take a few frames, so two are let pass and drew is cleared again before the
		// frame that must draw nothing.
		c.slot->store(0);
		drew = 0;
		dialogs_frame(&d.s, NULL, &dirty, &drew);
		dialogs_frame(&d.s, NULL, &dirty, &drew);
		drew = 0;
		dialogs_frame(&d.s, NULL, &dirty, &drew);
		EXPECT_EQ(drew, 0) << c.name << ": closed";
	}
}

TEST_F(AudioWindows, ADriverWithFewerDevicesOpensItsFirst)
{
	if (!has_driver("disk"))
		GTEST_SKIP() << "this SDL has no disk driver";
	// This time the file lies in a folder that exists, so the disk driver can open its device.
	setenv("SDL_DISKAUDIOFILE", folder.path("out.raw").c_str(), 1);
	frame((window_func_t) dialog_audio_output);
	gui_layout_t *l = &audio_output_dialog.layout;
	int disk = -1;
	for (int i = 0; i < SDL_GetNumAudioDrivers(); i++)
		if (strcmp(SDL_GetAudioDriver(i), "disk") == 0)
			disk = i;
	// The device number chosen under one driver need not exist under the next. The choice must
	// fall back to entry 0 and still open, instead of failing on 5.
	gui_layout_selmenu_set_entry_id(5, l, AUDIO_DEVICE_MENU);	// a number the disk driver hasn't
	ASSERT_EQ(audio_output_choose_driver(&audio_output_dialog, &d.s, disk), 1) << log();
	EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
	EXPECT_EQ(get_selmenu_selid_fromlayout(l, AUDIO_DEVICE_MENU), 0);
	EXPECT_GT(d.s.device, 0);
	EXPECT_EQ(pref("Audio output:Preferred driver"), "disk");
	// -1 and the number of drivers are the values just outside the valid entries, 0 to count - 1.
	// Both must be refused before the running output is touched.
	EXPECT_EQ(audio_output_choose_driver(&audio_output_dialog, &d.s, -1), 0) << "no such entry";
	EXPECT_EQ(audio_output_choose_driver(&audio_output_dialog, &d.s, SDL_GetNumAudioDrivers()), 0);
	EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk") << "nothing changed";
}

TEST_F(AudioWindows, AValueTypedIntoALimiterKnobReachesTheLimiterAndThePreferences)
{
	window_func_t f = (window_func_t) dialog_limiter;
	// Starts from -6 dB, so the -18 typed below is a change and can't be mistaken for a value
	// already set.
	limiter_set_settings(&d.s, 1, -6., 2.3, 2.3);
	EXPECT_EQ(frame(f), 1);
	knob_t *k = get_knob_data_fromlayout(&limiter_dialog.layout, LIMITER_THRESHOLD_KNOB);
	ASSERT_NE(k, nullptr);
	// Stands in for the user opening the knob's text box, typing and confirming: the edit is
	// opened, filled and flagged, and the next frame has to take the value.
	k->edit_open = 1;
	textedit_clear_then_set_new_text(&k->edit, "-18");
	k->edit.return_flag = 1;
	frame(f);
	EXPECT_EQ(out_limiter.threshold_db, -18.);
	EXPECT_DOUBLE_EQ(out_limiter.threshold, db_to_vol(-18.));
	// The preference keeps the value in dB with its unit, not the linear factor that the limiter
	// works with.
	EXPECT_EQ(pref("Audio output:Volume limiter:Threshold"), "-18 dB");
}

} // namespace
