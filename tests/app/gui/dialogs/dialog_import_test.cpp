// dialog_import_test.cpp: the Open window and its loads: the built-in layouts,
// the lines a Load records and what they load, the one load at a time while
// the file is read on the loader's thread (command lines meanwhile on the
// main thread), drops and the chooser, and the question whether to save the
// document before a new project replaces it.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "radio_labels.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include "app/gui/dialogs/dialog_analysis.h"
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/dialogs/dialog_new_file.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/key_flags.h"
#include "app/io/document_io.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "app/sound/synth_threads.h"
#include "support/general/time.h"
#include <atomic>
#include "support/picture_files/tiff.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/events.h"
#include "support/gui/input_seam.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include "support/gui/zoom.h"
#include "support/graphics/view.h"
#include <SDL2/SDL.h>
#include <string>
#include <vector>

static void clear_keys() { new (&key) key_flags_t{}; }

// The answer every dialog and question gets, put back at the end
struct DialogAnswer {
	std::string saved;
	bool had;
	explicit DialogAnswer(const char *answer)
	{
		const char *v = getenv("MIRAVOLANTEX_DIALOG_ANSWER");
		had = v != NULL;
		saved = v ? v : "";
		set(answer);
	}
	void set(const char *answer) { setenv("MIRAVOLANTEX_DIALOG_ANSWER", answer, 1); }
	~DialogAnswer()
	{
		if (had)
			setenv("MIRAVOLANTEX_DIALOG_ANSWER", saved.c_str(), 1);
		else
			unsetenv("MIRAVOLANTEX_DIALOG_ANSWER");
	}
};

// A hang guard, not a timing: a load of these files takes milliseconds
static void wait_for_load(sound_state_t *s)
{
	for (int i = 0; i < 20000 && !s->load.done.load(); i++)
		usleep(1000);
	ASSERT_EQ(s->load.done.load(), 1) << "the loader's thread finished";
}

static std::string joined(const std::vector<std::string> &lines)
{
	std::string all;
	for (auto &l : lines)
		all += l + "\n";
	return all;
}

// A document with small analysis settings (4 octaves at 3 px/octave, 100 px/s),
// a sound and a picture to open, the history in a folder of its own
struct ImportLoad : ::testing::Test {
	TempFolder folder{"import_test"};
	HistoryIn hist{folder};
	AppDoc d;
	DialogAnswer answer{"no"};
	import_job_t job{};
	std::string wav, tif, mva;
	void SetUp() override
	{
		clear_keys();
		d.s.anal = analysis_params_t{1760.f, 14080.f * 2.f, 100.f, 100.f, 3.f, 3.f, 2.f};
		wav = folder.path("tone.wav");
		write_tone_wav(wav, 0.5, 44100, {3520.}, {0.5});
		tif = folder.path("picture.tif");
		std::vector<float> px(30 * 7, 0.25f);
		ASSERT_EQ(save_image_tiff(tif.c_str(), px.data(), xyi(30, 7), 1, 1, 32), 1);
		mva = folder.path("project.mva");
		write_text_file(mva, "Dimensions 21 px x 9 px\nNew layer \"Layer 0\"\n");
	}
	void TearDown() override
	{
		if (d.s.load.thread || d.s.load.done.load())
		{
			wait_for_load(&d.s);
			loaded_file_reception(&d.s);
		}
		clear_keys();
	}
	int load(const std::string &path, int is_import, xyi_t methods = xyi(2, 1))
	{
		return import_load(&job, path.c_str(), is_import, methods, &d.s, &d.redraw, 1);
	}
	void take_in()
	{
		wait_for_load(&d.s);
		loaded_file_reception(&d.s);
	}
	// a load wrongly started is taken in, so that what it replaced shows
	void take_in_if_any()
	{
		if (d.s.load.thread || d.s.load.done.load())
			take_in();
	}
};

TEST(ImportLayouts, BothLayoutsParseWithEveryElementTheirCodeAddresses)
{
	EXPECT_EQ(dialog_layout_check(import_layout_lines, import_layout_count, import_layout_elems,
		import_layout_elem_count, "Miravolantex Import"), 1);
	EXPECT_EQ(dialog_layout_check(import_progress_layout_lines, import_progress_layout_count, import_progress_layout_elems,
		import_progress_layout_elem_count, "Import load progress"), 1);
	// Load follows the part shown last: the three parts it may be linked to exist
	gui_layout_t l{};
	ASSERT_EQ(gui_layout_parse_lines(&l, import_layout_lines, import_layout_count), 1);
	EXPECT_EQ(l.elem[IMPORT_LOAD].link_id, IMPORT_RECT_LAST);
	EXPECT_STREQ(l.elem[IMPORT_NO_FILE].label, "\u26A0 No file selected \u26A0");
	free_gui_layout(&l);
}

