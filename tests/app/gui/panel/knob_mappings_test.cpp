// knob_mappings_test.cpp: the panel knobs' angle <-> value mappings, their value
// texts and sprite frames.
#include <gtest/gtest.h>
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/control_panel.h"
#include "app/graphics/image_state.h"
#include "app/spectral/analysis_defaults.h"
#include "app/sound/audio_device.h"
#include "app/sound/sound_state.h"
#include <cmath>
#include <string>

// Checks the panel knobs' conversions both ways between angle and value, then the text and sprite
// frame derived from them. The expected results sit mostly in tables of literal cases, which go
// through angle_to_value, value_to_angle, knob_value_print or knob_frame; the refresh test runs
// the steps together on a whole control array. Two tests change program-wide settings, the
// analysis defaults and the audio format, and put them back at their end, because the other
// expectations depend on them.
static const float PI_F = 3.1415927f;
// The whole sweep of a knob, 270 degrees or about 4.712 rad, counted from 0. Half of it, 0.75 *
// PI_F, is the middle that the tables use.
static const float FULL = 1.5f * PI_F;

// A knob record with a value slot, as the panel builds it
struct TestKnob {
	// The slots and the control point into this object's own arrays, so a copied TestKnob would
	// still print into the original's buffers.
	char text[TEXT_SLOT_BYTES] = "", drawn[TEXT_SLOT_BYTES] = "";
	text_slot_t slots[KNOB_TEXT_COUNT] = {};
	panel_control_t c = {};
	TestKnob()
	{
		slots[KNOB_VALUE_SLOT].text = text;
		slots[KNOB_VALUE_SLOT].drawn_text = drawn;
		c.texts = slots;
		c.text_count = KNOB_TEXT_COUNT;
		// Frames run from 0 to 192, which puts the middle of the sweep on frame 96.
		c.frame_count = 193;
	}
	std::string print(int knob, float value)
	{
		// The buffer keeps its text between calls, so a print that writes nothing returns the
		// previous text.
		c.value = value;
		knob_value_print(knob, c);
		return text;
	}
};

TEST(KnobMappings, EveryKnobRoundTripsBetweenAngleAndValue)
{
	// Takes 39 angles inside the sweep, from FULL / 40 to 39 * FULL / 40, and leaves the two ends
	// to the tables below.
	for (int k = CTRL_VOLUME; k <= CTRL_TOOL_INTENSITY; k++)
		for (int i = 1; i < 40; i++)
		{
			float a = FULL * (float) i / 40.f;
			double v = angle_to_value(k, NULL, a);
			float back = value_to_angle(k, (float) v);
			ASSERT_GE(back, 0.f) << "knob " << k;
			ASSERT_LE(back, FULL) << "knob " << k;
			// the value the knob comes back to, to the float value's precision
			double v2 = angle_to_value(k, NULL, back);
			// The tolerance is absolute up to a value of 1 and relative above it: 1e-5 at 0.5, but
			// 0.2 at 20000, since a float's precision shrinks as the value grows.
			EXPECT_NEAR(v2, v, 1e-5 * fmax(1., fabs(v))) << "knob " << k << " angle " << a;
			// the Tool intensity is 1 over its last sliver, elsewhere every knob is steep enough
			if (!(k == CTRL_TOOL_INTENSITY && v == 1.))
			{
				EXPECT_NEAR(back, a, 2e-4) << "knob " << k << " angle " << a;
			}
		}
}

TEST(KnobMappings, ValuesAtTheEnds)
{
	// Gamma runs backwards, from 16 at angle 0 to 1/16 at the end. The Tool intensity must reach
	// exactly 1, hence its zero tolerance. Numbers 0 and 10 lie just outside the knobs and give 0.
	struct { int knob; float angle; double value, tolerance; } cases[] = {
		{CTRL_VOLUME, 0.f, -30., 1e-9}, {CTRL_VOLUME, FULL, 30., 1e-5},
		{CTRL_LAYER_INTENSITY, 0.f, -60., 1e-9}, {CTRL_LAYER_INTENSITY, FULL, 60., 1e-5},
		{CTRL_GAMMA, 0.f, 16., 1e-9}, {CTRL_GAMMA, 0.75f * PI_F, 1., 1e-6}, {CTRL_GAMMA, FULL, 1. / 16., 1e-7},
		{CTRL_FREQ_SCALE, 0.f, 1., 1e-9}, {CTRL_FREQ_SCALE, FULL, 2., 1e-6},
		{CTRL_SPRAY_WIDTH, 0.f, 0., 1e-9}, {CTRL_SPRAY_WIDTH, FULL, 180., 1e-4},
		{CTRL_TOOL_INTENSITY, 0.f, 0., 1e-9}, {CTRL_TOOL_INTENSITY, FULL, 1., 0.},
		{CTRL_MIN_FREQ, 0.f, 0.02, 0.01}, {CTRL_MAX_FREQ, FULL, 26000., 1.},
		{0, 1.f, 0., 0.}, {10, 1.f, 0., 0.},
	};
	for (auto &c : cases)
		EXPECT_NEAR(angle_to_value(c.knob, NULL, c.angle), c.value, c.tolerance) << "knob " << c.knob << " angle " << c.angle;
}

