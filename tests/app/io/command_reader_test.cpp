// The command reader: documents made, sized, scaled and filled by lines alone.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "app/io/command_reader.h"
#include "app/sound/synth_threads.h"
#include "app/io/units.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "app/io/base85.h"
#include "app/spectral/noise_synthesis.h"
#include "support/picture_files/picture.h"
#include "support/picture_files/tiff.h"
#include "support/graphics/raster.h"
#include "support/memory/alloc.h"

namespace {

// Counters bumped by the callbacks below, which stand in for the shell's functions through
// shell_seam. Doc's constructor zeroes both, so a count covers only what happened since the latest
// Doc was made.
int refreshes, zoom_controls;
void count_refresh(sound_state_t *, int *) { refreshes++; }
void count_zoom_control() { zoom_controls++; }

// A fresh reader and an empty document on an axis of 10 octaves at 100 px/s
struct Doc : AppDoc {
	// The flags are globals that outlive a document, so they are set back here, after AppDoc's own
	// constructor, and a test that left one set cannot change the next.
	Doc()
	{
		shell_seam.refresh_ui = count_refresh;
		sound_flags.long_block_on = 0;
		cmd_flags.left_channel_only = cmd_flags.right_channel_only = 0;
		cmd_flags.archive_loading = 0;
		refreshes = zoom_controls = 0;
	}
	using AppDoc::run;
	// Passes the line that follows as well, since a "Base85" command takes its digits from there
	// and not from its own line. Declaring this overload would hide the inherited run(), hence the
	// using declaration above.
	void run(const std::string &line, const std::string &next) { run_line(line.c_str(), &s, title, &redraw, next.c_str()); }
	// Takes x before y, while the rows are indexed y first. Nothing is checked, so the layer must
	// hold data: a separator's data is NULL.
	float px(int layer, int x, int y) { return img.layers[layer].data[y][x]; }
};

TEST(CommandReader, DimensionsAndCropInUnits)
{
	// Times give seconds * 100 + 1 columns: 1:30 is 90 s, so 9001, and 4"500 is 4.5 s, so 451.
	// With 1001 rows over 10 octaves there are 100 rows per octave, and a pitch is measured down
	// from the top at 20480 Hz: 640 Hz lies 5 octaves below it, so 500 rows, and A4 lies
	// log2(20480 / 440) = 5.54 octaves below, so 554. An interval of 12 st is one octave, 100
	// rows. A percentage of the width works on the columns less one: 50 % of 1001 is 1000 / 2 + 1
	// = 501.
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
		// the times of the time scale, with and without the unit word, at 100 px/s
		{ "seconds and milliseconds", { "Dimensions 4\"500 x 100 px" }, 451, 100 },
		{ "seconds and milliseconds in sec", { "Dimensions 4\"500 sec x 100 px" }, 451, 100 },
		{ "minutes, seconds, milliseconds", { "Dimensions 1'05\"300 sec x 10 px" }, 6531, 10 },
		{ "hours, minutes, seconds", { "Dimensions 0:01'05\" x 10 px" }, 6501, 10 },
		{ "m:ss without a unit word", { "Dimensions 0:07 x 100 px" }, 701, 100 },
		{ "crop to a time", { "Dimensions 1000 px x 10 px", "Crop 1\"500 x 10 px" }, 151, 10 },
	};
	for (auto &c : cases)
	{
		// A new document for each case, because "Dimensions" only ever enlarges and an earlier
		// case's size would show through.
		Doc d;
		for (const char *l : c.lines)
			d.run(l);
		EXPECT_EQ(d.img.w, c.w) << c.name;
		EXPECT_EQ(d.img.h, c.h) << c.name;
		ASSERT_NE(d.img.composite, nullptr) << c.name;
		// Reading the last pixel checks that the composite was allocated at the full new size and
		// cleared, not just that w and h changed.
		EXPECT_EQ(d.img.composite[c.h - 1][c.w - 1], 0.f) << c.name;
		EXPECT_EQ(d.img.refresh.load(), 3) << c.name;
	}
}

