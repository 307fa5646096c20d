// Layer and stroke lines: sequences of lines checked on the layer table they leave,
// and the painting calls a recorded stroke replays.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "app/io/command_reader.h"
#include "app/io/layer_commands.h"
#include "app/graphics/compositing.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "support/memory/alloc.h"

namespace {

// Last gamma handed to the shell hook, or -1 while nothing has called it. It has file scope
// because the hook is a plain function with no place for a document pointer, so the Doc objects
// share it and constructing another one resets it.
float gamma_knob = -1;
void record_gamma_knob(float g) { gamma_knob = g; }

// A fresh reader and a document of 8 x 4 pixels on an axis of 10 octaves at 100 px/s
struct Doc : AppDoc {
	// The hook and the flags are set again for each Doc, so that a test doesn't depend on what an
	// earlier one left in them. With sized false the Dimensions line isn't run, and then even "New
	// layer" has nothing to work on.
	Doc(bool sized = true)
	{
		shell_seam.set_gamma_knob = record_gamma_knob;
		gamma_knob = -1;
		synthesis_set_live(0);
		image_flags.view_group_only = 0;
		if (sized)
			run("Dimensions 8 px x 4 px");
	}
	void runs(const std::vector<const char *> &lines) { for (const char *l : lines) run(l); }
	// Joins the table bottom to top with "|" and adds "/" to an entry without pixel data, so a
	// layer A, a separator S and a layer B give "A|S/|B". A null name becomes "?", as appending a
	// null pointer to a string is undefined. An empty table gives "".
	std::string names()
	{
		std::string n;
		for (int k = 0; k < img.count; k++)
			n += std::string(k ? "|" : "") + (img.layers[k].name ? img.layers[k].name : "?") + (img.layers[k].data ? "" : "/");
		return n;
	}
	// Writes w * h floats through row 0, 32 of them for the usual 8 x 4, which relies on the rows
	// lying one after another in memory. The current layer must exist and have data: neither an
	// index of -1 nor a separator may get here.
	void fill(float v)
	{
		for (int i = 0; i < img.w * img.h; i++)
			img.layers[img.current].data[0][i] = v;
	}
	// One pixel is enough to tell the result after fill(), which makes the whole layer uniform.
	float px(int k) { return img.layers[k].data[0][0]; }
	// a pattern every tool changes somewhere: 0.1 to 0.9 by column and row
	void pattern()
	{
		// The remainder runs from 0 to 6, which keeps the values within 0.1 to 0.9. At x 2, y 1 it
		// is 11 % 7 = 4, giving about 0.63. A step of one column adds 3 and a step of one row adds
		// 5 modulo 7, so direct neighbours always differ and a shift by one pixel shows up.
		for (int y = 0; y < img.h; y++)
			for (int x = 0; x < img.w; x++)
				img.layers[img.current].data[y][x] = 0.1f + 0.8f * (float) ((x * 3 + y * 5) % 7) / 6.f;
	}
};

// What a replayed line must do, done by calling the tool on a second document:
// "point h e t n x,y rx,ry s", "rect xa,ya xb,yb s" or "move dx,dy"
void call_tool(Doc &d, const std::string &call)
{
	int h, e, t, n, xa, ya, xb, yb;
	float x, y, rx, ry, st;
	// The number of converted fields picks the form: a string of another form fails at its first
	// letter and converts none. A mistyped call in a table thus ends in the failure at the bottom
	// instead of passing as no painting.
	if (sscanf(call.c_str(), "point h%d e%d t%d n%d %g,%g r%g,%g s%g", &h, &e, &t, &n, &x, &y, &rx, &ry, &st) == 9)
		paint_point_abs(d.img.screen, &d.s, h, e, t, n, x, y, rx, ry, st);
	else if (sscanf(call.c_str(), "rect %d,%d %d,%d s%g", &xa, &ya, &xb, &yb, &st) == 5)
	{
		// The undo copy has to be made before the tool runs, as afterwards the old pixels are
		// gone.
		layer_to_undo(&d.img);
		paint_rect_abs(d.img.screen, &d.s, xa, ya, xb, yb, st);
	}
	else if (sscanf(call.c_str(), "move %d,%d", &xa, &ya) == 2)
	{
		layer_to_undo(&d.img);
		move_tool_layer_abs(&d.s, xa, ya);
	}
	else
		ADD_FAILURE() << "unknown call " << call;
}

TEST(LayerCommands, SequencesOnTheTable)
{
	// In the first case A, B and C take indexes 0, 1 and 2. Selecting 0 and adding D puts it at 1,
	// right above A, and makes it current, hence "A|D|B|C" and 1. Deleting B from the middle of A,
	// B, C leaves the index at 1, which is now C.
	struct {
		const char *name;
		std::vector<const char *> lines;
		const char *table;	// names bottom to top, "/" marking a separator
		// Index into the table from 0 at the bottom, with separators counted, so B in "A|S/|B" is
		// 2; -1 when the table is empty.
		int current;
	} cases[] = {
		{ "new layers go above the current one",
			{ "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Selected layer 0", "New layer \"D\"" }, "A|D|B|C", 1 },
		{ "a separator has no data",
			{ "New layer \"A\"", "New separator \"S\"", "New layer \"B\"" }, "A|S/|B", 2 },
		{ "duplicate names the copy with the next number",
			{ "New layer \"A\"", "New layer \"B\"", "Selected layer 0", "Duplicate layer" }, "A|Layer 2|B", 1 },
		{ "duplicate of a separator keeps its name",
			{ "New layer \"A\"", "New separator \"S\"", "Duplicate layer" }, "A|S/|S/", 2 },
		{ "duplicate without a layer does nothing", { "Duplicate layer" }, "", -1 },
		{ "merge down removes the current layer",
			{ "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Merge down layer" }, "A|B", 1 },
		{ "merge down onto a separator does nothing",
			{ "New layer \"A\"", "New separator \"S\"", "New layer \"B\"", "Merge down layer" }, "A|S/|B", 2 },
		{ "merge down of a separator does nothing",
			{ "New layer \"A\"", "New separator \"S\"", "Merge down layer" }, "A|S/", 1 },
		{ "merge down of the bottom layer does nothing",
			{ "New layer \"A\"", "New layer \"B\"", "Selected layer 0", "Merge down layer" }, "A|B", 0 },
		{ "merge all adds the composite on top",
			{ "New layer \"A\"", "New layer \"B\"", "Selected layer 0", "Merge all to new layer" }, "A|B|Layer 2", 2 },
		{ "delete the top layer: the one below becomes current",
			{ "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Delete layer" }, "A|B", 1 },
		{ "delete in the middle keeps the index",
			{ "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Selected layer 1", "Delete layer" }, "A|C", 1 },
		{ "the last layer cannot be deleted", { "New layer \"A\"", "Delete layer" }, "A", 0 },
		{ "a separator can be deleted", { "New layer \"A\"", "New separator \"S\"", "Delete layer" }, "A", 0 },
		{ "selected +100 stops at the top",
			{ "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Selected layer 0", "Selected layer +100" }, "A|B|C", 2 },
		{ "selected -5 stops at the bottom",
			{ "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Selected layer -5" }, "A|B|C", 0 },
		{ "selected NaN is refused", { "New layer \"A\"", "New layer \"B\"", "Selected layer 0/0" }, "A|B", 1 },
		{ "selected as an expression", { "New layer \"A\"", "New layer \"B\"", "New layer \"C\"", "Selected layer 3-2" }, "A|B|C", 1 },
		{ "move up and down", { "New layer \"A\"", "New layer \"B\"", "Selected layer 0", "Move layer up" }, "B|A", 1 },
		{ "rename", { "New layer \"A\"", "Rename layer \"Voice\"" }, "Voice", 0 },
	};
	for (auto &c : cases)
	{
		// A document per case keeps layers and automatic numbers of one case out of the next.
		Doc d;
		d.runs(c.lines);
		EXPECT_EQ(d.names(), c.table) << c.name;
		EXPECT_EQ(d.img.current, c.current) << c.name;
	}
}

// A layer named automatically takes the number after those of the layers
// the document was made with: the first layer of a document is layer 0,
// whatever its name, and a document cleared for the next one counts afresh
TEST(LayerCommands, AutomaticNamesFollowTheLayersMade)
{
	// With "x" as number 0, two copies take 1 and 2 and the merged layer 3. In the separator case
	// the table holds three entries, yet the next number is 2, so the number can't be taken from
	// the table's length. In the last case the count would reach 4 if Clear image didn't restart
	// it.
	struct { const char *name; std::vector<const char *> lines; const char *table; } cases[] = {
		{ "an opened sound, duplicated",
			{ "Clear image", "Dimensions 8 px x 4 px", "New layer \"tone.wav\"", "Duplicate layer" }, "tone.wav|Layer 1" },
		{ "a new project, merged to a new layer",
			{ "Clear image", "Dimensions 8 px x 4 px", "New layer \"Layer 0\"", "Merge all to new layer" }, "Layer 0|Layer 1" },
		{ "copies one after another",
			{ "New layer \"x\"", "Duplicate layer", "Duplicate layer", "Merge all to new layer" }, "x|Layer 1|Layer 2|Layer 3" },
		{ "a separator takes no number",
			{ "New layer \"Layer 0\"", "New separator \"g\"", "New layer \"Layer 1\"", "Merge all to new layer" },
			"Layer 0|g/|Layer 1|Layer 2" },
		{ "the next document counts from its own first layer",
			{ "New layer \"a\"", "New layer \"b\"", "Duplicate layer", "Clear image", "Dimensions 8 px x 4 px",
				"New layer \"picture.png\"", "Duplicate layer" }, "picture.png|Layer 1" },
	};
	for (auto &c : cases)
	{
		Doc d;
		d.runs(c.lines);
		EXPECT_EQ(d.names(), c.table) << c.name;
	}
}

TEST(LayerCommands, MergeAndDuplicateCarryPixels)
{
	Doc d;
	d.runs({ "New layer \"A\"" });
	// The uniform values 3 and 5 make the multiplied merge further down easy to check: 3 * 5 = 15.
	d.fill(3);
	d.runs({ "New layer \"B\"", "Blending multiplication" });
	d.fill(5);
	d.runs({ "Original layer image (3 x 2)" });
	ASSERT_NE(d.img.layers[1].orig, nullptr);
	// Row 1, column 2 is the last pixel of a 3 x 2 original, so a copy that stops short, or uses
	// the layer's 8 x 4 size for its rows, would miss it.
	d.img.layers[1].orig[1][2] = 9;
	// Set in the field rather than by a "Gamma 2" line, which would also raise the pixels to a
	// power and spoil the 5.
	d.img.layers[1].gamma = 2;
	d.img.layers[1].centre_x = 6;
	d.run("Duplicate layer");
	// Refers to slot 2 of the table, so it may be used only until the Delete line below takes that
	// entry away.
	layer_t &dup = d.img.layers[2];
	EXPECT_EQ(dup.mode, BLEND_MUL);
	EXPECT_EQ(dup.gamma, 2.f);
	EXPECT_EQ(dup.centre_x, 6);
	// The knob has to follow the layer that becomes current, here the copy with its gamma of 2.
	EXPECT_EQ(gamma_knob, 2.f);
	ASSERT_NE(dup.orig, nullptr);
	// Original and pixels must each be a buffer of the copy's own. If they were shared, deleting
	// the copy would free memory that layer 1 still uses.
	EXPECT_NE(dup.orig, d.img.layers[1].orig);
	EXPECT_EQ(dup.orig[1][2], 9.f);
	EXPECT_EQ(dup.orig_w, 3);
	EXPECT_NE(dup.data, d.img.layers[1].data);
	EXPECT_EQ(d.px(2), 5.f);

	d.run("Delete layer");	// frees the copy's original too
	// B is current again after the deletion, and its multiplication mode went with it, so it
	// merges into A as 3 * 5.
	d.run("Merge down layer");
	EXPECT_EQ(d.names(), "A");
	EXPECT_EQ(d.px(0), 15.f);
	// A is current now and its gamma was never changed, so the knob returns from 2 to 1.
	EXPECT_EQ(gamma_knob, 1.f);

	// Merge all to new layer composites first when asked to
	d.img.needs_processing = 1;
	d.run("Merge all to new layer");
	EXPECT_EQ(d.img.count, 2);
	// A is the sole layer beneath, so the composite equals its 15.
	EXPECT_EQ(d.px(1), 15.f);
}

TEST(LayerCommands, NoDocumentNoLayer)
{
	// nothing to act on: every layer line leaves an empty table
	Doc d(false);
	// The first line already fails to make a layer, so the rest run with a current index of -1,
	// which none of them may use to reach into the table. Checking once at the end is enough: the
	// last layer of a document can't be deleted, so one made by mistake on the way would still be
	// counted.
	d.runs({ "New layer \"A\"", "Duplicate layer", "Merge down layer", "Merge all to new layer", "Delete layer",
		"Blending division", "Gamma 2", "Turn layer off", "Multiply layer by 2", "Undo", "Rename layer \"X\"",
		"Original layer image (2 x 2)", "Operation invert", "Move layer up", "Selected layer 3" });
	EXPECT_EQ(d.img.count, 0);
	EXPECT_EQ(d.img.current, -1);
}

// A well-formed line that can't do what it says says why, and changes nothing
TEST(LayerCommands, RefusedLinesSayWhy)
{
	// "said" is looked for as a part of the message, not as the whole of it. An empty "before"
	// still leaves a document with dimensions but no layer, while "Clear image" takes the image
	// away too, which is why that case expects a different complaint.
	struct { std::vector<const char *> before; const char *line, *said; } cases[] = {
		{ { "New layer \"A\"", "New separator \"S\"", "New layer \"B\"" }, "Merge down layer", "the layer below is a separator" },
		{ { "New layer \"A\"", "New separator \"S\"" }, "Merge down layer", "the current layer is a separator" },
		{ { "New layer \"A\"", "New layer \"B\"", "Selected layer 0" }, "Merge down layer", "no layer below it" },
		{ {}, "Merge down layer", "the document has no layer" },
		{ { "New layer \"A\"" }, "Delete layer", "the last layer of a document stays" },
		{ {}, "Delete layer", "the document has no layer" },
		{ {}, "Duplicate layer", "has no layer" },
		{ {}, "Blending division", "has no layer" },
		{ {}, "Gamma 2", "has no layer" },
		{ {}, "Central convolution point 1 px , 1 px", "has no layer" },
		{ {}, "Turn layer off", "has no layer" },
		{ {}, "Multiply layer by 2", "has no layer" },
		{ {}, "Rename layer \"X\"", "has no layer" },
		{ {}, "Original layer image (2 x 2)", "has no layer" },
		{ {}, "Operation invert", "has no layer" },
		{ {}, "Move layer up", "has no layer" },
		{ {}, "Selected layer 0", "has none" },
		{ { "Clear image" }, "Merge all to new layer", "needs an image" },
		{ { "New layer \"A\"", "New separator \"S\"" }, "Operation invert", "is a separator" },
		{ { "New layer \"A\"", "New separator \"S\"" }, "Multiply layer by 2", "is a separator" },
		{ { "New layer \"A\"", "New separator \"S\"" }, "Move layer +1 px x +1 px", "is a separator" },
		{ { "New layer \"A\"" }, "Operation juggle", "unknown" },
		{ { "New layer \"A\"", "New layer \"B\"" }, "Move layer up", "already at the top" },
		{ { "New layer \"A\"", "New layer \"B\"", "Selected layer 0" }, "Move layer down", "already at the bottom" },
		{ {}, "Base85 2 words", "nothing to fill" },
		{ { "New layer \"A\"", "New separator \"S\"" }, "Base85 2 words", "nothing to fill" },
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.line);
		Doc d;
		d.runs(c.before);
		std::string before = d.names();
		int current = d.img.current;
		// Capturing starts after the preparing lines, so that only the tested line's own message
		// can satisfy the check.
		testing::internal::CaptureStderr();
		d.run(c.line, "%%%%%%%%%%z");
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_NE(said.find(c.said), std::string::npos) << said;
		EXPECT_EQ(d.names(), before);
		EXPECT_EQ(d.img.current, current);
	}
}

