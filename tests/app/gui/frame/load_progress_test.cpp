// The status line during a long replay: how far it is, and the line's own
// text back once the replay is over.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "app/gui/frame/load_progress.h"
#include "app/gui/control_panel.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"

namespace {

TEST(LoadProgress, TextOfLinesDone)
{
	struct { int done, total; const char *want; } cases[] = {
		{ 0, 100000, "Resuming the last session: 0% (0 of 100000 lines)" },
		{ 42517, 100000, "Resuming the last session: 42% (42517 of 100000 lines)" },
		{ 99999, 100000, "Resuming the last session: 99% (99999 of 100000 lines)" },	// 100% only at the end
		{ 3000000, 2000000000, "Resuming the last session: 0% (3000000 of 2000000000 lines)" },	// no overflow
		{ 7, 0, "Resuming the last session: 100% (1 of 1 lines)" },
		{ -3, 10, "Resuming the last session: 0% (0 of 10 lines)" },
	};
	for (auto &c : cases)
	{
		char out[128];
		load_progress_text(out, sizeof out, "Resuming the last session", c.done, c.total);
		EXPECT_STREQ(out, c.want) << c.done << " of " << c.total;
	}
}

// The panel's free text slots, for the life of the record, with no screen to draw into
struct Slots {
	std::vector<std::string> buffers = std::vector<std::string>(PANEL_FREE_TEXT_COUNT, std::string(TEXT_SLOT_BYTES, '\0'));
	text_slot_t slots[PANEL_FREE_TEXT_COUNT] = {};
	text_slot_t *saved = text;
	uint8_t *saved_fb = sfb0;
	Slots()
	{
		for (int i = 0; i < PANEL_FREE_TEXT_COUNT; i++)
			slots[i].text = &buffers[i][0];
		text = slots;
		sfb0 = nullptr;
	}
	~Slots() { text = saved; sfb0 = saved_fb; }
};

TEST(LoadProgress, StatusLineShowsTheReplayThenItsOwnText)
{
	Slots p;
	sound_state_t s{};
	snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "Demo title");
	shell_load_progress(&s, "Loading 'song.mva'", 500, 2000);
	EXPECT_STREQ(text[TEXT_STATUS].text, "Loading 'song.mva': 25% (500 of 2000 lines)");
	shell_load_progress(&s, "Loading 'song.mva'", 1500, 2000);
	EXPECT_STREQ(text[TEXT_STATUS].text, "Loading 'song.mva': 75% (1500 of 2000 lines)");
	shell_load_progress(&s, "Loading 'song.mva'", 2000, 2000);
	EXPECT_STREQ(text[TEXT_STATUS].text, "Demo title") << "the text from before the replay";
	// an end with nothing shown before leaves the line alone
	snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "Pointer readout");
	shell_load_progress(&s, "Loading 'song.mva'", 10, 10);
	EXPECT_STREQ(text[TEXT_STATUS].text, "Pointer readout");
}

}	// namespace
