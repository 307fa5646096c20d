// live_to_file.cpp: see live_to_file.h
#include "app/gui/dialogs/live_to_file.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/key_flags.h"
#include "app/io/command_path.h"
#include "app/io/live_recording.h"
#include "app/io/user_notice.h"
#include "app/shell_seam.h"
#include "support/general/wrappers.h"
#include "support/platform/platform_linux.h"
#include <cstdio>
#include <cstdlib>

static const char *const RECORD_LABEL = "Save Live Synthesis Output to File...";
static const char *const SUSPEND_LABEL = "Suspend Output to File";

static int suspended;	// of the running recording; 0 when none runs
static char recording_path[4096];	// the file being recorded, for the messages

int live_to_file_suspended()
{
	return live_recording_active() && suspended;
}

static void show_checks()
{
	int on = live_recording_active();
	shell_seam.menu_check("Options", RECORD_LABEL, on);
	shell_seam.menu_check("Options", SUSPEND_LABEL, on && suspended);
}

// The file from the save chooser, ".wav" appended as the other saves do; NULL when none
static char *choose_file()
{
	char *chosen = save_file_dialog("WAV file\1*.wav\1", chooser_start_folder());
	if (chosen == NULL)
		return NULL;
	char *path = save_path_confirmed(chosen, SAVE_WAV);
	free(chosen);
	return path;
}

static void start_recording()
{
	char *path = choose_file();
	if (path == NULL)
		return;	// cancelled: nothing was asked for
	suspended = 0;
	snprintf(recording_path, sizeof recording_path, "%s", path);
	if (save_sound_live(path, 0, 1))
		wrfprintf(stdout, "Recording the output to %s\n", path);
	else
		user_notice_set("The output can't be recorded into %s: the output log says why", path);
	free(path);
}

static void stop_recording()
{
	if (save_sound_live(NULL, 0, -1))
		wrfprintf(stdout, "Recorded %llu frames of the output to %s\n", (unsigned long long) live_recording_frames(), recording_path);
	else
		user_notice_set("The recording %s could not be written whole; nothing was saved", recording_path);
	suspended = 0;
}

static void suspend_toggle()
{
	if (!live_recording_active())
	{
		user_notice_set("No output is being recorded: choose \"%s\" first", RECORD_LABEL);
		return;
	}
	suspended = !suspended;
}

void live_to_file_actions()
{
	int changed = 0;
	if (key.live_to_file_req.exchange(0))
	{
		if (live_recording_active())
			stop_recording();
		else
			start_recording();
		changed = 1;
	}
	if (key.live_to_file_suspend_req.exchange(0))
	{
		suspend_toggle();
		changed = 1;
	}
	// what the audio callback put in the ring since the last frame
	if (live_recording_active() && !save_sound_live(NULL, suspended, 0))
	{
		user_notice_set("Writing the recording %s failed; it stopped there", recording_path);
		suspended = 0;
		changed = 1;
	}
	if (changed)
		show_checks();
}