TEST(CommandReader, AxisAndBlockWidth)
{
	// The usual block is 4 seconds of columns: 400 at 100 px/s and 200 at 50 px/s. At 2 px/s that
	// would be 8, so the floor of 24 applies. With 2500 rows the block at 50 px/s grows to 600
	// columns, 12 seconds, and a long block is 6000, 120 seconds. The long block case also shows
	// that the width is worked out when "Time resolution" runs: disabling long blocks afterwards
	// leaves 6000 in place. Notes are numbered in semitones from C0, so A0 is 9 and C8 is 8 * 12 =
	// 96.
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
	// The flag tells whether the line must be refused with a message on stderr. Some lines are
	// wrong only as a whole: 100000 px is allowed for one side, but 100000 x 100000 is 10^10
	// pixels.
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
		{ "Dimensions 4\"500 px x 10 px", true },
		{ "Dimensions 4\"5\"00 sec x 10 px", true },
		{ "Dimensions 4\"500 x 10", true },
		{ "Dimensions 1:30 furlongs x 10 px", true },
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
		// values past what the knobs give: a base whose power over the range's
		// octaves leaves the floats, ends missing, a gamma or factor no knob turns to
		{ "Frequency scale 1e9", true },
		{ "Frequency scale 0.5", true },
		{ "Frequency scale nan", true },
		{ "Frequency scale", true },
		{ "Frequency range 100 Hz -", true },
		{ "Frequency range 100 Hz - 200", true },
		{ "Frequency range 100 - 200 Hz", true },
		{ "Frequency range 100 Hz - 2e6 Hz", true },
		{ "Frequency range 1e-38 Hz - 20000 Hz", true },
		{ "Gamma 100", true },
		{ "Gamma 0.01", true },
		{ "Gamma inf", true },
		{ "Multiply layer by 1e30", true },
		{ "Multiply layer by -2", true },
		{ "Blending frobnication", true },
		{ "Operation frobnication", true },
	};
	for (auto &c : cases)
	{
		Doc d;
		// The baseline every refused line must leave as it was. The marked pixel is the last one,
		// and the data pointer is kept too, so a layer that was reallocated with its contents
		// copied would still be noticed.
		d.runs({ "Dimensions 30 px x 20 px", "New layer \"base\"" });
		d.img.layers[0].data[19][29] = 5.f;
		float **data = d.img.layers[0].data;
		int mode = d.img.layers[0].mode;
		float gamma = d.img.layers[0].gamma;
		testing::internal::CaptureStderr();
		// Called directly instead of through run() because the return value is needed: nonzero for
		// a refused line, 0 for an accepted or an unknown one.
		int refused = run_line(c.line, &d.s, d.title, &d.redraw, NULL);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(!err.empty(), c.message) << c.line << ": " << err;
		// Lines that contain "nan" themselves are left out, since their message may quote the
		// user's own word.
		if (strstr(c.line, "nan") == NULL)
		{
			EXPECT_EQ(err.find("nan"), std::string::npos) << c.line << ": a NaN is no word for the user: " << err;
		}
		EXPECT_EQ(refused, (int) c.message) << c.line << ": a line that says why it changed nothing is refused, and not recorded";
		EXPECT_EQ(d.img.layers[0].mode, mode) << c.line;
		EXPECT_EQ(d.img.layers[0].gamma, gamma) << c.line;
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
	// After a refused "New original sound" the data line that belongs to it still arrives. Had the
	// reader stayed in the layer's context, 7 and 8 would overwrite the two pixels of layer "a".
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"" });
	testing::internal::CaptureStderr();
	d.run("New original sound (4294967296 samples)");
	d.run("Base85 2 words", base85_line({ 7.f, 8.f }));
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(d.px(0, 0, 0), 0.f);
	EXPECT_EQ(d.px(0, 1, 0), 0.f);
}

