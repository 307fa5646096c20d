// wav_chunks.h: the chunks of a RIFF WAVE file's bytes, for tests that check
// the headers our float writers make, and a look through sox when it is
// installed (the tool a user checks a file with): its report, or the samples
// it decodes.
//
//	wav_chunks_t w = wav_chunks(bytes);
//	EXPECT_EQ(w.fmt_size, 18u);	// what IEEE float data needs
//	std::string said;
//	if (sox_stat(path, &said)) EXPECT_EQ(said.find("WARN wav"), std::string::npos);	// the header reader's warnings
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct wav_chunks_t {
	bool riff;		// "RIFF" size "WAVE" opens the file
	uint32_t riff_size;	// the size the RIFF header states
	std::vector<std::string> order;	// the chunk ids as they follow one another
	uint32_t fmt_size;	// 0 when there is no fmt chunk
	uint16_t tag, channels, block_align, bits, cb_size;	// cb_size: 0xFFFF when the fmt chunk has none
	uint32_t rate, byte_rate;
	bool has_fact;
	uint32_t fact_size, fact_frames;
	uint32_t data_size;
	size_t data_offset;	// 0 when there is no data chunk
};

static inline uint32_t wav_le(const std::vector<uint8_t> &b, size_t at, int bytes)
{
	uint32_t v = 0;
	for (int i = bytes - 1; i >= 0; i--)
		v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
	return v;
}

static inline wav_chunks_t wav_chunks(const std::vector<uint8_t> &b)
{
	wav_chunks_t w = {};
	w.cb_size = 0xFFFF;
	w.riff = b.size() >= 12 && memcmp(b.data(), "RIFF", 4) == 0 && memcmp(&b[8], "WAVE", 4) == 0;
	if (!w.riff)
		return w;
	w.riff_size = wav_le(b, 4, 4);
	for (size_t pos = 12; pos + 8 <= b.size(); )
	{
		std::string id(reinterpret_cast<const char *>(&b[pos]), 4);
		uint32_t size = wav_le(b, pos + 4, 4);
		w.order.push_back(id);
		size_t body = pos + 8;
		if (id == "fmt ")
		{
			w.fmt_size = size;
			w.tag = (uint16_t) wav_le(b, body, 2);
			w.channels = (uint16_t) wav_le(b, body + 2, 2);
			w.rate = wav_le(b, body + 4, 4);
			w.byte_rate = wav_le(b, body + 8, 4);
			w.block_align = (uint16_t) wav_le(b, body + 12, 2);
			w.bits = (uint16_t) wav_le(b, body + 14, 2);
			if (size >= 18)
				w.cb_size = (uint16_t) wav_le(b, body + 16, 2);
		}
		else if (id == "fact")
		{
			w.has_fact = true;
			w.fact_size = size;
			w.fact_frames = wav_le(b, body, 4);
		}
		else if (id == "data")
		{
			w.data_size = size;
			w.data_offset = body;
			break;	// the samples run to the end
		}
		pos = body + size + (size & 1);
	}
	return w;
}

// Runs "sox --i" and "sox FILE -n stat" on path, with what both print (both
// streams) in *said; false when sox isn't installed
static inline bool sox_stat(const std::string &path, std::string *said)
{
	if (system("command -v sox > /dev/null 2>&1") != 0)
		return false;
	said->clear();
	std::string cmd = "sox --i '" + path + "' 2>&1 && sox '" + path + "' -n stat 2>&1";
	FILE *p = popen(cmd.c_str(), "r");
	if (p == NULL)
		return false;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, p)) > 0)
		said->append(buf, n);
	int rc = pclose(p);
	if (rc != 0)
		said->append("\n(sox failed)");
	return true;
}

// The samples of the sound file at path as sox decodes them, interleaved
// 32-bit floats at full scale +-1 (no dither), in *samples, which is left
// empty when sox can't read the file; false when sox isn't installed
static inline bool sox_floats(const std::string &path, std::vector<float> *samples)
{
	if (system("command -v sox > /dev/null 2>&1") != 0)
		return false;
	samples->clear();
	std::string cmd = "sox -D '" + path + "' -t f32 - 2>/dev/null";
	FILE *p = popen(cmd.c_str(), "r");
	if (p == NULL)
		return false;
	float buf[4096];
	size_t n;
	while ((n = fread(buf, sizeof(float), 4096, p)) > 0)
		samples->insert(samples->end(), buf, buf + n);
	if (pclose(p) != 0)
		samples->clear();
	return true;
}
