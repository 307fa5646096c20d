// status_notice_test.cpp: a failure of what the user asked for shows on the
// status line: a console line the command reader doesn't take says so (and is
// neither recorded nor run), a command that fails gives its reason, and the
// frame loop puts the notice over the status line's usual text until a later
// press. The frame that takes a load in closes its progress window.
#include "../panel_fixture.h"
#include "../headless_screen.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/io/save_job.h"
#include "app/io/sound_files.h"
#include "support/general/time.h"
#include <algorithm>
#include <sys/stat.h>
#include <atomic>
#include "app/gui/frame/frame_loop.h"
#include "app/gui/key_flags.h"
#include "app/gui/menus/menu_native.h"
#include "support/platform/platform_linux.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_view.h"
#include "app/io/command_flags.h"
#include "app/io/user_notice.h"
#include "app/sound/sound_flags.h"
#include "app/sound/synth_threads.h"
#include "app/graphics/tools.h"
#include "support/gui/mouse.h"
#include <SDL2/SDL_scancode.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

void reset_flags() { tools.mouse_function = TOOL_CURSOR; new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

std::string notice()
{
	char text[USER_NOTICE_BYTES];
	return user_notice_get(text, sizeof text) ? text : "(none)";
}

// A document of 21 x 9 pixels with one layer, the history in a folder of its
// own, the console's recall list
struct ConsoleDoc : ::testing::Test {
	TempFolder folder{"status_notice"};
	HistoryIn hist{folder};
	AppDoc d;
	console_dialog_t c{{}, {}, {}, -1, NULL};
	int dirty = 0;
	void SetUp() override
	{
		d.run("Dimensions 21 px x 9 px");
		d.run("New layer \"Layer 0\"");
		user_notice_clear();
	}
	void TearDown() override
	{
		text_history_free(&c.history);
		user_notice_clear();
	}
	// the lines recorded, without the history's header block
	std::vector<std::string> commands()
	{
		std::vector<std::string> out;
		for (const std::string &l : hist.lines())
			if (!l.empty() && l.rfind("Miravolantex Archive", 0) != 0 && l.rfind("Time ", 0) != 0)
				out.push_back(l);
		return out;
	}
};

}	// namespace

TEST_F(ConsoleDoc, ALineTheReaderDoesntTakeSaysSoAndIsNotRecorded)
{
	struct { const char *line, *said; } cases[] = {
		{"Frobnicate the image", "\"Frobnicate the image\" was not run: no command begins with \"Frobnicate\""},
		{"Gamma abc", "\"Gamma abc\" was not run: Gamma is written like \"Gamma 1.5\""},
	};
	for (auto &k : cases)
	{
		user_notice_clear();
		float gamma = d.img.layers[0].gamma;
		testing::internal::CaptureStderr();
		console_run_line(&c, &d.s, &dirty, k.line);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(notice(), k.said) << k.line;
		EXPECT_NE(err.find(k.said), std::string::npos) << k.line << ": the log has it too";
		EXPECT_TRUE(hist.lines().empty()) << k.line << ": " << hist.lines().size() << " lines recorded";
		EXPECT_EQ(d.img.layers[0].gamma, gamma) << k.line;
		// kept for recall, to be mended
		EXPECT_STREQ(console_recall(&c, -1), k.line);
		console_recall(&c, +1);
	}
}

// A line taken is recorded; a line a command refuses did nothing and is not
TEST_F(ConsoleDoc, ALineTakenIsRecordedAsEverAndAFailureGivesItsReason)
{
	struct { const char *line, *said; } cases[] = {
		{"Gamma 1.5", NULL},
		{"Gamma -1", "\"Gamma -1\": A gamma of -1 is outside the range allowed (0.0625 to 16, as the Gamma knob); the layer is unchanged"},
		{"// a note", NULL},
		{"Merge down layer", "\"Merge down layer\": \"Merge down layer\" not done: the current layer has no layer below it"},
		{"Blending frobnication", "\"Blending frobnication\": Blending mode \"frobnication\" unknown for layer \"Layer 0\""},
		{"Frequency range 100 Hz -", "\"Frequency range 100 Hz -\": \"Frequency range 100 Hz -\" has no highest frequency: the line is written like "
			"\"Frequency range 20 Hz - 20000 Hz\" (or with notes, \"Frequency range C0 - B9\"); unchanged"},
		{"Frequency scale 1e9", NULL},
		{"Open \"nonexistent.wav\"", NULL},
	};
	std::vector<std::string> expected;
	for (auto &k : cases)
	{
		user_notice_clear();
		testing::internal::CaptureStderr();
		console_run_line(&c, &d.s, &dirty, k.line);
		testing::internal::GetCapturedStderr();
		int refused = notice() != "(none)";
		if (k.said)
		{
			EXPECT_EQ(notice(), k.said) << k.line;
		}
		if (!refused)
			expected.push_back(k.line);
		EXPECT_EQ(commands(), expected) << k.line << (refused ? ": refused, not recorded" : ": recorded with no time line, as ever");
	}
	EXPECT_EQ(commands().size(), 2u) << "of the eight lines, the gamma taken and the note";
	EXPECT_FLOAT_EQ(d.img.layers[0].gamma, 1.5f) << "the line taken ran";
}

