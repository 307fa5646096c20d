#include "app/io/sound_files.h"
#include "app/io/sound_read_note.h"
#include "wav_chunks.h"

#include <FLAC/stream_encoder.h>

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

static std::string fixture(const char *name)
{
	return std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/app/io/sounds/" + name;
}

static std::vector<uint8> read_bytes(const std::string &p)
{
	std::vector<uint8> v;
	FILE *f = fopen(p.c_str(), "rb");
	if (!f)
		return v;
	int c;
	while ((c = fgetc(f)) != EOF)
		v.push_back(c);
	fclose(f);
	return v;
}

static std::string tmp_path(const char *name)
{
	return std::string(testing::TempDir()) + "/sf_" + std::to_string(getpid()) + "_" + name;
}

// Estimated frequency of one channel from its zero crossings
static double crossing_freq(const float *s, size_t frames, int channels, int c, int rate)
{
	int n = 0;
	for (size_t i = 1; i < frames; i++)
		if ((s[(i - 1) * channels + c] < 0.f) != (s[i * channels + c] < 0.f))
			n++;
	return n * 0.5 * rate / frames;
}

static float peak(const float *s, size_t frames, int channels, int c)
{
	float m = 0.f;
	for (size_t i = 0; i < frames; i++)
		m = fmaxf(m, fabsf(s[i * channels + c]));
	return m;
}

// The sox fixtures: 0.01 s at 8 kHz, a sine of 1 kHz (and 2 kHz, 3 kHz on the
// next channels) at full scale; its samples fall at odd multiples of 45 degrees,
// so every format peaks at sin 45: integer PCM reads at the level of floats
TEST(SoundFiles, ReadsEveryPcmLayout)
{
	struct case_t { const char *file; int channels; size_t frames; float level; };
	const case_t cases[] = {
		{ "u8.wav", 1, 80, 1.f },
		{ "s16.wav", 1, 80, 1.f },
		{ "s24_stereo.wav", 2, 80, 1.f },
		{ "s32.wav", 1, 80, 1.f },
		{ "f32_stereo.wav", 2, 80, 1.f },
		{ "f64.wav", 1, 80, 1.f },
		{ "ext3.wav", 3, 80, 1.f },	// WAVE_FORMAT_EXTENSIBLE
		{ "s16_stereo.aiff", 2, 80, 1.f },
		{ "sowt.aifc", 1, 80, 1.f },
		{ "fl32.aifc", 1, 80, 1.f },
		{ "stereo.flac", 2, 1000, 1.f },
	};
	for (const case_t &k : cases)
	{
		size_t frames;
		int ch = 0, rate = 0;
		float *s = load_sound_fl32_select_chan(fixture(k.file).c_str(), &frames, &ch, &rate, -1);
		ASSERT_NE(s, nullptr) << k.file;
		EXPECT_EQ(frames, k.frames) << k.file;
		EXPECT_EQ(ch, k.channels) << k.file;
		EXPECT_EQ(rate, 8000) << k.file;
		for (int c = 0; c < ch; c++)
		{
			EXPECT_NEAR(peak(s, frames, ch, c), k.level * 0.7071f, k.level * 0.02f) << k.file << " channel " << c;
			EXPECT_NEAR(crossing_freq(s, frames, ch, c, rate), 1000. * (c + 1), 120. * (c + 1)) << k.file << " channel " << c;
		}
		free(s);
	}
}

TEST(SoundFiles, ChannelModes)
{
	size_t n0;
	int ch0, rate;
	float *all = load_sound_fl32_select_chan(fixture("f32_stereo.wav").c_str(), &n0, &ch0, &rate, -1);
	float *mono = load_sound_fl32_select_chan(fixture("f64.wav").c_str(), &n0, &ch0, &rate, -1);
	ASSERT_TRUE(all && mono);
	struct case_t { const char *file; int mode; int channels; };
	const case_t cases[] = {
		{ "f32_stereo.wav", 0, 1 }, { "f32_stereo.wav", 1, 1 }, { "f32_stereo.wav", 2, 1 }, { "f32_stereo.wav", 3, 2 },
		{ "f64.wav", 0, 1 }, { "f64.wav", 1, 1 }, { "f64.wav", 2, 1 }, { "f64.wav", 3, 2 },
	};
	for (const case_t &k : cases)
	{
		size_t n;
		int ch;
		float *s = load_sound_fl32_select_chan(fixture(k.file).c_str(), &n, &ch, &rate, k.mode);
		ASSERT_NE(s, nullptr) << k.file << " mode " << k.mode;
		ASSERT_EQ(n, 80u);
		EXPECT_EQ(ch, k.channels) << k.file << " mode " << k.mode;
		int stereo = strstr(k.file, "stereo") != NULL;
		for (size_t i = 0; i < n; i++)
		{
			float l = stereo ? all[i * 2] : mono[i], r = stereo ? all[i * 2 + 1] : mono[i];
			float want0 = k.mode == 0 ? (l + r) * 0.5f : k.mode == 2 ? r : l;
			ASSERT_FLOAT_EQ(s[i * ch], want0) << k.file << " mode " << k.mode << " frame " << i;
			if (k.mode == 3)
			{
				ASSERT_FLOAT_EQ(s[i * 2 + 1], r) << k.file << " frame " << i;
			}
		}
		free(s);
	}
	free(all);
	free(mono);
}

// A WAV file of the given format fields and data bytes
static std::vector<uint8> make_wav(int tag, int ch, uint32 rate, int bits, std::vector<uint8> data)
{
	std::vector<uint8> v = { 'R','I','F','F', 0,0,0,0, 'W','A','V','E', 'f','m','t',' ', 16,0,0,0 };
	auto le = [&](uint32 x, int n) { for (int i = 0; i < n; i++) v.push_back(x >> (8 * i)); };
	le(tag, 2); le(ch, 2); le(rate, 4); le(rate * ch * bits / 8, 4); le(ch * bits / 8, 2); le(bits, 2);
	v.insert(v.end(), { 'd','a','t','a' });
	le(data.size(), 4);
	v.insert(v.end(), data.begin(), data.end());
	return v;
}

TEST(SoundFiles, WavSampleScaling)
{
	struct case_t { int bits; std::vector<uint8> data; float want; };
	const case_t cases[] = {
		// full scale is 1, as in a float file of the same sound
		{ 16, { 0x00, 0x40 }, 0.5f },
		{ 16, { 0xFF, 0x7F }, 32767.f / 32768.f },
		{ 16, { 0x00, 0x80 }, -1.f },
		{ 8, { 0xFF }, 127.f / 128.f },
		{ 8, { 0x00 }, -1.f },
		{ 24, { 0x00, 0x00, 0xC0 }, -0.5f },
		{ 32, { 0x00, 0x00, 0x00, 0x40 }, 0.5f },
	};
	for (const case_t &k : cases)
	{
		std::vector<uint8> f = make_wav(1, 1, 44100, k.bits, k.data);
		size_t n;
		int ch, rate;
		float *s = load_sound_wav_mem(f.data(), f.size(), &n, &ch, &rate);
		ASSERT_NE(s, nullptr) << k.bits << " bits";
		ASSERT_EQ(n, 1u);
		EXPECT_FLOAT_EQ(s[0], k.want) << k.bits << " bits";
		free(s);
	}
}

