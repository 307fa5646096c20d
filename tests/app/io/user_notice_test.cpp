// user_notice_test.cpp: what the user is told in the window when an action
// fails: the notice's life on the status line, the reason a file that can't
// be opened gives (on the thread that found it), and the lines typed that the
// command reader doesn't take, while every line it does take, as the program
// records and writes them, is still taken.
#include "../app_fixture.h"
#include "app/io/archive.h"
#include "app/io/command_reader.h"
#include "app/io/user_notice.h"
#include "support/picture_files/tiff.h"
#include "support/fileio/open.h"
#include <sys/stat.h>
#include <atomic>
#include <thread>

namespace {

std::string notice()
{
	char text[USER_NOTICE_BYTES];
	return user_notice_get(text, sizeof text) ? text : "(none)";
}

// A hang guard, not a timing: a load of these files takes milliseconds
void wait_for_load(sound_state_t *s)
{
	for (int i = 0; i < 20000 && !s->load.done.load(); i++)
		usleep(1000);
	ASSERT_EQ(s->load.done.load(), 1) << "the loader's thread finished";
}

// The bytes of a WAV file that has its format and no sound
std::string wav_without_data()
{
	std::string b = "RIFF";
	auto le = [&](uint32_t v, int n) { for (int i = 0; i < n; i++) b += (char) (v >> (8 * i) & 0xFF); };
	le(4 + 8 + 16, 4);
	b += "WAVEfmt ";
	le(16, 4);
	le(1, 2), le(1, 2), le(44100, 4), le(88200, 4), le(2, 2), le(16, 2);
	return b;
}

}	// namespace

// What start-up finds out comes several at once: each added notice waits for
// the one before it to go, and then gets its own time
TEST(UserNotice, AddedNoticesWaitTheirTurn)
{
	user_notice_clear();
	char status[64] = "";
	user_notice_add("first");
	user_notice_add("second");
	user_notice_add("third");
	struct { double now; int pressed; const char *shown; } steps[] = {
		{0., 0, "first"},
		{1., 1, "second"},			// a press: the next one comes up at once
		{2., 0, "second"},
		{1. + USER_NOTICE_SECONDS, 0, "third"},	// its time is over: the next one
		{2. + USER_NOTICE_SECONDS, 1, ""},	// the last put away: nothing
	};
	for (auto &st : steps)
	{
		status[0] = 0;
		user_notice_show(status, sizeof status, st.now, st.pressed);
		EXPECT_STREQ(status, st.shown) << st.now;
	}
	// one that comes when none is up shows at once
	user_notice_add("later");
	user_notice_show(status, sizeof status, 100., 0);
	EXPECT_STREQ(status, "later");
	user_notice_clear();
}

TEST(UserNotice, UpFromItsFirstFrameUntilALaterPressOrItsTime)
{
	user_notice_clear();
	char status[64] = "";
	EXPECT_EQ(user_notice_show(status, sizeof status, 0., 0), 0) << "no notice, nothing shown";
	// each step: a notice set before the frame (or none), the frame's time and press
	struct { const char *set; double now; int pressed; int up; } steps[] = {
		{"first", 10., 1, 1},		// the press that asked comes in its first frame
		{NULL, 10.5, 0, 1},
		{NULL, 11., 1, 0},		// a later press puts it away
		{NULL, 12., 0, 0},		// for good
		{"second", 20., 0, 1},		// a new notice is up again
		{NULL, 20. + USER_NOTICE_SECONDS - 0.1, 0, 1},
		{NULL, 20. + USER_NOTICE_SECONDS, 0, 0},	// its time is over
		{"third", 100., 0, 1},
		{"fourth", 100.1, 1, 1},	// replaced: the new one starts afresh
	};
	int n = 0;
	for (auto &s : steps)
	{
		if (s.set)
			user_notice_set("%s notice", s.set);
		snprintf(status, sizeof status, "usual text");
		EXPECT_EQ(user_notice_show(status, sizeof status, s.now, s.pressed), s.up) << "step " << n;
		char want[64];
		snprintf(want, sizeof want, "%s notice", s.set ? s.set : "");
		if (s.up && s.set)
		{
			EXPECT_STREQ(status, want) << "step " << n;
		}
		else if (!s.up)
		{
			EXPECT_STREQ(status, "usual text") << "step " << n << ": the status line keeps its own text";
		}
		n++;
	}
	user_notice_clear();
	EXPECT_EQ(user_notice_show(status, sizeof status, 200., 0), 0);
	// a long notice is cut to the status line's size
	std::string long_one(3000, 'x');
	user_notice_set("%s", long_one.c_str());
	EXPECT_EQ(user_notice_show(status, sizeof status, 300., 0), 1);
	EXPECT_EQ(strlen(status), sizeof status - 1);
	user_notice_clear();
}