// "New project" and "Add to current project", and each method, show their labels at one size
TEST(ImportLayouts, EveryRadioLabelIsDrawnAtItsBoxsHeight)
{
	vector_font_t *saved = font;
	font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
	ASSERT_NE(font, nullptr);
	gui_layout_t l{};
	ASSERT_EQ(gui_layout_parse_lines(&l, import_layout_lines, import_layout_count), 1);
	for (radio_small_t r : radios_drawn_small(&l))
		ADD_FAILURE() << "\"" << l.elem[r.id].label << "\" is drawn smaller than the radios beside it: its box is "
			<< r.width << " wide, it needs " << r.needed;
	free_gui_layout(&l);
	free_font(font);
	font = saved;
}

TEST(ImportLayouts, TheChooserOffersEveryFormatTheLoaderReads)
{
	std::string f(import_file_filter);
	for (const char *pattern : {"*.mva", "*.tif;", "*.png;", "*.jpg;", "*.wav;", "*.flac;", "*.mp3;", "*.ogg;", "*.aiff;", "All files\1*.*\1"})
		EXPECT_NE(f.find(pattern), std::string::npos) << pattern;
	EXPECT_EQ(f.back(), '\1') << "each field ends with 0x01";
}

TEST_F(ImportLoad, WhatTheWindowShowsFollowsTheDocumentAndTheFile)
{
	struct { const char *name; bool doc; const char *file; int is_import, mode; } cases[] = {
		{"no document", false, "a.wav", IMPORT_ADD, 0},
		{"an archive", true, "a.mva", IMPORT_ADD, 0},
		{"a new project", true, "a.wav", IMPORT_NEW_PROJECT, 1},
		{"added to the document", true, "a.png", IMPORT_ADD, 2},
		{"no file yet", true, NULL, IMPORT_ADD, 2},
	};
	for (auto &c : cases)
	{
		d.run(c.doc ? "Dimensions 11 px x 5 px" : "Clear image");
		if (c.doc)
			d.run("New layer \"Layer 0\"");
		d.composite_hash();
		EXPECT_EQ(import_dialog_mode(&d.s, c.file, c.is_import), c.mode) << c.name;
	}
}

TEST_F(ImportLoad, OpenRecordsItsLinesAndTheirReplayLoadsTheSame)
{
	struct { const char *name; std::string *path; std::vector<const char *> lines; int sound; } cases[] = {
		{"a sound", &wav, {"Analysis frequency range 1760 Hz - 28160 Hz", "Analysis pitch resolution 3 px/octave", "Open \""}, 1},
		{"a picture", &tif, {"Open \""}, 0},
	};
	for (auto &c : cases)
	{
		ASSERT_EQ(load(*c.path, 0), 1) << c.name;
		EXPECT_EQ(job.in_use, 1) << c.name;
		EXPECT_EQ(job.sound, c.sound) << c.name;
		take_in();
		xyi_t size = xyi(d.img.w, d.img.h);
		EXPECT_GT(size.x, 1) << c.name;
		std::vector<std::string> lines = hist.lines();
		std::string all = joined(lines);
		for (const char *want : c.lines)
			EXPECT_NE(all.find(want), std::string::npos) << c.name << ": " << want << " in\n" << all;
		EXPECT_NE(all.find("Open \"" + *c.path + "\"\n"), std::string::npos) << c.name << ": the path whole\n" << all;
		EXPECT_EQ(all.find("Import"), std::string::npos) << c.name;

		// the recorded lines make the same document in a fresh one
		AppDoc fresh;
		replay_lines(lines, &fresh.s);
		EXPECT_EQ(fresh.img.w, size.x) << c.name;
		EXPECT_EQ(fresh.img.h, size.y) << c.name;
	}
	EXPECT_EQ(d.img.w, 30) << "the picture opened last";
	EXPECT_EQ(d.img.h, 7);
}

TEST_F(ImportLoad, ImportRecordsTheMethodWordsAndAddsALayer)
{
	struct { xyi_t methods; const char *words; int w, h; } cases[] = {
		// a picture of 30 x 7 into a document of 21 x 5: extend grows it, crop and fit keep the side
		{xyi(2, 1), " hextend vfit", 30, 5},	// the window's initial choice
		{xyi(0, 0), " hcrop vcrop", 21, 5},
		{xyi(1, 2), " hfit vextend", 21, 7},
	};
	for (auto &c : cases)
	{
		d.run("Clear image");
		d.run("Dimensions 21 px x 5 px");
		d.run("New layer \"Layer 0\"");
		d.composite_hash();
		int layers = d.img.count;
		ASSERT_EQ(load(tif, 1, c.methods), 1) << c.words;
		take_in();
		EXPECT_EQ(d.img.count, layers + 1) << c.words << ": added as a layer";
		EXPECT_EQ(d.img.w, c.w) << c.words;
		EXPECT_EQ(d.img.h, c.h) << c.words;
		std::vector<std::string> lines = hist.lines();
		ASSERT_FALSE(lines.empty());
		EXPECT_NE(joined(lines).find("Import \"" + tif + "\"" + c.words + "\n"), std::string::npos) << joined(lines);
	}
}

