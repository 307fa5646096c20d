/*
 * Checks a two-component vector of double-doubles: conversion, comparison and applying a function
 * to both components.
 */
#include <gtest/gtest.h>
#include "support/math/xyq.h"

static ddouble_t twice_q(ddouble_t a) { return ddouble_t{a.hi * 2., a.lo * 2.}; }

TEST(Xyq, DoubleDoubleVector)
{
	// 1e-20 is far too small to survive in a double next to 1; it exists only in lo, which
	// comparisons must therefore include.
	xyq_t v = xyq(ddouble_t{1., 1e-20}, ddouble_t{-2., 0.});
	EXPECT_TRUE(equal_xy(xyq_to_xy(v), xy(1, -2)));	// lo parts dropped
	EXPECT_FALSE(is0_xyq(xyq(ddouble_t{0., 1e-300}, ddouble_t{0., 0.})));
	EXPECT_TRUE(is0_xyq(xy_to_xyq(xy(0, 0))));
	EXPECT_FALSE(equal_xyq(v, xy_to_xyq(xy(1, -2))));
	EXPECT_TRUE(equal_xyq(func1_xyq(v, twice_q), xyq(ddouble_t{2., 2e-20}, ddouble_t{-4., 0.})));
}