// Run under ThreadSanitizer too: the loader's thread tells while the main
// thread shows, and every text shown is one of those set, whole
TEST(UserNotice, SetOnAnotherThreadIsShownWhole)
{
	user_notice_clear();
	unsigned before = user_notice_count();
	std::atomic<int> done{0};
	std::thread loader([&] {
		for (int i = 0; i < 2000; i++)
			user_notice_set(i & 1 ? "%s" : "%s and some more words", "Nothing could be read");
		done = 1;
	});
	char status[128];
	for (int frames = 0; !done.load() || frames < 10; frames++)
	{
		if (user_notice_show(status, sizeof status, frames, 0))
		{
			EXPECT_TRUE(strcmp(status, "Nothing could be read") == 0 || strcmp(status, "Nothing could be read and some more words") == 0) << status;
		}
	}
	loader.join();
	EXPECT_EQ(user_notice_count() - before, 2000u);
	user_notice_clear();
}

// A document of 21 x 9 pixels and files that give nothing, each for a reason
struct OpenFailures : ::testing::Test {
	TempFolder folder{"notice_test"};
	HistoryIn hist{folder};
	AppDoc d;
	void SetUp() override
	{
		d.run("Dimensions 21 px x 9 px");
		d.run("New layer \"Layer 0\"");
		write_text_file(folder.path("nodata.wav"), wav_without_data());
		write_text_file(folder.path("empty.wav"), "");
		write_text_file(folder.path("words.png"), "these are words, not pixels\n");
		write_text_file(folder.path("notes.xyz"), "neither a picture nor a sound\n");
		// a PNG header claiming 100000 x 100000 pixels, and a PSD that ends before its pixels
		write_text_file(folder.path("huge_dims.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0\0\0\0\0", 33));
		write_text_file(folder.path("empty.psd"), std::string("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x80\0\0\0\x80\0\x08\0\x03"
			"\0\0\0\0\0\0\0\0\0\0\0\0", 38));
		mkdir(folder.path("a folder.wav").c_str(), 0755);
		user_notice_clear();
	}
	void TearDown() override { user_notice_clear(); }
};

TEST_F(OpenFailures, EachFailureSetsTheNoticeWithItsReason)
{
	struct { const char *name, *file, *line_tail; std::string said; } cases[] = {
		{"a WAV without sound", "nodata.wav", "",
			"Nothing could be read from 'nodata.wav' (no data chunk found, not a valid WAV file); the document is unchanged"},
		{"an empty WAV", "empty.wav", "",
			"Nothing could be read from 'empty.wav' (the file is too short to be a WAV file); the document is unchanged"},
		{"a picture that isn't one", "words.png", "",
			"Nothing could be read from 'words.png' (it is not a picture in a format this program reads"},
		{"a picture too large", "huge_dims.png", "",
			"Nothing could be read from 'huge_dims.png' (Picture of 100000 x 100000 pixels is too large); the document is unchanged"},
		{"a PSD without pixels", "empty.psd", "",
			"Nothing could be read from 'empty.psd' (PSD file of 128 x 128 pixels holds no pixel data: it ends at byte 38, before its merged image); the document is unchanged"},
		{"an extension of nothing", "notes.xyz", "",
			"Nothing could be read from 'notes.xyz' (its extension is neither a picture nor a sound format this program reads); the document is unchanged"},
		{"a folder", "a folder.wav", "", "is not a regular file (a folder, pipe or device); nothing is opened"},
		{"a file that isn't there", "gone.wav", "", "gone.wav' not found, neither as given nor in"},
		{"imported", "nodata.wav", " hcrop vcrop",
			"Nothing could be read from 'nodata.wav' (no data chunk found, not a valid WAV file); the document is unchanged"},
	};
	for (auto &c : cases)
	{
		user_notice_clear();
		std::string path = folder.path(c.file);
		std::string line = std::string(*c.line_tail ? "Import" : "Open") + " \"" + path + "\"" + c.line_tail;
		testing::internal::CaptureStderr();
		d.run(line);
		loaded_file_reception(&d.s);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(notice().find(c.said), std::string::npos) << c.name << ": " << notice();
		EXPECT_EQ(d.img.w, 21) << c.name << ": the document is unchanged";
		EXPECT_EQ(d.img.count, 1) << c.name;
		EXPECT_FALSE(err.empty()) << c.name << ": the log has it too";
	}
}

