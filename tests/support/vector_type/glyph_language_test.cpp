#include "tests/support/vector_type/font_fixture.h"
#include <cmath>
#include "support/vector_type/glyph_language.h"

struct GlyphLanguage : FontFixture
{
	// Builds a font holding the glyph text as 'Z' (plus the given other glyphs) and returns 'Z'
	letter_t *glyph(const char *text, const char *others = "")
	{
		std::string blocks = std::string(others) + "\nglyph 'Z'\n" + text + "\n";
		load(blocks.c_str());
		return built_letter(f, 'Z');
	}
	// The points a glyph made, by parsing it again into a state we keep
	glyph_parse_state_t state;
	letter_t *parse(const char *text, const char *others = "")
	{
		letter_t *l = glyph(text, others);
		process_glyphdata(f, l, &state);
		return l;
	}
	// The point of a name of the glyph's own (made before any copy)
	xy_t named(letter_t *l, int name) { (void) l; return state.point[state.name_point[name]]; }
};

static bool near_xy(xy_t a, xy_t b) { return fabs(a.x - b.x) < 1e-9 && fabs(a.y - b.y) < 1e-9; }

TEST_F(GlyphLanguage, BoundsAndSegments)
{
	struct { const char *name, *text; int segments; double bl, br, bb, bt, width; } cases[] = {
		{"vertical line", "p1 0 0\np2 0 6\nlines p1 p2", 1, 0, 0, 0, 6, 0},
		{"fixed bounds", "p1 0 0\np2 0 6\nlines p1 p2\nbounds -1 1", 1, -1, 1, 0, 6, 2},
		{"fixed vertical bounds", "p1 0 0\np2 0 6\nlines p1 p2\nvbounds -2 8", 1, 0, 0, -2, 8, 0},
		{"computed bounds include x = 0", "p1 1 1\np2 3 2\nlines p1 p2", 1, 0, 3, 1, 2, 3},
		{"cleared bounds are computed", "bounds -5 5\np1 -1 0\np2 2 0\nlines p1 p2\nclear_bounds", 1, -1, 2, 0, 0, 3},
		{"dozenal numbers", "p1 -1;6 0;9\np2 2;4 -0;3\nlines p1 p2", 1, -1.5, 2. + 4./12, -0.25, 0.75, 1.5 + 2. + 4./12},
		{"spacer", "bounds 0 5", 0, 0, 5, 10, 0, 5},
		{"hexagon closed by to", "circle p1 p6 6 1 0 3 0\nlines p1 to p6 p1", 6, NAN, NAN, NAN, NAN, NAN},
		{"to runs downwards", "rect p1 0 0 1 1\nlines p4 to p1", 3, 0, 1, 0, 1, 1},
		{"undefined end draws nothing", "p1 0 0\nlines p1 p7", 1, 0, 0, 10, 0, 0},
		{"comments and unknown words", "// a comment\nfrobnicate 1 2\np1 0 0\np2 1 0\nlines p1 p2", 1, 0, 1, 0, 0, 1},
	};
	for (auto &c : cases)
	{
		letter_t *l = glyph(c.text);
		ASSERT_TRUE(l && l->obj) << c.name;
		EXPECT_EQ(l->obj->count, c.segments) << c.name;
		const double got[5] = {l->bl, l->br, l->bb, l->bt, l->width}, want[5] = {c.bl, c.br, c.bb, c.bt, c.width};
		for (int i = 0; i < 5; i++)
			if (std::isnan(want[i]) == 0)
			{
				EXPECT_NEAR(got[i], want[i], 1e-12) << c.name << ", bound " << i;
			}
	}

	// The undefined end's segment is zeroed: intensity 0
	letter_t *l = glyph("p1 0 0\nlines p1 p7");
	EXPECT_EQ(l->obj->seg[0].intensity, 0.);
}