// An original sound of another length gives the document another count of
// synthesis blocks: the blocks' tables, made for the count before, are never
// read or cleared past their end (clearing them overflowed a table of one)
TEST(CommandReader, AnOriginalSoundOfAnotherLengthKeepsTheBlockTablesWhole)
{
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "Time resolution 100 px/s", "New layer \"a\"" });
	// A sound of 441 samples gives few blocks, so the tables made here are small; the sound below
	// is 1000 times as long and raises block_count.
	d.s.length = 441;
	ASSERT_EQ(set_block_geometry(&d.s, 2, 1, 0), 1);
	ASSERT_NE(d.s.block_status, nullptr);
	const int before = d.s.block_count;
	d.run("New original sound (441000 samples)");
	ASSERT_GT(d.s.block_count, before);
	clear_synth_blocks(&d.s);	// under AddressSanitizer, a table shorter than the count is found here
	// The table may be gone until set_block_geometry() makes it again, so NULL is accepted here.
	// If there is one, its last entry under the new count must be writable.
	if (d.s.block_status)
		d.s.block_status[d.s.block_count - 1].store(1);
	// With the geometry made again for the longer sound, the tables must exist and clearing must
	// fit them.
	d.s.length = 441000;
	ASSERT_EQ(set_block_geometry(&d.s, 2, 1, 0), 1);
	clear_synth_blocks(&d.s);
	EXPECT_NE(d.s.block_status, nullptr);
}

TEST(CommandReader, FilledFromLines)
{
	Doc d;
	// The header lines in the order an archive has them: the size comes before "New layer",
	// because a layer takes the image's size when it is made.
	d.runs({ "Miravolantex Archive v1.2.2", "Title \"Test tone\"", "Clear image", "Dimensions 3 px x 2 px",
		"Frequency range 20 Hz - 20480 Hz", "Time resolution 100 px/s", "New layer \"Layer 0\"" });
	d.run("Base85 6 words", base85_line({ 1, 2, 3, 4, 5, 6 }));
	d.run("New separator \"group\"");
	d.run("Base85 6 words", base85_line({ 9, 9, 9, 9, 9, 9 }));	// a separator takes no data
	d.run("New layer \"Layer 1\"");
	d.run("Base85 6 words", base85_line({ -1, -2, -3, -4, -5, -6 }));
	// This moves the data context from the layer to the original image, so the next Base85 line
	// fills img.orig and leaves "Layer 1" alone.
	d.run("New original image (2 x 1)");
	d.run("Base85 2 words", base85_line({ 0.5f, 0.25f }));

	EXPECT_STREQ(d.title, "Test tone");
	// The separator takes a place in the table like a layer, so "Layer 1" sits at index 2.
	ASSERT_EQ(d.img.count, 3);
	EXPECT_EQ(d.img.current, 2);
	EXPECT_STREQ(d.img.layers[0].name, "Layer 0");
	EXPECT_STREQ(d.img.layers[1].name, "group");
	EXPECT_EQ(d.img.layers[1].data, nullptr);
	EXPECT_EQ(d.img.name_counter, 1) << "layers 0 and 1 made: the next automatic name is \"Layer 2\"";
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
	// Each case leaves the Base85 line without a destination. "Selected layer +0" moves by nothing
	// and so keeps the separator selected, even though layer "a" below it has data.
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
			// The context is set by hand, since no line run here leads to it without an original.
			// The layer has none, so the data must be reported and dropped, not put in the layer's
			// own pixels.
			cmd_reader.ctx = CTX_LAYER_ORIG;
			d.img.layers[0].data[0][0] = 3.f;
		}
		d.run("Base85 2 words", base85_line({ 1.f, 2.f }));
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_FALSE(err.empty()) << c.name;
		if (d.img.count && d.img.layers[0].data)
		{
			// The second pixel is the one to look at: 2.f there would mean the line had been
			// decoded into the first layer.
			EXPECT_NE(d.px(0, 1, 0), 2.f) << c.name;
		}
	}
}

