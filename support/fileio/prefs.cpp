// prefs.cpp: the preference file: key search and insertion, typed values and the
// background saver.
#include "support/fileio/prefs.h"
#include "support/fileio/file_management.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

pref_file_t pref_def = {};
ks_mutex_t pref_save_mutex;

enum { pref_max_depth = 32 };

// A key path split at its ':' into names (pointers into the key and lengths)
struct pref_key_t {
	const char *name[pref_max_depth];
	size_t len[pref_max_depth];
	int count;
};

static int has_control_char(const char *s)
{
	for (; s && *s; s++)
		if ((unsigned char) *s < 32 || *s == 127)
			return 1;
	return 0;
}

// 0 for a key that can't be a path of lines (empty names, control characters, too deep)
static int split_key(const char *key, pref_key_t *k)
{
	k->count = 0;
	if (key == NULL || has_control_char(key))
		return 0;
	for (const char *p = key;;) {
		const char *end = strchr(p, ':');
		size_t len = end ? (size_t) (end - p) : strlen(p);
		if (len == 0 || k->count >= pref_max_depth)
			return 0;
		k->name[k->count] = p;
		k->len[k->count] = len;
		k->count++;
		if (end == NULL)
			return 1;
		p = end + 1;
	}
}

static int line_depth(const char *line)
{
	int d = 0;
	while (line[d] == '\t')
		d++;
	return d;
}

// Whether line holds name number d of the key. The name must be followed by the
// end of the line or ':' (a value or a value line with settings below it), or by
// the caller's own separator for the key's last name, so that a key never takes
// the line of a sibling whose name merely begins with it ("X" vs "X cursor rate").
static int line_matches(const char *line, const pref_key_t *k, int d, const char *sep)
{
	for (int i = 0; i < d; i++)
		if (line[i] != '\t')
			return 0;
	line += d;
	if (strncmp(line, k->name[d], k->len[d]) != 0)
		return 0;
	const char *after = &line[k->len[d]];
	if (after[0] == '\0' || after[0] == ':')
		return 1;
	return d == k->count - 1 && sep && sep[0] && strncmp(after, sep, strlen(sep)) == 0;
}

// d tabs and name number d, a new string
static char *make_pattern(const pref_key_t *k, int d)
{
	char *p = (char *) wrcalloc(d + k->len[d] + 1, 1);
	memset(p, '\t', d);
	memcpy(&p[d], k->name[d], k->len[d]);
	return p;
}

static void insert_line(pref_file_t *pf, const char *text, int at)
{
	char *copy = make_string_copy(text);
	pf->lines = string_array_insert_line(pf->lines, &pf->line_count, copy, at);
	free(copy);
	if (pf->lines == NULL)	// nothing written at all can't happen after an insertion, but keep the record valid
		pf->lines = arrayise_text((char *) wrcalloc(1, 1), &pf->line_count);
}

// Set while a key is only looked at (pref_peek_string): nothing is inserted
static int peeking;

// Searches name number d among lines start .. end-1, inserting what is missing
// (-1 instead while peeking)
static int pref_find_loc_depth(pref_file_t *pf, const pref_key_t *k, const char *sep, int d, int start, int end)
{
	if (d >= k->count)
		return -1;

	for (int a = start; a < end; a++) {
		if (!line_matches(pf->lines[a], k, d, sep))
			continue;
		int b = a + 1;
		while (b < end && line_depth(pf->lines[b]) > d)
			b++;
		int r = pref_find_loc_depth(pf, k, sep, d + 1, a + 1, b);
		return r == -1 ? a : r == -3 ? -3 : r;
	}
	if (peeking)
		return -3;

	int e = end;
	if (d == 0 && pf->line_count > 0)
		insert_line(pf, "", e++);	// a new top-level section follows a blank line
	char *pattern = make_pattern(k, d);
	insert_line(pf, pattern, e);
	free(pattern);
	int r = pref_find_loc_depth(pf, k, sep, d + 1, e + 1, e + 1);
	return r == -1 ? e : r;
}

