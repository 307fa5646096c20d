// An "Open" of a sound as the user gives it (analysis settings recorded, the
// line recorded and run, the load taken in on the next frame) and the same work
// replayed from the history in a fresh document give the same image, whatever
// Constant Time Resolution setting either session has.
#include "../app_fixture.h"
#include "app/sound/audio_device.h"
#include "app/io/archive.h"
#include "app/io/command_flags.h"

namespace {

// Low bands at 12 rows per octave: near 55 Hz the transition time resolution
// asks for bands about 15 rows wide, and a minimum pitch resolution of 24
// px/octave caps them at one row, so a capped and an uncapped analysis differ
void set_analysis(sound_state_t *s, float min_bpo)
{
	s->anal = { .fmin = 55.f, .fmax = 880.f, .pps = 100.f, .transition_pps = 100.f,
		.bpo = 12.f, .min_bpo = min_bpo, .logbase = 2.f };
}

// What a replaying session may hold before the history's lines set theirs
void set_other_analysis(sound_state_t *s)
{
	s->anal = { .fmin = 27.5f, .fmax = 20000.f, .pps = 50.f, .transition_pps = 200.f,
		.bpo = 24.f, .min_bpo = 60.f, .logbase = 2.f };
}

struct image_of_t {
	int w, h;
	uint64 hash;
};

image_of_t image_of(AppDoc &d)
{
	return { d.img.w, d.img.h, d.layer_hash(d.img.current) };
}

}	// namespace

TEST(OpenReplay, ReplayedOpenAnalysesAsTheLiveOne)
{
	TempFolder folder("open_replay");
	std::string sound = folder.path("tone.wav"), copy = folder.path("replay.mva");
	audio_format_restore({44100, SOUND_BUFFERLEN});
	write_tone_wav(sound, 1., 44100, {110., 61.7}, {0.3, 0.2});

	struct {
		const char *name;
		int constant_tr;	// the option when the user opens
		float min_bpo;
		int replay_constant_tr;	// the option in the session whose archive loader replays
	} cases[] = {
		{ "capped bands", 0, 24, 0 },
		{ "capped bands, replayed with the option on", 0, 24, 1 },
		{ "constant time resolution over a minimum", 1, 24, 0 },
		{ "constant time resolution, replayed with the option on", 1, 24, 1 },
		{ "no minimum", 0, 0, 0 },
	};
	image_of_t capped = {}, uncapped = {};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<std::string> lines;
		image_of_t live;
		{
			HistoryIn history(folder);
			AppDoc d;
			set_analysis(&d.s, c.min_bpo);
			cmd_flags.constant_tr_on = c.constant_tr;
			// the file flow of an Open: the settings, then the line, recorded and run
			print_analysis_commands(&d.s);
			print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "Open \"%s\"", sound.c_str());
			loaded_file_reception(&d.s);	// the next frame
			live = image_of(d);
			lines = history.lines();
		}
		ASSERT_EQ(live.h, 49);	// 4 octaves at 12 rows per octave
		ASSERT_EQ(live.w, 100);
		(c.constant_tr == 0 && c.min_bpo > 0 ? capped : uncapped) = live;

		// the lines run again in a fresh session, where the option is off
		{
			AppDoc d;
			set_other_analysis(&d.s);
			cmd_flags.constant_tr_on = 0;
			replay_lines(lines, &d.s);
			image_of_t replayed = image_of(d);
			EXPECT_EQ(replayed.w, live.w);
			EXPECT_EQ(replayed.h, live.h);
			EXPECT_EQ(replayed.hash, live.hash);
		}

		// the archive loader, which is how the program replays a history, in a
		// session with the option as the case says
		{
			HistoryIn history(folder, "later_history.mva");
			AppDoc d;
			set_other_analysis(&d.s);
			cmd_flags.constant_tr_on = c.replay_constant_tr;
			std::string text;
			for (auto &l : lines)
				text += l + "\n";
			write_text_file(copy, text);
			load_archive(copy.c_str(), &d.s, d.title, &d.redraw);
			image_of_t replayed = image_of(d);
			EXPECT_EQ(replayed.w, live.w);
			EXPECT_EQ(replayed.h, live.h);
			EXPECT_EQ(replayed.hash, live.hash);
		}
		cmd_flags.constant_tr_on = 0;
	}
	// the cases do tell the two analyses apart
	EXPECT_NE(capped.hash, uncapped.hash);
}

// A sound opened by a line the user typed (the console) analyses with the
// session's settings: its recording notes them before the line, so that a
// replay in a session with others analyses the same; a file not found
// records nothing at all
TEST(OpenReplay, ATypedOpenRecordsTheSettingsItAnalysedWith)
{
	TempFolder folder("open_replay");
	std::string sound = folder.path("tone.wav");
	audio_format_restore({44100, SOUND_BUFFERLEN});
	write_tone_wav(sound, 1., 44100, {110., 61.7}, {0.3, 0.2});
	std::vector<std::string> lines;
	image_of_t live;
	{
		HistoryIn history(folder);
		AppDoc d;
		set_analysis(&d.s, 24);
		cmd_flags.constant_tr_on = 1;
		testing::internal::CaptureStderr();
		print_cmd_and_run(HISTORY_NO_STAMP, 1, &d.s, &d.redraw, "Open \"%s\"", folder.path("gone.wav").c_str());
		testing::internal::GetCapturedStderr();
		EXPECT_TRUE(history.lines().empty()) << "a file not found opens nothing, and is not recorded";
		print_cmd_and_run(HISTORY_NO_STAMP, 1, &d.s, &d.redraw, "Open \"%s\"", sound.c_str());
		loaded_file_reception(&d.s);
		live = image_of(d);
		lines = history.lines();
		cmd_flags.constant_tr_on = 0;
	}
	ASSERT_EQ(live.h, 49);
	AppDoc d;
	set_other_analysis(&d.s);
	replay_lines(lines, &d.s);
	image_of_t replayed = image_of(d);
	EXPECT_EQ(replayed.w, live.w);
	EXPECT_EQ(replayed.h, live.h);
	EXPECT_EQ(replayed.hash, live.hash);
}
