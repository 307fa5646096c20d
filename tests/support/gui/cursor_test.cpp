#include "input_fixture.h"
#include "support/graphics/blending.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/data_cl.h"
#include <algorithm>
#include <vector>

// The drawn cursor, by window state: nothing, the diamond over an unfocused
// window, or the arrow when the system cursor is hidden
TEST_F(InputFixture, DrawnCursorShapes)
{
	struct { const char *name; int in_window, focus, show_cursor; const char *shape; } cases[] = {
		{"pointer outside", -1, 1, 0, "none"},
		{"pointer just left", -2, 1, 0, "none"},
		{"unfocused window", 1, -1, 0, "diamond"},
		{"unfocused, system cursor on", 1, -1, 1, "diamond"},
		{"focused, arrow", 1, 1, 0, "arrow"},
		{"focused, system cursor", 1, 1, 1, "none"},
		{"focused, no cursor at all", 1, 1, -1, "none"},
		{"state not known yet", 0, -1, 0, "arrow"},
	};
	const int W = 1000;
	for (auto &c : cases)
	{
		memset(fb->r.l, 0, sizeof(lrgb_t) * fb->w * fb->h);
		mouse.in_window = c.in_window;
		mouse.window_focus = c.focus;
		mouse.show_cursor = c.show_cursor;
		draw_mousecursor(zc.offset_u);	// at the window's centre pixel (499.5, 299.5)
		int lit = 0;
		for (int i = 0; i < fb->w * fb->h; i++)
			lit += fb->r.l[i].r > 0;
		std::string shape = c.shape;
		if (shape == "none")
		{
			EXPECT_EQ(lit, 0) << c.name;
			continue;
		}
		EXPECT_GT(lit, 0) << c.name;
		auto at = [&](int x, int y) { return (int) fb->r.l[y * W + x].g; };
		if (shape == "diamond")
		{
			// The grey corners 32 pixels out; the centre stays dark
			EXPECT_GT(at(499, 268), 6000) << c.name;
			EXPECT_GT(at(531, 299), 6000) << c.name;
			EXPECT_GT(at(516, 284), 16000) << c.name;	// on the way between them
			EXPECT_EQ(at(499, 299), 0) << c.name;
			EXPECT_EQ(at(560, 299), 0) << c.name;
		}
		else
		{
			// The arrow hangs down and to the right from the tip
			EXPECT_GT(at(499, 308), 8000) << c.name;	// its left edge
			EXPECT_GT(at(505, 306), 8000) << c.name;	// the edge from the tip
			EXPECT_EQ(at(490, 308), 0) << c.name;
			EXPECT_EQ(at(499, 330), 0) << c.name;
			EXPECT_EQ(at(520, 299), 0) << c.name;
		}
		// Grey: half-grey lines, which add up only where two meet at a corner
		for (int i = 0; i < fb->w * fb->h; i++)
			ASSERT_LE(fb->r.l[i].g, 24576) << c.name;
	}
}

TEST_F(InputFixture, CursorOutlineDarkensALightPicture)
{
	for (int i = 0; i < fb->w * fb->h; i++)
		fb->r.l[i] = lrgb_t{32768, 32768, 32768, 32768};
	mouse.show_cursor = 0;
	cur_blend = blend_alphablend;
	draw_mousecursor(zc.offset_u);
	cur_blend = blend_add;
	// Just inside the arrow's left edge the dark outline shows
	EXPECT_LT(fb->r.l[306 * 1000 + 501].g, 26000);
	EXPECT_EQ(fb->r.l[100 * 1000 + 100].g, 32768);
}

// Through the draw queue, the dark outline of either shape is one bracket
// blended onto the frame as a whole, and the grey shape follows it outside
TEST_F(InputFixture, CursorOutlineIsOneBlendedBracketInTheQueue)
{
	struct { const char *name; int focus; } cases[] = {{"diamond", -1}, {"arrow", 1}};
	fb->use_drawq = 2;
	for (auto &c : cases)
	{
		drawq_alloc();
		mouse.in_window = 1;
		mouse.window_focus = c.focus;
		mouse.show_cursor = 0;
		draw_mousecursor(zc.offset_u);
		std::vector<int> types, close_modes;
		for (int32 e = DQ_ENTRY_START; e < fb->drawq_data[0]; e += drawq_entry_size(fb->drawq_data[e]) + 1)
		{
			types.push_back(fb->drawq_data[e]);
			if (fb->drawq_data[e] == DQT_BRACKET_CLOSE)
				close_modes.push_back(fb->drawq_data[e + 1]);
		}
		ASSERT_GE(types.size(), 4u) << c.name;
		EXPECT_EQ(types[0], DQT_BRACKET_OPEN) << c.name;
		ASSERT_EQ(close_modes.size(), 1u) << c.name;
		EXPECT_EQ(close_modes[0], DQB_BLEND) << c.name;
		const size_t close_at = std::find(types.begin(), types.end(), (int) DQT_BRACKET_CLOSE) - types.begin();
		EXPECT_GT(close_at, 1u) << c.name << ": the outline is inside the bracket";
		EXPECT_LT(close_at, types.size() - 1) << c.name << ": the grey shape is after it";
		drawq_free();
		data_cl_free();
	}
	fb->use_drawq = 0;
}
