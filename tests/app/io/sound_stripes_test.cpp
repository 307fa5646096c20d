// The striped reading of WAV and AIFF samples (sound_pcm.h): stripes of every
// size, decoded on the worker threads, must give the floats of the serial
// decode bit for bit for every sample coding, channel count and length, write
// every float of the result and nothing past it, and say when the file gave
// fewer bytes than asked; and the file readers, which stripe long files, must
// give what the memory readers give of the same bytes, with the same notes and
// messages.
#include "app/io/sound_files.h"
#include "app/io/sound_read_note.h"
#include "support/general/wrappers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

static std::string stripes_tmp(const char *name)
{
	return std::string(testing::TempDir()) + "/stripes_" + std::to_string(getpid()) + "_" + name;
}

static bool write_file(const std::string &path, const std::vector<uint8> &bytes)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	return fclose(f) == 0 && ok;
}

// Bytes that are no sound but take every value: every integer, and floats
// that are NaNs, infinities, subnormals and zeros of both signs as well
static std::vector<uint8> noise_bytes(size_t n, uint32 seed)
{
	std::vector<uint8> v(n);
	uint32 x = seed * 2654435761u + 1;
	for (size_t i = 0; i < n; i++)
	{
		x ^= x << 13, x ^= x >> 17, x ^= x << 5;
		v[i] = (uint8) (x >> 7);
	}
	return v;
}

TEST(SoundStripes, StripedDecodeGivesTheSerialFloats)
{
	const struct { const char *name; int e; sound_pcm_kind_t kind; int big; } kinds[] = {
		{ "8-bit unsigned", 1, SOUND_PCM_UINT8, 0 },
		{ "8-bit signed", 1, SOUND_PCM_INT, 1 },
		{ "16-bit little-endian", 2, SOUND_PCM_INT, 0 },
		{ "16-bit big-endian", 2, SOUND_PCM_INT, 1 },
		{ "24-bit little-endian", 3, SOUND_PCM_INT, 0 },
		{ "24-bit big-endian", 3, SOUND_PCM_INT, 1 },
		{ "32-bit little-endian", 4, SOUND_PCM_INT, 0 },
		{ "32-bit big-endian", 4, SOUND_PCM_INT, 1 },
		{ "float 32 little-endian", 4, SOUND_PCM_FLOAT32, 0 },
		{ "float 32 big-endian", 4, SOUND_PCM_FLOAT32, 1 },
		{ "float 64 little-endian", 8, SOUND_PCM_FLOAT64, 0 },
		{ "float 64 big-endian", 8, SOUND_PCM_FLOAT64, 1 },
	};
	const struct { const char *name; sound_converter_t conv; } convs[] = {
		{ "all channels", NULL },
		{ "mixed to mono", convert_samples_f32_to_f32_mono },
		{ "right", convert_samples_f32_right_to_f32 },
		{ "stereo pair (added)", convert_samples_f32_to_f32_stereo },
	};
	// stripes smaller than a frame, of a page, and of many pages, the result
	// starting on a stripe's edge or not (skew in floats); lengths of a frame,
	// a few, and more than the stripes divide (the long files below have
	// stripes read in several of a worker's slices)
	const struct { size_t bytes; int skew; } stripes[] = { { 12, 0 }, { 4096, 0 }, { 4096, 1 }, { 65536, 1 } };
	const size_t lengths[] = { 1, 3, 1001, 20011 };
	const int channel_counts[] = { 1, 2, 3, 5 };
	const uint64 at = 37;	// the samples start at an odd byte of the file
	std::string path = stripes_tmp("samples.raw");
	for (const auto &k : kinds)
		for (int ch : channel_counts)
			for (size_t frames : lengths)
			{
				size_t count = frames * ch;
				std::vector<uint8> file = noise_bytes(at + count * k.e, (uint32) (count * 31 + k.e * 7 + k.big));
				ASSERT_TRUE(write_file(path, file));
				int fd = open(path.c_str(), O_RDONLY);
				ASSERT_GE(fd, 0);
				std::vector<float> all(count);
				decode_pcm_into(all.data(), &file[at], count, k.e, k.kind, k.big);
				for (const auto &c : convs)
				{
					int out_ch = c.conv ? c.conv == convert_samples_f32_to_f32_stereo ? 2 : 1 : ch;
					size_t out_count = frames * out_ch;
					// the serial decode: the whole sound, then its channels taken
					std::vector<float> want(out_count, 0.f);
					if (c.conv)
						c.conv(all.data(), want.data(), frames, ch, 0);
					else
						want = all;
					pcm_source_t src = { fd, at, frames, ch, k.e, k.big, k.kind, c.conv, out_ch };
					for (const auto &stripe : stripes)
						if (frames > 3 || stripe.bytes == 12)	// a few frames lie in one stripe of any other size
						{
							const int skew = stripe.skew;
							// floats the decode must write hold a pattern; past the end, too
							const int adds = c.conv && sound_converter_adds(c.conv);
							const uint32 mark = 0x7FA5A5A5u;
							std::vector<uint32> got(out_count + skew + 2, mark);
							if (adds)
								memset(got.data() + skew, 0, out_count * 4);
							float *out = (float *) (void *) (got.data() + skew);
							ASSERT_EQ(decode_pcm_stripes(out, &src, stripe.bytes), 1) << k.name;
							EXPECT_EQ(memcmp(out, want.data(), out_count * 4), 0) << k.name << ", " << ch << " channels, "
								<< frames << " frames, " << c.name << ", stripes of " << stripe.bytes << " bytes, skew " << skew;
							EXPECT_EQ(got[out_count + skew], mark) << k.name << ": written past the end";
							EXPECT_EQ(got[out_count + skew + 1], mark) << k.name << ": written past the end";
						}
				}
				close(fd);
			}
	remove(path.c_str());
}

