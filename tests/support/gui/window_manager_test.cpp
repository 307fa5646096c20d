#include "controls_fixture.h"
#include "support/gui/window_manager.h"
#include "support/gui/invisible_button.h"
#include <string>

// Each window function appends its name and the on flag it saw
static std::string ran;
static int calls_nine;

static void win_named(void *name)
{
	ran += (const char *) name;
	ran += cur_wind_on ? (char) ('0' + *cur_wind_on) : '-';
	ran += ' ';
}

static void win_button(void *name, void *box)
{
	win_named(name);
	ctrl_button_invis(NULL, *(rect_t *) box);
}

static void win_nine(void *, void *, void *, void *, void *, void *, void *, void *, void *)
{
	calls_nine++;
}

struct WindowManager : ControlsFixture
{
	void SetUp() override
	{
		ControlsFixture::SetUp();
		window_manager_free();
		ran.clear();
		calls_nine = 0;
	}
	void TearDown() override
	{
		window_manager_free();
		ControlsFixture::TearDown();
	}
};

static const rect_t no_area = {{0., 0.}, {0., 0.}};
static char A[] = "A", B[] = "B", C[] = "C";

TEST_F(WindowManager, UnregisteredWindowIsForgottenAndComesBackBehind)
{
	int on_a = 1, on_b = 1;
	int ia = window_register(0, (window_func_t) win_named, A, &on_a, 1, no_area, A);
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_manager();
	EXPECT_EQ(ran, "B2 A2 ");	// each new window goes behind the others
	EXPECT_EQ(on_a, 1);
	EXPECT_EQ(on_b, 1);

	ran.clear();
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_manager();
	EXPECT_EQ(ran, "B1 ");
	EXPECT_EQ(window_find_id_by_func((window_func_t) win_named, A), -1);

	// A's slot is reused, and A is new again: first frame, behind B
	ran.clear();
	EXPECT_EQ(window_register(0, (window_func_t) win_named, A, &on_a, 1, no_area, A), ia);
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_manager();
	EXPECT_EQ(ran, "A2 B1 ");

	// Type 1 puts a new window in front
	ran.clear();
	window_register(0, (window_func_t) win_named, A, &on_a, 1, no_area, A);
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_register(1, (window_func_t) win_named, C, &on_a, 1, no_area, C);
	window_manager();
	EXPECT_EQ(ran, "A1 B1 C2 ");
}

TEST_F(WindowManager, OffWindowsRunAtRegistrationAndWindowsMoveToTop)
{
	int on_a = 0, on_b = 1;
	window_register(0, (window_func_t) win_named, A, &on_a, 1, no_area, A);
	EXPECT_EQ(ran, "A0 ");	// off: run at once
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_manager();
	EXPECT_EQ(ran, "A0 B2 ");	// not run twice

	on_a = 1;
	window_move_to_top((window_func_t) win_named, B);
	ran.clear();
	window_register(0, (window_func_t) win_named, A, &on_a, 1, no_area, A);
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_manager();
	EXPECT_EQ(ran, "A1 B1 ");
	window_move_to_top((window_func_t) win_named, A);
	ran.clear();
	window_register(0, (window_func_t) win_named, A, &on_a, 1, no_area, A);
	window_register(0, (window_func_t) win_named, B, &on_b, 1, no_area, B);
	window_manager();
	EXPECT_EQ(ran, "B1 A1 ");
}

TEST_F(WindowManager, AttachedWindowRunsAfterItsParentUntilDetached)
{
	int on_p = 1, on_c = 0, on_x = 1;
	rect_t area = {{0., 0.}, {1., 1.}};
	auto reg = [&] {
		window_register(0, (window_func_t) win_named, C, &on_c, 1, area, C);
		window_register(0, (window_func_t) win_named, A, &on_p, 1, no_area, A);
		window_register(0, (window_func_t) win_named, B, &on_x, 1, no_area, B);
	};
	reg();
	window_set_parent((window_func_t) win_named, C, (window_func_t) win_named, A);
	window_manager();
	ran.clear();
	window_move_to_top((window_func_t) win_named, B);
	window_move_to_top((window_func_t) win_named, A);
	reg();
	window_manager();
	EXPECT_EQ(ran, "B1 A1 C0 ");	// raised with its parent, right after it

	on_c = 1;	// detached: its own place, which stayed above the parent
	ran.clear();
	window_move_to_top((window_func_t) win_named, B);
	reg();
	window_manager();
	EXPECT_EQ(ran, "A1 C1 B1 ");

	// An attached window with no area from its parent is not run
	on_c = 0;
	area = no_area;
	window_set_parent_area((window_func_t) win_named, C, no_area);
	ran.clear();
	reg();
	window_manager();
	EXPECT_EQ(ran, "A1 B1 ");
}

