// main.cpp: the editor's entry point: start-up in its fixed order, the frame
// loop, and quitting.
// main owns the document image and the sound state for the whole run; every
// other singleton is built here once, in the order below, and nothing is
// rebuilt except what a resize lays out again. No document exists after
// start-up: the image has no composite until a file is opened or made.
#include "app/app_init.h"
#include "app/startup.h"
#include "app/shell_seam.h"
#include "app/graphics/window_screen.h"
#include "app/font/bitmap_font.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/frame/frame_loop.h"
#include "app/gui/view/image_display.h"
#include "app/gui/frame/shell_install.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/gui/frame/synthesis_restart.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_bar.h"
#include "app/io/app_data.h"
#include "app/io/command_path.h"
#include "app/io/config.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/io/save_job.h"
#include "app/sound/audio_device.h"
#include "app/sound/playback.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "support/general/hashing.h"
#include "support/fileio/file_management.h"
#include "support/general/time.h"
#include "support/general/wrappers.h"
#include "support/graphics/colour.h"
#include "support/graphics/colour_spaces.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/mouse.h"
#include "support/platform/platform_linux.h"
#include "support/platform/modal_box.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/text_caret.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

// One of the display's pictures from gfx/; a missing one is told by the loader and stays 0 x 0
static void load_picture(image_state_t *pic, const char *path)
{
	pic->pic = load_image_mv(path, &pic->pic_w, &pic->pic_h, 0);
	if (pic->pic == NULL)
		pic->pic_w = pic->pic_h = 0;
}

// With MIRAVOLANTEX_PRINT_COMPOSITE_HASH set, "Composite hash: " and the hash
// of the document's composite (recomputed first) on standard output at quit,
// so that a session and the replay of its history can be compared from outside
static void print_composite_hash(sound_state_t *s)
{
	const char *on = getenv("MIRAVOLANTEX_PRINT_COMPOSITE_HASH");
	if (on == NULL || on[0] == 0 || s->img == NULL)
		return;
	float peak;
	uint64 h = document_composite_hash(s, &peak);
	image_state_t *img = s->img;
	wrfprintf(stdout, "Composite hash: %016llx (%d x %d)\n", (unsigned long long) h, img->w, img->h);
}

// With MIRAVOLANTEX_PRINT_CALLBACK_LOAD set, the audio callback's time against
// its buffers' duration over the run, on standard output at quit
static void print_callback_load()
{
	long n = callback_load.buffers.load();
	double period = callback_load.period_s.load();
	if (!callback_load.on.load() || n == 0 || !(period > 0.))
		return;
	wrfprintf(stdout, "Audio callback: %ld buffers of %.2f ms, busy %.2f%% of the time on average, %.2f%% at most\n",
		n, 1000. * period / n, 100. * callback_load.busy_s.load() / period, 100. * callback_load.longest_share.load());
}

// A TERM that ends a message box quits from inside the box's caller (a No to
// the question before closing would otherwise go on to replace the document
// first): the run's sound and threads, for that quit
static sound_state_t *term_quit_snd;
static shell_threads_t *term_quit_threads;
static void quit_after_term()
{
	print_composite_hash(term_quit_snd);
	print_callback_load();
	shell_quit(term_quit_snd, term_quit_threads);
	exit(0);
}

