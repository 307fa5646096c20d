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
#pragma once
#include <atomic>
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/general/threading.h"

struct load_request_t
{
	std::atomic<int> done;		// 1 when a result waits to be taken in
	int import;			// 1 "Import" (new layer), 0 "Open" (new document)
	int h_mode, v_mode;		// per axis: 0 crop, 1 fit, 2 extend
	float anal_fmin, anal_fmax, anal_pps, anal_transition_pps, anal_bpo, anal_min_bpo, anal_logbase;
	float **image;			// the loaded image (contiguous rows), size or target_size
	float **orig_image;		// opened sound: a copy of the analysed image
	float *samples;			// opened sound: the samples at SOUND_SAMPLERATE
	uint8 *rgba;			// opened picture other than TIFF: its colours without luminosity
	xyi_t target_size;		// size the image must have; zero for "Open"
	xyi_t size;			// size of the decoded image
	size_t sample_count;
	char path[4096];
	ks_thread_t thread;
};

char *resolve_open_path(const char *path, char *out, const char *folder);	// out: 4096 bytes
int load_file_isolated_thread(load_request_t *req);	// -1 for an archive or a request not yet taken, else 0
uint8 *load_image_mv(const char *path, int *w, int *h, int grey);	// RGBA (grey 0) or grey bytes (grey 1); NULL when unreadable
// Places src into the zeroed dst, fit axes scaled by (dst - 1) / (src - 1), others 1:1 and cut
void scale_to_layer(float **dst, xyi_t dst_size, float **src, xyi_t src_size, xyi_t modes);
struct sound_state_t;
float calc_bpo_from_height(sound_state_t *s, int height, float fmin, float fmax);	// in the frequency-scale base of s
int calc_height_from_bpo(float bpo, float fmin, float fmax);
float calc_duration_from_width(sound_state_t *s, int width, float pps);
int calc_width_from_duration(float seconds, float pps);
