// synthesis_restart_test.cpp: what the end of a frame restarts for each
// refresh request and knob change, the knob values the document refuses, the
// lossless checks, the lines recorded for the knobs, and the Live Synthesis
// toggle with and without a document.
#include "../../app_fixture.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/control_panel.h"
#include "app/gui/frame/synthesis_restart.h"
#include "app/sound/noise_bank.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/synth_threads.h"
#include "app/sound/playback.h"
#include "app/spectral/noise_synthesis.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/tools.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/live_synthesis.h"
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// "Time +0.25 s" or "Time 2026-12-15 21:00:00"
bool is_time_line(const std::string &l)
{
	return l.rfind("Time +", 0) == 0 || (l.rfind("Time ", 0) == 0 && l.size() > 5 && isdigit((unsigned char) l[5]));
}

// A document of w x h with one layer, the history in a folder of its own and
// message boxes answered without a display
struct RestartDoc : AppDoc {
	TempFolder folder{"restart_test"};
	HistoryIn history{folder};
	panel_control_t *saved_ctrl = ctrl;
	panel_control_t panel[PANEL_CONTROL_COUNT] = {};

	RestartDoc(int w = 1000, int h = 4)
	{
		setenv("MIRAVOLANTEX_DIALOG_ANSWER", "no", 1);
		synthesis_set_live(0);
		cmd_flags.live_toggle_req = 0;
		sound_flags.long_block_on = 0;
		key.lossless_announced = 0;
		synthesis_set_lossless(0);
		tools.mouse_function = TOOL_CURSOR;
		if (w > 0)
		{
			run(("Dimensions " + std::to_string(w) + " px x " + std::to_string(h) + " px").c_str());
			run("New layer \"A\"");
			img.refresh = 0;
		}
	}
	~RestartDoc()
	{
		end_sound_threads(&s);
		noise_bank_discard(&s);
		ctrl = saved_ctrl;
		synthesis_set_lossless(0);
		synthesis_set_live(0);
		key.lossless_announced = 0;
		unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
	}
	// a panel whose knobs hold the document's values
	void use_panel()
	{
		ctrl = panel;
		knobs_from_document(&s, NULL);
	}
	std::vector<std::string> commands()
	{
		std::vector<std::string> out;
		for (auto &l : history.lines())
			if (!l.empty() && l[0] != '#' && l.rfind("T+", 0) != 0 && !is_time_line(l) && l.rfind("Miravolantex", 0) != 0)
				out.push_back(l);
		return out;
	}
};

std::string plan_text(const restart_plan_t &p)
{
	std::string t;
	auto add = [&](int v, const char *name) { if (v) t += std::string(t.empty() ? "" : " ") + name; };
	add(p.redraw, "redraw");
	add(p.geometry, "geometry");
	add(p.noise_banks, "noise");
	add(p.live_bank, "live-bank");
	add(p.restart, "restart");
	add(p.keep_blocks, "keep");
	add(p.rec_gamma, "rec-gamma");
	add(p.rec_range, "rec-range");
	add(p.rec_pps, "rec-pps");
	add(p.rec_scale, "rec-scale");
	return t;
}

}	// namespace