TEST_F(WindowManager, ClickingAControlRaisesItsWindow)
{
	int on_a = 1, on_b = 1;
	rect_t box_a = {{-2., -1.}, {0., 1.}}, box_b = {{1., -1.}, {3., 1.}};
	auto frame_with = [&](xy_t pos, std::vector<int> lmb) {
		ran.clear();
		step(pos, lmb);
		window_register(0, (window_func_t) win_button, A, &on_a, 2, no_area, A, &box_a);
		window_register(0, (window_func_t) win_button, B, &on_b, 2, no_area, B, &box_b);
		window_manager();
	};
	frame_with(xy(5., 5.), {});
	frame_with(xy(5., 5.), {});
	EXPECT_EQ(ran, "B1 A1 ");	// B was registered later, so it went behind
	frame_with(xy(2., 0.), {});	// hovering B's button makes it the choice
	frame_with(xy(2., 0.), {});
	EXPECT_EQ(ran, "B1 A1 ") << "hovering alone raises nothing";
	frame_with(xy(2., 0.), {1});	// the press raises B for the next frame
	EXPECT_EQ(ran, "B1 A1 ");
	frame_with(xy(2., 0.), {-1});
	EXPECT_EQ(ran, "A1 B1 ");
}

TEST_F(WindowManager, NinePointersAreNeverCalled)
{
	int on = 1;
	int x;
	testing::internal::CaptureStderr();
	window_register(0, (window_func_t) win_nine, NULL, &on, 9, no_area, &x, &x, &x, &x, &x, &x, &x, &x, &x);
	window_manager();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(calls_nine, 0);
	EXPECT_NE(err.find("In window_run(): Unsupported number of pointers (9)"), std::string::npos) << err;
}

TEST_F(WindowManager, RegistrationWithMorePointersThanAtCreationStaysInBounds)
{
	int on = 1;
	window_register(0, (window_func_t) win_named, A, &on, 1, no_area, A);
	testing::internal::CaptureStderr();
	window_register(0, (window_func_t) win_named, A, &on, 3, no_area, A, B, C);
	testing::internal::GetCapturedStderr();
	window_manager();
	EXPECT_EQ(ran, "A1 ");
}

// Esc's close: the front window that is open closes after its run in the
// next pass, as its close box would; a window without an on flag (a progress
// window) and windows that are off are not taken; with none open nothing is asked
TEST_F(WindowManager, CloseFrontClosesTheFrontOpenWindowAfterItsRun)
{
	int on_a = 1, on_b = 1, on_c = 0;
	auto frame = [&]() {
		ran.clear();
		if (on_a)
			window_register(1, (window_func_t) win_named, A, &on_a, 1, no_area, A);
		if (on_b)
			window_register(1, (window_func_t) win_named, B, &on_b, 1, no_area, B);
		window_register(1, (window_func_t) win_named, C, NULL, 1, no_area, C);	// in front, no flag
		window_manager();
	};
	frame();
	EXPECT_EQ(ran, "A2 B2 C- ");
	EXPECT_EQ(window_close_front(), 1);
	frame();
	EXPECT_EQ(ran, "A1 B1 C- ") << "the window runs once more, then closes";
	EXPECT_EQ(on_b, 0) << "B, the front one with a flag";
	EXPECT_EQ(on_a, 1);
	EXPECT_EQ(window_close_front(), 1);
	frame();
	EXPECT_EQ(on_a, 0);
	frame();
	EXPECT_EQ(window_close_front(), 0) << "none open: " << on_c;
	frame();
	EXPECT_EQ(ran, "C- ");
}
