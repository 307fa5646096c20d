// synth_threads.cpp: block-synthesis workers, their start and stop, and the
// renderers of the whole sound for saving.
#include "app/sound/synth_threads.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/live_synthesis.h"
#include "app/spectral/lossless_synthesis.h"
#include "app/spectral/noise_synthesis.h"
#include "app/sound/sound_flags.h"
#include "support/platform/platform_linux.h"
#include "support/general/wrappers.h"
#include "support/general/time.h"
#include "support/memory/alloc.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

void (*synth_after_render_hook)(sound_state_t *s, int p) = NULL;

namespace {

enum { SUSPEND_POLL_MS = 50, NOISE_YIELD_ROWS = 100 };

// The norm is read by the audio thread while workers write it
void store_norm(sound_state_t *s, float v)
{
	s->norm.store(v, std::memory_order_relaxed);
}

// 1/peak over the per-block peaks; the peaks of blocks other workers are
// writing are read atomically
float norm_of_peaks(sound_state_t *s)
{
	float peak = 0.f;
	for (int i = 0; i < s->block_count; i++)
	{
		float v = std::atomic_ref<float>(s->block_peak[i]).load(std::memory_order_relaxed);
		if (v > peak)
			peak = v;
	}
	return peak > 0.f ? 1.f / peak : 0.f;
}

void update_norm(sound_state_t *s, float v)
{
	if (v > 1e-30f && v < 1e30f)
		store_norm(s, v);
}

// Waits while Suspend Processing (or, for the noise save, live synthesis) is
// on. 1 when stop was set meanwhile: the caller returns at once.
int wait_while_suspended(sound_state_t *s, int also_live)
{
	for (;;)
	{
		if (s->stop.load(std::memory_order_relaxed))
			return 1;
		int held = sound_flags.suspend_on.load(std::memory_order_relaxed) || (also_live && sound_flags.synthesis.load(std::memory_order_relaxed).live_on);
		if (!held)
			return 0;
		sleep_ms(SUSPEND_POLL_MS);
	}
}

// What one block needs besides the sound state: the image cut (or mask) and
// its size. Filled under the image mutex.
struct block_input_t {
	float *buf;	// h rows of block_w
	size_t as;	// floats allocated
	int w, h;
};

// Cuts block p out of the composite (or its lossless mask). 0 when there is no
// image to cut.
int cut_block(sound_state_t *s, int lossless, int p, block_input_t *in)
{
	image_state_t *img = s->img;
	if (img == NULL)
		return 0;
	ks_mutex_lock(&img->image_mutex);
	int ok = img->composite != NULL && img->w > 0 && img->h > 1;
	if (ok)
	{
		in->w = img->w;
		in->h = img->h;
		size_t need = (size_t) in->h * s->block_w;
		if (need > in->as)
		{
			free(in->buf);
			in->buf = (float *) wrmalloc(need * sizeof(float));
			in->as = need;
		}
		if (lossless)
			mask_block(img->composite, img->orig, img->orig_w, img->orig_h, in->buf, in->h, in->w, s->block_w, p);
		else
			image_block(img->composite, in->buf, in->h, in->w, s->block_w, p);
	}
	ks_mutex_unlock(&img->image_mutex);
	return ok;
}

// Samples of block p (at least block_len, malloc'd), NULL when it needs none
// (a lossless block of silent original, with skip_silent) or cannot be made.
// *bad is set when the pass should end (no band noise for this image).
float *render_block(sound_state_t *s, int lossless, int p, const block_input_t *in, int skip_silent, int *bad)
{
	int bl = s->block_len;
	if (!lossless)
	{
		const band_noise_t *bn = s->band_noise;
		if (bn == NULL || bn->h != in->h || bn->block_len != bl)
		{
			wrfprintf(stderr, "Noise synthesis has no band noise for this image of %d rows; synthesis stops\n", in->h);
			*bad = 1;
			return NULL;
		}
		return synt_noise(in->buf, s->block_w, in->h, bl, SOUND_SAMPLERATE, bn, s->pps, &s->stop, NOISE_YIELD_ROWS);
	}

	// the original samples of the block: from q on, as far as the original
	// goes, q where the block's first mask column lies at the image's rate
	int64_t q = block_start(p, block_geometry_of(s, in->w));
	int64_t have = orig_len < s->length ? orig_len : s->length;
	if (orig_snd == NULL)
		have = 0;
	int64_t avail = have - q;
	if (avail <= 0)
		return NULL;	// past the original's end: nothing to filter
	int64_t n = avail < bl ? avail : bl;
	if (skip_silent)
	{
		int any = 0;
		for (int64_t i = 0; i < n && !any; i++)
			any = orig_snd[q + i] != 0.f;
		if (!any)
			return NULL;
	}
	float base = synth_logbase(s->logbase);
	float r = lossless_row_density(in->h, s->fmin, s->fmax, base, SOUND_SAMPLERATE);
	int len;
	float *out = filter_mask_filter(orig_snd + q, (int) n, in->buf, s->block_w, bl, SOUND_SAMPLERATE, r,
		(float) in->w / s->length, s->fmin, base, &len, in->h, 0, 6, &s->stop);
	if (out == NULL)
		*bad = 1;
	return out;
}

int worker(sound_state_t *s, int lossless)
{
	int slot = s->starting_worker.load(std::memory_order_acquire);
	ks_thread_set_priority_low();
	s->worker_started.store(1, std::memory_order_release);

	block_input_t in = {};
	int i = 0;	// the pass counter of block_claim_next
	for (;;)
	{
		if (wait_while_suspended(s, 0))
			break;
		int p = block_claim_next(s, s->start_block, &i);
		if (p < 0)
			break;
		if (slot >= 0 && slot < s->worker_count)
			s->worker_block[slot].store(p, std::memory_order_relaxed);
		int bad = 0;
		float *out = NULL;
		float peak = 0.f;
		if (cut_block(s, lossless, p, &in))
			out = render_block(s, lossless, p, &in, 1, &bad);
		else
			bad = 1;
		int stopped = s->stop.load(std::memory_order_relaxed) || bad;
		// a stopped render is zeros: keep the block's earlier samples instead
		if (!stopped)
		{
			if (out)
			{
				s->blocks_written.store(1, std::memory_order_relaxed);
				peak = blit_sound(s->blocks, out, s->length, block_geometry_of(s, in.w), p);
			}
			// The peak of the sound from the blocks' own peaks rather than a
			// scan of the whole sound after every block: the same value, but a
			// scan of an hour-long sound (160 M samples) costs more than the
			// block it follows, once per block
			if (s->block_peak)
			{
				std::atomic_ref<float>(s->block_peak[p]).store(peak, std::memory_order_relaxed);
				update_norm(s, norm_of_peaks(s));
			}
			else
				update_norm(s, norm_vol(s, s->length, 1));
		}
		free(out);
		if (synth_after_render_hook)
			synth_after_render_hook(s, p);
		block_finish(s, p, stopped);
		if (slot >= 0 && slot < s->worker_count)
			s->worker_block[slot].store(-1, std::memory_order_relaxed);
		if (bad)
			break;
	}
	free(in.buf);
	return 0;
}

int save_renderer(sound_state_t *s, int lossless)
{
	block_input_t in = {};
	float peak = 0.f;
	for (int p = 0; p < s->block_count; p++)
	{
		if (!lossless && wait_while_suspended(s, 1))
			break;
		if (s->stop.load(std::memory_order_relaxed))
			break;
		int bad = 0;
		if (!cut_block(s, lossless, p, &in))
			break;
		float *out = render_block(s, lossless, p, &in, 0, &bad);
		if (bad)
			break;
		if (out && !s->stop.load(std::memory_order_relaxed))
		{
			s->blocks_written.store(1, std::memory_order_relaxed);
			float v = blit_sound(s->blocks, out, s->length, block_geometry_of(s, in.w), p);
			if (v > peak)
				peak = v;
			if (peak > 0.f)
				update_norm(s, 1.f / peak);
		}
		free(out);
	}
	free(in.buf);
	return 0;
}

void *noise_worker_body(void *arg) { return (void *) (intptr_t) synth_thread((sound_state_t *) arg); }
void *lossless_worker_body(void *arg) { return (void *) (intptr_t) synth_thread_lossless((sound_state_t *) arg); }

void alloc_worker_slots(sound_state_t *s)
{
	int n = CORE_COUNT > 0 ? CORE_COUNT : 1;
	if (s->worker_count == n && s->workers && s->worker_block)
		return;
	// never drop the handles of workers still running
	for (int i = 0; s->workers && i < s->worker_count; i++)
		if (s->workers[i])
			return;
	free(s->workers);
	free(s->worker_block);
	s->workers = (ks_thread_t *) wrcalloc(n, sizeof(ks_thread_t));
	s->worker_block = (std::atomic<int> *) wrcalloc(n, sizeof(std::atomic<int>));
	for (int i = 0; i < n; i++)
		s->worker_block[i].store(-1, std::memory_order_relaxed);
	s->worker_count = n;
}

}

