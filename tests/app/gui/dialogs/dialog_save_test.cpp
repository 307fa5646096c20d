// Tests of the Save window: its layout, the extension given to the name chosen,
// the file each format writes and the line it records, a failed or cancelled
// save, the sound saved while live synthesis runs, and the window's frames
// through the window manager, with the native dialogs answered from the environment.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "radio_labels.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include "app/graphics/image_flags.h"
#include "app/io/command_flags.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialog_save_progress.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/io/save_job.h"
#include "app/sound/synth_threads.h"
#include "support/general/time.h"
#include <atomic>
#include "app/gui/key_flags.h"
#include "app/sound/sound_flags.h"
#include "support/graphics/framebuffer.h"
#include "support/platform/platform_linux.h"
#include "support/gui/input_seam.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include "support/gui/zoom.h"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void reset_key() { new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

// Sets an environment variable for the life of the record
struct ScopedEnv {
	std::string name, old;
	bool had;
	ScopedEnv(const char *n, const char *value) : name(n)
	{
		const char *o = getenv(n);
		had = o != NULL;
		if (o)
			old = o;
		if (value)
			setenv(n, value, 1);
		else
			unsetenv(n);
	}
	~ScopedEnv()
	{
		if (had)
			setenv(name.c_str(), old.c_str(), 1);
		else
			unsetenv(name.c_str());
	}
};

std::string file_bytes(const std::string &path, size_t n)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return "";
	std::string s(n, '\0');
	s.resize(fread(&s[0], 1, n, f));
	fclose(f);
	return s;
}

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

uint32_t le32(const std::string &b, size_t at)
{
	return (uint8_t) b[at] | (uint8_t) b[at + 1] << 8 | (uint8_t) b[at + 2] << 16 | (uint32_t) (uint8_t) b[at + 3] << 24;
}

uint16_t le16(const std::string &b, size_t at)
{
	return (uint16_t) ((uint8_t) b[at] | (uint8_t) b[at + 1] << 8);
}

// The comment lines of the history that record a save
std::vector<std::string> save_lines(const HistoryIn &hist)
{
	std::vector<std::string> out;
	for (const std::string &l : hist.lines())
		if (l.find("Save") != std::string::npos)
			out.push_back(l);
	return out;
}

TEST(SaveLayout, ParsesWithEveryElementItsCodeAddresses)
{
	EXPECT_EQ(dialog_layout_check(save_layout_lines, save_layout_count, save_layout_elems, save_layout_elem_count,
		"Save format all types"), 1);
	// every format has its radio, and every radio of the layout a format
	gui_layout_t l{};
	ASSERT_EQ(gui_layout_parse_lines(&l, save_layout_lines, save_layout_count), 1);
	for (int id = 0; id < (int) l.elem_as; id++)
		EXPECT_EQ(l.elem[id].type == layout_type_radio, save_format_of(id) != NULL) << id;
	for (int i = 0; i < save_format_count; i++)
	{
		int id = save_formats[i].radio;
		ASSERT_EQ(check_elem_id_validity(&l, id, 0), 1) << id;
		EXPECT_EQ(l.elem[id].type, layout_type_radio) << id;
	}
	// a no-break space and then a space
	EXPECT_STREQ(l.elem[SAVE_JPEG].label, "JPEG,\xC2\xA0 quality 92%");
	free_gui_layout(&l);
}

// Every format's radio shows its label on one line at the size of the others
TEST(SaveLayout, EveryRadioLabelIsDrawnAtItsBoxsHeight)
{
	vector_font_t *saved = font;
	font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
	ASSERT_NE(font, nullptr);
	gui_layout_t l{};
	ASSERT_EQ(gui_layout_parse_lines(&l, save_layout_lines, save_layout_count), 1);
	for (radio_small_t r : radios_drawn_small(&l))
		ADD_FAILURE() << "\"" << l.elem[r.id].label << "\" is drawn smaller than the radios beside it: its box is "
			<< r.width << " wide, it needs " << r.needed;
	free_gui_layout(&l);
	free_font(font);
	font = saved;
}

TEST(SaveLayout, EachFormatsFilterOffersItsOwnExtension)
{
	for (int i = 0; i < save_format_count; i++)
	{
		const save_format_t &f = save_formats[i];
		int count = 0;
		char **types = mac_file_dialog_filter_types(f.filter, &count);
		ASSERT_EQ(count, 1) << f.radio;
		EXPECT_STREQ(types[0], f.ext[0]) << f.radio;
		free(types[0]);
		free(types);
	}
}

