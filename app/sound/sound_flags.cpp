// sound_flags.cpp: the sound options, all off at start-up.
#include "app/sound/sound_flags.h"

sound_flags_t sound_flags{};
