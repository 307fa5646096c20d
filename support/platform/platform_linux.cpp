// platform_linux.cpp: the platform layer for Linux: SDL alerts, zenity dialogs, xdg-open,
// the resource folder, the log file and the processor count.
#include "support/platform/platform_linux.h"
#include "support/platform/modal_input.h"
#include "support/platform/modal_box.h"
#include "support/general/wrappers.h"
#include "support/fileio/path.h"
#include "support/general/threading.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"

#include <SDL.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

void *pool = NULL;
int CORE_COUNT = 1;	// written by core_count() at start-up

static const char *dialog_answer()
{
	return getenv("MIRAVOLANTEX_DIALOG_ANSWER");
}

static void args_add(mac_dialog_args_t *a, const char *s)
{
	// room for the terminating NULL is kept at all times
	a->as = alloc_enough2((void **) &a->argv, a->count + 2, a->as, sizeof(char *), 1.5);
	if (a->as < a->count + 2)
		return;
	a->argv[a->count++] = make_string_copy(s);
	a->argv[a->count] = NULL;
}

char **mac_file_dialog_filter_types(const char *filter, int *count)
{
	*count = 0;
	if (filter == NULL)
		return NULL;
	char **types = NULL;
	size_t as = 0;
	// fields alternate description, patterns, description, patterns...
	int field = 0;
	for (const char *p = filter;; field++) {
		const char *end = strchr(p, '\1');
		size_t len = end ? (size_t) (end - p) : strlen(p);
		if (field & 1) {
			for (size_t i = 0; i < len;) {
				size_t n = 0;
				while (i + n < len && p[i + n] != ';')
					n++;
				size_t s = i;
				while (s < i + n && (p[s] == '*' || p[s] == '.'))
					s++;
				if (s < i + n) {
					as = alloc_enough2((void **) &types, *count + 1, as, sizeof(char *), 1.5);
					if (as >= (size_t) *count + 1)
						types[(*count)++] = make_string_copy_len(&p[s], i + n - s);
				}
				i += n + 1;
			}
		}
		if (end == NULL)
			break;
		p = end + 1;
	}
	return types;
}

// 1 when a pattern of the filter is made of '*' and '.' alone, with a '*'
static int filter_allows_all(const char *filter)
{
	int field = 0;
	for (const char *p = filter; p; field++) {
		const char *end = strchr(p, '\1');
		size_t len = end ? (size_t) (end - p) : strlen(p);
		for (size_t i = 0; (field & 1) && i < len;) {
			size_t n = 0;
			int star = 0, other = 0;
			for (; i + n < len && p[i + n] != ';'; n++) {
				if (p[i + n] == '*')
					star = 1;
				else if (p[i + n] != '.')
					other = 1;
			}
			if (star && !other)
				return 1;
			i += n + 1;
		}
		p = end ? end + 1 : NULL;
	}
	return 0;
}

void mac_file_dialog_win_filter(mac_dialog_args_t *panel, const char *filter)
{
	int count = 0;
	char **types = mac_file_dialog_filter_types(filter, &count);
	if (types == NULL)
		return;		// every file is allowed
	// one filter of every type, in both cases, since zenity's patterns match case;
	// a type that several fields list (a field of every type, then one per kind)
	// is offered once
	char *arg = NULL;
	size_t as = 0;
	sprintf_realloc(&arg, &as, 0, "--file-filter=Allowed files |");
	for (int i = 0; i < count; i++) {
		int seen = 0;
		for (int j = 0; j < i && !seen; j++)
			seen = strcasecmp(types[j], types[i]) == 0;
		if (seen)
			continue;
		sprintf_realloc(&arg, &as, 1, " *.%s", types[i]);
		char *upper = make_string_copy(types[i]), *lower = make_string_copy(types[i]);
		for (char *c = upper; *c; c++)
			*c = toupper((unsigned char) *c);
		for (char *c = lower; *c; c++)
			*c = tolower((unsigned char) *c);
		if (strcmp(upper, types[i]))
			sprintf_realloc(&arg, &as, 1, " *.%s", upper);
		if (strcmp(lower, types[i]))
			sprintf_realloc(&arg, &as, 1, " *.%s", lower);
		free(upper);
		free(lower);
	}
	args_add(panel, arg);
	free(arg);
	free_2d((void **) types, count);
	// a pattern of every file ("*", "*.*") lets the user leave the types above
	if (filter_allows_all(filter))
		args_add(panel, "--file-filter=All files | *");
}