TEST(SynthesisRestart, WhatEachRefreshAndKnobRestarts)
{
	RestartDoc d(100, 8);
	// band noise of the image's rows, so that only a change asks for more
	d.s.band_noise = init_noise_array(400, 8, &d.s.block_len, SOUND_SAMPLERATE, 20.f, 100.f, 20480.f, 2.f);
	ASSERT_NE(d.s.band_noise, nullptr);
	d.s.noise_rows = 8;
	struct Case {
		const char *name;
		int refresh, live;
		void (*knobs)(synth_knobs_t *);
		const char *want;
	} cases[] = {
		{"nothing", 0, 0, [](synth_knobs_t *) {}, ""},
		{"image changed", 1, 0, [](synth_knobs_t *) {}, "redraw geometry restart"},
		{"strokes marked blocks", 2, 0, [](synth_knobs_t *) {}, "redraw geometry restart keep"},
		{"new noise banks asked", 3, 0, [](synth_knobs_t *) {}, "redraw geometry noise restart"},
		{"time resolution released", 0, 0, [](synth_knobs_t *k) { k->pps = 50.f; }, "geometry noise restart rec-pps"},
		{"time resolution being turned", 0, 0, [](synth_knobs_t *k) { k->pps = 50.f; k->pps_turned = 1; }, ""},
		{"turned, but the image changed", 1, 0, [](synth_knobs_t *k) { k->pps = 50.f; k->pps_turned = 1; }, "redraw geometry restart"},
		{"lowest frequency released", 0, 0, [](synth_knobs_t *k) { k->fmin = 30.f; }, "noise restart rec-range"},
		{"highest frequency being turned", 0, 0, [](synth_knobs_t *k) { k->fmax = 9000.f; k->fmax_turned = 1; }, ""},
		{"frequency scale released", 0, 0, [](synth_knobs_t *k) { k->logbase = 1.f; }, "noise restart rec-scale"},
		{"gamma released", 0, 0, [](synth_knobs_t *k) { k->gamma = 2.f; }, "rec-gamma"},
		{"gamma released while the range turns", 0, 0, [](synth_knobs_t *k) { k->gamma = 2.f; k->fmin = 30.f; k->fmin_turned = 1; }, "rec-gamma"},
		{"live: the range rebuilds the live bank", 0, 1, [](synth_knobs_t *k) { k->fmin = 30.f; }, "noise live-bank restart rec-range"},
		{"live: time resolution keeps the live bank", 0, 1, [](synth_knobs_t *k) { k->pps = 50.f; }, "geometry noise restart rec-pps"},
		{"live: refresh 3 with the bank's rows", 3, 1, [](synth_knobs_t *) {}, "redraw geometry noise restart"},
	};
	// a published bank of the image's rows, so that only a change asks for another
	float *bank = (float *) calloc(8 * 16, sizeof(float));
	noise_bank_publish(&d.s, bank, 8, 16, (float *) calloc(8, sizeof(float)));
	for (const Case &c : cases)
	{
		synth_knobs_t k = synth_knobs_read(NULL, &d.s);
		c.knobs(&k);
		EXPECT_EQ(plan_text(restart_plan(&d.s, &k, c.refresh, c.live)), c.want) << c.name;
	}
	// the image's height differs from the noise's: both ways make new noise
	d.s.noise_rows = 4;
	synth_knobs_t k = synth_knobs_read(NULL, &d.s);
	EXPECT_EQ(plan_text(restart_plan(&d.s, &k, 3, 1)), "redraw geometry noise live-bank restart");
	EXPECT_EQ(plan_text(restart_plan(&d.s, &k, 1, 0)), "redraw geometry noise restart");
	// no bank: a new one, unless one is being built (which a rebuild would cancel)
	d.s.noise_rows = 8;
	noise_bank_discard(&d.s);
	EXPECT_EQ(plan_text(restart_plan(&d.s, &k, 1, 1)), "redraw geometry noise live-bank restart");
	d.s.noise_bank_rebuilding = 1;
	EXPECT_EQ(plan_text(restart_plan(&d.s, &k, 1, 1)), "redraw geometry restart") << "the bank being built";
	d.s.noise_bank_rebuilding = 0;
	d.s.noise_bank_deferred = 1;
	EXPECT_EQ(plan_text(restart_plan(&d.s, &k, 1, 1)), "redraw geometry restart") << "the bank put off until playback";
	d.s.noise_bank_deferred = 0;
	free_noise_array(&d.s.band_noise);
	EXPECT_EQ(plan_text(restart_plan(&d.s, &k, 2, 0)), "redraw geometry noise restart keep") << "no band noise yet";
}

