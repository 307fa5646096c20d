// file_flow_test.cpp: the frame loop's opening of files on a real document:
// the command line's file on the second frame, paths a command line can't
// carry, what a new document's open says, the command line's file read on the
// loader's thread with the progress window meanwhile, a file that gives nothing
// told in the window, an open that leaves the calling thread at its priority,
// "r" with nothing to reopen, the question before closing a document and the
// cancelled file dialog, and no key or console line acting during a load.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/frame/action_handlers.h"
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/io/save_job.h"
#include "app/sound/sound_flags.h"
#include "app/sound/synth_threads.h"
#include "support/general/time.h"
#include <atomic>
#include "app/gui/frame/frame_loop.h"
#include "app/gui/key_flags.h"
#include "app/io/user_notice.h"
#include "support/gui/window_manager.h"
#include "app/io/command_path.h"
#include "app/io/command_flags.h"
#include "app/io/history.h"
#include "app/io/early_load.h"
#include "app/spectral/analysis.h"
#include "app/spectral/analysis_defaults.h"
#include <cmath>
#include <SDL2/SDL.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <functional>
#include <algorithm>
#include <cstdlib>

namespace {

struct FlowDoc : AppDoc {
	TempFolder folder{"flow_test"};
	HistoryIn history{folder};
	std::string tone = folder.path("tone.wav");

	FlowDoc()
	{
		write_tone_wav(tone, 0.25, 8000, {440.}, {0.5});
		answer("no");
		for (auto *a : {&key.reopen_req, &key.open_file_req, &cmd_flags.native_open_req, &key.resume_history_req,
			&key.save_before_close_pending, &key.save_format_open})
			*a = 0;
		file_flow = file_flow_t{};
		import_dialog.job = import_job_t{};
	}
	~FlowDoc()
	{
		// a load still under way is taken in before its document goes
		wait_for_load();
		loaded_file_reception(&s);
		import_dialog.job = import_job_t{};
		file_flow = file_flow_t{};
		unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
		key.save_format_open = 0;
	}
	void answer(const char *a) { setenv("MIRAVOLANTEX_DIALOG_ANSWER", a, 1); }
	// one frame's file flow and the reception of what it loaded, once the
	// loader's thread has finished reading it
	void frame(int *argv_state)
	{
		file_flow_step(argv_state, &s, NULL);
		wait_for_load();
		loaded_file_reception(&s);
	}
	// A hang guard, not a timing: these files load in milliseconds
	void wait_for_load()
	{
		for (int i = 0; i < 20000 && s.load.thread && !s.load.done.load(); i++)
			usleep(1000);
		ASSERT_TRUE(s.load.thread == 0 || s.load.done.load()) << "the loader's thread finished";
	}
	int opens_of(const std::string &path)
	{
		auto l = history.lines();
		return (int) std::count(l.begin(), l.end(), "Open \"" + path + "\"");
	}
	void ask_reopen(const std::string &path)
	{
		snprintf(file_flow.path, sizeof file_flow.path, "%s", path.c_str());
		key.reopen_req = 1;
		key.open_file_req = 1;
	}
};

// The program's arguments for file_flow: its name, then args
struct Argv {
	std::vector<std::string> words;
	std::vector<char *> ptrs;
	explicit Argv(std::vector<std::string> args) : words(std::move(args))
	{
		words.insert(words.begin(), "miravolantex");
		for (std::string &w : words)
			ptrs.push_back(w.data());
		ptrs.push_back(NULL);
		file_flow.argc = (int) words.size();
		file_flow.argv = ptrs.data();
	}
};

}	// namespace

TEST(FileFlow, CommandLineFileOnTheSecondFrame)
{
	struct Case {
		const char *name;
		std::vector<std::string> args;	// after the program's name; "TONE" is the tone's path
		int frame;			// the frame that opens the tone, -1 for none
	} cases[] = {
		{"no argument", {}, -1},
		{"a file", {"TONE"}, 1},
		{"a lone system switch", {"-psn_0_1234"}, -1},
		{"a switch, then the file", {"-psn_0_1234", "TONE"}, 1},
		{"the file, then more", {"TONE", "other.wav"}, 1},
	};
	for (const Case &c : cases)
	{
		FlowDoc d;
		std::vector<std::string> args;
		for (const std::string &a : c.args)
			args.push_back(a == "TONE" ? d.tone : a);
		Argv argv(args);
		int state = file_flow.argc, opened_at = -1;
		for (int f = 0; f < 4; f++)
		{
			d.frame(&state);
			if (opened_at < 0 && d.opens_of(d.tone) > 0)
				opened_at = f;
		}
		EXPECT_EQ(opened_at, c.frame) << c.name;
		EXPECT_LE(d.opens_of(d.tone), 1) << c.name << ": opened once";
		if (c.frame >= 0)
		{
			EXPECT_NE(d.img.composite, nullptr) << c.name << ": the analysis was taken in";
			EXPECT_EQ(std::string(file_flow.path), d.tone) << c.name;
		}
	}
}

