// gamma_jobs.cpp: gamma and intensity of the current layer, live through a job thread.
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/painting.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/general/parallel_rows.h"
#include "support/general/time.h"
#include "support/memory/alloc.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A pass over the layer's pixels, in bands of rows on the cores (parallel_rows):
// the rows of a long document take a core's whole share of a second or more,
// all the while holding image_mutex, which the view's redraw waits for
struct layer_pass_t {
	const float *a;		// the source pixels, w per row
	float *b;		// the destination pixels (may be a)
	size_t w;		// pixels per row
	float value;		// the power or the factor
	int power;		// 1 for powf(a, value), 0 for a x value
};

static void layer_pass_rows(void *ctx, int y0, int y1)
{
	const layer_pass_t *p = (const layer_pass_t *) ctx;
	const size_t i0 = (size_t) y0 * p->w, i1 = (size_t) y1 * p->w;
	if (p->power)
		for (size_t i = i0; i < i1; i++)
			p->b[i] = powf(p->a[i], p->value);
	else
		for (size_t i = i0; i < i1; i++)
			p->b[i] = p->a[i] * p->value;
}

static void note_pass(image_state_t *img);

// Before a pass that writes every pixel of dst from another block: a sealed
// dst (an opened layer's, or one sealed after a pass) becomes a memory file
// of its own, its pages new and none copied, since written where it is each
// page would first be copied from the file one fault at a time (seconds for
// an hour-long sound). Sealed again once written (layer_seal_pages), it gives
// views again. The caller holds image_mutex.
static void before_whole_write(float **src, float **dst, size_t n)
{
	if (n > 0 && src[0] != dst[0])
		fresh_2d_contig_shared((void **) dst);
}

void gamma_layer(image_state_t *img, float **src, float **dst, float power)
{
	if (img == NULL || src == NULL || dst == NULL)
		return;
	size_t n = (size_t) img->w * img->h;
	ks_mutex_lock(&img->image_mutex);
	before_whole_write(src, dst, n);
	const float *a = src[0];
	float *b = dst[0];
	// x^1 copied rather than computed, so a drag back to where it began gives the
	// layer back to the bit whatever the maths library does
	if (power == 1.f)
	{
		if (a != b)
			parallel_memcpy(b, a, n * sizeof(float));
	}
	else if (n > 0)
	{
		layer_pass_t p = {a, b, (size_t) img->w, power, 1};
		// powf costs about ten copies of a pixel: so much more work for the threads
		parallel_rows(img->h, (size_t) img->w * 10, layer_pass_rows, &p);
	}
	img->needs_processing = 1;	// the whole layer changed, perhaps during a stroke's redraws
	note_pass(img);
	ks_mutex_unlock(&img->image_mutex);
}

void intensitify_layer(image_state_t *img, float **src, float **dst, float factor)
{
	if (img == NULL || src == NULL || dst == NULL)
		return;
	ks_mutex_lock(&img->image_mutex);
	if (img->w > 0 && img->h > 0)
	{
		before_whole_write(src, dst, (size_t) img->w * img->h);
		layer_pass_t p = {src[0], dst[0], (size_t) img->w, factor, 0};
		parallel_rows(img->h, (size_t) img->w, layer_pass_rows, &p);
	}
	img->needs_processing = 1;	// the whole layer changed, perhaps during a stroke's redraws
	note_pass(img);
	ks_mutex_unlock(&img->image_mutex);
}

//==== The job thread ====

// The one job thread. `thread` is touched by the starting thread only; the rest
// is guarded by `mutex`, with `layer_job_running` also readable without it.
static struct {
	ks_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	ks_thread_t thread;	// 0 when none was started since the last join
	layer_job_t job;	// the job the thread starts with, written only while none runs
	layer_job_t next;	// the newest step that arrived while the thread worked
	int has_next;
	image_state_t *last_img;	// the image of the last pass made, NULL when forgotten
	unsigned last_composites;	// its whole composites made when that pass ended
} runner;

std::atomic<int> layer_job_running{0};
std::atomic<unsigned> layer_job_passes{0};

enum { SHOWN_WAIT_MS = 4000 };	// the longest a pass waits for the last one to be shown: a first composite at 60 minutes takes 2 s

// A pass is done, under the image_mutex it held: the whole composites made
// so far (image_state_t::composite_passes) are noted, the first one made
// after them showing it. Noted once the lock is let go, a composite could come
// first, which the pass would be taken to wait for. Lock order: image_mutex
// before runner.mutex.
static void note_pass(image_state_t *img)
{
	ks_mutex_lock(&runner.mutex);
	runner.last_img = img;
	runner.last_composites = img->composite_passes;
	ks_mutex_unlock(&runner.mutex);
}

