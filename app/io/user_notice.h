// user_notice.h: the latest failure of something the user asked for, kept for
// the window to show. The command language and the file code lie below the
// shell and draw nothing: they set the notice, with the reason, and the
// shell's frame loop puts it on the status line until the user's next press
// or for USER_NOTICE_SECONDS, whichever comes first.
//
//	user_notice_set("'%s' was not found; nothing is opened", name);	// any thread
//	every frame, on the main thread, once the status line has its usual text:
//		user_notice_show(status, size, get_time_hr(), pressed);
//
// Only failures of an action the user asked for come here (a file that can't
// be opened, a console line the reader doesn't take), never the log's every
// message: each of them is printed on stderr by its own code as well.
// The text is guarded by a mutex, so the loader's thread may set it while the
// main thread shows it; what user_notice_show keeps between frames is the
// main thread's.
#pragma once
#include <cstddef>

enum { USER_NOTICE_BYTES = 1024 };	// longer notices are cut
inline constexpr double USER_NOTICE_SECONDS = 15.;	// time a notice stays up without a press

// Replaces the notice with the text made from format; any thread
void user_notice_set(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Like user_notice_set, but a notice still up (or not yet shown) is not
// replaced: the new one waits behind it and comes up when it goes away (at
// most USER_NOTICE_QUEUED wait; more are dropped). For what start-up finds
// out several at once: each one gets its time on the status line.
enum { USER_NOTICE_QUEUED = 8 };
void user_notice_add(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Notices set since the program started: a caller compares it around its
// action to know whether that action told the user already
unsigned user_notice_count();
// The latest notice's text into out (size bytes); its number (user_notice_count()
// when it was set), 0 when there is none
unsigned user_notice_get(char *out, size_t size);
void user_notice_clear();	// forgets the notice and those waiting: nothing is shown until the next one

// The frame loop's step (main thread): while the latest notice is up, it
// replaces status (size bytes) and 1 is returned. A notice is up from the
// first frame that sees it until a press (pressed non-zero in a later frame)
// or until USER_NOTICE_SECONDS after that frame (now in seconds, any clock
// that only goes forward).
int user_notice_show(char *status, size_t size, double now, int pressed);