// The command line's file is read on the loader's thread, as the Open
// window's Load reads it: the frame that opens it returns with the loader's
// thread still to be joined and nothing taken in, the frames after it show the
// progress window until the result is taken in, and the document is the one
// an "Open" line run on the main thread makes, with the same lines recorded
TEST(FileFlow, CommandLineFileLoadsOnTheLoadersThreadWithTheProgressWindow)
{
	headless_screen_t screen;
	headless_screen_begin(&screen);
	dialogs_register();	// as at start-up
	struct Doc { int w, h; uint64 hash; std::string layer; size_t orig_len; std::vector<std::string> lines; };
	auto doc_of = [](FlowDoc &d) {
		std::vector<std::string> lines;
		for (const std::string &l : d.history.lines())
			if (l.rfind("Time ", 0) != 0 && l.rfind("//", 0) != 0 && l.rfind("Miravolantex Archive", 0) != 0)
				lines.push_back(l == "Open \"" + d.tone + "\"" ? "Open TONE" : l);
		return Doc{d.img.w, d.img.h, d.composite_hash(), d.img.count ? d.img.layers[d.img.count - 1].name : "",
			(size_t) orig_len, lines};
	};
	Doc before;	// without the time lines
	{
		// the way it was opened before: the same lines, run on this thread
		// (the line records the analysis settings before it)
		FlowDoc d;
		d.rec(("Open \"" + d.tone + "\"").c_str());
		print_cmd_and_run(HISTORY_NO_STAMP, 1, &d.s, &d.redraw, "%s", "");
		loaded_file_reception(&d.s);
		before = doc_of(d);
		ASSERT_GT(before.w, 0);
	}

	FlowDoc d;
	Argv argv({d.tone});
	int state = file_flow.argc, drew = 0, dirty = 0;
	auto dialogs = [&] { drew = 0; dialogs_frame(&d.s, NULL, &dirty, &drew); };
	auto progress_shown = [] { return window_find_id_by_func((window_func_t) dialog_import_load_progress, NULL) >= 0; };
	file_flow_step(&state, &d.s, NULL);	// the first frame: the file is for the next one
	dialogs();
	loaded_file_reception(&d.s);
	file_flow_step(&state, &d.s, NULL);	// opens it
	EXPECT_EQ(d.opens_of(d.tone), 0) << "recorded once it gave a document";
	EXPECT_NE(d.s.load.thread, (ks_thread_t) 0) << "the loader's own thread reads it, joined once taken in";
	EXPECT_EQ(d.img.composite, nullptr) << "nothing is taken in during the frame that opened it";
	EXPECT_EQ(import_dialog.job.in_use, 1);
	for (int f = 0; f < 3; f++)
	{
		dialogs();	// frames go on while it is read: each shows the progress window
		EXPECT_TRUE(progress_shown()) << "frame " << f;
		EXPECT_EQ(drew, 1) << "frame " << f;
		file_flow_step(&state, &d.s, NULL);
	}
	EXPECT_EQ(import_dialog.job.in_use, 2) << "the progress window drew it";
	d.wait_for_load();
	loaded_file_reception(&d.s);
	EXPECT_EQ(d.opens_of(d.tone), 1);
	setenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY", "1", 1);
	testing::internal::CaptureStdout();
	dialogs();
	std::string said = testing::internal::GetCapturedStdout();
	unsetenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY");
	EXPECT_NE(said.find("Dialog \"Sound Analysis Progress\" closed\n"), std::string::npos) << said;
	dialogs();
	EXPECT_FALSE(progress_shown()) << "gone once taken in";
	EXPECT_EQ(import_dialog.job.in_use, 0);

	Doc after = doc_of(d);
	EXPECT_EQ(after.w, before.w);
	EXPECT_EQ(after.h, before.h);
	EXPECT_EQ(after.hash, before.hash);
	EXPECT_EQ(after.layer, before.layer);
	EXPECT_EQ(after.orig_len, before.orig_len);
	EXPECT_EQ(after.lines, before.lines);
	d.wait_for_load();
	headless_screen_end(&screen);
}

// The command line's sound is read and analysed early, while the window is
// made (file_flow_preload): its progress window shows from the first frame,
// before the Open that takes the early result has started, not only from the
// frame after that Open; and the Open that takes it keeps the progress the
// early load reached instead of starting again from 0
TEST(FileFlow, TheCommandLinesEarlyLoadShowsItsProgressFromTheFirstFrame)
{
	headless_screen_t screen;
	headless_screen_begin(&screen);
	dialogs_register();	// as at start-up
	FlowDoc d;
	// long enough that its analysis is still running a few calls after it starts
	const std::string sound = d.folder.path("long.wav");
	write_tone_wav(sound, 40., 44100, {440., 1000.}, {0.3, 0.2});
	Argv argv({sound});
	int state = file_flow.argc, drew = 0, dirty = 0;
	auto dialogs = [&] { drew = 0; dialogs_frame(&d.s, NULL, &dirty, &drew); };
	auto shown = [](window_func_t f) { return window_find_id_by_func(f, NULL) >= 0; };

	file_flow_preload(sound.c_str());
	ASSERT_TRUE(early_load_running());
	dialogs();	// the first frame
	EXPECT_TRUE(shown((window_func_t) dialog_import_load_progress)) << "shown while the early load runs";
	EXPECT_EQ(drew, 1);
	EXPECT_FALSE(shown((window_func_t) dialog_import)) << "no Open window meanwhile";
	EXPECT_EQ(import_dialog.job.in_use, 0) << "no Open has started yet";

	for (int i = 0; i < 20000 && early_load_running(); i++)	// a hang guard, not a timing
		usleep(1000);
	ASSERT_FALSE(early_load_running());
	EXPECT_EQ(anal_progress.load(), 1.) << "the early analysis is over";
	ASSERT_TRUE(early_load_unclaimed()) << "its result waits for the Open";
	file_flow_step(&state, &d.s, NULL);	// the first frame: the file is for the next one
	dialogs();
	file_flow_step(&state, &d.s, NULL);	// opens it, taking the early result
	EXPECT_EQ(import_dialog.job.in_use, 1);
	dialogs();
	EXPECT_TRUE(shown((window_func_t) dialog_import_load_progress)) << "the Open's own progress window";
	EXPECT_EQ(anal_progress.load(), 1.) << "the early load's progress, not 0 again";
	d.wait_for_load();
	EXPECT_FALSE(early_load_unclaimed()) << "the Open's loader took it";
	loaded_file_reception(&d.s);
	EXPECT_EQ(d.opens_of(sound), 1) << "recorded once the load gave the document";
	dialogs();
	EXPECT_FALSE(shown((window_func_t) dialog_import_load_progress)) << "gone once taken in";
	EXPECT_EQ(d.img.w, (int) nearbyint(40. * ANAL_PPS)) << "the early load's image became the document";
	headless_screen_end(&screen);
}