// Malformed files must be refused without reading past the end or hanging
TEST(SoundFiles, RefusesMalformedFiles)
{
	std::vector<uint8> good = make_wav(1, 1, 8000, 16, std::vector<uint8>(20, 1));
	auto with = [&](size_t at, std::vector<uint8> bytes) { std::vector<uint8> v = good; for (size_t i = 0; i < bytes.size(); i++) v[at + i] = bytes[i]; return v; };
	std::vector<uint8> odd_size = good;	// an odd chunk before data: padded walk
	struct case_t { const char *name; std::vector<uint8> file; int ok; size_t frames; };
	const case_t cases[] = {
		{ "good", good, 1, 10 },
		{ "truncated data", std::vector<uint8>(good.begin(), good.end() - 7), 1, 6 },
		{ "truncated header", std::vector<uint8>(good.begin(), good.begin() + 30), 0, 0 },
		{ "empty", {}, 0, 0 },
		{ "fmt size 2^31", with(16, { 0, 0, 0, 0x80 }), 0, 0 },
		{ "fmt size 0xFFFFFFF8", with(16, { 0xF8, 0xFF, 0xFF, 0xFF }), 0, 0 },
		{ "fmt size too small", with(16, { 4, 0, 0, 0 }), 0, 0 },
		{ "data size 0xFFFFFFFF", with(40, { 0xFF, 0xFF, 0xFF, 0xFF }), 1, 10 },
		{ "no channels", with(22, { 0, 0 }), 0, 0 },
		{ "no bits", with(34, { 0, 0 }), 0, 0 },
		{ "rate 0", with(24, { 0, 0, 0, 0 }), 0, 0 },
		{ "format tag 2", with(20, { 2, 0 }), 0, 0 },
		{ "extensible without extension", with(20, { 0xFE, 0xFF }), 0, 0 },
		{ "no data chunk", with(36, { 'j', 'u', 'n', 'k' }), 0, 0 },
		{ "40 bits", with(34, { 40, 0 }), 0, 0 },
	};
	for (const case_t &k : cases)
	{
		size_t n = 99;
		int ch, rate;
		// copy into an exact-size block so the sanitizer sees any overread
		uint8 *p = (uint8 *) malloc(k.file.size() + 1);
		if (!k.file.empty())
			memcpy(p, k.file.data(), k.file.size());
		float *s = load_sound_wav_mem(p, k.file.size(), &n, &ch, &rate);
		EXPECT_EQ(s != NULL, k.ok) << k.name;
		EXPECT_EQ(n, k.frames) << k.name;
		free(s);
		free(p);
	}

	std::vector<uint8> aiff = read_bytes(fixture("s16_stereo.aiff"));
	ASSERT_FALSE(aiff.empty());
	size_t comm = std::string(aiff.begin(), aiff.end()).find("COMM");
	size_t ssnd = std::string(aiff.begin(), aiff.end()).find("SSND");
	auto aset = [&](size_t at, std::vector<uint8> bytes) { std::vector<uint8> v = aiff; for (size_t i = 0; i < bytes.size(); i++) v[at + i] = bytes[i]; return v; };
	// the chunk names inside a comment chunk placed first, or inside the samples
	// of an SSND placed before COMM, are not the chunks
	std::vector<uint8> decoy = { 'A','N','N','O', 0,0,0,12, 'S','S','N','D','C','O','M','M',0,0,0,1 };
	std::vector<uint8> in_comment = aiff;
	in_comment.insert(in_comment.begin() + 12, decoy.begin(), decoy.end());
	// a chunk after SSND, whose bytes the samples must not take in
	auto with_trailing_chunk = [&](std::vector<uint8> v) {
		const uint8 anno[] = { 'A', 'N', 'N', 'O', 0, 0, 0, 16, 'm', 'a', 'd', 'e', ' ', 'b', 'y', ' ', 'h', 'a', 'n', 'd', ' ', ' ', ' ', ' ' };
		v.insert(v.end(), anno, anno + sizeof anno);
		uint32_t form = (uint32_t) v.size() - 8;
		v[4] = (uint8) (form >> 24), v[5] = (uint8) (form >> 16), v[6] = (uint8) (form >> 8), v[7] = (uint8) form;
		return v;
	};
	std::vector<uint8> more_than_ssnd = with_trailing_chunk(aset(comm + 10, { 0, 0, 0, 90 }));
	std::vector<uint8> streaming_then_chunk = with_trailing_chunk(aset(comm + 10, { 0xFF, 0xFF, 0xFF, 0xFF }));
	std::vector<uint8> ssnd_first(aiff.begin(), aiff.begin() + 12);
	std::vector<uint8> ssnd_chunk(aiff.begin() + ssnd, aiff.end()), comm_chunk(aiff.begin() + comm, aiff.begin() + comm + 26);
	memcpy(&ssnd_chunk[40], "COMM", 4);
	ssnd_first.insert(ssnd_first.end(), ssnd_chunk.begin(), ssnd_chunk.end());
	ssnd_first.insert(ssnd_first.end(), comm_chunk.begin(), comm_chunk.end());
	const case_t acases[] = {
		{ "aiff good", aiff, 1, 80 },
		{ "aiff names in a comment", in_comment, 1, 80 },
		{ "aiff SSND first, COMM in its samples", ssnd_first, 1, 80 },
		{ "aiff cut", std::vector<uint8>(aiff.begin(), aiff.end() - 9), 1, 77 },
		{ "aiff cut in COMM", std::vector<uint8>(aiff.begin(), aiff.begin() + comm + 20), 0, 0 },
		{ "aiff no SSND", aset(ssnd, { 'X' }), 0, 0 },
		{ "aiff no COMM", aset(comm, { 'X' }), 0, 0 },
		{ "aiff no channels", aset(comm + 8, { 0, 0 }), 0, 0 },
		{ "aiff no bits", aset(comm + 14, { 0, 0 }), 0, 0 },
		{ "aiff rate NaN", aset(comm + 16, { 0x7F, 0xFF, 0xC0 }), 0, 0 },
		{ "aiff rate 0", aset(comm + 16, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), 0, 0 },
		{ "aiff frames 2^32-1", aset(comm + 10, { 0xFF, 0xFF, 0xFF, 0xFF }), 1, 80 },
		{ "aiff COMM claiming more frames than SSND, a chunk after it", more_than_ssnd, 1, 80 },
		{ "aiff streaming frames, a chunk after SSND", streaming_then_chunk, 1, 80 },
	};
	for (const case_t &k : acases)
	{
		size_t n = 99;
		int ch, rate;
		uint8 *p = (uint8 *) malloc(k.file.size());
		memcpy(p, k.file.data(), k.file.size());
		float *s = load_sound_aiff_mem(p, k.file.size(), &n, &ch, &rate);
		EXPECT_EQ(s != NULL, k.ok) << k.name;
		EXPECT_EQ(n, k.frames) << k.name;
		free(s);
		free(p);
	}

	// compressed decoders given garbage or the wrong kind of file
	std::vector<uint8> junk(700, 0x55);
	size_t n = 1;
	int ch, rate;
	EXPECT_EQ(load_sound_flac_mem(junk.data(), junk.size(), &n, &ch, &rate), nullptr);
	EXPECT_EQ(n, 0u);
	float *o;
	EXPECT_EQ(stb_vorbis_decode_memory_fl32(junk.data(), junk.size(), &ch, &rate, &o), -1);
	n = 1;
	EXPECT_EQ(load_mp3_mem_fullarg(good.data(), good.size(), &n, &ch, &rate, calc_bytes_per_sample_f32, convert_samples_f32_to_f32), nullptr);
	EXPECT_EQ(n, 0u);
	n = 1;
	EXPECT_EQ(load_sound_fl32_select_chan(fixture("s16.wav.txt").c_str(), &n, &ch, &rate, 0), nullptr);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(load_sound_fl32_select_chan(fixture("missing.wav").c_str(), &n, &ch, &rate, 0), nullptr);
}