TEST_F(OpenFailures, TheLoadersOwnThreadTellsAndABusyLoaderIsTold)
{
	std::string wav = folder.path("nodata.wav");
	testing::internal::CaptureStderr();
	ASSERT_EQ(load_file_start_thread(&d.s, wav.c_str(), 0, 0, 0, 1), 1);
	wait_for_load(&d.s);
	EXPECT_EQ(notice(), "Nothing could be read from 'nodata.wav' (no data chunk found, not a valid WAV file); the document is unchanged");
	// the result waits to be taken in: a second load is refused, and said
	user_notice_clear();
	EXPECT_EQ(load_file_for_command(&d.s, wav.c_str(), 0, 0, 0), -1);
	EXPECT_NE(notice().find("hasn't been taken in yet"), std::string::npos) << notice();
	loaded_file_reception(&d.s);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(d.img.w, 21);
}

TEST_F(OpenFailures, AFileThatOpensTellsNothing)
{
	std::string wav = folder.path("tone.wav");
	write_tone_wav(wav, 0.5, 44100, {440.}, {0.5});
	d.run("Open \"" + wav + "\"");
	loaded_file_reception(&d.s);
	EXPECT_GT(d.img.w, 21) << "opened";
	EXPECT_EQ(notice(), "(none)");
}

