// open.h: whole files in memory.
// load_raw_file reads a whole regular file into a new block with one extra zero
// byte after the data, so a text file is at once a C string; free it with free().
// load_raw_file_dos_conv also turns every CR LF into LF as it loads.
// save_raw_file writes a block to a file, creating missing folders; with a "w"
// mode it writes a temporary file beside the target and renames it over the
// target only once everything is written, so a failed save (full disk...) leaves
// the old file as it was. It returns 1 only when every byte reached the file.
//
// fopen_regular opens a file for reading ("rb") only when it is a regular file:
// opening a named pipe with fopen waits for a writer, a device may never end, so
// every reader of documents opens through it. *not_regular (when given) tells a
// path that exists but is something else (folder, pipe, device, socket) from one
// that can't be opened at all; neither case prints anything.
#pragma once
#include <cstddef>
#include "support/memory/buffer.h"

#include <cstdio>

FILE *fopen_regular(const char *path, int *not_regular);	// NULL unless path is a regular file that opens
void *load_raw_file(const char *path, size_t *size);		// NULL (and *size untouched) when it can't be read
char *load_raw_file_dos_conv(const char *path, size_t *size);	// the same with CR LF turned into LF
int save_raw_file(const char *path, const char *mode, const void *data, size_t n);	// 1 when written, 0 otherwise

// The same in buffers; an unreadable file gives an empty buffer
buffer_t buf_load_raw_file(const char *path);
buffer_t buf_load_raw_file_dos_conv(const char *path);
int buf_save_raw_file(const buffer_t *b, const char *path, const char *mode);	// 1 when written