int main(int argc, char **argv)
{
	startup_malloc_arenas();	// before the first thread
	static image_state_t img;
	static sound_state_t snd;
	shell_threads_t threads = {};
	frame_state_t frame;
	frame_state_init(&frame, argc);

	// Before anything can record a line: the history of this run, locked
	// against a second program on the same data folder
	history_claim(app_data_folder());
	// what saves killed midway left, there and in the folders their notes name
	save_temp_notes_in(app_data_folder());
	remove_stale_save_temps(app_data_folder());

	callback_load.on = getenv("MIRAVOLANTEX_PRINT_CALLBACK_LOAD") != NULL;
	wrsrand((int) time(NULL));
	// before os_init leaves it: relative paths given on the command line are
	// read there, and the file choosers open there while no document has a folder
	start_folder_take();
	os_init(argv);	// log file, banner, the resource folder as working folder
	// the pictures and the vector font are made beside the window's making
	startup_preload_begin();
	// the file flow opens it on the second frame, reading it from argv: its
	// argument becomes the path taken in the start folder
	static char command_line_path[sizeof file_flow.path];
	int file_arg = command_line_file_index(argc, argv);
	if (take_command_line_path(argc, argv, file_flow.path, sizeof file_flow.path) && file_arg)
	{
		memcpy(command_line_path, file_flow.path, sizeof command_line_path);
		argv[file_arg] = command_line_path;
	}
	file_flow.argc = argc;
	file_flow.argv = argv;
	file_flow.threads = &threads;

	config_load();
	os_init2();
	synthesis_set_lossless(0);
	tool_set_harmonics(0);
	tool_set_magnet(0);
	orig_sound_free();
	history_close();	// nothing has opened it yet: the first recorded command does
	app_init();	// CORE_COUNT: processors - 1, at least 1; FFTW's planner lock
	// read and analysed while the window is made, taken by the file flow's Open
	if (file_flow.path[0])
		file_flow_preload(file_flow.path);

	fb->use_drawq = 0;	// all drawing is direct, into the screen buffers
	graphics_init_window_sdl(&sfb0, &sfb1);
	load_picture(&palette, "gfx/palette.png");
	load_picture(&gradient, "gfx/gradient.png");
	load_picture(&rainbow, "gfx/rainbow.png");
	draw_menu_shadow(NULL, 0, 0, 0, 0);	// the in-window menu's shadow picture, loaded once
	font_load(&futura12, "gfx/font/font12.png", "gfx/font/font12_limits.png", -5);
	font_load(&futura16, "gfx/font/font16.png", "gfx/font/font16_limits.png", -7);
	font_load(&futura24, "gfx/font/font24.png", "gfx/font/font24_limits.png", -11);
	ctrl = control_text_init(&text, &futura12, &futura24);
	startup_preload_end();	// every preloaded picture is taken by now
	history_title_slot = text[TEXT_TITLE].text;	// the document title the "Title" line sets
	// the menus after the fonts and after config_load set cmd_flags.history_menu_on
	menu_bar_init(futura16);
	refresh_history_menu_checks(menu_bar.menu, menu_bar.menu_count);
	window_keep_min_size();	// with the menu bar's height now known

	// The image's layer table and mutexes come first: the audio callback,
	// which runs from sound_init on, reads them in live synthesis
	new (&img) image_state_t{};
	image_state_init(&img);
	sound_init(&snd, &img);
	psnd = &snd;
	img.redraw_flag = &frame.flip_needed;
	img.screen = sfb0;
	shell_seam_install();	// the document's refreshes, checks, redraws and view fits reach the window from here on
	after_res_change(ctrl, text, &snd);
	tool_set_slow_mouse(0);
	key.lossless_announced = synthesis_mode().lossless_mode;	// the mode a new history starts in, so it is not recorded

	mouse = init_mouse();
	mouse.zoom_control_enabled = 0;	// the middle button pans the image instead
	zc = init_zoom(&mouse, drawing_thickness);
	calc_screen_limits(&zc);
	font = startup_take_builtin_font();	// the built-in vector font
	gui_col_def = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);
	text_sel_col = colour_mul(gui_col_def, 0.5);
	dialogs_register();	// before the first frame runs them
	save_jobs_in_background.store(1);	// a long sound's save must not stop the window

	term_quit_snd = &snd;
	term_quit_threads = &threads;
	modal_box_quit = quit_after_term;
	if (!cmd_flags.quit)
		frame_loop_run(&frame, &snd);
	print_composite_hash(&snd);
	print_callback_load();
	shell_quit(&snd, &threads);
	return 0;
}
