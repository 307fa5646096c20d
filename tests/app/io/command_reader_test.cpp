// The command reader: documents made, sized, scaled and filled by lines alone.
#include <gtest/gtest.h>
#include "../document_fixture.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "app/io/command_reader.h"
#include "app/io/units.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/gui/key_flags.h"
#include "support/memory/alloc.h"

namespace {

// Base85 data lines as archives carry them: five digits per float, least
// significant first, digits from '%', ended by 'z'
std::string base85(const std::vector<float> &v)
{
	std::string s;
	for (float f : v)
	{
		uint32_t u;
		memcpy(&u, &f, 4);
		for (int k = 0; k < 5; k++, u /= 85)
			s += (char) (u % 85 + 37);
	}
	return s + "z";
}

void decode_base85(const char *line, float **rows, int row_count, int row_len)
{
	if (line == NULL || rows == NULL)
		return;
	size_t len = strlen(line);
	for (size_t n = 0; n < (size_t) row_count * row_len && 5 * n + 4 < len; n++)
	{
		uint32_t u = 0;
		for (int k = 4; k >= 0; k--)
			u = u * 85 + (uint32_t) (line[5 * n + k] - 37);
		memcpy(&rows[n / row_len][n % row_len], &u, 4);
	}
}

int block_len_of(int block_w, int *block_len, float pps)
{
	*block_len = 2 * (int) lrint((block_w / 2) * SOUND_SAMPLERATE / pps);
	return *block_len;
}

// Resampling by dropping or repeating samples is enough to see the lengths
float *resample_nearest(float *samples, size_t *len, int from, int to)
{
	size_t n = (size_t) ((double) *len * to / from);
	float *out = (float *) calloc(n, sizeof(float));
	for (size_t i = 0; i < n; i++)
		out[i] = samples[(size_t) ((double) i * from / to)];
	free(samples);
	*len = n;
	return out;
}

int refreshes, saves;
std::string saved_path;
void count_refresh(sound_state_t *, int *) { refreshes++; }
void record_save(sound_state_t *, const char *path, const char *) { saves++; saved_path = path; }

// A fresh reader and an empty document on an axis of 10 octaves at 100 px/s
struct Doc {
	image_state_t img{};
	sound_state_t s{};
	char title[2048] = "";
	int redraw = 0;