// A file cut after its reader looked at it gives fewer bytes than the stripes
// ask: the read says so, whichever stripe comes short
TEST(SoundStripes, AFileShorterThanTheSamplesIsNotReadWhole)
{
	std::string path = stripes_tmp("short.raw");
	const size_t frames = 50000;
	std::vector<uint8> file = noise_bytes(frames * 4, 5);
	for (size_t cut : { (size_t) 1, (size_t) 4, frames * 2, frames * 4 - 1 })
	{
		ASSERT_TRUE(write_file(path, std::vector<uint8>(file.begin(), file.end() - cut)));
		int fd = open(path.c_str(), O_RDONLY);
		ASSERT_GE(fd, 0);
		std::vector<float> out(frames * 2);
		pcm_source_t src = { fd, 0, frames, 2, 2, 0, SOUND_PCM_INT, NULL, 2 };
		EXPECT_EQ(decode_pcm_stripes(out.data(), &src, 4096), 0) << cut << " bytes cut";
		src.frames = 0;
		EXPECT_EQ(decode_pcm_stripes(out.data(), &src, 4096), 1) << "no frames";
		close(fd);
	}
	remove(path.c_str());
}

// A decoded sound mixed down or cut to one channel in its own block, as the
// FLAC and Vorbis readers' results are, on the worker threads when it is long:
// the floats of the converter run once into a block of its own
TEST(SoundStripes, ConversionInPlaceGivesTheFloatsOfOnePass)
{
	const sound_converter_t convs[] = { convert_samples_f32_to_f32_mono, convert_samples_f32_left_to_f32,
		convert_samples_f32_right_to_f32 };
	for (size_t frames : { (size_t) 5, (size_t) 1100003 })
		for (int ch : { 1, 2, 3, 5 })
		{
			std::vector<uint8> bytes = noise_bytes(frames * ch * 4, (uint32) (frames + ch));
			for (sound_converter_t conv : convs)
			{
				std::vector<float> want(frames);
				conv((const float *) (const void *) bytes.data(), want.data(), frames, ch, 0);
				float *all = (float *) malloc(bytes.size());
				ASSERT_NE(all, nullptr);
				memcpy(all, bytes.data(), bytes.size());
				size_t n = frames;
				int c = ch;
				all = convert_sound_to_mode(all, &n, &c, conv, calc_bytes_per_sample_f32_mono);
				ASSERT_NE(all, nullptr);
				EXPECT_EQ(n, frames);
				EXPECT_EQ(c, 1);
				EXPECT_EQ(memcmp(all, want.data(), frames * sizeof(float)), 0) << frames << " frames of " << ch << " channels";
				free(all);
			}
		}
}

