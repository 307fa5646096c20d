// tones_wav.h: the sound the Open benchmarks open when given none, a 16-bit
// stereo 44.1 kHz WAV of a 440 Hz tone on the left and 1 kHz on the right,
// written to a temporary folder of its own.
//
//	std::string path = write_tones_wav(180);	// "" when it could not be written
//	... remove_tones_wav(path);			// the file and its folder
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string write_tones_wav(int seconds)
{
	char dir[] = "/tmp/miravolantex_open_XXXXXX";
	if (mkdtemp(dir) == NULL)
		return "";
	std::string path = std::string(dir) + "/tones.wav";
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL)
		return "";
	const uint32_t rate = 44100, frames = rate * (uint32_t) seconds, data = frames * 4;
	auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
	auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
	fwrite("RIFF", 1, 4, f), u32(36 + data), fwrite("WAVEfmt ", 1, 8, f);
	u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
	fwrite("data", 1, 4, f), u32(data);
	std::vector<int16_t> buf(2 * rate);
	for (uint32_t t0 = 0; t0 < frames; t0 += rate)
	{
		for (uint32_t i = 0; i < rate; i++)
		{
			double t = (double) (t0 + i) / rate;
			buf[2 * i] = (int16_t) (12000. * sin(2. * M_PI * 440. * t));
			buf[2 * i + 1] = (int16_t) (12000. * sin(2. * M_PI * 1000. * t));
		}
		fwrite(buf.data(), 4, rate, f);
	}
	// on disk before anything is timed: pages still being written back made
	// the first read of a fresh file several times slower than the next
	int synced = fflush(f) == 0 && fsync(fileno(f)) == 0;
	if (fclose(f) != 0 || !synced)
	{
		remove(path.c_str());
		rmdir(dir);
		return "";
	}
	return path;
}

inline void remove_tones_wav(const std::string &path)
{
	if (path.empty())
		return;
	remove(path.c_str());
	rmdir(path.substr(0, path.rfind('/')).c_str());
}