int synth_thread(sound_state_t *s) { return worker(s, 0); }
int synth_thread_lossless(sound_state_t *s) { return worker(s, 1); }
int synth_thread_save(sound_state_t *s) { return save_renderer(s, 0); }
int synth_thread_lossless_save(sound_state_t *s) { return save_renderer(s, 1); }

int start_sound_threads(sound_state_t *s, int lossless, int view_x)
{
	alloc_worker_slots(s);
	for (int i = 0; i < s->worker_count; i++)
		s->worker_block[i].store(-1, std::memory_order_relaxed);
	if (s->block_count <= 0 || s->block_w <= 0 || s->block_status == NULL)
		return 0;
	// the block under the view's left edge is heard first
	int sb = (int) (view_x * 2.f / s->block_w - 0.5f);
	s->start_block = sb < 0 ? 0 : sb % s->block_count;
	int started = 0;
	for (int i = 0; i < s->worker_count; i++)
	{
		if (s->workers[i])
			continue;	// still running: end_sound_threads was not called
		s->worker_started.store(0, std::memory_order_relaxed);
		s->starting_worker.store(i, std::memory_order_release);
		if (!ks_thread_create(&s->workers[i], lossless ? lossless_worker_body : noise_worker_body, s))
		{
			wrfprintf(stderr, "Couldn't start synthesis worker %d\n", i);
			break;
		}
		// the next worker may not start before this one has read its slot
		while (!s->worker_started.load(std::memory_order_acquire))
			thread_yield();
		started++;
	}
	return started;
}