TEST(SynthesisRestart, NothingWithoutADocument)
{
	RestartDoc d(0);
	synth_knobs_t k = synth_knobs_read(NULL, &d.s);
	k.pps = 50.f;
	for (int refresh = 0; refresh <= 3; refresh++)
		EXPECT_EQ(plan_text(restart_plan(&d.s, &k, refresh, 0)), "") << "refresh " << refresh;
	d.img.refresh = 1;
	synthesis_restart(&d.s, NULL);
	EXPECT_EQ(d.s.block_count, 0);
	EXPECT_EQ(d.s.band_noise, nullptr);
}

TEST(SynthesisRestart, GeometryAndWorkersAfterAnEdit)
{
	// 1000 columns at 100 px/s in blocks of 400 overlapping by half: 6 blocks
	RestartDoc d(1000, 4);
	d.img.refresh = 1;
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	EXPECT_EQ(d.s.block_w, 400);
	EXPECT_EQ(d.s.block_count, 6);
	EXPECT_EQ(d.s.length, 1000 * SOUND_SAMPLERATE / 100);
	ASSERT_NE(d.s.band_noise, nullptr) << "the first restart makes the band noise";
	for (int p = 0; p < d.s.block_count; p++)
		EXPECT_EQ(d.s.block_status[p].load(), 2) << "block " << p << " rendered";
	EXPECT_EQ(d.img.refresh.load(), 1) << "the request stays for the frame's end to clear";

	// strokes: only the marked block is rendered again, the others are kept
	block_mark_redo(&d.s, 3);
	d.img.refresh = 2;
	tools.mouse_function = TOOL_WHITE_PAINT_SPRAY;	// White Paint Spray skips the peak check
	synth_after_render_hook = [](sound_state_t *s, int p) { if (p != 3) s->block_peak[p] = -1.f; };
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	synth_after_render_hook = NULL;
	for (int p = 0; p < d.s.block_count; p++)
		EXPECT_NE(d.s.block_peak[p], -1.f) << "block " << p << " was rendered again";
	EXPECT_EQ(d.s.block_status[3].load(), 2);
}

// A stroke's end (refresh 2) asks for no whole composite: its frames
// composited what its dabs changed. Only a peak moved a hundredfold since the
// last check does (refresh 1), the peak read from what compositing keeps by
// runs of columns as a scan of the pixels finds it (a NaN never the largest)
TEST(SynthesisRestart, AStrokesEndCompositesWholeOnlyForAPeakMovedAHundredfold)
{
	RestartDoc d(5000, 4);
	tools.mouse_function = TOOL_DARK_SPRAY;
	float **l = d.img.layers[d.img.current].data;
	l[1][4500] = 3.f;
	l[2][10] = NAN;
	process_layers(&d.s);
	d.img.needs_processing = 0;
	struct {
		float pixel;		// put at column 0 of row 0 by the stroke
		float prev;		// the last check's peak
		int whole;		// a whole composite asked
		float peak;		// the peak this check finds
	} cases[] = {
		{0.5f, 2.f, 0, 3.f},
		{0.5f, 0.02f, 1, 3.f},
		{3000.f, 3.f, 1, 3000.f},
		{3000.f, 40.f, 0, 3000.f},
	};
	for (auto &c : cases)
	{
		l[0][0] = c.pixel;
		image_mark_changed(&d.img, 0, 0, 0, 0);
		ASSERT_EQ(process_layers_changed(&d.s, NULL), 1);
		d.img.prev_peak = c.prev;
		d.img.refresh = 2;
		d.img.needs_processing = 0;
		synthesis_restart(&d.s, NULL);
		join_sound_threads(&d.s);
		EXPECT_EQ(d.img.needs_processing.load(), c.whole) << c.pixel << " after " << c.prev;
		EXPECT_EQ(d.img.prev_peak, c.peak) << c.pixel << " after " << c.prev;
	}
	tools.mouse_function = TOOL_CURSOR;
}