// While a load is pending its progress window holds the keyboard: a key
// press or a console line made then would be recorded after the load's
// "Open" but act on the document the load replaces, and the history would
// replay to another picture than the window showed. Nothing of them acts or
// is recorded until the load is taken in, nor a request made in the frame
// that started the load; then the keys act again.
TEST(FileFlow, KeysAndConsoleLinesDuringALoadNeitherActNorRecord)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
	headless_screen_t screen;
	headless_screen_begin(&screen);
	FlowDoc d;
	frame_state_t f;
	frame_state_init(&f, 1);
	f.first_frame = 0;
	auto press = [](SDL_Keycode k) {
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = k;
		ASSERT_EQ(SDL_PushEvent(&e), 1);
		e.type = SDL_KEYUP;
		ASSERT_EQ(SDL_PushEvent(&e), 1);
	};
	struct { const char *name; SDL_Keycode sym; std::atomic<int> *slot; } keys[] = {
		{"n (new layer)", SDLK_n, &key.new_layer_req}, {"t (layer off)", SDLK_t, &key.layer_off_toggle_req},
		{"r (open again)", SDLK_r, &key.reopen_req}, {"u (undo)", SDLK_u, &key.undo_req},
		{"Delete", SDLK_DELETE, &key.delete_layer_req}, {"Space", SDLK_SPACE, &key.play_toggle_req},
	};

	d.run("Open \"" + d.tone + "\"");
	d.wait_for_load();
	loaded_file_reception(&d.s);
	ASSERT_EQ(d.img.count, 1);
	ASSERT_EQ(file_flow_open(&d.s, d.tone.c_str()), 1);
	ASSERT_TRUE(load_file_pending(&d.s));
	d.wait_for_load();	// read, and still not taken in: pending until then
	ASSERT_TRUE(load_file_pending(&d.s));
	const std::vector<std::string> recorded = d.history.lines();
	for (auto &k : keys)
	{
		press(k.sym);
		frame_input(&f, &d.s);
		EXPECT_EQ(k.slot->load(), 0) << k.name << " pressed during the load";
	}
	// asked for in the frame whose file flow started the load, after that
	// frame's frame_actions: its late actions and the next frame's act on nothing
	for (auto *slot : {&key.undo_req, &key.layer_off_toggle_req, &key.new_layer_req, &key.op_pink_noise_req, &key.blend_req[3]})
	{
		*slot = 1;
		frame_late_actions(&f, &d.s);
		frame_actions(&f, &d.s);
		EXPECT_EQ(slot->load(), 0);
	}
	EXPECT_FALSE(d.img.count && d.img.layers[0].off) << "the layer was not switched off";
	console_run_line(&console_dialog, &d.s, &d.redraw, "New layer \"typed\"");
	EXPECT_EQ(d.img.count, 1) << "the console's line did not run";
	EXPECT_EQ(d.history.lines(), recorded) << "nothing recorded after the load's lines";
	char told[256];
	user_notice_get(told, sizeof told);
	EXPECT_NE(std::string(told).find("still being loaded"), std::string::npos) << told;

	loaded_file_reception(&d.s);
	EXPECT_EQ(d.img.count, 1);
	for (auto &k : keys)
	{
		press(k.sym);
		frame_input(&f, &d.s);
		EXPECT_EQ(k.slot->load(), 1) << k.name << " pressed once the load is in";
		*k.slot = 0;
	}
	key.open_file_req = 0;	// the "r" pressed last
	headless_screen_end(&screen);
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
	SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A command line's file that gives nothing leaves no document and says why
// in the window (the status line's notice), whether it can't be read at all
// (its line runs on the main thread) or is read and can't be decoded (on the
// loader's thread)
TEST(FileFlow, ACommandLineFileThatGivesNothingIsToldInTheWindow)
{
	struct { const char *name, *file, *contents, *told; } cases[] = {
		{"missing", "missing.wav", NULL, "not found"},
		{"not a sound", "broken.wav", "RIFF....WAVEfmt not a sound", "broken.wav"},
		{"not a picture", "broken.png", "\x89PNG not a picture", "broken.png"},
	};
	for (auto &c : cases)
	{
		FlowDoc d;
		std::string path = d.folder.path(c.file);
		if (c.contents)
			write_text_file(path, c.contents);
		Argv argv({path});
		const unsigned notices = user_notice_count();
		int state = file_flow.argc;
		for (int f = 0; f < 3; f++)
			d.frame(&state);
		EXPECT_EQ(d.opens_of(path), 0) << c.name << ": an Open that opened nothing is not recorded";
		EXPECT_TRUE(d.img.composite == nullptr || d.img.w == 0) << c.name << ": no document";
		char told[1024] = "";
		EXPECT_GT(user_notice_count(), notices) << c.name;
		user_notice_get(told, sizeof told);
		EXPECT_NE(std::string(told).find(c.told), std::string::npos) << c.name << ": " << told;
		EXPECT_EQ(d.s.load.thread, (ks_thread_t) 0) << c.name;
		EXPECT_EQ(d.s.load.done.load(), 0) << c.name << ": the request is free again";
	}
}