// A WAV whose chunks are given whole: {"fmt ", body} ...
static std::vector<uint8> riff(const std::vector<std::pair<std::string, std::vector<uint8>>> &chunks)
{
	std::vector<uint8> v = { 'R','I','F','F', 0,0,0,0, 'W','A','V','E' };
	for (auto &c : chunks)
	{
		v.insert(v.end(), c.first.begin(), c.first.end());
		uint32 n = c.second.size();
		for (int i = 0; i < 4; i++)
			v.push_back(n >> (8 * i));
		v.insert(v.end(), c.second.begin(), c.second.end());
		if (n & 1)
			v.push_back(0);
	}
	return v;
}

TEST(SoundFiles, FileReaderMatchesMemoryReader)
{
	auto fmt = [](int ch, int bits) {
		std::vector<uint8> f;
		auto le = [&](uint32 x, int n) { for (int i = 0; i < n; i++) f.push_back(x >> (8 * i)); };
		le(1, 2); le(ch, 2); le(44100, 4); le(44100 * ch * bits / 8, 4); le(ch * bits / 8, 2); le(bits, 2);
		return f;
	};
	auto noise = [](size_t n) { std::vector<uint8> d(n); for (size_t i = 0; i < n; i++) d[i] = (uint8) (i * 2654435761u >> 13); return d; };
	std::vector<uint8> big = riff({ { "fmt ", fmt(2, 16) }, { "data", noise(2400000) } });
	std::vector<uint8> cut = big;
	cut.erase(cut.end() - 1001, cut.end());	// ends inside a frame
	std::vector<uint8> junk_first = riff({ { "LIST", noise(300001) }, { "fmt ", fmt(2, 16) }, { "data", noise(40000) } });
	std::vector<uint8> junk_between = riff({ { "fmt ", fmt(1, 24) }, { "LIST", noise(300000) }, { "data", noise(300000) } });
	std::vector<uint8> giant = riff({ { "fmt ", fmt(1, 16) }, { "data", noise(100) } });
	giant[16] = 0xF8; giant[17] = 0xFF; giant[18] = 0xFF; giant[19] = 0xFF;
	struct { const char *name; std::vector<uint8> file; } cases[] = {
		{ "many slices", big },
		{ "cut inside a frame", cut },
		{ "24-bit after a long chunk", junk_between },
		{ "fmt after a long chunk", junk_first },
		{ "header cut", std::vector<uint8>(big.begin(), big.begin() + 30) },
		{ "fmt size 0xFFFFFFF8", giant },
		{ "empty", {} },
	};
	std::string path = tmp_path("slices.wav");
	for (auto &c : cases)
	{
		FILE *f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		if (!c.file.empty())
			fwrite(c.file.data(), 1, c.file.size(), f);
		fclose(f);
		size_t nm = 7, nf = 7;
		int chm = 0, chf = 0, rm = 0, rf = 0;
		uint8 *p = (uint8 *) malloc(c.file.size() + 1);
		if (!c.file.empty())
			memcpy(p, c.file.data(), c.file.size());
		float *m = load_sound_wav_mem(p, c.file.size(), &nm, &chm, &rm);
		float *fl = load_sound_wav_file(path.c_str(), &nf, &chf, &rf);
		free(p);
		ASSERT_EQ(m != NULL, fl != NULL) << c.name;
		EXPECT_EQ(nm, nf) << c.name;
		if (m)
		{
			EXPECT_GT(nm, 0u) << c.name;
			EXPECT_EQ(chm, chf) << c.name;
			EXPECT_EQ(rm, rf) << c.name;
			EXPECT_EQ(memcmp(m, fl, nm * chm * sizeof(float)), 0) << c.name;
		}
		free(m);
		free(fl);
	}
	remove(path.c_str());
}

TEST(SoundFiles, LossyFilesDecodeLengthAndPitch)
{
	// a 1 kHz sine at 8 kHz, mono; both decoders drop their delay and padding
	// (Vorbis granule positions, the MP3's LAME gapless tag), so the lengths are exact
	struct { const char *file; double frames; } cases[] = {
		{ "tone.ogg", 2000 },	// 0.25 s
		{ "tone.mp3", 4000 },	// 0.5 s at 32 kbit/s (lame; MPEG 2.5, frames large enough for the tag)
	};
	for (auto &c : cases)
	{
		size_t n;
		int ch, rate;
		float *s = load_sound_fl32_select_chan(fixture(c.file).c_str(), &n, &ch, &rate, 0);
		ASSERT_NE(s, nullptr) << c.file;
		EXPECT_EQ(rate, 8000) << c.file;
		EXPECT_EQ(ch, 1) << c.file;
		EXPECT_EQ((double) n, c.frames) << c.file;
		EXPECT_NEAR(crossing_freq(s, n, 1, 0, rate), 1000., 60.) << c.file;
		EXPECT_NEAR(peak(s, n, 1, 0), 0.9f, 0.3f) << c.file;	// lossy at this tiny bit rate
		free(s);
	}
}

TEST(SoundFiles, WritersByteForByte)
{
	const float s[6] = { 0.f, 1.f, -1.f, 0.5f, 0.25f, -0.125f };
	std::string wav = tmp_path("w.wav"), aif = tmp_path("w.aifc");
	ASSERT_EQ(save_sound_fl32_file(wav.c_str(), s, 3, 2, 44100), 0);
	ASSERT_EQ(save_sound_fl32_file(aif.c_str(), s, 3, 2, 44100), 0);
	std::vector<uint8> w = read_bytes(wav), a = read_bytes(aif);
	ASSERT_EQ(w.size(), 82u);
	ASSERT_EQ(a.size(), 112u);
	// IEEE float data: the fmt chunk of 18 bytes (cbSize 0), then the fact chunk's frames
	const uint8 wav_head[58] = { 'R','I','F','F', 74,0,0,0, 'W','A','V','E','f','m','t',' ', 18,0,0,0, 3,0, 2,0,
		0x44,0xAC,0,0, 0x20,0x62,0x05,0x00, 8,0, 32,0, 0,0, 'f','a','c','t', 4,0,0,0, 3,0,0,0, 'd','a','t','a', 24,0,0,0 };
	EXPECT_EQ(memcmp(w.data(), wav_head, 58), 0);
	EXPECT_EQ(352800u, w[28] | w[29] << 8 | w[30] << 16 | (uint32) w[31] << 24);
	EXPECT_EQ(memcmp(&w[58], s, 24), 0);	// little-endian host
	const uint8 aif_head[88] = { 'F','O','R','M', 0,0,0,104, 'A','I','F','C','F','V','E','R', 0,0,0,4, 0xA2,0x80,0x51,0x40,
		'C','O','M','M', 0,0,0,40, 0,2, 0,0,0,3, 0,32, 0x40,0x0E,0xAC,0x44,0,0,0,0,0,0, 'f','l','3','2',
		17,'I','E','E','E',' ','3','2','-','b','i','t',' ','f','l','o','a','t', 'S','S','N','D', 0,0,0,32, 0,0,0,0, 0,0,0,0 };
	EXPECT_EQ(memcmp(a.data(), aif_head, 88), 0);
	EXPECT_EQ(a[88 + 4], 0x3F);	// 1.0f big-endian
	EXPECT_EQ(a[88 + 5], 0x80);

	// round trips through our own readers
	for (const std::string &p : { wav, aif })
	{
		size_t n;
		int ch, rate;
		float *r = load_sound_fl32_select_chan(p.c_str(), &n, &ch, &rate, -1);
		ASSERT_NE(r, nullptr) << p;
		EXPECT_EQ(n, 3u);
		EXPECT_EQ(ch, 2);
		EXPECT_EQ(rate, 44100);
		EXPECT_EQ(memcmp(r, s, sizeof s), 0) << p;
		free(r);
		remove(p.c_str());
	}

	// nothing written for empty input, unknown extensions or unwritable paths
	std::string none = tmp_path("none.wav");
	EXPECT_NE(save_sound_fl32_file(none.c_str(), s, 0, 2, 44100), 0);
	EXPECT_NE(save_sound_fl32_file(none.c_str(), NULL, 3, 2, 44100), 0);
	EXPECT_NE(save_sound_fl32_file(tmp_path("x.mp3").c_str(), s, 3, 2, 44100), 0);
	EXPECT_NE(save_sound_fl32_file("/nonexistent-folder/x.wav", s, 3, 2, 44100), 0);
	// over 4 GiB of data can't be described by the headers (refused before any read)
	EXPECT_NE(save_sound_wav_fl32_file(none.c_str(), s, (size_t) 1 << 30, 2, 44100), 0);
	EXPECT_NE(save_sound_aiff_fl32_file(none.c_str(), s, (size_t) 1 << 30, 1, 44100), 0);
	EXPECT_EQ(fopen(none.c_str(), "rb"), nullptr);
}

