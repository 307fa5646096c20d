// Headless input harness: a fake windowing system and clock behind the input
// seam, a 1000x600 frame buffer and a fresh mouse and view, and one call that
// runs a whole frame of scripted events.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/mouse.h"
#include "support/gui/keyboard.h"
#include "support/gui/zoom.h"

struct fake_platform_t
{
	int x = 500, y = 300;		// desktop pointer
	uint32 mask = 0;		// buttons held
	recti_t win{xyi(0, 0), xyi(999, 599)};
	uint32 now = 100000;
	int warps = 0, warp_x = 0, warp_y = 0;
	int relative = 0, cursor = 1;
};

extern fake_platform_t fake;

struct InputFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void SetUp() override;
	void TearDown() override;
	// One frame: ageing, the events, then the post-event processing
	void frame(std::function<void()> events = {});
};