TEST(SynthesisRestart, KnobValuesTheDocumentRefuses)
{
	struct Case {
		const char *name;
		int knob;
		float value;
	} cases[] = {
		{"lowest frequency 0", CTRL_MIN_FREQ, 0.f},
		{"lowest frequency negative", CTRL_MIN_FREQ, -5.f},
		{"lowest above the highest", CTRL_MIN_FREQ, 30000.f},
		{"highest at the lowest", CTRL_MAX_FREQ, 20.f},
		{"time resolution making 4.4e9 samples", CTRL_TIME_RES, 0.01f},
	};
	for (const Case &c : cases)
	{
		RestartDoc d(1000, 4);
		d.use_panel();
		float was = d.panel[c.knob].value;
		d.panel[c.knob].value = c.value;
		synthesis_restart(&d.s, NULL);
		EXPECT_EQ(d.panel[c.knob].value, was) << c.name << ": the knob goes back";
		EXPECT_EQ(d.s.fmin, 20.f) << c.name;
		EXPECT_EQ(d.s.fmax, 20480.f) << c.name;
		EXPECT_EQ(d.s.pps, 100.f) << c.name;
		EXPECT_EQ(d.s.block_count, 0) << c.name << ": nothing restarted";
		EXPECT_TRUE(d.commands().empty()) << c.name << ": nothing recorded";
	}
}

// A sound too long to synthesise at the document's own time resolution: the
// axis knobs let go can't be taken, so they go back and nothing is recorded,
// on this frame or the next ones; the gamma knob's change is recorded once
TEST(SynthesisRestart, KnobsATooLongSoundCanNotTakeAreNotRecorded)
{
	struct Case {
		const char *name;
		int knob;
		float value;
		std::vector<std::string> want;
	} cases[] = {
		{"lowest frequency", CTRL_MIN_FREQ, 30.f, {}},
		{"frequency scale", CTRL_FREQ_SCALE, 1.5f, {}},
		{"gamma", CTRL_GAMMA, 2.f, {"Gamma 1"}},
	};
	for (const Case &c : cases)
	{
		RestartDoc d(1000, 4);
		d.s.pps = 0.01f;	// 1000 columns: 4.4e9 samples
		d.use_panel();
		float was = d.panel[c.knob].value;
		d.panel[c.knob].value = c.value;
		testing::internal::CaptureStderr();
		for (int frame = 0; frame < 5; frame++)
			synthesis_restart(&d.s, NULL);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(d.commands(), c.want) << c.name;
		EXPECT_EQ(d.panel[c.knob].value, c.knob == CTRL_GAMMA ? 1.f : was) << c.name << ": the knob goes back";
		EXPECT_EQ(d.s.fmin, 20.f) << c.name;
		EXPECT_EQ(d.s.logbase, 2.f) << c.name;
		EXPECT_EQ(d.s.block_count, 0) << c.name << ": nothing restarted";
		// said once, not on every frame
		size_t told = 0;
		for (size_t at = err.find("not synthesised"); at != std::string::npos; at = err.find("not synthesised", at + 1))
			told++;
		EXPECT_LE(told, 1u) << c.name << ": " << err;
	}
}

TEST(SynthesisRestart, ReleasedKnobsAreRecordedAndTaken)
{
	RestartDoc d(100, 4);
	d.use_panel();
	d.img.refresh = 1;
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	d.img.refresh = 0;
	d.panel[CTRL_MIN_FREQ].value = 30.f;
	d.panel[CTRL_TIME_RES].value = 50.f;
	d.panel[CTRL_FREQ_SCALE].value = 1.5f;
	d.panel[CTRL_GAMMA].value = 2.f;
	// a knob still turned waits: neither taken nor recorded
	d.panel[CTRL_TIME_RES].turned = 1;
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	EXPECT_EQ(d.s.fmin, 30.f);
	EXPECT_EQ(d.s.logbase, 1.5f);
	EXPECT_EQ(d.s.pps, 100.f);
	std::vector<std::string> want = {"Gamma 1", "Frequency range 30 Hz - 20480 Hz", "Frequency scale 1.5"};
	EXPECT_EQ(d.commands(), want);
	EXPECT_EQ(d.s.length, 100 * SOUND_SAMPLERATE / 100);

	// let go: the new time resolution, its sound length and its line
	d.panel[CTRL_TIME_RES].turned = 0;
	d.panel[CTRL_GAMMA].value = 1.f;
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	EXPECT_EQ(d.s.pps, 50.f);
	EXPECT_EQ(d.s.length, 100 * SOUND_SAMPLERATE / 50);
	want.push_back("Time resolution 50 px/s");
	EXPECT_EQ(d.commands(), want);
	// nothing differs any more: nothing more is recorded
	synthesis_restart(&d.s, NULL);
	EXPECT_EQ(d.commands(), want);
}

