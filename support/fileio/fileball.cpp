// fileball.cpp: reading, extracting and writing file bundles.
#include "support/fileio/fileball.h"
#include "support/fileio/file_management.h"
#include "support/fileio/gz.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"
#include "support/memory/alloc.h"
#include "support/text/format.h"
#include "support/general/wrappers.h"

#include <cstdlib>
#include <cstring>

enum { fileball_name_max = 4095 };	// longest entry name, in bytes

// One entry found by the walk, as offsets into the data
struct fileball_walk_t {
	size_t name, name_len, data, size;
};

// Reads "fileball" and its version number; the position after it, 0 when the data isn't a bundle
static size_t fileball_read_header(const char *d, size_t len)
{
	if (d == NULL || len < 9 || memcmp(d, "fileball", 8) != 0)
		return 0;
	size_t p = 8;
	while (p < len && (d[p] == ' ' || d[p] == '\t'))
		p++;
	char num[32];
	size_t n = len - p < sizeof num - 1 ? len - p : sizeof num - 1;
	memcpy(num, &d[p], n);
	num[n] = '\0';
	char *end;
	strtod(num, &end);	// the version isn't checked, only that there is one
	if (end == num)
		return 0;
	return p + (end - num);
}

static int only_whitespace(const char *d, size_t from, size_t len)
{
	for (size_t i = from; i < len; i++)
		if (d[i] != '\n' && d[i] != '\r' && d[i] != ' ' && d[i] != '\t')
			return 0;
	return 1;
}

// The entry at *pos: 1 when found (*pos moves past it), 0 at the end of the data,
// -1 when the entry is malformed (and a message printed). Every read is bounded by
// len and each byte is looked at once, so a whole walk is linear in the data.
static int fileball_next_entry(const char *d, size_t len, size_t *pos, fileball_walk_t *e, int index)
{
	size_t p = *pos;
	if (p >= len || only_whitespace(d, p, len))
		return 0;
	if (d[p] != '\n') {
		wrfprintf(stderr, "File bundle entry %d doesn't start with a line feed\n", index);
		return -1;
	}
	p++;

	// the name: up to the next LF, at most fileball_name_max bytes, no zero byte
	size_t scan = len - p < fileball_name_max + 1 ? len - p : fileball_name_max + 1;
	const char *lf = (const char *) memchr(&d[p], '\n', scan);
	if (lf == NULL) {
		if (scan > fileball_name_max)
			wrfprintf(stderr, "File bundle entry %d has a name longer than %d bytes\n", index, fileball_name_max);
		else
			wrfprintf(stderr, "File bundle entry %d is cut short in its name\n", index);
		return -1;
	}
	e->name = p;
	e->name_len = lf - &d[p];
	if (e->name_len == 0 || memchr(&d[p], '\0', e->name_len)) {
		wrfprintf(stderr, "File bundle entry %d has an empty or invalid name\n", index);
		return -1;
	}
	p += e->name_len + 1;

	// the size: decimal digits and exactly one LF
	size_t size = 0, digits = 0;
	while (p < len && d[p] >= '0' && d[p] <= '9') {
		if (digits >= 19) {
			wrfprintf(stderr, "File bundle entry %d has an oversized size\n", index);
			return -1;
		}
		size = size * 10 + (d[p] - '0');
		digits++;
		p++;
	}
	if (digits == 0 || p >= len || d[p] != '\n') {
		wrfprintf(stderr, "File bundle entry %d has no valid size\n", index);
		return -1;
	}
	p++;
	if (size > len - p) {
		wrfprintf(stderr, "File bundle entry %d claims %zu bytes but only %zu remain\n", index, size, len - p);
		return -1;
	}
	e->data = p;
	e->size = size;
	*pos = p + size;
	return 1;
}

