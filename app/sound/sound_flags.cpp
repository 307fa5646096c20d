// sound_flags.cpp: the sound options and the synthesis mode, all off at start-up.
#include "app/sound/sound_flags.h"

sound_flags_t sound_flags{};

synthesis_mode_t synthesis_mode()
{
	return sound_flags.synthesis.load();
}

void synthesis_set_live(int on)
{
	synthesis_mode_t m = sound_flags.synthesis.load();
	while (!sound_flags.synthesis.compare_exchange_weak(m, synthesis_mode_t{on ? 1 : 0, m.lossless_mode})) {}
}

void synthesis_set_lossless(int on)
{
	synthesis_mode_t m = sound_flags.synthesis.load();
	while (!sound_flags.synthesis.compare_exchange_weak(m, synthesis_mode_t{m.live_on, on ? 1 : 0})) {}
}