TEST(SoundFiles, Extended80AndJoin)
{
	uint8 b[10];
	double_to_BE80_float(b, 44100.);
	const uint8 want[10] = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
	EXPECT_EQ(memcmp(b, want, 10), 0);
	size_t pos = 0;
	EXPECT_EQ(read_BE80_float_to_double(b, &pos), 44100.);
	EXPECT_EQ(pos, 10u);
	for (double x : { 1., 8000., 96000., 0.5, -3.25, 1e-10 })
	{
		double_to_BE80_float(b, x);
		EXPECT_EQ(read_BE80_float_to_double(b, NULL), x) << x;
	}

	const float l[2] = { 1, 2 }, r[2] = { 3, 4 };
	float *j = sound_join_channels(l, r, 2);
	ASSERT_NE(j, nullptr);
	EXPECT_EQ(j[0], 1); EXPECT_EQ(j[1], 3); EXPECT_EQ(j[2], 2); EXPECT_EQ(j[3], 4);
	free(j);
	EXPECT_EQ(sound_join_channels(l, NULL, 2), nullptr);
	EXPECT_EQ(sound_join_channels(l, r, 0), nullptr);

	const int16 s16[4] = { 16384, -32768, 0, 8192 };
	float d[4] = {};
	EXPECT_EQ(convert_samples_i16_to_f32_mono(s16, d, 2, 2, 0), 1);
	EXPECT_FLOAT_EQ(d[0], -0.25f);
	EXPECT_FLOAT_EQ(d[1], 0.125f);
	EXPECT_EQ(convert_samples_i16_sel_chan_to_f32(s16, d, 2, 2, 7), 1);
	EXPECT_FLOAT_EQ(d[0], -1.f);
	const float f[4] = { 1, 2, 3, 4 };
	EXPECT_EQ(convert_samples_f32_interleaved_to_f32_planar(f, d, 2, 2, 0), 1);
	EXPECT_EQ(d[0], 1); EXPECT_EQ(d[1], 3); EXPECT_EQ(d[2], 2); EXPECT_EQ(d[3], 4);
}

// sox puts its comment in a COMT chunk before COMM; this one names "SSND":
//	sox -n -r 8000 -c 1 -b 16 --comment "Recorded at the SSND stage" comment_ssnd.aiff synth 0.01 sine 1000
// Cut anywhere, the file gives a prefix of its own samples or is refused;
// the name in the comment is never taken for the sound chunk, which starts at 82
TEST(SoundFiles, CutAiffNeverReadsItsCommentAsSound)
{
	std::vector<uint8> aiff = read_bytes(fixture("comment_ssnd.aiff"));
	ASSERT_EQ(aiff.size(), 258u);
	ASSERT_EQ(memcmp(&aiff[82], "SSND", 4), 0);
	size_t frames = 0;
	int ch = 0, rate = 0;
	float *whole = load_sound_aiff_mem(aiff.data(), aiff.size(), &frames, &ch, &rate);
	ASSERT_NE(whole, nullptr);
	ASSERT_EQ(frames, 80u);
	for (size_t cut = 12; cut < aiff.size(); cut++)
	{
		size_t n = 99;
		float *s = load_sound_aiff_mem(aiff.data(), cut, &n, &ch, &rate);
		size_t want = cut >= 98 ? (cut - 98) / 2 : 0;
		if (s)
		{
			EXPECT_GE(cut, 90u) << "cut at " << cut;
			EXPECT_EQ(n, want) << "cut at " << cut;
			if (n == want)
			{
				EXPECT_EQ(memcmp(s, whole, n * sizeof(float)), 0) << "cut at " << cut;
			}
		}
		else
		{
			EXPECT_EQ(n, 0u) << "cut at " << cut;
		}
		free(s);
	}
	free(whole);
}

// The channel modes of a WAV or AIFC file are taken slice by slice as it is
// decoded: they must give what the converter gives on the whole decoded sound,
// across slice edges that fall inside no frame (three channels, a long file)
TEST(SoundFiles, ChannelModesMatchTheWholeSoundConverted)
{
	const size_t frames = 200003;
	const int ch = 3;
	std::vector<float> s(frames * ch);
	for (size_t i = 0; i < s.size(); i++)
		s[i] = sinf(i * 0.013f) * (1 + (int) (i % ch)) * 0.25f;
	for (const char *name : {"modes.wav", "modes.aifc"})
	{
		std::string path = tmp_path(name);
		ASSERT_EQ(save_sound_fl32_file(path.c_str(), s.data(), frames, ch, 44100), 0) << name;
		for (int mode : {0, 1, 2, 3, -1})
		{
			size_t n = 0;
			int got_ch = 0, rate = 0;
			float *m = load_sound_fl32_select_chan(path.c_str(), &n, &got_ch, &rate, mode);
			ASSERT_NE(m, nullptr) << name << " mode " << mode;
			ASSERT_EQ(n, frames) << name << " mode " << mode;
			std::vector<float> want(frames * 4, 0.f);
			int want_ch = sound_converter_of_mode(mode)(s.data(), want.data(), frames, ch, 0);
			ASSERT_EQ(got_ch, want_ch) << name << " mode " << mode;
			EXPECT_EQ(memcmp(m, want.data(), frames * want_ch * sizeof(float)), 0) << name << " mode " << mode;
			free(m);
		}
		remove(path.c_str());
	}
}

// The decoders that give every channel (FLAC, Vorbis) have their channels
// picked or mixed down afterwards, in the decoded block for one channel
TEST(SoundFiles, CompressedChannelModesMatchAllChannels)
{
	for (const char *file : {"stereo.flac", "tone.ogg"})
	{
		size_t n0;
		int ch0, rate;
		float *all = load_sound_fl32_select_chan(fixture(file).c_str(), &n0, &ch0, &rate, -1);
		ASSERT_NE(all, nullptr) << file;
		for (int mode : {0, 1, 2, 3})
		{
			size_t n;
			int ch;
			float *s = load_sound_fl32_select_chan(fixture(file).c_str(), &n, &ch, &rate, mode);
			ASSERT_NE(s, nullptr) << file << " mode " << mode;
			ASSERT_EQ(n, n0) << file << " mode " << mode;
			std::vector<float> want(n0 * 2, 0.f);
			int want_ch = sound_converter_of_mode(mode)(all, want.data(), n0, ch0, 0);
			ASSERT_EQ(ch, want_ch) << file << " mode " << mode;
			EXPECT_EQ(memcmp(s, want.data(), n * ch * sizeof(float)), 0) << file << " mode " << mode;
			free(s);
		}
		free(all);
	}
}