fileball_t fileball_extract_z_mem_to_struct(const buffer_t *z)
{
	fileball_t fb = {};
	if (z == NULL || z->buf == NULL || z->len > 0x7FFFFFFF)
		return fb;
	buffer_t b = gz_decompress_to_buffer(z->buf, z->len);
	fb.buffer = b.buf;
	size_t pos = fileball_read_header(b.buf, b.len);
	if (pos == 0)
		return fb;

	size_t as = 0;
	fileball_walk_t e;
	while (fileball_next_entry(b.buf, b.len, &pos, &e, fb.count) == 1) {
		size_t before = as;
		as = alloc_enough2((void **) &fb.entries, fb.count + 1, as, sizeof(fileball_entry_t), 2.);
		if (as == before && as < (size_t) fb.count + 1)
			break;
		fileball_entry_t *ent = &fb.entries[fb.count++];
		ent->name = &b.buf[e.name];
		ent->name[e.name_len] = '\0';	// the LF after the name
		ent->data = (uint8_t *) &b.buf[e.data];
		ent->size = e.size;
	}
	return fb;
}

fileball_entry_t *fileball_find_subfile(const fileball_t *fb, const char *name)
{
	if (fb == NULL || name == NULL)
		return NULL;
	for (int i = 0; i < fb->count; i++)
		if (strcmp(fb->entries[i].name, name) == 0)
			return &fb->entries[i];
	return NULL;
}

void free_fileball_struct(fileball_t *fb)
{
	if (fb == NULL)
		return;
	free(fb->entries);
	free(fb->buffer);
	memset(fb, 0, sizeof(*fb));
}

// Whether an entry name stays inside the folder it's extracted to: relative,
// '/' between names, no ".." (or ".") component, no backslash (a separator elsewhere)
static int fileball_name_is_safe(const char *name)
{
	if (name[0] == '\0' || name[0] == '/' || strchr(name, '\\'))
		return 0;
	for (const char *p = name; *p;) {
		size_t n = strcspn(p, "/");
		if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
			return 0;
		p += n;
		if (*p == '/')
			p++;
	}
	return 1;
}

int fileball_extract_mem_to_path(const buffer_t *data, const char *folder)
{
	if (data == NULL || data->buf == NULL || folder == NULL)
		return 0;
	size_t pos = fileball_read_header(data->buf, data->len);
	if (pos == 0) {
		wrfprintf(stderr, "Not a file bundle in fileball_extract_mem_to_path()\n");
		return 0;
	}

	int written = 0;
	fileball_walk_t e;
	char name[fileball_name_max + 1];
	for (int i = 0; fileball_next_entry(data->buf, data->len, &pos, &e, i) == 1; i++) {
		memcpy(name, &data->buf[e.name], e.name_len);
		name[e.name_len] = '\0';
		if (!fileball_name_is_safe(name)) {
			wrfprintf(stderr, "File bundle entry '%s' would be written outside '%s', skipped\n", name, folder);
			continue;
		}
		char *path = (char *) wrmalloc(strlen(folder) + e.name_len + 2);
		append_name_to_path(path, folder, name);
		if (save_raw_file(path, "wb", &data->buf[e.data], e.size))
			written++;
		free(path);
	}
	return written;
}

int fileball_extract_z_mem_to_path(const buffer_t *z, const char *folder)
{
	if (z == NULL || z->buf == NULL || z->len > 0x7FFFFFFF)
		return 0;
	buffer_t b = gz_decompress_to_buffer(z->buf, z->len);
	int written = fileball_extract_mem_to_path(&b, folder);
	free_buf(&b);
	return written;
}

int fileball_extract_z_file_to_path(const char *path, const char *folder)
{
	buffer_t z = buf_load_raw_file(path);
	int written = fileball_extract_z_mem_to_path(&z, folder);
	free_buf(&z);
	return written;
}

