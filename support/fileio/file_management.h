// file_management.h: opening files with their folders created on demand,
// measuring and testing files, saving texts and line arrays safely, and big- and
// little-endian integers on streams.
//
// Saving: save_file_open gives a stream to write a file through. With a "w" mode
// the stream is a new temporary file, ".miravolantex.<pid>.<counter>.tmp", in the
// target's folder (its folders created); save_file_close then checks that every
// write, the flush to the disk and the close succeeded and renames the temporary
// file over the target. Any failure removes the temporary file, prints one line
// saying what failed and returns 0, and the old file stays whole. A "w" save never
// writes the target in place: when no temporary file can be made (a folder we may
// not write in, no free inode) save_file_open prints why and returns NULL. Only
// other modes ("a", "r+") and targets that are not regular files (devices) are
// written in place. Each save first removes the temporary files that saves of
// processes no longer running left in that folder (a save killed midway), and
// keeps a note of its folder while it runs (save_temp_notes_in). A
// symbolic link at the target is followed: the file it points to is replaced, the
// link stays.
//
//	char *tmp;
//	FILE *f = save_file_open(path, "wb", &tmp);
//	if (f) ok = save_file_close(f, path, tmp, fwrite(data, 1, n, f) == n);
//
// Stream readers give 0 for the bytes past the end of the stream.
#pragma once
#include <cstdio>
#include <cstddef>
#include "support/general/int_types.h"

FILE *fopen_mkdirs(const char *path, const char *mode);	// fopen, creating the missing folders of path on failure
int create_dirs_for_file(const char *path);		// creates the folder part of path; 0 when it exists afterwards
int64 get_file_size(const char *path);			// 0 and a message when it can't be opened
int check_file_is_readable(const char *path);		// 1 when path is a regular file (no folder, pipe, device) that opens for reading
int check_dir_exists(const char *path);			// 1 when path is a folder that can be listed

FILE *save_file_open(const char *path, const char *mode, char **tmp_path);	// *tmp_path is for save_file_close
int save_file_close(FILE *f, const char *path, char *tmp_path, int ok);	// 1 when everything was written; frees tmp_path
// Removes from folder ("" or NULL for the working folder) the temporary files
// of saves (".miravolantex.<pid>.<n>.tmp") whose process is no longer alive:
// what a save killed midway left. Regular files of that name only. The notes
// there of such saves in other folders (see save_temp_notes_in) lead to those
// folders, cleaned the same way, and go. The number of files removed.
int remove_stale_save_temps(const char *folder);
// From now on each save into another folder than this one (the program's data
// folder) keeps, while it runs, a note there of the folder it writes its
// temporary file in: a save killed midway is cleaned up at the next start,
// by remove_stale_save_temps of this folder, not only at the next save into
// its folder. Called once at start-up, before any save; NULL or "" stops it.
void save_temp_notes_in(const char *folder);
int save_string_to_file(const char *path, const char *mode, const char *text);	// 1 when written
int save_string_array_to_file(const char *path, const char *mode, char **lines, int count);	// each line then "\n"

// Integers on streams, most significant byte first (BE) or least first (LE)
uint16 fread_BE16(FILE *f);
uint32 fread_BE32(FILE *f);
uint64 fread_BE64(FILE *f);
uint64 fread_LE64(FILE *f);
size_t fwrite_BE16(FILE *f, int v);	// the count of the last byte write (1 when written)
size_t fwrite_BE32(FILE *f, int v);
size_t fwrite_BE64(FILE *f, uint64 v);
size_t fwrite_LE64(FILE *f, uint64 v);	// 1 when the 8 bytes were written
