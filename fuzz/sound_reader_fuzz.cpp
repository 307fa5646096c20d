// libFuzzer target for the WAV and AIFF readers: any bytes must give a
// buffer or NULL, without reading outside the input or hanging. Built with
// -DMIRAVOLANTEX_FUZZ=ON (target fuzz_sound_reader); run by scripts/fuzz.sh.
#include "app/io/sound_files.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	size_t frames;
	int channels, rate;
	float *s = load_sound_wav_mem(data, size, &frames, &channels, &rate);
	free(s);
	s = load_sound_aiff_mem(data, size, &frames, &channels, &rate);
	free(s);
	return 0;
}
