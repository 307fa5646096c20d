#include "controls_fixture.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/button.h"
#include "support/graphics/colour.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/vector_type/vector_font.h"
#include "support/vector_type/font_files.h"

struct DrawingElements : ControlsFixture
{
	lrgb_t col = make_grey_l(1.);
	void SetUp() override
	{
		ControlsFixture::SetUp();
		static int loaded = 0;
		if (!loaded)
			vector_font_load_from_header();
		loaded = 1;
	}
	// Light summed over a world box
	double light_in(rect_t r)
	{
		rect_t s = sort_rect(to_screen_coord_rect(zc, r));
		double sum = 0.;
		for (int y = (int) ceil(s.p0.y); y <= (int) floor(s.p1.y); y++)
			for (int x = (int) ceil(s.p0.x); x <= (int) floor(s.p1.x); x++)
				if (x >= 0 && y >= 0 && x < fb->w && y < fb->h)
				{
					lrgb_t c = fb->r.l[(size_t) y * fb->w + x];
					sum += (double) c.r + c.g + c.b;
				}
		return sum;
	}
};

TEST_F(DrawingElements, LabelsDrawOnlyWhenTheyCanBeSeen)
{
	ASSERT_NE(font, nullptr);
	rect_t box = {{-3., -1.}, {3., 1.}};
	screen_blank();
	draw_label("Open", col, 1, box);
	EXPECT_GT(light_in(box), 0.);
	EXPECT_EQ(frame_light(), light_in(rect_add_margin(box, set_xy(0.1))));

	screen_blank();
	draw_label("Open", col, 1, rect(xy(0., 0.), xy(3., 0.02)));	// under a pixel high
	EXPECT_EQ(frame_light(), 0.);
}

TEST_F(DrawingElements, ButtonLabelsStayInTheirBox)
{
	rect_t box = {{-3., -1.}, {3., 1.}};
	step(xy(10., 8.));
	screen_blank();
	ctrl_button_chamf("Load", col, box);
	// The label box is two thirds high with side margins of w/10
	rect_t label = {{-2.4, -0.67}, {2.4, 0.67}};
	EXPECT_GT(light_in(label), 0.);

	screen_blank();
	int v = 1;
	ctrl_checkbox(&v, "Loop", col, box);
	// The glyph is a square at the left, the label starts 0.95 m further
	EXPECT_GT(light_in(rect(xy(-2.6, -1.), xy(-1.0, 1.))), 0.);
	EXPECT_GT(light_in(rect(xy(-0.5, -1.), xy(2.6, 1.))), 0.);
}

TEST_F(DrawingElements, GridLevels)
{
	// At 20 pixels a unit: unit lines drawn, twelfths (1.67 px) not at all. Lines
	// closer than 100 thicknesses are dimmed by their spacing: 0.01 x 20 / 0.8
	change_zoom(xy(0.275, 0.275), 20. / zc.base_scale);	// the line x = 1 on a pixel centre
	screen_blank();
	draw_unit_grid_col(col, xy(0., 0.), 1.);
	double on_line = light(xy(1., 0.5)), between = light(xy(1.5, 0.5));
	screen_blank();
	draw_line_thin(to_screen_coord_xy(xy(1., -5.), zc), to_screen_coord_xy(xy(1., 5.), zc), drawing_thickness, col, cur_blend, 1.);
	double full = light(xy(1., 0.5));
	EXPECT_GT(full, 0.);
	EXPECT_NEAR(on_line, 0.25 * full, 0.01 * full);
	EXPECT_LT(between, 0.01 * on_line);
}