// A knob turned to a value "%g" prints in fewer digits than it has: the
// document takes the value the recorded line gives back, so that the history
// replays to the same axis (and the same strokes on it), and the knob's own
// digits are no change still to record
TEST(SynthesisRestart, KnobValuesAreTakenAsTheirLinesGiveThemBack)
{
	RestartDoc d(100, 4);
	d.use_panel();
	d.img.refresh = 1;
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	d.img.refresh = 0;
	d.panel[CTRL_MIN_FREQ].value = 10.9165678f;
	d.panel[CTRL_MAX_FREQ].value = 21638.0273f;
	d.panel[CTRL_TIME_RES].value = 87.1234567f;
	d.panel[CTRL_FREQ_SCALE].value = 1.90492928f;
	synthesis_restart(&d.s, NULL);
	join_sound_threads(&d.s);
	std::vector<std::string> want = {"Frequency range 10.9166 Hz - 21638 Hz", "Time resolution 87.1235 px/s", "Frequency scale 1.90493"};
	EXPECT_EQ(d.commands(), want);
	synthesis_restart(&d.s, NULL);
	EXPECT_EQ(d.commands(), want) << "recorded once";

	RestartDoc replay(100, 4);
	for (auto &line : want)
		replay.run(line.c_str());
	EXPECT_EQ(replay.s.fmin, d.s.fmin);
	EXPECT_EQ(replay.s.fmax, d.s.fmax);
	EXPECT_EQ(replay.s.pps, d.s.pps);
	EXPECT_EQ(replay.s.logbase, d.s.logbase);
}

TEST(SynthesisRestart, LosslessNeedsItsOriginal)
{
	// an analysed image without the sound it came from: lossless turns off
	// before a worker divides by a length of 0
	RestartDoc d(100, 4);
	int saved_len = 0;
	float *saved_snd = orig_sound_take(&saved_len);
	synthesis_set_lossless(1);
	d.img.refresh = 1;
	testing::internal::CaptureStderr();
	synthesis_restart(&d.s, NULL);
	std::string told = testing::internal::GetCapturedStderr();
	join_sound_threads(&d.s);
	EXPECT_EQ(synthesis_mode().lossless_mode, 0);
	EXPECT_EQ(cmd_flags.panel_refresh_req, 1);
	EXPECT_EQ(d.s.length, 100 * SOUND_SAMPLERATE / 100) << "noise synthesis instead";
	// the box says what happened and what was done, not what the user should not have chosen
	EXPECT_NE(told.find("Lossless mode turned off: no original sound: This document has no original sound, "
		"so lossless mode is turned off\n"), std::string::npos) << told;
	EXPECT_EQ(told.find("before choosing"), std::string::npos) << told;
	cmd_flags.panel_refresh_req = 0;

	// with the sound there, an image of another size gets the size check's own box
	float *one = (float *) calloc(4, sizeof(float));
	one[1] = 1.f;
	orig_sound_set(one, 4);
	synthesis_set_lossless(1);
	d.img.orig_w = 50;
	d.img.orig_h = 4;
	testing::internal::CaptureStderr();
	EXPECT_EQ(lossless_source_check(&d.s), 0);
	told = testing::internal::GetCapturedStderr();
	EXPECT_EQ(synthesis_mode().lossless_mode, 0);
	EXPECT_NE(told.find("Lossless mode error: different image sizes: Error: Lossless mode is meant to work with an image "
		"of the same dimensions as the original sound's image\n"), std::string::npos) << told;
	EXPECT_EQ(told.find("no original sound"), std::string::npos) << told;
	orig_sound_free();
	d.img.orig_w = 100;
	cmd_flags.panel_refresh_req = 0;

	// a size differing from the original's turns it off too
	synthesis_set_lossless(1);
	d.img.orig_w = 50;
	d.img.orig_h = 4;
	EXPECT_EQ(lossless_size_check(&d.s), 1);
	EXPECT_EQ(synthesis_mode().lossless_mode, 0);
	EXPECT_EQ(lossless_size_check(&d.s), 0) << "only while lossless is on";
	cmd_flags.panel_refresh_req = 0;
	orig_sound_set(saved_snd, saved_len);
}

