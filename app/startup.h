// startup.h: the editor's start-up and shutdown pieces that main() puts in
// order: the window and its two screen buffers, the command-line path, and the
// quitting sequence. It fills the window's globals (SCRN_W, SCRN_H, sfb0,
// sfb1 and the palette pictures, app/graphics/window_screen.h), which the
// drawing code below the shell reads.
//
//	startup_malloc_arenas();			// first of all, before any thread starts
//	startup_preload_begin();			// once, in the resource folder
//	graphics_init_window_sdl(&sfb0, &sfb1);		// once, after config_load
//	... the fonts and the panel's pictures, then startup_preload_end();
//	font = startup_take_builtin_font();		// the built-in vector font
//	quitting:
//		shell_quit(&snd, &threads);
//
// Main thread only.

#pragma once
#include "support/general/int_types.h"
#include "support/general/threading.h"
#include "app/gui/shell_threads.h"
#include <cstddef>

// At most MALLOC_ARENAS of glibc's allocator arenas. Each thread that
// allocates gets an arena of its own up to 8 per core, so every one of the
// window's threads (the loader's and the analysis's workers, the pictures'
// and the font's makers, the redraw, the synthesis workers) kept megabytes
// resident for a few small blocks: 57 MB after opening 10 minutes of sound
// (on 2 MB pages), with no change in the launch to the spectrogram
// (bench/launch_bench.sh: 2.3-3.3 s with 2 arenas and without, alternating).
//
// The allocator is left on small pages (no glibc.malloc.hugetlb), and no
// block asks for transparent huge pages: on the virtual machines this is
// timed on, the system hands back the memory a process frees to its host,
// and the first touch of such memory cost four times as much on a 2 MB page
// as on 4 kB pages (300 MB: 0.7-0.85 s against 0.17-0.19 s). Launched on
// 2 MB pages, 10 minutes of sound took 0.65 s to the spectrogram against
// 0.57 s, 60 minutes 4.2 s against 3.4 s (alternating runs).
enum { MALLOC_ARENAS = 2 };
void startup_malloc_arenas();

struct sound_state_t;
struct image_state_t;

#define WINDOW_TITLE "Miravolantex 1.11.2"


// The maximised, resizable window "Miravolantex 1.11.2", SCRN_W x SCRN_H from
// the frame buffer, and the two zeroed screen buffers sized for the frame
// buffer's largest dimensions. The window's minimum size keeps the image area
// at least one pixel each way (window_min_size). Returns 0 with a message when
// no window could be made (the buffers are still made, for the window's size of 0).
int graphics_init_window_sdl(uint8 **screen0, uint8 **screen1);
// What start-up needs and can make on other threads while the main thread
// makes the window: the panel's largest pictures and the font sheets, decoded
// for load_image_mv to take (app/graphics/picture_bytes.h), and the built-in
// vector font; the first writes into the screen buffers that
// graphics_init_window_sdl makes in between. The end joins the pictures' and
// the buffers' threads once the panel has its pictures (nothing may draw into
// the screen buffers before it); the take waits for the font.
void startup_preload_begin();
void startup_preload_end();
struct vector_font_t *startup_take_builtin_font();	// made again here when no thread could make it

// The smallest window that holds the panel in every layout with its pieces
// apart and an image area of PANEL_MIN_IMAGE_H rows (app/gui/panel/panel_layout.h),
// and the in-window menu bar above it (MENU_BAR_H, 0 until the menus are made)
void window_min_size(int *w, int *h);
// Makes that the window's minimum size and grows a smaller window to it
void window_keep_min_size();

// The file named on the command line: the first argument, or the second when
// the first begins with "-" (a switch the system adds); 0 when there is none.
int command_line_file_index(int argc, char **argv);
// Start-up's reading of the command line: the file's path into path (size
// bytes) and its folder into current_doc_directory, both empty when there is
// no file or its path is too long (with a message). 1 when a path was taken.
// Once start_folder is known (app/io/command_path.h), a relative path is taken
// in it and so made absolute: it names the same file after start-up has made
// the resource folder the working folder.
int take_command_line_path(int argc, char **argv, char *path, size_t size);

// Quitting, in the order that keeps the history whole: no thread is left that
// could record a line (print_cmd_and_run reopens a closed history with "w",
// emptying it) when the history is closed. Playback paused; the paint queue
// stopped; the synthesis workers ended and the noise-bank builder cancelled;
// the redraw, waveform, layer-job and import threads joined; the live
// recording finished; the history closed; audio closed; SDL quit; then
// "\nQuitting program.\n" on stdout.
void shell_quit(sound_state_t *s, shell_threads_t *threads);
