// analysis_defaults_test.cpp: the analysis defaults change only all together
// and only to values an analysis can use; a refused set leaves every one as it was.
#include <gtest/gtest.h>
#include "app/spectral/analysis_defaults.h"
#include <cmath>

// Runs a table of parameter sets through analysis_defaults_set and checks its return value, the
// record read back by analysis_defaults and the globals such as MIN_FREQ against each other. Each
// case starts from the values saved on entry, so no case depends on the one before.
TEST(AnalysisDefaults, SetTakesUsableValuesTogetherAndRefusesTheRest)
{
	const analysis_params_t first = analysis_defaults();
	// logbase is 1 here so that an accepted set still has one field that must read back
	// differently, as 2.
	const analysis_params_t good = { .fmin = 40.f, .fmax = 16000.f, .pps = 150.f, .transition_pps = 80.f,
		.bpo = 36.f, .min_bpo = 12.f, .logbase = 1.f };
	// Each refused row is unusable in one respect only, so a missed check shows under its own
	// name; fmin equal to fmax is still taken.
	struct { const char *name; analysis_params_t p; int taken; } cases[] = {
		{"usable", good, 1},
		{"equal ends", { 1000.f, 1000.f, 150.f, 80.f, 36.f, 12.f, 2.f }, 1},
		{"reversed range", { 16000.f, 40.f, 150.f, 80.f, 36.f, 12.f, 2.f }, 0},
		{"fmin 0", { 0.f, 16000.f, 150.f, 80.f, 36.f, 12.f, 2.f }, 0},
		{"fmax NaN", { 40.f, NAN, 150.f, 80.f, 36.f, 12.f, 2.f }, 0},
		{"pps negative", { 40.f, 16000.f, -1.f, 80.f, 36.f, 12.f, 2.f }, 0},
		{"transition infinite", { 40.f, 16000.f, 150.f, INFINITY, 36.f, 12.f, 2.f }, 0},
		{"bpo 0", { 40.f, 16000.f, 150.f, 80.f, 0.f, 12.f, 2.f }, 0},
		{"min_bpo NaN", { 40.f, 16000.f, 150.f, 80.f, 36.f, NAN, 2.f }, 0},
	};
	for (auto &c : cases)
	{
		ASSERT_EQ(analysis_defaults_set(&first), 1);
		EXPECT_EQ(analysis_defaults_set(&c.p), c.taken) << c.name;
		// After a refusal such as "fmin 0", even the row's usable pps of 150 must not show.
		const analysis_params_t &want = c.taken ? c.p : first;
		analysis_params_t now = analysis_defaults();
		EXPECT_EQ(now.fmin, want.fmin) << c.name;
		EXPECT_EQ(now.fmax, want.fmax) << c.name;
		EXPECT_EQ(now.pps, want.pps) << c.name;
		EXPECT_EQ(now.transition_pps, want.transition_pps) << c.name;
		EXPECT_EQ(now.bpo, want.bpo) << c.name;
		EXPECT_EQ(now.min_bpo, want.min_bpo) << c.name;
		EXPECT_EQ(now.logbase, 2.f) << c.name << ": the defaults stay logarithmic";
		// the names the rest of the program reads follow the record
		EXPECT_EQ(MIN_FREQ, now.fmin) << c.name;
		EXPECT_EQ(MAX_FREQ, now.fmax) << c.name;
		EXPECT_EQ(ANAL_PPS, now.pps) << c.name;
		EXPECT_EQ(TRANSITION_PPS, now.transition_pps) << c.name;
		EXPECT_EQ(ANAL_BPO, now.bpo) << c.name;
		EXPECT_EQ(MIN_BPO, now.min_bpo) << c.name;
	}
	// The defaults outlive this test, so later ones in the process need them back.
	analysis_defaults_set(&first);
}
