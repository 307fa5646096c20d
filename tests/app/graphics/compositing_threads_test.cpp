// Compositing on its own thread while command lines insert, duplicate, merge and
// delete layers, and while the main thread ends the sound threads: run under
// ThreadSanitizer by scripts/test-tsan.sh.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <chrono>
#include <algorithm>
#include "support/general/threading.h"
#include "support/memory/alloc.h"
#include "app/graphics/painting.h"
#include "app/io/command_reader.h"
#include "app/io/layer_commands.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "app/sound/synth_threads.h"

namespace {

// A live-synthesis document of w x h pixels with one layer, and (when
// redrawing) a redraw thread compositing it over and over until stop_redraw
struct LiveDoc {
	image_state_t img{};
	sound_state_t s{};
	float rms[24] = {}, noise = 0;
	std::atomic<int> stop{ 0 }, passes{ 0 };
	std::thread redraw;
	LiveDoc(int w, int h, float row_rms, int noise_rows, bool redrawing = true)
	{
		image_state_init(&img);
		s.img = &img;
		s.fmin = 20.f;
		s.fmax = 20480.f;
		s.logbase = 2.f;
		s.pps = 100.f;
		for (float &r : rms)
			r = row_rms;
		s.live_noise = &noise;
		s.row_rms = rms;
		s.live_noise_rows = noise_rows;
		cmd_reader.ctx = CTX_NONE;
		image_flags.view_group_only = 0;
		synthesis_set_live(1);
		char dims[64];
		snprintf(dims, sizeof dims, "Dimensions %d px x %d px", w, h);
		run_line(dims, &s, NULL, NULL, NULL);
		run_line("New layer \"Layer 0\"", &s, NULL, NULL, NULL);
		if (redrawing)
			redraw = std::thread([this] {
				while (!stop)
				{
					process_layers(&s);
					passes++;
				}
			});
	}
	// after at least 100 composites: the redraw thread ended, the live-volume
	// thread joined
	void stop_redraw()
	{
		while (passes < 100)
			std::this_thread::yield();
		stop = 1;
		redraw.join();
		join_live_volume_thread(&s);
		synthesis_set_live(0);
	}
	~LiveDoc()
	{
		run_line("Clear image", &s, NULL, NULL, NULL);
		free(img.layers);
	}
};

TEST(CompositingThreads, CompositeAgainstLayerEdits)
{
	LiveDoc d(40, 24, 0.f, 0);
	const char *lines[] = {
		"New layer \"A\"", "Blending multiplication", "Duplicate layer", "New separator \"S\"", "Blending maximum",
		"New layer \"B\"", "Blending horizontal propagation looped", "Turn layer off", "Turn layer on",
		"Merge down layer", "Selected layer -1", "Merge down layer", "Delete layer", "Merge all to new layer",
		"Delete layer", "Rename layer \"R\"", "Delete layer", "Delete layer",
	};
	for (int round = 0; round < 150; round++)
		for (const char *l : lines)
			run_line(l, &d.s, NULL, NULL, NULL);
	d.stop_redraw();

	EXPECT_GE(d.img.count, 1);
	EXPECT_LE(d.img.count, LAYER_MAX);
}

// The redraw thread's composites start the live-volume thread while the main
// thread ends the sound threads, as a stroke's redraw and a knob's restart do:
// the thread's handle is taken by one of them at a time
TEST(CompositingThreads, LiveVolumeThreadAgainstEndingTheSoundThreads)
{
	LiveDoc d(16, 8, 1.f, 8);
	for (int i = 0; i < 2000 || d.passes < 100; i++)
		end_sound_threads(&d.s);
	d.stop_redraw();

	EXPECT_EQ(d.img.live_norm_thread, (ks_thread_t) 0);
}

// A stroke's parts written into a composite that views the opened layer's
// pages while live synthesis reads its columns from it, as the audio callback
// does: only trying transposed_mutex, and reading the composite under it
TEST(CompositingThreads, StrokePartsAgainstLiveReadsOfAViewingComposite)
{
	const int w = 300, h = 12;
	LiveDoc d(w, h, 1.f, h, false);
	image_state_t &img = d.img;
	sound_state_t &s = d.s;
	// the layer as an Open leaves it: a sealed memory file
	layer_t *l = &img.layers[img.current];
	float **sealed = calloc_2d_contig_shared_t(float, h, w);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			sealed[y][x] = 0.01f * (float) ((x + y) % 7);
	seal_2d_contig((void **) sealed);
	free_2d((void **) l->data, 1);
	l->data = sealed;
	process_layers(&s);
	join_live_volume_thread(&s);
	ASSERT_EQ(img.live_reads_composite, 1);

	std::atomic<int> done{0};
	std::atomic<float> heard{0.f};
	std::thread audio([&] {
		float column[h];
		for (int c = 0; !done.load(); c = (c + 1) % w)
			if (ks_mutex_trylock(&img.transposed_mutex))
			{
				for (int y = 0; y < h; y++)
					column[y] = img.live_reads_composite ? img.composite[y][c] : img.transposed[c][y];
				ks_mutex_unlock(&img.transposed_mutex);
				heard = std::max(heard.load(), column[h / 2]);
			}
	});
	image_flags.stroke_active = 1;
	for (int i = 0; i < 200; i++)
	{
		paint_point_abs(NULL, &s, 0, 0, PAINT_WHITE, i == 0, (float) (i % w), 6.f, 8.f, 3.f, 0.5f);
		EXPECT_EQ(process_layers_changed(&s, NULL), 1);
	}
	image_flags.stroke_active = 0;
	for (int i = 0; i < 2000 && heard.load() <= 0.07f; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	done = 1;
	audio.join();
	EXPECT_GT(heard.load(), 0.07f) << "the reader never saw a dab";
	synthesis_set_live(0);
}

}	// namespace
