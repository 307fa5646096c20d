// live_recording.h: saving what the listener hears to a sound file.
// The audio callback hands each output buffer to live_output_ring_push()
// (app/sound/live_output_ring.h), which only copies it into a ring allocated
// beforehand (no allocation, no file, no lock); the main loop moves the ring
// into the file once per frame. The file is a 32-bit float stereo WAV at
// SOUND_SAMPLERATE (the 18-byte fmt chunk and the fact chunk of non-PCM data,
// their sizes and frames written in when the recording ends), made beside its
// target ("<path>.part") and renamed over it when the recording ends, so an
// unfinished recording never replaces a file.
//
//	save_sound_live("take.wav", 0, 1);	// main thread: start recording
//	live_output_ring_push(out, frames);	// audio callback, every buffer
//	save_sound_live(NULL, 0, 0);		// main loop, every frame: write what came
//	save_sound_live(NULL, 1, 0);		// suspend (the output is not kept) ...
//	save_sound_live(NULL, 0, -1);		// finish, as the program does when it quits
#pragma once
#include <cstddef>
#include <cstdint>

// action 1: starts recording into path (finishing a running recording first),
// suspended when suspend is 1. action 0: writes what the ring holds and sets the
// suspended state to suspend. action -1: writes the rest, completes the header
// and renames the file into place; nothing when no recording runs.
// Returns 1 when the action was done, 0 (message) when it failed or had nothing to act on.
int save_sound_live(const char *path, int suspend, int action);

int live_recording_active();		// 1 while a recording runs
uint64_t live_recording_frames();	// frames written to the file so far
uint64_t live_recording_dropped();	// frames lost because the ring was full