TEST(SavePath, TheFormatsExtensionIsAppendedUnlessTheNameHasOne)
{
	struct { int radio; const char *chosen, *saved; } cases[] = {
		{SAVE_HISTORY, "/tmp/project", "/tmp/project.mva"},
		{SAVE_STATUS, "/tmp/project.MVA", "/tmp/project.MVA"},
		{SAVE_TIFF, "/tmp/pic", "/tmp/pic.tif"},
		{SAVE_TIFF, "/tmp/pic.tiff", "/tmp/pic.tiff"},
		{SAVE_PNG, "/tmp/pic.jpg", "/tmp/pic.jpg.png"},	// the format chosen decides
		{SAVE_BMP, "pic", "pic.bmp"},
		{SAVE_JPEG, "/tmp/pic.jpeg", "/tmp/pic.jpeg"},
		{SAVE_JPEG, "/tmp/pic", "/tmp/pic.jpg"},
		{SAVE_WAV, "/tmp/song", "/tmp/song.wav"},
		{SAVE_WAV, "/tmp/song.WAV", "/tmp/song.WAV"},
		{SAVE_WAV, "/tmp/v1.2/song", "/tmp/v1.2/song.wav"},	// a dot in a folder's name is no extension
		{SAVE_AIFF, "/tmp/song", "/tmp/song.aif"},
		{SAVE_AIFF, "/tmp/song.aifc", "/tmp/song.aifc"},
		{SAVE_AIFF, "/tmp/song.wav", "/tmp/song.wav.aif"},
	};
	for (auto &c : cases)
	{
		char *p = save_path_with_extension(c.chosen, c.radio);
		ASSERT_NE(p, nullptr) << c.chosen;
		EXPECT_STREQ(p, c.saved) << c.radio << " " << c.chosen;
		free(p);
	}
	EXPECT_EQ(save_path_with_extension("", SAVE_WAV), nullptr);
	EXPECT_EQ(save_path_with_extension(NULL, SAVE_WAV), nullptr);
	EXPECT_EQ(save_path_with_extension("/tmp/a", 29), nullptr);
}

TEST(OpenDialog, TheChosenPathIsCopiedOnlyWhenItFitsItsBuffer)
{
	std::string fits(63, 'a'), too_long(64, 'b');
	fits[0] = too_long[0] = '/';
	struct { const char *name; std::string answer; size_t size; int ret; std::string dst; } cases[] = {
		{"a path", "/tmp/a b; $(x).wav", 64, 1, "/tmp/a b; $(x).wav"},
		{"just fits", fits, 64, 1, fits},
		{"one byte too long", too_long, 64, 0, ""},
		{"cancelled", "", 64, 0, ""},
	};
	for (auto &c : cases)
	{
		ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", c.answer.c_str());
		// exactly size bytes, so a copy past its end is caught
		std::vector<char> dst(c.size, 'x');
		testing::internal::CaptureStderr();
		EXPECT_EQ(open_file_dialog_mv(dst.data(), dst.size()), c.ret) << c.name;
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(std::string(dst.data()), c.dst) << c.name;
	}
	EXPECT_EQ(open_file_dialog_mv(NULL, 64), 0);
}

// A document of 30 x 11 pixels with a pattern in its one layer
struct SaveDoc : ::testing::Test {
	TempFolder folder{"save_dialog"};
	HistoryIn hist{folder};
	AppDoc d;
	int dirty = 0;
	ScopedEnv answer{"MIRAVOLANTEX_DIALOG_ANSWER", "no"};	// message boxes only logged; questions answered No
	void SetUp() override
	{
		reset_key();
		d.runs({"Frequency range 100 Hz - 3200 Hz", "Time resolution 20 px/s", "Dimensions 30 px x 11 px", "New layer \"a\""});
		for (int y = 0; y < 11; y++)
			for (int x = 0; x < 30; x++)
				d.px(0, x, y) = (x + 2 * y) % 5 == 0 ? 1.f : 0.f;
		d.img.needs_processing = 1;
		HistoryIn::close_history();	// the lines that made the document are not what is tested
		remove(history.history_path);
	}
	void TearDown() override { reset_key(); }
	int save(int radio, const std::string &path) { return save_in_format(radio, path.c_str(), &d.s, &dirty); }
};

