// queue_scene.h: the draw queue benchmarks' scene, shared so that each one
// times the same picture: 3000 lines of GUI-like lengths and 1000 boxes on a
// w x h screen, from a fixed seed, through the drawing dispatchers (directly,
// into the queue or into the ring, whichever mode the frame buffer is in).
//
//	queue_scene(1920, 1080);
#pragma once
#include <cmath>
#include "bench/bench_clock.h"
#include "support/graphics/drawing_dispatch.h"

inline void queue_scene(int w, int h)
{
	uint32 s = 12345;
	auto rnd = [&s]() { s = s * 1664525u + 1013904223u; return (s >> 8) * (1. / 16777216.); };
	const lrgb_t c = {9000, 11000, 14000, 32768};
	for (int i = 0; i < 3000; i++)
	{
		xy_t p = xy(rnd() * w, rnd() * h);
		double a = rnd() * 6.2832, l = 5. + rnd() * 60.;
		draw_line_thin(p, xy(p.x + l * cos(a), p.y + l * sin(a)), 0.8, c, blend_add, 1.);
	}
	for (int i = 0; i < 1000; i++)
	{
		xy_t p = xy(rnd() * w, rnd() * h);
		draw_rect_full(rect(p, xy(p.x + 4. + rnd() * 80., p.y + 4. + rnd() * 30.)), 0.8, c, blend_add, 0.5);
	}
}