TEST(LayerCommands, BlendingNamesByPrefix)
{
	// A text matches if it begins with a known name, so "additionally" counts as addition but
	// "additive" doesn't, and case matters. The longer name has to win over a shorter one it
	// starts with, or "convolution looped" would come out as plain convolution. A mode of -1
	// stands for no match.
	struct { const char *text; int mode; } cases[] = {
		{ "horizontal propagation looped", BLEND_HPROP_LOOPED },
		{ "horizontal propagation", BLEND_HPROP },
		{ "additionally", BLEND_ADD },
		{ "convolution looped", BLEND_CONV_LOOPED },
		{ "convolution", BLEND_CONV },
		{ "reverse division", BLEND_RDIV },
		{ "maximum", BLEND_MAX },
		{ "additive", -1 },	// reported, mode unchanged
		{ "Addition", -1 },
	};
	for (auto &c : cases)
	{
		Doc d;
		// Minimum is the result of none of the cases, so a mode left unchanged can be told from
		// one that was set.
		d.runs({ "New layer \"A\"", "Blending minimum" });
		std::string line = std::string("Blending ") + c.text;
		d.run(line.c_str());
		EXPECT_EQ(d.img.layers[0].mode, c.mode < 0 ? BLEND_MIN : c.mode) << c.text;
		// Asks the lookup directly as well, since the line alone can't show that an unknown name
		// gives -1.
		EXPECT_EQ(blend_mode_of_name(c.text), c.mode) << c.text;
	}
}