// Sample rates that would become 0 Hz once rounded are refused like rate 0
TEST(SoundFiles, AiffRatesRoundingToZeroAreRefused)
{
	std::vector<uint8> aiff = read_bytes(fixture("s16_stereo.aiff"));
	ASSERT_FALSE(aiff.empty());
	size_t comm = std::string(aiff.begin(), aiff.end()).find("COMM");
	struct { const char *name; double rate; int want; } cases[] = {
		{ "0.5 Hz", 0.5, 0 }, { "0.25 Hz", 0.25, 0 }, { "0.75 Hz", 0.75, 1 }, { "1.5 Hz", 1.5, 2 }, { "8000 Hz", 8000., 8000 },
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = aiff;
		double_to_BE80_float(&f[comm + 16], c.rate);
		size_t n = 99;
		int ch = 0, rate = -1;
		float *s = load_sound_aiff_mem(f.data(), f.size(), &n, &ch, &rate);
		EXPECT_EQ(s != NULL, c.want > 0) << c.name;
		if (s)
		{
			EXPECT_EQ(rate, c.want) << c.name;
		}
		else
		{
			EXPECT_EQ(n, 0u) << c.name;
		}
		free(s);
	}
}

// Float samples aren't PCM: their fmt chunk carries cbSize (0, 18 bytes in
// all) and a fact chunk gives the frames, which sox checks for ("wave header
// missing extended part of fmt chunk" otherwise). Every field agrees with the
// samples, the sizes add up to the file's, and our reader gives the samples back.
TEST(SoundFiles, FloatWavHasTheHeaderOfNonPcmData)
{
	struct { const char *name; size_t frames; int channels, rate; } cases[] = {
		{ "3 stereo frames", 3, 2, 44100 },
		{ "one mono frame", 1, 1, 8000 },
		{ "odd frames of 5 channels", 1001, 5, 96000 },
	};
	for (auto &c : cases)
	{
		std::string path = tmp_path("float_header.wav");
		std::vector<float> s(c.frames * c.channels);
		for (size_t i = 0; i < s.size(); i++)
			s[i] = (float) sin(0.01 * i) * 0.5f;
		ASSERT_EQ(save_sound_wav_fl32_file(path.c_str(), s.data(), c.frames, c.channels, c.rate), 0) << c.name;
		std::vector<uint8> b = read_bytes(path);
		wav_chunks_t w = wav_chunks(b);
		uint32 data = (uint32) (4 * c.frames * c.channels);
		ASSERT_TRUE(w.riff) << c.name;
		EXPECT_EQ(w.riff_size, b.size() - 8) << c.name;
		EXPECT_EQ(w.order, (std::vector<std::string>{ "fmt ", "fact", "data" })) << c.name;
		EXPECT_EQ(w.fmt_size, 18u) << c.name;
		EXPECT_EQ(w.cb_size, 0) << c.name;
		EXPECT_EQ(w.tag, 3) << c.name;
		EXPECT_EQ(w.channels, c.channels) << c.name;
		EXPECT_EQ(w.rate, (uint32) c.rate) << c.name;
		EXPECT_EQ(w.byte_rate, 4u * c.channels * c.rate) << c.name;
		EXPECT_EQ(w.block_align, 4 * c.channels) << c.name;
		EXPECT_EQ(w.bits, 32) << c.name;
		EXPECT_EQ(w.fact_size, 4u) << c.name;
		EXPECT_EQ(w.fact_frames, c.frames) << c.name;
		EXPECT_EQ(w.data_size, data) << c.name;
		EXPECT_EQ(w.data_offset, 58u) << c.name;
		EXPECT_EQ(w.data_offset + data, b.size()) << c.name;

		size_t n;
		int ch, rate;
		float *r = load_sound_wav_file(path.c_str(), &n, &ch, &rate);
		ASSERT_NE(r, nullptr) << c.name;
		EXPECT_EQ(n, c.frames) << c.name;
		EXPECT_EQ(ch, c.channels) << c.name;
		EXPECT_EQ(rate, c.rate) << c.name;
		EXPECT_EQ(memcmp(r, s.data(), s.size() * sizeof(float)), 0) << c.name;
		free(r);

		std::string said;
		if (sox_stat(path, &said))
		{
			EXPECT_EQ(said.find("WARN wav"), std::string::npos) << c.name << ": " << said;
			EXPECT_EQ(said.find("(sox failed)"), std::string::npos) << c.name << ": " << said;
			EXPECT_NE(said.find("Floating Point"), std::string::npos) << c.name << ": " << said;
			EXPECT_NE(said.find("= " + std::to_string(c.frames) + " samples"), std::string::npos) << c.name << ": " << said;
		}
		remove(path.c_str());
	}
}

// The WAV header's frame size is 16 bits and its byte rate 32 bits: a file
// whose fields can't hold them is refused, and a byte rate above INT_MAX is
// still written exactly
TEST(SoundFiles, WavWriterHeaderFieldLimits)
{
	struct { const char *name; int channels, rate, ok; } cases[] = {
		{ "16383 channels", 16383, 8000, 1 },
		{ "16384 channels: frame of 65536 bytes", 16384, 8000, 0 },
		{ "byte rate 2.24e9", 8, 70000000, 1 },
		{ "byte rate over 2^32", 8, 140000000, 0 },
	};
	std::string path = tmp_path("limits.wav");
	for (auto &c : cases)
	{
		std::vector<float> s(c.channels, 0.25f);
		remove(path.c_str());
		EXPECT_EQ(save_sound_wav_fl32_file(path.c_str(), s.data(), 1, c.channels, c.rate) == 0, c.ok == 1) << c.name;
		std::vector<uint8> w = read_bytes(path);
		EXPECT_EQ(w.empty(), c.ok == 0) << c.name;
		if (w.size() < 44)
			continue;
		uint32 byte_rate = w[28] | w[29] << 8 | w[30] << 16 | (uint32) w[31] << 24;
		EXPECT_EQ(byte_rate, 4u * c.channels * (uint32) c.rate) << c.name;
		EXPECT_EQ((uint32) (w[32] | w[33] << 8), 4u * c.channels) << c.name;
		size_t n;
		int ch, rate;
		float *r = load_sound_wav_file(path.c_str(), &n, &ch, &rate);
		ASSERT_NE(r, nullptr) << c.name;
		EXPECT_EQ(ch, c.channels) << c.name;
		EXPECT_EQ(rate, c.rate) << c.name;
		free(r);
	}
	remove(path.c_str());
}

// Two threads saving the same file at once each get a whole file of their
// own samples in place, never a failure or a mix of both
TEST(SoundFiles, ConcurrentSavesOfOnePath)
{
	std::string path = tmp_path("concurrent.wav");
	const size_t frames = 20000;
	std::vector<float> a(frames, 0.25f), b(frames, -0.5f);
	int failures[2] = {};
	auto saver = [&](int k) {
		for (int i = 0; i < 40; i++)
			failures[k] += save_sound_fl32_file(path.c_str(), k ? b.data() : a.data(), frames, 1, 44100) != 0;
	};
	std::thread t0(saver, 0), t1(saver, 1);
	t0.join();
	t1.join();
	EXPECT_EQ(failures[0] + failures[1], 0);
	size_t n;
	int ch, rate;
	float *r = load_sound_wav_file(path.c_str(), &n, &ch, &rate);
	ASSERT_NE(r, nullptr);
	ASSERT_EQ(n, frames);
	int mixed = 0;
	for (size_t i = 1; i < n; i++)
		mixed += r[i] != r[0];
	EXPECT_EQ(mixed, 0);
	EXPECT_TRUE(r[0] == 0.25f || r[0] == -0.5f);
	free(r);
	remove(path.c_str());
}