// An unedited document opened from a 440 Hz tone, its blocks made in lossless
// mode and played through stream_sound: with Unnormalised Output at the tone's
// own level within 0.1 dB, without it normalised to full scale
TEST(SynthesisRestart, UnnormalisedLosslessPlaybackIsTheOriginalsLevel)
{
	struct Case { double tone_db; int unnormalised; double want_db; } cases[] = {
		{-6., 1, -6.}, {-12., 1, -12.}, {-12., 0, 0.},
	};
	for (const Case &c : cases)
	{
		std::string name = std::to_string((int) c.tone_db) + " dBFS, unnormalised " + std::to_string(c.unnormalised);
		RestartDoc d(0);
		std::string wav = d.folder.path("tone.wav");
		// faded in and out (200 ms): the level of a tone, not the click of a cut
		std::vector<float> tone(SOUND_SAMPLERATE);
		for (size_t i = 0; i < tone.size(); i++)
		{
			double edge = fmin((double) i, (double) (tone.size() - 1 - i)) / (0.2 * SOUND_SAMPLERATE);
			double fade = edge >= 1. ? 1. : 0.5 - 0.5 * cos(M_PI * edge);
			tone[i] = (float) (pow(10., c.tone_db / 20.) * fade * sin(2. * M_PI * 440. * (double) i / SOUND_SAMPLERATE));
		}
		ASSERT_EQ(save_sound_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, SOUND_SAMPLERATE), 0);
		d.run("Open \"" + wav + "\"");
		loaded_file_reception(&d.s);
		ASSERT_GT(d.img.w, 1) << name;
		d.composite_hash();	// composited, as the frame does before it restarts
		synthesis_set_lossless(1);
		d.img.refresh = 1;
		synthesis_restart(&d.s, NULL);
		join_sound_threads(&d.s);
		ASSERT_EQ(synthesis_mode().lossless_mode, 1) << name;
		ASSERT_EQ(d.s.length, (int) tone.size()) << name;

		sound_flags.unnormalised_on = c.unnormalised;
		sound_flags.loop_on = 0;
		play_keys.loop_held = play_keys.pause_after_loop_on = play_keys.play_backwards = 0;
		d.s.gain = 1.f;
		d.s.play_pos = 0;
		d.s.paused = 0;
		float peak = 0.f;
		std::vector<float> buf(2 * 1024);
		while (d.s.play_pos < d.s.length && d.s.paused == 0)
		{
			std::fill(buf.begin(), buf.end(), 0.f);
			ASSERT_EQ(stream_sound(&d.s, buf.data(), 1024), 1);
			for (float v : buf)
				peak = fmaxf(peak, fabsf(v));
		}
		sound_flags.unnormalised_on = 0;
		EXPECT_NEAR(20. * log10(peak), c.want_db, 0.1) << name;
	}
}

