/*
 * Checks the recording of curves in the global graph_array and reading them back by linear
 * interpolation. The array is shared by the whole process, so the tests that add curves empty it
 * with free_math_graph_array before and after. The last test reads the array while another thread
 * appends to it, and so takes the lock around every look at it.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include "support/math/debug_graph.h"

// Run in a fresh process, since any other test of this program may record curves first
TEST(DebugGraphDeathTest, NaNBeforeAnyCurve)
{
	// The threadsafe style starts the test program anew for the child, where the fast style would
	// fork and inherit curves already recorded.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(exit(std::isnan(math_graph_get_interpolated_value(0, 0.)) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(DebugGraph, ReadBackAsPiecewiseLinear)
{
	free_math_graph_array();
	double y[] = {5, 7};
	// Without x values the points sit at x = 0, 1, ..., so 0.5 reads halfway between 5 and 7. Both
	// end points belong to the curve; an x outside them, a NaN x or an unknown index reads as NaN.
	math_graph_add_y(y, 2, "two points");
	struct { int index; double x, v; } cases[] = {
		{0, 0.5, 6.}, {0, 1., 7.}, {0, 0., 5.}, {0, 1.5, NAN}, {0, -0.5, NAN}, {0, NAN, NAN},
		{1, 0.5, NAN}, {-1, 0.5, NAN},
	};
	for (auto &c : cases)
	{
		double v = math_graph_get_interpolated_value(c.index, c.x);
		if (std::isnan(c.v))
			EXPECT_TRUE(std::isnan(v)) << c.index << " at " << c.x;
		else
			EXPECT_DOUBLE_EQ(v, c.v) << c.index << " at " << c.x;
	}
	EXPECT_STREQ(graph_array.graph[0].name, "two points");
	free_math_graph_array();
	EXPECT_EQ(graph_array.count, 0u);
	EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(0, 0.5)));
}

TEST(DebugGraph, PointsAreSortedByX)
{
	free_math_graph_array();
	// Sorting must move each y along with its x: (3, 30), (2, 20), (1, 10) become (1, 10), (2,
	// 20), (3, 30).
	double x[] = {3, 2, 1}, y[] = {30, 20, 10};
	math_graph_add(x, y, 3, "decreasing");
	xy_t p[] = {{4, 1}, {0, 0}, {2, 5}};
	math_graph_add_xy(p, 3, NULL);
	ASSERT_EQ(graph_array.count, 2u);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(graph_array.graph[0].points[i].x, i + 1.) << i;
		EXPECT_EQ(graph_array.graph[0].points[i].y, 10. * (i + 1)) << i;
	}
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(0, 1.5), 15.);
	// After sorting, x = 3 lies midway between (2, 5) and (4, 1), which gives 3.
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(1, 3.), 3.);
	EXPECT_EQ(graph_array.graph[1].name, nullptr);
	free_math_graph_array();
}

// A curve without points is kept but reads as NaN, rather than reading points[-1]
TEST(DebugGraph, EmptyCurve)
{
	free_math_graph_array();
	math_graph_add_y(NULL, 0, "empty");
	// A null pointer with a nonzero count is stored as an empty curve too.
	math_graph_add_y(NULL, 5, "no data");
	ASSERT_EQ(graph_array.count, 2u);
	EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(0, 0.)));
	EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(1, 0.)));
	free_math_graph_array();
}

// A reader holding the lock must only ever meet complete curves, while another
// thread keeps adding (and so also growing the array)
TEST(DebugGraph, LockedReaderSeesOnlyCompleteCurves)
{
	free_math_graph_array();
	std::atomic<int> done(0), bad(0);
	std::thread writer([&done] {
		double y[] = {1, 2, 3, 4};
		for (int i = 0; i < 3000; i++)
			math_graph_add_y(y, 4, "curve");
		done.store(1);
	});
	while (done.load() == 0)
	{
		// The lock covers reading the count, taking the pointer and using it, since growing the
		// array may move the curves and leave g dangling.
		lock_math_graph();
		size_t n = graph_array.count;
		if (n > 0)
		{
			math_graph_t *g = &graph_array.graph[n - 1];
			if (g->points == NULL || g->count != 4 || g->name == NULL)
				bad.fetch_add(1);
			// The lock is already held, so the _core form is called. The points are (0, 1) to (3,
			// 4), and 2.5 reads exactly 3.5.
			if (math_graph_get_interpolated_value_core((int) n - 1, 2.5) != 3.5)
				bad.fetch_add(1);
		}
		unlock_math_graph();
	}
	writer.join();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_EQ(graph_array.count, 3000u);
	free_math_graph_array();
}