char **mac_file_dialog_argv(int save, const char *filter, const char *folder)
{
	mac_dialog_args_t a = {};
	args_add(&a, "zenity");
	args_add(&a, "--file-selection");
	if (save) {
		args_add(&a, "--save");
		args_add(&a, "--confirm-overwrite");
		args_add(&a, "--title=Save file");
	} else
		args_add(&a, "--title=Open file");
	// a name ending in '/' is the folder the dialog shows, with no file chosen
	if (folder && folder[0]) {
		size_t n = strlen(folder);
		char *arg = NULL;
		size_t as = 0;
		sprintf_realloc(&arg, &as, 0, "--filename=%s%s", folder, folder[n - 1] == '/' ? "" : "/");
		args_add(&a, arg);
		free(arg);
	}
	mac_file_dialog_win_filter(&a, filter);
	return a.argv;
}

char *mac_spawn_capture(char *const argv[], int *status)
{
	if (status)
		*status = -1;
	int fd[2];
	if (pipe2(fd, O_CLOEXEC) != 0)
		return NULL;

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fd[1], STDOUT_FILENO);
	pid_t pid;
	int err = posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fd[1]);
	if (err != 0) {
		close(fd[0]);
		return NULL;
	}

	char *out = NULL;
	size_t len = 0, as = 0;
	for (;;) {
		as = alloc_enough2((void **) &out, len + 4096 + 1, as, 1, 1.5);
		if (as < len + 4096 + 1)
			break;
		ssize_t n = read(fd[0], &out[len], as - len - 1);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		len += n;
	}
	close(fd[0]);
	if (out)
		out[len] = '\0';

	int st = 0;
	while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
	if (status)
		*status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	return out;
}

// Brings the program's window back to the front after a dialog had the focus
static void raise_sdl_window(SDL_Window *w)
{
	if (w)
		SDL_RaiseWindow(w);
}

static char *file_dialog(int save, const char *filter, const char *folder)
{
	const char *answer = dialog_answer();
	if (answer)
		return answer[0] ? make_string_copy(answer) : NULL;

	SDL_Window *focus = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : NULL;
	char **argv = mac_file_dialog_argv(save, filter, folder);
	int status;
	modal_input_t before = modal_input_before();
	char *out = mac_spawn_capture(argv, &status);
	modal_input_drop(&before);	// what reached the window meanwhile isn't taken later
	for (int i = 0; argv[i]; i++)
		free(argv[i]);
	free(argv);
	raise_sdl_window(focus);

	if (out == NULL) {
		// the user would only see that nothing happened: say so on the screen too
		message_box("No file dialog can be shown because zenity is not installed.\n"
			"Install the package zenity (sudo apt-get install zenity) to open and save files.", "No file dialog", 0);
		return NULL;
	}
	size_t len = strlen(out);
	if (len && out[len-1] == '\n')
		out[len-1] = '\0';
	// cancelled, or nothing chosen: an empty path would open or save nothing
	if (status != 0 || out[0] == '\0') {
		free(out);
		return NULL;
	}
	return out;
}

char *open_file_dialog(const char *filter, const char *folder)
{
	return file_dialog(0, filter, folder);
}

char *save_file_dialog(const char *filter, const char *folder)
{
	return file_dialog(1, filter, folder);
}

// What the last opener that ended badly said, for the main thread to show: the
// reaping thread may not open a box itself
static ks_mutex_t opener_failure_mutex = PTHREAD_MUTEX_INITIALIZER;
static char opener_failure_text[768];

struct opener_run_t {
	pid_t pid;
	char *target, *program;
};