TEST(KnobMappings, ValueToAngleAtAndBeyondTheEnds)
{
	// Values past a knob's range stop at the nearer end. As Gamma falls with the angle, 100 gives
	// angle 0 and 0.001 gives FULL. A NaN must still give a usable angle, here FULL.
	struct { int knob; float value, angle; } cases[] = {
		{CTRL_GAMMA, 1.f, 0.75f * PI_F}, {CTRL_VOLUME, 100.f, FULL}, {CTRL_SPRAY_WIDTH, 0.f, 0.f},
		{CTRL_VOLUME, -100.f, 0.f}, {CTRL_GAMMA, 100.f, 0.f}, {CTRL_GAMMA, 0.001f, FULL},
		{CTRL_TOOL_INTENSITY, 2.f, FULL}, {CTRL_FREQ_SCALE, NAN, FULL},
	};
	for (auto &c : cases)
		EXPECT_NEAR(value_to_angle(c.knob, c.value), c.angle, 1e-6) << "knob " << c.knob << " value " << c.value;
}

TEST(KnobMappings, FrequencyKnobsReachTheLargerOfMaxFreqAnd26k)
{
	analysis_params_t saved = analysis_defaults(), wide = saved;
	wide.fmax = 40000.f;
	analysis_defaults_set(&wide);
	EXPECT_NEAR(angle_to_value(CTRL_MAX_FREQ, NULL, FULL), 40000., 1.);
	EXPECT_NEAR(value_to_angle(CTRL_MAX_FREQ, 40000.f), FULL, 1e-4);
	// The defaults are shared by the whole test program: left at 40000, they would break the tests
	// that expect 26000 at the end of the Max frequency knob.
	analysis_defaults_set(&saved);
}

TEST(KnobMappings, TimeResolutionKeepsTheImageBelow2e9Samples)
{
	image_state_t img{};
	sound_state_t s{};
	s.img = &img;
	int saved_rate = SOUND_SAMPLERATE;
	// A fixed rate makes the expected limit a known number: 100000 px * 44100 / 2e9 samples =
	// 2.205 px/s, written below as a product with 5e-10.
	audio_format_restore({44100, SOUND_BUFFERLEN});
	img.w = 100000;
	// at angle 0 the curve gives about 0.01 px/s, far below the limit
	EXPECT_NEAR(angle_to_value(CTRL_TIME_RES, &s, 0.), 44100 * 5e-10 * 100000, 1e-9);
	// without a sound state, or where the value is high enough, the curve itself
	EXPECT_LT(angle_to_value(CTRL_TIME_RES, NULL, 0.), 0.1);
	// The middle of the curve is already above the 2.205 px/s limit, so passing the sound state
	// must not change it.
	double high = angle_to_value(CTRL_TIME_RES, NULL, FULL / 2);
	EXPECT_DOUBLE_EQ(angle_to_value(CTRL_TIME_RES, &s, FULL / 2), high);
	audio_format_restore({saved_rate, SOUND_BUFFERLEN});
}

TEST(KnobMappings, ValueTextsAtTheirAngles)
{
	// Spray width and Tool intensity follow the square of the turn: a tenth of the sweep gives 180
	// * 0.01 = 1.8, half of it 180 * 0.25 = 45 and 25%. The frequency scale is linear, so a
	// quarter turn gives 1.25.
	struct { int knob; float angle; const char *text; } cases[] = {
		{CTRL_VOLUME, 0.75f * PI_F, "0.0"}, {CTRL_VOLUME, FULL, "+30.0"}, {CTRL_VOLUME, 0.f, "-30.0"},
		{CTRL_LAYER_INTENSITY, FULL, "+60.0"}, {CTRL_LAYER_INTENSITY, 0.f, "-60.0"},
		{CTRL_GAMMA, 0.75f * PI_F, "1 : 1"}, {CTRL_GAMMA, 0.f, "16.0 : 1"}, {CTRL_GAMMA, FULL, "1 : 16.0"},
		{CTRL_FREQ_SCALE, FULL, "LOG"}, {CTRL_FREQ_SCALE, 0.f, "LINEAR"}, {CTRL_FREQ_SCALE, FULL / 4, "1.25"},
		{CTRL_TOOL_INTENSITY, FULL, "100.0%"}, {CTRL_TOOL_INTENSITY, FULL / 2, "25.0%"},
		{CTRL_SPRAY_WIDTH, FULL / 10, "1.8"}, {CTRL_SPRAY_WIDTH, FULL / 2, "45"},
		{CTRL_MAX_FREQ, FULL, "26000"}, {CTRL_MIN_FREQ, 0.f, "0.0"},
	};
	TestKnob k;
	for (auto &c : cases)
		EXPECT_EQ(k.print(c.knob, (float) angle_to_value(c.knob, NULL, c.angle)), c.text) << "knob " << c.knob << " angle " << c.angle;
}