static int find_loc_sep(pref_file_t *pf, const char *key, const char *sep, pref_key_t *k)
{
	if (pf == NULL || pf->path == NULL || pf->lines == NULL) {
		wrfprintf(stderr, "Pref file not initialised in pref_find_loc()\n");
		return -2;
	}
	if (!split_key(key, k)) {
		wrfprintf(stderr, "Invalid preference key '%s' in pref_find_loc()\n", key ? key : "(null)");
		return -2;
	}
	return pref_find_loc_depth(pf, k, sep, 0, 0, pf->line_count);
}

int pref_find_loc(pref_file_t *pf, const char *key)
{
	pref_key_t k;
	return find_loc_sep(pf, key, NULL, &k);
}

pref_file_t *pref_set_file_by_path(pref_file_t *pf, const char *path)
{
	if (pf == NULL || path == NULL)
		return pf;
	free(pf->path);
	pf->path = make_string_copy(path);
	pref_file_load(pf);
	return pf;
}

pref_file_t *pref_set_file_by_appdata_path(pref_file_t *pf, const char *folder, const char *name)
{
	char *path = make_appdata_path(folder, name, 1);
	if (path == NULL) {
		wrfprintf(stderr, "No application data folder for the preference file '%s'\n", name ? name : "");
		return pf;
	}
	pref_set_file_by_path(pf, path);
	free(path);
	return pf;
}

void pref_file_load(pref_file_t *pf)
{
	if (pf == NULL)
		return;
	free_2d((void **) pf->lines, 1);
	pf->lines = NULL;
	pf->line_count = 0;

	char *text = NULL;
	if (pf->path && check_file_is_readable(pf->path))
		text = load_raw_file_dos_conv(pf->path, NULL);
	if (text == NULL)
		text = (char *) wrcalloc(1, 1);
	pf->lines = arrayise_text(text, &pf->line_count);
}

// The whole file as one text, each line followed by LF
static char *join_lines(char **lines, int count)
{
	size_t size = 1;
	for (int i = 0; i < count; i++)
		size += strlen(lines[i]) + 1;
	char *text = (char *) wrmalloc(size), *p = text;
	for (int i = 0; i < count; i++) {
		size_t n = strlen(lines[i]);
		memcpy(p, lines[i], n);
		p[n] = '\n';
		p += n + 1;
	}
	*p = '\0';
	return text;
}

// The result of the last save that ran, for pref_last_save_status; -1 before any.
// Written by the saving thread (the caller's or the save thread), read by any.
static std::atomic<int> last_save_status{-1};

// A failed save names the file; the lines in memory stay and the next change tries again
static int note_save_result(const char *path, int ok)
{
	if (!ok)
		wrfprintf(stderr, "The preferences could not be saved to '%s'; the file is left as it was\n", path);
	last_save_status = ok ? 1 : 0;
	return ok;
}

int pref_last_save_status()
{
	return last_save_status;
}

int pref_file_save(pref_file_t *pf)
{
	if (pf == NULL || pf->path == NULL || pf->lines == NULL)
		return 0;
	// written to a temporary file and renamed over the old one
	return note_save_result(pf->path, save_string_array_to_file(pf->path, "wb", pf->lines, pf->line_count));
}

struct pref_save_job_t {
	char *path, *text;
};

static void *pref_file_save_thread(void *arg)
{
	pref_save_job_t *job = (pref_save_job_t *) arg;
	ks_mutex_lock(&pref_save_mutex);
	intptr_t ret = note_save_result(job->path, save_string_to_file(job->path, "wb", job->text));
	free(job->path);
	free(job->text);
	free(job);
	ks_mutex_unlock(&pref_save_mutex);
	return (void *) ret;
}

// The last save thread; launches and waits may come from different threads
static ks_thread_t save_thread_handle = 0;
static std::mutex save_launch_mutex;

void pref_wait_for_save()
{
	std::lock_guard<std::mutex> lock(save_launch_mutex);
	ks_thread_join_and_null(&save_thread_handle);
}

