// startup.cpp: see startup.h
#include "app/startup.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/gui/panel/panel_mouse.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/view/waveform_strip.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "app/io/early_load.h"
#include "app/io/history.h"
#include "app/io/live_recording.h"
#include "app/io/save_job.h"
#include "app/sound/audio_device.h"
#include "app/sound/noise_bank.h"
#include "app/sound/sound_flags.h"
#include "app/sound/synth_threads.h"
#include "support/fileio/path.h"
#include "support/general/wrappers.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/window.h"
#include "support/vector_type/font_files.h"
#include "support/text/unicode_data.h"
#include "app/graphics/picture_bytes.h"
#include "support/platform/platform_linux.h"
#include <SDL2/SDL.h>
#include <malloc.h>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// The window's size and screen buffers are app/graphics/window_screen.h's,
// the image view and the pointer app/graphics/image_view.h's

// The panel's largest bottom margin (the normal layout's)
enum { PANEL_MARGIN_Y_MAX = 280 };

// The pictures start-up reads that take long enough to decode to matter,
// in the order it reads them (app/main.cpp, app/gui/panel/panel_layout.cpp)
static const picture_request_t preloaded[] = {
	{"gfx/font/font12.png", 1}, {"gfx/font/font12_limits.png", 1},
	{"gfx/font/font16.png", 1}, {"gfx/font/font16_limits.png", 1},
	{"gfx/font/font24.png", 1}, {"gfx/font/font24_limits.png", 1},
	{"gfx/knob_anim.png", 0},
};

static ks_thread_t builtin_font_thread;
static vector_font_t *builtin_font_made;
static int preloading;	// between startup_preload_begin and startup_preload_end

// The screen buffers' and the toolkit layer's first writes, which map their
// pages (a few hundred milliseconds for two full-screen buffers on a virtual
// machine), are made here beside the main thread rather than in the first
// frame's drawing. The layer's matter most: the first frame's dialog blends
// into it, reading each pixel before writing it, and a page first read is
// the system's shared page of zeros, which the write then replaces by a page
// of its own with a flush of every core's address cache (an interrupt to
// each core the analysis runs on) - 50 to 80 ms of the main thread's first
// frame at 1920 x 1080, while the analysis wanted the cores.
enum { PREFAULT_BLOCKS = 3 };
static struct {
	ks_thread_t thread;
	uint8 *b[PREFAULT_BLOCKS];	// calloc'ed blocks nothing has touched yet, NULL for none
	size_t bytes[PREFAULT_BLOCKS];	// the size of each
} prefault;

static void *prefault_body(void *)
{
	// The blocks come zeroed from calloc, so their pages are mapped as a
	// write would map them, without writing the megabytes over again: in one
	// call where the system can (a third less time than a fault a page), else
	// by a zero written into each page. The range is widened to whole pages:
	// the pages of the block's first and last bytes are mapped memory, and
	// the call writes nothing into them.
	const uintptr_t page = (uintptr_t) sysconf(_SC_PAGESIZE);
	for (int k = 0; k < PREFAULT_BLOCKS; k++)
	{
		volatile uint8 *v = prefault.b[k];
		const size_t bytes = prefault.bytes[k];
		if (v == NULL || bytes == 0)
			continue;
#ifdef MADV_POPULATE_WRITE
		const uintptr_t from = (uintptr_t) v & ~(page - 1), to = ((uintptr_t) v + bytes + page - 1) & ~(page - 1);
		if (madvise((void *) from, to - from, MADV_POPULATE_WRITE) == 0)
			continue;
#endif
		for (size_t i = 0; i < bytes; i += page)
			v[i] = 0;
		v[bytes - 1] = 0;
	}
	return NULL;
}

static void *make_builtin_font_body(void *)
{
	builtin_font_made = make_builtin_font();
	// the codepoint index the first frame's texts are measured with (a 2 MB
	// table whose pages are mapped as it is filled), built here beside the
	// window's making rather than in the first frame
	init_unicode_data();
	return NULL;
}

void startup_preload_begin()
{
	preloading = 1;
	picture_preload_start(preloaded, (int) (sizeof preloaded / sizeof *preloaded));
	if (builtin_font_thread == 0 && builtin_font_made == NULL)
		ks_thread_create(&builtin_font_thread, make_builtin_font_body, NULL);
}

void startup_preload_end()
{
	picture_preload_finish();
	ks_thread_join_and_null(&prefault.thread);
	preloading = 0;
}

vector_font_t *startup_take_builtin_font()
{
	// the join orders the thread's writes before this read
	ks_thread_join_and_null(&builtin_font_thread);
	vector_font_t *f = builtin_font_made ? builtin_font_made : make_builtin_font();
	builtin_font_made = NULL;
	return f;
}

void startup_malloc_arenas()
{
	if (mallopt(M_ARENA_MAX, MALLOC_ARENAS) != 1)
		wrfprintf(stderr, "The allocator kept its own number of arenas\n");
}

void window_min_size(int *w, int *h)
{
	// the area grows one for one with the window: a 0 x 0 window's is short by the panel's room
	const image_area_t a = image_area(0, 0, PANEL_MARGIN_Y_MAX);
	*w = std::max(1 - a.w, panel_min_w());
	*h = std::max(1 - a.h, (int) PANEL_MIN_H) + MENU_BAR_H;
}

