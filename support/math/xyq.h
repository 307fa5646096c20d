// xyq.h: xyq_t, a 2D vector of double-doubles, for positions that must survive
// deep zooms (the view centre). Built by xyq(); see general/xyz.h for the other vectors
// and double_double_arithmetic.h for the arithmetic on each component.
// is0_xyq and equal_xyq look at hi and lo separately.
#pragma once
#include "support/general/xyz.h"
#include "support/math/double_double_arithmetic.h"

struct xyq_t { ddouble_t x, y; };

static inline xyq_t xyq(ddouble_t x, ddouble_t y) { return xyq_t{x, y}; }
static inline xyq_t set_xyq(ddouble_t v) { return xyq_t{v, v}; }
static inline void xyq_to_v(xyq_t v, ddouble_t *x, ddouble_t *y) { *x = v.x; *y = v.y; }
static inline xy_t xyq_to_xy(xyq_t v) { return xy_t{v.x.hi, v.y.hi}; }	// lo parts dropped
static inline xyq_t xy_to_xyq(xy_t v) { return xyq_t{ddouble_t{v.x, 0.}, ddouble_t{v.y, 0.}}; }
static inline int is0_xyq(xyq_t v) { return v.x.hi == 0. && v.x.lo == 0. && v.y.hi == 0. && v.y.lo == 0.; }
static inline int equal_xyq(xyq_t a, xyq_t b) { return a.x.hi == b.x.hi && a.x.lo == b.x.lo && a.y.hi == b.y.hi && a.y.lo == b.y.lo; }
static inline xyq_t func1_xyq(xyq_t v, ddouble_t (*f)(ddouble_t)) { return xyq_t{f(v.x), f(v.y)}; }
static inline xyq_t func2_xyq(xyq_t a, xyq_t b, ddouble_t (*f)(ddouble_t, ddouble_t)) { return xyq_t{f(a.x, b.x), f(a.y, b.y)}; }
static inline xyq_t func3_xyq(xyq_t a, xyq_t b, xyq_t c, ddouble_t (*f)(ddouble_t, ddouble_t, ddouble_t)) { return xyq_t{f(a.x, b.x, c.x), f(a.y, b.y, c.y)}; }
