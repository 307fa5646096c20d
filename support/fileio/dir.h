// dir.h: folder listings loaded into a tree, printing and exporting them, free
// space, and moving, copying and removing files and folders.
//
//	fs_dir_t d = {0};
//	load_dir_depth("some/folder", &d, -1);	// the whole tree
//	... d.subdir[i], d.file[i] ...
//	free_dir(&d);
//
// A listing keeps the entries in the order the system gives them, "." and ".."
// included among the subfolders; only folders and regular files are kept, so
// symbolic links are never listed and never followed. remove_dir() removes a
// link inside the tree as a link and leaves what it points to alone.
#pragma once
#include <cstdio>
#include "support/general/int_types.h"

struct fs_dir_t;

struct fs_file_t {
	char *name;
	fs_dir_t *parent;
};

struct fs_dir_t {
	char *name;		// the folder's own name (NULL for the top folder)
	char *path;		// the path it was loaded from (owned); NULL until loaded
	int subdir_count;	// "." and ".." included
	int file_count;
	fs_dir_t *subdir;
	fs_dir_t *parent;	// NULL for the top
	fs_file_t *file;
};

void load_dir(const char *path, fs_dir_t *d);			// one level
void load_dir_depth(const char *path, fs_dir_t *d, int depth);	// depth levels below; a negative depth loads everything
void free_dir(fs_dir_t *d);
int dir_count(const char *path, int *dirs, int *files);		// entries ("." and ".." among the folders); -1 when it can't be listed
void print_dir_depth(const fs_dir_t *d, int indent);		// to standard output, folders as "[name]"
char *sprint_dir_depth_fullarg(const fs_dir_t *d, int indent, char **s, size_t *alloc);	// the same text appended to a growing string
void export_subfiles_to_file(FILE *f, const fs_dir_t *d, int tabs, int full_path);	// one line per file of d itself
int export_subfiles_to_path_fullarg(const char *path, const fs_dir_t *d, int full_path);	// 1 when written
void export_whole_dir_flat_to_file(FILE *f, const fs_dir_t *d, int with_dirs, int prefix_len);	// one path per line, the whole tree
int export_whole_dir_flat_to_path(const char *path, const fs_dir_t *d, int with_dirs, int relative);	// 1 when written
int dirent_test(const char *path);				// loads two levels, prints them; 0

int64 get_volume_free_space(const char *path);		// bytes available to the user; -1 when unknown
double get_volume_free_space_gb(const char *path);	// in GiB; NaN when unknown

int move_file(const char *from, const char *to);	// rename(); 0 on success
int copy_file(const char *from, const char *to, int overwrite);	// 0 when copied, 1 otherwise
int remove_file(const char *path);			// 0 on success
int remove_empty_dir(const char *path);			// 0 on success
int create_symlink(const char *target, const char *link);	// 0 on success
int remove_every_file(const char *path);		// the regular files directly in the folder; 0 when all went
int remove_dir(const char *path);			// the folder and everything in it; 0 when all went

// No file manager integration here: these do nothing
void get_volumes_path();
void show_file_in_explorer(const char *path);
void show_file_in_explorerW(const wchar_t *path);