TEST(FileFlow, PathsACommandLineCannotCarry)
{
	// files that exist, whose names would end the quoted path early or split
	// the line: each is refused and the history keeps what it had
	FlowDoc d;
	d.rec("Dimensions 8 px x 4 px");
	std::vector<std::string> before = d.history.lines();
	std::string quote = d.folder.path("a\"b.wav"), newline = d.folder.path("a\nClear image\nb.wav");
	std::string cr = d.folder.path("a\rb.wav"), longname = "/tmp/" + std::string(2100, 'x') + ".wav";
	for (const std::string &p : {quote, newline, cr})
		write_tone_wav(p, 0.1, 8000, {440.}, {0.5});
	for (const std::string &p : {quote, newline, cr, longname})
	{
		int state = 1;
		d.ask_reopen(p);
		d.frame(&state);
		EXPECT_EQ(d.history.lines(), before) << "path " << p.substr(0, 60);
		EXPECT_EQ(key.reopen_req, 0);
		EXPECT_EQ(key.open_file_req, 0);
		EXPECT_EQ(d.img.w, 8) << "the document stays";
	}
}

TEST(FileFlow, CommandPathProblems)
{
	struct Case { const char *name; std::string path; size_t tail; bool ok; } cases[] = {
		{"plain", "/music/song.wav", 0, true},
		{"spaces and accents", "/music/my s\xc3\xb3ng (2).wav", 0, true},
		{"double quote", "/music/\"song\".wav", 0, false},
		{"line feed", "/music/a\nb.wav", 0, false},
		{"carriage return", "/music/a\rb.wav", 0, false},
		{"empty", "", 0, false},
		{"longest that fits", std::string(2049 - 7, 'a'), 0, true},
		{"one more", std::string(2049 - 6, 'a'), 0, false},
		{"fits, but not with its tail", std::string(2049 - 7, 'a'), 1, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(command_path_problem("Open", c.path.c_str(), c.tail) == NULL, c.ok) << c.name;
}

// What the open of a new document says on standard output: the file's path,
// or that an image is made when there is no file
TEST(FileFlow, NewDocumentSaysWhatItOpens)
{
	FlowDoc d;
	struct { const char *name; std::string path, said; } cases[] = {
		{"a file", d.tone, "Opening file : " + d.tone + "\n"},
		{"no file", "", "Creating new image\n"},
	};
	for (auto &c : cases)
	{
		testing::internal::CaptureStdout();
		file_flow_new_document(&d.s, c.path.c_str());
		fflush(stdout);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said) << c.name;
	}
}

// A new document starts a new history even when the last one was left closed
// (it couldn't be reopened after a copy): its first line comes under the header
TEST(FileFlow, NewDocumentAfterALostHistoryStartsWithTheHeader)
{
	FlowDoc d;
	d.rec("Dimensions 8 px x 4 px");
	// a folder where the history was: the copy can't read it nor reopen it
	ASSERT_EQ(remove(history.history_path), 0);
	ASSERT_EQ(mkdir(history.history_path, 0700), 0);
	testing::internal::CaptureStderr();
	EXPECT_EQ(save_archive_history(d.folder.path("copy.mva").c_str()), 0);
	testing::internal::GetCapturedStderr();
	ASSERT_EQ(history.cmd_out_file, nullptr);
	ASSERT_EQ(rmdir(history.history_path), 0);

	testing::internal::CaptureStdout();
	file_flow_new_document(&d.s, "");
	testing::internal::GetCapturedStdout();
	d.rec("Dimensions 4 px x 4 px");
	std::vector<std::string> lines = d.history.lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0], "Miravolantex Archive v1.2.2");
	EXPECT_EQ(lines.back(), "Dimensions 4 px x 4 px");
}

TEST(FileFlow, ReopenWithNothingToReopen)
{
	// "r" before any file: nothing is closed, the history stays whole
	FlowDoc d;
	d.rec("Dimensions 8 px x 4 px");
	std::vector<std::string> before = d.history.lines();
	int state = 1;
	d.ask_reopen("");
	d.frame(&state);
	EXPECT_EQ(d.history.lines(), before);
	EXPECT_NE(history.cmd_out_file, nullptr) << "the history is still open";
	EXPECT_EQ(key.reopen_req, 0);
	EXPECT_EQ(key.open_file_req, 0);
}

