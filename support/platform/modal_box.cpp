// modal_box.cpp: message boxes that a TERM ends (see modal_box.h).
#include "support/platform/modal_box.h"
#include "support/general/threading.h"
#include "support/general/wrappers.h"
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <semaphore.h>
#include <unistd.h>

void (*modal_box_quit)() = NULL;

namespace {

volatile sig_atomic_t term_seen;	// set by on_term, in whichever thread the TERM reaches

void on_term(int)
{
	term_seen = 1;
}

// The watcher of the boxes: one thread for the whole run, started at the
// first box and waiting on a semaphore while no box is up. It must not be
// started anew for each box: SDL forks the box's process at once, and a fork
// that comes while a thread is starting (the sanitizers' thread start-up, the
// allocator) can leave the locks it held locked for ever in the child, which
// then never shows the box nor ends.
struct box_watcher_t {
	std::atomic<int> box_tid{0};	// the thread that shows the box, whose child its process is; 0 with no box up
	std::atomic<int> ready{0};	// the thread has started
	sem_t box_up;			// posted when a box comes up
	int started;			// 1 started, -1 could not be started; set by the first box
};
box_watcher_t watcher;

void *watch_boxes(void *)
{
	watcher.ready.store(1);
	for (;;)
	{
		while (sem_wait(&watcher.box_up) != 0)
		{
		}
		int tid;
		while ((tid = watcher.box_tid.load()) != 0)
		{
			// the box's process takes a TERM for a quit of its own to come (it
			// has SDL's handler, or this one): only a KILL ends it. SDL's wait
			// for it then returns, and so does the box.
			if (term_seen)
			{
				int pids[8];
				int n = modal_box_children(tid, pids, 8);
				for (int i = 0; i < n; i++)
					kill(pids[i], SIGKILL);
			}
			usleep(10000);
		}
	}
	return NULL;
}

// 1 when the watcher runs, once it has started
int watcher_running()
{
	if (watcher.started == 0)
	{
		watcher.started = -1;
		if (sem_init(&watcher.box_up, 0, 0) == 0 && ks_thread_create_detached(watch_boxes, NULL) == 1)
		{
			while (!watcher.ready.load())
				usleep(1000);
			watcher.started = 1;
		}
	}
	return watcher.started == 1;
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
	int watched = watcher_running() && sigaction(SIGTERM, &mine, &before) == 0;
	if (watched)
	{
		watcher.box_tid.store(gettid());
		sem_post(&watcher.box_up);
	}
	int r = SDL_ShowMessageBox(data, &id);
	if (watched)
	{
		watcher.box_tid.store(0);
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
