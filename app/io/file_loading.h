// file_loading.h: the loader behind "Open" and "Import", and the small sizing
// functions of the dialogs.
//
//	load_request_t req = {};	// normally the sound state's pending load
//	resolve_open_path(path, req.path, folder);
//	copy the analysis parameters, set import and the modes, then
//	load_file_isolated_thread(&req);	// on the thread of the command
//	... the main thread takes the result once done reads 1
//
// The loader fills the request and publishes it last, through `done` (release
// store; the taker reads it with acquire), so the taker sees every field the
// loader wrote. A request whose `done` is still set is not overwritten: the
// loader refuses it until the taker has zeroed it.
//
// In the program the request is the sound state's `load`: the "Open" and
// "Import" lines fill it and run the loader on their own thread
// (load_file_for_command), and the main thread calls loaded_file_reception()
// once per frame and after every archive line; the reception turns the result
// into document lines run with run_line() (not recorded: the history holds the
// "Open" or "Import" line, whose replay loads again). A load that gave nothing
// (missing file, undecodable data) leaves the document as it was and tells the
// user why in the window, through the notice of app/io/user_notice.h (set on
// the thread that found it: the loader's own for undecodable data).
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "app/sound/load_request.h"
#include "app/graphics/picture_bytes.h"	// load_image_mv, the reader of the pictures opened here and of the interface's

struct sound_state_t;
struct image_state_t;

extern char input_audio_name[2048];	// file name of the last sound opened (the lossless reference)

char *resolve_open_path(const char *path, char *out, const char *folder);	// out: 4096 bytes
int load_file_isolated_thread(load_request_t *req);	// -1 for an archive or a request not yet taken, else 0
// Adds src into the zeroed dst with blit_scale_float (flat-top resampling): fit
// axes scaled by (dst - 1) / (src - 1), others 1:1; what lies past dst is cut
void scale_to_layer(float **dst, xyi_t dst_size, float **src, xyi_t src_size, xyi_t modes);

// "Open"/"Import" of path (import 1, modes per axis 0 crop, 1 fit, 2 extend): fills
// s->load with the analysis parameters, the path resolved in current_doc_directory
// and, for an import, the document size as target, then runs the loader on the
// calling thread. Refused (-1, message) while a load runs or waits, -1 for an
// archive; 0 and a message when the file is found nowhere; else the loader's
// result. The Constant Time Resolution option applies to a line the user runs;
// a line replayed from an archive or the history analyses with its own lines
// alone, which record that option as a minimum pitch resolution of 0.
int load_file_for_command(sound_state_t *s, const char *path, int import, int h_mode, int v_mode);
// A load on the calling thread leaves that thread's priority as it was.
// Starts the loader of an "Open" of path as a thread; 1 when started, 0 when the
// path resolves to nothing, -1 for an archive or while a load runs or waits
int load_file_caller(sound_state_t *s, const char *path);
// The same for an "Open" or "Import" with its modes, as the Open window gives
// them: the line is recorded by the caller and never run, so the command reader
// stays on the main thread while the file is read and analysed. The thread runs
// at low priority with low_priority set (the Open window's loads), else at the
// caller's (the command line's file, which would otherwise load on the main thread).
// The thread takes the command line's early load instead of reading the file
// when it is the same load (app/io/early_load.h); a load on the calling thread
// drops it.
int load_file_start_thread(sound_state_t *s, const char *path, int import, int h_mode, int v_mode, int low_priority);
// 1 while a load runs on its thread or its result waits to be taken in (main thread)
int load_file_pending(const sound_state_t *s);
// Takes a finished s->load into the document (main thread); nothing unless done
void loaded_file_reception(sound_state_t *s);
// Records the analysis settings in the history without running them, so that a
// replayed "Open" or "Import" analyses as this one did
void print_analysis_commands(sound_state_t *s);
// The same lines for the settings a (with constant_tr, the Constant Time
// Resolution option, as a minimum pitch resolution of 0)
void print_analysis_lines(sound_state_t *s, const analysis_params_t *a, int constant_tr);
void load_request_clear(load_request_t *req);	// frees what the request holds and zeroes it, done last

float calc_bpo_from_height(sound_state_t *s, int height, float fmin, float fmax);	// in the frequency-scale base of s
int calc_height_from_bpo(float bpo, float fmin, float fmax);	// 0 when no int holds it (or NaN)
float calc_duration_from_width(sound_state_t *s, int width, float pps);
int calc_width_from_duration(float seconds, float pps);		// 0 when no int holds it (or NaN)