TEST_F(SaveDoc, EachFormatWritesItsFileAndRecordsTheSaveAsAComment)
{
	struct { int radio; const char *name; std::string magic; size_t at; } cases[] = {
		{SAVE_STATUS, "a.mva", "", 0},
		{SAVE_TIFF, "a.tif", "II*", 0},
		{SAVE_PNG, "a.png", "\x89PNG", 0},
		{SAVE_BMP, "a.bmp", "BM", 0},
		{SAVE_JPEG, "a.jpg", "\xFF\xD8\xFF", 0},
		{SAVE_WAV, "a.wav", "WAVE", 8},
		{SAVE_AIFF, "a.aif", "AIF", 8},
	};
	for (auto &c : cases)
	{
		std::string path = folder.path(c.name);
		testing::internal::CaptureStderr();
		EXPECT_EQ(save(c.radio, path), 1) << c.name;
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(err.empty()) << c.name << ": " << err;
		std::string head = file_bytes(path, 16);
		ASSERT_GE(head.size(), c.at + c.magic.size()) << c.name;
		EXPECT_EQ(head.substr(c.at, c.magic.size()), c.magic) << c.name;
		std::vector<std::string> lines = save_lines(hist);
		ASSERT_FALSE(lines.empty()) << c.name;
		EXPECT_EQ(lines.back(), "// Save \"" + path + "\"") << c.name << ": recorded, not to run again on a replay";
	}
	EXPECT_EQ(save_lines(hist).size(), sizeof cases / sizeof *cases) << "one line a save, never the \"Save\" run";
}

TEST_F(SaveDoc, TheHistoryIsSavedAsACopyAndRecordingGoesOn)
{
	d.rec("Gamma 2");
	std::string copy = folder.path("copy.mva");
	EXPECT_EQ(save(SAVE_HISTORY, copy), 1);
	EXPECT_EQ(read_text_file(copy), read_text_file(history.history_path));
	d.rec("Gamma 1");
	std::vector<std::string> lines = hist.lines();
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines.back(), "Gamma 1");
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Gamma 2"), lines.end()) << "appended to, not started afresh";
}

TEST_F(SaveDoc, AFailedSaveSaysSoAndRecordsNothing)
{
	write_text_file(folder.path("blocker"), "a file, not a folder");
	const std::string not_saved = "Save: The file ";
	struct { int radio; const char *name; std::string said; } cases[] = {
		{SAVE_PNG, "blocker/a.png", not_saved}, {SAVE_WAV, "blocker/a.wav", not_saved},
		{SAVE_STATUS, "blocker/a.mva", not_saved}, {SAVE_HISTORY, "blocker/a.mva", not_saved},
		{SAVE_TIFF, "blocker/a.tif", not_saved}, {SAVE_AIFF, "blocker/a.aif", not_saved},
		// a quote would end the recorded line's path early
		{SAVE_PNG, "a\"b.png", "File name not usable"},
	};
	d.rec("Gamma 2");	// a history to copy
	size_t before = hist.lines().size();
	for (auto &c : cases)
	{
		std::string path = folder.path(c.name);
		testing::internal::CaptureStderr();
		EXPECT_EQ(save(c.radio, path), 0) << c.name;
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
		EXPECT_EQ(c.said != not_saved || err.find(path + " was not saved") != std::string::npos, true) << c.name << ": " << err;
		EXPECT_FALSE(exists(path)) << c.name;
		EXPECT_EQ(hist.lines().size(), before) << c.name;
	}
}