TEST(LayerCommands, GammaUndoTurnMultiply)
{
	Doc d;
	d.run("New layer \"A\"");
	d.fill(4);
	d.run("Gamma 2");
	// Pixels are raised to the new gamma divided by the old one: 4 to the power 2 / 1 is 16. Going
	// back to 1 further down uses 1 / 2, and 16 to that power is 4 again.
	EXPECT_FLOAT_EQ(d.px(0), 16.f);
	d.run("Gamma 2");	// the ratio is 1 now
	EXPECT_FLOAT_EQ(d.px(0), 16.f);
	d.run("Gamma 0");	// refused: the next ratio would divide by it
	d.run("Gamma nan");
	EXPECT_EQ(d.img.layers[0].gamma, 2.f);
	d.run("Gamma 1");
	EXPECT_FLOAT_EQ(d.px(0), 4.f);

	d.run("Multiply layer by 3");
	EXPECT_FLOAT_EQ(d.px(0), 12.f);
	// Undo exchanges the layer with its undo copy, so the first call brings back 4 and keeps 12
	// for the second.
	d.run("Undo");
	EXPECT_FLOAT_EQ(d.px(0), 4.f);
	d.run("Undo");	// redoes
	EXPECT_FLOAT_EQ(d.px(0), 12.f);

	d.run("Turn layer off");
	EXPECT_EQ(d.img.layers[0].off, 1);
	// A word other than on or off must leave the state as it was.
	d.run("Turn layer sideways");
	EXPECT_EQ(d.img.layers[0].off, 1);
	d.run("Turn layer on");
	EXPECT_EQ(d.img.layers[0].off, 0);

	// Undo on a separator is refused, its undo copy untouched
	d.img.undo[0][0] = 77.f;
	// The separator becomes current and has no pixels to exchange with the copy. The layer and its
	// copy have held only 4 and 12 at this point, so the 77 would vanish if Undo touched the copy.
	d.run("New separator \"S\"");
	d.run("Undo");
	EXPECT_EQ(d.img.undo[0][0], 77.f);
}