TEST(CommandReader, UndoAfterResizeAndAfterChangingLayer)
{
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"" });
	d.run("Base85 2 words", base85_line({ 1, 2 }));
	d.run("New layer \"b\"");
	d.run("Base85 2 words", base85_line({ 3, 4 }));

	// a resize leaves zeros in the undo copy: Undo clears the layer, a second one restores it
	d.run("Dimensions 3 px x 1 px");
	// Undo swaps the layer with the undo copy instead of only restoring it, which is why a second
	// Undo acts as a redo.
	d.run("Undo");
	EXPECT_EQ(d.px(1, 0, 0), 0.f);
	EXPECT_EQ(d.px(1, 1, 0), 0.f);
	d.run("Undo");
	EXPECT_EQ(d.px(1, 0, 0), 3.f);
	EXPECT_EQ(d.px(1, 1, 0), 4.f);

	// changing layer takes the new current layer's copy: b's never lands on a
	d.run("Undo");	// layer b is zeros, the copy holds b
	// A signed number is relative to the current layer: 1 - 1 selects layer "a".
	d.run("Selected layer -1");
	EXPECT_EQ(d.img.current, 0);
	EXPECT_EQ(d.img.undo[0][0], 1.f);
	// The copy was taken from "a" as it stands, so swapping changes nothing in it, and b's 3 and 4
	// do not come back anywhere.
	d.run("Undo");
	EXPECT_EQ(d.px(0, 0, 0), 1.f);
	EXPECT_EQ(d.px(0, 1, 0), 2.f);
	EXPECT_EQ(d.px(1, 0, 0), 0.f);
}

TEST(CommandReader, SelectedLayerIsClamped)
{
	// With three layers and the last one current, a leading sign means a move: +100 goes to 102
	// and is held at 2, -5 goes to -3 and is held at 0. Without a sign the number is an index,
	// rounded to the nearest, so 0.6 is 1. An expression such as 1+1 does not start with a sign
	// and is the index 2.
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
	// Separators fill the table because they carry no pixels, which keeps thousands of entries
	// cheap. The refused one must leave both the count and the last entry as they were.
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
	EXPECT_EQ(bl, init_block_len(24, NULL, SOUND_SAMPLERATE, 100.f));
	ASSERT_GT(bl, 1);
	// Blocks overlap by half, so there are two per block length plus one, in whole division. The
	// count has to be worked out again after the resampling shortens the sound from 48000 to 44100
	// samples.
	EXPECT_EQ(d.s.block_count, 2 * 48000 / bl + 1);
	// one second of a constant, whose level the resampler keeps away from the ends
	std::vector<float> snd(48000, 1.f);
	d.run("Base85 48000 words", base85_line(snd));
	ASSERT_EQ(orig_len, 44100);
	EXPECT_EQ(d.s.block_count, 2 * 44100 / bl + 1);
	for (int i : { 4410, 22050, 39690 })
		EXPECT_NEAR(orig_snd[i], 1., 0.01) << i;
	// the padding up to the last half block is zeros, and is there to read
	size_t padded = (size_t) (d.s.block_count + 1) * (bl / 2);
	EXPECT_EQ(orig_snd[padded - 1], 0.f);
}

// A data line repeated after the resampling leaves the sound at its one resampled
// length, instead of resampling it again from the archive's rate each time
TEST(CommandReader, OriginalSoundIsResampledOnce)
{
	Doc d;
	d.s.block_w = 24;
	d.runs({ "Samplerate 22050 Hz", "New original sound (100 samples)" });
	std::string data = base85_line(std::vector<float>(100, 0.5f));
	// 100 samples at 22050 Hz become 200 at 44100 Hz. Resampling on each repeat would double the
	// length again, to 400 and then 800.
	for (int i = 0; i < 3; i++)
		d.run("Base85 100 words", data);
	EXPECT_EQ(orig_len, 200);
	// No new "Samplerate" line is given: the archive's rate stays in force, and a new original
	// sound makes the resampling due once more.
	d.runs({ "New original sound (100 samples)" });
	d.run("Base85 100 words", data);
	EXPECT_EQ(orig_len, 200) << "the next sound is resampled again";
}

