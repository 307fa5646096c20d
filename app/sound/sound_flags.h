// sound_flags.h: the sound options that synthesis and playback read, as the
// global `sound_flags`. The menus, the keyboard map and the command language
// set them (Live Synthesis, Long Block Duration, Loop Playback, Suspend
// Processing); the synthesis workers, the audio callback's feeder and the
// compositing read them. Each slot holds 0 or 1 and is atomic: the shell and
// the command reader write while the workers poll.
//
//	if (sound_flags.suspend_on) ...		// a worker waiting out Suspend Processing
#pragma once
#include <atomic>

struct sound_flags_t {
	std::atomic<int> live_on;		// state: live synthesis is on
	std::atomic<int> long_block_on;		// state: Long Block Duration
	std::atomic<int> loop_on;		// state: Loop Playback
	std::atomic<int> suspend_on;		// state: Suspend Processing (synthesis workers wait)
};

extern sound_flags_t sound_flags;