TEST_F(ImportLoad, AnImportWithNoDocumentStartsANewProject)
{
	d.run("Clear image");
	ASSERT_EQ(load(tif, 1), 1);
	EXPECT_EQ(job.is_import, 0);
	take_in();
	EXPECT_NE(joined(hist.lines()).find("Open \"" + tif + "\""), std::string::npos);
	EXPECT_EQ(d.img.w, 30);
}

TEST_F(ImportLoad, AnArchiveIsReplayedAtOnceOnThisThread)
{
	ASSERT_EQ(load(mva, 1), 1);
	EXPECT_EQ(job.in_use, 0) << "no load runs for it";
	EXPECT_EQ(d.s.load.thread, (ks_thread_t) 0);
	EXPECT_EQ(d.img.w, 21);
	EXPECT_EQ(d.img.h, 9);
}

TEST_F(ImportLoad, OneLoadAtATimeAndNothingRecordedForARefusedOne)
{
	ASSERT_EQ(load(tif, 0), 1);
	size_t recorded = hist.lines().size();
	// pictures too: a second Load before the first is taken in changes nothing
	EXPECT_EQ(load(wav, 0), 0);
	EXPECT_EQ(load(tif, 1), 0);
	EXPECT_EQ(hist.lines().size(), recorded);
	take_in();
	EXPECT_EQ(d.img.w, 30);
	// the load that gave a document is recorded as it is taken in
	EXPECT_GT(hist.lines().size(), recorded);
	recorded = hist.lines().size();
	EXPECT_EQ(load(folder.path("missing.wav"), 0), 0) << "a file gone since it was chosen";
	EXPECT_EQ(hist.lines().size(), recorded);
	EXPECT_EQ(load(wav, 0), 1) << "the next load goes once the first is in";
}

// A file that opens nothing leaves the document it would have replaced as it
// was: its history goes on in the same file, from the same first line, its
// folder and its unsaved state stay, so a replay still rebuilds it
TEST_F(ImportLoad, AFileThatOpensNothingLeavesTheDocumentsHistoryAsItWas)
{
	ASSERT_EQ(load(tif, 0), 1);
	take_in();
	print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "%s", "Operation invert");
	ASSERT_EQ(d.img.as_saved, 0) << "the invert is unsaved work";
	const std::string folder_before = current_doc_directory;

	TempFolder other{"import_test_other"};
	std::string bad = other.path("not_a_sound.wav");
	write_text_file(bad, "this is no sound at all\n");
	ASSERT_EQ(load(bad, 0), 1) << "the loader starts on it";
	take_in();
	EXPECT_EQ(d.img.w, 30) << "the picture stays";
	EXPECT_EQ(d.img.as_saved, 0) << "its work is still unsaved: closing it still asks";
	EXPECT_EQ(std::string(current_doc_directory), folder_before) << "relative paths still resolve in its folder";

	print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "%s", "Operation invert");
	print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "%s", "Operation invert");
	std::vector<std::string> lines = hist.lines();
	std::string all = joined(lines);
	EXPECT_NE(all.find("Open \"" + tif + "\""), std::string::npos) << all;
	EXPECT_EQ(all.find("not_a_sound"), std::string::npos) << all;
	AppDoc fresh;
	replay_lines(lines, &fresh.s);
	EXPECT_EQ(fresh.img.w, 30);
	EXPECT_EQ(fresh.composite_hash(), d.composite_hash()) << "the replay gives the document the session has\n" << all;
}

// The Open window's root with the toolkit's view of a 1000 x 600 frame buffer

