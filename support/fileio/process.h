// process.h: the process's own arguments and working folder.
// main() hands its argv to keep_argv() once; get_argv() then returns a copy of
// it. Without keep_argv() the arguments are read from /proc/self/cmdline.
#pragma once

void keep_argv(int argc, char **argv);	// remembers main's arguments (not copied: they live as long as the process)
char **get_argv(int *argc);		// a new copy of the arguments (free with free_2d(a, *argc)); NULL when unknown
int chdir_utf8(const char *path);	// changes the working folder; 0 on success
char *win_get_system_folder_path();	// NULL: no system-folder lookup here
