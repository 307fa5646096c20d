// sound_state.cpp: the globals of the sound side.
#include "app/sound/sound_state.h"
#include <cstddef>

sound_state_t *psnd = NULL;
float *orig_snd = NULL;
int orig_len = 0;
int lossless_mode = 0;
int SOUND_SAMPLERATE = 44100;
