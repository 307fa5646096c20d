// sound_read_note.cpp: the per-thread note of a sound file cut short (see
// sound_read_note.h).
#include "app/io/sound_read_note.h"

static thread_local sound_read_note_t read_note;	// this thread's latest read

void sound_read_note_clear()
{
	read_note = {};
}

void sound_read_note_short(uint64 declared, uint64 read, double rate)
{
	if (declared <= read || !(rate > 0.))
		return;
	read_note.frames_declared = declared;
	read_note.frames_read = read;
	read_note.rate = rate;
}

sound_read_note_t sound_read_note_last()
{
	return read_note;
}
