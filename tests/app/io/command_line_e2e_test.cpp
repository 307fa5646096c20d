// A user's session as command lines, without a window: a sound opened, edited
// with an operation and a spray stroke, saved as an archive, the archive loaded
// into a fresh document, and the document saved as a float WAV and a TIFF that
// are read back. Everything runs through app_init() and run_line() on the
// program's own parts.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "app/sound/audio_device.h"
#include "app/io/archive.h"
#include "app/graphics/painting.h"
#include "support/picture_files/tiff.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct snapshot_t {
	int w, h, count;
	uint64 composite, layer_orig, image_orig;
	std::vector<std::string> names;
	std::vector<float> orig_sound;
};

snapshot_t snapshot(AppDoc &d)
{
	snapshot_t r = {};
	r.w = d.img.w;
	r.h = d.img.h;
	r.count = d.img.count;
	r.composite = d.composite_hash();
	for (int i = 0; i < d.img.count; i++)
		r.names.push_back(d.img.layers[i].name ? d.img.layers[i].name : "");
	layer_t *l = current_layer(&d.img);
	if (l && l->orig)
		r.layer_orig = get_buffer_hash(l->orig[0], sizeof(float) * l->orig_w * l->orig_h);
	if (d.img.orig)
		r.image_orig = get_buffer_hash(d.img.orig[0], sizeof(float) * d.img.orig_w * d.img.orig_h);
	if (orig_snd)
		r.orig_sound.assign(orig_snd, orig_snd + orig_len);
	return r;
}

TEST(CommandLineSession, OpenEditSaveReloadAndExport)
{
	TempFolder dir("e2e");
	HistoryIn history(dir);
	cmd_flags.archive_loading = 0;
	synthesis_set_live(0);
	cmd_flags.constant_tr_on = 0;
	synthesis_set_lossless(0);
	audio_format_restore({44100, SOUND_BUFFERLEN});
	const std::string wav = dir.path("tone.wav"), mva = dir.path("song.mva");
	write_tone_wav(wav, 1.0, 44100, { 220., 1760. }, { 0.3, 0.2 });

	// the session, as its archive would read
	const std::vector<std::string> session = {
		"Miravolantex Archive v1.2.2",
		"Analysis frequency range 55 Hz - 7040 Hz",
		"Analysis time resolution 50 px/s",
		"Analysis pitch resolution 12 px/octave",
		"Analysis minimum pitch resolution 0 px/octave",
		"Analysis transition time resolution 50 px/s",
		"Open \"" + wav + "\"",
		"Operation vertical flip",
		"Draw white spray",
		"Point size 3 px x 3 px",
		"Units px,px",
		"Point intensity 0.5",
		"Harmonics 0",
		"Lines",
		"10       \t20       \tT+0.000s",
		"16       \t24       \tT+0.016s",
		"Save \"" + mva + "\"",
	};
	snapshot_t live;
	{
		AppDoc a;
		replay_lines(session, &a.s, a.title);
		ASSERT_EQ(a.img.count, 1);
		EXPECT_STREQ(a.img.layers[0].name, "tone.wav");
		EXPECT_EQ(a.img.w, 50);	// one second at 50 px/s
		EXPECT_EQ(a.img.h, 85);	// 7 octaves at 12 rows per octave
		ASSERT_EQ(orig_len, 44100);
		live = snapshot(a);
		ASSERT_NE(live.composite, 0u);
	}
	std::string text = read_text_file(mva);
	ASSERT_NE(text.find("New original sound (44100 samples)\nSamplerate 44100 Hz\nBase85 44100 words\n"), std::string::npos) << text.substr(0, 400);
	ASSERT_NE(text.find("New layer \"tone.wav\"\n"), std::string::npos);

	// a fresh document takes the archive back with its pixels and its original sound
	AppDoc b;
	testing::internal::CaptureStderr();
	load_archive(mva.c_str(), &b.s, b.title, &b.redraw);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err.find("cannot be decoded"), std::string::npos) << err;
	snapshot_t loaded = snapshot(b);
	EXPECT_EQ(loaded.w, live.w);
	EXPECT_EQ(loaded.h, live.h);
	EXPECT_EQ(loaded.count, live.count);
	EXPECT_EQ(loaded.names, live.names);
	EXPECT_EQ(loaded.composite, live.composite);
	EXPECT_EQ(loaded.layer_orig, live.layer_orig);
	EXPECT_EQ(loaded.image_orig, live.image_orig);
	ASSERT_EQ(loaded.orig_sound.size(), live.orig_sound.size());
	EXPECT_TRUE(memcmp(loaded.orig_sound.data(), live.orig_sound.data(), live.orig_sound.size() * sizeof(float)) == 0);
	// not a black document
	float peak = 0.f;
	for (int i = 0; i < b.img.w * b.img.h; i++)
		peak = fmaxf(peak, b.img.composite[0][i]);
	EXPECT_GT(peak, 0.f);

	// the document's sound and picture
	const std::string out_wav = dir.path("out.wav"), out_tif = dir.path("out.tif");
	b.run("Save \"" + out_wav + "\"");
	b.run("Save \"" + out_tif + "\"");

	size_t frames = 0;
	int channels = 0, rate = 0;
	float *snd = load_sound_fl32_select_chan(out_wav.c_str(), &frames, &channels, &rate, -1);
	ASSERT_NE(snd, nullptr);
	EXPECT_EQ(channels, 1);
	EXPECT_EQ(rate, 44100);
	EXPECT_EQ(frames, 44100u);	// 50 columns at 50 px/s
	double energy = 0.;
	for (size_t i = 0; i < frames; i++)
		energy += (double) snd[i] * snd[i];
	EXPECT_GT(energy, 1.);
	free(snd);

	xyi_t dim;
	int ch = 1;
	float *pic = load_tiff_file(out_tif.c_str(), &dim, &ch);
	ASSERT_NE(pic, nullptr);
	ASSERT_EQ(dim.x, b.img.w);
	ASSERT_EQ(dim.y, b.img.h);
	size_t off = 0;
	for (int y = 0; y < dim.y; y++)
		for (int x = 0; x < dim.x; x++)
			off += fabsf(pic[(size_t) y * dim.x + x] - b.img.composite[y][x] / peak) > 1e-6f;
	EXPECT_EQ(off, 0u) << "pixels unlike the composite divided by its largest value";
	free(pic);
}

}	// namespace