TEST(CommandReader, ResamplingPastTheLimitIsRefused)
{
	Doc d;
	d.s.block_w = 24;
	// At 1 Hz these samples would grow 44100 times, to 882 million. The data is decoded before the
	// resampling is tried, so after the refusal the sound keeps its length and holds the 0.5 that
	// was read.
	d.runs({ "Samplerate 1 Hz", "New original sound (20000 samples)" });
	ASSERT_EQ(orig_len, 20000);
	testing::internal::CaptureStderr();
	d.run("Base85 1 words", base85_line({ 0.5f }));
	EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
	EXPECT_EQ(orig_len, 20000);
	EXPECT_EQ(orig_snd[0], 0.5f);
}

TEST(CommandReader, ChannelChoiceIsOneOrBoth)
{
	Doc d;
	d.run("Analysis left channel only");
	EXPECT_EQ(cmd_flags.left_channel_only.load(), 1);
	d.run("Analysis right channel only");
	EXPECT_EQ(cmd_flags.left_channel_only.load(), 0);
	EXPECT_EQ(cmd_flags.right_channel_only.load(), 1);
	// Setting the analysis range also goes back to both channels, so a line choosing one channel
	// has to come after the range line to have an effect. The lines further down leave that choice
	// out of it.
	d.run("Analysis frequency range 30 Hz - 16000 Hz");
	EXPECT_EQ(cmd_flags.right_channel_only.load(), 0);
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

// Resolutions become image sizes through float-to-int conversions: values past
// the range allowed are refused as read, and a following "Open" analyses with
// the settings kept
TEST(CommandReader, AnalysisResolutionsAreBounded)
{
	// The upper ends are 100000 px/s and 16777216 px/octave, themselves allowed, as the end of
	// this test shows. The transition resolution may not be 0, whereas a minimum pitch resolution
	// of 0 is a normal setting.
	const char *refused[] = {
		"Analysis time resolution 1e30 px/s",
		"Analysis time resolution 100001 px/s",
		"Analysis pitch resolution 1e30 px/octave",
		"Analysis pitch resolution 2e7 px/octave",
		"Analysis pitch resolution inf px/octave",
		"Analysis minimum pitch resolution 1e30 px/octave",
		"Analysis transition time resolution 1e30 px/s",
		"Analysis transition time resolution 0 px/s",
	};
	TempFolder t;
	write_tone_wav(t.path("tone.wav"), 0.5, 44100, { 880. }, { 0.5 });
	for (const char *line : refused)
	{
		SCOPED_TRACE(line);
		Doc d;
		// Small known values, different from those refused, so that the size of the opened sound
		// shows which settings the analysis used: half a second at 100 px/s is 50 columns.
		d.runs({ "Analysis frequency range 1760 Hz - 14080 Hz", "Analysis time resolution 100 px/s",
			"Analysis pitch resolution 3 px/octave", "Analysis minimum pitch resolution 3 px/octave",
			"Analysis transition time resolution 100 px/s" });
		testing::internal::CaptureStderr();
		d.run(line);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_NE(said.find("outside the range allowed"), std::string::npos) << said;
		EXPECT_EQ(d.s.anal.pps, 100.f);
		EXPECT_EQ(d.s.anal.bpo, 3.f);
		EXPECT_EQ(d.s.anal.min_bpo, 3.f);
		EXPECT_EQ(d.s.anal.transition_pps, 100.f);
		d.run("Open \"" + t.path("tone.wav") + "\"");
		loaded_file_reception(&d.s);
		EXPECT_EQ(d.img.w, 50);
		EXPECT_EQ(d.img.h, 10);	// (log2 14080 - log2 1760) * 3 + 1.5
	}

	// the ends of the ranges are values like any other
	Doc d;
	d.runs({ "Analysis time resolution 100000 px/s", "Analysis pitch resolution 16777216 px/octave",
		"Analysis minimum pitch resolution 16777216 px/octave", "Analysis transition time resolution 100000 px/s" });
	EXPECT_EQ(d.s.anal.pps, 100000.f);
	EXPECT_EQ(d.s.anal.bpo, 16777216.f);
	EXPECT_EQ(d.s.anal.min_bpo, 16777216.f);
	EXPECT_EQ(d.s.anal.transition_pps, 100000.f);
}

// A size in pixels is checked as written, not as the nearest float
TEST(CommandReader, DimensionsPastTheLargestSideAreRefused)
{
	// A float has 24 bits of precision, so 16777217, which is 2^24 + 1, turns into 16777216 when
	// converted. A check made after the conversion would let it through as a smaller number than
	// the one written.
	for (const char *line : { "Dimensions 16777217 px x 1 px", "Dimensions 1 px x 16777217 px", "Crop 16777217 px x 1 px",
		"Dimensions 33554431 px x 1 px" })
	{
		Doc d;
		d.run("Dimensions 3 px x 2 px");
		testing::internal::CaptureStderr();
		d.run(line);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_NE(said.find("outside the sizes allowed"), std::string::npos) << line << ": " << said;
		EXPECT_EQ(d.img.w, 3) << line;
		EXPECT_EQ(d.img.h, 2) << line;
	}
}

TEST(CommandReader, SaveIsRefusedWhileLoading)
{
	Doc d;
	TempFolder dir("save_refused");
	std::string path = dir.path("archive.mva");
	d.run("Dimensions 2 px x 1 px");
	// With this flag set, "Save" must report and write nothing. The same line is run again once
	// the flag is cleared, to show that the loading was the only obstacle and that the path is
	// remembered.
	cmd_flags.archive_loading = 1;
	testing::internal::CaptureStderr();
	d.run("Save \"" + path + "\"");
	EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
	EXPECT_EQ(access(path.c_str(), F_OK), -1);
	cmd_flags.archive_loading = 0;
	d.run("Save \"" + path + "\"");
	EXPECT_EQ(access(path.c_str(), F_OK), 0);
	EXPECT_STREQ(cmd_reader.save_path, path.c_str());
}

TEST(CommandReader, VersionRules)
{
	Doc d;
	d.runs({ "Dimensions 2 px x 1 px", "New layer \"a\"" });
	d.run("Miravolantex Archive v1.0.5");
	// The version kept is what follows the leading "1.": 1.0.5 reads as 0.5 and 1.2.2 as 2.2.
	EXPECT_FLOAT_EQ(cmd_reader.doc_version, 0.5f);
	d.run("Dimensions 4 px x 1 px");	// an old archive's size starts a new document
	EXPECT_EQ(d.img.count, 0);
	EXPECT_EQ(d.img.w, 4);
	d.run("New layer \"b\"");
	d.run("Miravolantex Archive v1.2.2");
	EXPECT_FLOAT_EQ(cmd_reader.doc_version, 2.2f);
	// Under a current version "Dimensions" only enlarges the image, so layer "b" stays, unlike the
	// layer the older version's line removed above.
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

	// A longer word that merely begins with a command's name is not that command, and an empty
	// title leaves the old one in place.
	d.run("Titles \"no\"");
	d.run("Title \"\"");
	EXPECT_EQ(strlen(d.title), pad.size());

	// "Quit" returns early: it raises the flag and does not refresh the interface. The flag is
	// global, so it is cleared again at the end for the tests that follow.
	refreshes = 0;
	cmd_flags.quit = 0;
	d.run("Quit");
	EXPECT_EQ(cmd_flags.quit.load(), 1);
	EXPECT_EQ(refreshes, 0);
	cmd_flags.quit = 0;
}

TEST(CommandReader, SynthesisModes)
{
	// The reader does not switch live synthesis itself; it raises live_toggle_req, and only when
	// the present state differs from the one wanted. "Synthesis noise" with live on asks for a
	// toggle, with live off it does not. Lossless mode, in contrast, is set at once, and also
	// needs live off.
	struct { const char *line; int live_on, lossless, toggle; } cases[] = {
		{ "Synthesis noise", 1, 0, 1 }, { "Synthesis noise", 0, 0, 0 },
		{ "Synthesis live", 1, 0, 0 }, { "Synthesis live", 0, 0, 1 },
		{ "Synthesis lossless", 1, 1, 1 }, { "Synthesis lossless", 0, 1, 0 },
	};
	for (auto &c : cases)
	{
		Doc d;
		synthesis_set_live(c.live_on);
		cmd_flags.live_toggle_req = 0;
		d.run(c.line);
		EXPECT_EQ(synthesis_mode().lossless_mode, c.lossless) << c.line << " live " << c.live_on;
		EXPECT_EQ(cmd_flags.live_toggle_req.load(), c.toggle) << c.line << " live " << c.live_on;
	}
	synthesis_set_live(0);
	cmd_flags.live_toggle_req = 0;
	synthesis_set_lossless(0);
}

// A command may run lines of its own on the same thread (the shell's menu refresh
// can), which rewrites the word buffers: the outer line must still run its own
// command once and no other. Here the check mark of "Enable" runs a "zoom" line,
// whose command comes later in the table.
void menu_check_running_zoom(const char *, const char *, int)
{
	int redraw;
	// Runs on the global psnd, since the callback is handed no document. The test therefore has to
	// point psnd at its own document first and put the old one back afterwards.
	run_line("zoom", psnd, NULL, &redraw, NULL);
}

TEST(CommandReader, DispatchStopsAtTheCommandThatTookTheLine)
{
	Doc d;
	sound_state_t *saved = psnd;
	psnd = &d.s;
	shell_seam.enable_zoom_control = count_zoom_control;
	shell_seam.menu_check = menu_check_running_zoom;
	d.run("Enable loop playback");
	EXPECT_EQ(sound_flags.loop_on.load(), 1);
	// If the outer line went on through the table after its command returned, it would compare the
	// rewritten words, match "zoom" further down and raise the count to 2.
	EXPECT_EQ(zoom_controls, 1);	// the nested line's, not a second one for the outer line
	d.run("Disable loop playback");
	EXPECT_EQ(sound_flags.loop_on.load(), 0);
	EXPECT_EQ(zoom_controls, 2);
	psnd = saved;
}

// A picture of the composite, an archive, or the sound, by the path's type; what
// cannot be written is reported and leaves no file
TEST(CommandReader, SaveWritesByFileType)
{
	struct { const char *name; int written; } cases[] = {
		{ "a.tif", 1 }, { "a.png", 1 }, { "a.bmp", 1 }, { "a.jpg", 1 }, { "a.mva", 1 },
		{ "a.wav", 1 }, { "a.aif", 1 }, { "a.aifc", 1 },
		{ "a.flac", 0 },	// a sound type the program reads but does not write
		{ "a.txt", 0 },		// counts as a sound, and no sound writer takes it
		{ "a.pcx", 0 },		// a picture type without a writer
		// a folder that is a file
		{ "blocker/a.png", 0 }, { "blocker/a.wav", 0 }, { "blocker/a.mva", 0 },
	};
	TempFolder dir("save_types");
	// Gives the "blocker/..." cases a path whose parent is a plain file, so opening the target for
	// writing has to fail.
	write_text_file(dir.path("blocker"), "a file, not a folder");
	for (int live : { 0, 1 })
		for (auto &c : cases)
		{
			Doc d;
			synthesis_set_live(live);	// the sound renders in either mode
			// 100 to 3200 Hz is 5 octaves, so 11 rows are 2 per octave plus one, and 30 columns at
			// 20 px/s last 1.5 seconds.
			d.runs({ "Frequency range 100 Hz - 3200 Hz", "Time resolution 20 px/s", "Dimensions 30 px x 11 px", "New layer \"a\"" });
			for (int y = 0; y < 11; y++)
				for (int x = 0; x < 30; x++)
					d.img.layers[0].data[y][x] = (x + 2 * y) % 5 == 0 ? 1.f : 0.f;
			// The pixels were written straight into the layer, so the composite is out of date.
			// Saving must composite first, and the flag is expected at 0 even where the writing
			// fails.
			d.img.needs_processing = 1;
			std::string path = dir.path(c.name);
			// Both live modes use the same folder, so the file of the first round has to go, or
			// the second would find it and pass without saving.
			remove(path.c_str());
			testing::internal::CaptureStderr();
			d.run("Save \"" + path + "\"");
			std::string err = testing::internal::GetCapturedStderr();
			EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.written == 1) << c.name << " " << err;
			EXPECT_EQ(err.empty(), c.written == 1) << c.name << " " << err;
			EXPECT_EQ(d.img.needs_processing.load(), 0) << c.name << ": composited before saving";
			if (!c.written)
				continue;
			// read back
			const char *ext = strrchr(c.name, '.') + 1;
			if (strcmp(ext, "tif") == 0)
			{
				xyi_t dim;
				int ch = 1;
				float *p = load_tiff_file(path.c_str(), &dim, &ch);
				ASSERT_NE(p, nullptr);
				EXPECT_EQ(dim.x, 30);
				EXPECT_EQ(dim.y, 11);
				// In the top row the pattern is 1 where x is a multiple of 5: the first pixel is 1
				// and the second 0, as is checked for the PNG and BMP as well.
				EXPECT_EQ(p[0], 1.f);
				EXPECT_EQ(p[1], 0.f);
				free(p);
			}
			else if (strcmp(ext, "png") == 0 || strcmp(ext, "bmp") == 0)
			{
				raster_t r = load_image_lib(NULL, path.c_str(), IMAGE_USE_SRGB);
				ASSERT_NE(r.srgb, nullptr) << c.name;
				EXPECT_EQ(r.dim.x, 30);
				EXPECT_EQ(r.srgb[0].r, 255);
				EXPECT_EQ(r.srgb[1].r, 0);
				free_raster(&r);
			}
			else if (strcmp(ext, "mva") == 0)
				EXPECT_NE(read_text_file(path).find("Dimensions 30 px x 11 px\n"), std::string::npos);
			else if (ext[0] == 'w' || ext[0] == 'a')
			{
				size_t frames = 0;
				int channels = 0, rate = 0;
				float *snd = load_sound_fl32_select_chan(path.c_str(), &frames, &channels, &rate, -1);
				ASSERT_NE(snd, nullptr) << c.name;
				EXPECT_EQ(channels, 1);
				EXPECT_EQ(rate, SOUND_SAMPLERATE);
				// 30 columns at 20 px/s are 1.5 seconds, 66150 frames at 44100 Hz.
				EXPECT_EQ(frames, (size_t) nearbyint(30. * SOUND_SAMPLERATE / 20.)) << c.name;
				float peak = 0.f;
				for (size_t i = 0; i < frames; i++)
					peak = fmaxf(peak, fabsf(snd[i]));
				EXPECT_NEAR(peak, 1.f, 1e-5f) << c.name << ": scaled to a peak of 1";
				free(snd);
			}
		}
	synthesis_set_live(0);
}

TEST(CommandReader, SaveWithoutADocumentSaysSo)
{
	Doc d;
	TempFolder dir("save_none");
	// No "Dimensions" line was run, so there is neither a picture nor a sound to write. One name
	// of each kind is tried, as the path's type decides which of the two is saved.
	for (const char *name : { "a.png", "a.wav" })
	{
		std::string path = dir.path(name);
		testing::internal::CaptureStderr();
		d.run("Save \"" + path + "\"");
		EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << name;
		EXPECT_NE(access(path.c_str(), F_OK), 0) << name;
	}
}

} // namespace