struct ImportWindow : ImportLoad {
	headless_screen_t screen;
	void SetUp() override
	{
		ImportLoad::SetUp();
		headless_screen_begin(&screen);
		dialogs_register();	// as at start-up: dialogs_frame runs the table
		forget();
	}
	void TearDown() override
	{
		ImportLoad::TearDown();
		clear_keys();
		frame(NULL);
		frame(NULL);	// every window forgotten
		forget();
		headless_screen_end(&screen);
	}
	// the window's state as at start-up
	static void forget()
	{
		import_dialog_t *i = &import_dialog;
		free(i->import_path);
		i->import_path = NULL;
		i->job = import_job_t{};
		i->anal_diag_on = i->fs_diag_open = i->save_wait = 0;
		i->is_import = IMPORT_NEW_PROJECT;
		i->hor_mode = IMPORT_HOR_EXTEND;
		i->ver_mode = IMPORT_VER_FIT;
		while (dropfile_get_count())
			free(dropfile_pop_first());
	}
	// one frame of the dialogs; lmb 1 presses the left button, -1 releases it
	int frame(sound_state_t *s, int lmb = 0)
	{
		int drew = 0, dirty = 0;
		mouse_pre_event_proc(&mouse);
		if (lmb)
			mouse_button_event(&mouse.lmb, &mouse.lmb_queue, lmb);
		mouse_post_event_proc(&mouse, &zc);
		dialogs_frame(s, NULL, &dirty, &drew);
		return drew;
	}
	// a click on an element of the Open window where it was drawn last
	void click(sound_state_t *s, int id)
	{
		// Load is placed under the last part shown, and linked back afterwards
		layout_elem_t *load = &import_dialog.layout.elem[IMPORT_LOAD];
		load->link_id = IMPORT_RECT_PROJECT + import_dialog_mode(s, import_dialog.import_path, import_dialog.is_import);
		rect_t box = gui_layout_elem_comp_area_os(&import_dialog.layout, id, xy(0., 0.));
		load->link_id = IMPORT_RECT_LAST;
		click_at(s, box);
	}
	void click_at(sound_state_t *s, rect_t box)
	{
		xy_t p = to_screen_coord_xy(get_rect_centre(box), zc);
		headless_pointer.x = (int) p.x;
		headless_pointer.y = (int) p.y;
		frame(s);
		frame(s);	// the window under the pointer takes the mouse
		frame(s, 1);
		frame(s, -1);
		headless_pointer = xyi(5, 5);
	}
	static void drop(const std::string &path)
	{
		SDL_Event e{};
		e.type = SDL_DROPFILE;
		e.drop.file = SDL_strdup(path.c_str());
		dropfile_event_proc(e);
	}
	static bool registered(window_func_t f) { return window_find_id_by_func(f, NULL) >= 0; }
};

TEST_F(ImportWindow, OpeningWithoutAFileStartsTheChooserWhichMayGiveNothingUsable)
{
	struct { const char *name; std::string answer; const char *chosen; int anal; } cases[] = {
		{"a sound", wav, "tone.wav", 1},
		{"a picture", tif, "picture.tif", 0},
		{"cancelled", "", NULL, 0},
		{"a file that isn't there", folder.path("gone.wav"), NULL, 0},
		{"a folder", folder.dir, NULL, 0},
	};
	for (auto &c : cases)
	{
		forget();
		answer.set(c.answer.c_str());
		key.open_window_open = 1;
		frame(&d.s);	// the first run asks for the chooser
		EXPECT_EQ(import_dialog.import_path, nullptr) << c.name;
		frame(&d.s);	// which opens now
		if (c.chosen)
		{
			ASSERT_NE(import_dialog.import_path, nullptr) << c.name;
			EXPECT_STREQ(import_dialog.import_path, c.answer.c_str()) << c.name;
			EXPECT_STREQ(import_dialog.layout.elem[IMPORT_NAME].label, c.chosen) << c.name;
		}
		else
		{
			EXPECT_EQ(import_dialog.import_path, nullptr) << c.name;
			EXPECT_STREQ(import_dialog.layout.elem[IMPORT_NAME].label, "(no file)") << c.name;
		}
		EXPECT_EQ(import_dialog.anal_diag_on, c.anal) << c.name;
		EXPECT_EQ(key.open_window_open.load(), 1) << c.name << ": the window stays open";
		key.open_window_open = 0;
		frame(&d.s);
		frame(&d.s);
		EXPECT_EQ(import_dialog.anal_diag_on, 0) << c.name << ": the analysis window closes with it";
	}
}

TEST_F(ImportWindow, ADropOpensTheWindowWithTheLastFileDropped)
{
	struct { const char *name; std::vector<std::string *> files; std::string *chosen; bool anal; } cases[] = {
		{"a sound", {&wav}, &wav, true},
		{"a picture", {&tif}, &tif, false},
		{"a sound then a picture", {&wav, &tif}, &tif, false},
	};
	answer.set("");	// a chooser opened by mistake would choose nothing
	for (auto &c : cases)
	{
		forget();
		for (auto *f : c.files)
			drop(*f);
		EXPECT_EQ(frame(&d.s), 1) << c.name << ": the window drew";
		EXPECT_EQ(key.open_window_open.load(), 1) << c.name;
		ASSERT_NE(import_dialog.import_path, nullptr) << c.name;
		EXPECT_STREQ(import_dialog.import_path, c.chosen->c_str()) << c.name;
		EXPECT_EQ(import_dialog.anal_diag_on != 0, c.anal) << c.name;
		EXPECT_EQ(registered((window_func_t) dialog_analysis_param), c.anal) << c.name << ": the analysis window beside it";
		frame(&d.s);
		EXPECT_STREQ(import_dialog.import_path, c.chosen->c_str()) << c.name << ": no chooser replaced it";
		key.open_window_open = 0;
		frame(&d.s);
		frame(&d.s);
	}
}