// A mono 16-bit FLAC stream of a sine, made with libFLAC; frames_from (when
// given) is where its first audio frame begins, after the metadata
static std::vector<uint8> encode_flac(uint32 rate, int frames, size_t *frames_from = nullptr)
{
	struct sink_t { std::vector<uint8> bytes; size_t first_frame; } sink = { {}, 0 };
	FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
	FLAC__stream_encoder_set_channels(e, 1);
	FLAC__stream_encoder_set_bits_per_sample(e, 16);
	FLAC__stream_encoder_set_sample_rate(e, rate);
	FLAC__stream_encoder_set_blocksize(e, 1024);
	FLAC__stream_encoder_set_total_samples_estimate(e, frames);	// no seek callback: STREAMINFO keeps it
	auto write = [](const FLAC__StreamEncoder *, const FLAC__byte buf[], size_t n, uint32_t samples, uint32_t, void *ud) {
		sink_t *s = (sink_t *) ud;
		if (samples && s->first_frame == 0)
			s->first_frame = s->bytes.size();
		s->bytes.insert(s->bytes.end(), buf, buf + n);
		return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
	};
	EXPECT_EQ(FLAC__stream_encoder_init_stream(e, write, NULL, NULL, NULL, &sink), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
	std::vector<FLAC__int32> pcm(frames);
	for (int i = 0; i < frames; i++)
		pcm[i] = (FLAC__int32) lrint(8000. * sin(2. * M_PI * 440. * i / rate));
	FLAC__stream_encoder_process_interleaved(e, pcm.data(), frames);
	FLAC__stream_encoder_finish(e);
	FLAC__stream_encoder_delete(e);
	if (frames_from)
		*frames_from = sink.first_frame;
	return sink.bytes;
}

// A file whose header states more frames than it holds is read as far as it
// goes, and the shortfall is noted for the one who opened it; whole files, and
// sizes a streaming writer left as "unknown", note nothing
TEST(SoundFiles, FilesCutShortAreReadAndNoted)
{
	std::vector<uint8> three_s = make_wav(1, 1, 8000, 16, std::vector<uint8>(48000, 0));	// 3 s at 8 kHz
	std::vector<uint8> cut_wav(three_s.begin(), three_s.begin() + 44 + 3360);	// 0.21 s of it
	std::vector<uint8> streamed = make_wav(1, 1, 8000, 16, std::vector<uint8>(3360, 0));
	streamed[40] = streamed[41] = streamed[42] = streamed[43] = 0xFF;
	std::vector<uint8> aiff = read_bytes(fixture("s16_stereo.aiff"));
	std::vector<uint8> flac = encode_flac(8000, 8000);
	std::vector<uint8> cut_flac(flac.begin(), flac.begin() + flac.size() * 2 / 3);
	// the MP3 fixture opens with a LAME Info frame, which holds its length;
	// without that frame its length is only an estimate, and no cut is told
	std::vector<uint8> mp3 = read_bytes(fixture("tone.mp3"));
	ASSERT_GT(mp3.size(), 1000u);
	size_t mp3_frames = 0;
	{
		int ch, rate;
		float *all = load_mp3_mem_fullarg(mp3.data(), mp3.size(), &mp3_frames, &ch, &rate, calc_bytes_per_sample_f32, convert_samples_f32_to_f32);
		ASSERT_NE(all, nullptr);
		free(all);
	}
	size_t second = 1;	// the next header like the Info frame's (a constant bit rate), past it
	while (second + 2 < mp3.size() && !(mp3[second] == 0xFF && mp3[second + 1] == mp3[1] && (mp3[second + 2] & 0xFC) == (mp3[2] & 0xFC)))
		second++;
	std::vector<uint8> mp3_untagged(mp3.begin() + second, mp3.end());
	struct case_t { const char *name, *ext; std::vector<uint8> file; uint64 declared; size_t frames; };
	const case_t cases[] = {
		{ "wav cut to 0.21 s of 3 s", "wav", cut_wav, 24000, 1680 },
		{ "wav cut inside a frame", "wav", std::vector<uint8>(three_s.begin(), three_s.begin() + 44 + 7), 24000, 3 },
		{ "wav whole", "wav", three_s, 0, 24000 },
		{ "wav of unknown length", "wav", streamed, 0, 1680 },
		{ "aiff cut", "aiff", std::vector<uint8>(aiff.begin(), aiff.end() - 9), 80, 77 },
		{ "aiff whole", "aiff", aiff, 0, 80 },
		{ "flac cut", "flac", cut_flac, 8000, 0 },	// 0: some whole frames, fewer than 8000
		{ "flac whole", "flac", flac, 0, 8000 },
		{ "mp3 cut", "mp3", std::vector<uint8>(mp3.begin(), mp3.begin() + mp3.size() / 2), mp3_frames, 0 },
		{ "mp3 whole", "mp3", mp3, 0, mp3_frames },
		{ "mp3 without its Info header", "mp3", mp3_untagged, 0, 0 },
	};
	for (const case_t &k : cases)
		for (int mode : {-1, 0})	// every channel (decoded in place) and a mix-down (converted)
		{
			std::string path = tmp_path((std::string("short.") + k.ext).c_str());
			FILE *f = fopen(path.c_str(), "wb");
			ASSERT_NE(f, nullptr);
			fwrite(k.file.data(), 1, k.file.size(), f);
			fclose(f);
			sound_read_note_short(5, 1, 8000.);	// a note left by an earlier read is cleared
			size_t n = 0;
			int ch, rate;
			float *s = load_sound_fl32_select_chan(path.c_str(), &n, &ch, &rate, mode);
			ASSERT_NE(s, nullptr) << k.name << " mode " << mode;
			sound_read_note_t note = sound_read_note_last();
			EXPECT_EQ(note.frames_declared, k.declared) << k.name << " mode " << mode;
			if (k.frames)
				EXPECT_EQ(n, k.frames) << k.name << " mode " << mode;
			else if (k.declared)
				EXPECT_TRUE(n > 0 && n < k.declared) << k.name << ": " << n << " frames";
			else
				EXPECT_GT(n, 0u) << k.name;
			if (k.declared)
			{
				EXPECT_EQ(note.frames_read, n) << k.name << " mode " << mode;
				EXPECT_EQ(note.rate, rate) << k.name << " mode " << mode;
			}
			free(s);
			remove(path.c_str());
		}
}

// A FLAC stream whose sample rate changes midway is refused, and the message
// says so with both rates, rather than read as if every frame had the first
TEST(SoundFiles, FlacWhoseRateChangesIsRefused)
{
	size_t second_frames = 0;
	std::vector<uint8> a = encode_flac(44100, 4096), b = encode_flac(22050, 4096, &second_frames);
	ASSERT_GT(second_frames, 0u);
	std::vector<uint8> joined = a;
	joined.insert(joined.end(), b.begin() + second_frames, b.end());
	size_t n = 1;
	int ch, rate;
	testing::internal::CaptureStderr();
	float *s = load_sound_flac_mem(joined.data(), joined.size(), &n, &ch, &rate);
	std::string said = testing::internal::GetCapturedStderr();
	EXPECT_EQ(s, nullptr);
	EXPECT_EQ(n, 0u);
	EXPECT_NE(said.find("sample rate changes from 44100 Hz to 22050 Hz"), std::string::npos) << said;
	free(s);

	// each part alone reads at its own rate
	for (const std::vector<uint8> *part : {&a, &b})
	{
		s = load_sound_flac_mem(part->data(), part->size(), &n, &ch, &rate);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(n, 4096u);
		EXPECT_EQ(rate, part == &a ? 44100 : 22050);
		free(s);
	}
}

// A file of each sample width and format tag the WAV and AIFF readers take,
// made here: a WAV of each integer width and float size, extensible WAVs, AIFF,
// and AIFC of each compression type that is plain PCM, the wider ones longer
// than the file reader's slice (256 KiB), read through the memory reader, the file
// reader with all channels and the file reader mixing down (which decodes a
// slice into floats: a 64-bit sample is twice as wide as the float it becomes).
// Each must give the samples coded in it, and sox must read the file the same
// where it reads that kind at all.
enum pcm_coding_t { PCM_INT, PCM_UINT8, PCM_F32, PCM_F64 };
struct pcm_case_t {
	const char *name;
	const char *ext;	// "wav", "aiff" or "aifc"
	int tag;		// WAV: format tag, 0xFFFE for extensible with sub_tag
	int sub_tag;
	const char *compression;	// AIFC: the compression type
	int bits;		// the header's bits per sample
	int valid_bits;		// extensible: the bits that carry the sample, the top ones
	int channels;
	pcm_coding_t coding;
	int big;		// samples big-endian
	uint32 ssnd_offset;	// AIFF: bytes between the SSND header and the samples
	bool sox;		// sox reads this kind
};

// The test sound: a sine and a slower ramp, below full scale
static double pcm_value(size_t i, int c)
{
	return 0.45 * sin(i * 0.0123 * (c + 1)) + 0.04 * ((double) (i % 1000) / 1000. - 0.5) + 1e-9 * (c + 1);
}

// The bytes of the file of case k with frames frames, and in *want the samples
// a reader must give (integers at +-1 full scale, as float files)
static std::vector<uint8> pcm_file(const pcm_case_t &k, size_t frames, std::vector<float> *want)
{
	int e = k.coding == PCM_F32 ? 4 : k.coding == PCM_F64 ? 8 : (k.bits + 7) / 8;
	std::vector<uint8> data;
	want->clear();
	auto put = [&](uint64 v, int n) {
		for (int b = 0; b < n; b++)
			data.push_back(v >> (8 * (k.big ? n - 1 - b : b)));
	};
	for (size_t i = 0; i < frames; i++)
		for (int c = 0; c < k.channels; c++)
		{
			double v = pcm_value(i, c);
			if (k.coding == PCM_F32)
			{
				float f = (float) v;
				uint32 u;
				memcpy(&u, &f, 4);
				put(u, 4);
				want->push_back(f);
			}
			else if (k.coding == PCM_F64)
			{
				uint64 u;
				memcpy(&u, &v, 8);
				put(u, 8);
				want->push_back((float) v);
			}
			else
			{
				int64_t s = llround(v * ldexp(1., 8 * e));
				int unused = 8 * e - (k.valid_bits ? k.valid_bits : 8 * e);
				s = s / ((int64_t) 1 << unused) * ((int64_t) 1 << unused);	// left-justified
				put(k.coding == PCM_UINT8 ? (uint64) (s + 128) : (uint64) s, e);
				want->push_back((float) s * (float) ldexp(1., 1 - 8 * e));
			}
		}

	std::vector<uint8> v;
	auto le = [&](uint64 x, int n) { for (int i = 0; i < n; i++) v.push_back(x >> (8 * i)); };
	auto be = [&](uint64 x, int n) { for (int i = n - 1; i >= 0; i--) v.push_back(x >> (8 * i)); };
	auto tag4 = [&](const char *t) { for (int i = 0; i < 4; i++) v.push_back((uint8) t[i]); };
	uint32 rate = 8000;
	if (strcmp(k.ext, "wav") == 0)
	{
		int ext = k.tag == 0xFFFE;
		tag4("RIFF"); le(0, 4); tag4("WAVE");
		tag4("fmt "); le(ext ? 40 : 16, 4);
		le(k.tag, 2); le(k.channels, 2); le(rate, 4); le(rate * k.channels * e, 4); le(k.channels * e, 2); le(k.bits, 2);
		if (ext)
		{
			le(22, 2); le(k.valid_bits ? k.valid_bits : k.bits, 2); le(0, 4);
			le(k.sub_tag, 2);
			const uint8 guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
			v.insert(v.end(), guid_rest, guid_rest + 14);
		}
		tag4("data"); le(data.size(), 4);
		v.insert(v.end(), data.begin(), data.end());
		uint32 riff_size = v.size() - 8;
		memcpy(&v[4], &riff_size, 4);	// the test machine is little-endian, like the format
		return v;
	}
	int aifc = strcmp(k.ext, "aifc") == 0;
	tag4("FORM"); be(0, 4); tag4(aifc ? "AIFC" : "AIFF");
	if (aifc)
	{
		tag4("FVER"); be(4, 4); be(0xA2805140, 4);
	}
	tag4("COMM"); be(aifc ? 18 + 4 + 2 : 18, 4);
	be(k.channels, 2); be(frames, 4); be(k.bits, 2);
	uint8 r80[10];
	double_to_BE80_float(r80, rate);
	v.insert(v.end(), r80, r80 + 10);
	if (aifc)
	{
		tag4(k.compression);
		be(0, 2);	// an empty name, padded to an even length
	}
	tag4("SSND"); be(8 + k.ssnd_offset + data.size(), 4); be(k.ssnd_offset, 4); be(0, 4);
	v.insert(v.end(), k.ssnd_offset, 0xEE);
	v.insert(v.end(), data.begin(), data.end());
	if (v.size() & 1)
		v.push_back(0);
	uint32 form_size = v.size() - 8;
	for (int i = 0; i < 4; i++)
		v[4 + i] = form_size >> (24 - 8 * i);
	return v;
}

TEST(SoundFiles, EveryWidthAndFormatReadsWhole)
{
	const pcm_case_t cases[] = {
		{ "wav 8-bit", "wav", 1, 0, NULL, 8, 0, 2, PCM_UINT8, 0, 0, true },
		{ "wav 16-bit", "wav", 1, 0, NULL, 16, 0, 2, PCM_INT, 0, 0, true },
		{ "wav 24-bit", "wav", 1, 0, NULL, 24, 0, 2, PCM_INT, 0, 0, true },
		{ "wav 32-bit", "wav", 1, 0, NULL, 32, 0, 2, PCM_INT, 0, 0, true },
		{ "wav 12-bit", "wav", 1, 0, NULL, 12, 12, 1, PCM_INT, 0, 0, false },	// sox takes 12 bits for 1.5 bytes
		{ "wav float 32", "wav", 3, 0, NULL, 32, 0, 2, PCM_F32, 0, 0, true },
		{ "wav float 64", "wav", 3, 0, NULL, 64, 0, 2, PCM_F64, 0, 0, true },
		{ "wav float 64 mono", "wav", 3, 0, NULL, 64, 0, 1, PCM_F64, 0, 0, true },
		{ "extensible 16-bit", "wav", 0xFFFE, 1, NULL, 16, 0, 3, PCM_INT, 0, 0, true },
		{ "extensible 24 bits in 32", "wav", 0xFFFE, 1, NULL, 32, 24, 2, PCM_INT, 0, 0, false },	// sox: "padded samples is not supported yet"
		{ "extensible float 32", "wav", 0xFFFE, 3, NULL, 32, 0, 2, PCM_F32, 0, 0, true },
		{ "extensible float 64", "wav", 0xFFFE, 3, NULL, 64, 0, 2, PCM_F64, 0, 0, true },
		{ "aiff 8-bit", "aiff", 0, 0, NULL, 8, 0, 2, PCM_INT, 1, 0, true },
		{ "aiff 16-bit", "aiff", 0, 0, NULL, 16, 0, 2, PCM_INT, 1, 0, true },
		{ "aiff 24-bit", "aiff", 0, 0, NULL, 24, 0, 1, PCM_INT, 1, 0, true },
		{ "aiff 32-bit", "aiff", 0, 0, NULL, 32, 0, 2, PCM_INT, 1, 0, true },
		{ "aiff 16-bit, samples at an SSND offset", "aiff", 0, 0, NULL, 16, 0, 2, PCM_INT, 1, 6, true },
		{ "aifc NONE 24-bit", "aifc", 0, 0, "NONE", 24, 0, 2, PCM_INT, 1, 0, true },
		{ "aifc twos 16-bit", "aifc", 0, 0, "twos", 16, 0, 2, PCM_INT, 1, 0, true },
		{ "aifc sowt 16-bit", "aifc", 0, 0, "sowt", 16, 0, 2, PCM_INT, 0, 0, true },
		{ "aifc sowt 24-bit", "aifc", 0, 0, "sowt", 24, 0, 2, PCM_INT, 0, 0, true },
		{ "aifc in24", "aifc", 0, 0, "in24", 24, 0, 2, PCM_INT, 1, 0, false },	// sox knows none of these three types
		{ "aifc in32", "aifc", 0, 0, "in32", 32, 0, 2, PCM_INT, 1, 0, false },
		{ "aifc raw 8-bit", "aifc", 0, 0, "raw ", 8, 0, 2, PCM_UINT8, 1, 0, false },
		{ "aifc fl32", "aifc", 0, 0, "fl32", 32, 0, 2, PCM_F32, 1, 0, true },
		{ "aifc FL32", "aifc", 0, 0, "FL32", 32, 0, 1, PCM_F32, 1, 0, true },
		{ "aifc fl64", "aifc", 0, 0, "fl64", 64, 0, 2, PCM_F64, 1, 0, true },
		{ "aifc FL64", "aifc", 0, 0, "FL64", 64, 0, 1, PCM_F64, 1, 0, true },
	};
	const size_t frames = 34000;	// more than a slice holds even of mono 64-bit samples
	for (const pcm_case_t &k : cases)
	{
		std::vector<float> want;
		std::vector<uint8> file = pcm_file(k, frames, &want);
		std::string path = tmp_path((std::string("width.") + k.ext).c_str());
		FILE *f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file.data(), 1, file.size(), f);
		fclose(f);

		size_t n = 0;
		int ch = 0, rate = 0;
		float *s = strcmp(k.ext, "wav") == 0 ? load_sound_wav_mem(file.data(), file.size(), &n, &ch, &rate)
			: load_sound_aiff_mem(file.data(), file.size(), &n, &ch, &rate);
		ASSERT_NE(s, nullptr) << k.name << ", from memory";
		ASSERT_EQ(n, frames) << k.name;
		ASSERT_EQ(ch, k.channels) << k.name;
		EXPECT_EQ(rate, 8000) << k.name;
		EXPECT_EQ(memcmp(s, want.data(), want.size() * sizeof(float)), 0) << k.name << ", from memory: " << s[0] << " for " << want[0];
		free(s);

		for (int mode : {-1, 0})
		{
			std::vector<float> mixed(frames * k.channels);
			int want_ch = sound_converter_of_mode(mode)(want.data(), mixed.data(), frames, k.channels, 0);
			s = load_sound_fl32_select_chan(path.c_str(), &n, &ch, &rate, mode);
			ASSERT_NE(s, nullptr) << k.name << ", mode " << mode;
			ASSERT_EQ(n, frames) << k.name << ", mode " << mode;
			ASSERT_EQ(ch, want_ch) << k.name << ", mode " << mode;
			EXPECT_EQ(memcmp(s, mixed.data(), frames * want_ch * sizeof(float)), 0) << k.name << ", mode " << mode;
			free(s);
		}

		std::vector<float> by_sox;
		if (k.sox && sox_floats(path, &by_sox))
		{
			ASSERT_EQ(by_sox.size(), want.size()) << k.name << ", read by sox";
			for (size_t i = 0; i < want.size(); i++)
				ASSERT_NEAR(by_sox[i], want[i], 1e-7f) << k.name << ", read by sox, sample " << i;
		}
		remove(path.c_str());
	}
}