	Doc()
	{
		document_fixture_reset(&img, &s);
		cmd_reader.samplerate = 0;
		cmd_hooks.read_base85 = decode_base85;
		cmd_hooks.init_block_len = block_len_of;
		cmd_hooks.resample_fft = resample_nearest;
		cmd_hooks.refresh_ui = count_refresh;
		cmd_hooks.save_file = record_save;
		key.long_block_on = 0;
		key.left_channel_only = key.right_channel_only = 0;
		key.archive_loading = 0;
		refreshes = saves = 0;
	}
	~Doc()
	{
		run("Clear image");
		free_null_2d((void ***) &img.orig, 1);	// kept by Clear
		free(img.layers);
		free(orig_snd);
		orig_snd = NULL;
		orig_len = 0;
		cmd_hooks = {};
	}
	void run(const char *line, const char *next = NULL) { run_line(line, &s, title, &redraw, next); }
	void run(const std::string &line, const std::string &next) { run_line(line.c_str(), &s, title, &redraw, next.c_str()); }
	void runs(std::initializer_list<const char *> lines) { for (const char *l : lines) run(l); }
	float px(int layer, int x, int y) { return img.layers[layer].data[y][x]; }
};

TEST(CommandReader, DimensionsAndCropInUnits)
{
	struct {
		const char *name;
		std::vector<const char *> lines;
		int w, h;
	} cases[] = {
		{ "pixels", { "Dimensions 200 px x 500 px" }, 200, 500 },
		{ "seconds add a column, percent of the full height",
			{ "Dimensions 200 px x 500 px", "Dimensions 10 sec x 100 %" }, 1001, 500 },
		{ "a smaller size never shrinks", { "Dimensions 200 px x 500 px", "Dimensions 20 px x 5 px" }, 200, 500 },
		{ "minutes and seconds", { "Dimensions 1:30 sec x 400 px" }, 9001, 400 },
		{ "crop sets the size exactly", { "Dimensions 2000 px x 900 px", "Crop 200 px x 300 px" }, 200, 300 },
		{ "crop in percent of the width - 1", { "Dimensions 1001 px x 10 px", "Crop 50 % x 10 px" }, 501, 10 },
		{ "height in Hz on the current rows", { "Dimensions 100 px x 1001 px", "Crop 100 px x 640 Hz" }, 100, 500 },
		{ "height in semitones", { "Dimensions 100 px x 1001 px", "Crop 100 px x 12 st" }, 100, 100 },
		{ "height as a note name", { "Dimensions 100 px x 1001 px", "Crop 100 px x A4 note" }, 100, 554 },
		{ "height as an expression", { "Dimensions 100 px x 3*3+1 px" }, 100, 10 },
	};
	for (auto &c : cases)
	{
		Doc d;
		for (const char *l : c.lines)
			d.run(l);
		EXPECT_EQ(d.img.w, c.w) << c.name;
		EXPECT_EQ(d.img.h, c.h) << c.name;
		ASSERT_NE(d.img.composite, nullptr) << c.name;
		EXPECT_EQ(d.img.composite[c.h - 1][c.w - 1], 0.f) << c.name;
		EXPECT_EQ(d.img.refresh.load(), 3) << c.name;
	}
}

TEST(CommandReader, AxisAndBlockWidth)
{
	struct {
		const char *name;
		std::vector<const char *> lines;
		float fmin, fmax, base, pps;
		int block_w;
	} cases[] = {
		{ "range in Hz", { "Frequency range 27.5 Hz - 4186 Hz" }, 27.5f, 4186.f, 2, 100, 400 },
		{ "range as notes without unit words", { "Frequency range A0 - C8" }, note_to_freq(9), note_to_freq(96), 2, 100, 400 },
		{ "note low, Hz high", { "Frequency range A0 - 8000 Hz" }, note_to_freq(9), 8000, 2, 100, 400 },
		{ "linear scale", { "Frequency scale 1" }, 20, 20480, 1, 100, 400 },
		{ "time resolution", { "Time resolution 50 px/s" }, 20, 20480, 2, 50, 200 },
		{ "odd block widths are made even", { "Time resolution 12.9 px/s" }, 20, 20480, 2, 12.9f, 48 },
		{ "at least 24 columns", { "Time resolution 2 px/s" }, 20, 20480, 2, 2, 24 },
		{ "tall images get wider blocks", { "Dimensions 10 px x 2500 px", "Time resolution 50 px/s" }, 20, 20480, 2, 50, 600 },
		{ "long blocks", { "Enable long block duration", "Time resolution 50 px/s", "Disable long block duration" }, 20, 20480, 2, 50, 6000 },
	};
	for (auto &c : cases)
	{
		Doc d;
		for (const char *l : c.lines)
			d.run(l);
		EXPECT_FLOAT_EQ(d.s.fmin, c.fmin) << c.name;
		EXPECT_FLOAT_EQ(d.s.fmax, c.fmax) << c.name;
		EXPECT_FLOAT_EQ(d.s.logbase, c.base) << c.name;
		EXPECT_FLOAT_EQ(d.s.pps, c.pps) << c.name;
		EXPECT_EQ(d.s.block_w, c.block_w) << c.name;
	}
}

TEST(CommandReader, InvalidLinesChangeNothing)
{
	struct { const char *line; bool message; } cases[] = {
		{ "Frobnicate 3 px", false },	// unknown commands are ignored quietly, like comments
		{ "// a comment", false },
		{ "Time 0:12:03", false },	// a time stamp of the history
		{ "Dimensions", true },
		{ "Dimensions 10 px", true },
		{ "Dimensions abc px x 10 px", true },
		{ "Dimensions nan px x 10 px", true },
		{ "Dimensions 10 px x nan px", true },
		{ "Dimensions 10 px x 1/0 px", true },
		{ "Dimensions -5 px x 10 px", true },
		{ "Crop 0 px x 10 px", true },
		{ "Crop 10 px x 0.2 px", true },
		{ "Dimensions 100000000 px x 10 px", true },
		{ "Dimensions 100000 px x 100000 px", true },
		{ "Dimensions 1e300 px x 10 px", true },
		{ "Dimensions 10 furlongs x 10 px", true },
		{ "Dimensions 10 px x Bb4 note", true },
		{ "Frequency range 0 Hz - 100 Hz", true },
		{ "Frequency range 500 Hz - 100 Hz", true },
		{ "Frequency range nan Hz - 100 Hz", true },
		{ "Frequency scale -2", true },
		{ "Time resolution -1 px/s", true },
		{ "Time resolution nan px/s", true },
		{ "Time resolution 1e30 px/s", true },
		{ "Samplerate -44100 Hz", true },
		{ "New original sound (4294967296 samples)", true },
		{ "New original sound (2000000000 samples)", true },
		{ "New original sound (-1 samples)", true },
		{ "New original image (-1 x 5)", true },
		{ "New original image (1000000 x 1000000)", true },
		{ "Selected layer foo", true },
	};
	for (auto &c : cases)
	{
		Doc d;
		d.runs({ "Dimensions 30 px x 20 px", "New layer \"base\"" });
		d.img.layers[0].data[19][29] = 5.f;
		float **data = d.img.layers[0].data;
		testing::internal::CaptureStderr();
		d.run(c.line);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(!err.empty(), c.message) << c.line << ": " << err;
		EXPECT_EQ(d.img.w, 30) << c.line;
		EXPECT_EQ(d.img.h, 20) << c.line;
		EXPECT_EQ(d.img.count, 1) << c.line;
		EXPECT_EQ(d.img.current, 0) << c.line;
		EXPECT_EQ(d.img.layers[0].data, data) << c.line;
		EXPECT_EQ(d.px(0, 29, 19), 5.f) << c.line;
		EXPECT_EQ(d.s.fmin, 20.f) << c.line;
		EXPECT_EQ(d.s.fmax, 20480.f) << c.line;
		EXPECT_EQ(d.s.logbase, 2.f) << c.line;
		EXPECT_EQ(d.s.pps, 100.f) << c.line;
		EXPECT_EQ(d.img.orig, nullptr) << c.line;
		EXPECT_EQ(orig_snd, nullptr) << c.line;
		EXPECT_EQ(cmd_reader.samplerate, 0) << c.line;
		// a refused "New original" must not leave the data context of the layer
		EXPECT_NE(cmd_reader.ctx, CTX_ORIG_SOUND) << c.line;
		EXPECT_NE(cmd_reader.ctx, CTX_ORIG_IMAGE) << c.line;
	}
}

TEST(CommandReader, RefusedOriginalKeepsDataAwayFromTheLayer)
{
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"" });
	testing::internal::CaptureStderr();
	d.run("New original sound (4294967296 samples)");
	d.run("Base85 2 words", base85({ 7.f, 8.f }));
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(d.px(0, 0, 0), 0.f);
	EXPECT_EQ(d.px(0, 1, 0), 0.f);
}