TEST(FileFlow, SaveBeforeClosing)
{
	// No: the file opens on the same frame
	{
		FlowDoc d;
		d.rec("Dimensions 8 px x 4 px");
		int state = 1;
		d.ask_reopen(d.tone);
		d.frame(&state);
		EXPECT_EQ(d.opens_of(d.tone), 1);
		EXPECT_EQ(key.save_format_open, 0);
	}
	// Yes: the save-format window opens and the open waits until it closes;
	// it goes on when the window wrote a file, and a Cancel (the window
	// closed without one) replaces nothing: neither the document nor its history
	struct { const char *name; bool saved; } cases[] = {{"saved", true}, {"cancelled", false}};
	for (auto &c : cases)
	{
		FlowDoc d;
		d.rec("Dimensions 8 px x 4 px");
		d.rec("New layer \"Layer 0\"");
		const std::vector<std::string> before = d.history.lines();
		d.answer("yes");
		int state = 1;
		d.ask_reopen(d.tone);
		d.frame(&state);
		EXPECT_EQ(key.save_format_open, 1) << c.name;
		EXPECT_EQ(key.save_before_close_pending, 1) << c.name;
		EXPECT_EQ(d.opens_of(d.tone), 0) << c.name;
		d.frame(&state);
		EXPECT_EQ(d.opens_of(d.tone), 0) << c.name << ": still waiting for the save";
		if (c.saved)
			save_dialog.answered = save_dialog.question;	// the window wrote a file
		key.save_format_open = 0;	// the window closed
		d.frame(&state);
		EXPECT_EQ(d.opens_of(d.tone), c.saved ? 1 : 0) << c.name;
		EXPECT_EQ(key.save_before_close_pending, 0) << c.name;
		EXPECT_EQ(key.reopen_req, 0) << c.name;
		if (!c.saved)
		{
			EXPECT_EQ(d.img.w, 8) << "the document stays";
			EXPECT_EQ(d.img.count, 1);
			EXPECT_EQ(d.history.lines(), before) << "the history stays";
			d.frame(&state);
			EXPECT_EQ(d.opens_of(d.tone), 0) << "nor opened later";
		}
	}
}

// Esc or the close box on the question after "r" (its Cancel): nothing is
// reopened and nothing saved; the document and its history stay, and the
// next "r" asks again. Taken for No, they reopened the file over the edits.
// A Reload of a file that opens nothing asks nothing: nothing would be replaced
TEST(FileFlow, TheQuestionsCancelKeepsTheDocumentAndItsHistory)
{
	struct { const char *name; const char *file; const char *answer; bool asked; } cases[] = {
		{"the question cancelled", "tone", "cancel", true},
		{"a file gone since", "gone", "yes", false},
		{"an empty file", "empty", "yes", false},
	};
	for (auto &c : cases)
	{
		FlowDoc d;
		d.rec("Dimensions 8 px x 4 px");
		d.rec("Operation vertical flip");
		const std::vector<std::string> before = d.history.lines();
		std::string file = d.tone;
		if (std::string(c.file) != "tone")
			file = d.folder.path((std::string(c.file) + ".wav").c_str());
		if (std::string(c.file) == "empty")
			write_text_file(file, "");
		d.answer(c.answer);
		int state = 1;
		d.ask_reopen(file);
		testing::internal::CaptureStderr();
		d.frame(&state);
		d.frame(&state);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err.find("Save before closing") != std::string::npos, c.asked) << c.name << ": " << err;
		EXPECT_EQ(key.save_format_open, 0) << c.name << ": no save window";
		EXPECT_EQ(key.save_before_close_pending, 0) << c.name << ": nothing waits";
		EXPECT_EQ(key.reopen_req, 0) << c.name;
		EXPECT_EQ(d.opens_of(file), 0) << c.name;
		EXPECT_EQ(d.img.w, 8) << c.name << ": the document stays";
		EXPECT_EQ(d.history.lines(), before) << c.name << ": the history stays";
	}
}

// The question comes only when something would be lost: an edit since the
// document was opened or saved, or work that only the history holds
TEST(FileFlow, SaveBeforeClosingOnlyWhenChanged)
{
	struct Case {
		const char *name;
		std::vector<std::string> steps;	// "open TONE", "open MVA", "rec LINE", "save MVA", "resume"
		bool asked;
	} cases[] = {
		{"just opened", {"open TONE"}, false},
		{"opened, then edited", {"open TONE", "rec Gamma 1.5"}, true},
		{"a layer added", {"open TONE", "rec New layer \"Layer 1\""}, true},
		{"edited, then saved", {"open TONE", "rec Gamma 1.5", "save MVA"}, false},
		{"saved, then edited again", {"open TONE", "save MVA", "rec Gamma 0.5"}, true},
		{"edited, then another file opened", {"open TONE", "rec Gamma 1.5", "open TONE"}, false},
		{"a saved project opened", {"open TONE", "rec Gamma 1.5", "save MVA", "rec Gamma 2", "open MVA"}, false},
		{"playback options and notes change nothing", {"open TONE", "rec Enable loop playback", "rec // a note", "rec "}, false},
		{"the last session's work taken back from the history", {"open TONE", "rec Gamma 1.5", "resume"}, true},
	};
	for (const Case &c : cases)
	{
		FlowDoc d;
		std::string mva = d.folder.path("saved.mva");
		int state = 1;
		for (const std::string &step : c.steps)
		{
			if (step.rfind("open ", 0) == 0)
			{
				d.answer("no");
				d.ask_reopen(step == "open MVA" ? mva : d.tone);
				d.frame(&state);
			}
			else if (step.rfind("rec ", 0) == 0)
				d.rec(step.substr(4).c_str());
			else if (step == "save MVA")
			{
				d.run(("Save \"" + mva + "\"").c_str());
				ASSERT_EQ(cmd_reader.save_ok, 1) << c.name;
			}
			else if (step == "resume")
			{
				key.resume_history_req = 1;
				d.frame(&state);
			}
		}
		ASSERT_NE(d.img.composite, nullptr) << c.name << ": a document to close";
		d.answer("yes");
		d.ask_reopen(d.tone);
		d.frame(&state);
		EXPECT_EQ(key.save_format_open == 1, c.asked) << c.name;
		key.save_format_open = 0;	// the save window closed: the open goes on
		d.frame(&state);
		EXPECT_EQ(key.save_before_close_pending, 0) << c.name;
	}
}

