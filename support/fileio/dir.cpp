/*
 * Reads folders into a tree of fs_dir_t nodes, prints or exports that tree as text, and wraps a
 * few file system operations on paths. load_dir fills one node and load_dir_depth repeats it for
 * the subfolders; the printing and export functions only walk what was loaded, and free_dir
 * releases it. Nodes own their names, paths and arrays, while parent pointers refer back to the
 * enclosing node, so a loaded node must stay at its address. Symbolic links count as neither
 * folders nor files, which keeps the recursive walks from following them.
 */
#include "support/fileio/dir.h"
#include "support/fileio/path.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

enum { ENTRY_OTHER, ENTRY_DIR, ENTRY_FILE };

// What an entry is, without following links: d_type when the file system gives it, lstat otherwise
static int entry_kind(int dir_fd, const struct dirent *e)
{
	switch (e->d_type)
	{
		case DT_DIR:	return ENTRY_DIR;
		case DT_REG:	return ENTRY_FILE;
		case DT_UNKNOWN:	break;
		default:	return ENTRY_OTHER;
	}
	struct stat st;
	// Looking the name up relative to the open folder needs no joined path. An entry that can't be
	// examined counts as ENTRY_OTHER, so the listing leaves it out.
	if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return ENTRY_OTHER;
	if (S_ISDIR(st.st_mode))
		return ENTRY_DIR;
	if (S_ISREG(st.st_mode))
		return ENTRY_FILE;
	return ENTRY_OTHER;
}