TEST_F(ImportWindow, ASoundDroppedOnAnOpenAnalysisWindowPutsItsDefaultsBackOnce)
{
	answer.set("");
	drop(wav);
	frame(&d.s);
	frame(&d.s);
	const float pps = d.s.anal.pps;
	ASSERT_TRUE(registered((window_func_t) dialog_analysis_param));
	d.s.anal.pps = pps * 2.f;	// as if typed
	drop(wav);
	for (int i = 0; i < 3; i++)
		frame(&d.s);
	EXPECT_TRUE(registered((window_func_t) dialog_analysis_param)) << "open again";
	EXPECT_EQ(d.s.anal.pps, pps) << "the second drop put the defaults back";
	d.s.anal.pps = pps * 2.f;
	frame(&d.s);
	frame(&d.s);
	EXPECT_EQ(d.s.anal.pps, pps * 2.f) << "once, not in every frame";
	key.open_window_open = 0;
	frame(&d.s);
}

TEST_F(ImportWindow, LoadOverADocumentAsksFirstAndWaitsForTheSaveChosen)
{
	struct { const char *name; const char *answer; bool waits, saved; } cases[] = {
		{"saved first", "yes", true, true},
		{"not saved", "no", false, false},
		{"the save cancelled", "yes", true, false},
	};
	for (auto &c : cases)
	{
		forget();
		d.run("Dimensions 51 px x 9 px");
		d.run("New layer \"Layer 0\"");
		d.img.as_saved = 0;	// an edited document, whatever the case before left
		d.composite_hash();
		answer.set(c.answer);
		drop(tif);
		frame(&d.s);
		click(&d.s, IMPORT_LOAD);
		EXPECT_EQ(key.save_format_open.load(), c.waits) << c.name;
		EXPECT_EQ(import_dialog.save_wait, c.waits) << c.name;
		if (c.waits)
		{
			frame(&d.s);
			EXPECT_EQ(d.s.load.thread, (ks_thread_t) 0) << c.name << ": nothing loads while the save window is open";
			EXPECT_EQ(key.open_window_open.load(), 1) << c.name;
			if (c.saved)
				save_dialog.answered = save_dialog.question;	// the window wrote a file
			key.save_format_open = 0;	// the save is over
			frame(&d.s);
		}
		if (c.waits && !c.saved)
		{
			// a Cancel replaces nothing: the window stays with its file
			frame(&d.s);
			EXPECT_EQ(d.s.load.thread, (ks_thread_t) 0) << c.name << ": nothing loads";
			EXPECT_EQ(key.open_window_open.load(), 1) << c.name;
			EXPECT_EQ(import_dialog.save_wait, 0) << c.name;
			EXPECT_EQ(d.img.w, 51) << c.name << ": the document stays";
			key.open_window_open = 0;
			frame(&d.s);
			continue;
		}
		EXPECT_EQ(key.open_window_open.load(), 0) << c.name << ": Load closed the window";
		take_in();
		EXPECT_EQ(d.img.w, 30) << c.name << ": the picture is the new project";
		EXPECT_EQ(d.img.count, 1) << c.name;
	}
}

TEST_F(ImportWindow, CreateInTheNewWindowOverADocumentWaitsForTheSaveChosen)
{
	d.run("Dimensions 51 px x 9 px");
	d.run("New layer \"Layer 0\"");
	d.composite_hash();
	answer.set("yes");
	key.new_file_open = 1;
	frame(&d.s);
	frame(&d.s);
	// the default width follows the screen, which has no width here
	int hor_mode = new_file_dialog.hor_mode;
	new_file_dialog.hor_mode = NEW_PX_RADIO;
	print_to_layout_textedit(&new_file_dialog.layout, NEW_PX_EDIT, 1, "%s", "101");
	click_at(&d.s, gui_layout_elem_comp_area_os(&new_file_dialog.layout, NEW_CREATE, xy(0., 0.)));
	EXPECT_EQ(key.save_format_open.load(), 1) << "the save-format window opened";
	EXPECT_EQ(key.new_file_open.load(), 1) << "the New window waits";
	frame(&d.s);
	EXPECT_EQ(d.img.w, 51) << "nothing made yet";
	save_dialog.answered = save_dialog.question;	// the window wrote a file
	key.save_format_open = 0;
	frame(&d.s);
	frame(&d.s);
	EXPECT_EQ(key.new_file_open.load(), 0) << "made, and the window closed";
	EXPECT_EQ(d.img.w, 101);
	EXPECT_NE(joined(hist.lines()).find("Clear image"), std::string::npos);
	new_file_dialog.hor_mode = hor_mode;
}