void window_keep_min_size()
{
	if (fb == NULL || fb->window == NULL)
		return;
	int mw, mh;
	window_min_size(&mw, &mh);
	sdl_window_min_size_set(mw, mh);
}

int graphics_init_window_sdl(uint8 **screen0, uint8 **screen1)
{
	if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_Init(SDL_INIT_VIDEO) != 0)
		wrfprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());

	// A stored size is never restored (the window opens maximised), so SCRN_W
	// and SCRN_H are 0 here and the window is sized to the display
	int pos_y = 30;
	recti_t usable = sdl_get_display_usable_rect(0);
	int usable_w = usable.p1.x - usable.p0.x + 1;
	if (SCRN_W <= usable_w - 20)
		pos_y += 10;
	if (SCRN_W > 0 && SCRN_H > 0)
	{
		sdl_graphics_init_full(WINDOW_TITLE, xyi(SCRN_W, SCRN_H), 0, SDL_WINDOW_RESIZABLE);
		if (fb->window)
			SDL_SetWindowPosition(fb->window, (usable_w - SCRN_W) / 2, pos_y);
	}
	else
		sdl_graphics_init_autosize(WINDOW_TITLE, SDL_WINDOW_RESIZABLE, 0);

	int ok = fb->window != NULL;
	if (ok)
	{
		window_keep_min_size();	// made again once the menu bar has its height
		SDL_MaximizeWindow(fb->window);
	}
	else
		wrfprintf(stderr, "The window could not be made: the editor has nothing to show\n");
	screen_size_set(fb->w, fb->h);

	size_t pixels = screen_buffers_make(screen0, screen1);
	if (pixels == 0)
	{
		screen_size_set(0, 0);
		return 0;
	}
	// nothing draws into them before startup_preload_end joins this
	if (preloading && prefault.thread == 0)
	{
		prefault.b[0] = *screen0;
		prefault.b[1] = *screen1;
		prefault.bytes[0] = prefault.bytes[1] = pixels * 4;
		// the toolkit's layer, fresh from the window's making: nothing has
		// drawn into it yet (fb is this thread's, so the thread gets the block)
		uint8 *layer = fb->use_drawq ? NULL : fb->r.use_frgb ? (uint8 *) fb->r.f : (uint8 *) fb->r.l;
		if (layer && fb->r.as > 0)
		{
			prefault.b[2] = layer;
			prefault.bytes[2] = (size_t) fb->r.as * (fb->r.use_frgb ? sizeof(frgb_t) : sizeof(lrgb_t));
		}
		ks_thread_create(&prefault.thread, prefault_body, NULL);
	}
	return ok;
}

int command_line_file_index(int argc, char **argv)
{
	if (argc < 2 || argv == NULL || argv[1] == NULL)
		return 0;
	if (argv[1][0] != '-')
		return 1;
	return argc >= 3 && argv[2] ? 2 : 0;
}

int take_command_line_path(int argc, char **argv, char *path, size_t size)
{
	doc_directory_clear();
	if (size)
		path[0] = 0;
	int i = command_line_file_index(argc, argv);
	if (i == 0 || !copy_path_bounded(path, size, argv[i], "The path given on the command line"))
		return 0;
	// the user named the file from the folder the program was started in,
	// which is no longer the working folder
	if (start_folder[0] && path[0] && path[0] != '/')
	{
		char *in_start = (char *) malloc(size);
		int fits = in_start && path_in_folder(in_start, size, path, start_folder);
		if (fits)
			memcpy(path, in_start, strlen(in_start) + 1);
		free(in_start);
		if (!fits)
		{
			wrfprintf(stderr, "The path given on the command line, '%s' in '%s', is longer than the %zu bytes this program takes: it is not opened\n",
				argv[i], start_folder, size - 1);
			path[0] = 0;
			return 0;
		}
	}
	// the folder part is shorter than the path, so it fits wherever the path does
	doc_directory_from_path(path);
	return 1;
}

void shell_quit(sound_state_t *s, shell_threads_t *threads)
{
	s->paused = 1;

	// a sound the user asked to save is written whole before the program goes
	if (save_job_busy())
	{
		wrfprintf(stdout, "Waiting for '%s' to be saved\n", save_job_path());
		sound_flags.suspend_on = 0;	// its workers would wait out a suspend for good
		save_job_outcome_t out;
		if (save_job_wait(&out) && !out.ok)
			wrfprintf(stderr, "'%s' was not saved: %s\n", out.path, out.why);
	}
	// Every thread that may record a line or draw ends first
	paint_queue_end();
	end_sound_threads(s);
	noise_bank_discard(s);
	if (s->img)
		s->img->display_stopped = 1;
	if (threads)
	{
		ks_thread_join_and_null(&threads->redraw);
		ks_thread_join_and_null(&threads->waveform);
		waveform_threads_wait();	// and those detached while still running
	}
	panel_mouse_quit();	// a stroke's redraw, when the window closed during one
	join_layer_job();
	ks_thread_join_and_null(&s->load.thread);
	early_load_discard();	// the command line's file when its Open never came

	save_sound_live(NULL, 0, -1);
	history_close();
	close_sdl_audio(s);
	sdl_quit_actions();
	os_deinit();
	wrfprintf(stdout, "\nQuitting program.\n");
}