TEST_F(OpenFailures, APictureCutShortOpensWhatIsThereAndSaysSo)
{
	// a 16 x 10 grey PGM holding 3 rows, and an 8 x 8 float TIFF cut inside its pixels
	std::string pgm = "P5\n16 10\n255\n" + std::string(16 * 3, '\x80');
	write_text_file(folder.path("cut.pgm"), pgm);
	// a little-endian 8 x 8 8-bit grey TIFF, its directory first, whose one
	// strip of 64 bytes holds 16
	std::string tif("II*\0\x08\0\0\0", 8);
	auto u16 = [&](unsigned v) { tif += (char) (v & 255); tif += (char) (v >> 8); };
	auto u32 = [&](unsigned v) { u16(v & 0xffff); u16(v >> 16); };
	struct { unsigned tag, type, value; } entries[] = {
		{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
		{273, 4, 8 + 2 + 9 * 12 + 4}, {277, 3, 1}, {278, 3, 8}, {279, 4, 64},
	};
	u16(9);
	for (auto &e : entries)
	{
		u16(e.tag); u16(e.type); u32(1);
		if (e.type == 3) { u16(e.value); u16(0); } else u32(e.value);
	}
	u32(0);
	tif += std::string(16, '\x80');
	write_text_file(folder.path("cut.tif"), tif);
	// a whole progressive JPEG (24 x 10) whose last scan comes once more, cut
	// a few bytes in
	size_t jsize = 0;
	char *j = (char *) load_raw_file((std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/grey_progressive.jpg").c_str(), &jsize);
	ASSERT_NE(j, nullptr);
	std::string prog(j, jsize), marker_sos("\xFF\xDA", 2), marker_eoi("\xFF\xD9", 2);
	free(j);
	size_t last = prog.rfind(marker_sos), eoi = prog.rfind(marker_eoi);
	ASSERT_TRUE(last != std::string::npos && eoi != std::string::npos && eoi > last);
	write_text_file(folder.path("cut.jpg"), prog.substr(0, eoi) + prog.substr(last, 14));
	struct { const char *file, *said; int w, h; } cases[] = {
		{"cut.jpg", "File 'cut.jpg' was not read whole: JPEG file ends early, in a scan after those of the whole picture", 24, 10},
		{"cut.pgm", "File 'cut.pgm' was not read whole: PNM picture ends early: 3 of its 10 rows were read", 16, 10},
		{"cut.tif", "File 'cut.tif' was not read whole: TIFF picture ends early: 25.0% of its pixel data was read", 8, 8},
	};
	for (auto &c : cases)
	{
		user_notice_clear();
		testing::internal::CaptureStderr();
		d.run("Open \"" + folder.path(c.file) + "\"");
		loaded_file_reception(&d.s);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(notice(), c.said) << c.file;
		EXPECT_EQ(d.img.w, c.w) << c.file << ": what is there is opened";
		EXPECT_EQ(d.img.h, c.h) << c.file;
	}
}

//==== Lines the reader takes ====

TEST(CommandRefusal, ALineTypedIsTakenOnlyWhenACommandReadsIt)
{
	struct { const char *line; const char *why; } cases[] = {	// why: NULL when taken
		{"Gamma 1.5", NULL},
		{"Gamma abc", "\"Gamma abc\" was not run: Gamma is written like \"Gamma 1.5\""},
		{"Gamma", "Gamma is written like"},
		{"Frobnicate the image", "\"Frobnicate the image\" was not run: no command begins with \"Frobnicate\""},
		{"gamma 1.5", "no command begins with \"gamma\""},
		{"", "The line is empty"},
		{"   ", "The line is empty"},
		{"// a note for the history", NULL},
		{"Time resolution 50 px/s", NULL},
		{"Time +0.5 s", "Time is written like \"Time resolution 100 px/s\""},
		{"Samplerate 48000", NULL},
		{"Dimensions 10 sec x 100 %", NULL},
		{"Dimensions 10 sec", "Dimensions is written like"},
		{"Crop 21 px x 9 px", NULL},
		{"Analysis frequency range 20 Hz - 20000 Hz", NULL},
		{"Analysis frequency range 20 Hz", "Analysis is written like"},
		{"Analysis left channel only", NULL},
		{"Analysis speed 3", "Analysis is written like"},
		{"Frequency range C2 - A7", NULL},
		{"Frequency scale 2", NULL},
		{"Synthesis noise", NULL},
		{"Synthesis loud", "Synthesis is written like \"Synthesis noise\""},
		{"New layer", NULL},
		{"New layer \"Voice\"", NULL},
		{"New separator \"Drums\"", NULL},
		{"New original sound (1000 samples)", NULL},
		{"New thing", "New is written like"},
		{"Open \"/tmp/a b.wav\"", NULL},
		{"Open song.wav", "Open is written like \"Open \"song.wav\"\""},
		{"Import \"/tmp/a.png\" hcrop vfit", NULL},
		{"Save \"song.tif\"", NULL},
		{"Merge down layer", NULL},
		{"Merge up layer", "Merge is written like"},
		{"Move layer up", NULL},
		{"Move layer +3 px x -2 px", NULL},
		{"Move layer sideways", "Move is written like"},
		{"Turn layer off", NULL},
		{"Turn layer 3", "Turn is written like"},
		{"Multiply layer by 0.5", NULL},
		{"Selected layer 2", NULL},
		{"Rename layer \"Bass\"", NULL},
		{"Enable loop playback", NULL},
		{"Disable nothing", "Disable is written like"},
		{"Draw dark spray", NULL},
		{"Draw a circle", "Draw is written like"},
		{"Point intensity 0.5", "Point lines are read only among a stroke's lines"},
		{"Clear image", NULL},
		{"Duplicate layer", NULL},
		{"Undo", NULL},
		{"Operation vertical flip", NULL},
		// a time in the time scale's forms says its unit itself
		{"Dimensions 4\"500 x 100 %", NULL},
		{"Dimensions 0:07 x 100 %", NULL},
		{"Crop 1\"500 x 100 %", NULL},
		{"Move layer +0\"250 sec x +0 px", NULL},
	};
	cmd_reader.ctx = CTX_NONE;
	for (auto &c : cases)
	{
		char why[512];
		const char *r = command_line_refusal(c.line, why, sizeof why);
		if (c.why == NULL)
			EXPECT_EQ(r, nullptr) << c.line << ": " << (r ? r : "");
		else
		{
			ASSERT_NE(r, nullptr) << c.line;
			EXPECT_NE(std::string(r).find(c.why), std::string::npos) << c.line << ": " << r;
		}
	}
	std::string too_long = "Gamma " + std::string(CMD_LINE_MAX, '1');
	char why[512];
	EXPECT_NE(command_line_refusal(too_long.c_str(), why, sizeof why), nullptr);
	// among a stroke's lines every line is the stroke's to read
	cmd_reader.ctx = CTX_SPRAY;
	for (const char *l : {"Point intensity 0.5", "10\t20\tT+0.016s", "Lines"})
		EXPECT_EQ(command_line_refusal(l, why, sizeof why), nullptr) << l;
	cmd_reader.ctx = CTX_NONE;
}

// The whole of what the user is told, for each way a line is refused, and
// the words whose commands act on any line they begin
TEST(CommandRefusal, EachRefusalSaysWhyInFull)
{
	struct { const char *line, *why; } cases[] = {
		{"Gamma high", "\"Gamma high\" was not run: Gamma is written like \"Gamma 1.5\""},
		{"Analysis depth 3", "\"Analysis depth 3\" was not run: Analysis is written like \"Analysis time resolution 100 px/s\""},
		{"Rectangle 1 2", "\"Rectangle 1 2\" was not run: Rectangle lines are read only among a stroke's lines, after a \"Draw\" line"},
		{"Lines", "\"Lines\" was not run: Lines lines are read only among a stroke's lines, after a \"Draw\" line"},
		{"Titles \"x\"", "\"Titles \"x\"\" was not run: no command begins with \"Titles\""},
		{"", "The line is empty: nothing was run"},
		{"Quit now", NULL}, {"zoom 3", NULL}, {"Base85 anything", NULL}, {"Delete everything", NULL},
		{"// Gamma high", NULL},
	};
	cmd_reader.ctx = CTX_NONE;
	for (auto &c : cases)
	{
		char why[512];
		const char *r = command_line_refusal(c.line, why, sizeof why);
		if (c.why == NULL)
			EXPECT_EQ(r, nullptr) << c.line << ": " << (r ? r : "");
		else
			EXPECT_STREQ(r, c.why) << c.line;
	}
}

// Every line the program writes into an archive or records from its panel and
// menus is a line the reader takes, so none of them would ever be refused
TEST(CommandRefusal, EveryLineTheProgramWritesIsTaken)
{
	TempFolder folder("refusal_test");
	AppDoc d;
	std::string wav = folder.path("tone.wav"), mva = folder.path("all.mva");
	write_tone_wav(wav, 0.5, 44100, {440.}, {0.5});
	d.run("Analysis time resolution 50 px/s");
	d.run("Open \"" + wav + "\"");
	loaded_file_reception(&d.s);
	d.runs({"New separator \"Drums\"", "New layer \"Voice\"", "Gamma 1.5", "Blending multiplication", "Turn layer off",
		"Central convolution point 3 px , 4 px"});
	ASSERT_EQ(save_archive_status(mva.c_str(), &d.s, "A title"), 0);
	std::vector<std::string> lines = read_lines(mva);
	ASSERT_GT(lines.size(), 10u);

	// as the panel, the menus and the dialogs record them
	const char *recorded[] = {
		"Analysis frequency range 27.5 Hz - 14080 Hz", "Analysis frequency scale 1.5", "Analysis left channel only",
		"Analysis minimum pitch resolution 0 px/octave", "Analysis pitch resolution 60 px/octave",
		"Analysis right channel only", "Analysis time resolution 100 px/s", "Analysis transition time resolution 50 px/s",
		"Blending subtraction", "Central convolution point 10 px , 20 px", "Clear image", "Delete layer", "Dimensions 10 sec x 1 px",
		"Disable long block duration", "Enable loop playback", "Draw white spray", "Draw rectangle", "Duplicate layer",
		"Frequency range 20 Hz - 20000 Hz", "Gamma 0.8", "Import \"/a/b c.png\" hextend vfit", "Merge all to new layer",
		"Merge down layer", "Move layer +1 px x -1 px", "Move layer down", "Multiply layer by 1.25", "New layer \"Layer 0\"",
		"New separator \"S\"", "Open \"/a/b c.wav\"", "Operation normalisation", "Save \"/a/b.wav\"", "// Save \"/a/b.wav\"",
		"Selected layer +1", "Selected layer 0", "Synthesis live", "Synthesis lossless", "Synthesis noise",
		"Time resolution 50 px/s", "Title \" \"", "Turn layer on", "Undo",
	};
	for (const char *l : recorded)
		lines.push_back(l);
	char why[512];
	int data_next = 0;
	for (const std::string &l : lines)
	{
		// a data line follows its "Base85" line, and a blank line is none
		if (data_next || l.empty())
		{
			data_next = 0;
			continue;
		}
		data_next = l.rfind("Base85", 0) == 0;
		cmd_reader.ctx = CTX_NONE;
		EXPECT_EQ(command_line_refusal(l.c_str(), why, sizeof why), nullptr) << l << ": " << why;
	}
	cmd_reader.ctx = CTX_NONE;
}