// Esc or the close box on "Save the current project to file before closing
// it?" (its Cancel) after Load in the Open window or Create in the New
// window: nothing is saved, nothing replaces the document or its history,
// and the window stays for another try; taken for No, they threw the edits away
TEST_F(ImportWindow, TheQuestionsCancelAfterLoadOrCreateKeepsTheDocument)
{
	struct { const char *name; bool create; } cases[] = {{"Load", false}, {"Create", true}};
	for (auto &c : cases)
	{
		forget();
		d.run("Dimensions 51 px x 9 px");
		d.run("New layer \"Layer 0\"");
		d.run("Operation vertical flip");
		d.img.as_saved = 0;
		const uint64 before = d.composite_hash();
		const std::string lines = joined(hist.lines());
		answer.set("cancel");
		if (c.create)
		{
			key.new_file_open = 1;
			frame(&d.s);
			frame(&d.s);
			new_file_dialog.hor_mode = NEW_PX_RADIO;
			print_to_layout_textedit(&new_file_dialog.layout, NEW_PX_EDIT, 1, "%s", "101");
			click_at(&d.s, gui_layout_elem_comp_area_os(&new_file_dialog.layout, NEW_CREATE, xy(0., 0.)));
		}
		else
		{
			drop(tif);
			frame(&d.s);
			click(&d.s, IMPORT_LOAD);
		}
		frame(&d.s);
		frame(&d.s);
		take_in_if_any();
		EXPECT_EQ(key.save_format_open.load(), 0) << c.name << ": no save window";
		EXPECT_EQ(d.img.w, 51) << c.name << ": the document stays";
		EXPECT_EQ(d.composite_hash(), before) << c.name;
		EXPECT_EQ(joined(hist.lines()), lines) << c.name << ": the history stays";
		EXPECT_EQ(c.create ? new_file_dialog.create_wait : import_dialog.save_wait, 0) << c.name << ": nothing waits";
		EXPECT_EQ((c.create ? key.new_file_open : key.open_window_open).load(), 1) << c.name << ": the window stays";
		key.new_file_open = 0;
		key.open_window_open = 0;
		frame(&d.s);
	}
}

// The sound's render held until the gate opens, so its save stays under way;
// a hang guard of 10 s, not a timing
static std::atomic<int> import_render_gate{1};
static void hold_import_render(sound_state_t *, int)
{
	for (int i = 0; i < 1000 && !import_render_gate.load(); i++)
		sleep_ms(10);
}

// Ctrl+N (or New...) while a sound is saved from the document: refused at
// once with a word on the status line, as an open is, instead of a window
// that said nothing until its Create
TEST_F(ImportWindow, TheNewWindowIsRefusedWhileASoundIsSaved)
{
	std::string out = folder.path("out.wav");
	d.run("Dimensions 51 px x 9 px");
	d.run("New layer \"Layer 0\"");
	save_jobs_in_background.store(1);
	import_render_gate.store(0);
	synth_after_render_hook = hold_import_render;
	d.run("Save \"" + out + "\"");
	ASSERT_EQ(save_job_busy(), 1);
	user_notice_clear();
	key.new_file_open = 1;
	frame(&d.s);
	frame(&d.s);
	EXPECT_EQ(key.new_file_open.load(), 0) << "the New window opened during the save";
	EXPECT_FALSE(registered((window_func_t) dialog_new_file) && key.new_file_open.load());
	char told[USER_NOTICE_BYTES] = "";
	user_notice_get(told, sizeof told);
	EXPECT_NE(strstr(told, "is still being saved"), nullptr) << told;
	EXPECT_NE(strstr(told, "out.wav"), nullptr) << told;
	EXPECT_EQ(d.img.w, 51);

	import_render_gate.store(1);
	for (int i = 0; i < 2000 && save_job_busy(); i++)
	{
		frame(&d.s);	// the progress window takes the job's end in
		sleep_ms(5);
	}
	synth_after_render_hook = NULL;
	save_jobs_in_background.store(0);
	ASSERT_EQ(save_job_busy(), 0);
	key.new_file_open = 1;
	frame(&d.s);
	frame(&d.s);
	EXPECT_EQ(key.new_file_open.load(), 1) << "once the save has ended the window opens";
	key.new_file_open = 0;
	frame(&d.s);
	user_notice_clear();
}