static void *reap_thread(void *arg)
{
	opener_run_t *r = (opener_run_t *) arg;
	int st = 0;
	while (waitpid(r->pid, &st, 0) < 0 && errno == EINTR) {}
	// xdg-open ends at once with a status when it finds no program for the
	// target (3, 4), and with 0 once one has started
	if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
		ks_mutex_lock(&opener_failure_mutex);
		if (WIFEXITED(st))
			snprintf(opener_failure_text, sizeof opener_failure_text, "%.300s could not be opened: %.200s ended with status %d",
				r->target, r->program, WEXITSTATUS(st));
		else
			snprintf(opener_failure_text, sizeof opener_failure_text, "%.300s could not be opened: %.200s was ended by a signal",
				r->target, r->program);
		ks_mutex_unlock(&opener_failure_mutex);
		wrfprintf(stderr, "%s\n", opener_failure_text);
	}
	free(r->target);
	free(r->program);
	free(r);
	return NULL;
}

int opener_failure_take(char *out, size_t size)
{
	ks_mutex_lock(&opener_failure_mutex);
	int any = opener_failure_text[0] != '\0';
	if (any && out && size)
		snprintf(out, size, "%s", opener_failure_text);
	opener_failure_text[0] = '\0';
	ks_mutex_unlock(&opener_failure_mutex);
	return any;
}

// Starts the opener with one argument, not waiting for it (a browser may run for
// hours); a detached thread collects it when it ends
static int spawn_opener(const char *target)
{
	if (target == NULL || target[0] == '\0')
		return 0;
	const char *program = getenv("MIRAVOLANTEX_OPEN_COMMAND");
	if (program == NULL || program[0] == '\0')
		program = "xdg-open";
	// a target starting with '-' would be read as an option
	char *arg = target[0] == '-' ? append_name_to_path(NULL, ".", target) : make_string_copy(target);
	char *argv[] = {(char *) program, arg, NULL};
	pid_t pid;
	int err = posix_spawnp(&pid, program, NULL, NULL, argv, environ);
	free(arg);
	if (err != 0) {
		// the user asked for it and would see nothing happen: said in a box too
		char text[1200];
		snprintf(text, sizeof text, "%.500s could not be opened.\nThe program that opens files and web pages, %.200s, "
			"could not be started (%s).\nInstall the package xdg-utils (sudo apt-get install xdg-utils) to open them from here.",
			target, program, strerror(err));
		wrfprintf(stderr, "Couldn't start %s to open '%s': %s\n", program, target, strerror(err));
		message_box(text, "Nothing could be opened", 0);
		return 0;
	}
	opener_run_t *r = (opener_run_t *) calloc(1, sizeof *r);
	if (r) {
		r->pid = pid;
		r->target = make_string_copy(target);
		r->program = make_string_copy(program);
	}
	if (r == NULL || ks_thread_create_detached(reap_thread, r) == 0) {
		if (r) {
			free(r->target);
			free(r->program);
			free(r);
		}
		int st;
		waitpid(pid, &st, 0);
	}
	return 1;
}

int system_open(const char *path)
{
	return spawn_opener(path);
}

int system_open_url(const char *url)
{
	return spawn_opener(url);
}

void message_box(const char *text, const char *title, int warning)
{
	if (text == NULL) text = "";
	if (title == NULL) title = "";
	// an alert the user may not see (no display) still reaches the log
	wrfprintf(stderr, "%s: %s\n", title, text);
	if (dialog_answer())
		return;
	SDL_Window *focus = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : NULL;
	modal_input_t before = modal_input_before();
	modal_box_show_simple(warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR, title, text, focus);	// a TERM ends it
	modal_input_drop(&before);	// what reached the window meanwhile isn't taken later
	raise_sdl_window(focus);
}

// The wrappers' alerts (memory running out) are this box from the moment the
// program is loaded: an allocation that fails anywhere in main, even before
// os_init, shows it. The wrappers' own default prints only the stderr line.
[[maybe_unused]] static const bool wrappers_alert_set = (wralert = message_box, true);