void join_sound_threads(sound_state_t *s)
{
	if (s && s->workers)
		for (int i = 0; i < s->worker_count; i++)
			ks_thread_join_and_null(&s->workers[i]);
}

static void end_workers(sound_state_t *s, int live_volume_too)
{
	if (s == NULL)
		return;
	s->stop.store(1, std::memory_order_relaxed);
	if (s->workers)
		for (int i = 0; i < s->worker_count; i++)
			ks_thread_join_and_null(&s->workers[i]);
	if (s->img && live_volume_too)
		join_live_volume_thread(s);
	if (s->worker_block)
		for (int i = 0; i < s->worker_count; i++)
			s->worker_block[i].store(-1, std::memory_order_relaxed);
	s->stop.store(0, std::memory_order_relaxed);
}

void end_sound_threads(sound_state_t *s) { end_workers(s, 1); }
void stop_sound_workers(sound_state_t *s) { end_workers(s, 0); }

int block_width_of(float pps, int h, int long_block)
{
	long long ipps = pps >= 1.f ? (pps < 1e6f ? (long long) pps : 1000000) : 0;
	long long bw;
	if (long_block)
		bw = (ipps * 120) & ~1LL;
	else
	{
		bw = (ipps * 4) & ~1LL;
		if (h > 1000)
			bw *= h / 1000 + 1;
	}
	if (bw < 24)
		bw = 24;
	if (bw > (1 << 28))
		bw = 1 << 28;
	return (int) bw;
}

