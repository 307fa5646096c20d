// early_load.h: the command line's sound read and analysed while the window
// is being made.
//
//	early_load_start(path, anal, constant_tr);	// main, before the window
//	... the file flow opens path as usual; on the loader's thread:
//	if (!early_load_take(req)) load_file_isolated_thread(req);
//	early_load_discard();	// at quit, or when the file is not opened after all
//	if (early_load_running()) ...	// any thread, every frame: the progress window shows
//
// The window, the fonts and the first frame take a few hundred milliseconds
// before the file flow opens the command line's file; the loader does the same
// work meanwhile, on a thread of its own at the main thread's priority, into a
// request of its own. The Open that follows records its lines and shows its
// progress window as any other; its loader takes the early result instead of
// reading the file again when the request asks for the very same load: the
// same resolved path, the same analysis parameters, Constant Time Resolution
// and channel options (left or right channel only), an Open (not an Import),
// and the file unchanged since (device, inode, size and modification time). Anything else, or an early load that
// read nothing, is dropped and the file loaded again, which then tells the user
// why it read nothing: the early load tells nothing itself.
//
// One early load per run. The main thread starts it; early_load_take and
// early_load_discard may run on any thread and serialise on a mutex, waiting
// for the early load to end. The window shows the "Sound Analysis Progress"
// window from its first frame while the early load runs, before the Open
// that takes it has started (app/gui/dialogs/dialog_import.h).
#pragma once
#include "app/sound/load_request.h"

// Starts the early load of path (a sound file; nothing for another kind or an
// unreadable file). The analysis parameters and the option are those the
// document's Open will fill its request with.
void early_load_start(const char *path, analysis_params_t anal, int constant_tr);
// When req asks for what the early load made, moves its result into req,
// publishes it (done) and returns 1; else drops the early result and returns 0.
// Waits for the early load to end. 0 at once when there is none.
int early_load_take(load_request_t *req);
void early_load_discard();	// waits for the early load to end and frees what it made
// 1 from the start until the early load has ended. Never waits, so the main
// thread asks it every frame while the loader's thread waits in early_load_take.
int early_load_running();
// 1 from the start until early_load_take or early_load_discard has had its
// result: until then the analysis progress (anal_progress) is the early load's.
// Never waits.
int early_load_unclaimed();