// A WAV or AIFF of frames frames of ch channels of e-byte samples (noise),
// its samples after a chunk of pad bytes
static std::vector<uint8> long_file(bool aiff, const char *aifc_type, int ch, int e, size_t frames, size_t pad)
{
	std::vector<uint8> data = noise_bytes(frames * ch * e, (uint32) (frames + ch + e));
	std::vector<uint8> v;
	auto le = [&](uint64 x, int n) { for (int i = 0; i < n; i++) v.push_back(x >> (8 * i)); };
	auto be = [&](uint64 x, int n) { for (int i = n - 1; i >= 0; i--) v.push_back(x >> (8 * i)); };
	auto tag4 = [&](const char *t) { for (int i = 0; i < 4; i++) v.push_back((uint8) t[i]); };
	if (!aiff)
	{
		tag4("RIFF"); le(0, 4); tag4("WAVE");
		tag4("fmt "); le(16, 4);
		le(e == 8 ? 3 : 1, 2); le(ch, 2); le(44100, 4); le(44100 * ch * e, 4); le(ch * e, 2); le(8 * e, 2);
		tag4("LIST"); le(pad, 4); v.insert(v.end(), pad, 'x');
		if (pad & 1)
			v.push_back(0);
		tag4("data"); le(data.size(), 4);
		v.insert(v.end(), data.begin(), data.end());
		return v;
	}
	tag4("FORM"); be(0, 4); tag4(aifc_type ? "AIFC" : "AIFF");
	tag4("COMT"); be(pad, 4); v.insert(v.end(), pad, 'x');
	if (pad & 1)
		v.push_back(0);
	tag4("COMM"); be(aifc_type ? 24 : 18, 4);
	be(ch, 2); be(frames, 4); be(8 * e, 2);
	uint8 r80[10];
	double_to_BE80_float(r80, 44100);
	v.insert(v.end(), r80, r80 + 10);
	if (aifc_type)
	{
		tag4(aifc_type);
		be(0, 2);
	}
	tag4("SSND"); be(8 + 6 + data.size(), 4); be(6, 4); be(0, 4);
	v.insert(v.end(), 6, 0xEE);
	v.insert(v.end(), data.begin(), data.end());
	return v;
}

// The file at path (whose bytes are file) read for mode as the open reads it
// and as the memory reader then converted gives it: the same floats, length,
// note and message
static void expect_file_reads_as_memory(const char *name, const char *ext, const std::vector<uint8> &file,
	const std::string &path, int mode)
{
	wrcatch_t why_mem, why_file;
	size_t nm = 7, nf = 7;
	int chm = 0, chf = 0, rm = 0, rf = 0;
	wrcatch_open(&why_mem);
	sound_read_note_clear();
	float *m = strcmp(ext, "wav") == 0 ? load_sound_wav_mem(file.data(), file.size(), &nm, &chm, &rm)
		: load_sound_aiff_mem(file.data(), file.size(), &nm, &chm, &rm);
	wrcatch_close(&why_mem);
	sound_read_note_t note_mem = sound_read_note_last();
	if (m && mode != -1)
		m = convert_sound_to_mode(m, &nm, &chm, sound_converter_of_mode(mode), sound_bytes_per_frame_of_mode(mode));
	wrcatch_open(&why_file);
	float *f = load_sound_fl32_select_chan(path.c_str(), &nf, &chf, &rf, mode);
	wrcatch_close(&why_file);
	sound_read_note_t note_file = sound_read_note_last();
	ASSERT_EQ(m != NULL, f != NULL) << name << ", mode " << mode;
	EXPECT_STREQ(why_mem.line, why_file.line) << name << ", mode " << mode;
	EXPECT_EQ(nm, nf) << name << ", mode " << mode;
	EXPECT_EQ(note_mem.frames_declared, note_file.frames_declared) << name << ", mode " << mode;
	EXPECT_EQ(note_mem.frames_read, note_file.frames_read) << name << ", mode " << mode;
	if (m && f)
	{
		EXPECT_EQ(chm, chf) << name;
		EXPECT_EQ(rm, rf) << name;
		EXPECT_EQ(memcmp(m, f, nm * chm * sizeof(float)), 0) << name << ", mode " << mode;
	}
	free(m);
	free(f);
}