void fileball_add_file(buffer_t *b, const char *dir, const char *name, int prefix_len)
{
	if (b == NULL || dir == NULL || name == NULL)
		return;
	size_t dl = strlen(dir), nl = strlen(name);
	if (dl + nl + 2 > 4096) {
		wrfprintf(stderr, "Path '%s/%s' is too long for a file bundle\n", dir, name);
		return;
	}
	char path[4096];
	append_name_to_path(path, dir, name);
	size_t pl = strlen(path);
	if (prefix_len < 0 || (size_t) prefix_len >= pl)
		prefix_len = 0;
	const char *rel = &path[prefix_len];
	if (strchr(rel, '\n')) {	// would end the name early and shift every later entry
		wrfprintf(stderr, "File name '%s' holds a line feed and can't go in a file bundle\n", rel);
		return;
	}

	size_t size = 0;
	void *data = load_raw_file(path, &size);
	if (data == NULL)
		return;		// reported by load_raw_file; the listed file isn't recorded
	bufprintf(b, "\n%s\n%zu\n", rel, size);
	bufwrite(b, data, size);
	free(data);
}

void fileball_add_subfiles(buffer_t *b, const fs_dir_t *d, int prefix_len)
{
	if (d == NULL || d->path == NULL)
		return;
	for (int i = 0; i < d->subdir_count; i++) {
		const fs_dir_t *s = &d->subdir[i];
		if (s->name && (strcmp(s->name, ".") == 0 || strcmp(s->name, "..") == 0))
			continue;
		fileball_add_subfiles(b, s, prefix_len);
	}
	for (int i = 0; i < d->file_count; i++)
		fileball_add_file(b, d->path, d->file[i].name, prefix_len);
}

void fileball_add_whole_path(buffer_t *b, const char *path, int depth)
{
	if (path == NULL || path[0] == '\0')
		return;
	fs_dir_t d = {};
	load_dir_depth(path, &d, depth);
	size_t len = strlen(path);
	fileball_add_subfiles(b, &d, len + (path[len-1] == '/' ? 0 : 1));
	free_dir(&d);
}

buffer_t fileball_make_uncompressed(char **paths, int count, int depth)
{
	buffer_t b = {};
	bufprintf(&b, "fileball 1.0");
	for (int i = 0; paths && i < count; i++)
		fileball_add_whole_path(&b, paths[i], depth);
	return b;
}

void fileball_make_uncompressed_file(const char *out, char **paths, int count, int depth)
{
	buffer_t b = fileball_make_uncompressed(paths, count, depth);
	save_raw_file(out, "wb", b.buf, b.len);
	free_buf(&b);
}

buffer_t fileball_make_z(char **paths, int count, int depth)
{
	buffer_t b = fileball_make_uncompressed(paths, count, depth);
	buffer_t z = gz_compress_to_buffer(b.buf, b.len, 9);
	free_buf(&b);
	return z;
}

void fileball_make_z_file(const char *out, char **paths, int count, int depth)
{
	buffer_t z = fileball_make_z(paths, count, depth);
	save_raw_file(out, "wb", z.buf, z.len);
	free_buf(&z);
}

void fileball_make_header_file(const char *out, char **paths, int count, int depth)
{
	buffer_t z = fileball_make_z(paths, count, depth);
	char *tmp = NULL;
	FILE *f = save_file_open(out, "wb", &tmp);
	if (f == NULL) {
		wrfprintf(stderr, "File '%s' couldn't be open for writing in fileball_make_header_file()\n", out);
		free_buf(&z);
		return;
	}
	// the literal is broken every 2000 bytes, since compilers limit the length of one
	fputc('"', f);
	for (size_t i = 0; i < z.len; i++) {
		fprint_escaped_byte(f, i ? z.buf[i-1] : 0, z.buf[i]);
		if (i > 0 && i % 2000 == 0)
			fputs("\"\n\"", f);
	}
	fputs("\";", f);
	if (!save_file_close(f, out, tmp, 1))
		wrfprintf(stderr, "Writing '%s' failed in fileball_make_header_file()\n", out);
	free_buf(&z);
}