TEST_F(GlyphLanguage, PointCommands)
{
	// curveseg: 45 degrees clockwise from the p1-p2 direction, as far again
	letter_t *l = parse("p1 0 0\np2 0 2\ncurveseg p3 1;6 1x");
	EXPECT_TRUE(near_xy(named(l, 3), xy(2. * sin(M_PI/4.), 2. + 2. * cos(M_PI/4.))));
	// absolute direction 3 = right; from (0, 0) when only one point exists
	l = parse("p1 0 1\ncurveseg p2 3a 2");
	EXPECT_TRUE(near_xy(named(l, 2), xy(2., 1.)));
	l = parse("p1 0 1\ncurveseg p2 3 2");	// relative to the direction (0,0) -> p1, which is up
	EXPECT_TRUE(near_xy(named(l, 2), xy(2., 1.)));
	l = parse("curveseg p1 3 2\np2 0 0\ncurveseg p3 3 0");	// no point yet; zero length
	EXPECT_EQ(l->point_count, 1);

	// circle: six points, the first straight above the centre, clockwise
	l = parse("circle p1 p6 6 1;5 0 4;4 0");
	ASSERT_EQ(l->point_count, 6);
	double R = (1. + 5./12) / cos(M_PI / 6.);
	for (int i = 0; i < 6; i++)
	{
		double th = 2.*M_PI * i / 6.;
		EXPECT_TRUE(near_xy(named(l, 1 + i), xy(R * sin(th), 4. + 4./12 + R * cos(th)))) << "circle point " << i;
	}
	l = parse("circle p1 p2 -4 1 0 0 0");	// counter-clockwise: the second point to the left
	EXPECT_LT(named(l, 2).x, -1.);

	// rect and mirror
	l = parse("rect p1 0 0 2 3\nmirror v 3 p1 p4 p11\nmirror h 1 p1 p1 p21");
	EXPECT_TRUE(near_xy(named(l, 4), xy(2., 3.)));
	EXPECT_TRUE(near_xy(named(l, 12), xy(4., 0.)));
	EXPECT_TRUE(near_xy(named(l, 14), xy(4., 3.)));
	EXPECT_TRUE(near_xy(named(l, 21), xy(0., 2.)));
}

TEST_F(GlyphLanguage, TransformsAndTheirStart)
{
	// scale -1 1 mirrors everything made so far across x = 0; 0;9 shrinks to 3/4
	letter_t *l = parse("p1 1 0\np2 2 4\nscale -1 1");
	EXPECT_TRUE(near_xy(named(l, 2), xy(-2., 4.)));
	l = parse("p1 1 0\np2 2 4\nscale 0;9");
	EXPECT_TRUE(near_xy(named(l, 2), xy(1.5, 3.)));
	l = parse("p1 2 4\nscale 2 1 1 1");
	EXPECT_TRUE(near_xy(named(l, 1), xy(3., 4.)));
	l = parse("p1 1 2\nmove 1 -1;6");
	EXPECT_TRUE(near_xy(named(l, 1), xy(2., 0.5)));
	l = parse("p1 0 1\nrotate 3");	// a quarter turn clockwise: up becomes right
	EXPECT_TRUE(near_xy(named(l, 1), xy(1., 0.)));
	l = parse("p1 1 3\nshearX 1;6 0 1");
	EXPECT_TRUE(near_xy(named(l, 1), xy(3., 3.)));
	l = parse("p1 2 0\nshearY 1;6");
	EXPECT_TRUE(near_xy(named(l, 1), xy(2., 2.)));

	// A copied glyph shrunk alone with "last"; "loc" touches only what came after the copy
	const char *A = "glyph 'A'\n\tp1 0 6\n\tp2 2 0\n\tlines p1 p2\n";
	l = parse("p1 4 4\ncopy 'A'\nscale last 0;6", A);
	EXPECT_TRUE(near_xy(state.point[0], xy(4., 4.)));
	EXPECT_TRUE(near_xy(state.point[1], xy(0., 3.)));
	EXPECT_TRUE(near_xy(state.point[2], xy(1., 0.)));
	l = parse("p1 4 4\ncopy 'A'\np1 1 1\nmove loc 1 0", A);
	EXPECT_TRUE(near_xy(state.point[1], xy(0., 6.)));
	EXPECT_TRUE(near_xy(state.point[3], xy(2., 1.)));
	EXPECT_TRUE(near_xy(state.point[0], xy(4., 4.)));
}

TEST_F(GlyphLanguage, CopiesSubglyphsAndRedefinedNames)
{
	const char *U = "glyph 'U'\n\tp1 -2 6\n\tp2 -2 0\n\tp3 2 0\n\tp4 2 6\n\tlines p1 to p4\n";
	// p-1 after a copy is the slot below the copied text's highest name: redefining it moves U's line ends
	letter_t *l = glyph("copy 'U'\np-1 2 2", U);
	ASSERT_EQ(l->obj->count, 3);
	EXPECT_EQ(l->obj->seg[2].p2.x, 2.);
	EXPECT_EQ(l->obj->seg[2].p2.y, 6.);
	EXPECT_EQ(l->obj->seg[1].p2.y, 2.);
	EXPECT_EQ(l->obj->seg[2].p1.y, 2.);

	// A glyph draws outside its subglyph blocks; "copy 20AA A" inside 20AA takes only the block
	const char *blocks =
		"glyph 20AA\n"
		"\tsubglyph A\n\tp1 0 0\n\tp2 1 1\n\tlines p1 p2\n\tsubend\n"
		"\tp1 3 0\n\tp2 3 6\n\tlines p1 p2\n"
		"\tcopy 20AA A\n";
	load(blocks);
	l = built_letter(f, 0x20AA);
	ASSERT_EQ(l->obj->count, 2);
	EXPECT_EQ(l->obj->seg[0].p1.x, 3.);
	EXPECT_EQ(l->obj->seg[1].p2.x, 1.);

	// Copying itself whole is refused; a missing codepoint copies nothing
	load("glyph 20AA\n\tp1 0 0\n\tp2 0 1\n\tlines p1 p2\n\tcopy 20AA\n\tcopy 'q'\n");
	testing::internal::CaptureStderr();
	l = built_letter(f, 0x20AA);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Error in process_glyphdata_core(): glyph 20AA tries to copy itself."), std::string::npos);
	EXPECT_EQ(l->obj->count, 1);
}