TEST(FileFlow, CancelledDialogKeepsThePathAndResumesPlayback)
{
	FlowDoc d;
	snprintf(file_flow.path, sizeof file_flow.path, "%s", d.tone.c_str());
	d.answer("");	// the dialog is cancelled (and No to saving: there is no document)
	d.s.paused = 0;
	cmd_flags.native_open_req = 1;
	int state = 1;
	d.frame(&state);
	EXPECT_EQ(std::string(file_flow.path), d.tone);
	EXPECT_EQ(d.s.paused.load(), 0);
	EXPECT_EQ(cmd_flags.native_open_req, 0);
	EXPECT_EQ(d.opens_of(d.tone), 0);
	d.s.paused = 1;
}

// The nice value of the calling thread: field 19 of its stat line, counted
// after the command name in parentheses (which may hold spaces)
static int task_nice(long tid)
{
	std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string line;
	std::getline(f, line);
	if (line.rfind(')') == std::string::npos || line.rfind(')') + 2 > line.size())
		return -100;	// a thread that ended meanwhile
	std::istringstream rest(line.substr(line.rfind(')') + 2));
	std::string field;
	for (int i = 3; i <= 19 && rest >> field; i++)
		;
	return atoi(field.c_str());
}

static int thread_nice() { return task_nice((long) syscall(SYS_gettid)); }

// The highest nice value among this process's threads
static int lowest_priority_of_the_process()
{
	int worst = -100;
	if (DIR *dir = opendir("/proc/self/task"))
	{
		while (dirent *e = readdir(dir))
			if (e->d_name[0] != '.')
				worst = std::max(worst, task_nice(atol(e->d_name)));
		closedir(dir);
	}
	return worst;
}

// A file opened the way the command line's is, or by an "Open" line run on
// this thread, leaves the thread at its priority: the frame loop and the
// threads it starts later would inherit the lowest one
TEST(FileFlow, OpenKeepsTheCallersPriority)
{
	struct { const char *name; std::function<void(FlowDoc &)> open; } cases[] = {
		{"the command line's open", [](FlowDoc &d) { EXPECT_EQ(file_flow_open(&d.s, d.tone.c_str()), 1); }},
		{"an \"Open\" line run here", [](FlowDoc &d) { d.run("Open \"" + d.tone + "\""); }},
	};
	for (auto &c : cases)
	{
		FlowDoc d;
		const int before = thread_nice();
		ASSERT_LT(before, 19) << "the test must start above the lowest priority";
		c.open(d);
		d.wait_for_load();
		loaded_file_reception(&d.s);
		EXPECT_NE(d.img.composite, nullptr) << c.name << ": the file was taken in";
		EXPECT_EQ(thread_nice(), before) << c.name;
	}
}

// The command line's file is read on the loader's thread so that its
// progress shows, but at the priority it would have had on the main thread:
// at the lowest one the picture took twice as long on a busy machine. The
// Open window's loads keep their low-priority thread.
TEST(FileFlow, TheCommandLinesLoaderRunsAtTheCallersPriority)
{
	struct { const char *name; bool low; std::function<int(FlowDoc &)> open; } cases[] = {
		{"the command line's open", false, [](FlowDoc &d) { return file_flow_open(&d.s, d.tone.c_str()); }},
		{"the Open window's Load", true, [](FlowDoc &d) {
			return import_load(&import_dialog.job, d.tone.c_str(), 0, xyi(2, 1), &d.s, &d.redraw, 1); }},
	};
	for (auto &c : cases)
	{
		FlowDoc d;
		write_tone_wav(d.tone, 20., 8000, {440.}, {0.5});	// long enough to be seen loading
		const int before = lowest_priority_of_the_process();
		ASSERT_LT(before, 19) << "the test must start above the lowest priority";
		ASSERT_EQ(c.open(d), 1) << c.name;
		int seen = before;
		while (load_file_pending(&d.s) && !d.s.load.done.load())
			seen = std::max(seen, lowest_priority_of_the_process());
		d.wait_for_load();
		loaded_file_reception(&d.s);
		EXPECT_NE(d.img.composite, nullptr) << c.name << ": the file was taken in";
		if (c.low)
			EXPECT_EQ(seen, 19) << c.name << ": its loader ran low";
		else
			EXPECT_EQ(seen, before) << c.name << ": no thread of the load ran lower";
	}
}

