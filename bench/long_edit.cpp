// Edits of an hour-long document: the image a 60-minute sound opens to (571
// rows of 360000 columns, 822 MB a buffer), set up as an Open leaves it (the
// layer a sealed memory file, the document's and the layer's originals views
// of it, the composite a view too), then timed as the window does them:
//	invert_ms	the undo copy, Invert of the layer, the composite and the view's redraw
//	undo_ms		Undo of it, the composite and the redraw
//	spray_full_ms	one spray-stroke frame with the whole width shown (the dab,
//			the composite, the redraw into a 1920 x 1080 screen buffer)
//	spray_zoom_ms	the same with 2000 columns shown
//	gamma drag	a drag of the Gamma knob over the layer as the Open left
//			it (put back so after the strokes): drag_begin_ms, what the press costs the
//			frame loop before any step; first_step_ms, a step's pass, the
//			composite and the redraw for the first value; step_ms, the
//			same for the next values (mean); end_ms, the release's final
//			value, composite and redraw. A second drag, from the layer the
//			first left, turns away and back to its start: its layer must
//			come back to the bit ("back exact").
// The floor beside them is a copy of the layer's bytes on the same cores
// (floor_copy_ms): the least a pass that writes the whole layer costs. The
// goals are 1000 ms for an edit and its Undo and 8 ms for a stroke's frame.
//
//	taskset -c 4-7 bench_long_edit [minutes [noise]]	(60 by default, with live
//	synthesis on as the window has it; "noise" with it off)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/gui/panel/spray_strokes.h"
#include "app/gui/view/image_display.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/compositing.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/painting.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "app/sound/live_synthesis.h"
#include "support/general/hashing.h"
#include "support/general/parallel_rows.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

namespace {

const int H = 571, SCREEN_W = 1920, SCREEN_H = 1080;

struct LongDoc {
	image_state_t img{};
	sound_state_t s{};
	std::vector<uint8_t> screen = std::vector<uint8_t>((size_t) SCREEN_W * SCREEN_H * 4);
	int redraw = 0;
	int w = 0;

	explicit LongDoc(int minutes)
	{
		w = minutes * 60 * 100;	// 100 px/s
		image_state_init(&img);
		s.img = &img;
		s.fmin = 27.5f;
		s.fmax = 14080.f;
		s.logbase = 2.f;
		s.pps = 100.f;
		s.block_w = 400;
		if (!new_dimensions(&img, w, H, 1))
			exit(1);
		int k = layer_insert(&img);
		layer_defaults(&img);
		// the analysis's image: a memory file, filled, sealed; the layer's and
		// the document's originals are views of it, as after an Open
		float **image = calloc_2d_contig_shared_t(float, H, w);
		if (image == NULL)
			exit(1);
		fill(image);
		seal_2d_contig((void **) image);
		img.layers[k].data = image;
		img.layers[k].orig = (float **) view_2d_contig((void **) image, H, w, sizeof(float));
		img.layers[k].orig_w = w;
		img.layers[k].orig_h = H;
		img.orig = (float **) view_2d_contig((void **) image, H, w, sizeof(float));
		img.orig_w = w;
		img.orig_h = H;

		SCRN_W = SCREEN_W;
		SCRN_H = SCREEN_H;
		sfb0 = screen.data();
		img.screen = sfb0;
		img.redraw_flag = &redraw;
		// the panel's layout of a 1920 x 1080 window
		img.screen_x = 120;
		img.screen_y = image_view.WAVEFORM_H + 47;
		img.display_w = SCREEN_W - 180;
		img.display_h = SCREEN_H - img.screen_y - 280;
		whole();
		cmd_flags.archive_loading = 1;	// the strokes' lines go to no history file
		img.needs_processing = 1;
		image_redraw(&s, 0);
	}

