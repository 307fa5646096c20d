// user_notice.cpp: see user_notice.h
#include "app/io/user_notice.h"
#include "support/general/threading.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>

// Written by any thread that tells the user, read by the main thread: under lock
static ks_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char notice[USER_NOTICE_BYTES];
static unsigned notice_number;	// 0 while there is no notice
static std::atomic<unsigned> notice_count{0};

// What the frame loop shows, main thread only
static struct {
	unsigned number;	// the notice last seen
	double since;		// when it was first seen
	int up;			// still shown
} shown;

void user_notice_set(const char *format, ...)
{
	char text[USER_NOTICE_BYTES];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof text, format, args);
	va_end(args);
	ks_mutex_lock(&lock);
	snprintf(notice, sizeof notice, "%s", text);
	notice_number = notice_count.fetch_add(1) + 1;
	ks_mutex_unlock(&lock);
}

unsigned user_notice_count()
{
	return notice_count.load();
}

unsigned user_notice_get(char *out, size_t size)
{
	ks_mutex_lock(&lock);
	unsigned n = notice_number;
	if (out && size)
		snprintf(out, size, "%s", n ? notice : "");
	ks_mutex_unlock(&lock);
	return n;
}

void user_notice_clear()
{
	ks_mutex_lock(&lock);
	notice[0] = 0;
	notice_number = 0;
	ks_mutex_unlock(&lock);
}

int user_notice_show(char *status, size_t size, double now, int pressed)
{
	char text[USER_NOTICE_BYTES];
	unsigned n = user_notice_get(text, sizeof text);
	if (n == 0)
	{
		shown.up = 0;
		return 0;
	}
	// the press that asked for the action comes in the frame the notice
	// appears, or before it: only a later one puts it away
	if (n != shown.number)
	{
		shown.number = n;
		shown.since = now;
		shown.up = 1;
	}
	else if (pressed || now - shown.since >= USER_NOTICE_SECONDS)
		shown.up = 0;
	if (!shown.up || status == NULL || size == 0)
		return 0;
	snprintf(status, size, "%s", text);
	return 1;
}