void pref_file_save_thread_launch(pref_file_t *pf)
{
	if (pf == NULL || pf->path == NULL || pf->lines == NULL)
		return;
	pref_save_job_t *job = (pref_save_job_t *) wrcalloc(1, sizeof(pref_save_job_t));
	job->path = make_string_copy(pf->path);
	job->text = join_lines(pf->lines, pf->line_count);

	static std::once_flag once;
	std::call_once(once, [] {
		ks_mutex_init(&pref_save_mutex);
		// quitting right after a change must not lose it
		atexit(pref_wait_for_save);
	});

	std::lock_guard<std::mutex> lock(save_launch_mutex);
	// one save at a time, in the order of the changes
	ks_thread_join_and_null(&save_thread_handle);
	if (ks_thread_create(&save_thread_handle, pref_file_save_thread, job) == 0) {
		wrfprintf(stderr, "The preference file '%s' couldn't be saved: no thread\n", pf->path);
		free(job->path);
		free(job->text);
		free(job);
		save_thread_handle = 0;
	}
}

void pref_hold_saves(pref_file_t *pf)
{
	if (pf)
		pf->saves_held++;
}

void pref_release_saves(pref_file_t *pf)
{
	if (pf == NULL || pf->saves_held <= 0)
		return;
	if (--pf->saves_held == 0 && pf->save_pending)
	{
		pf->save_pending = 0;
		pref_file_save_thread_launch(pf);
	}
}

// A change's save, or its note for the release of held saves
static void save_after_change(pref_file_t *pf)
{
	if (pf->saves_held > 0)
		pf->save_pending = 1;
	else
		pref_file_save_thread_launch(pf);
}

void free_pref_file(pref_file_t *pf)
{
	if (pf == NULL)
		return;
	free(pf->path);
	free_2d((void **) pf->lines, 1);
	memset(pf, 0, sizeof(*pf));
}

// Replaces line index with pattern + sep + value and starts a save; the value's text in the new line
static const char *replace_value(pref_file_t *pf, int index, const char *pattern, const char *sep, const char *value)
{
	size_t np = strlen(pattern), ns = strlen(sep);
	char *line = (char *) wrmalloc(np + ns + strlen(value) + 1);
	strcpy(line, pattern);
	strcpy(&line[np], sep);
	strcpy(&line[np + ns], value);
	pf->lines = string_array_replace_line(pf->lines, &pf->line_count, line, index);
	free(line);
	if (pf->lines == NULL || index >= pf->line_count)
		return NULL;
	save_after_change(pf);
	return &pf->lines[index][np + ns];
}

// The text after the matched name in the key's line
static const char *text_after_name(pref_file_t *pf, int index, const pref_key_t *k)
{
	return &pf->lines[index][k->count - 1 + k->len[k->count - 1]];
}

static char *last_name_pattern(const pref_key_t *k)
{
	return make_pattern(k, k->count - 1);
}

double pref_handle_double(pref_file_t *pf, const char *key, const char *unit, int set, double value)
{
	pref_key_t k;
	int index = find_loc_sep(pf, key, ": ", &k);
	if (index < 0)
		return NAN;
	if (unit == NULL)
		unit = "";
	if (has_control_char(unit)) {
		wrfprintf(stderr, "The unit of preference '%s' holds a control character\n", key);
		return NAN;
	}

	double stored;
	int have = sscanf(text_after_name(pf, index, &k), ": %lg", &stored) == 1;
	if (have && (stored == value || (std::isnan(stored) && std::isnan(value))))
		return stored;	// nothing changes, nothing is written
	if (set || !have) {
		char text[64 + 256];
		snprintf(text, sizeof text, "%g%.256s", value, unit);
		char *pattern = last_name_pattern(&k);
		replace_value(pf, index, pattern, ": ", text);
		free(pattern);
		return value;
	}
	return stored;
}

double pref_get_double(pref_file_t *pf, const char *key, const char *unit, double default_value)
{
	return pref_handle_double(pf, key, unit, 0, default_value);
}