TEST_F(SaveDoc, ASoundSavedInLiveSynthesisIsRenderedWithoutWaiting)
{
	struct { const char *name; int live, suspend, written; } cases[] = {
		{"live.wav", 1, 0, 1}, {"live.aif", 1, 0, 1}, {"offline.wav", 0, 0, 1},
		{"suspended.wav", 0, 1, 0}, {"suspended_live.wav", 1, 1, 0},
	};
	for (auto &c : cases)
	{
		synthesis_set_live(c.live);
		sound_flags.suspend_on = c.suspend;
		std::string path = folder.path(c.name);
		int radio = strstr(c.name, ".aif") ? SAVE_AIFF : SAVE_WAV;
		testing::internal::CaptureStderr();
		auto done = std::async(std::launch::async, [&] { return save(radio, path); });
		// a renderer waiting for the flags would never return: free it before failing
		if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
		{
			synthesis_set_live(0);
			sound_flags.suspend_on = 0;
			done.wait();
			testing::internal::GetCapturedStderr();
			ADD_FAILURE() << c.name << ": the save waited on live synthesis or suspended processing";
			continue;
		}
		int ok = done.get();
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(ok, c.written) << c.name << ": " << err;
		EXPECT_EQ(exists(path), c.written == 1) << c.name;
		if (!c.written)
		{
			EXPECT_NE(err.find("Processing is suspended"), std::string::npos) << c.name << ": " << err;
			continue;
		}
		size_t frames = 0;
		int channels = 0, rate = 0;
		float *snd = load_sound_fl32_select_chan(path.c_str(), &frames, &channels, &rate, -1);
		ASSERT_NE(snd, nullptr) << c.name;
		EXPECT_EQ(channels, 1) << c.name;
		EXPECT_EQ(rate, SOUND_SAMPLERATE) << c.name;
		EXPECT_EQ(frames, (size_t) nearbyint(30. * SOUND_SAMPLERATE / 20.)) << c.name << ": 30 columns at 20 px/s";
		float peak = 0.f;
		for (size_t i = 0; i < frames; i++)
			peak = fmaxf(peak, fabsf(snd[i]));
		EXPECT_NEAR(peak, 1.f, 1e-5f) << c.name << ": the image's sound, not silence";
		free(snd);
		if (radio == SAVE_WAV)
		{
			std::string h = file_bytes(path, 64);
			ASSERT_GE(h.size(), 36u);
			EXPECT_TRUE(le16(h, 20) == 3 || le16(h, 20) == 0xFFFE) << c.name << ": IEEE float samples";
			EXPECT_EQ(le16(h, 34), 32) << c.name;
			EXPECT_EQ(le32(h, 24), (uint32_t) SOUND_SAMPLERATE) << c.name;
		}
	}
}

//==== The window, headless ====

struct SaveWindow : SaveDoc {
	headless_screen_t screen;
	void SetUp() override
	{
		SaveDoc::SetUp();
		headless_screen_begin(&screen);
		dialogs_register();	// as at start-up: dialogs_frame runs the table
		save_dialog.fmt_choice = SAVE_WAV;
		save_dialog.proceed_state = 0;
	}
	void TearDown() override
	{
		reset_key();
		int drew = 0;
		dialogs_frame(NULL, NULL, &dirty, &drew);
		dialogs_frame(NULL, NULL, &dirty, &drew);
		save_dialog.fmt_choice = SAVE_HISTORY;
		save_dialog.proceed_state = 0;
		headless_screen_end(&screen);
		SaveDoc::TearDown();
	}
	int frame()
	{
		int drew = 0;
		dialogs_frame(&d.s, NULL, &dirty, &drew);
		return drew;
	}
	// "Proceed" on an open window, then the frames up to the native dialog's
	void proceed()
	{
		key.save_format_open = 1;
		ASSERT_EQ(frame(), 1) << "the window drew";
		save_dialog.proceed_state = 1;	// as the button does
		EXPECT_EQ(frame(), 0) << "hidden on the first frame";
		EXPECT_EQ(frame(), 0) << "and on the second";
		EXPECT_EQ(save_dialog.proceed_state, 3);
		testing::internal::CaptureStderr();
		frame();
		said = testing::internal::GetCapturedStderr();
	}
	std::string said;
};

TEST_F(SaveWindow, TheNameChosenIsSavedWithItsExtensionAndTheWindowCloses)
{
	std::string chosen = folder.path("song");
	ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", chosen.c_str());
	proceed();
	EXPECT_TRUE(exists(chosen + ".wav")) << said;
	EXPECT_FALSE(exists(chosen));
	EXPECT_EQ(key.save_format_open.load(), 0) << "closed once saved";
	std::vector<std::string> lines = save_lines(hist);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0], "// Save \"" + chosen + ".wav\"");
	EXPECT_EQ(frame(), 0) << "nothing drew once closed";
}

TEST_F(SaveWindow, ACancelledOrFailedSaveKeepsTheWindowOpenOnTheSameFormat)
{
	write_text_file(folder.path("blocker"), "a file, not a folder");
	struct { const char *name; std::string answer, said; } cases[] = {
		{"cancelled", "", ""},
		{"failed", folder.path("blocker/song"), "was not saved"},
	};
	for (auto &c : cases)
	{
		ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", c.answer.c_str());
		proceed();
		EXPECT_EQ(key.save_format_open.load(), 1) << c.name;
		EXPECT_EQ(save_dialog.fmt_choice, SAVE_WAV) << c.name;
		EXPECT_EQ(save_dialog.proceed_state, 0) << c.name;
		EXPECT_EQ(c.said.empty() ? said.empty() : said.find(c.said) != std::string::npos, true) << c.name << ": " << said;
		EXPECT_TRUE(save_lines(hist).empty()) << c.name;
		EXPECT_EQ(frame(), 1) << c.name << ": the window is shown again";
	}
}