// The console's "Open" opens as the Open window does: a project is replayed
// (the "Open" line itself reads no archive), a sound is read on the loader's
// thread; a ".mva" that is no project replaces nothing and says why. Over an
// edited document it asks first whether to save: No opens at once, Yes waits
// for the save-format window, which opens the file once it wrote one and, on
// a Cancel, keeps the document and its history.
TEST(FileFlow, TheConsolesOpenOpensAsTheOpenWindowDoesAndAsksFirst)
{
	struct Case {
		const char *name;
		const char *file;	// "project", "tone", "hello" (a text named .mva), "gone" (none), "empty" (an empty .wav)
		bool edited;
		const char *answer;	// to "Save the current project to file before closing it?"
		bool saved;		// the save-format window wrote a file
		int width;		// of the document afterwards; 21 is the one the line would replace
	} cases[] = {
		{"a project", "project", false, "no", false, 33},
		{"a sound", "tone", false, "no", false, -1},
		{"no project", "hello", false, "no", false, 21},
		{"a file that isn't there", "gone", false, "no", false, 21},
		{"over an edit, not saved", "project", true, "no", false, 33},
		{"over an edit, saved first", "project", true, "yes", true, 33},
		{"over an edit, the save cancelled", "project", true, "yes", false, 21},
		// Esc or the close box on the question: nothing is run, nothing saved
		{"over an edit, the question cancelled", "project", true, "cancel", false, 21},
		// a file that opens nothing is not worth a save: no question, and the line says why
		{"over an edit, a file that isn't there", "gone", true, "yes", false, 21},
		{"over an edit, an empty file", "empty", true, "yes", false, 21},
		{"over an edit, no project", "hello", true, "yes", false, 21},
	};
	for (const Case &c : cases)
	{
		FlowDoc d;
		const std::string project = d.folder.path("project.mva"), hello = d.folder.path("hello.mva");
		write_text_file(hello, "hello\n");
		write_text_file(d.folder.path("empty.wav"), "");
		d.runs({"Dimensions 33 px x 7 px", "New layer \"P\""});
		d.run("Save \"" + project + "\"");
		ASSERT_EQ(cmd_reader.save_ok, 1) << c.name;
		d.runs({"Clear image", "Dimensions 21 px x 9 px", "New layer \"Layer 0\""});
		d.rec("Operation vertical flip");
		d.img.as_saved = !c.edited;
		const std::vector<std::string> before = d.history.lines();
		const std::string name = c.file, file = name == "tone" ? d.tone : d.folder.path((name + (name == "gone" || name == "empty" ? ".wav" : ".mva")).c_str());

		console_dialog_t con{{}, {}, {}, -1, NULL};
		d.answer(c.answer);
		user_notice_clear();
		testing::internal::CaptureStderr();
		testing::internal::CaptureStdout();
		console_run_line(&con, &d.s, &d.redraw, ("Open \"" + file + "\"").c_str());
		const bool opens = name == "project" || name == "tone";
		const bool asked = c.edited && opens && std::string(c.answer) == "yes";
		EXPECT_EQ(key.save_format_open.load(), asked ? 1 : 0) << c.name;
		EXPECT_EQ(con.waiting_line != NULL, asked) << c.name;
		if (asked)
		{
			console_waiting_line_step(&con, &d.s, &d.redraw);
			EXPECT_EQ(d.img.w, 21) << c.name << ": nothing opened while the save window is open";
			if (c.saved)
				save_dialog.answered = save_dialog.question;	// the window wrote a file
			key.save_format_open = 0;
			console_waiting_line_step(&con, &d.s, &d.redraw);
			EXPECT_EQ(con.waiting_line, nullptr) << c.name;
		}
		int state = 1;
		d.frame(&state);
		testing::internal::GetCapturedStdout();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err.find("Save before closing") != std::string::npos, c.edited && opens) << c.name << ": " << err;
		char told[USER_NOTICE_BYTES];
		user_notice_get(told, sizeof told);
		if (c.width > 0)
		{
			EXPECT_EQ(d.img.w, c.width) << c.name << "; told: " << told << "; " << err;
		}
		else
		{
			EXPECT_NE(d.img.w, 21) << c.name << ": the sound is the document";
		}
		if (c.width == 21)
		{
			EXPECT_EQ(d.history.lines(), before) << c.name << ": the history stays";
			EXPECT_NE(told[0], 0) << c.name << ": the window says why";
		}
		if (name == "hello")
		{
			EXPECT_NE(std::string(told).find("is no project"), std::string::npos) << told;
		}
		if (c.width == 33)
		{
			EXPECT_EQ(d.img.count, 1) << c.name;
			EXPECT_STREQ(d.img.layers[0].name, "P") << c.name;
		}
		free(con.waiting_line);
		text_history_free(&con.history);
		user_notice_clear();
	}
}

// A ".mva" given on the command line that is no project (a text) opens
// nothing and says so in the window, as a damaged sound file does
TEST(FileFlow, ACommandLineMvaThatIsNoProjectIsTold)
{
	FlowDoc d;
	const std::string hello = d.folder.path("hello.mva");
	write_text_file(hello, "hello\n");
	Argv argv({hello});
	int state = file_flow.argc;
	user_notice_clear();
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	for (int i = 0; i < 3; i++)
		d.frame(&state);
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	char told[USER_NOTICE_BYTES];
	user_notice_get(told, sizeof told);
	EXPECT_EQ(std::string(told), "'hello.mva' is no project of this program: its first line is neither \"Miravolantex Archive v1.2.2\" nor a command; nothing is opened");
	EXPECT_EQ(d.img.composite, nullptr) << "no document";
	EXPECT_EQ(history.cmd_out_file, nullptr) << "no history started for it";
	user_notice_clear();
}