// A file opened from the console that gives nothing: the loader's reason is
// what the user reads, not the console's
TEST_F(ConsoleDoc, AFileThatDoesntOpenFromTheConsoleGivesTheLoadersReason)
{
	std::string gone = folder.path("gone.wav");
	testing::internal::CaptureStderr();
	console_run_line(&c, &d.s, &dirty, ("Open \"" + gone + "\"").c_str());
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(notice().rfind("File '" + gone + "' not found", 0), 0u) << notice();
}

//==== The frame loop ====

namespace {

// The panel built from the test pictures (without fonts) and frames run
// through the frame loop's own work, without a display
struct StatusFrames : ConsoleDoc {
	headless_screen_t headless;
	PanelFolder gfx;
	bitmap_font_t no12{}, no24{};
	panel_control_t *saved = ctrl;
	text_slot_t *saved_text = text;
	int saved_w = SCRN_W, saved_h = SCRN_H;
	frame_state_t f{};
	void SetUp() override
	{
		ConsoleDoc::SetUp();
		reset_flags();
		headless_screen_begin(&headless);
		setenv("MIRAVOLANTEX_DIALOG_ANSWER", "no", 1);
		SCRN_W = 1000, SCRN_H = 800;
		ctrl = control_text_init(&text, &no12, &no24);
		after_res_change(ctrl, text, NULL);
		frame_state_init(&f, 1);
		f.first_frame = 0;
		synthesis_set_live(0);
	}
	void TearDown() override
	{
		end_sound_threads(&d.s);
		control_text_free(ctrl, text);
		ctrl = saved;
		text = saved_text;
		SCRN_W = saved_w, SCRN_H = saved_h;
		unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
		headless_screen_end(&headless);
		reset_flags();
		mouse.lmb = -1;
		ConsoleDoc::TearDown();
	}
	// one frame with the pointer away from the panel and the image; press puts
	// the left button down in it
	std::string frame(int press = 0)
	{
		image_view.mouse_ax = 990, image_view.mouse_ay = 790;
		mouse.lmb = press ? 2 : -1;
		f.mouse_b = 0;
		frame_work(&f, &d.s);
		if (d.s.img)
			d.s.img->refresh = 0;
		mouse.lmb = -1;
		return text[TEXT_STATUS].text;
	}
};

}	// namespace

TEST_F(StatusFrames, TheNoticeIsOnTheStatusLineUntilALaterPress)
{
	std::string usual = frame();
	EXPECT_EQ(usual, PANEL_TITLE);
	testing::internal::CaptureStderr();
	console_run_line(&c, &d.s, &dirty, "Frobnicate the image");
	testing::internal::GetCapturedStderr();
	const std::string said = "\"Frobnicate the image\" was not run: no command begins with \"Frobnicate\"";
	EXPECT_EQ(frame(1), said) << "shown in the frame of the press that asked";
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(frame(), said) << "frame " << i;
	EXPECT_EQ(frame(1), usual) << "a later press puts it away";
	EXPECT_EQ(frame(), usual);

	// a notice of the loader's thread shows the same way
	std::string bad = folder.path("bad.wav");
	write_text_file(bad, "RIFF");
	testing::internal::CaptureStderr();
	ASSERT_EQ(load_file_start_thread(&d.s, bad.c_str(), 0, 0, 0, 1), 1);
	for (int i = 0; i < 20000 && !d.s.load.done.load(); i++)
		usleep(1000);
	std::string shown = frame();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(shown, "Nothing could be read from 'bad.wav' (the file is too short to be a WAV file); the document is unchanged");
	EXPECT_EQ(d.img.w, 21);
}

