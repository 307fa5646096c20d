// user_notice.cpp: see user_notice.h
#include "app/io/user_notice.h"
#include "support/general/threading.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Written by any thread that tells the user, read by the main thread: under lock
static ks_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char notice[USER_NOTICE_BYTES];
static unsigned notice_number;	// 0 while there is no notice
static std::atomic<unsigned> notice_count{0};
static char queued[USER_NOTICE_QUEUED][USER_NOTICE_BYTES];	// user_notice_add's, oldest first, waiting behind notice
static int queued_count;
static int notice_done;	// 1 once the frame loop put the current notice away (under lock)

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
	notice_done = 0;
	ks_mutex_unlock(&lock);
}

void user_notice_add(const char *format, ...)
{
	char text[USER_NOTICE_BYTES];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof text, format, args);
	va_end(args);
	ks_mutex_lock(&lock);
	if (notice_number == 0 || notice_done)
	{
		snprintf(notice, sizeof notice, "%s", text);
		notice_number = notice_count.fetch_add(1) + 1;
		notice_done = 0;
	}
	else if (queued_count < USER_NOTICE_QUEUED)
		snprintf(queued[queued_count++], USER_NOTICE_BYTES, "%s", text);
	ks_mutex_unlock(&lock);
}

// The current notice was put away: the next one waiting takes its place. 1 when there was one
static int next_queued()
{
	int moved = 0;
	ks_mutex_lock(&lock);
	notice_done = 1;
	if (queued_count > 0)
	{
		snprintf(notice, sizeof notice, "%s", queued[0]);
		for (int i = 1; i < queued_count; i++)
			memcpy(queued[i - 1], queued[i], USER_NOTICE_BYTES);
		queued_count--;
		notice_number = notice_count.fetch_add(1) + 1;
		notice_done = 0;
		moved = 1;
	}
	ks_mutex_unlock(&lock);
	return moved;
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
	queued_count = 0;
	notice_done = 0;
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
	else if (shown.up && (pressed || now - shown.since >= USER_NOTICE_SECONDS))
	{
		shown.up = 0;
		// the next one waiting comes up in this frame, for its own time
		if (next_queued())
			return user_notice_show(status, size, now, 0);
	}
	if (!shown.up || status == NULL || size == 0)
		return 0;
	snprintf(status, size, "%s", text);
	return 1;
}
