// app_init.cpp: see app_init.h
#include "app/app_init.h"
#include "app/graphics/conv_fft.h"
#include "app/graphics/image_state.h"
#include "app/io/file_loading.h"
#include "app/sound/sound_state.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/synth_threads.h"
#include "support/platform/platform_linux.h"
#include "support/memory/alloc.h"
#include <cstdlib>
#include <mutex>
#include <new>

// Prepares process-wide state once, then builds and tears down a document's image and sound
// records. Simultaneous first callers of app_init wait until the one running the body has
// finished. Teardown stops the threads before freeing buffers and mutexes they could still be
// using.
void app_init()
{
	static std::once_flag once;
	std::call_once(once, [] {
		cfft_init();
		// one processor is left to the main thread and the audio callback
		int n = core_count() - 1;
		// With one processor n is 0 and is raised to 1; with eight it stays 7.
		CORE_COUNT = n < 1 ? 1 : n;
	});
}

void app_document_init(image_state_t *img, sound_state_t *s)
{
	// Runs no destructor on the old contents, so a record still owning buffers would leak them.
	new (img) image_state_t{};
	image_state_init(img);
	sound_state_init(s, img);
	resize_sound(s, NULL, 0);
}

void app_document_free(image_state_t *img, sound_state_t *s)
{
	end_sound_threads(s);
	ks_thread_join_and_null(&s->load.thread);
	load_request_clear(&s->load);
	free_sound_blocks(s);
	free_synth_state(s);
	free_null((void **) &s->live_noise);
	free_null((void **) &s->row_rms);
	free_null((void **) &s->live_columns);
	ks_mutex_destroy(&s->claim_mutex);
	ks_mutex_destroy(&s->stream_mutex);

	free_image(img, 1);
	free_null_2d((void ***) &img->orig, 1);
	img->orig_w = img->orig_h = 0;
	free(img->layers);
	img->layers = NULL;
	ks_mutex_t *m[] = { &img->image_mutex, &img->transposed_mutex, &img->live_image_mutex, &img->flip_mutex,
		&img->display_mutex, &img->strip_mutex, &img->live_norm_mutex, &img->live_noise_mutex };
	for (ks_mutex_t *mu : m)
		ks_mutex_destroy(mu);

	// Takes no document: the original sound is shared state, not a field of s.
	orig_sound_free();
}
