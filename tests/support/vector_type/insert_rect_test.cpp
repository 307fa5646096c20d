// Insert rects reported by spacer runs in drawn text.
#include "tests/support/vector_type/text_fixture.h"
#include <cmath>
#include "support/graphics/colour.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/insert_rect.h"

using InsertRect = TextFixture;

// NaN in all four coordinates marks a rect with no report since the last reset.
static int all_nan(rect_t r)
{
	return std::isnan(r.p0.x) && std::isnan(r.p0.y) && std::isnan(r.p1.x) && std::isnan(r.p1.y);
}

// Neighbouring spacers share one gap of 1.5 units: one takes 12 + 1.5 = 13.5, two take 24 + 1.5 =
// 25.5, so B lands at 19 or 31 units. The literals break before B because the hex escape would
// take it as another digit.
TEST_F(InsertRect, SpacerRunsReportTheirRoomAndTheTextContinuesAfterIt)
{
	// U+E01C is 12 units wide; U+E0100 reports rect 0, U+E0101 rect 1
	struct { const char *text; int reported; double rect_units; double b_units; } cases[] = {
		{"A\xee\x80\x9c\xf3\xa0\x84\x80" "B", 0, 12., 5.5 + 13.5},
		{"A\xee\x80\x9c\xee\x80\x9c\xf3\xa0\x84\x81" "B", 1, 24., 5.5 + 25.5},
		{"A\xee\x80\x9c" "B", -1, 0., 5.5 + 13.5},	// no marker: room taken, nothing reported
	};
	const double s = 4.;
	for (auto &c : cases)
	{
		clear();
		// Without this, rect 0 from the first case would still be filled when the second expects
		// it unknown.
		reset_insert_rect_array();
		draw_string(f, c.text, make_grey_l(1.), 0, NULL, xy(20., 60.), s, 1., 0.5);
		// Row 48 is 3 units above the baseline at 60, halfway up the strokes. Spacers draw
		// nothing, so only A and B show.
		expect_strokes(strokes(48), 20., s, {0., c.b_units}, c.text);
		for (int n = 0; n < insert_rect_alloc; n++)
		{
			rect_t r = rect_insert[n];
			if (n != c.reported)
			{
				EXPECT_TRUE(all_nan(r)) << c.text << " rect " << n;
				continue;
			}
			EXPECT_NEAR(r.p0.x, 20. + 5.5 * s, 1e-9) << c.text;
			// The rect leaves out the gap: with one spacer it runs from x = 42 to 90, while B
			// stands at 96.
			EXPECT_NEAR(r.p1.x, 20. + (5.5 + c.rect_units) * s, 1e-9) << c.text;
			EXPECT_NEAR(r.p0.y, 60., 1e-9) << c.text;
			EXPECT_NEAR(r.p1.y, 60. - 6. * s, 1e-9) << c.text;
		}
		// The last letter counts without its gap: 19 + 2 = 21 units with one spacer.
		EXPECT_NEAR(calc_strwidth(f, c.text, 0, 1.), c.b_units + 2., 1e-9) << "measured as drawn: " << c.text;
	}
}

TEST_F(InsertRect, WorldRectsAndTheirHeights)
{
	reset_insert_rect_array();
	report_insert_rect_pos(2, 0, 100., 80., 48., -24.);
	rect_t w = get_insert_rect_zc(0, zc);
	xy_t a = to_world_coord_xy(xy(100., 80.), zc), b = to_world_coord_xy(xy(148., 56.), zc);
	EXPECT_NEAR(w.p0.x, a.x, 1e-12);
	EXPECT_NEAR(w.p0.y, a.y, 1e-12);
	EXPECT_NEAR(w.p1.x, b.x, 1e-12);
	EXPECT_NEAR(w.p1.y, b.y, 1e-12);

	// From half the cap height below the baseline to one and a half above it
	rect_t t = insert_rect_change_height(w, -3., 9.);
	// The rect's height stands for 6 units, so -3 and 9 become -0.5 and 1.5 times h. h keeps its
	// sign, so this holds whichever way y runs.
	double h = w.p1.y - w.p0.y;
	EXPECT_NEAR(t.p0.y, w.p0.y - 0.5 * h, 1e-12);
	EXPECT_NEAR(t.p1.y, w.p0.y + 1.5 * h, 1e-12);
	EXPECT_EQ(t.p0.x, w.p0.x);

	// Right-to-left text reports the room left of the pen
	report_insert_rect_pos(-2, 1, 100., 80., 48., -24.);
	EXPECT_EQ(rect_insert[1].p0.x, 52.);
	EXPECT_EQ(rect_insert[1].p1.x, 100.);

	EXPECT_TRUE(all_nan(get_insert_rect_zc(-1, zc)));
	EXPECT_TRUE(all_nan(get_insert_rect_zc(insert_rect_alloc, zc)));
	reset_insert_rect_array();
	EXPECT_TRUE(all_nan(get_insert_rect_zc(0, zc))) << "unknown after the reset";
}

TEST_F(InsertRect, GrowingKeepsEarlierRectsAndNewOnesAreUnknown)
{
	reset_insert_rect_array();
	report_insert_rect_pos(2, 0, 1., 2., 3., 4.);
	report_insert_rect_pos(2, 1, 5., 6., 7., 8.);
	report_insert_rect_pos(2, 5, 9., 10., 11., 12.);
	// Index 5 needs six slots; the reads below would leave a shorter array.
	ASSERT_GE(insert_rect_alloc, 6);
	EXPECT_EQ(rect_insert[0].p1.x, 4.);
	EXPECT_EQ(rect_insert[1].p1.y, 14.);
	EXPECT_EQ(rect_insert[5].p0.x, 9.);
	for (int n = 2; n < 5; n++)
		EXPECT_TRUE(all_nan(rect_insert[n])) << n;

	// No marker names a rect beyond 239: nothing is made for one
	int before = insert_rect_alloc;
	report_insert_rect_pos(2, 1 << 28, 0., 0., 1., 1.);
	EXPECT_EQ(insert_rect_alloc, before);
}
