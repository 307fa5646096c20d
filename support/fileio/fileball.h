// fileball.h: file bundles, the files of folder trees packed into one byte string.
// Format: the 12 characters "fileball 1.0", then per file one LF, its path
// relative to the packed folder ('/' between folder names), one LF, its size in
// decimal digits, one LF and exactly that many bytes. The compressed form is the
// whole bundle as one zlib stream (level 9); the header form is the compressed
// form written as C string literals, to be compiled into a program.
//
//	fileball_t fb = fileball_extract_z_mem_to_struct(&z);
//	fileball_entry_t *e = fileball_find_subfile(&fb, "index.txt");
//	... e->data, e->size ...
//	free_fileball_struct(&fb);
//
// Readers trust nothing in a bundle: every name and size is checked against the
// data, and the extractor to disk refuses names that would leave its folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include "support/memory/buffer.h"
#include "support/fileio/dir.h"

struct fileball_entry_t {
	char *name;		// points into the bundle's buffer, zero-terminated in place
	uint8_t *data;		// points into the bundle's buffer
	size_t size;
};

struct fileball_t {
	int count;
	fileball_entry_t *entries;	// in the order of the data
	char *buffer;			// the inflated bundle, owned
};

// Reading
fileball_t fileball_extract_z_mem_to_struct(const buffer_t *z);	// no entries when z isn't a bundle
fileball_entry_t *fileball_find_subfile(const fileball_t *fb, const char *name);	// first exact match or NULL
void free_fileball_struct(fileball_t *fb);
// Writes every entry of an uncompressed bundle to folder/name, creating folders; returns the number written
int fileball_extract_mem_to_path(const buffer_t *data, const char *folder);
int fileball_extract_z_mem_to_path(const buffer_t *z, const char *folder);
int fileball_extract_z_file_to_path(const char *path, const char *folder);

// Writing; paths holds count folders, depth as for load_dir_depth (negative: whole trees)
buffer_t fileball_make_uncompressed(char **paths, int count, int depth);
void fileball_make_uncompressed_file(const char *out, char **paths, int count, int depth);
buffer_t fileball_make_z(char **paths, int count, int depth);
void fileball_make_z_file(const char *out, char **paths, int count, int depth);
void fileball_make_header_file(const char *out, char **paths, int count, int depth);	// the compressed bundle as C literals
void fileball_add_whole_path(buffer_t *b, const char *path, int depth);	// the entries of one folder tree
void fileball_add_subfiles(buffer_t *b, const fs_dir_t *d, int prefix_len);	// a loaded folder, deepest folders first
void fileball_add_file(buffer_t *b, const char *dir, const char *name, int prefix_len);	// one entry, named from byte prefix_len of dir/name
