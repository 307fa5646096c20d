// live_to_file_test.cpp: the Options menu's recording of the output, as the
// frame loop runs it: the entry asks for a file (the chooser answered by
// MIRAVOLANTEX_DIALOG_ANSWER), starts, and ends the recording when chosen
// again; the suspend entry leaves out what plays meanwhile; the check marks
// follow; a file that can't be made and a suspend with nothing recorded are
// said on the status line.
#include "../../app_fixture.h"
#include "app/gui/dialogs/live_to_file.h"
#include "app/io/live_recording.h"
#include "app/io/user_notice.h"
#include "app/sound/live_output_ring.h"
#include <map>

namespace {

std::map<std::string, int> checks;	// the last check mark set, by label
void spy_menu_check(const char *, const char *label, int on) { checks[label] = on; }

// The frame loop's step with the chooser's answer, the check marks watched
struct Recorder {
	TempFolder folder{"live_to_file"};
	Recorder()
	{
		shell_seam.menu_check = spy_menu_check;
		checks.clear();
		user_notice_clear();
		key.live_to_file_req = key.live_to_file_suspend_req = 0;
	}
	~Recorder()
	{
		save_sound_live(NULL, 0, -1);
		shell_seam = default_shell_seam();
		unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
		user_notice_clear();
	}
	void choose(const std::string &answer)
	{
		setenv("MIRAVOLANTEX_DIALOG_ANSWER", answer.c_str(), 1);
		key.live_to_file_req = 1;
		live_to_file_actions();
	}
	void suspend()
	{
		key.live_to_file_suspend_req = 1;
		live_to_file_actions();
	}
	// frames of the audio callback's output, then a frame of the loop
	void play(int frames, float level)
	{
		std::vector<float> b((size_t) frames * 2, level);
		live_output_ring_push(b.data(), frames);
		live_to_file_actions();
	}
	std::string notice()
	{
		char t[USER_NOTICE_BYTES];
		return user_notice_get(t, sizeof t) ? t : "";
	}
};

const char *const RECORD = "Save Live Synthesis Output to File...", *const SUSPEND = "Suspend Output to File";

}	// namespace

TEST(LiveToFile, RecordSuspendAndStop)
{
	Recorder r;
	std::string wav = r.folder.path("take.wav");
	r.choose(r.folder.path("take"));	// the extension is added as the other saves add it
	ASSERT_TRUE(live_recording_active());
	EXPECT_EQ(checks[RECORD], 1);
	EXPECT_EQ(checks[SUSPEND], 0);
	r.play(1000, 0.25f);
	r.suspend();
	EXPECT_EQ(live_to_file_suspended(), 1);
	EXPECT_EQ(checks[SUSPEND], 1);
	r.play(500, 0.5f);	// not kept
	r.suspend();
	EXPECT_EQ(checks[SUSPEND], 0);
	r.play(300, 0.75f);
	EXPECT_EQ(live_recording_frames(), 1300u);
	EXPECT_EQ(read_text_file(wav), "(missing)") << "the file appears once finished";
	r.choose("");	// chosen again: the recording ends, no file is asked for
	EXPECT_FALSE(live_recording_active());
	EXPECT_EQ(checks[RECORD], 0);
	EXPECT_EQ(checks[SUSPEND], 0);
	EXPECT_EQ(r.notice(), "");

	// a stereo float WAV: its samples follow the 58 bytes of its header
	std::string bytes = read_text_file(wav);
	ASSERT_EQ(bytes.size(), 58u + 1300u * 8u);
	EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
	std::vector<float> v(1300 * 2);
	memcpy(v.data(), bytes.data() + 58, v.size() * sizeof(float));
	struct { int frame; float level; } at[] = {{0, 0.25f}, {999, 0.25f}, {1000, 0.75f}, {1299, 0.75f}};
	for (auto &a : at)
		EXPECT_FLOAT_EQ(v[2 * a.frame], a.level) << "frame " << a.frame;
}

TEST(LiveToFile, FailuresAreSaidInTheWindow)
{
	struct { const char *name; std::string answer; bool suspend; const char *said; } cases[] = {
		{"no such folder", "/nonexistent/folder/take.wav", false, "can't be recorded into /nonexistent/folder/take.wav"},
		{"suspend with nothing recorded", "", true, "No output is being recorded"},
	};
	for (auto &c : cases)
	{
		Recorder r;
		if (c.suspend)
			r.suspend();
		else
			r.choose(c.answer);
		EXPECT_FALSE(live_recording_active()) << c.name;
		EXPECT_NE(r.notice().find(c.said), std::string::npos) << c.name << ": " << r.notice();
		EXPECT_EQ(checks[RECORD], 0) << c.name;
		EXPECT_EQ(checks[SUSPEND], 0) << c.name;
	}
}

TEST(LiveToFile, CancelledChooserRecordsNothing)
{
	Recorder r;
	setenv("MIRAVOLANTEX_DIALOG_ANSWER", "", 1);	// the chooser's Cancel
	key.live_to_file_req = 1;
	live_to_file_actions();
	EXPECT_FALSE(live_recording_active());
	EXPECT_EQ(r.notice(), "");
}