TEST(LayerCommands, CentralPointAndOperations)
{
	Doc d;
	d.runs({ "New layer \"A\"", "Central convolution point 3 px , 1 px" });
	EXPECT_EQ(d.img.layers[0].centre_x, 3);
	EXPECT_EQ(d.img.layers[0].centre_y, 1);
	EXPECT_EQ(d.img.layers[0].centre_set, 1);
	d.run("Central convolution point 50 % , 2.6 px");
	EXPECT_EQ(d.img.layers[0].centre_x, 4);	// half of w - 1, rounded
	// 2.6 rounds to 3, the last row of a document 4 pixels high.
	EXPECT_EQ(d.img.layers[0].centre_y, 3);

	d.pattern();
	d.img.undo[0][0] = 0;
	// The reference goes without the reader for its operations. Its central point stays at 3, 1
	// while the tested document has moved on to 4, 3, and the hashes are expected to match all the
	// same.
	Doc ref;
	ref.runs({ "New layer \"A\"", "Central convolution point 3 px , 1 px" });
	ref.pattern();
	d.run("Operation invert");
	float inverted = d.px(0);
	d.run("Operation no such thing");
	EXPECT_EQ(d.img.undo[0][0], inverted);	// the unknown name still stored an undo copy
	EXPECT_EQ(d.px(0), inverted);
	d.runs({ "Operation rotation by 270", "Operation fill pink" });
	for (int op : { OP_INVERT, OP_ROTATE_270, OP_FILL_PINK })
		layer_operation(&ref.s, op);
	// Equality here also needs the noise fill to be repeatable, giving the same pixels in two
	// separate documents.
	EXPECT_EQ(d.layer_hash(0), ref.layer_hash(0));

	// archives up to 1.1 called brown noise pink
	d.run("Miravolantex Archive v1.1.0");
	// A new layer in both documents keeps this comparison apart from the one already made on layer
	// 0.
	d.runs({ "New layer \"B\"", "Operation fill pink" });
	ref.run("New layer \"B\"");
	layer_operation(&ref.s, OP_FILL_BROWN);
	EXPECT_EQ(d.layer_hash(1), ref.layer_hash(1));
	// Fills the reference layer again with real pink noise to prove that the two noises differ;
	// otherwise the match with brown above would say nothing about the archive version.
	layer_operation(&ref.s, OP_FILL_PINK);
	EXPECT_NE(d.layer_hash(1), ref.layer_hash(1));
}