// AIFC samples coded other than as PCM are refused with their compression type
// named, not read as integers (noise); a plain AIFF's longer COMM is no AIFC's
TEST(SoundFiles, AifcCompressionsNotPcmAreRefused)
{
	struct { pcm_case_t k; const char *said; } cases[] = {
		{ { "ulaw", "aifc", 0, 0, "ulaw", 16, 0, 1, PCM_UINT8, 1, 0, false }, "compression 'ulaw' can't be read" },
		{ { "alaw", "aifc", 0, 0, "alaw", 16, 0, 1, PCM_UINT8, 1, 0, false }, "compression 'alaw' can't be read" },
		{ { "ima4", "aifc", 0, 0, "ima4", 16, 0, 2, PCM_INT, 1, 0, false }, "compression 'ima4' can't be read" },
		{ { "unprintable", "aifc", 0, 0, "\x01q\x7F\xFF", 16, 0, 2, PCM_INT, 1, 0, false }, "compression '.q..' can't be read" },
		{ { "raw 16-bit", "aifc", 0, 0, "raw ", 16, 0, 2, PCM_INT, 1, 0, false }, "16-bit integer samples can't be read" },
	};
	for (auto &c : cases)
	{
		std::vector<float> want;
		std::vector<uint8> file = pcm_file(c.k, 100, &want);
		size_t n = 99;
		int ch, rate;
		testing::internal::CaptureStderr();
		float *s = load_sound_aiff_mem(file.data(), file.size(), &n, &ch, &rate);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(s, nullptr) << c.k.name;
		EXPECT_EQ(n, 0u) << c.k.name;
		EXPECT_NE(said.find(c.said), std::string::npos) << c.k.name << ": " << said;
		free(s);
	}

	// an AIFF whose COMM runs on past its 18 bytes with "ulaw" there
	std::vector<float> want;
	pcm_case_t k = { "aiff", "aiff", 0, 0, NULL, 16, 0, 1, PCM_INT, 1, 0, false };
	std::vector<uint8> aiff = pcm_file(k, 100, &want), longer = aiff;
	size_t comm = std::string(aiff.begin(), aiff.end()).find("COMM");
	longer[comm + 7] = 24;
	const uint8 more[] = {'u', 'l', 'a', 'w', 0, 0};
	longer.insert(longer.begin() + comm + 26, more, more + 6);
	size_t n = 0;
	int ch, rate;
	float *s = load_sound_aiff_mem(longer.data(), longer.size(), &n, &ch, &rate);
	ASSERT_NE(s, nullptr);
	ASSERT_EQ(n, 100u);
	EXPECT_EQ(memcmp(s, want.data(), 100 * sizeof(float)), 0);
	free(s);
}