TEST(CommandReader, FilledFromLines)
{
	Doc d;
	d.runs({ "Miravolantex Archive v1.2.2", "Title \"Test tone\"", "Clear image", "Dimensions 3 px x 2 px",
		"Frequency range 20 Hz - 20480 Hz", "Time resolution 100 px/s", "New layer \"Layer 0\"" });
	d.run("Base85 6 words", base85({ 1, 2, 3, 4, 5, 6 }));
	d.run("New separator \"group\"");
	d.run("Base85 6 words", base85({ 9, 9, 9, 9, 9, 9 }));	// a separator takes no data
	d.run("New layer \"Layer 1\"");
	d.run("Base85 6 words", base85({ -1, -2, -3, -4, -5, -6 }));
	d.run("New original image (2 x 1)");
	d.run("Base85 2 words", base85({ 0.5f, 0.25f }));

	EXPECT_STREQ(d.title, "Test tone");
	ASSERT_EQ(d.img.count, 3);
	EXPECT_EQ(d.img.current, 2);
	EXPECT_STREQ(d.img.layers[0].name, "Layer 0");
	EXPECT_STREQ(d.img.layers[1].name, "group");
	EXPECT_EQ(d.img.layers[1].data, nullptr);
	EXPECT_EQ(d.img.name_counter, 2);
	EXPECT_EQ(d.px(0, 0, 0), 1.f);
	EXPECT_EQ(d.px(0, 2, 1), 6.f);
	EXPECT_EQ(d.px(2, 1, 0), -2.f);
	EXPECT_EQ(d.img.layers[2].centre_x, 1);
	EXPECT_EQ(d.img.orig[0][1], 0.25f);
	EXPECT_EQ(d.redraw, 1);
	EXPECT_GT(refreshes, 0);
}

TEST(CommandReader, Base85NeedsALayerWithData)
{
	struct { const char *name; std::vector<const char *> lines; } cases[] = {
		{ "no layer", { "Dimensions 2 px x 1 px", "Undo" } },
		{ "separator selected", { "Dimensions 2 px x 1 px", "New layer \"a\"", "New separator \"s\"", "Selected layer +0" } },
		{ "no image at all", { "Clear image", "New separator \"s\"", "Selected layer 0" } },
		{ "layer original that does not exist", { "Dimensions 2 px x 1 px", "New layer \"a\"" } },
	};
	for (auto &c : cases)
	{
		Doc d;
		testing::internal::CaptureStderr();
		for (const char *l : c.lines)
			d.run(l);
		if (strcmp(c.name, "layer original that does not exist") == 0)
		{
			cmd_reader.ctx = CTX_LAYER_ORIG;
			d.img.layers[0].data[0][0] = 3.f;
		}
		d.run("Base85 2 words", base85({ 1.f, 2.f }));
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_FALSE(err.empty()) << c.name;
		if (d.img.count && d.img.layers[0].data)
		{
			EXPECT_NE(d.px(0, 1, 0), 2.f) << c.name;
		}
	}
}