// While a knob drag's redraw shows the passes (image_flags.knob_drag_redraw),
// a pass waits until the view shows the last one, made from a composite after
// it: started at once (by this thread or a new one, for a step that came once
// the last had ended), it would take image_mutex between the composite and the
// view made of it, and the view, waiting for the lock, would show each pass
// only after the next. A redraw that ends stops the wait.
static void wait_until_last_shown()
{
	ks_mutex_lock(&runner.mutex);
	image_state_t *img = runner.last_img;
	unsigned composites = runner.last_composites;
	ks_mutex_unlock(&runner.mutex);
	for (int ms = 0; img && ms < SHOWN_WAIT_MS && image_flags.knob_drag_redraw.load() && !img->display_stopped.load() &&
		(int) (img->shown_passes.load() - composites) <= 0; ms++)
		sleep_ms(1);
}

int process_layer_thread(layer_job_t *job)
{
	ks_thread_set_priority_low();
	layer_job_t j = *job;
	for (;;)
	{
		if (j.func)
		{
			wait_until_last_shown();
			j.func(j.img, j.src, j.dst, j.param);
			layer_job_passes.fetch_add(1);
		}
		// the running flag is cleared in the same critical section that saw no next
		// job, so a step arriving at this moment either is taken here or finds the
		// thread finished and starts a new one
		ks_mutex_lock(&runner.mutex);
		if (!runner.has_next)
		{
			layer_job_running = 0;
			ks_mutex_unlock(&runner.mutex);
			break;
		}
		j = runner.next;
		runner.has_next = 0;
		ks_mutex_unlock(&runner.mutex);
		// A pass holds image_mutex throughout, and a mutex is not handed to
		// the thread waiting for it: taken again at once, the view's redraw
		// waiting to composite the pass just made would find it held by the
		// next pass, and the next, and show nothing while the knob turns.
		// A moment's pause lets the waiting thread take it first.
		sleep_ms(2);
	}
	return 0;
}

static void *layer_job_thread(void *arg)
{
	return (void *) (intptr_t) process_layer_thread((layer_job_t *) arg);
}

int start_layer_job(const layer_job_t *job)
{
	ks_mutex_lock(&runner.mutex);
	if (layer_job_running)
	{
		runner.next = *job;
		runner.has_next = 1;
		ks_mutex_unlock(&runner.mutex);
		return 1;
	}
	layer_job_running = 1;
	runner.job = *job;
	ks_mutex_unlock(&runner.mutex);

	// the previous thread has finished its last job and is ending
	ks_thread_join_and_null(&runner.thread);
	if (!ks_thread_create(&runner.thread, layer_job_thread, &runner.job))
	{
		wrfprintf(stderr, "The layer job thread could not be started; the step is skipped\n");
		layer_job_running = 0;
		return 0;
	}
	return 1;
}

int layer_pass_unshown(image_state_t *img)
{
	ks_mutex_lock(&runner.mutex);
	int unshown = img && runner.last_img == img && (int) (img->shown_passes.load() - runner.last_composites) <= 0;
	ks_mutex_unlock(&runner.mutex);
	return unshown;
}

void forget_last_layer_pass()
{
	ks_mutex_lock(&runner.mutex);
	runner.last_img = NULL;
	ks_mutex_unlock(&runner.mutex);
}

void drop_waiting_layer_job()
{
	ks_mutex_lock(&runner.mutex);
	runner.has_next = 0;
	ks_mutex_unlock(&runner.mutex);
}

void join_layer_job()
{
	// the thread takes every job left before it ends
	ks_thread_join_and_null(&runner.thread);
}

//==== The drag ====

// The value as the recorded line will give it back ("%g" read with "%g")
static float as_recorded(float v)
{
	char text[32];
	snprintf(text, sizeof text, "%g", v);
	return strtof(text, NULL);
}

// The divisor of a gamma step: the layer's gamma, 1 when it holds nothing usable
static float layer_gamma(const layer_t *l)
{
	return std::isfinite(l->gamma) && l->gamma > 0.f ? l->gamma : 1.f;
}

static float intensity_factor(float db)
{
	return exp2f(db * 0.1660964f);
}

void layer_drag_begin(layer_drag_t *d, sound_state_t *s, int kind)
{
	*d = {};
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	d->s = s;
	d->kind = kind;
	d->active = 1;
	end_sound_threads(s);
	forget_last_layer_pass();	// the first pass waits for none of before the drag
	// a stroke's dabs still queued are part of the layer the drag starts from
	// (and of its undo copy): a replay paints them all before this knob's line
	paint_queue_wait_idle();
	layer_to_undo(img);
	layer_t *l = current_layer(img);
	if (l && l->data)
	{
		// a layer still as its memory file was sealed (an opened sound's, or
		// one a pass sealed) is that file's pixels: the drag starts from a
		// view of it, its pages shared, not from a copy of hundreds of
		// megabytes for an hour-long sound. view_2d_contig copies when no
		// view can be made.
		if (unwritten_2d_contig((void **) l->data))
			d->src = (float **) view_2d_contig((void **) l->data, img->h, img->w, sizeof(float));
		else
		{
			d->src = calloc_2d_contig_t(float, img->h, img->w);
			layer_to_buffer(img, d->src);
		}
		d->src_view = d->src && sealed_2d_contig((void **) d->src);
		d->w = img->w;
		d->h = img->h;
		if (d->src == NULL)
			wrfprintf(stderr, "Not enough memory to copy the layer for its gamma or intensity; the knob won't change it\n");
	}
}

