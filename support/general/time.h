// time.h: clocks, sleeps, calendar conversions and stepping between calendar periods.
// get_time_hr() is the monotonic clock in seconds: take differences of it to time
// things (get_time_diff_hr keeps the last reading for you). get_time_ms() is the
// wall clock in milliseconds, wrapping modulo 2^32.
// New York time values are time_t numbers that hold New York wall-clock time as if
// it were UTC, so gmtime() of one gives the New York date and hour.
// Period codes: 0 second, 1 minute, 2 hour, 3 day, 4 month, 5 year.
#pragma once
#include <ctime>
#include "support/general/int_types.h"

uint32 get_time_ms();			// wall-clock milliseconds modulo 2^32
uint32 get_time_diff(uint32 *last);	// ms since *last (modulo 2^32); *last becomes now
double get_time_hr();			// monotonic seconds
double get_time_diff_hr(double *last);	// seconds since *last; *last becomes now
int sleep_ms(int ms);			// 0, or -1 when interrupted; 0 and below yield the processor once
int sleep_hr(double s);			// sleeps s seconds; nothing for s <= 0 or NaN

double convert_time_to_jd(time_t t);	// Julian day
double get_time_day_fraction(time_t t, int utc);	// time of day in days, in UTC or local time

void get_new_york_summer_time_bounds(int tm_year, time_t *start, time_t *end);	// as New York standard-time values; tm_year counts from 1900
time_t new_york_time(time_t t, struct tm *out);	// the New York time value of UTC t; out (may be NULL) gets its breakdown
time_t time_new_york(struct tm ny);		// the UTC time of a New York wall-clock breakdown

time_t parse_date_time_string(const char *s);		// "Y-M-D h:m:s" read as UTC, any one character between time fields; 0 for NULL
double parse_date_time_string_hr(const char *s);	// the same with fractional seconds

void time_struct_minimise_elem(struct tm *t, int period);	// moves t to the start of its period, daylight saving to be determined
time_t time_struct_local_get_next_period(int period, struct tm t);	// local start of the period after the one starting at t
