// The window's edits recorded as lines: each Operations menu entry records its
// line (or nothing when it changed nothing), the replay of every operation and
// of the layer knobs' drags gives the same composite, and the Move Tool's
// finished moves record lines a replay turns back into the same pixels.
#include "../../graphics/canvas.h"
#include "../../graphics/layer_doc.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "app/gui/panel/recorded_edits.h"
#include "app/gui/panel/spray_strokes.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_flags.h"
#include "app/io/archive.h"
#include "app/io/base85.h"
#include "app/io/command_flags.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/io/layer_commands.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include "app/sound/sound_flags.h"
#include "support/general/hashing.h"
#include "support/memory/alloc.h"

namespace {

// The history around each test, in a folder of its own
struct Recorded : ::testing::Test {
	TempFolder folder{"layer_ops_test"};
	HistoryIn history{folder};
	void close_history() { HistoryIn::close_history(); }
	void restart_history()
	{
		close_history();
		unlink(::history.history_path);
		reset_history_time();
	}
	std::string path(const char *name) { return folder.path(name); }
	// the command lines of the history, without the time stamps and the header
	std::string history_lines()
	{
		if (::history.cmd_out_file)
			fflush(::history.cmd_out_file);
		std::string out;
		FILE *f = fopen(::history.history_path, "rb");
		if (f == NULL)
			return out;
		char line[4096];
		while (fgets(line, sizeof line, f))
			if (strncmp(line, "Time", 4) != 0 && strncmp(line, "Miravolantex", 12) != 0 && line[0] != '\n')
				out += line;
		fclose(f);
		return out;
	}
};

TEST_F(Recorded, MenuEntriesRecordTheirLine)
{
	Doc doc(4, 3);
	doc.fill_pattern();
	struct {
		void (*run)(Doc &);
		const char *line;	// NULL: records nothing
	} cases[] = {
		{ [](Doc &d) { record_layer_operation(&d.s, OP_HFLIP); }, "Operation horizontal flip" },
		{ [](Doc &d) { record_layer_operation(&d.s, OP_VAVERAGE); }, "Operation vertical average" },
		{ [](Doc &d) { record_layer_operation(&d.s, OP_FILL_BROWN); }, "Operation fill brown" },
		{ [](Doc &d) { record_layer_operation(&d.s, OP_ROTATE_270); }, "Operation rotation by 270" },
		{ [](Doc &d) { record_layer_operation(&d.s, OP_ROTATE_180); }, "Operation rotation by 180" },
		{ [](Doc &d) { record_layer_operation(&d.s, OP_NORMALISATION); }, NULL },
		{ [](Doc &d) { move_layer(&d.s, 1); }, NULL },	// already the top layer
		{ [](Doc &d) { move_layer(&d.s, -1); }, NULL },	// and the bottom one
		{ [](Doc &d) { d.run("Operation invert"); }, NULL },	// a line run is not recorded again
		{ [](Doc &d) { d.run("Move layer down"); }, NULL },
	};
	for (auto &c : cases)
	{
		restart_history();
		doc.img.as_saved = 1;
		c.run(doc);
		EXPECT_EQ(history_lines(), c.line ? std::string(c.line) + "\n" : "") << (c.line ? c.line : "(nothing)");
		// an edit the history holds makes closing the document ask to save it
		if (c.line)
		{
			EXPECT_EQ(doc.img.as_saved, 0) << c.line;
		}
	}

	// a separator: nothing changes, nothing is recorded, but it can be moved
	doc.run("New separator \"S\"");
	restart_history();
	record_layer_operation(&doc.s, OP_INVERT);
	record_layer_operation(&doc.s, OP_FILL_WHITE);
	EXPECT_EQ(history_lines(), "");
	doc.img.as_saved = 1;
	move_layer(&doc.s, -1);
	EXPECT_EQ(history_lines(), "Move layer down\n");
	EXPECT_EQ(doc.img.as_saved, 0);
	EXPECT_EQ(doc.img.current, 0);
	EXPECT_EQ(doc.img.layers[0].data, nullptr);
	EXPECT_NE(doc.img.layers[1].data, nullptr);
}

uint64 composite_hash(Doc &d)
{
	process_layers(&d.s);
	join_live_volume_thread(&d.s);
	return get_buffer_hash(d.img.composite[0], sizeof(float) * d.img.w * d.img.h);
}

// Starts the history with a saved document of two layers (the lower one current,
// with an original of its own), so that every operation has something to change
void start_document(Recorded &t, Doc &d)
{
	d.run("Selected layer 0");
	d.run("Original layer image (5 x 4)");
	layer_t *l = &d.img.layers[0];
	for (int i = 0; i < 20; i++)
		l->orig[0][i] = (float) ((i * 7) % 5) * 0.3f;
	d.fill_pattern(11);
	d.run("New layer \"B\"");
	d.fill_pattern(23);
	d.run("Blending multiplication");
	d.run("Selected layer 0");
	ASSERT_EQ(save_archive_status(t.path("start.mva").c_str(), &d.s, d.title), 0);
	t.restart_history();
	load_archive(t.path("start.mva").c_str(), &d.s, d.title, &d.redraw);
}

TEST_F(Recorded, EachOperationReplaysToTheSameComposite)
{
	struct {
		const char *name;
		void (*run)(Doc &);
	} cases[] = {
		{ "erase", [](Doc &d) { record_layer_operation(&d.s, OP_ERASE); } },
		{ "invert", [](Doc &d) { record_layer_operation(&d.s, OP_INVERT); } },
		{ "mask invert", [](Doc &d) { record_layer_operation(&d.s, OP_MASK_INVERT); } },
		{ "horizontal flip", [](Doc &d) { record_layer_operation(&d.s, OP_HFLIP); } },
		{ "vertical flip", [](Doc &d) { record_layer_operation(&d.s, OP_VFLIP); } },
		{ "horizontal average", [](Doc &d) { record_layer_operation(&d.s, OP_HAVERAGE); } },
		{ "vertical average", [](Doc &d) { record_layer_operation(&d.s, OP_VAVERAGE); } },
		{ "horizontal curves", [](Doc &d) { record_layer_operation(&d.s, OP_HCURVES); } },
		{ "vertical curves", [](Doc &d) { record_layer_operation(&d.s, OP_VCURVES); } },
		{ "fill to left", [](Doc &d) { record_layer_operation(&d.s, OP_FILL_LEFT); } },
		{ "fill to bottom", [](Doc &d) { record_layer_operation(&d.s, OP_FILL_BOTTOM); } },
		{ "set sum to 1", [](Doc &d) { record_layer_operation(&d.s, OP_SET_SUM); } },
		{ "horizontal normalisation", [](Doc &d) { record_layer_operation(&d.s, OP_HNORM); } },
		{ "vertical normalisation", [](Doc &d) { record_layer_operation(&d.s, OP_VNORM); } },
		{ "1/x", [](Doc &d) { record_layer_operation(&d.s, OP_RECIPROCAL); } },
		{ "square", [](Doc &d) { record_layer_operation(&d.s, OP_SQUARE); } },
		{ "square root", [](Doc &d) { record_layer_operation(&d.s, OP_SQRT); } },
		{ "fill white", [](Doc &d) { record_layer_operation(&d.s, OP_FILL_WHITE); } },
		{ "fill pink", [](Doc &d) { record_layer_operation(&d.s, OP_FILL_PINK); } },
		{ "fill brown", [](Doc &d) { record_layer_operation(&d.s, OP_FILL_BROWN); } },
		{ "group to semitone", [](Doc &d) { record_layer_operation(&d.s, OP_GROUP_SEMITONE); } },
		{ "rotation by 90", [](Doc &d) { record_layer_operation(&d.s, OP_ROTATE_90); } },
		{ "rotation by 180", [](Doc &d) { record_layer_operation(&d.s, OP_ROTATE_180); } },
		{ "rotation by 270", [](Doc &d) { record_layer_operation(&d.s, OP_ROTATE_270); } },
		{ "move up", [](Doc &d) { move_layer(&d.s, 1); } },
		{ "two in a row", [](Doc &d) { record_layer_operation(&d.s, OP_SQUARE); layer_to_undo(&d.img); record_layer_operation(&d.s, OP_ROTATE_180); } },
	};
	for (auto &c : cases)
	{
		uint64 live, start;
		{
			Doc d(6, 150);	// over 12 rows an octave, for the grouping to semitones
			start_document(*this, d);
			start = composite_hash(d);
			layer_to_undo(&d.img);
			c.run(d);
			live = composite_hash(d);
			close_history();
		}
		EXPECT_NE(live, start) << c.name << " changed nothing";
		Doc fresh(2, 2);
		load_archive(::history.history_path, &fresh.s, fresh.title, &fresh.redraw);
		EXPECT_EQ(composite_hash(fresh), live) << c.name;
		close_history();
	}
}


// The knobs' drags record the value they applied: a replay gives the same layer to the bit
TEST_F(Recorded, DragsReplayToTheSameComposite)
{
	struct {
		const char *name;
		int kind;
		std::vector<float> steps;	// the last one is the value at release
		float layer_gamma;
	} cases[] = {
		{ "gamma up", LAYER_DRAG_GAMMA, { 1.1f, 1.7f, 2.3456789f }, 1.f },
		{ "gamma from a layer at 1.25", LAYER_DRAG_GAMMA, { 0.9f, 0.6172839f }, 1.25f },
		{ "intensity up", LAYER_DRAG_INTENSITY, { 1.f, 3.3333f }, 1.f },
		{ "intensity down", LAYER_DRAG_INTENSITY, { -4.f, -13.7f }, 1.f },
	};
	for (auto &c : cases)
	{
		uint64 live;
		std::vector<float> live_layer;
		{
			Doc d(6, 150);
			start_document(*this, d);
			if (c.layer_gamma != 1.f)
			{
				char line[40];
				snprintf(line, sizeof line, "Gamma %g", c.layer_gamma);
				print_cmd_and_run(HISTORY_TIME_LINE, 1, &d.s, &d.redraw, "%s", line);
			}
			layer_drag_t drag;
			layer_drag_begin(&drag, &d.s, c.kind);
			for (float v : c.steps)
				layer_drag_step(&drag, v);
			float knob = c.steps.back();
			layer_drag_release(&drag, &knob);
			live = composite_hash(d);
			live_layer = d.pixels();
			close_history();
		}
		Doc fresh(2, 2);
		load_archive(::history.history_path, &fresh.s, fresh.title, &fresh.redraw);
		EXPECT_EQ(composite_hash(fresh), live) << c.name;
		EXPECT_TRUE(same_bits(fresh.pixels(), live_layer)) << c.name;
		close_history();
	}
}

//==== The Move Tool ====

// 12 rows a semitone: one octave from 110 Hz to 220 Hz over 145 rows
TEST(Tools, MoveStatusAndRecordedLine)
{
	Canvas d(100, 145);
	d.run("Frequency range 110 Hz - 220 Hz");
	d.run("Time resolution 50 px/s");
	layer_to_undo(&d.img);
	char status[MOVE_STATUS_TEXT_SIZE];
	move_tool_layer(&d.s, status, 25, -12);
	EXPECT_STREQ(status, "Moving by 1.00 semitones, 0.500 seconds");
	print_move_tool_cmd(&d.s, 25, -12);
	EXPECT_NE(d.history().find("Move layer +0.5 sec x +1 st\n"), std::string::npos) << d.history();

	d.run("Frequency scale 1");
	move_tool_layer(&d.s, status, -50, 36);
	EXPECT_STREQ(status, "Moving by -27.50 Hz, -1.000 seconds");
	// semitones mean nothing on a linear scale: pixels are recorded
	print_move_tool_cmd(&d.s, -50, 36);
	EXPECT_NE(d.history().find("Move layer -1 sec x -36 px\n"), std::string::npos) << d.history();
}

// On the axis a sound opens on (571 rows, 27.5 Hz - 20 kHz), every move up or
// down is recorded in semitones of at most 7 digits that read back as the same
// rows: no "+12.0080242 st"
TEST(Tools, MoveRecordedInFewDigits)
{
	Canvas d(100, 571);
	d.run("Frequency range 27.5 Hz - 20000 Hz");
	cmd_flags.freq_dim_unit = UNIT_ST;
	for (int dy = -300; dy <= 300; dy += 7)
	{
		print_move_tool_cmd(&d.s, 0, dy);
		std::string h = d.history();
		size_t at = h.rfind(" x ");
		ASSERT_NE(at, std::string::npos);
		std::string v = h.substr(at + 3, h.find(' ', at + 3) - at - 3);
		int digits = 0;
		for (char ch : v)
			digits += ch >= '0' && ch <= '9';
		EXPECT_LE(digits, 7) << "dy " << dy << ": " << v;
		float back = convert_unit(NULL, UNIT_ST, UNIT_PX, &d.s, 0, 0, strtof(v.c_str(), NULL));
		EXPECT_EQ((int) back, -dy) << "dy " << dy << ": " << v;
	}
	cmd_flags.freq_dim_unit = UNIT_ST;
}

// A stroke, then moves with the Move Tool, replayed from the history
TEST(Tools, MoveReplayedFromTheHistory)
{
	struct { const char *name; int time_unit, dim_unit; } unit_sets[] = {
		{ "seconds, semitones", UNIT_SEC, UNIT_ST },
		{ "pixels", UNIT_PX, UNIT_PX },
		{ "percent", UNIT_PERCENT, UNIT_PERCENT },
	};
	for (auto &u : unit_sets)
	{
		uint64 live;
		std::string hist;
		{
			Canvas d(1, 1);
			cmd_flags.time_unit = u.time_unit;
			cmd_flags.freq_dim_unit = u.dim_unit;
			d.rec("Clear image");
			d.rec("Frequency range 110 Hz - 220 Hz");
			d.rec("Time resolution 50 px/s");
			d.rec("Dimensions 100 px x 145 px");
			d.rec("New layer \"M\"");
			d.img.display_w = 99;
			d.img.display_h = 144;
			image_view.crop_w = 100;
			image_view.crop_h = 145;
			for (int f = 0; f < 6; f++)
				paint_point(NULL, &d.s, 0, PAINT_WHITE, f == 0, Canvas::wx(20 + 9 * f), Canvas::wy(30 + 13 * f), 6.f, 0.7f);
			paint_queue_wait_idle();
			for (auto m : { std::pair<int, int>{ 25, -12 }, { 7, 5 }, { -3, 1 }, { 13, -29 } })
			{
				layer_to_undo(&d.img);
				move_tool_layer_abs(&d.s, m.first, m.second);
				print_move_tool_cmd(&d.s, m.first, m.second);
			}
			live = d.composite_hash();
			hist = d.history();
		}
		Canvas d(1, 1);
		std::string path = std::string(d.dir) + "/replay.mva";
		FILE *f = fopen(path.c_str(), "wb");
		fwrite(hist.data(), 1, hist.size(), f);
		fclose(f);
		load_archive(path.c_str(), &d.s, d.title, &d.redraw);
		EXPECT_EQ(d.composite_hash(), live) << u.name << ", history:\n" << hist;
	}
}

}