// Files long enough for stripes, and some that look alike but are refused:
// the file reader, all channels and mixed down, gives the floats, length,
// note of a short file and message of a refused one that the memory reader
// gives of the same bytes
TEST(SoundStripes, LongFilesReadAsFromMemory)
{
	std::vector<uint8> aiff24 = long_file(true, NULL, 2, 3, 800000, 10);
	std::vector<uint8> cut_aiff = std::vector<uint8>(aiff24.begin(), aiff24.end() - 100001);
	std::vector<uint8> wav16 = long_file(false, NULL, 2, 2, 1200000, 1);
	std::vector<uint8> cut_wav = std::vector<uint8>(wav16.begin(), wav16.end() - 3);
	std::vector<uint8> bad_type = long_file(true, "ulaw", 1, 2, 2400000, 0);
	std::vector<uint8> no_ssnd = long_file(true, NULL, 1, 2, 2400000, 0);
	memcpy(&no_ssnd[12 + 8 + 8 + 18], "SSNX", 4);
	struct { const char *name, *ext; std::vector<uint8> file; } cases[] = {
		{ "WAV 16-bit stereo", "wav", wav16 },
		{ "WAV cut inside a frame", "wav", cut_wav },
		{ "WAV float 64, 3 channels", "wav", long_file(false, NULL, 3, 8, 200001, 0) },
		{ "AIFF 24-bit", "aiff", aiff24 },
		{ "AIFF cut short of its frames", "aiff", cut_aiff },
		{ "AIFC sowt, 5 channels", "aifc", long_file(true, "sowt", 5, 2, 500003, 0) },
		{ "AIFC fl64", "aifc", long_file(true, "fl64", 1, 8, 700000, 0) },
		{ "AIFF whose COMM lies past the first 256 KiB", "aiff", long_file(true, NULL, 2, 2, 1100000, 300001) },
		{ "AIFC of a type that is no PCM", "aifc", bad_type },
		{ "AIFF without SSND", "aiff", no_ssnd },
	};
	for (auto &k : cases)
	{
		std::string path = stripes_tmp((std::string("long.") + k.ext).c_str());
		ASSERT_TRUE(write_file(path, k.file));
		for (int mode : { -1, 0 })
		{
			expect_file_reads_as_memory(k.name, k.ext, k.file, path, mode);
		}
		remove(path.c_str());
	}
}

// A WAV of frames frames of noise in the given format, after a LIST chunk of
// lead bytes (none for 0) and before one of trail bytes; dsize_field is what
// the data chunk's size says (-1: the true size)
static std::vector<uint8> probe_wav(int tag, int ch, int bits, size_t frames, size_t lead, uint64 dsize_field, size_t trail)
{
	int e = (bits + 7) / 8;
	std::vector<uint8> data = noise_bytes(frames * ch * e, (uint32) (frames * 3 + ch + e));
	std::vector<uint8> v;
	auto le = [&](uint64 x, int n) { for (int i = 0; i < n; i++) v.push_back(x >> (8 * i)); };
	auto tag4 = [&](const char *t) { for (int i = 0; i < 4; i++) v.push_back((uint8) t[i]); };
	tag4("RIFF"); le(0, 4); tag4("WAVE");
	tag4("fmt "); le(16, 4);
	le(tag, 2); le(ch, 2); le(44100, 4); le(44100 * ch * e, 4); le(ch * e, 2); le(bits, 2);
	if (lead)
	{
		tag4("LIST"); le(lead, 4); v.insert(v.end(), lead, 'x');
		if (lead & 1) v.push_back(0);
	}
	tag4("data"); le(dsize_field == (uint64) -1 ? data.size() : dsize_field, 4);
	v.insert(v.end(), data.begin(), data.end());
	if (trail)
	{
		if (data.size() & 1) v.push_back(0);
		tag4("LIST"); le(trail, 4);
		std::vector<uint8> t = noise_bytes(trail, 99);
		v.insert(v.end(), t.begin(), t.end());
	}
	return v;
}

