// time.cpp: POSIX clocks and calendar arithmetic.
#include "support/general/time.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <sys/time.h>
#include <sched.h>

uint32 get_time_ms()
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	return (uint32) ((uint64) tv.tv_sec * 1000u + (uint64) tv.tv_usec / 1000u);
}

uint32 get_time_diff(uint32 *last)
{
	uint32 now = get_time_ms();
	uint32 d = now - *last;
	*last = now;
	return d;
}

double get_time_hr()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

double get_time_diff_hr(double *last)
{
	double now = get_time_hr();
	double d = now - *last;
	*last = now;
	return d;
}

int sleep_ms(int ms)
{
	// 0 gives the processor up once, so that a thread polling with it lets
	// the one it waits for run. A negative wait (a deadline already past) is
	// taken as 0: nanosleep would refuse its negative nanoseconds with -1,
	// which reads as an interrupted sleep.
	if (ms <= 0)
		return sched_yield() == 0 ? 0 : -1;
	struct timespec req;
	req.tv_sec = ms / 1000;
	req.tv_nsec = (long) (ms % 1000) * 1000000;
	return nanosleep(&req, NULL);
}

int sleep_hr(double s)
{
	if (!(s > 0.))
		return 0;
	if (s > 1e9)	// beyond time_t precision worries; a 30-year sleep is long enough
		s = 1e9;
	struct timespec req;
	double whole = trunc(s);
	req.tv_sec = (time_t) whole;
	req.tv_nsec = (long) ((s - whole) * 1e9);
	if (req.tv_nsec > 999999999)
		req.tv_nsec = 999999999;
	return nanosleep(&req, NULL);
}

double convert_time_to_jd(time_t t)
{
	return (double) (t - 1483228800) / 86400. + 2457754.5;
}

double get_time_day_fraction(time_t t, int utc)
{
	struct tm ts;
	if (utc)
		gmtime_r(&t, &ts);
	else
		localtime_r(&t, &ts);
	return (((double) ts.tm_sec / 60. + ts.tm_min) / 60. + ts.tm_hour) / 24.;
}

// The UTC-read time of day d of month mon (0-based) at hour h, moved on to the next Sunday unless it is one
static time_t next_sunday_from(int tm_year, int mon, int d, int h)
{
	struct tm ts;
	memset(&ts, 0, sizeof(ts));
	ts.tm_year = tm_year;
	ts.tm_mon = mon;
	ts.tm_mday = d;
	ts.tm_hour = h;
	time_t v = timegm(&ts);
	struct tm b;
	gmtime_r(&v, &b);
	return v + (time_t) ((7 - b.tm_wday) % 7) * 86400;
}

void get_new_york_summer_time_bounds(int tm_year, time_t *start, time_t *end)
{
	*start = next_sunday_from(tm_year, 2, 8, 2);	// second Sunday of March, 02:00
	*end = next_sunday_from(tm_year, 10, 1, 1);	// first Sunday of November, 01:00 standard time
}

time_t new_york_time(time_t t, struct tm *out)
{
	struct tm b;
	time_t v = t - 18000;
	gmtime_r(&v, &b);

	time_t start, end;
	get_new_york_summer_time_bounds(b.tm_year, &start, &end);
	if (start <= v && v < end) {
		v += 3600;
		gmtime_r(&v, &b);
		b.tm_isdst = 1;
	}
	if (out)
		*out = b;
	return v;
}

time_t time_new_york(struct tm ny)
{
	time_t w = timegm(&ny);
	time_t start, end;
	get_new_york_summer_time_bounds(ny.tm_year, &start, &end);
	return (start <= w && w < end) ? w + 14400 : w + 18000;
}

static struct tm tm_from_fields(int year, int month, int day, int hour, int minute, int second)
{
	struct tm ts;
	memset(&ts, 0, sizeof(ts));
	ts.tm_year = year - 1900;
	ts.tm_mon = month - 1;
	ts.tm_mday = day;
	ts.tm_hour = hour;
	ts.tm_min = minute;
	ts.tm_sec = second;
	return ts;
}

time_t parse_date_time_string(const char *s)
{
	if (s == NULL)
		return 0;
	int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
	sscanf(s, "%d-%d-%d %d%*c%d%*c%d", &year, &month, &day, &hour, &minute, &second);
	struct tm ts = tm_from_fields(year, month, day, hour, minute, second);
	return timegm(&ts);
}

double parse_date_time_string_hr(const char *s)
{
	if (s == NULL)
		return 0.;
	int year = 0, month = 0, day = 0, hour = 0, minute = 0;
	double second = 0.;
	sscanf(s, "%d-%d-%d %d%*c%d%*c%lg", &year, &month, &day, &hour, &minute, &second);
	struct tm ts = tm_from_fields(year, month, day, hour, minute, 0);
	return (double) timegm(&ts) + second;
}

// Period cut that keeps the daylight-saving field as it is
static void cut_to_period(struct tm *t, int period)
{
	switch (period) {
	case 5:
		t->tm_mon = 0;
		[[fallthrough]];
	case 4:
		t->tm_mday = 1;
		[[fallthrough]];
	case 3:
		t->tm_hour = 0;
		[[fallthrough]];
	case 2:
		t->tm_min = 0;
		[[fallthrough]];
	case 1:
		t->tm_sec = 0;
		break;
	default:
		break;
	}
}

void time_struct_minimise_elem(struct tm *t, int period)
{
	t->tm_isdst = -1;
	cut_to_period(t, period);
}

time_t time_struct_local_get_next_period(int period, struct tm t)
{
	static const time_t step[6] = {1, 61, 3601, 90001, 2851200, 31708800};
	time_t x = mktime(&t);
	if (period >= 0 && period <= 5)
		x += step[period];

	struct tm b;
	localtime_r(&x, &b);
	cut_to_period(&b, period);
	return mktime(&b);
}
