// app_init.h: the one place where the document side of the program is set up
// before the first command line runs, and where a document is made and freed.
//
//	app_init();				// once, at start-up (later calls do nothing)
//	app_document_init(&image, &snd);	// an empty document on the default axis
//	psnd = &snd;
//	run_line("Open \"tone.wav\"", psnd, title, &redraw, NULL);
//	loaded_file_reception(psnd);		// the main loop does this every frame
//	...
//	app_document_free(&image, &snd);
//
// app_init() switches on FFTW's planner lock (the convolution, the resampler
// and the engine's FFT plan from several threads), fixes the number of worker
// slots at the processor count minus one (at least one), and leaves the shell
// seam (app/shell_seam.h) on its headless defaults until the shell replaces
// them (shell_seam_install, app/gui/frame/shell_install.h). It opens no window and
// no audio device: the program's start-up does
// that after it (sound_init, app/sound/audio_device.h), and headless users
// (tests, tools) need neither. Main thread, before any other thread starts.
#pragma once

struct image_state_t;
struct sound_state_t;

void app_init();

// A document with no image: the layer table and the image's mutexes, the sound
// state's mutexes, its table of sound blocks, and the axis and analysis
// parameters from the preference defaults (MIN_FREQ ... of app/spectral/analysis_defaults.h).
// Both records are overwritten whole; s->img becomes img.
void app_document_init(image_state_t *img, sound_state_t *s);
// Frees what the document and its commands allocated (layers, image buffers,
// the original image and sound, sound blocks, synthesis state, a pending load)
// and destroys the mutexes. The synthesis threads are ended first.
void app_document_free(image_state_t *img, sound_state_t *s);