TEST(CommandReader, UndoAfterResizeAndAfterChangingLayer)
{
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"" });
	d.run("Base85 2 words", base85({ 1, 2 }));
	d.run("New layer \"b\"");
	d.run("Base85 2 words", base85({ 3, 4 }));

	// a resize leaves zeros in the undo copy: Undo clears the layer, a second one restores it
	d.run("Dimensions 3 px x 1 px");
	d.run("Undo");
	EXPECT_EQ(d.px(1, 0, 0), 0.f);
	EXPECT_EQ(d.px(1, 1, 0), 0.f);
	d.run("Undo");
	EXPECT_EQ(d.px(1, 0, 0), 3.f);
	EXPECT_EQ(d.px(1, 1, 0), 4.f);

	// the copy carries no layer: after changing layer it lands on the new current one
	d.run("Undo");	// layer b is zeros, the copy holds b
	d.run("Selected layer -1");
	EXPECT_EQ(d.img.current, 0);
	d.run("Undo");
	EXPECT_EQ(d.px(0, 0, 0), 3.f);
	EXPECT_EQ(d.px(0, 1, 0), 4.f);
	EXPECT_EQ(d.img.undo[0][0], 1.f);
	EXPECT_EQ(d.px(1, 0, 0), 0.f);
}

TEST(CommandReader, SelectedLayerIsClamped)
{
	struct { const char *line; int want; } cases[] = {
		{ "Selected layer +100", 2 }, { "Selected layer -5", 0 }, { "Selected layer 1", 1 },
		{ "Selected layer 0.6", 1 }, { "Selected layer +0", 2 }, { "Selected layer 1+1", 2 },
	};
	for (auto &c : cases)
	{
		Doc d;
		d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"", "New layer \"b\"", "New layer \"c\"" });
		d.run(c.line);
		EXPECT_EQ(d.img.current, c.want) << c.line;
	}
}

TEST(CommandReader, TableHoldsAtMost8192Layers)
{
	Doc d;
	for (int i = 0; i < LAYER_MAX; i++)
		d.run("New separator \"s\"");
	testing::internal::CaptureStderr();
	d.run("New separator \"one too many\"");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_FALSE(err.empty());
	EXPECT_EQ(d.img.count, LAYER_MAX);
	EXPECT_STREQ(d.img.layers[LAYER_MAX - 1].name, "s");
}

TEST(CommandReader, OriginalSoundIsResampledAndReblocked)
{
	Doc d;
	d.s.block_w = 24;
	d.run("Samplerate 48000 Hz");
	d.run("New original sound (48000 samples)");
	ASSERT_EQ(orig_len, 48000);
	int bl = d.s.block_len;
	EXPECT_EQ(bl, 10584);
	EXPECT_EQ(d.s.block_count, 2 * 48000 / bl + 1);
	std::vector<float> snd(48000);
	for (int i = 0; i < 48000; i++)
		snd[i] = (float) (i + 1);
	d.run("Base85 48000 words", base85(snd));
	EXPECT_EQ(orig_len, 44100);
	EXPECT_EQ(d.s.block_count, 2 * 44100 / bl + 1);
	EXPECT_EQ(orig_snd[0], 1.f);
	EXPECT_NE(orig_snd[44099], 0.f);
	// the padding up to the last half block is zeros, and is there to read
	size_t padded = (size_t) (d.s.block_count + 1) * (bl / 2);
	EXPECT_EQ(orig_snd[padded - 1], 0.f);
}

TEST(CommandReader, ResamplingPastTheLimitIsRefused)
{
	Doc d;
	d.s.block_w = 24;
	d.runs({ "Samplerate 1 Hz", "New original sound (20000 samples)" });
	ASSERT_EQ(orig_len, 20000);
	testing::internal::CaptureStderr();
	d.run("Base85 1 words", base85({ 0.5f }));
	EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
	EXPECT_EQ(orig_len, 20000);
	EXPECT_EQ(orig_snd[0], 0.5f);
}