// The key that closes the console (F3) leaves the notice of the line typed
// there on the status line, so that a line that failed is told once the
// console is closed; any other key puts it away, as a press does
TEST_F(StatusFrames, ANoticeStaysWhenF3ClosesTheConsole)
{
	struct { const char *name; int scancode; bool stays; } cases[] = {
		{"F3", SDL_SCANCODE_F3, true},
		{"a letter", SDL_SCANCODE_A, false},
	};
	const std::string said = "\"Frobnicate the image\" was not run: no command begins with \"Frobnicate\"";
	for (auto &k : cases)
	{
		frame();
		testing::internal::CaptureStderr();
		console_run_line(&c, &d.s, &dirty, "Frobnicate the image");
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(frame(), said) << k.name;
		mouse.key_state[k.scancode] = 2;
		std::string shown = frame();
		mouse.key_state[k.scancode] = 0;
		EXPECT_EQ(shown == said, k.stays) << k.name << ": " << shown;
		EXPECT_EQ(frame() == said, k.stays) << k.name << ", a frame later";
		key.console_open = 0;
		frame();
		user_notice_clear();
	}
}

// Copy's word and an opener that found nothing to open with take the status
// line, in place of the help, so that no two texts lie over each other
TEST_F(StatusFrames, CopyAndAFailedOpenerSpeakOnTheStatusLine)
{
	frame();
	copy_image();
	std::string shown = frame();
	EXPECT_EQ(shown.rfind("Copy: ", 0), 0u) << shown;
	EXPECT_STREQ(text[TEXT_STATUS2].text, "") << "the second line stays free";
	frame(1);

	char old[768];
	opener_failure_take(old, sizeof old);
	setenv("MIRAVOLANTEX_OPEN_COMMAND", "/bin/false", 1);
	testing::internal::CaptureStderr();
	ASSERT_EQ(system_open("/tmp/a page"), 1);
	for (int i = 0; i < 300 && (shown = frame()).find("could not be opened") == std::string::npos; i++)
		usleep(10000);
	testing::internal::GetCapturedStderr();
	unsetenv("MIRAVOLANTEX_OPEN_COMMAND");
	EXPECT_EQ(shown, "/tmp/a page could not be opened: /bin/false ended with status 1");
}

// A sound opened through the loader's thread: its progress window goes in the
// frame that takes the load in, whose redraw shows the new document, not one
// frame later over it
TEST_F(StatusFrames, TheProgressWindowGoesInTheFrameThatTakesTheLoadIn)
{
	dialogs_register();
	std::string tone = folder.path("tone.wav");
	write_tone_wav(tone, 0.25, 8000, {440.}, {0.5});
	import_dialog.job = import_job_t{};
	testing::internal::CaptureStdout();
	ASSERT_EQ(import_load(&import_dialog.job, tone.c_str(), 0, xyi(2, 1), &d.s, NULL, 0), 1);
	testing::internal::GetCapturedStdout();
	for (int i = 0; i < 20000 && !d.s.load.done.load(); i++)
		usleep(1000);
	ASSERT_EQ(d.s.load.done.load(), 1);
	setenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY", "1", 1);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	frame();
	std::string said = testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	unsetenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY");
	EXPECT_EQ(d.s.load.done.load(), 0) << "taken in by this frame";
	EXPECT_NE(d.img.composite, nullptr);
	EXPECT_NE(said.find("Dialog \"Sound Analysis Progress\" closed\n"), std::string::npos) << said;
	EXPECT_EQ(said.find("Dialog \"Sound Analysis Progress\" element"), std::string::npos) << "not drawn again: " << said;
	EXPECT_EQ(import_dialog.job.in_use, 0);
	import_dialog.job = import_job_t{};
}

// A sound saved from the Save window: the frames go on while it is rendered,
// each showing the "Sound Saving Progress" window, a line typed meanwhile is
// refused with the reason on the status line, and the frame after the render
// takes the end in, with the file whole and the "// Save" comment recorded
namespace {
std::atomic<int> save_gate{0};
void hold_save_render(sound_state_t *, int)
{
	for (int i = 0; i < 1000 && !save_gate.load(); i++)
		usleep(10000);
}
// The Save window's save of the document as a WAV at out, started on its job
// and held before its render ends until save_gate is set; 1 when started
int start_held_save(const std::string &out, sound_state_t *s, int *dirty)
{
	dialogs_register();
	save_jobs_in_background.store(1);
	save_gate.store(0);
	synth_after_render_hook = hold_save_render;
	testing::internal::CaptureStdout();
	int started = save_in_format(SAVE_WAV, out.c_str(), s, dirty);
	testing::internal::GetCapturedStdout();
	return started;
}
}