// load_dir stores "." and ".." like other subfolders, so each recursive walk has to skip them with
// this test or it would loop or climb out of the tree.
static int is_dot_or_dotdot(const char *name)
{
	return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

static void free_entries(fs_dir_t *d);

// d must be zeroed or previously loaded, because its old entries are freed first. For the same
// reason path must not point into those entries. If the folder can't be opened, d ends up with no
// entries but keeps its former path.
void load_dir(const char *path, fs_dir_t *d)
{
	if (d == NULL)
		return;
	// The old entries go with everything they own: freeing only the arrays would
	// lose the names and subtrees of a folder loaded again
	free_entries(d);

	DIR *dir = path ? opendir(path) : NULL;
	if (dir == NULL)
	{
		wrfprintf(stderr, "Couldn't opendir(%s)\n", path ? path : "(null)");
		return;
	}

	char *path_copy = make_string_copy(path);	// path may be d->path itself
	free(d->path);
	d->path = path_copy;

	size_t subdir_as = 0, file_as = 0;
	struct dirent *e;
	while ((e = readdir(dir)))
	{
		int kind = entry_kind(dirfd(dir), e);
		if (kind == ENTRY_DIR)
		{
			// The capacities start at 0 to match the arrays just freed. If the block can't grow,
			// reading stops and the entries stored so far are kept.
			subdir_as = alloc_enough2((void **) &d->subdir, d->subdir_count + 1, subdir_as, sizeof(fs_dir_t), 2.);
			if (subdir_as < (size_t) d->subdir_count + 1)
				break;
			fs_dir_t *s = &d->subdir[d->subdir_count++];
			// Zeroed arrays and counts let free_entries and the walkers handle a subfolder that is
			// never loaded itself.
			memset(s, 0, sizeof(*s));
			s->name = make_string_copy(e->d_name);
			s->parent = d;
		}
		else if (kind == ENTRY_FILE)
		{
			file_as = alloc_enough2((void **) &d->file, d->file_count + 1, file_as, sizeof(fs_file_t), 2.);
			if (file_as < (size_t) d->file_count + 1)
				break;
			fs_file_t *f = &d->file[d->file_count++];
			f->name = make_string_copy(e->d_name);
			f->parent = d;
		}
	}
	closedir(dir);

	// Exact sizes at the end; a failed shrink keeps the larger block
	if (d->subdir_count == 0)
		free_null((void **) &d->subdir);
	else if (void *p = realloc(d->subdir, d->subdir_count * sizeof(fs_dir_t)))
		d->subdir = (fs_dir_t *) p;
	if (d->file_count == 0)
		free_null((void **) &d->file);
	else if (void *p = realloc(d->file, d->file_count * sizeof(fs_file_t)))
		d->file = (fs_file_t *) p;
}

// Depth 0 reads just the folder itself, and 2 reads two more levels below it. A negative depth
// never meets the zero test, so it descends to the bottom of the tree.
void load_dir_depth(const char *path, fs_dir_t *d, int depth)
{
	load_dir(path, d);
	if (d == NULL || depth == 0)
		return;
	// load_dir has finished resizing d->subdir by now, so the nodes no longer move and the parent
	// pointers set during the recursion stay valid.
	for (int i = 0; i < d->subdir_count; i++)
	{
		fs_dir_t *s = &d->subdir[i];
		if (s->name == NULL || is_dot_or_dotdot(s->name))
			continue;
		char *sub_path = append_name_to_path(NULL, d->path, s->name);
		if (sub_path == NULL)
			continue;
		// The node keeps its own copy of the path, so sub_path can be freed right after.
		load_dir_depth(sub_path, s, depth - 1);
		free(sub_path);
	}
}

// Works depth first, since the subfolder nodes live inside the array freed at the end. The name
// and path of d itself are kept, which load_dir relies on when path is d->path.
static void free_entries(fs_dir_t *d)
{
	for (int i = 0; i < d->subdir_count; i++)
	{
		free_entries(&d->subdir[i]);
		free(d->subdir[i].name);
		free(d->subdir[i].path);
	}
	for (int i = 0; i < d->file_count; i++)
		free(d->file[i].name);
	free_null((void **) &d->subdir);
	free_null((void **) &d->file);
	d->subdir_count = d->file_count = 0;
}

static void free_dir_contents(fs_dir_t *d)
{
	free_entries(d);
	free_null((void **) &d->path);
}

// Frees what the node owns but not the node, which is left empty and can be loaded again.
void free_dir(fs_dir_t *d)
{
	if (d == NULL)
		return;
	free_dir_contents(d);
	free_null((void **) &d->name);
	d->parent = NULL;
}

// Counts one level without building a tree. "." and ".." are counted as folders when the system
// lists them, so an otherwise empty folder usually gives 2. On failure it returns -1 and leaves
// *dirs and *files untouched.
int dir_count(const char *path, int *dirs, int *files)
{
	int dc = 0, fc = 0;
	DIR *dir = path ? opendir(path) : NULL;
	if (dir == NULL)
		return -1;
	struct dirent *e;
	while ((e = readdir(dir)))
	{
		int kind = entry_kind(dirfd(dir), e);
		dc += kind == ENTRY_DIR;
		fc += kind == ENTRY_FILE;
	}
	closedir(dir);
	if (dirs)
		*dirs = dc;
	if (files)
		*files = fc;
	return dc + fc;
}

void print_dir_depth(const fs_dir_t *d, int indent)
{
	char *s = sprint_dir_depth_fullarg(d, indent, NULL, NULL);
	if (s)
		wrfprintf(stdout, "%s", s);
	free(s);
}

static void sprint_dir_level(const fs_dir_t *d, int indent, char **s, size_t *alloc)
{
	for (int i = 0; i < d->subdir_count; i++)
	{
		const fs_dir_t *sub = &d->subdir[i];
		if (sub->name == NULL || is_dot_or_dotdot(sub->name))
			continue;
		// The empty string padded to width 4 * indent makes the indentation: 8 spaces at indent 2.
		sprintf_realloc(s, alloc, 1, "%*s[%s]\n", 4 * indent, "", sub->name);
		sprint_dir_level(sub, indent + 1, s, alloc);
	}
	for (int i = 0; i < d->file_count; i++)
		sprintf_realloc(s, alloc, 1, "%*s%s\n", 4 * indent, "", d->file[i].name ? d->file[i].name : "");
}

// With s NULL the text is built in a new string that the caller frees. Otherwise *s is extended
// and may move, so the caller must go on with *s or the returned pointer. A NULL d leaves *s as it
// was.
char *sprint_dir_depth_fullarg(const fs_dir_t *d, int indent, char **s, size_t *alloc)
{
	char *local_s = NULL;
	size_t local_alloc = 0;
	if (s == NULL)
		s = &local_s;
	if (alloc == NULL)
		alloc = &local_alloc;
	if (d == NULL)
		return *s;
	if (indent < 0)
		indent = 0;

	sprint_dir_level(d, indent, s, alloc);

	// Trims the block to the text and its terminator, and keeps *alloc in step so that later
	// appends know the real size.
	if (indent == 0 && *s)
	{
		size_t len = strlen(*s);
		if (char *p = (char *) realloc(*s, len + 1))
		{
			*s = p;
			*alloc = len + 1;
		}
	}
	return *s;
}

static void put_tabs(FILE *f, int tabs)
{
	for (int i = 0; i < tabs; i++)
		fputc('\t', f);
}

void export_subfiles_to_file(FILE *f, const fs_dir_t *d, int tabs, int full_path)
{
	if (f == NULL || d == NULL)
		return;
	for (int i = 0; i < d->file_count; i++)
	{
		put_tabs(f, tabs);
		if (full_path)
		{
			fputs(d->path ? d->path : "", f);
			fputc('/', f);
		}
		fputs(d->file[i].name ? d->file[i].name : "", f);
		fputc('\n', f);
	}
}

int export_subfiles_to_path_fullarg(const char *path, const fs_dir_t *d, int full_path)
{
	char *tmp;
	FILE *f = save_file_open(path, "wb", &tmp);
	if (f == NULL)
	{
		wrfprintf(stderr, "Couldn't open file %s for writing in export_subfiles_to_path_fullarg()\n", path ? path : "(null)");
		return 0;
	}
	export_subfiles_to_file(f, d, 0, full_path);
	int ok = save_file_close(f, path, tmp, 1);
	if (ok == 0)
		wrfprintf(stderr, "Writing %s failed in export_subfiles_to_path_fullarg()\n", path);
	return ok;
}

// Lists each subfolder followed by its contents, then the folder's own files. A subfolder that was
// not loaded has no path, so its recursive call returns at once and at most its name appears.
void export_whole_dir_flat_to_file(FILE *f, const fs_dir_t *d, int with_dirs, int prefix_len)
{
	if (f == NULL || d == NULL || d->path == NULL)
		return;

	size_t path_len = strlen(d->path);
	// The same prefix_len serves every level because subfolder paths extend the root's path. With
	// root "/data/a" and prefix_len 7, "/data/a/b" is cut to "/b" and then "b", giving "b/name";
	// at the root the prefix is empty, and so is the joiner.
	const char *prefix = &d->path[prefix_len < 0 ? 0 : (size_t) prefix_len > path_len ? path_len : prefix_len];
	if (prefix[0] == '/')
		prefix++;
	const char *joiner = prefix[0] ? "/" : "";

	for (int i = 0; i < d->subdir_count; i++)
	{
		const fs_dir_t *sub = &d->subdir[i];
		if (sub->name == NULL || is_dot_or_dotdot(sub->name))
			continue;
		if (with_dirs)
		{
			fputs(prefix, f);
			fputs(joiner, f);
			fputs(sub->name, f);
			fputc('\n', f);
		}
		export_whole_dir_flat_to_file(f, sub, with_dirs, prefix_len);
	}
	for (int i = 0; i < d->file_count; i++)
	{
		fputs(prefix, f);
		fputs(joiner, f);
		fputs(d->file[i].name ? d->file[i].name : "", f);
		fputc('\n', f);
	}
}

int export_whole_dir_flat_to_path(const char *path, const fs_dir_t *d, int with_dirs, int relative)
{
	// Checked before opening, so an unloaded folder doesn't touch the output file.
	if (d == NULL || d->path == NULL)
		return 0;
	char *tmp;
	FILE *f = save_file_open(path, "wb", &tmp);
	if (f == NULL)
	{
		wrfprintf(stderr, "Couldn't open file %s for writing in export_whole_dir_to_path()\n", path ? path : "(null)");
		return 0;
	}
	export_whole_dir_flat_to_file(f, d, with_dirs, relative ? (int) strlen(d->path) : 0);
	int ok = save_file_close(f, path, tmp, 1);
	if (ok == 0)
		wrfprintf(stderr, "Writing %s failed in export_whole_dir_to_path()\n", path);
	return ok;
}

int dirent_test(const char *path)
{
	fs_dir_t d = {};
	load_dir_depth(path, &d, 2);
	print_dir_depth(&d, 0);
	free_dir(&d);
	return 0;
}

int64 get_volume_free_space(const char *path)
{
	struct statvfs st;
	if (path == NULL || statvfs(path, &st) != 0)
		return -1;
	// f_bavail counts the blocks open to unprivileged users, in units of f_frsize; widening both
	// factors first keeps the product in 64 bits.
	return (int64) st.f_bavail * (int64) st.f_frsize;
}

double get_volume_free_space_gb(const char *path)
{
	int64 v = get_volume_free_space(path);
	return v < 0 ? NAN : (double) v / (double) (1LL << 30);
}

int move_file(const char *from, const char *to)
{
	if (from == NULL || to == NULL)
		return -1;
	// rename replaces an existing target file and fails when the two paths are on different file
	// systems.
	return rename(from, to);
}

// Returns 0 on success and 1 on failure, the reverse of save_raw_file's result. The whole content
// passes through memory.
int copy_file(const char *from, const char *to, int overwrite)
{
	if (from == NULL || to == NULL)
		return 1;
	struct stat st;
	// lstat also finds a link whose target is missing, so such a name counts as taken.
	if (overwrite == 0 && lstat(to, &st) == 0)
		return 1;
	size_t size = 0;
	void *data = load_raw_file(from, &size);
	if (data == NULL)
		return 1;
	int ok = save_raw_file(to, "wb", data, size);
	free(data);
	return ok ? 0 : 1;
}

int remove_file(const char *path)
{
	if (path == NULL)
		return -1;
	// remove deletes an empty folder as well as a file.
	return remove(path);
}

int remove_empty_dir(const char *path)
{
	if (path == NULL)
		return -1;
	return rmdir(path);
}

int create_symlink(const char *target, const char *link)
{
	if (target == NULL || link == NULL)
		return -1;
	// The target is stored as text without being checked; a relative one is resolved from the
	// folder holding the link.
	return symlink(target, link);
}

// Removes regular files of this one level, leaving subfolders and links. A failed removal doesn't
// stop the loop but makes the result -1.
int remove_every_file(const char *path)
{
	DIR *dir = path ? opendir(path) : NULL;
	if (dir == NULL)
		return -1;
	int r = 0;
	struct dirent *e;
	while ((e = readdir(dir)))
		if (entry_kind(dirfd(dir), e) == ENTRY_FILE)
			r |= unlinkat(dirfd(dir), e->d_name, 0);
	closedir(dir);
	return r;
}

// Works through descriptors opened without following links, so a folder swapped
// for a link while we work is not followed either; links are removed as links.
static int remove_dir_at(int parent_fd, const char *name)
{
	// O_NOFOLLOW makes the open fail when name is itself a link, so the function returns -1 with
	// the link and its target untouched.
	int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return -1;
	DIR *dir = fdopendir(fd);
	if (dir == NULL)
	{
		// After a successful fdopendir the stream owns fd and closedir closes it; only on this
		// path must it be closed by hand.
		close(fd);
		return -1;
	}

	int r = 0;
	struct dirent *e;
	while ((e = readdir(dir)))
	{
		if (is_dot_or_dotdot(e->d_name))
			continue;
		if (entry_kind(fd, e) == ENTRY_DIR)
			r |= remove_dir_at(fd, e->d_name);
		else
			r |= unlinkat(fd, e->d_name, 0);
	}
	closedir(dir);
	// The folder goes last, since it can be removed only once empty. If an entry inside couldn't
	// be deleted, this call fails too, and r stays -1.
	r |= unlinkat(parent_fd, name, AT_REMOVEDIR);
	return r;
}

int remove_dir(const char *path)
{
	if (path == NULL || path[0] == 0)
		return -1;
	// AT_FDCWD makes a relative path start from the current directory.
	return remove_dir_at(AT_FDCWD, path) ? -1 : 0;
}

void get_volumes_path() {}
void show_file_in_explorer(const char *path) { (void) path; }
void show_file_in_explorerW(const wchar_t *path) { (void) path; }
