// sound_flags.h: the sound options that synthesis and playback read, as the
// global `sound_flags`, and the synthesis mode, owned here. The menus, the
// keyboard map and the command language set them (Live Synthesis, Long Block
// Duration, Loop Playback, Suspend Processing, Unnormalised Output, lossless
// synthesis); the synthesis workers, the audio callback's feeder, the sound
// export and the compositing read them.
// Each slot is atomic: the shell and the command reader write while the
// workers and the audio callback poll.
//
//	if (sound_flags.suspend_on) ...		// a worker waiting out Suspend Processing
//	synthesis_mode_t m = synthesis_mode();	// both halves of the mode at once
//	if (m.live_on && !m.lossless_mode) ...	// live synthesis plays
#pragma once
#include <atomic>

// The synthesis mode: lossless synthesis wins; without it live_on chooses
// live synthesis, else the stored blocks are synthesised from noise. One value,
// so that a reader never sees one half changed and the other not yet.
// Aligned to its 8 bytes: an atomic of a record aligned as its ints (4) is
// loaded by clang through libatomic's __atomic_load, a call that may take a
// lock, where g++ and clang both load and store an aligned one inline.
struct alignas(8) synthesis_mode_t {
	int live_on;		// 1: Live Synthesis is chosen (the menu check and the preference)
	int lossless_mode;	// 1: lossless synthesis is chosen (from the original sound)
};

struct sound_flags_t {
	// read by the audio callback, the synthesis workers, the compositing and the
	// main thread; written only by synthesis_set_live() and synthesis_set_lossless()
	std::atomic<synthesis_mode_t> synthesis;
	std::atomic<int> long_block_on;		// state: Long Block Duration
	std::atomic<int> loop_on;		// state: Loop Playback
	std::atomic<int> suspend_on;		// state: Suspend Processing (synthesis workers wait)
	std::atomic<int> unnormalised_on;	// state: Unnormalised Output (playback, live output and export skip the peak normalisation)
};
static_assert(std::atomic<synthesis_mode_t>::is_always_lock_free, "the audio callback reads the mode without a lock");
static_assert(alignof(synthesis_mode_t) == sizeof(synthesis_mode_t), "is_always_lock_free holds without this, yet clang then calls libatomic");

extern sound_flags_t sound_flags;

synthesis_mode_t synthesis_mode();	// the mode now, both halves of one reading
void synthesis_set_live(int on);	// live_on = on (0 or 1); lossless_mode stays
void synthesis_set_lossless(int on);	// lossless_mode = on (0 or 1); live_on stays
