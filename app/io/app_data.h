// app_data.h: the application-data folder "Miravolantex", where the program
// keeps "config.txt" and "history.mva", with a folder that works when the
// user's data folder can't be had.
//
//	char *path = app_data_path("history.mva");	// new string, never NULL
//	free(path);
//
// The folder is $XDG_DATA_HOME/Miravolantex, else ~/.local/share/Miravolantex
// (make_appdata_path, which creates it). Without a usable HOME or XDG folder,
// or when that folder can't be made, the program still needs one place for its
// settings and its history: it takes "Miravolantex-<uid>" in the temporary
// folder ($TMPDIR, else /tmp), else "Miravolantex" in the working folder, and
// says so once. The folder is found on the first call and kept for the run,
// so the history and the settings never end up in two places. Main thread.
#pragma once

const char *app_data_folder();			// the folder of the run, found on the first call
// 1 when the folder of the run is a fallback (told in the window when it is
// found, and again when Resume Last Session replays its history); why, as a
// phrase ("~/.local/share/Miravolantex can't be used"); "" when it isn't
int app_data_is_fallback();
const char *app_data_fallback_reason();
char *app_data_path(const char *name);		// the folder + "/" + name, a new string

// The search itself, from the environment as it is now, without keeping the
// result: a new string naming a folder that exists (the fallback is reported
// on stderr, its reason kept for app_data_fallback_reason); NULL only when
// not even the working folder can be used.
char *app_data_folder_find();