int set_block_geometry(sound_state_t *s, int w, int h, int long_block)
{
	if (w < 1 || !(s->pps >= 1.f) || s->length < 1)
	{
		wrfprintf(stderr, "No synthesis blocks for %d columns at %g px/s and %d samples\n", w, s->pps, s->length);
		return 0;
	}
	int bw = block_width_of(s->pps, h, long_block);
	int count = (int) (2LL * w / bw + (w % bw != 0));
	int bl;
	if (!init_block_len(bw, &bl, SOUND_SAMPLERATE, (float) ((double) w * SOUND_SAMPLERATE / s->length)))
		return 0;
	s->block_w = bw;
	s->block_len = bl;
	if (count != s->block_count || s->block_status == NULL || s->block_peak == NULL)
	{
		free(s->block_status);
		free(s->block_peak);
		s->block_status = (std::atomic<uint8_t> *) wrcalloc(count, sizeof(std::atomic<uint8_t>));
		s->block_peak = (float *) wrcalloc(count, sizeof(float));
		s->block_count = count;
	}
	s->blocks_changed.store(1, std::memory_order_relaxed);
	return 1;
}

void clear_synth_blocks(sound_state_t *s)
{
	// Blocks no renderer wrote since they came zeroed from calloc are left
	// untouched: the restart that shows a new document zeroed its tens of
	// megabytes of fresh pages (each page's first write a fault) on the main
	// thread, before the frame that shows the document. The workers, which
	// write each block anyway, now map those pages instead.
	if (s->blocks && s->blocks_written.load(std::memory_order_relaxed))
		for (int i = 0; i < SOUND_BLOCK_TABLE; i++)
			if (s->blocks[i])
				memset(s->blocks[i], 0, SOUND_BLOCK_SIZE * sizeof(float));
	s->blocks_written.store(0, std::memory_order_relaxed);
	for (int i = 0; i < s->block_count; i++)
	{
		if (s->block_status)
			s->block_status[i].store(0, std::memory_order_relaxed);
		if (s->block_peak)
			s->block_peak[i] = 0.f;
	}
	s->blocks_changed.store(1, std::memory_order_relaxed);
}

void make_sound_struct_copy(const sound_state_t *from, sound_state_t *to, image_state_t *img)
{
	to->img = img;
	to->fmin = from->fmin;
	to->fmax = from->fmax;
	to->pps = from->pps;
	to->logbase = from->logbase;
	to->block_w = from->block_w;
	to->anal = from->anal;
	to->gain = 1.f;
	to->paused.store(1, std::memory_order_relaxed);
	ks_mutex_init(&to->claim_mutex);
	ks_mutex_init(&to->stream_mutex);
	alloc_worker_slots(to);
}

void free_synth_state(sound_state_t *s)
{
	free(s->workers);
	s->workers = NULL;
	free(s->worker_block);
	s->worker_block = NULL;
	s->worker_count = 0;
	free(s->block_status);
	s->block_status = NULL;
	free(s->block_peak);
	s->block_peak = NULL;
	s->block_count = 0;
	free_noise_array(&s->band_noise);
}

void free_sound_struct_copy(sound_state_t *s)
{
	end_sound_threads(s);
	// not free_sound_blocks: that one also zeroes the document's block count
	if (s->blocks)
		for (int i = 0; i < SOUND_BLOCK_TABLE; i++)
			free(s->blocks[i]);
	free(s->blocks);
	s->blocks = NULL;
	s->length = 0;
	free_synth_state(s);
	ks_mutex_destroy(&s->claim_mutex);
	ks_mutex_destroy(&s->stream_mutex);
}