// The question box: buttons No and Yes, and with cancel a Cancel as well.
// 1 for Yes, 0 for No, -1 for Cancel, Esc or the close box when cancel is
// set; without it, Esc and the close box are No
static int question_box(const char *text, const char *title, int cancel)
{
	if (text == NULL) text = "";
	if (title == NULL) title = "";
	const char *answer = dialog_answer();
	if (answer) {
		wrfprintf(stderr, "%s: %s (answered '%s')\n", title, text, answer);
		if (cancel && strcasecmp(answer, "cancel") == 0)
			return -1;
		return strcasecmp(answer, "yes") == 0 || strcasecmp(answer, "y") == 0 || strcmp(answer, "1") == 0;
	}

	SDL_Window *focus = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : NULL;
	// SDL's box ends on Esc only through a button that carries the Esc flag:
	// a question that must not be answered by Esc gets a Cancel to carry it
	const SDL_MessageBoxButtonData buttons[] = {
		{cancel ? 0u : (Uint32) SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
		{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
		{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Cancel"},
	};
	SDL_MessageBoxData data = {};
	data.flags = SDL_MESSAGEBOX_ERROR;
	data.window = focus;
	data.title = title;
	data.message = text;	// shown as it is, never read as a format
	data.numbuttons = cancel ? 3 : 2;
	data.buttons = buttons;
	int id = 0;
	modal_input_t before = modal_input_before();
	int shown = modal_box_show(&data, &id);	// a TERM ends it
	modal_input_drop(&before);	// what reached the window meanwhile isn't taken later
	// A question that can't be shown, or that a TERM ended, is never taken
	// as leave to throw the document away: with a Cancel it is a Cancel,
	// which keeps everything
	if (shown == MODAL_BOX_TERM)
		id = cancel ? -1 : 0;
	else if (shown != 0) {
		wrfprintf(stderr, "%s: %s (no message box could be shown: %s; taken as %s)\n", title, text, SDL_GetError(), cancel ? "Cancel" : "No");
		id = cancel ? -1 : 0;
	}
	raise_sdl_window(focus);
	// SDL gives -1 for a box closed by its close box
	if (id == -1)
		return cancel ? -1 : 0;
	return id == 1;
}

int message_box_yesno(const char *text, const char *title)
{
	return question_box(text, title, 0);
}

int message_box_yesno_cancel(const char *text, const char *title)
{
	return question_box(text, title, 1);
}

static char *last_separator(char *path)
{
	char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
	return a > b ? a : b;
}

void remove_filename(char *path)
{
	if (path == NULL || path[0] == '\0')
		return;
	char *p = last_separator(path);
	if (p)
		p[1] = '\0';
	else
		path[1] = '\0';
}

void cd_dotdot(char *path)
{
	if (path == NULL)
		return;
	char *p = last_separator(path);
	if (p)
		*p = '\0';
	else
		path[0] = '\0';
}

void chdir_resources()
{
	const char *env = getenv("MIRAVOLANTEX_RESOURCES");
	char path[PATH_MAX];
	if (env && env[0]) {
		snprintf(path, sizeof path, "%s", env);
	} else {
		ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
		if (n <= 0) {
			wrfprintf(stderr, "The program's folder couldn't be found; resources are read from the working folder\n");
			return;
		}
		path[n] = '\0';
		cd_dotdot(path);	// gfx/ is installed beside the executable
		if (path[0] == '\0')
			strcpy(path, "/");
	}
	if (chdir(path) != 0)
		wrfprintf(stderr, "Couldn't change the working folder to '%s': %s\n", path, strerror(errno));
}

static void print_cwd()
{
	char cwd[PATH_MAX];
	wrfprintf(stdout, "cwd is: %s\n", getcwd(cwd, sizeof cwd) ? cwd : "(unknown)");
}

void os_init(char **argv)
{
	(void) argv;
	pool = NULL;
	respath = ".";

	char *log = make_appdata_path("Miravolantex", "logfile.txt", 1);
	if (log == NULL)
		wrfprintf(stderr, "No home folder: running without a log file\n");
	else
		wrlog_open(log);
	free(log);

	wrfprintf(stdout, "%s\n\nOutput log\n\n", "Miravolantex 1.11.2");
	print_cwd();
	chdir_resources();
	print_cwd();
}

void os_init2()
{
}

void os_deinit()
{
}

int core_count()
{
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	if (n < 0)
		wrfprintf(stderr, "Could not determine number of cpus available\nDefaulting to 1\n");
	CORE_COUNT = n < 1 ? 1 : n > INT_MAX ? INT_MAX : (int) n;
	return CORE_COUNT;
}
