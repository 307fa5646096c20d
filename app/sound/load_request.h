// load_request.h: the record of an "Open" or "Import" in flight, which the sound
// state holds (sound_state_t::load) so that the file loader on its thread and
// the main thread that takes the result in meet in one place.
// The loader and its taker are in app/io/file_loading.h, which says how the
// record is filled, published and cleared.
//
// The loader fills the record and publishes it last, through `done` (release
// store; the taker reads it with acquire), so the taker sees every field the
// loader wrote. A request whose `done` is still set is not overwritten.
#pragma once
#include <atomic>
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/general/threading.h"
#include "app/spectral/analysis.h"

struct load_request_t
{
	std::atomic<int> done;		// 1 when a result waits to be taken in
	int import;			// 1 "Import" (new layer), 0 "Open" (new document)
	int h_mode, v_mode;		// per axis: 0 crop, 1 fit, 2 extend
	analysis_params_t anal;		// the sound state's analysis parameters when the request was filled
	int constant_tr;		// Constant Time Resolution Analysis for this load
	float **image;			// the loaded image (contiguous rows), size or target_size
	float **orig_image;		// opened sound: a copy of the analysed image
	// opened sound: the largest values of image's runs of columns, made while
	// it was normalised (composite_max_floats, app/graphics/compositing.h);
	// NULL when none were made. The reception hands it to compositing.
	float *image_max;
	// opened sound: image's scaled pixels at the columns of its first view,
	// view_samples_w of them a row, made while it was normalised for a view
	// that width (view_width_hint); NULL when none were made
	float *view_samples;
	int view_samples_w;
	float *samples;			// opened sound: the samples at SOUND_SAMPLERATE
	uint8 *rgba;			// opened picture other than TIFF: its colours without luminosity
	xyi_t target_size;		// size the image must have; zero for "Open"
	xyi_t size;			// size of the decoded image
	size_t sample_count;
	char path[4096];
	ks_thread_t thread;
	int low_priority;		// the loader's thread lowers its priority (the Open window's loads)
	int quiet;			// a file that gives nothing is not told to the user (the early load's, told by the load after it)
	// The line the taker records once the load gave a document ("Open ..." or
	// "Import ..."), after the analysis settings when record_analysis is set;
	// empty for a load that a command line runs, which is recorded as it is run.
	// Set by the Open window's caller after the loader started; read by the taker.
	char record_line[4200];
	int record_analysis;
	// 1 when the document the load gives is a new one (the Open window's
	// "Open"): the taker then starts its history, sets the document's folder
	// and marks it as opened; a load that gives nothing leaves all three to
	// the document that stays
	int new_document;
};