// Striped file reads in every channel mode, of files whose samples are
// followed by another chunk, start at odd bytes, or whose data chunk states
// no length, more than the file holds or none: the memory reader's floats,
// lengths, notes and messages
TEST(SoundStripes, EveryChannelModeReadsAsFromMemory)
{
	struct { const char *name, *ext; std::vector<uint8> file; } cases[] = {
		{ "wav 16 stereo trailing chunk", "wav", probe_wav(1, 2, 16, 1100000, 0, -1, 100000) },
		{ "wav 24 5ch odd start trailing", "wav", probe_wav(1, 5, 24, 300001, 3, -1, 7777) },
		{ "wav 8u 3ch", "wav", probe_wav(1, 3, 8, 1500001, 1, -1, 0) },
		{ "wav f32 3ch", "wav", probe_wav(3, 3, 32, 400003, 0, -1, 0) },
		{ "wav f64 1ch", "wav", probe_wav(3, 1, 64, 600001, 0, -1, 0) },
		{ "wav streaming size", "wav", probe_wav(1, 2, 16, 1100000, 0, 0xFFFFFFFFu, 0) },
		{ "wav size larger than file", "wav", probe_wav(1, 2, 16, 1100000, 0, 0x7FFFFFF0u, 0) },
		{ "wav size zero", "wav", probe_wav(1, 2, 16, 1100000, 0, 0, 0) },
		{ "wav 32 int 7ch", "wav", probe_wav(1, 7, 32, 200003, 0, -1, 0) },
		{ "aiff 24 3ch", "aiff", long_file(true, NULL, 3, 3, 500001, 11) },
		{ "aifc raw 8u 5ch", "aifc", long_file(true, "raw ", 5, 1, 900001, 0) },
		{ "aifc fl32 2ch", "aifc", long_file(true, "fl32", 2, 4, 600000, 0) },
		{ "aiff 8 signed 1ch", "aiff", long_file(true, NULL, 1, 1, 5000000, 0) },
	};
	for (auto &k : cases)
	{
		std::string path = stripes_tmp((std::string("modes.") + k.ext).c_str());
		ASSERT_TRUE(write_file(path, k.file));
		for (int mode : { -1, 0, 1, 2, 3 })
		{
			expect_file_reads_as_memory(k.name, k.ext, k.file, path, mode);
		}
		remove(path.c_str());
	}
}

// A read that fails (no file, a folder, a byte past the end) fails the
// whole striped read, whichever worker met it
TEST(SoundStripes, AFailedReadFailsTheStripes)
{
	std::vector<float> out(3000000);
	pcm_source_t src = { -1, 0, 1000000, 3, 2, 0, SOUND_PCM_INT, NULL, 3 };
	EXPECT_EQ(decode_pcm_stripes(out.data(), &src, 0), 0);
	int fd = open(testing::TempDir().c_str(), O_RDONLY);
	src.fd = fd;
	EXPECT_EQ(decode_pcm_stripes(out.data(), &src, 0), 0);
	close(fd);
	std::string path = stripes_tmp("fail.raw");
	ASSERT_TRUE(write_file(path, noise_bytes(6000000, 3)));
	fd = open(path.c_str(), O_RDONLY);
	src = { fd, 1, 1000000, 3, 2, 0, SOUND_PCM_INT, convert_samples_f32_to_f32_mono, 1 };
	EXPECT_EQ(decode_pcm_stripes(out.data(), &src, 0), 0);	// one byte past the end
	src.frames = 999999;
	EXPECT_EQ(decode_pcm_stripes(out.data(), &src, 0), 1);
	close(fd);
	remove(path.c_str());
}
