// open.h: whole files in memory.
// load_raw_file reads a whole regular file into a new block with one extra zero
// byte after the data, so a text file is at once a C string; free it with free().
// load_raw_file_dos_conv also turns every CR LF into LF as it loads.
// save_raw_file writes a block to a file, creating missing folders; with a "w"
// mode it writes a temporary file beside the target and renames it over the
// target only once everything is written, so a failed save (full disk...) leaves
// the old file as it was. It returns 1 only when every byte reached the file.
//
// fopen_regular (regular_file.h, included here) is how every reader of documents
// opens a file: it refuses folders, pipes and devices without waiting on them.
#pragma once
#include <cstddef>
#include "support/memory/buffer.h"
#include "support/fileio/regular_file.h"

#include <cstdio>

void *load_raw_file(const char *path, size_t *size);		// NULL (and *size untouched) when it can't be read
char *load_raw_file_dos_conv(const char *path, size_t *size);	// the same with CR LF turned into LF
int save_raw_file(const char *path, const char *mode, const void *data, size_t n);	// 1 when written, 0 otherwise

// The same in buffers; an unreadable file gives an empty buffer
buffer_t buf_load_raw_file(const char *path);
buffer_t buf_load_raw_file_dos_conv(const char *path);
int buf_save_raw_file(const buffer_t *b, const char *path, const char *mode);	// 1 when written