TEST_F(StatusFrames, FramesGoOnWhileASoundIsSaved)
{
	std::string out = folder.path("out.wav");
	EXPECT_EQ(start_held_save(out, &d.s, &dirty), 1);
	EXPECT_EQ(save_job_busy(), 1) << "the Save came back before the sound was rendered";

	setenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY", "1", 1);
	std::string said;
	for (int i = 0; i < 5; i++)
	{
		testing::internal::CaptureStdout();
		double t0 = get_time_hr();
		frame();
		double took = get_time_hr() - t0;
		said += testing::internal::GetCapturedStdout();
		EXPECT_LT(took, 1.) << "frame " << i;
		EXPECT_EQ(key.save_progress_open.load(), 1) << "the progress window's frame " << i;
	}
	EXPECT_NE(said.find("Dialog \"Sound Saving Progress\" element 10 label \"0.0%\""), std::string::npos) << said;
	testing::internal::CaptureStderr();
	console_run_line(&c, &d.s, &dirty, "Operation vertical flip");
	testing::internal::GetCapturedStderr();
	EXPECT_NE(frame(1).find("is still being saved"), std::string::npos) << text[TEXT_STATUS].text;

	save_gate.store(1);
	testing::internal::CaptureStdout();
	for (int i = 0; i < 1000 && save_job_busy(); i++)
	{
		frame();
		usleep(10000);
	}
	said = testing::internal::GetCapturedStdout();
	unsetenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY");
	synth_after_render_hook = NULL;
	save_jobs_in_background.store(0);
	EXPECT_EQ(save_job_busy(), 0);
	EXPECT_NE(said.find("Saved " + out), std::string::npos) << said;
	std::vector<std::string> lines = commands();
	EXPECT_NE(std::find(lines.begin(), lines.end(), "// Save \"" + out + "\""), lines.end()) << "the comment recorded";
	EXPECT_EQ(std::find(lines.begin(), lines.end(), "Operation vertical flip"), lines.end()) << "the refused line recorded";
	size_t n = 0;
	int channels = 0, rate = 0;
	float *snd = load_sound_fl32_select_chan(out.c_str(), &n, &channels, &rate, 0);
	EXPECT_NE(snd, nullptr);
	EXPECT_GT(n, 0u);
	free(snd);
}

// A Quit during a save: the loop goes on with frames, the progress window
// saying the editor quits once the file is written, and ends in the frame
// that took the save in, the "// Save" line recorded as any save's is
TEST_F(StatusFrames, AQuitDuringASaveKeepsTheFramesUntilTheFileIsWritten)
{
	std::string out = folder.path("quit.wav");
	ASSERT_EQ(start_held_save(out, &d.s, &dirty), 1);

	cmd_flags.quit = 1;
	setenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY", "1", 1);
	testing::internal::CaptureStdout();
	int ended = 0;
	for (int i = 0; i < 3 && !ended; i++)
	{
		frame();
		ended = frame_quit_now(&f, &d.s);
	}
	std::string said = testing::internal::GetCapturedStdout();
	EXPECT_EQ(ended, 0) << "the loop ended with the save under way";
	EXPECT_EQ(f.quit_waits, 1);
	EXPECT_EQ(d.s.paused.load(), 1) << "playback stops at the quit";
	EXPECT_NE(said.find("Waiting for '" + out + "' to be saved"), std::string::npos) << said;
	EXPECT_NE(said.find("Dialog \"Sound Saving Progress\" element 12 label \"The editor quits once the file is written\""), std::string::npos) << said;

	save_gate.store(1);
	testing::internal::CaptureStdout();
	for (int i = 0; i < 1000 && !ended; i++)
	{
		frame();
		ended = frame_quit_now(&f, &d.s);
		if (!ended)
			usleep(10000);
	}
	said = testing::internal::GetCapturedStdout();
	unsetenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY");
	synth_after_render_hook = NULL;
	save_jobs_in_background.store(0);
	cmd_flags.quit = 0;
	EXPECT_EQ(ended, 1) << "the loop ends once the file is written";
	EXPECT_EQ(save_job_busy(), 0);
	EXPECT_NE(said.find("Saved " + out), std::string::npos) << said;
	std::vector<std::string> lines = commands();
	EXPECT_NE(std::find(lines.begin(), lines.end(), "// Save \"" + out + "\""), lines.end()) << "the save recorded";
	struct stat st;
	EXPECT_EQ(stat(out.c_str(), &st), 0) << "the file is there";
}