TEST(LayerCommands, RelativeMoveFollowsTheArchiveVersion)
{
	// The older header keeps the sign of the vertical distance and the newer one turns it round,
	// so +10 px becomes 10 or -10. Fractions are cut towards zero, -2.7 giving -2. Seconds count
	// 100 pixels each: 0"250 is 0.25 s or 25 px, and the minus before 0:00.5 covers the whole
	// time, giving -50.
	struct { const char *header; const char *line; const char *call; } cases[] = {
		{ "Miravolantex Archive v1.0.5", "Move layer +0 px x +10 px", "move 0,10" },
		{ "Miravolantex Archive v1.2.2", "Move layer +0 px x +10 px", "move 0,-10" },
		{ "Miravolantex Archive v1.2.2", "Move layer -2.7 px x -3 px", "move -2,3" },
		{ "Miravolantex Archive v1.2.2", "Move layer +1 sec x +0 px", "move 100,0" },
		// a time as the time scale writes it
		{ "Miravolantex Archive v1.2.2", "Move layer +0\"250 sec x +0 px", "move 25,0" },
		{ "Miravolantex Archive v1.2.2", "Move layer -0:00.5 sec x +1 px", "move -50,-1" },
	};
	for (auto &c : cases)
	{
		Doc d, ref;
		d.runs({ c.header, "New layer \"A\"" });
		ref.run("New layer \"A\"");
		d.pattern();
		ref.pattern();
		// Guards against a match that holds only because neither document changed.
		uint64 before = d.layer_hash(0);
		d.img.refresh = 0;
		d.run(c.line);
		call_tool(ref, c.call);
		EXPECT_EQ(d.layer_hash(0), ref.layer_hash(0)) << c.header << " " << c.line;
		EXPECT_NE(d.layer_hash(0), before) << c.line;
	}
}