TEST_F(ImportWindow, CancelForgetsTheFileAndTheNextOpeningAsksAgain)
{
	answer.set(wav.c_str());
	drop(tif);
	frame(&d.s);
	click(&d.s, IMPORT_CANCEL);
	EXPECT_EQ(import_dialog.import_path, nullptr);
	EXPECT_EQ(key.open_window_open.load(), 0);
	EXPECT_EQ(d.s.load.thread, (ks_thread_t) 0) << "nothing loads";
	frame(&d.s);
	key.open_window_open = 1;
	frame(&d.s);
	frame(&d.s);
	ASSERT_NE(import_dialog.import_path, nullptr) << "the chooser opened by itself";
	EXPECT_STREQ(import_dialog.import_path, wav.c_str());
}

TEST_F(ImportWindow, LoadWithAddToCurrentImportsWithTheMethodsChosen)
{
	d.run("Dimensions 21 px x 5 px");
	d.run("New layer \"Layer 0\"");
	d.composite_hash();
	drop(tif);
	frame(&d.s);
	click(&d.s, IMPORT_ADD);
	EXPECT_EQ(import_dialog.is_import, IMPORT_ADD);
	frame(&d.s);	// the methods show from here
	click(&d.s, IMPORT_HOR_CROP);
	EXPECT_EQ(import_dialog.hor_mode, IMPORT_HOR_CROP);
	click(&d.s, IMPORT_LOAD);
	EXPECT_EQ(key.save_format_open.load(), 0) << "nothing closes, nothing to ask";
	take_in();
	EXPECT_EQ(d.img.count, 2) << "added as a layer";
	EXPECT_EQ(d.img.w, 21) << "cropped";
	EXPECT_EQ(d.img.h, 5) << "fitted";
	EXPECT_NE(joined(hist.lines()).find("Import \"" + tif + "\" hcrop vfit"), std::string::npos) << joined(hist.lines());
}

TEST_F(ImportWindow, WhileALoadRunsTheWindowGivesWayToTheProgressWindow)
{
	struct { const char *name; std::string *path; bool progress; } cases[] = {
		{"a sound", &wav, true},
		{"a picture", &tif, false},
	};
	for (auto &c : cases)
	{
		forget();
		drop(*c.path);
		frame(&d.s);
		ASSERT_TRUE(registered((window_func_t) dialog_import)) << c.name;
		ASSERT_EQ(import_load(&import_dialog.job, c.path->c_str(), 0, xyi(2, 1), &d.s, &d.redraw, 1), 1) << c.name;
		wait_for_load(&d.s);	// finished, not yet taken in: still one load under way
		frame(&d.s);
		frame(&d.s);
		EXPECT_FALSE(registered((window_func_t) dialog_import)) << c.name << ": no Load while the load runs";
		EXPECT_EQ(registered((window_func_t) dialog_import_load_progress), c.progress) << c.name;
		if (c.progress)
		{
			EXPECT_EQ(import_dialog.job.in_use, 2) << c.name << ": the progress window showed it";
		}
		loaded_file_reception(&d.s);
		frame(&d.s);
		EXPECT_EQ(import_dialog.job.in_use, 0) << c.name << ": over once taken in";
		EXPECT_TRUE(registered((window_func_t) dialog_import)) << c.name << ": the window is offered again";
		key.open_window_open = 0;
		frame(&d.s);
		frame(&d.s);
	}
}

TEST_F(ImportWindow, ANewProjectOverADocumentWaitsForTheSaveChosenFirst)
{
	d.run("Dimensions 51 px x 9 px");
	d.run("New layer \"Layer 0\"");
	d.composite_hash();
	answer.set("yes");
	EXPECT_EQ(file_flow_ask_save(&d.s), 1);
	EXPECT_EQ(key.save_format_open.load(), 1) << "the save-format window opens";
	answer.set("no");
	key.save_format_open = 0;
	EXPECT_EQ(file_flow_ask_save(&d.s), 0);
	EXPECT_EQ(key.save_format_open.load(), 0);
	AppDoc empty;
	answer.set("yes");
	EXPECT_EQ(file_flow_ask_save(&empty.s), 0) << "nothing to save";

	// the Open window's Load waiting for that save: nothing is loaded until the save window has closed
	drop(tif);
	frame(&d.s);
	import_dialog.save_wait = 1;
	key.save_format_open = 1;
	frame(&d.s);
	EXPECT_EQ(d.s.load.thread, (ks_thread_t) 0) << "still waiting";
	EXPECT_EQ(d.img.w, 51);
	save_dialog.answered = save_dialog.question;	// the window wrote a file
	key.save_format_open = 0;
	frame(&d.s);
	EXPECT_EQ(import_dialog.save_wait, 0);
	EXPECT_EQ(key.open_window_open.load(), 0) << "Load closed the window";
	take_in();
	EXPECT_EQ(d.img.w, 30) << "the picture is the new project";
}

