#include "app/io/sound_pcm.h"
#include "app/io/sound_bytes.h"
#include "support/general/wrappers.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/fileio/path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

int sound_rate_is_valid(double r)
{
	// above 0.5, since lrint rounds 0.5 to 0
	return std::isfinite(r) && r > 0.5 && r < 2147483647.;
}

float *alloc_sound_samples(size_t count, int zeroed)
{
	size_t bytes = (count ? count : 1) * sizeof(float);
	// zeroed: calloc's fresh pages are zero untouched, so the hint below still applies
	float *out = (float *) (zeroed ? calloc(bytes, 1) : malloc(bytes));
	if (out == NULL)
	{
		wrfprintf(stderr, "Out of memory for %zu samples\n", count);
		return NULL;
	}
	// Huge pages over small ones, measured for a first touch of 212 MB (ten
	// minutes of stereo) in fresh processes on a loaded 8-core machine:
	// 4 KB pages 1.0-3.3 s (each fault a trap to the hypervisor), huge pages
	// 65-170 ms with a rare stall of 0.4-2 s when the kernel compacts memory
	// for them. Prefaulting the block at once (MADV_POPULATE_WRITE) was
	// slower either way, and faulting it from several threads no steadier.
	// The hint covers every page the block touches, up to the ends of its
	// mapping: a hint over part of a mapping splits it in several, and realloc
	// can then no longer move it whole (mremap refuses a range over several
	// mappings) and copies it instead, as the document's original sound grows
	// to its block storage; the huge pages go to the aligned 2 MiB within.
	const size_t huge = (size_t) 2 << 20, page = (size_t) sysconf(_SC_PAGESIZE);
	if (bytes >= 2 * huge)
	{
		uintptr_t from = (uintptr_t) out & ~(uintptr_t) (page - 1);
		uintptr_t to = ((uintptr_t) out + bytes + page - 1) & ~(uintptr_t) (page - 1);
		madvise((void *) from, to - from, MADV_HUGEPAGE);	// a hint: refused, nothing changes
	}
	return out;
}

void decode_pcm_into(float *out, const uint8 *p, size_t count, int e, sound_pcm_kind_t kind, int big)
{
	if (kind == SOUND_PCM_FLOAT32 || kind == SOUND_PCM_FLOAT64)
	{
		for (size_t i = 0; i < count; i++, p += e)
		{
			uint64 v = 0;
			for (int b = 0; b < e; b++)
				v |= (uint64) p[big ? b : e - 1 - b] << (8 * (e - 1 - b));
			if (kind == SOUND_PCM_FLOAT32)
			{
				uint32 u = v;
				float f;
				memcpy(&f, &u, 4);
				out[i] = f;
			}
			else
			{
				double d;
				memcpy(&d, &v, 8);
				out[i] = d;
			}
		}
		return;
	}
	// Full scale reads as +-1, as a float file and the compressed formats
	// read: divided by 2^(8 e), an integer file came in 6 dB below the same
	// sound written in floats, and lossless synthesis, which re-filters these
	// samples, played and saved it 6 dB below the file
	float k = 1.f / (float) ((uint64) 1 << (8 * e - 1));
	if (kind == SOUND_PCM_INT && e == 2)	// the common case, in loops the compiler vectorises
	{
		if (big)
			for (size_t i = 0; i < count; i++)
				out[i] = (float) (int16) (p[i * 2] << 8 | p[i * 2 + 1]) * k;
		else
			for (size_t i = 0; i < count; i++)
				out[i] = (float) (int16) (p[i * 2 + 1] << 8 | p[i * 2]) * k;
		return;
	}
	for (size_t i = 0; i < count; i++, p += e)
	{
		if (kind == SOUND_PCM_UINT8)
		{
			out[i] = ((int) p[0] - 128) * k;
			continue;
		}
		uint32 v = 0;
		for (int b = 0; b < e; b++)
			v |= (uint32) p[big ? b : e - 1 - b] << (8 * (e - 1 - b));
		int32 s = (int32) (v << (32 - 8 * e)) >> (32 - 8 * e);	// sign-extend
		out[i] = (float) s * k;
	}
}

float *decode_pcm(const uint8 *p, size_t count, int e, sound_pcm_kind_t kind, int big)
{
	// every sample is written, so the block needn't be zeroed first
	float *out = alloc_sound_samples(count, 0);
	if (out)
		decode_pcm_into(out, p, count, e, kind, big);
	return out;
}

float *load_sound_file_with(const char *path, size_t *frames, int *channels, int *rate, sound_mem_decoder_t dec)
{
	*frames = 0;
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	if (data == NULL)
		return NULL;
	float *out = dec(data, size, frames, channels, rate);
	free(data);
	return out;
}

uint64 sound_fl32_data_size(const float *samples, size_t frames, int channels, int rate, const char *fname)
{
	if (samples == NULL || frames == 0 || channels < 1 || channels > 65535 || rate < 1)
		return 0;
	uint64 d = (uint64) frames * channels * 4;
	if (frames > 0xFFFFFFFFULL || d / 4 / channels != frames || d + 88 > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "%s(): %zu frames of %d channels don't fit a file with 32-bit sizes\n", fname, frames, channels);
		return 0;
	}
	return d;
}

int write_sound_fl32_file(const char *path, const uint8 *header, size_t hsize, const float *samples, size_t count, int big, const char *fname)
{
	// the shared saver: a temporary file of its own per save, flushed to the disk
	// and renamed over the old file only once all of it is written
	// unlike other saves, a sound goes only into a folder that exists already
	char *dir = remove_name_from_path(NULL, path);
	int dir_ok = dir == NULL || dir[0] == '\0' || check_dir_exists(dir);
	free(dir);
	char *tmp = NULL;
	FILE *f = dir_ok ? save_file_open(path, "wb", &tmp) : NULL;
	if (f == NULL)
	{
		wrfprintf(stderr, "%s() couldn't open file '%s' for writing.\n", fname, path);
		return -1;
	}
	int ok = fwrite(header, 1, hsize, f) == hsize;
	uint8 chunk[4096];
	for (size_t i = 0; ok && i < count; )
	{
		size_t n = count - i < 1024 ? count - i : 1024;
		for (size_t j = 0; j < n; j++)
		{
			uint32 u;
			memcpy(&u, &samples[i + j], 4);
			if (big)
				wr_be32(&chunk[j * 4], u);
			else
				wr_le32(&chunk[j * 4], u);
		}
		ok = fwrite(chunk, 4, n, f) == n;
		i += n;
	}
	if (!save_file_close(f, path, tmp, ok))
	{
		wrfprintf(stderr, "%s() couldn't write file '%s'.\n", fname, path);
		return -1;
	}
	return 0;
}
