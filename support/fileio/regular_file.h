// regular_file.h: opening a file for reading only when it is a regular file.
// Opening a named pipe with fopen waits for a writer, and a device may never end,
// so every reader of documents opens through fopen_regular instead of fopen:
//
//	int not_regular;
//	FILE *f = fopen_regular(path, &not_regular);	// "rb", or NULL
//
// *not_regular (when given) tells a path that exists but is something else
// (folder, pipe, device, socket) from one that can't be opened at all; neither
// case prints anything, so each caller says what it was trying to read.
// This is the lowest floor of file reading: whole-file loading (open.h) and the
// file tests (file_management.h) both open through it.
#pragma once
#include <cstdio>

FILE *fopen_regular(const char *path, int *not_regular);	// NULL unless path is a regular file that opens