double pref_set_double(pref_file_t *pf, const char *key, const char *unit, double value)
{
	return pref_handle_double(pf, key, unit, 1, value);
}

const char *pref_handle_string(pref_file_t *pf, const char *key, const char *separator, const char *value, int set)
{
	if (separator == NULL)
		separator = ": ";
	if (has_control_char(value) || has_control_char(separator)) {
		// a line feed in a value would become lines, and keys, of their own
		wrfprintf(stderr, "The value for preference '%s' holds a control character and isn't stored\n", key ? key : "(null)");
		set = 0;
		value = NULL;
	}
	pref_key_t k;
	int index = find_loc_sep(pf, key, separator, &k);
	if (index < 0)
		return NULL;

	const char *after = text_after_name(pf, index, &k);
	size_t ns = strlen(separator);
	if (strncmp(after, separator, ns) == 0) {
		const char *stored = &after[ns];
		if (value == NULL || set == 0 || strcmp(stored, value) == 0)
			return stored;
	}
	if (value == NULL)
		return NULL;	// nothing stored and nothing to store
	char *pattern = last_name_pattern(&k);
	const char *ret = replace_value(pf, index, pattern, separator, value);
	free(pattern);
	return ret;
}

const char *pref_peek_string(pref_file_t *pf, const char *key)
{
	pref_key_t k;
	if (pf == NULL || pf->path == NULL || pf->lines == NULL || !split_key(key, &k))
		return NULL;
	peeking = 1;
	int index = pref_find_loc_depth(pf, &k, ": ", 0, 0, pf->line_count);
	peeking = 0;
	if (index < 0)
		return NULL;
	const char *after = text_after_name(pf, index, &k);
	return strncmp(after, ": ", 2) == 0 ? &after[2] : NULL;
}

const char *pref_get_string(pref_file_t *pf, const char *key, const char *default_value)
{
	return pref_handle_string(pf, key, ": ", default_value, 0);
}

const char *pref_set_string(pref_file_t *pf, const char *key, const char *value)
{
	return pref_handle_string(pf, key, ": ", value, 1);
}

int pref_get_onoff(pref_file_t *pf, const char *key, int default_on)
{
	const char *s = pref_handle_string(pf, key, ": ", default_on ? "on" : "off", 0);
	if (s == NULL)
		return -1;
	if (strcmp(s, "on") == 0)
		return 1;
	if (strcmp(s, "off") == 0)
		return 0;
	return -1;
}

const char *pref_set_onoff(pref_file_t *pf, const char *key, int on)
{
	return pref_handle_string(pf, key, ": ", on ? "on" : "off", 1);
}

xy_t pref_handle_2val(pref_file_t *pf, const char *key, const char *sep, const char *suffix, int set, double x, double y)
{
	xy_t nan2 = {NAN, NAN};
	if (sep == NULL || sep[0] == '\0')
		return nan2;
	if (suffix == NULL)
		suffix = "";
	size_t size = snprintf(NULL, 0, "%g%s%g%s", x, sep, y, suffix) + 1;
	char *text = (char *) wrmalloc(size);
	snprintf(text, size, "%g%s%g%s", x, sep, y, suffix);
	const char *s = pref_handle_string(pf, key, ": ", text, set);
	free(text);
	if (set || s == NULL)
		return nan2;

	size_t n = strlen(s) + 1;
	char *field = (char *) wrmalloc(n);
	xy_t v = nan2;
	if (string_get_field(s, sep, 0, field, n))
		v.x = strtod(field, NULL);
	if (string_get_field(s, sep, 1, field, n))
		v.y = strtod(field, NULL);
	free(field);
	return v;
}

xy_t pref_get_2val(pref_file_t *pf, const char *key, const char *sep, const char *suffix, double x, double y)
{
	return pref_handle_2val(pf, key, sep, suffix, 0, x, y);
}

xy_t pref_set_2val(pref_file_t *pf, const char *key, const char *sep, const char *suffix, double x, double y)
{
	return pref_handle_2val(pf, key, sep, suffix, 1, x, y);
}
