/*
 * Checks the clocks and sleeps against each other, the calendar conversions against fixed UTC
 * instants, and the frame duration estimates against worked values. The calendar cases gather
 * around daylight saving changes, where a day isn't 24 hours long. One test replaces the process's
 * TZ and puts it back at its end. The two-speed estimator keeps state between calls, so its calls
 * must stay in order, with a first argument of 1 to start afresh.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include "support/general/time.h"
#include "support/general/estimates.h"

TEST(Time, ClocksAndSleep)
{
	double last = get_time_hr();
	EXPECT_EQ(sleep_ms(30), 0);
	double d = get_time_diff_hr(&last);
	// The limit sits 1 ms under the sleep to allow for clock granularity.
	EXPECT_GE(d, 0.029);
	EXPECT_EQ(sleep_ms(0), 0);
	EXPECT_EQ(sleep_ms(-5), 0);
	EXPECT_EQ(sleep_hr(NAN), 0);

	double before = get_time_hr();
	EXPECT_EQ(sleep_hr(0.02), 0);
	EXPECT_GE(get_time_hr() - before, 0.019);

	// The unsigned subtraction may wrap below zero, and the difference must still come out as at
	// least 100.
	uint32 ms = get_time_ms() - 100;
	uint32 diff = get_time_diff(&ms);
	EXPECT_GE(diff, 100u);
	EXPECT_LT(diff, 10000u);
}

TEST(Time, CalendarConversions)
{
	// Unix time 0 is Julian date 2440587.5, and 1483228800 / 86400 = 17167 days later gives
	// 2457754.5.
	EXPECT_EQ(convert_time_to_jd(1483228800), 2457754.5);
	EXPECT_EQ(convert_time_to_jd(1483228800 + 86400), 2457755.5);
	EXPECT_EQ(get_time_day_fraction(18 * 3600, 1), 0.75);

	struct { const char *s; time_t want; } cases[] = {
		{"1970-01-01 00:01:40", 100},
		{"1970-01-01 00.01.40", 100},
		{"2021-07-01", 1625097600},
		{"2021-07-01 12", 1625140800},
	};
	for (auto &c : cases)
		EXPECT_EQ(parse_date_time_string(c.s), c.want) << c.s;
	EXPECT_EQ(parse_date_time_string(NULL), 0);
	EXPECT_EQ(parse_date_time_string_hr("1970-01-01 00:01:40.25"), 100.25);
}

TEST(Time, NewYork)
{
	struct { const char *name; time_t utc; int hour, isdst; } cases[] = {
		{"summer", 1625140800, 8, 1},	// 2021-07-01 12:00 UTC
		{"winter", 1609502400, 7, 0},	// 2021-01-01 12:00 UTC
		{"just before summer time", 1615705200 - 1, 1, 0},	// 2021-03-14 06:59:59 UTC = 01:59:59 EST
		{"summer time starts", 1615705200, 3, 1},		// 07:00 UTC = 03:00 EDT
		{"last summer minute", 1636264800 - 60, 1, 1},	// 2021-11-07 05:59 UTC = 01:59 EDT
		{"standard again", 1636264800, 1, 0},		// 06:00 UTC = 01:00 EST
	};
	for (auto &c : cases) {
		struct tm b;
		memset(&b, 0, sizeof(b));
		new_york_time(c.utc, &b);
		EXPECT_EQ(b.tm_hour, c.hour) << c.name;
		EXPECT_EQ(b.tm_isdst > 0, c.isdst) << c.name;
		// The 01:00 EST case is ambiguous too, but there the way back is expected to land on the
		// standard-time instant.
		if (strcmp(c.name, "last summer minute") != 0) {	// 01:59 happens twice that night
			EXPECT_EQ(time_new_york(b), c.utc) << c.name << " back to UTC";
		}
	}
	EXPECT_NE(new_york_time(0, NULL), 0);
}

TEST(Time, NextPeriodAcrossDaylightSaving)
{
	const char *old_tz = getenv("TZ");
	// The value is copied because setenv may invalidate the string getenv returned.
	std::string saved = old_tz ? old_tz : "";
	setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
	tzset();

	// In this zone 14 March 2021 lasts 23 hours and 7 November 25. Adding 86400 seconds to their
	// midnights would give 01:00 on the 15th and 23:00 still on the 7th, so the next day must be
	// found by the calendar. An isdst of -1 leaves it to the library to decide whether summer time
	// applies.
	struct { const char *name; int period; struct tm start; int want_mday, want_mon, want_hour; } cases[] = {
		{"day across spring change", 3, {0, 0, 0, 14, 2, 121, 0, 0, -1, 0, 0}, 15, 2, 0},
		{"day across autumn change", 3, {0, 0, 0, 7, 10, 121, 0, 0, -1, 0, 0}, 8, 10, 0},
		{"month", 4, {0, 0, 0, 1, 0, 121, 0, 0, -1, 0, 0}, 1, 1, 0},
		{"year", 5, {0, 0, 0, 1, 0, 121, 0, 0, -1, 0, 0}, 1, 0, 0},
		{"hour", 2, {0, 0, 5, 3, 3, 121, 0, 0, -1, 0, 0}, 3, 3, 6},
	};
	for (auto &c : cases) {
		time_t n = time_struct_local_get_next_period(c.period, c.start);
		struct tm b;
		localtime_r(&n, &b);
		EXPECT_EQ(b.tm_mday, c.want_mday) << c.name;
		EXPECT_EQ(b.tm_mon, c.want_mon) << c.name;
		EXPECT_EQ(b.tm_hour, c.want_hour) << c.name;
		EXPECT_EQ(b.tm_min, 0) << c.name;
		if (c.period == 5) {
			EXPECT_EQ(b.tm_year, 122) << c.name;
		}
	}

	// 20 June 2021, 13:45:30, cut to its month becomes 1 June, 00:00:00. isdst goes from 1 to -1
	// because the new date may fall on the other side of a clock change.
	struct tm t = {30, 45, 13, 20, 5, 121, 0, 0, 1, 0, 0};
	time_struct_minimise_elem(&t, 4);
	EXPECT_TRUE(t.tm_mday == 1 && t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0 && t.tm_mon == 5 && t.tm_isdst == -1);

	if (old_tz)
		setenv("TZ", saved.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

TEST(Estimates, FrameDuration)
{
	EXPECT_DOUBLE_EQ(fps_estimate_2speeds(1, 1. / 60.), 1. / 60.);
	for (int i = 0; i < 100; i++)
		ASSERT_DOUBLE_EQ(fps_estimate_2speeds(0, 1. / 60.), 1. / 60.);

	// a jump to 30 fps: the estimate moves toward 1/30 and never past the fast estimate
	double e = 0.;
	for (int i = 0; i < 30; i++) {
		e = fps_estimate_2speeds(0, 1. / 30.);
		ASSERT_LE(e, 1. / 30. + 1e-15) << "frame " << i;
	}
	EXPECT_GT(e, 0.03);	// most of the way within half a second

	// very long frames: each transition step is the whole way, never beyond it
	fps_estimate_2speeds(1, 0.05);
	for (int i = 0; i < 5; i++) {
		e = fps_estimate_2speeds(0, 0.5);
		ASSERT_LE(e, 0.5 + 1e-12) << "long frame " << i;
		ASSERT_GT(e, 0.);
	}

	// One long frame starts a transition that is 95 % done; the next short frame's step
	// (5 * dur) is larger than the 5 % left, and the estimate must stop at the fast
	// estimate (0.1396...) instead of going past it.
	fps_estimate_2speeds(1, 1. / 60.);
	fps_estimate_2speeds(0, 1. / 60.);
	// The fast estimate is now 1/60 + (0.19 - 1/60) * 4 * 0.19 = 0.1484; 0.142472 lies 5 * 0.19 =
	// 95 % of the way there from 0.02984.
	EXPECT_NEAR(fps_estimate_2speeds(0, 0.19), 0.142472, 1e-12);
	double fast = 1. / 60. + (0.19 - 1. / 60.) * 0.76;
	// The short frame pulls the fast estimate back by 4/60 of its distance to 1/60, from 0.1484 to
	// about 0.1396.
	fast += (1. / 60. - fast) * (4. / 60.);
	EXPECT_NEAR(fps_estimate_2speeds(0, 1. / 60.), fast, 1e-12);

	// 2.5 is three quarters of the way from 1 to 3; a third argument of 10 must stop at 3 and not
	// overshoot.
	EXPECT_DOUBLE_EQ(fps_estimate_simple(1., 3., 0.25), 2.5);
	EXPECT_DOUBLE_EQ(fps_estimate_simple(1., 3., 10.), 3.);
}
