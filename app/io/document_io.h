// document_io.h: moving pictures and sounds between files and the document.
//
//	size_t n;
//	float *s = load_sound_and_resample("a.wav", &n);	// mono at SOUND_SAMPLERATE
//	float **im = rgb_to_float(rgba, w, h);			// grey 0..1, free_2d(im, 1)
//	normi(im, w, h, 1.f);					// largest magnitude becomes 1
//	int kind = file_type(path);				// 0 none, 1 picture, 2 sound, 3 archive
//
// resample_fft changes the rate of a whole sound with one forward FFT of the
// input (padded to whole seconds) and one inverse FFT of the output size. It
// keeps the level: a sine comes out with the amplitude it went in with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

float **rgb_to_float(uint8 *rgba, int w, int h);		// (c0 + c1 + c2) / 765 per pixel; NULL for a NULL picture or empty size
void rgb_no_luminosity(uint8 *rgba, int w, int h);		// keeps each pixel's chromaticity with c0 + c1 + c2 about 255
// The spill of rgb_no_luminosity's near-black complements: a value over 255
// becomes 255 and gives half its excess to each of the other two, channel 0
// first; channel 2's spill prints "C0 C1 C2 -> C0 C1 255" on standard output.
// No 8-bit pixel brings a complement past 177; callers with other bounds can.
void rgb_spill_complements(int C[3]);
float **float_1d_to_float_2d(float *data, xyi_t size);	// row pointers into data; free the table only
float normi(float **im, int w, int h, float peak);		// scales so the largest magnitude is peak; returns the factor (0 for an all-zero image)
// What normi_with_extras makes of the scaled rows besides, while each is in
// the core's cache: the first composite's runs of columns and the pixels the
// first view samples, for a composite that is a view of these pixels
struct normi_extras_t {
	float *maxes;		// composite_max_floats(w, h) floats laid out as composite_max (app/graphics/compositing.h), or NULL
	const int *columns;	// sample_w columns of the image, or NULL
	int sample_w;
	float *samples;		// h rows of sample_w: row y's scaled pixels at columns
};
// normi, and in the same pass the extras that are not NULL (extras NULL: normi alone)
float normi_with_extras(float **im, int w, int h, float peak, const normi_extras_t *extras);
float *resample_fft(float *samples, size_t *len, int from_rate, int to_rate);	// takes samples; NULL (and *len 0) when it can't
float *load_sound_and_resample(const char *path, size_t *len);
int file_type(const char *path);
int path_is_tiff(const char *path);	// 1 when the file name's extension contains "tif" (any case), not the folders' names
// The image divided by its largest value: a 32-bit float TIFF for a path with
// "tif", else 8-bit grey of the square root (PNG, BMP or JPEG by extension).
// An image without a positive value is written black. Returns 1 when written.
int save_image_mv(float **im, int w, int h, const char *path);
uint32 file_size(FILE *f);

// The document's sound as the synthesis makes it from the composite: lossless
// synthesis from the original sound when the mode's lossless_mode is on and there is one,
// else noise synthesis (which also stands for live synthesis: the live output
// is made sample by sample by the audio callback and has no renderer of its
// own). Rendered by the block workers on a copy of the sound state, so the
// document's own synthesis is not disturbed; the composite must be up to date.
// Mono, at SOUND_SAMPLERATE, scaled to a peak of 1 (silence stays 0); free()
// it. NULL (*len 0) and a message when there is no image, no geometry or
// processing is suspended.
struct sound_state_t;
float *render_document_sound(sound_state_t *s, size_t *len);
// Its two halves, for a render on a thread of its own (app/io/save_job.h).
// prepare (main thread) checks the document and fills the zeroed r, the
// render's own sound state, with the geometry and, for noise synthesis, the
// band noise; 0 and a message (r freed) when no sound can be made. run, on
// any one thread, renders r with the block workers, which read the
// document's composite, original image and original sound meanwhile, and
// returns the sound as render_document_sound does; r is left for the caller
// to free (free_sound_struct_copy), so its statuses can be read meanwhile.
int render_document_prepare(sound_state_t *s, sound_state_t *r, int *lossless);
float *render_document_run(sound_state_t *r, int lossless, size_t *len);

// What a "Save" line does with its path, by file type: a picture of the
// composite (save_image_mv), a status archive (save_archive_status) or the
// document's sound as 32-bit float mono WAV or AIFC by extension (.wav, .wave,
// .aif, .aiff, .aifc). Recomposites first when the image asks for it. Returns 1
// when written; 0 and a message otherwise. A saved archive marks the document
// as saved (image_state_t's as_saved).
int save_document_file(sound_state_t *s, const char *path, const char *title);
int is_sound_writer_path(const char *path);	// 1 for the extensions a sound is saved with (.wav, .wave, .aif, .aiff, .aifc)

// Builders of a whole document, through the loader and the reception of "Open"
// (app/io/file_loading.h) on the calling thread. new_image opens a picture, or
// with an empty path makes a blank document as wide as the view and as tall as
// the analysis range; load_sound opens a sound. 1 when the document was made.
int new_image(sound_state_t *s, const char *path);
int load_sound(const char *path, sound_state_t *s);

// Mix Channel Files to Stereo: the left and the right channel, each from a file of
// its own (mixed to mono when it has more), into one stereo file (float WAV or
// AIFC by extension) at the left file's rate; the shorter one ends in silence.
// 0 when written, -1 (message) otherwise.
int stereo_merge_files(const char *left_path, const char *right_path, const char *out_path);
// the same, its outcome (or the reason of its failure) on the status line
int stereo_merge_told(const char *left_path, const char *right_path, const char *out_path);
void stereo_merge();	// asks for the two files and the output with the file dialogs
void image_no_zero();	// nothing to do; kept for callers of the old interface