TEST_F(ImportLoad, CreateOverADocumentWaitsForTheSaveChosenFirst)
{
	new_file_dialog_t nf = {{}, {}, 0, 0, NEW_PX_RADIO, NEW_H_RADIO, 0};
	make_gui_layout(&nf.layout, new_file_layout_lines, new_file_layout_count, NULL);
	int ids[] = {NEW_PX_EDIT, NEW_SEC_EDIT, NEW_H_EDIT, NEW_BPO_EDIT, NEW_PPS_EDIT, NEW_FMIN_EDIT, NEW_FMAX_EDIT};
	const char *fields[] = {"101", "1", "49", "12", "100", "100", "1600"};
	for (int i = 0; i < 7; i++)
		print_to_layout_textedit(&nf.layout, ids[i], 1, "%s", fields[i]);
	d.run("Dimensions 51 px x 9 px");
	d.run("New layer \"Layer 0\"");
	d.composite_hash();

	answer.set("yes");
	EXPECT_EQ(new_file_create_step(&nf, 1, &d.s, &d.redraw), 0);
	EXPECT_EQ(key.save_format_open.load(), 1);
	EXPECT_EQ(new_file_create_step(&nf, 0, &d.s, &d.redraw), 0) << "the save window is still open";
	EXPECT_EQ(d.img.w, 51);
	// closed without a file written (its Cancel): nothing is made, nothing waits
	key.save_format_open = 0;
	EXPECT_EQ(new_file_create_step(&nf, 0, &d.s, &d.redraw), 0) << "a Cancel makes nothing";
	EXPECT_EQ(nf.create_wait, 0);
	EXPECT_EQ(d.img.w, 51);
	EXPECT_EQ(new_file_create_step(&nf, 0, &d.s, &d.redraw), 0) << "nor later";
	EXPECT_EQ(d.img.w, 51);
	// asked again, and this time saved
	EXPECT_EQ(new_file_create_step(&nf, 1, &d.s, &d.redraw), 0);
	EXPECT_EQ(key.save_format_open.load(), 1);
	save_dialog.answered = save_dialog.question;	// the window wrote a file
	key.save_format_open = 0;
	EXPECT_EQ(new_file_create_step(&nf, 0, &d.s, &d.redraw), 1) << "made once it has closed";
	EXPECT_EQ(d.img.w, 101);

	answer.set("no");
	print_to_layout_textedit(&nf.layout, NEW_PX_EDIT, 1, "%s", "201");
	EXPECT_EQ(new_file_create_step(&nf, 1, &d.s, &d.redraw), 1) << "no save: made at once";
	EXPECT_EQ(key.save_format_open.load(), 0);
	EXPECT_EQ(d.img.w, 201);

	// a bad field is told before any question, and nothing waits
	answer.set("yes");
	print_to_layout_textedit(&nf.layout, NEW_PPS_EDIT, 1, "%s", "0");
	EXPECT_EQ(new_file_create_step(&nf, 1, &d.s, &d.redraw), 0);
	EXPECT_EQ(key.save_format_open.load(), 0);
	EXPECT_EQ(nf.create_wait, 0);
	free_gui_layout(&nf.layout);
}

// Run under ThreadSanitizer: while the loader's thread reads and analyses
// the file the console refuses its lines (one run now would be recorded after
// the "Import" but act on the document before the import comes in, and the
// history would replay to another picture); once the load is in they run
TEST_F(ImportLoad, ConsoleLinesWaitForTheLoadersThread)
{
	d.run("Dimensions 51 px x 9 px");
	d.run("New layer \"Layer 0\"");
	const int layers = d.img.count;
	ASSERT_EQ(load(wav, 1), 1);
	const char *lines[] = {"Gamma 1.5", "Crop 61 px x 9 px", "New layer \"Second\"", "Gamma 1"};
	for (const char *l : lines)
		console_run_line(&console_dialog, &d.s, &d.redraw, l);
	EXPECT_EQ(d.img.w, 51) << "no line ran during the load";
	EXPECT_EQ(d.img.count, layers);
	EXPECT_EQ(joined(hist.lines()).find("Crop"), std::string::npos) << "none was recorded";
	take_in();
	for (const char *l : lines)
		console_run_line(&console_dialog, &d.s, &d.redraw, l);
	EXPECT_EQ(d.img.w, 61) << "the console's crop ran";
	EXPECT_EQ(d.img.count, layers + 2) << "the sound came in as a layer, then the console's";
	std::string all = joined(hist.lines());
	size_t import = all.find("Import \"" + wav + "\" hextend vfit"), crop = all.find("Crop 61 px x 9 px");
	ASSERT_NE(import, std::string::npos) << all;
	ASSERT_NE(crop, std::string::npos) << all;
	EXPECT_LT(import, crop) << all;
	text_history_free(&console_dialog.history);
	console_dialog.history_index = -1;
}
