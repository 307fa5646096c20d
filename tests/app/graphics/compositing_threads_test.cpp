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

TEST(CompositingThreads, CompositeAgainstLayerEdits)
{
	image_state_t img{};
	sound_state_t s{};
	image_state_init(&img);
	s.img = &img;
	s.fmin = 20.f;
	s.fmax = 20480.f;
	s.logbase = 2.f;
	s.pps = 100.f;
	float rms[24] = {}, noise = 0;
	s.live_noise = &noise;
	s.row_rms = rms;
	cmd_reader.ctx = CTX_NONE;
	image_flags.view_group_only = 0;
	synthesis_set_live(1);
	run_line("Dimensions 40 px x 24 px", &s, NULL, NULL, NULL);
	run_line("New layer \"Layer 0\"", &s, NULL, NULL, NULL);

	std::atomic<int> stop{ 0 }, passes{ 0 };
	std::thread redraw([&] {
		while (!stop)
		{
			process_layers(&s);
			passes++;
		}
	});
	const char *lines[] = {
		"New layer \"A\"", "Blending multiplication", "Duplicate layer", "New separator \"S\"", "Blending maximum",
		"New layer \"B\"", "Blending horizontal propagation looped", "Turn layer off", "Turn layer on",
		"Merge down layer", "Selected layer -1", "Merge down layer", "Delete layer", "Merge all to new layer",
		"Delete layer", "Rename layer \"R\"", "Delete layer", "Delete layer",
	};
	for (int round = 0; round < 150; round++)
		for (const char *l : lines)
			run_line(l, &s, NULL, NULL, NULL);
	while (passes < 100)
		std::this_thread::yield();
	stop = 1;
	redraw.join();
	join_live_volume_thread(&s);
	synthesis_set_live(0);

	EXPECT_GE(img.count, 1);
	EXPECT_LE(img.count, LAYER_MAX);
	run_line("Clear image", &s, NULL, NULL, NULL);
	free(img.layers);
}

// The redraw thread's composites start the live-volume thread while the main
// thread ends the sound threads, as a stroke's redraw and a knob's restart do:
// the thread's handle is taken by one of them at a time
TEST(CompositingThreads, LiveVolumeThreadAgainstEndingTheSoundThreads)
{
	image_state_t img{};
	sound_state_t s{};
	image_state_init(&img);
	s.img = &img;
	s.fmin = 20.f;
	s.fmax = 20480.f;
	s.logbase = 2.f;
	s.pps = 100.f;
	float rms[8] = { 1, 1, 1, 1, 1, 1, 1, 1 }, noise = 0;
	s.live_noise = &noise;
	s.row_rms = rms;
	s.live_noise_rows = 8;
	cmd_reader.ctx = CTX_NONE;
	image_flags.view_group_only = 0;
	synthesis_set_live(1);
	run_line("Dimensions 16 px x 8 px", &s, NULL, NULL, NULL);
	run_line("New layer \"Layer 0\"", &s, NULL, NULL, NULL);

	std::atomic<int> stop{ 0 }, passes{ 0 };
	std::thread redraw([&] {
		while (!stop)
		{
			process_layers(&s);
			passes++;
		}
	});
	for (int i = 0; i < 2000 || passes < 100; i++)
		end_sound_threads(&s);
	stop = 1;
	redraw.join();
	join_live_volume_thread(&s);
	synthesis_set_live(0);

	EXPECT_EQ(img.live_norm_thread, (ks_thread_t) 0);
	run_line("Clear image", &s, NULL, NULL, NULL);
	free(img.layers);
}

}	// namespace