TEST(CommandReader, ChannelChoiceIsOneOrBoth)
{
	Doc d;
	d.run("Analysis left channel only");
	EXPECT_EQ(key.left_channel_only.load(), 1);
	d.run("Analysis right channel only");
	EXPECT_EQ(key.left_channel_only.load(), 0);
	EXPECT_EQ(key.right_channel_only.load(), 1);
	d.run("Analysis frequency range 30 Hz - 16000 Hz");
	EXPECT_EQ(key.right_channel_only.load(), 0);
	EXPECT_EQ(d.s.anal.fmin, 30.f);
	EXPECT_EQ(d.s.anal.fmax, 16000.f);
	d.runs({ "Analysis frequency scale 1", "Analysis time resolution 75 px/s", "Analysis pitch resolution 36 px/octave",
		"Analysis minimum pitch resolution 0 px/octave", "Analysis transition time resolution 200 px/s" });
	EXPECT_EQ(d.s.anal.logbase, 1.f);
	EXPECT_EQ(d.s.anal.pps, 75.f);
	EXPECT_EQ(d.s.anal.bpo, 36.f);
	EXPECT_EQ(d.s.anal.min_bpo, 0.f);
	EXPECT_EQ(d.s.anal.transition_pps, 200.f);
}

TEST(CommandReader, SaveIsRefusedWhileLoading)
{
	Doc d;
	d.run("Dimensions 2 px x 1 px");
	key.archive_loading = 1;
	testing::internal::CaptureStderr();
	d.run("Save \"archive.mva\"");
	EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
	EXPECT_EQ(saves, 0);
	key.archive_loading = 0;
	d.run("Save \"archive.mva\"");
	EXPECT_EQ(saves, 1);
	EXPECT_EQ(saved_path, "archive.mva");
}

TEST(CommandReader, VersionRules)
{
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"" });
	d.run("Miravolantex Archive v1.0.5");
	EXPECT_FLOAT_EQ(cmd_reader.doc_version, 0.5f);
	d.run("Dimensions 4 px x 1 px");	// an old archive's size starts a new document
	EXPECT_EQ(d.img.count, 0);
	EXPECT_EQ(d.img.w, 4);
	d.run("New layer \"b\"");
	d.run("Miravolantex Archive v1.2.2");
	EXPECT_FLOAT_EQ(cmd_reader.doc_version, 2.2f);
	d.run("Dimensions 5 px x 1 px");
	EXPECT_EQ(d.img.count, 1);

	testing::internal::CaptureStderr();
	d.run("Miravolantex Archive v1.3.0");
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning: Archive version 1.3.0 not supported"), std::string::npos);
	testing::internal::CaptureStderr();
	d.run("Miravolantex Archive v2.0");
	EXPECT_NE(testing::internal::GetCapturedStderr().find("not supported"), std::string::npos);
}

TEST(CommandReader, LineLengthAndEarlyEnds)
{
	Doc d;
	std::string pad(2049 - strlen("Title \"\""), 'x');
	d.redraw = 0;
	d.run("Title \"" + pad + "\"", "");
	EXPECT_EQ(strlen(d.title), pad.size());
	EXPECT_EQ(d.redraw, 1);

	d.redraw = 0;
	d.run("Title \"" + pad + "y\"", "");
	EXPECT_EQ(strlen(d.title), pad.size());	// ignored whole
	EXPECT_EQ(d.redraw, 0);

	d.run("Titles \"no\"");
	d.run("Title \"\"");
	EXPECT_EQ(strlen(d.title), pad.size());

	refreshes = 0;
	key.quit = 0;
	d.run("Quit");
	EXPECT_EQ(key.quit.load(), 1);
	EXPECT_EQ(refreshes, 0);
	key.quit = 0;
}

TEST(CommandReader, SynthesisModes)
{
	struct { const char *line; int live_on, lossless, toggle; } cases[] = {
		{ "Synthesis noise", 1, 0, 1 }, { "Synthesis noise", 0, 0, 0 },
		{ "Synthesis live", 1, 0, 0 }, { "Synthesis live", 0, 0, 1 },
		{ "Synthesis lossless", 1, 1, 1 }, { "Synthesis lossless", 0, 1, 0 },
	};
	for (auto &c : cases)
	{
		Doc d;
		key.live_on = c.live_on;
		key.live_toggle_req = 0;
		d.run(c.line);
		EXPECT_EQ(lossless_mode, c.lossless) << c.line << " live " << c.live_on;
		EXPECT_EQ(key.live_toggle_req.load(), c.toggle) << c.line << " live " << c.live_on;
	}
	key.live_on = 0;
	key.live_toggle_req = 0;
	lossless_mode = 0;
}

} // namespace