TEST(SynthesisRestart, LiveToggle)
{
	// without a document only the flag changes: no sound to resize, no noise made
	{
		RestartDoc d(0);
		cmd_flags.live_toggle_req = 1;
		live_synthesis_toggle(&d.s);
		EXPECT_EQ(synthesis_mode().live_on, 1);
		EXPECT_EQ(cmd_flags.live_toggle_req, 0);
		cmd_flags.live_toggle_req = 1;
		live_synthesis_toggle(&d.s);
		EXPECT_EQ(synthesis_mode().live_on, 0);
		EXPECT_EQ(d.s.band_noise, nullptr);
		EXPECT_EQ(d.s.length, 0);
		EXPECT_TRUE(d.commands().empty());
	}
	// with one: live on drops the stored sound, off brings it back with its band noise
	RestartDoc d(100, 4);
	synthesis_set_lossless(1);
	cmd_flags.live_toggle_req = 1;
	d.s.play_pos = SOUND_SAMPLERATE / 2;	// half a second: column 50
	live_synthesis_toggle(&d.s);
	EXPECT_EQ(synthesis_mode().live_on, 1);
	EXPECT_EQ(synthesis_mode().lossless_mode, 0) << "live synthesis turns lossless off";
	EXPECT_DOUBLE_EQ(d.s.play_x.load(), 50.);
	EXPECT_EQ(d.s.noise_bank_deferred, 1) << "stopped: the bank waits for playback";
	d.s.paused = 0;
	synthesis_restart(&d.s, NULL);
	d.s.paused = 1;
	noise_bank_wait(&d.s);
	EXPECT_EQ(d.s.live_noise_rows, 4);
	cmd_flags.live_toggle_req = 1;
	live_synthesis_toggle(&d.s);
	EXPECT_EQ(synthesis_mode().live_on, 0);
	EXPECT_EQ(d.s.length, 100 * SOUND_SAMPLERATE / 100);
	EXPECT_EQ(d.s.play_pos.load(), SOUND_SAMPLERATE / 2);
	EXPECT_NE(d.s.band_noise, nullptr);
	EXPECT_EQ(d.s.live_noise, nullptr);
	EXPECT_EQ(d.img.refresh.load(), 1);
	std::vector<std::string> want = {"Synthesis live", "Synthesis noise"};
	EXPECT_EQ(d.commands(), want);
	cmd_flags.panel_refresh_req = 0;
}

// A "Synthesis" line given by the user is its own record: the toggle and the
// change of lossless mode it asks for record no mode line of their own, while
// the menu's toggle still records one
TEST(SynthesisRestart, ASynthesisLineIsRecordedOnce)
{
	struct { const char *line; int live, lossless; } cases[] = {
		{"Synthesis noise", 1, 1},
		{"Synthesis noise", 1, 0},
		{"Synthesis live", 0, 1},
		{"Synthesis live", 0, 0},
	};
	for (auto &c : cases)
	{
		RestartDoc d(100, 4);
		synthesis_set_live(c.live);
		synthesis_set_lossless(c.lossless);
		key.lossless_announced = c.lossless;	// the history has the mode as it is
		d.rec(c.line);
		if (cmd_flags.live_toggle_req)
			live_synthesis_toggle(&d.s);
		synthesis_restart(&d.s, NULL);
		EXPECT_EQ(d.commands(), std::vector<std::string>{c.line}) << c.line << " from live " << c.live << ", lossless " << c.lossless;
		// the menu's toggle afterwards is recorded
		cmd_flags.live_toggle_req = 1;
		live_synthesis_toggle(&d.s);
		synthesis_restart(&d.s, NULL);
		EXPECT_EQ(d.commands().size(), 2u) << c.line << ": the menu's toggle after it";
		end_sound_threads(&d.s);
		cmd_flags.panel_refresh_req = 0;
	}
}

