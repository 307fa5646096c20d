// libFuzzer target for the WAV and AIFF readers: any bytes must give a
// buffer or NULL, without reading outside the input or hanging. Built with
// -DMIRAVOLANTEX_FUZZ=ON (target fuzz_sound_reader); run by scripts/fuzz.sh.
// The memory readers take the bytes as they are. The file readers, which the
// editor opens sounds with (the WAV one reads and converts 256 KiB slices),
// take them from a file in memory, in the channel mode the last byte chooses;
// one input in eight is followed there by 320 KiB of filler, so that a data
// chunk whose stated size runs on spans several slices. The header reader
// that predicts a file's length (WAV, AIFF or FLAC, told by the bytes) reads
// the same file first.
#include "app/io/sound_files.h"
#include "app/io/sound_length.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

// The file the file readers open, by two names whose extensions choose the
// reader: links to a memory file, in a folder of this process's own
struct fuzz_file_t {
	int fd;
	std::string dir, wav, aiff;
};

static void remove_fuzz_file(void);

static fuzz_file_t *fuzz_file(void)
{
	static fuzz_file_t f = {-1, "", "", ""};
	if (f.fd >= 0)
		return &f;
	const char *tmp = getenv("TMPDIR");
	std::string templ = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/fuzz_sound_reader.XXXXXX";
	std::vector<char> name(templ.begin(), templ.end());
	name.push_back('\0');
	f.fd = memfd_create("fuzz_sound_reader", MFD_CLOEXEC);
	if (f.fd < 0 || mkdtemp(name.data()) == NULL)
	{
		perror("fuzz_sound_reader: no file for the file readers");
		abort();
	}
	f.dir = name.data();
	f.wav = f.dir + "/input.wav";
	f.aiff = f.dir + "/input.aiff";
	std::string target = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(f.fd);
	if (symlink(target.c_str(), f.wav.c_str()) != 0 || symlink(target.c_str(), f.aiff.c_str()) != 0)
	{
		perror("fuzz_sound_reader: no link to the memory file");
		abort();
	}
	atexit(remove_fuzz_file);
	return &f;
}

static void remove_fuzz_file(void)
{
	fuzz_file_t *f = fuzz_file();
	unlink(f->wav.c_str());
	unlink(f->aiff.c_str());
	rmdir(f->dir.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	size_t frames;
	int channels, rate;
	float *s = load_sound_wav_mem(data, size, &frames, &channels, &rate);
	free(s);
	s = load_sound_aiff_mem(data, size, &frames, &channels, &rate);
	free(s);

	static const uint8 filler[320 << 10] = {};
	fuzz_file_t *f = fuzz_file();
	int last = size ? data[size - 1] : 0;
	int padded = (last & 7) == 7;
	if (ftruncate(f->fd, 0) != 0 || pwrite(f->fd, data, size, 0) != (ssize_t) size
		|| (padded && pwrite(f->fd, filler, sizeof filler, size) != (ssize_t) sizeof filler))
		abort();
	const int modes[] = {-1, 0, 1, 2, 3};
	int mode = modes[(last >> 3) % 5];
	size_t stated;
	int stated_rate;
	sound_file_stated_length(f->wav.c_str(), &stated, &stated_rate);
	s = load_sound_fl32_select_chan(f->wav.c_str(), &frames, &channels, &rate, mode);
	free(s);
	s = load_sound_fl32_select_chan(f->aiff.c_str(), &frames, &channels, &rate, mode);
	free(s);
	return 0;
}