TEST_F(DrawingElements, GridFarFromItsOrigin)
{
	// 1e17 units away a step of 1 no longer changes a double count of steps, so
	// the lines across x merge every 16 units; the lines along x (constant y
	// near 0) must still be drawn as they are near the origin. Each grid is
	// measured on the line y = 1, half a unit right of the view's centre, where
	// no line across x passes in either place.
	auto light_on_row = [&](double centre_x)
	{
		change_zoom(xy(centre_x, 0.275), 20. / zc.base_scale);
		screen_blank();
		draw_unit_grid_col(col, xy(0., 0.), 1.);
		draw_unit_grid_decimal(col, xy(0.5, 0.5), 1.);
		xy_t p = to_screen_coord_xy(xy(centre_x, 1.), zc);
		int x = (int) nearbyint(p.x) + 10, y = (int) nearbyint(p.y);
		lrgb_t c = fb->r.l[(size_t) y * fb->w + x];
		return (double) c.r + c.g + c.b;
	};
	double near = light_on_row(0.275), far = light_on_row(1e17);
	EXPECT_GT(near, 0.);
	EXPECT_EQ(far, near);
}

TEST_F(DrawingElements, GridArithmetic)
{
	struct { const char *name; xy_t p; xyi_t want; } cases[] = {
		{"first cell", {0.5, 0.5}, {0, 0}},
		{"left of the origin", {-0.1, 2.5}, {-1, 2}},
		{"far outside", {1e300, -1e300}, {INT32_MIN, INT32_MIN}},
		{"NaN", {NAN, 0.}, {INT32_MIN, 0}},
	};
	for (auto &c : cases)
	{
		xyi_t g = get_grid_index_at_point(c.p, xy(0., 0.), xy(1., 1.));
		EXPECT_EQ(g.x, c.want.x) << c.name;
		EXPECT_EQ(g.y, c.want.y) << c.name;
	}
	xy_t p = get_grid_position(7, xyi(3, 0), 1, xy(1., 1.), xy(2., 10.));
	EXPECT_EQ(p.x, 1. + 2. * 1);
	EXPECT_EQ(p.y, 1. + 10. * 2);
	p = get_grid_position(7, xyi(0, 0), 0, xy(0., 0.), xy(1., 1.));	// a zero count counts as 1
	EXPECT_EQ(p.x, 7.);
	EXPECT_EQ(p.y, 0.);
	recti_t r = get_grid_index_rect(xy(0., 0.), xy(0.5, 0.5), rect(xy(-0.2, 0.2), xy(1.2, 0.9)));
	EXPECT_EQ(r.p0.x, -1);
	EXPECT_EQ(r.p1.x, 2);
	EXPECT_EQ(r.p1.y, 1);
}

TEST_F(DrawingElements, GraphBars)
{
	float v[4] = {1.f, 3.f, 2.f, 0.5f};
	step(xy(0., 0.));
	screen_blank();
	graph_bar_result_t g = draw_graph_data_bar(v, NULL, 4, "%.1f", 0, 0., 4., 0.8, rect(xy(-8., -4.), xy(8., 4.)), col);
	EXPECT_EQ(g.first, 0);
	EXPECT_EQ(g.last, 3);
	EXPECT_GT(g.scale, 0.);
	EXPECT_GT(frame_light(), 0.);

	// Without a range, or with values that aren't numbers, nothing breaks
	float odd[3] = {NAN, INFINITY, -1.f};
	g = draw_graph_data_bar(v, NULL, 4, "%.1f", 0, 2., 2., 0.8, rect(xy(-8., -4.), xy(8., 4.)), col);
	EXPECT_EQ(g.last, -1);
	g = draw_graph_data_bar(odd, NULL, 3, "%.1f", 1, 0., 4., 0.8, rect(xy(-8., -4.), xy(8., 4.)), col);
	g = draw_graph_data_bar(odd, NULL, 3, "%.1f", 0, 0., 4., 0.8, rect(xy(-8., -4.), xy(8., 4.)), col);

	screen_blank();
	g = draw_graph_data_bar(v, NULL, 4, "%.1f", 1, 0., 4., 0.8, rect(xy(100., 100.), xy(116., 108.)), col);
	EXPECT_EQ(g.last, -1);
	EXPECT_TRUE(std::isnan(g.hover_pos));
	EXPECT_EQ(frame_light(), 0.);
}
