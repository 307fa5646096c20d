// Scripted mouse frames for the drawn controls: point at a world position,
// run one frame with left-button events, then draw the controls of the frame.
#pragma once
#include "input_fixture.h"
#include <cmath>
#include <vector>

struct ControlsFixture : InputFixture
{
	void point_at(xy_t world)
	{
		xy_t p = to_screen_coord_xy(world, zc);
		fake.x = (int) nearbyint(p.x);
		fake.y = (int) nearbyint(p.y);
	}
	// dir 1 press, -1 release; several events in one frame are allowed
	void step(xy_t world, std::vector<int> lmb = {})
	{
		point_at(world);
		frame([&] { for (int d : lmb) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, d); });
	}
	// The pixel's light (r + g + b) in the 16-bit frame
	double light(xy_t world)
	{
		xy_t p = to_screen_coord_xy(world, zc);
		int x = (int) nearbyint(p.x), y = (int) nearbyint(p.y);
		if (x < 0 || y < 0 || x >= fb->w || y >= fb->h)
			return 0.;
		lrgb_t c = fb->r.l[(size_t) y * fb->w + x];
		return (double) c.r + c.g + c.b;
	}
	double frame_light()
	{
		double sum = 0.;
		for (int i = 0; i < fb->w * fb->h; i++)
			sum += (double) fb->r.l[i].r + fb->r.l[i].g + fb->r.l[i].b;
		return sum;
	}
};
