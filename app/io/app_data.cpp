// app_data.cpp: see app_data.h
#include "app/io/app_data.h"
#include "app/io/user_notice.h"
#include "support/fileio/path.h"
#include "support/general/wrappers.h"
#include "support/text/string.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static int is_writable_dir(const char *path)
{
	struct stat st;
	return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

// A folder of our own under dir, made private when new; NULL when it can't be used
static char *own_folder_in(const char *dir, const char *name)
{
	if (dir == NULL || dir[0] == 0)
		return NULL;
	char *path = append_name_to_path(NULL, dir, name);
	if (path && mkdir(path, 0700) != 0 && errno != EEXIST)
	{
		free(path);
		return NULL;
	}
	if (!is_writable_dir(path))
	{
		free(path);
		return NULL;
	}
	return path;
}

static char fallback_reason[4200];	// why the last search fell back, "" when it didn't

char *app_data_folder_find()
{
	fallback_reason[0] = 0;
	char *dir = make_appdata_path("Miravolantex", NULL, 1);
	if (is_writable_dir(dir))
		return dir;
	const char *why = dir ? (access(dir, F_OK) == 0 ? "can't be written in" : "can't be made") : "can't be found (no absolute HOME or XDG_DATA_HOME)";
	char *shown = make_string_copy(dir ? dir : "The application-data folder");
	snprintf(fallback_reason, sizeof fallback_reason, "%s %s", shown, why);
	free(dir);

	// A temporary folder is shared between users: the uid keeps ours apart
	char name[64];
	snprintf(name, sizeof name, "Miravolantex-%u", (unsigned) getuid());
	const char *tmp = getenv("TMPDIR");
	dir = own_folder_in(tmp && tmp[0] == '/' ? tmp : "/tmp", name);
	if (dir == NULL)
	{
		char cwd[4096];
		if (getcwd(cwd, sizeof cwd))
			dir = own_folder_in(cwd, "Miravolantex");
	}
	if (dir)
		wrfprintf(stderr, "Warning: %s %s; settings and history are kept in %s\n", shown, why, dir);
	else
		wrfprintf(stderr, "Warning: %s %s, and no temporary or working folder can hold the settings\n", shown, why);
	free(shown);
	return dir;
}

static int fallback;	// the folder of the run is a fallback

int app_data_is_fallback()
{
	return fallback;
}

const char *app_data_fallback_reason()
{
	return fallback ? fallback_reason : "";
}

const char *app_data_folder()
{
	static char *folder;
	if (folder == NULL)
	{
		folder = app_data_folder_find();
		fallback = fallback_reason[0] != 0;
		if (fallback)
			user_notice_add("%s: settings and history are kept in %s for this run, and Resume Last Session replays the history there",
				fallback_reason, folder ? folder : "the working folder");
	}
	// with nowhere to write, relative names still give paths (their files fail to open with a message)
	return folder ? folder : ".";
}

char *app_data_path(const char *name)
{
	return append_name_to_path(NULL, app_data_folder(), name ? name : "");
}