void layer_drag_step(layer_drag_t *d, float knob)
{
	if (!d->active || d->src == NULL)
		return;
	image_state_t *img = d->s->img;
	layer_t *l = current_layer(img);
	// the source is of the layer the drag began on: another document's gets nothing of it
	if (l == NULL || l->data == NULL || img->w != d->w || img->h != d->h)
		return;
	layer_job_t job = {};
	job.img = img;
	job.src = d->src;
	job.dst = l->data;
	if (d->kind == LAYER_DRAG_GAMMA)
	{
		job.func = gamma_layer;
		job.param = knob / layer_gamma(l);
	}
	else
	{
		job.func = intensitify_layer;
		job.param = intensity_factor(knob);
	}
	// A knob held still steps every frame with the same value: the pass that
	// value started (running or waiting) makes the layer it asks for already.
	// Started again, passes would follow one another without end for as long
	// as the button is held, and the view, waiting for the layer between
	// them, would show no change until the release
	if (d->stepped && job.param == d->last_param)
		return;
	if (start_layer_job(&job))
	{
		d->stepped = 1;
		d->last_param = job.param;
	}
}

// The drag's layer rows dst made what func with param makes of the drag's
// start. Back where it began (gamma with a power of 1) from a view, dst
// becomes a view of the same file again, the pixels the drag started from,
// rather than a copy of them: as unwritten as before the drag, the composite
// and the next undo copy can be views of it.
static void drag_apply(layer_drag_t *d, image_state_t *img, float **dst, layer_job_func_t func, float param)
{
	float **from = d->src ? d->src : dst;
	if (func == gamma_layer && param == 1.f && d->src_view && dst && dst != d->src)
	{
		ks_mutex_lock(&img->image_mutex);
		int viewed = remap_2d_contig((void **) dst, (void **) d->src);
		if (viewed)
			img->needs_processing = 1;
		ks_mutex_unlock(&img->image_mutex);
		if (viewed)
			return;
	}
	func(img, from, dst, param);
}

// Once the drag's last pass is made: the current layer's memory file sealed,
// so that the composite (one layer on) and the next undo copy are views of it
// rather than copies (layer_seal_pages)
static void seal_layer(image_state_t *img)
{
	ks_mutex_lock(&img->image_mutex);
	layer_seal_pages(img);
	ks_mutex_unlock(&img->image_mutex);
}

int layer_drag_end(layer_drag_t *d, float *knob, float *applied)
{
	if (!d->active)
		return 0;
	int done = 0;
	// the final value is made from the source whatever the steps left
	drop_waiting_layer_job();
	join_layer_job();
	forget_last_layer_pass();
	image_state_t *img = d->s->img;
	layer_t *l = current_layer(img);
	if (d->src && (img->w != d->w || img->h != d->h))
		l = NULL;	// the document changed size under the drag: nothing to apply
	// without a source (memory ran out) no step ran: the layer is still as it
	// began, and drag_apply makes it from itself
	float **dst = l ? l->data : NULL;
	if (l)
	{
		if (d->kind == LAYER_DRAG_GAMMA)
		{
			float g = as_recorded(*knob);
			if (std::isfinite(g) && g > 0.f)
			{
				drag_apply(d, img, dst, gamma_layer, g / layer_gamma(l));
				l->gamma = g;
				*applied = g;
				done = 1;
			}
			else
			{
				wrfprintf(stderr, "A gamma of %g is not a positive number; the layer is unchanged\n", g);
				drag_apply(d, img, dst, gamma_layer, 1.f);
			}
		}
		else
		{
			float f = as_recorded(intensity_factor(*knob));
			if (std::isfinite(f))
			{
				drag_apply(d, img, dst, intensitify_layer, f);
				*applied = f;
				done = 1;
			}
			else
			{
				wrfprintf(stderr, "The layer cannot be multiplied by %g; unchanged\n", f);
				drag_apply(d, img, dst, gamma_layer, 1.f);
			}
			*knob = 0.f;
		}
		seal_layer(img);
	}
	free_null_2d((void ***) &d->src, 1);
	d->active = 0;
	img->refresh.fetch_or(1);
	return done;
}

void layer_drag_cancel(layer_drag_t *d)
{
	if (!d->active)
		return;
	drop_waiting_layer_job();
	join_layer_job();
	forget_last_layer_pass();
	image_state_t *img = d->s->img;
	layer_t *l = current_layer(img);
	// the source is of this layer at this size; any other gets nothing of it
	if (l && l->data && d->src && img->w == d->w && img->h == d->h)
	{
		drag_apply(d, img, l->data, gamma_layer, 1.f);
		seal_layer(img);
	}
	free_null_2d((void ***) &d->src, 1);
	d->active = 0;
	img->refresh.fetch_or(1);
}
