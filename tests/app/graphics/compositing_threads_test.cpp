// Compositing on its own thread while command lines insert, duplicate, merge and
// delete layers, and while the main thread ends the sound threads: run under
// ThreadSanitizer by scripts/test-tsan.sh.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "app/io/command_reader.h"
#include "app/io/layer_commands.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "app/sound/synth_threads.h"

namespace {

// A live-synthesis document of w x h pixels with one layer, and a redraw
// thread compositing it over and over until stop_redraw
struct LiveDoc {
	image_state_t img{};
	sound_state_t s{};
	float rms[24] = {}, noise = 0;
	std::atomic<int> stop{ 0 }, passes{ 0 };
	std::thread redraw;
	LiveDoc(int w, int h, float row_rms, int noise_rows)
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

}	// namespace