	// A spectrogram's look: a few partials along each column, a slow swell, and
	// noise, its peak 1 as an Open normalises it
	void fill(float **image)
	{
		struct job_t { float **p; int w; };
		job_t j{image, w};
		parallel_rows(H, (size_t) w, [](void *ctx, int y0, int y1) {
			job_t *j = (job_t *) ctx;
			for (int y = y0; y < y1; y++)
			{
				unsigned r = 977u * (unsigned) y + 1;
				float partial = (y % 48) < 3 ? 0.99f : 0.02f;
				for (int x = 0; x < j->w; x++)
				{
					r = r * 1664525u + 1013904223u;
					float swell = 0.5f + 0.5f * (float) ((x / 1000) % 7) / 6.f;
					j->p[y][x] = partial * swell + (float) (r >> 8) / 16777216.f * 0.01f;
				}
			}
		}, &j);
		image[0][0] = 1.f;
	}

	// The layer as the Open left it again, a view of the analysis's image,
	// composited and shown
	void reopen()
	{
		layer_t *l = &img.layers[img.current];
		float **view = (float **) view_2d_contig((void **) img.orig, H, w, sizeof(float));
		if (view == NULL)
			exit(1);
		ks_mutex_lock(&img.image_mutex);
		free_2d((void **) l->data, 1);
		l->data = view;
		ks_mutex_unlock(&img.image_mutex);
		img.needs_processing = 1;
		image_redraw(&s, 0);
	}

	void whole() { change_zoom_mv(&img, 1, 1, w * .5f, H * .5f); }
	void zoomed() { change_zoom_mv(&img, (float) w / 2000.f, 1, w * .5f, H * .5f); }
};

double ms_since(double t0)
{
	return 1e3 * (bench_now_s() - t0);
}

// Invert as the Operations menu runs it: the undo copy, the operation, then
// the frame's composite and redraw
double invert(LongDoc &d)
{
	double t0 = bench_now_s();
	layer_to_undo(&d.img);
	double t1 = bench_now_s();
	layer_operation(&d.s, OP_INVERT);
	double t2 = bench_now_s();
	process_layers(&d.s);
	double t3 = bench_now_s();
	image_redraw(&d.s, 0);
	printf("  undo copy %.0f, invert %.0f, composite %.0f, redraw %.0f ms\n", 1e3 * (t1 - t0), 1e3 * (t2 - t1), 1e3 * (t3 - t2), ms_since(t3));
	return ms_since(t0);
}

double undo(LongDoc &d)
{
	double t0 = bench_now_s();
	ks_mutex_lock(&d.img.image_mutex);
	undo_swap_layer(&d.img);
	ks_mutex_unlock(&d.img.image_mutex);
	d.img.needs_processing = 1;
	image_redraw(&d.s, 0);
	return ms_since(t0);
}

// Frames of a white spray stroke across the view, each as the stroke's redraw
// thread makes it after the queue painted the frame's dab; the mean in ms
double spray(LongDoc &d, int frames)
{
	image_flags.stroke_active = 1;
	double total = 0., dab = 0.;
	for (int n = 0; n < frames; n++)
	{
		float x = 300.f + (float) (n * 7 % 1200), y = 300.f + (float) (n * 3 % 300);
		double t0 = bench_now_s();
		paint_point(d.screen.data(), &d.s, 0, PAINT_WHITE, n == 0, x, y, 30.f, 0.5f);
		paint_queue_wait_idle();
		dab += ms_since(t0);
		image_redraw(&d.s, 1);	// the stroke's redraw thread asks for no whole composite
		total += ms_since(t0);
	}
	image_flags.stroke_active = 0;
	if (frames > 3)
		printf("  of which the dab %.2f ms\n", dab / frames);
	return total / frames;
}

// A hash of the current layer's pixels, to tell a layer given back to the bit
uint64_t layer_hash(LongDoc &d)
{
	return get_buffer_hash(d.img.layers[d.img.current].data[0], (size_t) H * d.w * sizeof(float));
}

// One step of the knob as the window shows it: the job's pass, then the
// redraw thread's composite and view of it
double drag_step(LongDoc &d, layer_drag_t *drag, float knob)
{
	double t0 = bench_now_s();
	layer_drag_step(drag, knob);
	join_layer_job();
	d.img.needs_processing = 1;
	image_redraw(&d.s, 1);
	return ms_since(t0);
}

// A Gamma drag through the knob values, released at the last one; the step
// times after the first go to *step_ms (their mean)
void gamma_drag(LongDoc &d, const std::vector<float> &knobs, const char *name)
{
	double t0 = bench_now_s();
	layer_drag_t drag;
	layer_drag_begin(&drag, &d.s, LAYER_DRAG_GAMMA);
	double begin = ms_since(t0);
	double first = drag_step(d, &drag, knobs[0]), later = 0.;
	for (size_t i = 1; i < knobs.size(); i++)
		later += drag_step(d, &drag, knobs[i]);
	float knob = knobs.back(), applied = 0.f;
	t0 = bench_now_s();
	layer_drag_end(&drag, &knob, &applied);
	process_layers(&d.s);
	image_redraw(&d.s, 0);
	double end = ms_since(t0);
	join_live_volume_thread(&d.s);
	printf("%s: drag_begin_ms %.1f  first_step_ms %.1f  step_ms %.1f  end_ms %.1f\n", name, begin, first,
		knobs.size() > 1 ? later / (double) (knobs.size() - 1) : 0., end);
}

double floor_copy(LongDoc &d)
{
	float **to = calloc_2d_contig_t(float, H, d.w);
	size_t bytes = (size_t) H * d.w * sizeof(float);
	parallel_memcpy(to[0], d.img.layers[0].data[0], bytes);	// its pages faulted in first
	double t0 = bench_now_s();
	parallel_memcpy(to[0], d.img.layers[0].data[0], bytes);
	double t = ms_since(t0);
	free_2d((void **) to, 1);
	return t;
}

} // namespace