TEST(KnobMappings, ValueTextsByRange)
{
	// The pairs stand on either side of the points where the number of decimals drops, such as
	// 9.994 and 10.04. A volume that is nearly 0 loses its sign, and -2.25, an exact tie in
	// binary, rounds to the even digit.
	struct { int knob; float value; const char *text; } cases[] = {
		{CTRL_VOLUME, 0.0009f, "0.0"}, {CTRL_VOLUME, -0.0009f, "0.0"}, {CTRL_VOLUME, 0.05f, "+0.1"}, {CTRL_VOLUME, -2.25f, "-2.2"},
		{CTRL_MIN_FREQ, 99.94f, "99.9"}, {CTRL_MIN_FREQ, 100.4f, "100"},
		{CTRL_TIME_RES, 9.994f, "9.99"}, {CTRL_TIME_RES, 10.04f, "10.0"}, {CTRL_TIME_RES, 100.4f, "100"},
		{CTRL_GAMMA, 0.5f, "1 : 2.0"}, {CTRL_GAMMA, 2.f, "2.0 : 1"},
		{CTRL_SPRAY_WIDTH, 9.94f, "9.9"}, {CTRL_SPRAY_WIDTH, 10.4f, "10"},
		{CTRL_TOOL_INTENSITY, 0.028f, "2.8%"},
	};
	// One knob serves all the rows, and the check after the loop expects the last row's "2.8%" to
	// be still there, so a row added at the end changes that expectation too.
	TestKnob k;
	for (auto &c : cases)
		EXPECT_EQ(k.print(c.knob, c.value), c.text) << "knob " << c.knob << " value " << c.value;
	// a knob number out of range writes nothing
	EXPECT_EQ(k.print(0, 5.f), "2.8%");
}

TEST(KnobMappings, FramesStayWithinTheSprite)
{
	// The frame is the turned share of frame_count - 1: half of 192 is 96. Angles outside the
	// sweep stop at the first or last frame, while NaN and sprites of 0 or 1 frames give frame 0.
	struct { float angle; int frame_count, frame; } cases[] = {
		{0.f, 193, 0}, {FULL, 193, 192}, {FULL / 2, 193, 96}, {-1.f, 193, 0}, {100.f, 193, 192},
		{NAN, 193, 0}, {FULL, 0, 0}, {FULL, 1, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(knob_frame(c.angle, c.frame_count), c.frame) << c.angle << " of " << c.frame_count;
}

TEST(KnobMappings, RefreshKnobsBringsAnglesTextsAndFramesInLine)
{
	panel_control_t c[PANEL_CONTROL_COUNT] = {};
	TestKnob k[10];
	for (int i = 1; i <= 9; i++)
	{
		// The copied control still points to k[i]'s slots, so the text refreshed through c[i] is
		// read from k[i].text.
		c[i] = k[i].c;
		// An angle of 1 rad fits none of the three values set below, so a knob that was refreshed
		// can be told from one left alone.
		c[i].angle = 1.f;
	}
	c[CTRL_GAMMA].value = 1.f;
	c[CTRL_SPRAY_WIDTH].value = 180.f;
	c[CTRL_VOLUME].value = 30.f;	// the Volume knob is left alone
	int changed = 0;
	refresh_knobs(c, &changed);
	EXPECT_EQ(changed, 1);
	EXPECT_NEAR(c[CTRL_GAMMA].angle, 0.75f * PI_F, 1e-6);
	EXPECT_STREQ(k[CTRL_GAMMA].text, "1 : 1");
	EXPECT_EQ(c[CTRL_SPRAY_WIDTH].frame, 192);
	EXPECT_STREQ(k[CTRL_SPRAY_WIDTH].text, "180");
	EXPECT_EQ(c[CTRL_VOLUME].angle, 1.f);
	EXPECT_STREQ(k[CTRL_VOLUME].text, "");
	refresh_knobs(c, NULL);	// no flag to set
}

TEST(KnobMappings, KnobsWhoseMiddleIsZeroFindOtherValues)
{
	// the bisection's first probe lands on the 0 dB middle of these knobs
	struct { int knob; float value; } cases[] = {
		{CTRL_VOLUME, -28.5f}, {CTRL_VOLUME, 12.f}, {CTRL_LAYER_INTENSITY, 48.f}, {CTRL_LAYER_INTENSITY, -0.5f},
	};
	// Goes from value to angle and back, the reverse of the round trip in the first test, so a
	// search that stopped at the middle would return 0 here.
	for (auto &c : cases)
		EXPECT_NEAR(angle_to_value(c.knob, NULL, value_to_angle(c.knob, c.value)), c.value, 1e-4) << "knob " << c.knob << " value " << c.value;
	EXPECT_NEAR(value_to_angle(CTRL_VOLUME, 0.f), 0.75f * PI_F, 1e-6);
}
