// modal_box.cpp: message boxes that a TERM ends (see modal_box.h).
#include "support/platform/modal_box.h"
#include "support/general/threading.h"
#include "support/general/wrappers.h"
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void (*modal_box_quit)() = NULL;

namespace {

volatile sig_atomic_t term_seen;	// set by on_term, in whichever thread the TERM reaches

void on_term(int)
{
	term_seen = 1;
}

// The watcher of one box, on a thread of its own
struct box_watch_t {
	int tid;			// the thread that shows the box, whose child its process is
	std::atomic<int> stop{0};	// the box has ended: the watcher ends
	ks_thread_t thread{};
};

void *watch_box(void *arg)
{
	box_watch_t *w = (box_watch_t *) arg;
	while (!w->stop.load())
	{
		// the box's process takes a TERM for a quit of its own to come (it
		// has SDL's handler, or this one): only a KILL ends it. SDL's wait for
		// it then returns, and so does the box.
		if (term_seen)
		{
			int pids[8];
			int n = modal_box_children(w->tid, pids, 8);
			for (int i = 0; i < n; i++)
				kill(pids[i], SIGKILL);
		}
		usleep(10000);
	}
	return NULL;
}

// The TERM goes where it would have gone with no box up
void pass_term_on(const struct sigaction *before)
{
	if (before->sa_flags & SA_SIGINFO)
	{
		siginfo_t info = {};
		info.si_signo = SIGTERM;
		before->sa_sigaction(SIGTERM, &info, NULL);
	}
	else if (before->sa_handler == SIG_DFL)
		raise(SIGTERM);
	else if (before->sa_handler != SIG_IGN)
		before->sa_handler(SIGTERM);
}

}

int modal_box_children(int tid, int *pids, int max)
{
	char self[PATH_MAX];
	ssize_t sl = readlink("/proc/self/exe", self, sizeof self - 1);
	if (sl <= 0)
		return 0;
	self[sl] = 0;
	// the children of one thread (Linux's proc, CONFIG_PROC_CHILDREN, which
	// Debian's kernels have): a process started by another thread of the
	// program (a file chooser, an opener) is not the box's
	char path[64];
	snprintf(path, sizeof path, "/proc/self/task/%d/children", tid);
	FILE *f = fopen(path, "r");
	if (f == NULL)
		return 0;
	int n = 0;
	long pid;
	while (n < max && fscanf(f, "%ld", &pid) == 1)
	{
		char exe_path[64], exe[PATH_MAX];
		snprintf(exe_path, sizeof exe_path, "/proc/%ld/exe", pid);
		ssize_t l = readlink(exe_path, exe, sizeof exe - 1);
		if (l <= 0)
			continue;
		exe[l] = 0;
		if (strcmp(exe, self) == 0)
			pids[n++] = (int) pid;
	}
	fclose(f);
	return n;
}

int modal_box_show(const SDL_MessageBoxData *data, int *buttonid)
{
	int id = 0;
	struct sigaction mine = {}, before = {};
	mine.sa_handler = on_term;
	sigemptyset(&mine.sa_mask);
	term_seen = 0;
	box_watch_t w;
	w.tid = gettid();
	int watched = sigaction(SIGTERM, &mine, &before) == 0;
	if (watched && ks_thread_create(&w.thread, watch_box, &w) != 1)
	{
		sigaction(SIGTERM, &before, NULL);
		watched = 0;
	}
	int r = SDL_ShowMessageBox(data, &id);
	if (watched)
	{
		w.stop.store(1);
		ks_thread_join_and_null(&w.thread);
		sigaction(SIGTERM, &before, NULL);
	}
	if (!watched || !term_seen)
	{
		if (buttonid)
			*buttonid = id;
		return r;
	}
	if (buttonid)
		*buttonid = -1;
	wrfprintf(stderr, "A TERM signal ended the message box \"%s\"\n", data && data->title ? data->title : "");
	pass_term_on(&before);
	// the box's caller would go on with an answer nobody gave (a No to the
	// question before closing would start a new document): the program ends
	// here, as it does for a TERM with no box up
	if (modal_box_quit && gettid() == getpid())
		modal_box_quit();
	return MODAL_BOX_TERM;
}

int modal_box_show_simple(Uint32 flags, const char *title, const char *message, SDL_Window *window)
{
	// the one button SDL_ShowSimpleMessageBox gives, Return and Esc on it
	const SDL_MessageBoxButtonData ok = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
	SDL_MessageBoxData data = {};
	data.flags = flags;
	data.window = window;
	data.title = title;
	data.message = message;
	data.numbuttons = 1;
	data.buttons = &ok;
	int id = 0;
	return modal_box_show(&data, &id);
}
