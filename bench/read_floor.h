// read_floor.h: the least work reading a sound file must do, the floor the
// benchmarks set the file readers beside.
//
//	size_t bytes = read_file_floor(path);	// 0 when the file couldn't be read
//
// The file's bytes are read from the page cache in slices as large as the WAV
// reader's into one small block that stays in the cache, and each slice's
// bytes are written twice (16-bit samples become floats: the result is twice
// the samples' bytes) into a fresh block got as the reader gets its result
// (alloc_sound_samples, with its huge-page hint), with no conversion. A plain
// fread of the whole file into a 4 KB-paged block is no floor: in a fresh
// process its page faults made it several times slower than the reader.
#pragma once
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "app/io/sound_pcm.h"

inline size_t read_file_floor(const char *path)
{
	enum { SLICE = 1 << 18 };	// the WAV reader's slice
	FILE *f = fopen(path, "rb");
	if (f == NULL)
		return 0;
	fseek(f, 0, SEEK_END);
	long end = ftell(f);
	size_t bytes = end > 0 ? (size_t) end : 0;
	rewind(f);
	unsigned char *buf = (unsigned char *) malloc(SLICE);
	unsigned char *d = (unsigned char *) alloc_sound_samples((bytes + 1) / 2, 0);
	size_t done = 0, got;
	while (buf && d && done < bytes && (got = fread(buf, 1, SLICE, f)) > 0)
	{
		if (got > bytes - done)
			got = bytes - done;
		memcpy(d + 2 * done, buf, got);
		memcpy(d + 2 * done + got, buf, got);
		done += got;
	}
	fclose(f);
	benchmark::DoNotOptimize(d);
	free(d);
	free(buf);
	return done;
}
