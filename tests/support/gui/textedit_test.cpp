#include "input_fixture.h"
#include <string>
#include "support/gui/events.h"
#include "support/gui/textedit.h"

static std::string typed;
static textedit_t *typed_into;
static void record_add(textedit_t *te, const char *text)
{
	typed_into = te;
	typed += text ? text : "<keys>";
}

static SDL_Event text_event(const char *s)
{
	SDL_Event e{};
	e.type = SDL_TEXTINPUT;
	snprintf(e.text.text, sizeof e.text.text, "%s", s);
	return e;
}

TEST_F(InputFixture, TypedTextGoesToTheFocusedEdit)
{
	textedit_t *edit = (textedit_t *) &typed;	// any address names an edit here
	typed.clear();

	// Without a model nothing receives the text, and nothing breaks
	textedit_add_func = NULL;
	cur_textedit = edit;
	sdl_keyboard_event_proc(&mouse, text_event("a"));
	EXPECT_EQ(typed, "");

	textedit_add_func = record_add;
	sdl_keyboard_event_proc(&mouse, text_event("b\xC3\xA9"));
	EXPECT_EQ(typed, "b\xC3\xA9");
	EXPECT_EQ(typed_into, edit);

	// A left press takes the focus away; the model then gets a NULL edit
	frame([&] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	EXPECT_EQ(cur_textedit, nullptr);
	sdl_keyboard_event_proc(&mouse, text_event("c"));
	EXPECT_EQ(typed_into, nullptr);
	// A right press leaves it
	cur_textedit = edit;
	frame([&] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, -1); mouse_button_event(&mouse.rmb, &mouse.rmb_queue, 1); });
	EXPECT_EQ(cur_textedit, edit);

	textedit_add_func = NULL;
	cur_textedit = NULL;
}
