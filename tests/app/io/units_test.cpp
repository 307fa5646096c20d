// Units, the frequency scale and note names.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "app/io/units.h"
#include "app/sound/sound_state.h"

namespace {

// An axis of 10 octaves, 20 Hz to 20480 Hz, at 100 px/s
struct Axis {
	image_state_t img{};
	sound_state_t s{};
	// With h = 1001 there are 1000 pixel steps between the top and bottom rows, so each of the 10
	// octaves spans 100 px. Only sizes and scale are set, no pixels.
	Axis(int w, int h, float base = 2.f)
	{
		img.w = w;
		img.h = h;
		// Points at this object's own member, so a copied Axis would still refer to the original's
		// img.
		s.img = &img;
		s.fmin = 20.f;
		s.fmax = 20480.f;
		s.logbase = base;
		s.pps = 100.f;
	}
};

TEST(Units, IdentifyUnit)
{
	struct { const char *name; unit_code_t code; } cases[] = {
		{ "px", UNIT_PX }, { "%", UNIT_PERCENT }, { "sec", UNIT_SEC }, { "Hz", UNIT_HZ },
		{ "st", UNIT_ST }, { "note", UNIT_NOTE }, { "Px", UNIT_NONE }, { "hz", UNIT_NONE }, { "", UNIT_NONE },
	};
	for (auto &c : cases)
		EXPECT_EQ(identify_unit(c.name), c.code) << c.name;

	// Names are case-sensitive. An unknown one is reported on stderr, while an empty one gives
	// UNIT_NONE silently.
	testing::internal::CaptureStderr();
	identify_unit("Px");
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Unrecognised unit: Px"), std::string::npos);
	testing::internal::CaptureStderr();
	identify_unit("");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Units, ConvertThroughPixels)
{
	// Rows count down from fmax: 440 Hz lies log2(22) = 4.459 octaves above 20 Hz, hence row 1000
	// - 445.9 = 554.1.
	double row_a4 = 1000. - 1000. * log2(440. / 20.) / 10.;
	// C#3 is 3 * 12 + 1 = 37, and 50 cents add half a semitone.
	double row_cs3_50 = 1000. - 1000. * log2(note_to_freq(37.5f) / 20.) / 10.;
	struct {
		const char *name;
		int w, h;
		// 1 makes the scale linear: the middle row is then (20 + 20480) / 2 = 10250 Hz, and a
		// semitone has no constant height, hence NaN.
		float base;
		const char *text;	// NULL: value is used
		float value;
		unit_code_t from, to;
		int horizontal;
		double want;		// NaN: must give NaN
		double tol;
	} cases[] = {
		{ "100 % of the height", 1001, 500, 2, "100", 0, UNIT_PERCENT, UNIT_PX, 0, 500, 1e-3 },
		{ "100 % of the width - 1", 1001, 500, 2, "100", 0, UNIT_PERCENT, UNIT_PX, 1, 1000, 1e-3 },
		{ "640 Hz is the middle row", 100, 1001, 2, "640", 0, UNIT_HZ, UNIT_PX, 0, 500, 1e-2 },
		{ "row 500 is 640 Hz", 100, 1001, 2, NULL, 500, UNIT_PX, UNIT_HZ, 0, 640, 1e-2 },
		{ "row 0 is fmax", 100, 1001, 2, NULL, 0, UNIT_PX, UNIT_HZ, 0, 20480, 0.1 },
		{ "12 semitones", 100, 1001, 2, "12", 0, UNIT_ST, UNIT_PX, 0, 100, 1e-3 },
		{ "100 px in semitones", 100, 1001, 2, NULL, 100, UNIT_PX, UNIT_ST, 0, 12, 1e-4 },
		{ "semitones on a linear scale", 100, 1001, 1, "12", 0, UNIT_ST, UNIT_PX, 0, NAN, 0 },
		{ "A4 is the row of 440 Hz", 100, 1001, 2, "A4", 0, UNIT_NOTE, UNIT_PX, 0, row_a4, 1e-2 },
		{ "C#3 plus 50 cents", 100, 1001, 2, "C#3+50", 0, UNIT_NOTE, UNIT_PX, 0, row_cs3_50, 1e-2 },
		{ "a flat is not a note", 100, 1001, 2, "Bb4", 0, UNIT_NOTE, UNIT_PX, 0, NAN, 0 },
		{ "H is not a note", 100, 1001, 2, "H4", 0, UNIT_NOTE, UNIT_PX, 0, NAN, 0 },
		{ "row of A4 back to a note", 100, 1001, 2, NULL, (float) row_a4, UNIT_PX, UNIT_NOTE, 0, 57, 1e-3 },
		{ "10 seconds", 100, 100, 2, "10", 0, UNIT_SEC, UNIT_PX, 1, 1000, 1e-4 },
		{ "expression", 100, 100, 2, "2*3+0.5", 0, UNIT_SEC, UNIT_PX, 1, 650, 1e-3 },
		{ "pixels to seconds", 100, 100, 2, NULL, 250, UNIT_PX, UNIT_SEC, 1, 2.5, 1e-6 },
		{ "same unit is unchanged", 100, 100, 2, NULL, 7.5f, UNIT_HZ, UNIT_HZ, 0, 7.5, 0 },
		{ "unknown unit", 100, 100, 2, "3", 0, UNIT_NONE, UNIT_PX, 0, NAN, 0 },
		{ "linear scale middle", 100, 1001, 1, NULL, 500, UNIT_PX, UNIT_HZ, 0, 10250, 0.1 },
	};
	for (auto &c : cases)
	{
		Axis a(c.w, c.h, c.base);
		// convert_unit takes a writable char pointer, so the table's literal is copied first.
		char text[64] = "";
		if (c.text)
			strcpy(text, c.text);
		float v = convert_unit(c.text ? text : NULL, c.from, c.to, &a.s, c.horizontal, 0, c.value);
		// NaN fails every comparison, so EXPECT_NEAR could not check for it.
		if (std::isnan(c.want))
			EXPECT_TRUE(std::isnan(v)) << c.name << ": " << v;
		else
			EXPECT_NEAR(v, c.want, c.tol) << c.name;
	}
}

TEST(Units, TextOutput)
{
	Axis a(100, 1001);
	char text[64];
	// With the sixth argument at 1 the number is the input and text the destination, which needs
	// no initial content.
	convert_unit(text, UNIT_PX, UNIT_HZ, &a.s, 0, 1, 500.f);
	EXPECT_EQ(atof(text), 640.) << text;
	// The old content must be replaced, not appended to; the number is still returned, 4 * 12 + 9
	// = 57 for A4.
	strcpy(text, "x");
	float note = convert_unit(text, UNIT_HZ, UNIT_NOTE, &a.s, 0, 1, 440.f);
	EXPECT_NEAR(note, 57.f, 1e-3f);
	EXPECT_STREQ(text, "A4+00");
}

TEST(Units, PrintNote)
{
	// len: the length counted before a final "." is dropped
	struct { float note; const char *want; int len; } cases[] = {
		{ 57.f, "A4+00", 6 }, { 57.125f, "A4+12.5", 7 }, { 56.97f, "A4-03", 6 }, { 67.f, "G5+00", 6 },
		{ 57.1f, "A4+10", 6 }, { 0.f, "C0+00", 6 }, { 11.6f, "C1-40", 6 }, { 57.375f, "A4+37.5", 7 },
		{ 81.f, "A6+00", 6 }, { 57.0123f, "A4+01.23", 8 },
		// below C0 the octave counts down: B-1 is the note under C0
		{ -1.f, "B-1+00", 7 }, { -12.f, "C-1+00", 7 }, { -13.f, "B-2+00", 7 }, { -0.75f, "B-1+25", 7 },
		{ NAN, "?", 1 },
	};
	// Cents are counted from the nearest semitone: 11.6 rounds to 12, which is C1, leaving -40.
	for (auto &c : cases)
	{
		char buf[64];
		int len = print_note(buf, 0, c.note);
		EXPECT_STREQ(buf, c.want) << c.note;
		// For 57 the text has 5 characters but the length is 6.
		EXPECT_EQ(len, c.len) << c.note;
	}

	char buf[64] = "440 Hz";
	// Mode 1 appends to the string already in buf, so that must be terminated; here the length
	// returned is that of the whole text.
	int len = print_note(buf, 1, 57.f);
	EXPECT_STREQ(buf, "440 Hz (A4 +00)");
	EXPECT_EQ(len, (int) strlen(buf));
	strcpy(buf, "15 Hz");
	print_note(buf, 1, -1.2f);
	EXPECT_STREQ(buf, "15 Hz (B-1 -20)");
}

TEST(Units, PrintedNotesReadBack)
{
	// what a recorded stroke prints must replay at the same place, below C0 too
	Axis a(100, 1001);
	// Note -5 is about 12.2 Hz, under the default 20 Hz, so the axis is extended to keep it within
	// the picture.
	a.s.fmin = 8.f;
	for (float note : { -5.f, -1.f, 0.f, 23.5f, 57.f, 100.25f })
	{
		char text[64];
		print_note(text, 0, note);
		float row = convert_unit(text, UNIT_NOTE, UNIT_PX, &a.s, 0, 0, 0.f);
		// The row stays fractional: one pixel here is about 0.14 semitone, so rounding it would
		// break the 2e-3 tolerance.
		float back = convert_unit(NULL, UNIT_PX, UNIT_NOTE, &a.s, 0, 0, row);
		EXPECT_NEAR(back, note, 2e-3f) << text;
	}
}

} // namespace