TEST_F(GlyphLanguage, StaysInsideItsArraysAndEnds)
{
	// Copies that go round in a circle, and a subglyph copying itself, end
	load("glyph 'X'\n\tp1 0 0\n\tp2 1 0\n\tlines p1 p2\n\tcopy 'Y'\n"
		"glyph 'Y'\n\tcopy 'X'\n"
		"glyph 'W'\n\tsubglyph s\n\tcopy 'W' s\n\tsubend\n\tcopy 'W' s\n");
	letter_t *x = built_letter(f, 'X');
	ASSERT_TRUE(x && x->obj);
	EXPECT_LE(x->obj->count, GLYPH_MAX_NAMES);
	EXPECT_TRUE(built_letter(f, 'W')->obj != NULL);

	// More points, lines and names than the arrays hold; names outside them; a long line
	std::string text;
	for (int i = 1; i <= 450; i++)
		text += "p" + std::to_string(i) + " " + std::to_string(i % 7) + " 1\n";
	text += "p-5 1 1\np400 2 2\np99999 1 1\n";
	text += "lines p1 to p450 p1\n";
	text += "lines " + std::string(300, 'x') + " p1 p2\n";
	testing::internal::CaptureStderr();
	letter_t *l = glyph(text.c_str());
	std::string err = testing::internal::GetCapturedStderr();
	ASSERT_TRUE(l && l->obj);
	EXPECT_EQ(l->point_count, GLYPH_MAX_NAMES - 1);	// names 1..399; slot 400 and up and negative slots are left out
	EXPECT_EQ(l->obj->count, GLYPH_MAX_NAMES);
	EXPECT_NE(err.find("l->line_count has become too large in font_add_line()"), std::string::npos);

	// "p3 to p3" is forbidden and ends the command; its earlier lines stay
	testing::internal::CaptureStderr();
	l = glyph("rect p1 0 0 1 1\nlines p1 p2 p3 to p3 p4");
	err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Forbidden \"p3 to p3\" in line \"lines p1 p2 p3 to p3 p4\""), std::string::npos);
	EXPECT_EQ(l->obj->count, 2);

	// A text beginning with an empty line yields nothing
	load("glyph 'Z'\n");
	f->letter[0].glyphdata.string = (char *) realloc(f->letter[0].glyphdata.string, 32);
	strcpy(f->letter[0].glyphdata.string, "\np1 0 0\np2 0 1\nlines p1 p2");
	l = built_letter(f, 'Z');
	EXPECT_EQ(l->obj->count, 0);
}

// Occurrences of what in text
static size_t count_of(const std::string &text, const char *what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

// Copies multiply: thirteen glyphs each copying the next three times would read
// 3^12 copies of the last one. The build stops at its budget of text lines, says
// so once, and says once that the lines no longer fit
TEST_F(GlyphLanguage, CopiesOfCopiesStopAtTheBudget)
{
	std::string blocks;
	char line[64];
	for (int i = 0; i < 13; i++)
	{
		snprintf(line, sizeof line, "glyph %04X\n\tp1 0 0\n\tp2 1 %d\n\tlines p1 p2\n", 0x4E00 + i, i);
		blocks += line;
		if (i < 12)
			for (int k = 0; k < 3; k++)
			{
				snprintf(line, sizeof line, "\tcopy %04X\n", 0x4E00 + i + 1);
				blocks += line;
			}
		blocks += "\n";
	}
	load(blocks.c_str());

	for (uint32_t cp : {0x4E00u, 0x4E01u})	// the first two each run out
	{
		testing::internal::CaptureStderr();
		letter_t *l = built_letter(f, cp);
		std::string err = testing::internal::GetCapturedStderr();
		ASSERT_TRUE(l && l->obj) << std::hex << cp;
		EXPECT_EQ(count_of(err, "text lines to build"), 1u) << err.substr(0, 400);
		EXPECT_EQ(count_of(err, "l->line_count has become too large in font_add_line()"), 1u) << err.substr(0, 400);
		EXPECT_EQ(l->obj->count, GLYPH_MAX_NAMES);
		EXPECT_EQ(l->obj->seg[1].p2.y, 1. + (cp - 0x4E00)) << "the first copy is drawn";
	}

	// The end of the chain copies little and builds whole, without a message
	testing::internal::CaptureStderr();
	letter_t *l = built_letter(f, 0x4E0B);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(l->obj->count, 4);
}
