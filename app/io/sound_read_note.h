// sound_read_note.h: what the latest sound read on this thread found short of
// what its file declared. A reader whose header (or stream information) states
// more frames than the file holds still returns the frames that are there, and
// notes the shortfall here; the caller, which knows whom to tell, reads it after
// the read.
//
//	sound_read_note_clear();
//	float *s = load_sound_fl32_select_chan(path, &n, &ch, &rate, 0);	// clears it too
//	sound_read_note_t note = sound_read_note_last();
//	if (note.frames_declared)	// the file ends early
//		printf("read %.2f s of %.2f s\n", note.frames_read / note.rate, note.frames_declared / note.rate);
//
// The note is per thread, so loads on two threads don't see each other's.
// Sizes a header gives as "unknown" (a streamed file's 0xFFFFFFFF) are no
// declaration, and no shortfall is noted for them.
#pragma once
#include "support/general/int_types.h"

struct sound_read_note_t
{
	uint64 frames_declared;	// frames the file said it holds; 0 when the read was whole
	uint64 frames_read;	// frames that were there and were read
	double rate;		// the file's sample rate, to tell the lengths in seconds
};

void sound_read_note_clear();
// A reader's word: the file declares more frames than it holds (nothing is
// noted when declared <= read)
void sound_read_note_short(uint64 declared, uint64 read, double rate);
sound_read_note_t sound_read_note_last();
