// sound_length.h: the length a sound file's header states, read without the
// samples, so that work that depends only on the length (the analysis's
// plans, app/spectral/analysis.h) can start while the samples are read.
//
//	size_t frames; int rate;
//	if (sound_file_stated_length("a.wav", &frames, &rate)) ...
//
// WAV (the data chunk's size), AIFF and AIFC (COMM's frame count) and FLAC
// (STREAMINFO's total samples) state it; other formats, a length the header
// leaves unknown, or a header that can't be read give 0, silently: the reader
// of the samples tells what is wrong with a file. A WAV or AIFF length is cut
// to the bytes the file holds. It is a prediction all the same (a FLAC stream
// may end early): whoever uses it checks it against the samples read.
#pragma once
#include <cstddef>

int sound_file_stated_length(const char *path, size_t *frames, int *rate);	// 1 when stated