// Reload of a file that was moved away replaces nothing: the window says why,
// and the document keeps its history, so the next edit is recorded after its
// lines, not into a history started afresh for nothing
TEST(FileFlow, AReloadOfAFileGoneKeepsTheDocumentsHistory)
{
	FlowDoc d;
	d.rec("Dimensions 8 px x 4 px");
	d.rec("New layer \"Layer 0\"");
	const std::vector<std::string> before = d.history.lines();
	int state = 1;
	user_notice_clear();
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	d.ask_reopen(d.folder.path("moved.wav"));
	d.frame(&state);
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	char told[USER_NOTICE_BYTES];
	EXPECT_NE(user_notice_get(told, sizeof told), 0u) << "the window says why";
	EXPECT_EQ(d.img.w, 8);
	EXPECT_EQ(d.history.lines(), before);
	d.rec("Operation vertical flip");
	std::vector<std::string> after = d.history.lines();
	ASSERT_GE(after.size(), before.size());
	EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the edit follows the document's lines";
	EXPECT_EQ(after.back(), "Operation vertical flip");
	user_notice_clear();
}

// The render's blocks wait here until the test lets them go (10 s at most)
static std::atomic<int> flow_render_gate{0};
static void hold_flow_render(sound_state_t *, int)
{
	for (int i = 0; i < 1000 && !flow_render_gate.load(); i++)
		sleep_ms(10);
}

// An open is worth the question before closing only when it can replace the
// document: a regular file with something in it that opens for reading (a
// ".mva" a project), and no sound being saved from the document meanwhile
TEST(FileFlow, OnlyAFileThatOpensCanReplaceTheDocument)
{
	TempFolder folder("flow_replace");
	const std::string tone = folder.path("tone.wav"), empty = folder.path("empty.wav"), locked = folder.path("locked.wav");
	const std::string project = folder.path("p.mva"), text = folder.path("text.mva"), dir = folder.path("dir.wav");
	const std::string gone = folder.path("gone.wav"), pipe = folder.path("pipe.wav");
	mkfifo(pipe.c_str(), 0644);	// unreadable for root too: a read would wait for a writer
	write_tone_wav(tone, 0.1, 8000, {440.}, {0.5});
	write_tone_wav(locked, 0.1, 8000, {440.}, {0.5});
	chmod(locked.c_str(), 0);
	write_text_file(empty, "");
	write_text_file(project, "Miravolantex Archive v1.2.2\nDimensions 8 px x 4 px\n");
	write_text_file(text, "hello\n");
	mkdir(dir.c_str(), 0755);
	struct { const char *name; const char *path; int can; } cases[] = {
		{"a sound", tone.c_str(), 1},
		{"a project", project.c_str(), 1},
		{"a new project (no file)", NULL, 1},
		{"a file that isn't there", gone.c_str(), 0},
		{"a folder", dir.c_str(), 0},
		{"an empty file", empty.c_str(), 0},
		{"an unreadable file", locked.c_str(), 0},
		{"a pipe", pipe.c_str(), 0},
		{"a .mva that is no project", text.c_str(), 0},
		{"no name", "", 0},
	};
	for (auto &c : cases)
	{
		// the owner's permissions don't bind root, who reads the file anyway
		if (c.path == locked.c_str() && geteuid() == 0)
			continue;
		EXPECT_EQ(file_flow_can_replace(c.path), c.can) << c.name;
	}
	chmod(locked.c_str(), 0644);
}

// While a sound is saved by its job, the document it renders from stays as it
// is: a project opened then replaces nothing and starts no history (its lines
// would all be refused, the history emptied for them), and Suspend Processing,
// which the job's workers would wait out for good, is refused with a word
TEST(FileFlow, WhileASoundIsSavedNoProjectOpensAndProcessingIsNotSuspended)
{
	TempFolder folder("flow_save_job");
	AppDoc d;
	std::string wav = folder.path("tone.wav"), out = folder.path("out.wav"), project = folder.path("p.mva");
	write_tone_wav(wav, 1., 44100, {440.}, {0.25});
	write_text_file(project, "Miravolantex Archive v1.2.2\nDimensions 8 px x 4 px\n");
	d.run("Open \"" + wav + "\"");
	loaded_file_reception(&d.s);
	ASSERT_GT(d.img.w, 1);
	const uint64 before = d.composite_hash();
	save_jobs_in_background.store(1);
	flow_render_gate.store(0);
	synth_after_render_hook = hold_flow_render;
	d.run("Save \"" + out + "\"");
	ASSERT_EQ(save_job_busy(), 1);

	EXPECT_EQ(file_flow_can_replace(project.c_str()), 0) << "nothing is worth a question during the save";
	EXPECT_EQ(file_flow_can_replace(NULL), 0) << "nor a new project";
	user_notice_clear();
	EXPECT_EQ(file_flow_open(&d.s, project.c_str()), 0) << "a project opened during the save";
	EXPECT_EQ(d.composite_hash(), before);
	char told[USER_NOTICE_BYTES] = "";
	user_notice_get(told, sizeof told);
	EXPECT_NE(strstr(told, "is still being saved"), nullptr) << told;

	user_notice_clear();
	key.suspend_toggle_req = 1;
	frame_state_t f{};
	option_toggle_actions(&f, &d.s);
	EXPECT_EQ(sound_flags.suspend_on.load(), 0) << "processing suspended during the save";
	user_notice_get(told, sizeof told);
	EXPECT_NE(strstr(told, "being saved"), nullptr) << told;

	flow_render_gate.store(1);
	save_job_outcome_t o = {};
	EXPECT_EQ(save_job_wait(&o), 1);
	synth_after_render_hook = NULL;
	save_jobs_in_background.store(0);
	EXPECT_EQ(o.ok, 1) << o.why;
	sound_flags.suspend_on = 0;
	user_notice_clear();
}