TEST(LayerCommands, StrokesAndRectangles)
{
	// Cases that set no size or intensity expect 2 x 2 and 0.25. The n flag is 1 for the first
	// point after "Lines" and 0 for the next. At 100 px/s, 0.05 s lands on x = 5. Limits show in
	// the calls: harmonics stay within 0 to 1024, a size of 1e30 becomes 2160 and an infinite
	// rectangle intensity 100000.
	struct {
		const char *name;
		std::vector<const char *> lines;
		// Expected tool calls in order, empty if nothing may be painted. A rectangle is painted
		// once its intensity and both corners have come since "Draw rectangle", in whatever order,
		// and its corners are passed in the order they were read.
		std::vector<std::string> paints;
	} cases[] = {
		{ "a white spray stroke",
			{ "Draw white spray", "Point size 3 px x 2 px", "Units px,px", "Point intensity 0.5", "Harmonics 0", "Lines",
				"1       \t2       \tT+0.016s", "3\t2\tT+0.032s" },
			{ "point h0 e0 t1 n1 1,2 r3,2 s0.5", "point h0 e0 t1 n0 3,2 r3,2 s0.5" } },
		{ "erase keeps the type, a new Lines starts a new stroke",
			{ "Draw brighten spray", "Draw erase spray", "Lines", "2 1", "Lines", "4 1" },
			{ "point h0 e1 t2 n1 2,1 r2,2 s0.25", "point h0 e1 t2 n1 4,1 r2,2 s0.25" } },
		{ "units of seconds and a blank after the comma",
			{ "Draw dark spray", "Units sec, px", "Lines", "0.05 3 T+1s" }, { "point h0 e0 t0 n1 5,3 r2,2 s0.25" } },
		{ "harmonics are clamped", { "Draw brighten spray", "Harmonics 2000000000", "Lines", "1 1" },
			{ "point h1024 e0 t2 n1 1,1 r2,2 s0.25" } },
		{ "negative harmonics are none", { "Draw white spray", "Harmonics -7", "Lines", "1 1" },
			{ "point h0 e0 t1 n1 1,1 r2,2 s0.25" } },
		{ "a huge point size is clamped, a NaN one refused",
			{ "Draw white spray", "Point size 1e30 px x 3 px", "Point size nan px x 1 px", "Lines", "1 1" },
			{ "point h0 e0 t1 n1 1,1 r2160,3 s0.25" } },
		{ "point lines outside a stroke are ignored", { "Point size 5 px x 5 px", "Harmonics 3", "1 1", "Draw rectangle", "2 2" }, {} },
		{ "another context ends the stroke", { "Draw white spray", "Lines", "1 1", "Selected layer 0", "2 2" },
			{ "point h0 e0 t1 n1 1,1 r2,2 s0.25" } },
		{ "a rectangle in any order",
			{ "Draw rectangle", "Rectangle end 6 px x 3 px", "Intensity 2", "Rectangle start 1 px x 0 px" }, { "rect 6,3 1,0 s2" } },
		{ "two rectangles, one infinite",
			{ "Draw rectangle", "Intensity 1.#INF", "Rectangle start 0 px x 0 px", "Rectangle end 2 px x 2 px",
				"Intensity 0.5", "Rectangle start 1 px x 1 px", "Rectangle end 3 px x 3 px" },
			{ "rect 2,2 0,0 s100000", "rect 3,3 1,1 s0.5" } },
		{ "rectangle lines outside a rectangle are ignored",
			{ "Intensity 2", "Rectangle start 1 px x 0 px", "Rectangle end 6 px x 3 px", "Draw rectangle", "Intensity 2" }, {} },
	};
	for (auto &c : cases)
	{
		Doc d, ref;
		// an original of zeros, which erasing brings the bottom layer back to
		for (Doc *x : { &d, &ref })
		{
			x->runs({ "New layer \"A\"", "Original layer image (8 x 4)" });
			x->pattern();
		}
		uint64 before = d.layer_hash(0);
		d.runs(c.lines);
		// Stroke points go through a paint queue, so the layer may still be changing when the last
		// line returns; hashing it before the queue is idle could catch a half-painted stroke.
		paint_queue_wait_idle();
		for (const std::string &call : c.paints)
			call_tool(ref, call);
		EXPECT_EQ(d.layer_hash(0), ref.layer_hash(0)) << c.name;
		// Matching the reference isn't enough by itself: a case whose calls painted nothing would
		// pass as well, so the hash from before the lines is compared too.
		if (c.paints.empty())
		{
			EXPECT_EQ(d.layer_hash(0), before) << c.name << ": nothing is painted";
		}
		else
		{
			EXPECT_NE(d.layer_hash(0), before) << c.name << ": the stroke paints";
		}
	}
}