// The live bank is built for playback only: a restart while stopped leaves
// none and starts no builder, and the frame end that finds playback running
// builds it once, for the image's rows; a restart while playing builds it at
// once; turning live synthesis off forgets the want
TEST(SynthesisRestart, TheLiveBankIsBuiltOnlyOncePlaybackStarts)
{
	struct {
		const char *name;
		int playing;		// paused 0 at the restart
	} cases[] = {{"stopped", 0}, {"playing", 1}};
	for (auto &c : cases)
	{
		RestartDoc d(200, 6);
		synthesis_set_live(1);
		d.s.paused = c.playing ? 0 : 1;
		d.img.refresh = 1;
		synthesis_restart(&d.s, NULL);
		if (!c.playing)
		{
			EXPECT_EQ(d.s.noise_bank_deferred, 1) << c.name;
			EXPECT_EQ(d.s.noise_bank_rebuilding.load(), 0) << c.name;
			EXPECT_EQ(d.s.noise_builder, (ks_thread_t) 0) << c.name;
			EXPECT_EQ(d.s.live_noise, nullptr) << c.name;
			// frames go by stopped: still nothing, and no restart asked again
			for (int i = 0; i < 3; i++)
				synthesis_restart(&d.s, NULL);
			EXPECT_EQ(d.s.live_noise, nullptr) << c.name;
			EXPECT_EQ(d.s.noise_builder, (ks_thread_t) 0) << c.name;
			d.s.paused = 0;
			synthesis_restart(&d.s, NULL);
		}
		EXPECT_EQ(d.s.noise_bank_deferred, 0) << c.name;
		d.s.paused = 1;
		noise_bank_wait(&d.s);
		EXPECT_NE(d.s.live_noise, nullptr) << c.name;
		EXPECT_EQ(d.s.live_noise_rows, 6) << c.name;
		EXPECT_EQ(d.s.noise_bank_rebuilding.load(), 0) << c.name;
	}
	// put off, then live synthesis turned off: nothing is built on playing
	RestartDoc d(200, 6);
	synthesis_set_live(1);
	d.img.refresh = 1;
	synthesis_restart(&d.s, NULL);
	ASSERT_EQ(d.s.noise_bank_deferred, 1);
	cmd_flags.live_toggle_req = 1;
	live_synthesis_toggle(&d.s);
	EXPECT_EQ(d.s.noise_bank_deferred, 0);
	d.s.paused = 0;
	synthesis_restart(&d.s, NULL);
	d.s.paused = 1;
	EXPECT_EQ(d.s.noise_builder, (ks_thread_t) 0);
	EXPECT_EQ(d.s.live_noise, nullptr);
}

// A restart for a knob of the axis, live, while the live-volume thread runs:
// the restart does not wait for that thread's scan. The test holds the copy
// by column's mutex, so the scan can't end before the test lets it go: a
// restart that joined the thread would still be waiting then.
TEST(SynthesisRestart, ARestartDoesNotWaitForTheLiveVolumeScan)
{
	struct {
		const char *name;
		int knob;
		float value;
	} cases[] = {{"lowest frequency", CTRL_MIN_FREQ, 30.f}, {"time resolution", CTRL_TIME_RES, 50.f}};
	for (auto &c : cases)
	{
		RestartDoc d(400, 16);
		synthesis_set_live(1);
		d.use_panel();
		d.img.refresh = 1;
		synthesis_restart(&d.s, NULL);
		d.img.refresh = 0;
		ks_mutex_lock(&d.img.transposed_mutex);
		start_live_volume_thread(&d.s);
		d.panel[c.knob].value = c.value;
		auto restart = std::async(std::launch::async, [&d] { synthesis_restart(&d.s, NULL); });
		bool returned = restart.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
		ks_mutex_unlock(&d.img.transposed_mutex);
		restart.wait();
		EXPECT_TRUE(returned) << c.name << ": the restart waited for the live-volume thread";
		EXPECT_EQ(c.knob == CTRL_MIN_FREQ ? d.s.fmin : d.s.pps, c.value) << c.name;
		join_live_volume_thread(&d.s);
	}
}
