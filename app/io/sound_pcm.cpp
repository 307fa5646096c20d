#include "app/io/sound_pcm.h"
#include "app/io/sound_bytes.h"
#include "support/general/wrappers.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/fileio/path.h"
#include "support/general/parallel_rows.h"

#include <atomic>
#include <cerrno>
#include <climits>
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
	float *out = (float *) (zeroed ? calloc(bytes, 1) : malloc(bytes));
	if (out == NULL)
	{
		wrfprintf(stderr, "Out of memory for %zu samples\n", count);
		return NULL;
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

// The workers' slice: the bytes of a slice and, with a converter, its floats
// fit it, so both stay in the cache between the read and the conversion
enum : size_t { PCM_SLICE = 1 << 18 };

// Samples a worker's slice holds: whole frames, as few as the wider of a
// sample and its float allows; 0 when one frame is too wide
static size_t pcm_slice_samples(const pcm_source_t *src)
{
	size_t w = src->e > (int) sizeof(float) ? (size_t) src->e : sizeof(float);
	return PCM_SLICE / w / (size_t) src->ch * (size_t) src->ch;
}

int pcm_stripes_worth(const pcm_source_t *src)
{
	// the planar converter puts each channel after the whole of the previous
	// one, so its result can't be made a stripe at a time
	return src->ch > 0 && src->e > 0 && src->conv != convert_samples_f32_interleaved_to_f32_planar
		&& (uint64) src->frames * src->ch * src->e >= PCM_STRIPED_MIN && pcm_slice_samples(src) > 0
		&& parallel_thread_count() > 1;
}

// One striped read: stripe k (from 1) starts at the first frame of the result
// on or after the k-th multiple of stripe bytes of the address space past out
struct pcm_stripes_t {
	const pcm_source_t *src;	// what is read, and how
	float *out;		// the result, frames * src->out_ch floats
	size_t stripe;		// bytes of the result per stripe
	size_t skew;		// out's address modulo stripe
	std::atomic<int> failed;	// a read came short: the others stop
	uint8 *pool;		// the workers' slices, slot_size bytes each, one per thread at most
	size_t slot_size;	// a slice's bytes, then (with a converter) its floats
	size_t floats_at;	// where in a slot the floats start
	int slots;		// parallel_thread_count(): no more chunks than that run at once
	std::atomic<int> busy[64];	// 1 while a chunk works in that slot
};

static size_t stripe_first_frame(const pcm_stripes_t *j, int k)
{
	if (k == 0)
		return 0;
	size_t fb = (size_t) j->src->out_ch * sizeof(float);
	size_t at = (size_t) k * j->stripe - j->skew;	// bytes into the result
	size_t f = (at + fb - 1) / fb;
	return f < j->src->frames ? f : j->src->frames;
}

// n bytes at off; 0 when the file ends first or can't be read
static int pread_whole(int fd, uint8 *buf, size_t n, uint64 off)
{
	while (n)
	{
		ssize_t r = pread(fd, buf, n, (off_t) off);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return 0;
		buf += r;
		n -= (size_t) r;
		off += (uint64) r;
	}
	return 1;
}

static void pcm_stripes_body(void *ctx, int k0, int k1)
{
	pcm_stripes_t *j = (pcm_stripes_t *) ctx;
	const pcm_source_t *src = j->src;
	size_t f0 = stripe_first_frame(j, k0), f1 = stripe_first_frame(j, k1);
	if (f0 >= f1 || j->failed.load(std::memory_order_relaxed))
		return;
	size_t per = pcm_slice_samples(src) / src->ch;	// frames per slice
	// a free slot: there is one for each chunk that can run at once
	int slot = 0;
	while (j->busy[slot].exchange(1, std::memory_order_acquire))
		slot = (slot + 1) % j->slots;
	uint8 *buf = j->pool + (size_t) slot * j->slot_size;
	float *slice = (float *) (void *) (buf + j->floats_at);
	int ok = 1;
	size_t fsize = (size_t) src->ch * src->e;
	for (size_t f = f0; ok && f < f1; f += per)
	{
		size_t n = f1 - f < per ? f1 - f : per;
		ok = pread_whole(src->fd, buf, n * fsize, src->start + (uint64) f * fsize);
		if (ok && src->conv)
		{
			decode_pcm_into(slice, buf, n * src->ch, src->e, src->kind, src->big);
			src->conv(slice, &j->out[f * src->out_ch], n, src->ch, 0);
		}
		else if (ok)
			decode_pcm_into(&j->out[f * src->ch], buf, n * src->ch, src->e, src->kind, src->big);
		if (ok && j->failed.load(std::memory_order_relaxed))
			break;
	}
	j->busy[slot].store(0, std::memory_order_release);
	if (!ok)
		j->failed.store(1, std::memory_order_relaxed);
}

int decode_pcm_stripes(float *out, const pcm_source_t *src, size_t stripe_bytes)
{
	if (src->frames == 0)
		return 1;
	pcm_stripes_t j;
	j.src = src;
	j.out = out;
	j.stripe = stripe_bytes ? stripe_bytes : PCM_STRIPE_BYTES;
	j.skew = (uintptr_t) out % j.stripe;
	j.failed = 0;
	// the stripes that hold a byte of the result
	uint64 bytes = (uint64) src->frames * src->out_ch * sizeof(float);
	uint64 n = (bytes + j.skew + j.stripe - 1) / j.stripe;
	if (n > INT_MAX)	// stripes too small to be counted are made larger
	{
		j.stripe = (size_t) ((bytes + j.skew) / (INT_MAX / 2) + 1) * j.stripe;
		j.skew = (uintptr_t) out % j.stripe;
		n = (bytes + j.skew + j.stripe - 1) / j.stripe;
	}
	// The slices in pages of their own, mapped once and given back whole at the
	// end: a slice malloc'ed by each chunk stayed in its worker's arena once
	// freed, half a megabyte a thread for the rest of the process (its peak
	// grew so), and a mapping of each chunk's own cost its faults and unmapping
	size_t per = pcm_slice_samples(src);
	j.floats_at = (per * src->e + 63) / 64 * 64;
	j.slot_size = (j.floats_at + (src->conv ? per * sizeof(float) : 0) + 4095) / 4096 * 4096;
	j.slots = parallel_thread_count();
	for (int i = 0; i < j.slots; i++)
		j.busy[i] = 0;
	size_t pool_size = (size_t) j.slots * j.slot_size;
	void *pool = mmap(NULL, pool_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (pool == MAP_FAILED)
		return 0;
	j.pool = (uint8 *) pool;
	// a stripe is worth a thread: its reads are calls to the system, and the
	// first touch of its pages is the kernel zeroing them
	parallel_rows((int) n, (size_t) 1 << 15, pcm_stripes_body, &j);
	munmap(pool, pool_size);
	return !j.failed.load();
}

float *read_pcm_stripes(const pcm_source_t *src, int *whole)
{
	*whole = 0;
	// each worker first touches the pages it fills: nothing is zeroed before
	// unless the converter adds into them (calloc's fresh pages are zero)
	float *out = alloc_sound_samples(src->frames * src->out_ch, src->conv && sound_converter_adds(src->conv));
	if (out == NULL)
		return NULL;
	*whole = decode_pcm_stripes(out, src, 0);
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
