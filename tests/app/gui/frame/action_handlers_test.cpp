// action_handlers_test.cpp: the frame loop's handlers of the requests of key,
// on a small document and with none: what each leaves in the layer table, the
// play position, the view, the option states and the history.
#include "../../app_fixture.h"
#include "app/graphics/image_flags.h"
#include "app/gui/frame/action_handlers.h"
#include "app/gui/control_panel.h"
#include "app/gui/frame/frame_loop.h"
#include "app/gui/menus/menu_actions.h"
#include "app/gui/view/image_display.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_view.h"
#include "app/io/units.h"
#include "support/fileio/prefs.h"
#include <string>
#include <algorithm>
#include <map>
#include <new>
#include <random>

namespace {

// every slot back to 0, as at start-up
void reset_key() { new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

// Reading a label that was never set gives 0, since operator[] adds a missing entry with that
// value. The map is shared by the tests, so Doc's constructor empties it.
std::map<std::string, int> checks;	// the menu checks set, by "menu/label"
// The key joins menu and label with a slash, and a label may hold slashes itself: View and "4/4
// Rhythm Overlay" become "View/4/4 Rhythm Overlay".
void watch_check(const char *menu, const char *label, int on) { checks[std::string(menu) + "/" + label] = on; }

// A document of w x h pixels with the given layers (bottom first), its sound
// w / pps seconds long, and the history in a folder of its own
struct Doc : AppDoc {
	// Declared before history, which is built from it: members are made in this order and
	// destroyed in reverse, so the folder outlives the history kept in it.
	TempFolder folder{"actions_test"};
	HistoryIn history{folder};
	frame_state_t f{};

	// A width of 0 or less stops after the flags, the watch on the check marks and the frame
	// state, which leaves a Doc with no document. Otherwise the canvas comes first, then the
	// layers, then the sound and the view that depend on its width and height.
	Doc(int w = 8, int h = 4, std::initializer_list<const char *> names = {"A"})
	{
		// The request records are globals shared by the tests. Clearing them here also means a
		// test must set its requests after building its Doc, and that building a second Doc wipes
		// whatever is still pending for the first.
		reset_key();
		checks.clear();
		shell_seam.menu_check = watch_check;
		frame_state_init(&f, 1);
		if (w <= 0)
			return;
		// These set-up commands leave no line in the history: several tests expect commands() to
		// be empty right after construction. A replay must therefore be given the same size,
		// layers and pixels by hand before the recorded lines are run on it.
		run(("Dimensions " + std::to_string(w) + " px x " + std::to_string(h) + " px").c_str());
		for (const char *n : names)
			run((std::string("New layer \"") + n + "\"").c_str());
		// At 100 pixels a second, a width of 1000 gives 441000 samples and a width of 8 gives
		// 3528. The tests of the play position take this length as the end of the sound.
		s.length = (int) (w * (double) SOUND_SAMPLERATE / s.pps);
		// A display size is set by hand because no window supplies one; the view below then starts
		// at zoom 1 in both directions, centred on the picture.
		img.display_w = 500;
		img.display_h = 200;
		change_zoom_mv(&img, 1, 1, w * .5f, h * .5f);
		// The layers made above are entered as already counted, so the first frame does not start
		// with a difference between the two counts.
		f.prev_layer_count = img.count;
	}
	// Leaves no request, held key or option behind for a test that follows.
	~Doc() { reset_key(); }
	// One pass of the frame's handlers, early ones before late ones, with nothing else of the
	// loop. A test sets slots, calls this, and looks at what is left.
	void frame()
	{
		frame_actions(&f, &s);
		frame_late_actions(&f, &s);
	}
	// The layer names from bottom to top, joined by "|". A layer without pixel data, which is a
	// separator, gets a trailing slash: A, B and a separator read "A|B|----/".
	std::string names()
	{
		std::string n;
		for (int k = 0; k < img.count; k++)
			n += std::string(k ? "|" : "") + (img.layers[k].name ? img.layers[k].name : "?") + (img.layers[k].data ? "" : "/");
		return n;
	}
	// Writes one channel of the current layer, straight into its pixels: nothing is recorded and
	// no undo copy is taken. The current layer must have data, so it can't be a separator.
	void fill(float v)
	{
		for (int i = 0; i < img.w * img.h; i++)
			img.layers[img.current].data[0][i] = v;
	}
	float px0() { return img.layers[img.current].data[0][0]; }
	// the recorded commands, without their time lines
	std::vector<std::string> commands()
	{
		// Keeps what a replay would act on: empty lines, # lines, the time lines and the line
		// starting with the program's name are left out. The match is by prefix, so a command
		// whose text began with "Time" would be dropped as well.
		std::vector<std::string> out;
		for (auto &l : history.lines())
			if (!l.empty() && l[0] != '#' && l.rfind("T+", 0) != 0 && l.rfind("Time", 0) != 0 && l.rfind("Miravolantex", 0) != 0)
				out.push_back(l);
		return out;
	}
	bool recorded(const std::string &line)
	{
		// Held in a variable because commands() builds a new vector at each call, and begin and
		// end must come from the same one.
		auto c = commands();
		return std::find(c.begin(), c.end(), line) != c.end();
	}
};

} // namespace

TEST(ActionHandlers, RequestsWithoutADocumentAreOnlyCleared)
{
	// Pointers to the slots let one loop drive them all. The value matters where a slot carries
	// more than a flag: the zoom takes a signed number of steps, and the rotation is asked for
	// with 2.
	struct { const char *name; std::atomic<int> *slot; int value; } cases[] = {
		{"zoom in", &key.zoom_steps, 1}, {"zoom out", &key.zoom_steps, -1},
		{"go to start", &key.go_to_start_req, 1}, {"go to end", &key.go_to_end_req, 1},
		{"new layer", &key.new_layer_req, 1}, {"duplicate", &key.duplicate_layer_req, 1},
		{"separator", &key.add_separator_req, 1}, {"merge down", &key.merge_down_req, 1},
		{"delete", &key.delete_layer_req, 1}, {"merge all", &key.merge_all_req, 1},
		{"select row 1", &key.select_layer_row, 1}, {"blend", &key.blend_req[3], 1},
		{"layer off", &key.layer_off_toggle_req, 1}, {"vertical flip", &key.vflip_req, 1},
		{"invert", &key.invert_req, 1}, {"rotation", &key.rotate_req, 2},
		{"defaults", &key.defaults_req, 1}, {"undo", &key.undo_req, 1},
		{"square", &key.op_square_req, 1}, {"normalise", &key.op_normalise_req, 1},
		{"layer up", &key.layer_up_req, 1},
	};
	for (auto &c : cases)
	{
		// Built before the slot is set, since the constructor zeroes every slot.
		Doc d(0);
		*c.slot = c.value;
		d.frame();
		EXPECT_EQ(c.slot->load(), 0) << c.name;
		EXPECT_EQ(d.img.count, 0) << c.name;
		EXPECT_EQ(d.img.composite, nullptr) << c.name;
		EXPECT_TRUE(d.commands().empty()) << c.name << ": " << (d.commands().empty() ? "" : d.commands()[0]);
	}
	// the arrows held with no sound to step through
	Doc d(0);
	// A held arrow is a state that lasts from frame to frame, not a request that is used up.
	// Nothing releases the first one here, so the second frame runs with both arrows down.
	key.step_forward_held = 1;
	d.frame();
	key.step_back_held = 1;
	d.frame();
	EXPECT_EQ(d.s.play_pos, 0);
}

TEST(ActionHandlers, UndoTwiceRedoes)
{
	Doc d;
	d.fill(0.25f);
	// Undo exchanges the layer with its copy instead of discarding one of them. With 0.25 copied
	// and 0.75 on the layer, the first undo leaves 0.25 on the layer and 0.75 in the copy, and the
	// second brings 0.75 back.
	layer_to_undo(&d.img);
	d.fill(0.75f);
	key.undo_req = 1;
	d.frame();
	EXPECT_EQ(d.px0(), 0.25f);
	key.undo_req = 1;
	d.frame();
	EXPECT_EQ(d.px0(), 0.75f);
	auto c = d.commands();
	EXPECT_EQ(std::count(c.begin(), c.end(), "Undo"), 2);
	EXPECT_EQ(d.img.refresh, 1);
}

TEST(ActionHandlers, UndoAfterTheCurrentLayerChangedKeepsItsOwnCopy)
{
	// Each request makes another layer current, or puts a new one in place, while the undo copy
	// still holds B. Selecting row 2 of two layers, for example, goes to A at index 0.
	struct { const char *name; std::atomic<int> *req; int value; } cases[] = {
		{"new layer", &key.new_layer_req, 1}, {"delete", &key.delete_layer_req, 1},
		{"select the bottom row", &key.select_layer_row, 2}, {"merge all", &key.merge_all_req, 1},
	};
	for (auto &c : cases)
	{
		Doc d(8, 4, {"A", "B"});
		d.img.current = 1;
		d.fill(0.5f);
		layer_to_undo(&d.img);	// B's copy: 0.5
		d.fill(0.9f);
		*c.req = c.value;
		d.frame();
		// Read after the change of layer, so it is the new current layer's pixel. Had the copy
		// remained B's, the undo below would bring 0.5 into a layer that never held it.
		float before = d.px0();
		key.undo_req = 1;
		d.frame();
		// the copy swapped in is the one the current layer had when it became current
		EXPECT_EQ(d.px0(), before) << c.name;
	}
}

TEST(ActionHandlers, DeleteSelectsTheNewTopOrKeepsTheIndex)
{
	// Deleting index 2 of three leaves nothing at 2, so the selection drops to 1. Deleting index 1
	// keeps the index, which now means C, the layer that moved down into it.
	struct { const char *name; int current; int after; const char *names; } cases[] = {
		{"top", 2, 1, "A|B"}, {"middle", 1, 1, "A|C"}, {"bottom", 0, 0, "B|C"},
	};
	for (auto &c : cases)
	{
		Doc d(8, 4, {"A", "B", "C"});
		d.img.current = c.current;
		key.delete_layer_req = 1;
		d.frame();
		EXPECT_EQ(d.img.current, c.after) << c.name;
		EXPECT_EQ(d.names(), c.names) << c.name;
		EXPECT_TRUE(d.recorded("Delete layer")) << c.name;
	}
	// With one layer left the request is refused and must leave no line either, or a replay would
	// try a deletion that never took place.
	Doc d(8, 4, {"A"});
	key.delete_layer_req = 1;
	d.frame();
	EXPECT_EQ(d.names(), "A") << "the last layer stays";
	EXPECT_FALSE(d.recorded("Delete layer"));
}

TEST(ActionHandlers, LayerSelectionRecordsTheRowsLayer)
{
	// Rows count from 1 at the top while layers count from 0 at the bottom, so the index is the
	// count less the row: row 3 of four layers is layer 1. A relative line holds the difference
	// instead: from layer 3 to row 2, which is layer 2, it is -1. Rows 5 and -1 would give -1 and
	// 5, outside the table, and change nothing.
	struct { const char *name; int relative, current, row; int after; const char *line; } cases[] = {
		{"relative up two", 1, 0, 2, 2, "Selected layer +2"},
		{"relative down one", 1, 3, 2, 2, "Selected layer -1"},
		{"absolute", 0, 0, 3, 1, "Selected layer 1"},
		{"top row", 0, 0, 1, 3, "Selected layer 3"},
		{"row past the bottom", 0, 1, 5, 1, NULL},
		{"negative row", 0, 1, -1, 1, NULL},
	};
	for (auto &c : cases)
	{
		Doc d(8, 4, {"A", "B", "C", "D"});
		d.img.current = c.current;
		cmd_flags.relative_selection = c.relative;
		key.select_layer_row = c.row;
		d.frame();
		// The slot is emptied for a refused row too, so the same bad row is not tried again at
		// each frame.
		EXPECT_EQ(key.select_layer_row, 0) << c.name;
		EXPECT_EQ(d.img.current, c.after) << c.name;
		auto lines = d.commands();
		if (c.line)
			EXPECT_TRUE(d.recorded(c.line)) << c.name << ": " << (lines.empty() ? "nothing" : lines.back());
		else
			EXPECT_TRUE(lines.empty()) << c.name;
	}
}

TEST(ActionHandlers, NewLayersAndMergesAtTheTablesEndAreRefused)
{
	struct { const char *name; std::atomic<int> *req; } cases[] = {
		{"new layer", &key.new_layer_req}, {"separator", &key.add_separator_req}, {"merge all", &key.merge_all_req},
	};
	for (auto &c : cases)
	{
		Doc d(8, 4, {"A"});
		// The true count is kept because the next lines only claim a full table; no layers are
		// made to fill it.
		int count = d.img.count;
		// the rest of the table holds separators
		d.img.count = LAYER_MAX;
		d.img.current = LAYER_MAX - 1;
		*c.req = 1;
		d.frame();
		EXPECT_EQ(d.img.count, LAYER_MAX) << c.name;
		EXPECT_TRUE(d.commands().empty()) << c.name;
		// Put back before d is destroyed, so that nothing afterwards takes the slots that were
		// never filled for layers of this document.
		d.img.count = count;
		d.img.current = count - 1;
	}
}

TEST(ActionHandlers, LayerTableRequests)
{
	// A new layer, a separator or a duplicate would shift the indices above it, so both the order
	// and the selection are checked. With A current the new layer goes in at index 1, between A
	// and B, and is selected. The bottom layer has nothing below to merge into, so its row expects
	// no line.
	struct { const char *name; std::atomic<int> *req; int current; const char *names; int now; const char *line; } cases[] = {
		{"new layer", &key.new_layer_req, 0, "A|Layer 3|B", 1, "New layer \"Layer 3\""},
		{"separator", &key.add_separator_req, 1, "A|B|----/", 2, "New separator \"----\""},
		{"merge down", &key.merge_down_req, 1, "A", 0, "Merge down layer"},
		{"merge down the bottom", &key.merge_down_req, 0, "A|B", 0, NULL},
		{"merge all", &key.merge_all_req, 0, "A|B|Layer 3", 2, "Merge all to new layer"},
		{"layer up", &key.layer_up_req, 0, "B|A", 1, "Move layer up"},
	};
	for (auto &c : cases)
	{
		Doc d(8, 4, {"A", "B"});
		// Fixes the number in the next generated name: the counter at 2 gives "Layer 3", both for
		// a new layer and for the result of merging all.
		d.img.name_counter = 2;
		d.img.current = c.current;
		*c.req = 1;
		d.frame();
		EXPECT_EQ(d.names(), c.names) << c.name;
		EXPECT_EQ(d.img.current, c.now) << c.name;
		if (c.line)
			EXPECT_TRUE(d.recorded(c.line)) << c.name;
		else
			EXPECT_TRUE(d.commands().empty()) << c.name;
	}
}

TEST(ActionHandlers, BlendAndLayerOffNeedALayer)
{
	Doc d(8, 4, {"A", "B"});
	// The index in blend_req is itself the blending mode stored in the layer, here 6. The request
	// acts on the current layer, which is B, the last one made.
	key.blend_req[6] = 1;
	d.frame();
	EXPECT_EQ(d.img.layers[1].mode, 6);
	EXPECT_TRUE(d.recorded("Blending difference"));
	key.layer_off_toggle_req = 1;
	d.frame();
	EXPECT_EQ(d.img.layers[1].off, 1);
	EXPECT_TRUE(d.recorded("Turn layer off"));
	key.layer_off_toggle_req = 1;
	d.frame();
	EXPECT_EQ(d.img.layers[1].off, 0);
}

TEST(ActionHandlers, RightArrowStepsAThousandthAndPagesFourFifths)
{
	Doc d(1000, 4);
	// Zoom 4 shows 1000 / 4 = 250 columns, and centring them on 125 puts the left edge at 0. The
	// two assertions stop the test if this fails, as each number below is worked out from it.
	change_zoom_mv(&d.img, 4, 1, 125, 2);
	ASSERT_EQ(image_view.crop_w, 250);
	ASSERT_EQ(image_view.crop_x, 0);
	key.step_forward_held = 1;
	int pos = d.s.play_pos;
	d.frame();
	// 249 steps across the view: 0.249 columns, 44100 x 0.001 x 249 / 100 samples
	EXPECT_NEAR(d.s.play_x, 0.249, 1e-6);
	// The sum is 44.1 x 249 / 100 = 109.8 samples, and the cast cuts it to 109. The same float
	// steps as the handler's keep the rounding equal.
	EXPECT_EQ(d.s.play_pos, pos + (int) (SOUND_SAMPLERATE * 0.001f * 249.f / d.s.pps));
	EXPECT_EQ(image_view.crop_x, 0) << "still inside the view";

	// just before the view's right edge: one step pages by (4 x 250 - 4) / 5 = 199
	d.s.play_pos = (int) (248.9 / 1000. * d.s.length);
	// The position is held twice, in samples and in columns, so both are set to the same place.
	// One step leads to 248.9 + 0.249 = 249.149, beyond the view's last column, 249, which is what
	// makes the view page.
	d.s.play_x = 248.9;
	d.frame();
	EXPECT_EQ(image_view.crop_x, 199);
	EXPECT_EQ(d.f.progress_crop_x, 199);

	// at the end it stops there
	d.s.play_pos = d.s.length - 10;
	d.s.play_x = 999.9;
	d.frame();
	// Ten samples from the end, a step of 109 would overrun. The position stops at the last sample
	// and the last column, 999, not at the length or the width.
	EXPECT_EQ(d.s.play_pos, d.s.length - 1);
	EXPECT_EQ(d.s.play_x, 999.);

	// The forward arrow has to be released by hand, or both directions would be held in the next
	// frame. Stepping back 109 samples from 5 would go below zero, so the position stops at 0.
	key.step_forward_held = 0;
	key.step_back_held = 1;
	d.s.play_pos = 5;
	d.s.play_x = 0.1;
	d.frame();
	EXPECT_EQ(d.s.play_pos, 0);
	EXPECT_EQ(d.s.play_x, 0.);
}

TEST(ActionHandlers, GoToStartAndEndMoveTheView)
{
	Doc d(1000, 4);
	// Centred on 500, the view starts at column 375, so it has to move for either request: to 750
	// for the end and to 0 for the start.
	change_zoom_mv(&d.img, 4, 1, 500, 2);
	key.go_to_end_req = 1;
	d.frame();
	EXPECT_EQ(d.s.play_pos, d.s.length - 1);
	EXPECT_EQ(image_view.crop_x + image_view.crop_w, 1000);
	key.go_to_start_req = 1;
	d.frame();
	EXPECT_EQ(d.s.play_pos, 0);
	EXPECT_EQ(image_view.crop_x, 0);
}

TEST(ActionHandlers, ZoomStepsAreLimitedAtZoomOne)
{
	// Two steps double the zoom and so halve the columns or rows shown: 1000 becomes 500. Shift
	// turns the steps to the vertical and Ctrl applies them to both directions. Zooming out with
	// Ctrl from 1 and 2 brings the vertical back to 1 while the horizontal stays where it is.
	struct { const char *name; int ctrl, shift, steps; float zh0, zv0; int crop_w, crop_h; } cases[] = {
		{"out at 1 does nothing", 0, 0, -1, 1, 1, 1000, 100},
		{"in horizontally", 0, 0, 2, 1, 1, 500, 100},
		{"in vertically with Shift", 0, 1, 2, 1, 1, 1000, 50},
		{"Ctrl in both", 1, 0, 2, 1, 1, 500, 50},
		{"Ctrl out while zoomed vertically", 1, 0, -2, 1, 2, 1000, 100},
		{"Ctrl out at 1 does nothing", 1, 0, -2, 1, 1, 1000, 100},
	};
	for (auto &c : cases)
	{
		Doc d(1000, 100);
		change_zoom_mv(&d.img, c.zh0, c.zv0, 500, 50);
		// The two modifiers live in different records, and both are cleared by Doc's constructor,
		// so they are set after it.
		key.ctrl_held = c.ctrl;
		image_flags.shift_held = c.shift;
		key.zoom_steps = c.steps;
		image_view.mouse_ax = 120 + d.img.display_w / 2;
		image_view.mouse_ay = image_view.WAVEFORM_H + 47 + d.img.display_h / 2;
		d.frame();
		EXPECT_EQ(key.zoom_steps, 0) << c.name;
		EXPECT_EQ(image_view.crop_w, c.crop_w) << c.name;
		EXPECT_EQ(image_view.crop_h, c.crop_h) << c.name;
	}
}

TEST(ActionHandlers, PlayToggleFlipsPauseAndAsksToResume)
{
	Doc d;
	d.s.paused = 1;
	// Playing and suspended processing are not left on together: the one toggle request must clear
	// both the pause and the suspension within a single frame.
	sound_flags.suspend_on = 1;
	key.play_toggle_req = 1;
	d.frame();
	EXPECT_EQ(d.s.paused, 0);
	// the toggle it asks for is handled later in the same frame
	EXPECT_EQ(sound_flags.suspend_on, 0) << "suspension is lifted when playing starts";
	EXPECT_EQ(checks["Options/Suspend Processing"], 0);
	key.play_toggle_req = 1;
	d.frame();
	EXPECT_EQ(d.s.paused, 1);
}

TEST(ActionHandlers, ForceFastAndSmoothExcludeEachOther)
{
	struct { const char *name; int fast0, smooth0; std::atomic<int> *req; int fast, smooth; } cases[] = {
		{"fast on", 0, 1, &key.force_fast_toggle_req, 1, 0},
		{"smooth on", 1, 0, &key.force_smooth_toggle_req, 0, 1},
		{"fast off", 1, 0, &key.force_fast_toggle_req, 0, 0},
		{"smooth off", 0, 1, &key.force_smooth_toggle_req, 0, 0},
	};
	for (auto &c : cases)
	{
		Doc d;
		// The starting states are written directly, not through requests, so any check mark seen
		// below was set by the toggle under test.
		key.force_fast_on = c.fast0;
		key.force_smooth_on = c.smooth0;
		*c.req = 1;
		d.frame();
		EXPECT_EQ(key.force_fast_on, c.fast) << c.name;
		EXPECT_EQ(key.force_smooth_on, c.smooth) << c.name;
		EXPECT_EQ(checks["View/Force Fast Image Display"], c.fast) << c.name;
		// The case left out is turning fast off, where smooth was off already and its mark need
		// not be set again. In the other three cases the smooth mark has to be set to match.
		if (c.req == &key.force_smooth_toggle_req || c.fast)
		{
			EXPECT_EQ(checks["View/Force Smooth Image Display"], c.smooth) << c.name;
		}
	}
}

TEST(ActionHandlers, OptionTogglesRecordTheirLines)
{
	// The states are spread over three records, which is why each row points at its own. A NULL
	// line means that recording is not checked for that option, and the recorded line is looked
	// for only on the way on.
	struct { const char *name; std::atomic<int> *req, *state; const char *check; const char *on_line; } cases[] = {
		{"loop", &key.loop_toggle_req, &sound_flags.loop_on, "Options/Loop Playback", "Enable loop playback"},
		{"long block", &key.long_block_toggle_req, &sound_flags.long_block_on, "Options/Long Block Duration", "Enable long block duration"},
		{"rhythm", &key.rhythm_overlay_toggle_req, &key.rhythm_overlay_on, "View/4/4 Rhythm Overlay", NULL},
		{"view layer", &key.view_layer_toggle_req, &cmd_flags.view_layer_only, "Layers/View Current Layer Only", NULL},
		{"unnormalised", &key.unnormalised_toggle_req, &sound_flags.unnormalised_on, "Options/Unnormalised Output", NULL},
	};
	for (auto &c : cases)
	{
		Doc d;
		*c.req = 1;
		d.frame();
		EXPECT_EQ(c.state->load(), 1) << c.name;
		EXPECT_EQ(checks[c.check], 1) << c.name;
		if (c.on_line)
		{
			EXPECT_TRUE(d.recorded(c.on_line)) << c.name;
		}
		*c.req = 1;
		d.frame();
		EXPECT_EQ(c.state->load(), 0) << c.name;
		EXPECT_EQ(checks[c.check], 0) << c.name;
	}
}

TEST(ActionHandlers, ReplayOfUndoAfterASelectionMatches)
{
	Doc d(8, 4, {"A"});
	key.op_pink_noise_req = 1;	// on A
	d.frame();
	key.new_layer_req = 1;
	d.frame();
	key.op_pink_noise_req = 1;	// on the new layer
	d.frame();
	// Row 2 of two layers is index 0. The selection must renew the undo copy, or the undo that
	// follows would put the upper layer's pixels into A.
	key.select_layer_row = 2;	// A again
	d.frame();
	key.undo_req = 1;
	d.frame();
	EXPECT_EQ(d.img.current, 0);
	EXPECT_EQ(d.img.layers[0].data[0][0], 1.f) << "A's undo swaps A's own copy";

	auto lines = d.history.lines();
	// Starts from the same single layer as d did. The noise is part of what is compared, so a
	// replay has to produce the same noise from the recorded lines.
	Doc replay(8, 4, {"A"});
	replay_lines(lines, &replay.s);
	EXPECT_EQ(replay.names(), d.names());
	EXPECT_EQ(replay.composite_hash(), d.composite_hash());
}

// The History menu's units are stored under the names config_load reads back
TEST(ActionHandlers, HistoryUnitsAreStoredAsTheirNames)
{
	TempFolder tmp("units");
	// The program's own preferences are set aside and a blank record, saved to a file in the
	// temporary folder, takes their place until the end of the test.
	pref_file_t saved = pref_def;
	pref_def = pref_file_t{};
	pref_set_file_by_path(&pref_def, tmp.path("config.txt").c_str());
	cmd_flags.time_unit = UNIT_PX;
	cmd_flags.freq_pos_unit = UNIT_NOTE;
	cmd_flags.freq_dim_unit = UNIT_PERCENT;
	cmd_flags.relative_selection = 1;

	// With units_changed at 0 the fallback "none" must come back, which shows that the later
	// values were stored by the request and not beforehand.
	history_units_action();	// no request: nothing stored
	EXPECT_EQ(pref_get_string(&pref_def, "History recording:Time unit", "none"), std::string("none"));

	key.units_changed = 1;
	history_units_action();
	EXPECT_EQ(key.units_changed.load(), 0);
	EXPECT_EQ(pref_get_string(&pref_def, "History recording:Time unit", ""), std::string("px"));
	EXPECT_EQ(pref_get_string(&pref_def, "History recording:Frequency position unit", ""), std::string("note"));
	EXPECT_EQ(pref_get_string(&pref_def, "History recording:Frequency dimensions unit", ""), std::string("%"));
	EXPECT_EQ(pref_get_onoff(&pref_def, "History recording:Relative selection index", 0), 1);

	// The save is waited for before the record is freed and before the folder it is written to
	// goes away at the end of the test.
	pref_wait_for_save();
	free_pref_file(&pref_def);
	pref_def = saved;
	// No Doc is built in this test, so its destructor can't reset the flags and they are put back
	// by hand.
	cmd_flags.time_unit = UNIT_SEC;
	cmd_flags.freq_pos_unit = UNIT_HZ;
	cmd_flags.freq_dim_unit = UNIT_ST;
	cmd_flags.relative_selection = 0;
}

// Requests that reach the handlers together, as a burst of keys or menu entries
// typed within one frame does, leave a history whose replay gives the same
// layers: the handlers act in the order their lines are recorded
TEST(ActionHandlers, RequestsOfOneFrameReplayAlike)
{
	std::atomic<int> *reqs[] = {
		&key.new_layer_req, &key.duplicate_layer_req, &key.add_separator_req, &key.merge_down_req,
		&key.delete_layer_req, &key.merge_all_req, &key.layer_up_req, &key.layer_down_req,
		&key.layer_off_toggle_req, &key.undo_req, &key.invert_req, &key.hflip_req, &key.vflip_req,
		&key.op_square_req, &key.op_white_noise_req, &key.op_horz_average_req, &key.blend_req[1],
		&key.mask_invert_req, &key.op_sqrt_req,
	};
	const int n = sizeof reqs / sizeof reqs[0];
	for (unsigned seed = 1; seed <= 40; seed++)
	{
		// The standard fixes this generator's sequence for a given seed, so a failing seed can be
		// run again anywhere. Taking remainders keeps it so, as the library's distributions may
		// differ between implementations.
		std::mt19937 rng(seed);
		Doc d(8, 4, {"A", "B"});
		d.fill(.25f);
		std::string done;
		for (int frame = 0; frame < 4; frame++)
		{
			// One to three requests. The same one may be drawn twice, which still sets its slot to
			// 1 and counts as one request.
			int count = 1 + (int) (rng() % 3);
			for (int k = 0; k < count; k++)
			{
				int r = (int) (rng() % n);
				*reqs[r] = 1;
				done += std::to_string(r) + " ";
			}
			// About one frame in four also selects a row, valid for the layers there are before
			// the frame runs. The requests of the same frame may still change that number before
			// the selection is handled.
			if (rng() % 4 == 0)
				key.select_layer_row = 1 + (int) (rng() % d.img.count);
			d.frame();
			done += "| ";
		}
		// Taken once every frame has run, so no request of d is pending when the next Doc clears
		// the shared slots.
		auto lines = d.history.lines();
		Doc replay(8, 4, {"A", "B"});
		replay.fill(.25f);
		replay_lines(lines, &replay.s);
		// Whether a layer is off does not show in names(), so it is compared apart, as a string
		// with one digit for each layer.
		std::string offs, roffs;
		for (int k = 0; k < d.img.count; k++)
			offs += d.img.layers[k].off ? '1' : '0';
		for (int k = 0; k < replay.img.count; k++)
			roffs += replay.img.layers[k].off ? '1' : '0';
		ASSERT_EQ(replay.names(), d.names()) << "seed " << seed << ": " << done;
		ASSERT_EQ(roffs, offs) << "seed " << seed << ": " << done;
		ASSERT_EQ(replay.img.current, d.img.current) << "seed " << seed << ": " << done;
		ASSERT_EQ(replay.composite_hash(), d.composite_hash()) << "seed " << seed << ": " << done;
	}
}

// Default Values sets the layer's gamma through a recorded line: the history
// replays to the same layer, and a layer already at the default records nothing
TEST(ActionHandlers, DefaultValuesRecordTheGammaItApplies)
{
	// Default Values works on the panel's controls, so ctrl is pointed at a table of the test's
	// own for the duration and restored at the end.
	static panel_control_t controls[PANEL_CONTROL_COUNT];
	panel_control_t *saved = ctrl;
	ctrl = controls;
	Doc d(8, 4, {"A"});
	d.fill(.25f);
	d.rec("Gamma 0.5");
	key.defaults_req = 1;
	d.frame();
	EXPECT_EQ(d.img.layers[0].gamma, ctrl[CTRL_GAMMA].value);
	auto gammas = [&] { int n = 0; for (auto &c : d.commands()) n += c.rfind("Gamma ", 0) == 0; return n; };
	// One line comes from the Gamma 0.5 recorded above and one from Default Values, which had to
	// change it.
	EXPECT_EQ(gammas(), 2);
	key.defaults_req = 1;
	d.frame();
	EXPECT_EQ(gammas(), 2) << "nothing changed, nothing recorded";
	auto lines = d.history.lines();
	Doc replay(8, 4, {"A"});
	replay.fill(.25f);
	replay_lines(lines, &replay.s);
	EXPECT_EQ(replay.img.layers[0].gamma, d.img.layers[0].gamma);
	EXPECT_EQ(replay.composite_hash(), d.composite_hash());
	ctrl = saved;
}

// While a load is pending, the requests that would edit the document are
// cleared and no other: the options, the windows, the play position, Copy
// and the open again wait for their handlers as at any time
TEST(ActionHandlers, ALoadPendingDropsTheDocumentEditsOnly)
{
	struct { const char *name; std::atomic<int> *slot; } dropped[] = {
		{"undo", &key.undo_req}, {"erase mask", &key.erase_mask_req}, {"defaults", &key.defaults_req},
		{"invert", &key.invert_req}, {"mask invert", &key.mask_invert_req}, {"horizontal flip", &key.hflip_req},
		{"vertical flip", &key.vflip_req}, {"rotation", &key.rotate_req},
		{"horizontal average", &key.op_horz_average_req}, {"vertical average", &key.op_vert_average_req},
		{"horizontal curves", &key.op_horz_curves_req}, {"vertical curves", &key.op_vert_curves_req},
		{"fill left", &key.op_fill_left_req}, {"fill bottom", &key.op_fill_bottom_req},
		{"normalise", &key.op_normalise_req}, {"pixel sum", &key.op_pixel_sum_req},
		{"horizontal normalisation", &key.op_horz_norm_req}, {"vertical normalisation", &key.op_vert_norm_req},
		{"1 / x", &key.op_reciprocal_req}, {"square", &key.op_square_req}, {"square root", &key.op_sqrt_req},
		{"white noise", &key.op_white_noise_req}, {"pink noise", &key.op_pink_noise_req},
		{"brown noise", &key.op_brown_noise_req}, {"group to semitone", &key.op_group_semitone_req},
		{"new layer", &key.new_layer_req}, {"duplicate", &key.duplicate_layer_req},
		{"separator", &key.add_separator_req}, {"merge down", &key.merge_down_req},
		{"delete", &key.delete_layer_req}, {"merge all", &key.merge_all_req}, {"layer up", &key.layer_up_req},
		{"layer down", &key.layer_down_req}, {"layer off", &key.layer_off_toggle_req},
		{"select row", &key.select_layer_row},
		{"blend 0", &key.blend_req[0]}, {"blend 1", &key.blend_req[1]}, {"blend 2", &key.blend_req[2]},
		{"blend 3", &key.blend_req[3]}, {"blend 4", &key.blend_req[4]}, {"blend 5", &key.blend_req[5]},
		{"blend 6", &key.blend_req[6]}, {"blend 7", &key.blend_req[7]}, {"blend 8", &key.blend_req[8]},
		{"blend 9", &key.blend_req[9]}, {"blend 10", &key.blend_req[10]}, {"blend 11", &key.blend_req[11]},
		{"blend 12", &key.blend_req[12]}, {"blend 13", &key.blend_req[13]},
	};
	// every slot of key and of the command flags set, then what is left of them
	struct { const char *record; std::atomic<int> *slots; size_t count; } records[] = {
		{"key", (std::atomic<int> *) (void *) &key, sizeof key / sizeof(std::atomic<int>)},
		{"cmd_flags", (std::atomic<int> *) (void *) &cmd_flags, sizeof cmd_flags / sizeof(std::atomic<int>)},
	};
	reset_key();
	// Each record is walked as a plain array of atomic ints, which holds only while every member
	// is one. A member of another type would shift or break the slots after it.
	for (auto &r : records)
		for (size_t i = 0; i < r.count; i++)
			r.slots[i] = 1;
	drop_document_requests();
	for (auto &r : records)
		for (size_t i = 0; i < r.count; i++)
		{
			const char *name = NULL;
			// A slot is recognised by its address. One that is not listed above is expected to
			// stay at 1, so a new request that edits the document has to be added to the table as
			// well as to the function. None of the listed slots is in cmd_flags, which must come
			// through whole.
			for (auto &d : dropped)
				if (d.slot == &r.slots[i])
					name = d.name;
			if (name)
				EXPECT_EQ(r.slots[i].load(), 0) << name << " is dropped";
			else
				EXPECT_EQ(r.slots[i].load(), 1) << r.record << " slot " << i << " is kept";
		}
	reset_key();
}

// Each entry that runs a whole-layer operation, chosen in the menu, records
// the line of its own operation once the frame has handled its request, and a
// replay of the history gives the same layer
TEST(ActionHandlers, OperationEntriesRecordTheirOwnOperation)
{
	struct { int code; const char *line; } cases[] = {
		{2040, "Operation erase"}, {7010, "Operation invert"}, {7020, "Operation mask invert"},
		{7030, "Operation horizontal flip"}, {7040, "Operation vertical flip"},
		{7050, "Operation rotation by 90"}, {7060, "Operation rotation by 180"}, {7070, "Operation rotation by 270"},
		{7080, "Operation horizontal average"}, {7090, "Operation vertical average"},
		{7100, "Operation horizontal curves"}, {7110, "Operation vertical curves"},
		{7120, "Operation fill to left"}, {7130, "Operation fill to bottom"},
		{7140, "Operation normalisation"}, {7150, "Operation set sum to 1"},
		{7160, "Operation horizontal normalisation"}, {7170, "Operation vertical normalisation"},
		{7180, "Operation 1/x"}, {7190, "Operation square"}, {7200, "Operation square root"},
		{7210, "Operation fill white"}, {7220, "Operation fill pink"}, {7230, "Operation fill brown"},
		{7240, "Operation group to semitone"},
	};
	// over 12 rows an octave, for the grouping to semitones; uneven pixels,
	// so that every operation changes something
	auto pattern = [](Doc &d) {
		// The values run 0, 0.6, 1.2, 0.3, 0.9 and repeat. As a row is 6 pixels wide, each row
		// starts one place further in that cycle, so neighbours differ both across and down.
		for (int i = 0; i < d.img.w * d.img.h; i++)
			d.img.layers[d.img.current].data[0][i] = (float) ((i * 7) % 5) * 0.3f;
	};
	for (auto &c : cases)
	{
		Doc d(6, 150, {"A"});
		pattern(d);
		// The menu code only leaves a request; the operation and its line come with the frame
		// below.
		menu_do_action(c.code);
		d.frame();
		auto commands = d.commands();
		ASSERT_FALSE(commands.empty()) << c.code << " recorded nothing";
		EXPECT_EQ(commands.back(), c.line) << c.code;
		// Exactly one line: if both the menu entry and the handler recorded it, a replay would run
		// the operation twice, and a second flip would cancel the first.
		EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string(c.line)), 1) << c.code;

		auto lines = d.history.lines();
		Doc replay(6, 150, {"A"});
		// The pattern was written straight into the pixels and is not in the history, so the
		// replay needs it before the lines run.
		pattern(replay);
		replay_lines(lines, &replay.s);
		EXPECT_EQ(replay.composite_hash(), d.composite_hash()) << c.code;
	}
}
