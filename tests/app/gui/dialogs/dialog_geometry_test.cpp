// Tests of the dialog windows' printed places: each element's line names it
// and gives a box in window pixels that lands on the element where the
// toolkit draws and hits it, and a window prints again only when it moves.
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_geometry.h"
#include "support/geometry/rect.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/raster.h"
#include "support/graphics/view.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The console's layout placed in the view of a 1000 x 600 frame buffer
struct DialogGeometry : ::testing::Test {
	framebuffer_t *mine = NULL, *saved_fb = fb;
	mouse_t saved_mouse = mouse;
	gui_layout_t layout{};
	void SetUp() override
	{
		mine = fb = init_framebuffer(xyi(1000, 600), xyi(0, 0), IMAGE_USE_LRGB);
		mouse = init_mouse();
		zc = init_zoom(&mouse, 0.8);
		calc_screen_limits(&zc);
		ASSERT_EQ(gui_layout_parse_lines(&layout, console_layout_lines, console_layout_count), 1);
		gui_layout_init_pos_scale(&layout, 1, xy(0., 0.), 2., xy(-3.75, 2.));
		dialog_geometry_reset();
	}
	void TearDown() override
	{
		dialog_geometry_reset();
		free_gui_layout(&layout);
		free(mouse.ctrl_id);
		mouse = saved_mouse;
		free_raster(&mine->r);
		free(mine);
		fb = saved_fb;
	}
	// What dialog_print_geometry prints, and whether it said it printed
	std::string print(int *printed)
	{
		char *text = NULL;
		size_t size = 0;
		FILE *f = open_memstream(&text, &size);
		*printed = dialog_print_geometry(f, &layout);
		fclose(f);
		std::string s = text ? text : "";
		free(text);
		return s;
	}
};

TEST_F(DialogGeometry, EachElementsBoxLandsOnItInTheWindow)
{
	int printed = 0;
	std::string out = print(&printed);
	EXPECT_EQ(printed, 1);
	struct { int id; const char *type, *label; } cases[] = {
		{CONSOLE_EDIT, "textedit", ""}, {CONSOLE_RUN, "button", "Run"}, {CONSOLE_LABEL, "label", "Enter command:"},
	};
	for (auto &c : cases)
	{
		char head[128];
		snprintf(head, sizeof head, "Dialog \"Console\" element %d %s \"%s\" box ", c.id, c.type, c.label);
		size_t at = out.find(head);
		ASSERT_NE(at, std::string::npos) << head << "\n" << out;
		int x, y, w, h;
		ASSERT_EQ(sscanf(out.c_str() + at + strlen(head), "%d %d %d %d", &x, &y, &w, &h), 4) << head;
		EXPECT_GT(w, 0) << head;
		EXPECT_GT(h, 0) << head;
		// the box's centre, from window pixels (y down) back to the world (y up),
		// is inside the element's box, and so is each corner moved a pixel in
		rect_t world = gui_layout_elem_comp_area_os(&layout, c.id, xy(0., 0.));
		xy_t points[] = {xy(x + w / 2., y + h / 2.), xy(x + 1.5, y + 1.5), xy(x + w - 1.5, y + h - 1.5)};
		for (xy_t p : points)
			EXPECT_NE(check_point_within_box(to_world_coord_xy(p, zc), sort_rect(world)), 0)
				<< head << " at " << p.x << ", " << p.y;
	}
	// the label sits above the line it names, in window pixels
	int ey = 0, ly = 0, d;
	ASSERT_EQ(sscanf(out.c_str() + out.find("element 10 textedit \"\" box "), "element 10 textedit \"\" box %d %d", &d, &ey), 2);
	ASSERT_EQ(sscanf(out.c_str() + out.find("element 12 label \"Enter command:\" box "), "element 12 label \"Enter command:\" box %d %d", &d, &ly), 2);
	EXPECT_LT(ly, ey);
}

TEST_F(DialogGeometry, AWindowPrintsAgainOnlyWhenItMoves)
{
	int printed = 0;
	std::string first = print(&printed);
	ASSERT_EQ(printed, 1);
	EXPECT_EQ(print(&printed), "");
	EXPECT_EQ(printed, 0);
	// moved by a world unit: every line again, with the boxes moved
	layout.offset.x += 1.;
	std::string moved = print(&printed);
	EXPECT_EQ(printed, 1);
	EXPECT_NE(moved, first);
	EXPECT_NE(moved.find("element 11 button \"Run\""), std::string::npos) << moved;
	// and the place it was in prints again when it comes back
	layout.offset.x -= 1.;
	EXPECT_EQ(print(&printed), first);
}

}
