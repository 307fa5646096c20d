// platform_linux.h: the platform layer: file dialogs, alert boxes, opening files and web
// addresses with their default application, process start-up (log file, resource
// folder), the processor count and two path-trimming helpers.
// On Linux: alerts through SDL message boxes; open and save dialogs through zenity;
// files and addresses through xdg-open. Helper programs are started with
// posix_spawnp and an argument vector, never through a shell, so no path or
// address can change what runs.
//
// For tests and scripted runs, with no display:
//	MIRAVOLANTEX_DIALOG_ANSWER	answers every dialog and alert without showing it: the
//					chosen path ("" = cancel) or "yes"/"no" for a question
//					("cancel" for one that has a Cancel)
//	MIRAVOLANTEX_OPEN_COMMAND	the program that opens files and addresses (xdg-open)
//	MIRAVOLANTEX_RESOURCES		the resource folder (default: the executable's folder)
//
// Filter strings: description, byte 0x01, patterns separated by ';', byte 0x01,
// description... ("Image file (.PNG)\1*.png;*.bmp"). Descriptions aren't shown;
// every pattern without its leading '*' and '.' is an allowed file type, and with no
// type at all ("*.*") every file is allowed. A pattern of every file ("*", "*.*")
// beside other types adds a second filter, "All files", the user can choose.
// A type listed in several fields is offered once. When zenity or xdg-open
// can't be started, a message box says so and which package to install.
//
// Linking this layer makes message_box the alert of the memory wrappers (wralert
// in support/general/wrappers.h), set before main runs.
#pragma once
#include <cstddef>

extern void *pool;		// the process's memory pool; none on this platform
extern int CORE_COUNT;		// the processor count found by core_count()

// A new string with the chosen path, NULL when cancelled; the dialog starts in
// folder when one is given (and exists), else where the dialog program chooses
char *open_file_dialog(const char *filter, const char *folder = nullptr);
char *save_file_dialog(const char *filter, const char *folder = nullptr);	// the same for a file to write
// Open a file or folder with its default application, a web address in the
// default browser: 1 when the opener started; 0 when it couldn't, told in a
// message box (the user asked for something that would not happen)
int system_open(const char *path);
int system_open_url(const char *url);
// 1 and the text when an opener that started has since ended with a failure
// (no program for the target), which is then forgotten; for the main thread to
// show, as the opener's own thread can't. Any thread.
int opener_failure_take(char *out, size_t size);
void message_box(const char *text, const char *title, int warning);	// title in bold, text below, "OK"
int message_box_yesno(const char *text, const char *title);	// 1 for "Yes" (the default), 0 for "No"
// The same with a Cancel: 1 Yes, 0 No, -1 Cancel, Esc or the close box, for a
// question whose No loses something (MIRAVOLANTEX_DIALOG_ANSWER "cancel": -1)
int message_box_yesno_cancel(const char *text, const char *title);
void remove_filename(char *path);	// cuts just after the last '/' or '\\'
void cd_dotdot(char *path);		// cuts at the last '/' or '\\' (removing it)
void chdir_resources();			// makes the resource folder the working folder
void os_init(char **argv);		// log file, banner, resource folder; first thing main does
void os_init2();
void os_deinit();
int core_count();			// processors online, at least 1; stored in CORE_COUNT

// The argument list of a dialog being built (the "panel" a filter is applied to)
struct mac_dialog_args_t {
	char **argv;	// NULL-terminated once built
	int count, as;
};
void mac_file_dialog_win_filter(mac_dialog_args_t *panel, const char *filter);	// adds the filter's --file-filter; nothing for NULL

// The file types a filter allows, without dots ("png", "bmp"): a new array of new
// strings (free_2d(types, *count)); NULL with *count 0 when every file is allowed
char **mac_file_dialog_filter_types(const char *filter, int *count);
// The argument vector of the zenity dialog for a filter, started in folder when
// one is given: a new NULL-terminated array of new strings (free each, then the array)
char **mac_file_dialog_argv(int save, const char *filter, const char *folder = nullptr);
// Runs argv[0] (looked up in PATH) with argv and returns its standard output as a new
// string; *status gets its exit status (-1 when it couldn't start). NULL when it couldn't start.
char *mac_spawn_capture(char *const argv[], int *status);