TEST(LayerCommands, SprayUndoCopyIsTakenAtDraw)
{
	Doc d;
	d.run("New layer \"A\"");
	d.fill(2);
	d.run("Draw white spray");
	d.fill(9);	// what the stroke paints
	// The copy holds the 2 from before "Draw", although no point line has been read yet. Taken any
	// later, it would hold the 9 and Undo couldn't remove the stroke.
	EXPECT_EQ(d.img.undo[0][0], 2.f);
	d.run("Undo");
	EXPECT_EQ(d.px(0), 2.f);
}

// A stroke whose spray changes on the way (the erase modifier pressed, say)
// records a second "Draw" line straight before its next point: the stroke is
// still one step, undone whole, as it was in the session
TEST(LayerCommands, ASprayChangedWithinAStrokeIsUndoneWhole)
{
	Doc d;
	d.run("New layer \"A\"");
	d.fill(2);
	d.run("Draw white spray", "Point size 2 px x 2 px");
	d.fill(5);	// the stroke's first part
	// The text passed along with the line is a point here and a setting in the first call, and
	// that is what marks this "Draw" as lying within the stroke. A new undo copy at this place
	// would hold 5, and Undo would then take back only the second part.
	d.run("Draw dark spray", "3       \t2       \tT+0.100s");
	d.fill(9);	// its second part
	EXPECT_EQ(d.img.undo[0][0], 2.f);
	d.run("Undo");
	EXPECT_EQ(d.px(0), 2.f);
}

}	// namespace