TEST_F(SaveWindow, AFileNamedOnlyWithTheExtensionAddedIsReplacedOnlyWhenTheUserSaysSo)
{
	std::string chosen = folder.path("song");
	write_text_file(chosen + ".wav", "keep me");
	ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", chosen.c_str());	// the question is answered with that, so No
	proceed();
	EXPECT_NE(said.find("already exists"), std::string::npos) << said;
	EXPECT_EQ(read_text_file(chosen + ".wav"), "keep me");
	EXPECT_EQ(key.save_format_open.load(), 1);
	EXPECT_TRUE(save_lines(hist).empty());
}

TEST_F(SaveWindow, AWindowClosedWhileHiddenOpensAgainWithoutTheNativeDialog)
{
	std::string chosen = folder.path("song");
	ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", chosen.c_str());
	key.save_format_open = 1;
	ASSERT_EQ(frame(), 1);
	save_dialog.proceed_state = 1;
	EXPECT_EQ(frame(), 0);
	key.save_format_open = 0;	// closed from elsewhere meanwhile
	EXPECT_EQ(frame(), 0);
	key.save_format_open = 1;
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(frame(), 1) << i << ": shown, not hidden on to a save";
	EXPECT_FALSE(exists(chosen + ".wav"));
	EXPECT_EQ(save_dialog.proceed_state, 0);
	EXPECT_TRUE(save_lines(hist).empty());
}

// The sound's render held until the gate opens, so its save stays under way
// while a question is asked; a hang guard of 10 s, not a timing
std::atomic<int> render_gate{1};
void hold_render(sound_state_t *, int)
{
	for (int i = 0; i < 1000 && !render_gate.load(); i++)
		sleep_ms(10);
}

// What waits for the save a question before closing asked for goes on only
// for a file that this save wrote. A sound saved from before the question
// (Save, WAV, then Ctrl+N and Create while it renders, Yes, then Esc in the
// save window) answers nothing: its end once let the New project replace the
// document and start its history afresh. The question's own sound save is
// waited for while its job runs and lets the action go on once written.
TEST_F(SaveWindow, OnlyTheSaveAQuestionStartedAnswersIt)
{
	struct { const char *name; bool started_before; int outcome; } cases[] = {
		{"a sound saved from before the question", true, SAVE_CANCELLED},
		{"the question's own sound save", false, SAVE_DONE},
	};
	save_jobs_in_background.store(1);
	synth_after_render_hook = hold_render;
	for (auto &c : cases)
	{
		std::string chosen = folder.path(c.started_before ? "before.wav" : "own.wav");
		d.img.as_saved = 0;	// an edited document: the question is asked
		render_gate.store(0);
		if (c.started_before)
		{
			ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", chosen.c_str());
			proceed();
			ASSERT_EQ(save_job_busy(), 1) << c.name;
		}
		{
			ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", "yes");
			ASSERT_EQ(file_flow_ask_save(&d.s), SAVE_QUESTION_SAVING) << c.name;
		}
		EXPECT_EQ(file_flow_save_outcome(), SAVE_WAITING) << c.name << ": the save window is open";
		if (c.started_before)
			key.save_format_open = 0;	// Esc in the save window
		else
		{
			ScopedEnv a("MIRAVOLANTEX_DIALOG_ANSWER", chosen.c_str());
			proceed();
			ASSERT_EQ(save_job_busy(), 1) << c.name;
			ASSERT_EQ(key.save_format_open.load(), 0) << c.name << ": the window closed on handing the sound over";
		}
		frame();
		EXPECT_EQ(file_flow_save_outcome(), c.started_before ? SAVE_CANCELLED : SAVE_WAITING) << c.name << ": while the sound renders";
		render_gate.store(1);
		for (int i = 0; i < 2000 && save_job_busy(); i++)
		{
			frame();	// the progress window takes the job's end in
			sleep_ms(5);
		}
		ASSERT_EQ(save_job_busy(), 0) << c.name;
		EXPECT_TRUE(exists(chosen)) << c.name << ": the sound was written";
		EXPECT_EQ(file_flow_save_outcome(), c.outcome) << c.name << ": once it has ended";
	}
	synth_after_render_hook = NULL;
	save_jobs_in_background.store(0);
}

} // namespace
