// prefs.h: the preference file, a small text file of settings kept in memory as
// lines and read and written by key paths such as "Audio output:Sample rate".
// Each name of a path is a line indented by its depth in tabs; a value line reads
// the name, ": ", the value and its unit:
//	Audio output
//		Sample rate: 44100 Hz
//		Volume limiter: on
//			Threshold: -6 dB
// Reading a key that isn't there writes it with the caller's default, so the file
// lists every setting the program uses. Every change is saved on a background
// thread (a temporary file renamed over the old one, so a crash mid-save never
// leaves a cut file); pref_wait_for_save() waits for the last one, and runs by
// itself at exit. A save that fails prints why (through wrfprintf, so the log has
// it too) and leaves the old file whole; pref_last_save_status() tells callers,
// after pref_wait_for_save(), whether the last save reached the disk.
// Between pref_hold_saves() and pref_release_saves() changes stay in memory and
// the release saves them once, so that a batch of reads writing their defaults
// (a first run's start-up) costs one save instead of one each.
//
//	pref_set_file_by_appdata_path(&pref_def, "Miravolantex", "config.txt");
//	double rate = pref_get_double(&pref_def, "Audio output:Sample rate", " Hz", 44100);
//
// The accessors are for one thread at a time on a given pref_file_t: they rebuild
// the line array, and a returned text points into it until the next change.
// Values holding control characters (a line feed would plant lines of its own) are
// refused with a message.
#pragma once
#include "support/general/xyz.h"
#include "support/general/threading.h"

struct pref_file_t {
	char *path;		// the file's path, an owned copy
	char **lines;		// the lines without their line ends, a line array (free_2d(lines, 1))
	int line_count;
	int saves_held;		// pref_hold_saves() calls not yet released: changes are not saved
	int save_pending;	// a change was made while saves were held
};

extern pref_file_t pref_def;		// the application's preferences ("config.txt")
extern ks_mutex_t pref_save_mutex;	// held by the save thread while it writes

// Files
pref_file_t *pref_set_file_by_path(pref_file_t *pf, const char *path);	// stores path and loads the file
pref_file_t *pref_set_file_by_appdata_path(pref_file_t *pf, const char *folder, const char *name);
void pref_file_load(pref_file_t *pf);		// an unreadable or missing file starts empty
int pref_file_save(pref_file_t *pf);		// writes now; 1 on success
void pref_file_save_thread_launch(pref_file_t *pf);	// saves a copy of the lines on a new thread
void pref_wait_for_save();			// waits for the save thread started last
void pref_hold_saves(pref_file_t *pf);		// changes from now on are kept in memory only...
void pref_release_saves(pref_file_t *pf);	// ...until the matching release, which saves once if anything changed
int pref_last_save_status();			// the last finished save, direct or background: 1 written, 0 failed (told on the console and the log), -1 none yet
void free_pref_file(pref_file_t *pf);
int pref_find_loc(pref_file_t *pf, const char *key);	// line of the key's last name, inserting missing lines; -2 when not set up

// Values
double pref_handle_double(pref_file_t *pf, const char *key, const char *unit, int set, double value);
double pref_get_double(pref_file_t *pf, const char *key, const char *unit, double default_value);
double pref_set_double(pref_file_t *pf, const char *key, const char *unit, double value);
const char *pref_handle_string(pref_file_t *pf, const char *key, const char *separator, const char *value, int set);
const char *pref_get_string(pref_file_t *pf, const char *key, const char *default_value);
const char *pref_peek_string(pref_file_t *pf, const char *key);	// the value's text, NULL when absent; nothing is written
const char *pref_set_string(pref_file_t *pf, const char *key, const char *value);
int pref_get_onoff(pref_file_t *pf, const char *key, int default_on);	// 1 "on", 0 "off", -1 anything else
const char *pref_set_onoff(pref_file_t *pf, const char *key, int on);
// Two numbers, "x<sep>y<suffix>" such as "27.5 - 20000 Hz"
xy_t pref_handle_2val(pref_file_t *pf, const char *key, const char *sep, const char *suffix, int set, double x, double y);
xy_t pref_get_2val(pref_file_t *pf, const char *key, const char *sep, const char *suffix, double x, double y);
xy_t pref_set_2val(pref_file_t *pf, const char *key, const char *sep, const char *suffix, double x, double y);
