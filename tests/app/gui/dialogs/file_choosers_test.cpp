// file_choosers_test.cpp: the native open and save choosers as the Open and
// Save windows and the file flow start them: in the document's folder, or in
// the folder the program was started in before a document has one, and with
// every type the loader reads offered once. zenity is played by a script that
// writes down its arguments and answers as if cancelled.
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/key_flags.h"
#include "app/io/command_path.h"
#include "support/gui/events.h"
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Sets an environment variable for the life of the record
struct Env {
	std::string name, old;
	bool had;
	Env(const char *n, const char *value) : name(n)
	{
		const char *o = getenv(n);
		had = o != NULL;
		old = o ? o : "";
		if (value)
			setenv(n, value, 1);
		else
			unsetenv(n);
	}
	~Env()
	{
		if (had)
			setenv(name.c_str(), old.c_str(), 1);
		else
			unsetenv(name.c_str());
	}
};

// A zenity on PATH that writes its arguments one a line and is cancelled;
// the folders a document and the start may be in
struct Choosers : ::testing::Test {
	TempFolder folder{"choosers_test"};
	HistoryIn hist{folder};
	AppDoc d;
	headless_screen_t screen;
	std::string args = folder.path("args"), doc_dir = folder.path("songs"), start_dir = folder.path("started here");
	Env path{"PATH", (std::string(folder.dir) + ":/usr/bin:/bin").c_str()};
	Env answer{"MIRAVOLANTEX_DIALOG_ANSWER", NULL};

	void SetUp() override
	{
		std::string script = folder.path("zenity");
		write_text_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args + "'\nexit 1\n");
		chmod(script.c_str(), 0755);
		mkdir(doc_dir.c_str(), 0755);
		mkdir(start_dir.c_str(), 0755);
		snprintf(start_folder, sizeof start_folder, "%s", start_dir.c_str());
		headless_screen_begin(&screen);
		dialogs_register();
		new (&key) key_flags_t{};
	}
	void TearDown() override
	{
		new (&key) key_flags_t{};
		int drew = 0, dirty = 0;
		dialogs_frame(NULL, NULL, &dirty, &drew);
		dialogs_frame(NULL, NULL, &dirty, &drew);
		free(import_dialog.import_path);
		import_dialog.import_path = NULL;
		import_dialog.fs_diag_open = 0;
		save_dialog.proceed_state = 0;
		save_dialog.fmt_choice = SAVE_HISTORY;
		headless_screen_end(&screen);
		start_folder[0] = 0;
		current_doc_directory[0] = 0;
	}
	void frame()
	{
		int drew = 0, dirty = 0;
		dialogs_frame(&d.s, NULL, &dirty, &drew);
	}
	// what zenity was last given, by name
	std::vector<std::string> given() { return read_lines(args); }
	std::string given(const char *option)
	{
		for (const std::string &a : given())
			if (a.rfind(option, 0) == 0)
				return a;
		return "";
	}
};

// The chooser that opens by itself when the Open window opens without a file
void open_window_chooser(Choosers *t)
{
	remove(t->args.c_str());
	key.open_window_open = 1;
	t->frame();	// its first run asks for the chooser
	t->frame();	// which opens now
	key.open_window_open = 0;
	t->frame();
	t->frame();
}

// The Save window's native dialog, three frames after Proceed
void save_window_chooser(Choosers *t)
{
	remove(t->args.c_str());
	save_dialog.fmt_choice = SAVE_HISTORY;
	key.save_format_open = 1;
	t->frame();
	save_dialog.proceed_state = 1;
	for (int i = 0; i < 3; i++)
		t->frame();
	key.save_format_open = 0;
	t->frame();
}

void file_flow_chooser(Choosers *t)
{
	remove(t->args.c_str());
	char dst[4096];
	EXPECT_EQ(open_file_dialog_mv(dst, sizeof dst), 0) << "cancelled";
}

}	// namespace

TEST_F(Choosers, EachStartsInTheDocumentsFolderOrWhereTheProgramWasStarted)
{
	struct { const char *name; void (*open)(Choosers *); } choosers[] = {
		{"the Open window's", open_window_chooser},
		{"the Save window's", save_window_chooser},
		{"the file flow's", file_flow_chooser},
	};
	struct { const char *name; std::string doc_folder, starts_in; } cases[] = {
		{"no document folder", "", start_dir + "/"},
		{"the document's folder", doc_dir, doc_dir + "/"},
		// a relative folder meant the working folder of its time, which start-up changed
		{"a relative document folder", "./", start_dir + "/"},
		{"a document folder that is gone", folder.path("gone"), start_dir + "/"},
	};
	for (auto &k : choosers)
		for (auto &c : cases)
		{
			snprintf(current_doc_directory, sizeof current_doc_directory, "%s", c.doc_folder.c_str());
			k.open(this);
			ASSERT_FALSE(given().empty()) << k.name << " chooser ran";
			EXPECT_EQ(given("--filename="), "--filename=" + c.starts_in) << k.name << ", " << c.name;
		}
	// nothing known: the dialog program's own choice
	start_folder[0] = current_doc_directory[0] = 0;
	for (auto &k : choosers)
	{
		k.open(this);
		ASSERT_FALSE(given().empty()) << k.name;
		EXPECT_EQ(given("--filename="), "") << k.name;
	}
}

TEST_F(Choosers, TheOpenChoosersOfferEveryTypeTheLoaderReadsOnce)
{
	for (auto open : {open_window_chooser, file_flow_chooser})
	{
		open(this);
		std::string filter = given("--file-filter=Allowed files |");
		ASSERT_FALSE(filter.empty());
		std::vector<std::string> types;
		for (size_t at = filter.find(" *."); at != std::string::npos; at = filter.find(" *.", at + 1))
			types.push_back(filter.substr(at + 3, filter.find(' ', at + 1) - at - 3));
		std::vector<std::string> once = types;
		std::sort(once.begin(), once.end());
		EXPECT_EQ(std::unique(once.begin(), once.end()), once.end()) << filter;
		// every extension the sound readers take, in both cases
		for (const char *ext : {"wav", "wave", "aif", "aiff", "aifc", "mp3", "flac", "fla", "ogg", "oga"})
		{
			ASSERT_NE(sound_format_of_path((std::string("a.") + ext).c_str()), SOUND_FORMAT_NONE) << ext;
			std::string upper(ext);
			for (char &ch : upper)
				ch = (char) toupper((unsigned char) ch);
			EXPECT_NE(std::find(types.begin(), types.end(), ext), types.end()) << ext << " in " << filter;
			EXPECT_NE(std::find(types.begin(), types.end(), upper), types.end()) << upper << " in " << filter;
		}
		for (const char *ext : {"mva", "png", "tif", "jpg", "bmp"})
			EXPECT_NE(std::find(types.begin(), types.end(), ext), types.end()) << ext << " in " << filter;
		EXPECT_EQ(given("--file-filter=All files"), "--file-filter=All files | *") << "any file may be chosen too";
	}
}
