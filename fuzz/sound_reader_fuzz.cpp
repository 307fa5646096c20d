// libFuzzer target for the WAV and AIFF readers: any bytes must give a
// buffer or NULL, without reading outside the input or hanging.
#include "app/io/sound_files.h"

#include <cstdlib>

// Only the file-level readers and writers call these, and the fuzzer never
// does: they stand in so that the reader links without the support library.
void *load_raw_file(const char *, size_t *) { abort(); }
char *extract_file_extension(const char *, char *, size_t) { abort(); }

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