int main(int argc, char **argv)
{
	int minutes = argc > 1 ? atoi(argv[1]) : 60;
	if (minutes < 1)
		minutes = 60;
	// as the window starts by default, unless asked otherwise
	int live = !(argc > 2 && strcmp(argv[2], "noise") == 0);
	synthesis_set_live(live);
	double t0 = bench_now_s();
	LongDoc d(minutes);
	printf("document %d x %d (%d min, %.0f MB a buffer, live synthesis %s) opened in %.0f ms on %d threads\n", d.w, H,
		minutes, (double) d.w * H * 4 / 1e6, live ? "on" : "off", ms_since(t0), parallel_thread_count());
	double floor = floor_copy(d);
	printf("floor_copy_ms %.1f\n", floor);
	// Invert then Undo twice: the first pair from the Open's pages, the second
	// from the layer the first pair left
	for (int round = 0; round < 2; round++)
	{
		double a = invert(d);
		join_live_volume_thread(&d.s);	// its scan of the level, on the side
		double b = undo(d);
		join_live_volume_thread(&d.s);
		printf("round %d: invert_ms %.1f (%.1f x floor)  undo_ms %.1f (%.1f x floor)\n", round, a, a / floor, b, b / floor);
	}
	// a stroke's first frames composite whole (the layer Undo gave back is a
	// view again) and start a scan of the live level: the frames after are timed
	d.zoomed();
	spray(d, 3);
	join_live_volume_thread(&d.s);
	printf("spray_zoom_ms %.2f\n", spray(d, 40));
	d.whole();
	spray(d, 3);
	join_live_volume_thread(&d.s);
	printf("spray_full_ms %.2f\n", spray(d, 40));
	// a drag of the Gamma knob from the layer as opened, then one from the
	// layer it left, away and back
	d.reopen();
	join_live_volume_thread(&d.s);
	gamma_drag(d, {1.25f, 1.5f, 2.f}, "gamma drag");
	uint64_t before = layer_hash(d);
	gamma_drag(d, {1.5f, 1.f, 2.f}, "gamma drag back");
	printf("gamma drag back exact: %s\n", layer_hash(d) == before ? "yes" : "NO");
	paint_queue_end();
	join_live_volume_thread(&d.s);
	return 0;
}
