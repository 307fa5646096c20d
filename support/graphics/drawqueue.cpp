#include "support/graphics/drawqueue.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/drawqueue/drawqueue_ring.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/drawqueue_cl.h"
#include "support/graphics/framebuffer_cl.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/flattop.h"
#include "support/geometry/intersection.h"
#include "support/approximations/fast_cos.h"

// Grows an int32 array to hold needed words; 0 when that failed (reported)
static inline int grow_words(int32 **a, size_t *as, size_t needed)
{
	if (*as >= needed)
		return 1;	// nearly always: the arrays only grow
	*as = alloc_enough2((void **) a, needed, *as, sizeof(int32), 2.);
	return *as >= needed;
}

void drawq_free()
{
	dqnq_drain();	// the replay thread may be writing the arrays
	if (fb->drawq_data == NULL)
		return;
	free(fb->drawq_data);
	free(fb->sector_pos);
	free(fb->entry_list);
	free(fb->sector_list);
	free(fb->sector_count);
	free(fb->pending_bracket);
	free(fb->entry_pos);
	fb->drawq_data = fb->sector_pos = fb->entry_list = fb->sector_list = NULL;
	fb->sector_count = fb->pending_bracket = fb->entry_pos = NULL;
	fb->drawq_as = fb->sector_pos_as = fb->entry_list_as = fb->sector_list_as = 0;
	fb->sector_count_as = fb->pending_bracket_as = fb->entry_pos_as = 0;
	fb->entry_list_end = fb->entry_count = 0;
}

void drawq_alloc()
{
	// Uploads from the data mirror are not blocking, and data_cl_alloc below
	// frees the mirror: nothing queued may still be reading it
	if (fb->use_drawq == 1 && fb->cl && fb->cl->clctx.command_queue)
	{
		int err = clFinish(fb->cl->clctx.command_queue);
		if (err)
			print_cl_error("clFinish (in drawq_alloc)", err);
	}
	if (fb->use_drawq == 2)
		drawq_soft_finish();
	drawq_free();
	data_cl_alloc(1);

	// A frame buffer whose largest size was never set (or was refused by
	// init_framebuffer) gets the grid of its window, and one without any size
	// one sector: a size of 0 would leave no grid to register sectors in
	xyi_t md = fb->maxdim;
	if (md.x <= 0 || md.y <= 0)
		md = xyi(fb->w, fb->h);
	md.x = md.x < 1 ? 1 : md.x;
	md.y = md.y < 1 ? 1 : md.y;

	int d = 4;
	int64 cx, cy;
	for (;; d++)
	{
		cx = ((int64) md.x + (1LL << d) - 1) >> d;
		cy = ((int64) md.y + (1LL << d) - 1) >> d;
		if (cx * cy <= DQ_MAX_SECTOR_COUNT - 1)
			break;
	}
	fb->sector_size = d;
	fb->sector_w = (int32) cx;
	fb->sector_total = (int32) (cx * cy);
	fb->max_sector_count = DQ_MAX_SECTOR_COUNT;

	fb->drawq_as = 0x40000;
	fb->sector_pos_as = fb->sector_count_as = fb->pending_bracket_as = DQ_MAX_SECTOR_COUNT;
	fb->entry_list_as = fb->sector_list_as = 4096;
	fb->entry_pos_as = 1024;
	fb->drawq_data = (int32 *) wrcalloc(fb->drawq_as, sizeof(int32));
	fb->sector_pos = (int32 *) wrcalloc(fb->sector_pos_as, sizeof(int32));
	fb->sector_count = (int32 *) wrcalloc(fb->sector_count_as, sizeof(int32));
	fb->pending_bracket = (int32 *) wrcalloc(fb->pending_bracket_as, sizeof(int32));
	fb->entry_list = (int32 *) wrcalloc(fb->entry_list_as, sizeof(int32));
	fb->sector_list = (int32 *) wrcalloc(fb->sector_list_as, sizeof(int32));
	fb->entry_pos = (int32 *) wrcalloc(fb->entry_pos_as, sizeof(int32));
	if (!fb->drawq_data || !fb->sector_pos || !fb->sector_count || !fb->pending_bracket || !fb->entry_list || !fb->sector_list || !fb->entry_pos)
	{
		wrfprintf(stderr, "drawq_alloc(): couldn't allocate the draw queue\n");
		fb->drawq_data = (int32 *) (fb->drawq_data ? fb->drawq_data : (int32 *) malloc(1));	// so drawq_free frees every array
		drawq_free();
		return;
	}
	fb->entry_list_end = 0;
	fb->sector_list[0] = fb->sector_list[1] = DQ_END_HEADER_SL;
	fb->drawq_data[0] = DQ_ENTRY_START;
	if (fb->use_dqnq && fb->dqnq == NULL)
		dqnq_init();
	drawq_reinit();
}

void drawq_reinit()
{
	if (fb->dqnq)
	{
		// Records not yet replayed belong to the frame being dropped
		dqnq_drain();
		dqnq_reset();
	}
	if (fb->cl_data_table && fb->cl_data_table->dirty_start < fb->cl_data_table->free_start)
	{
		cl_data_table_t *t = fb->cl_data_table;
		cl_copy_buffer_to_device(&fb->data_cl_host[t->dirty_start], t->dirty_start, t->free_start - t->dirty_start);
		t->dirty_start = t->free_start;
	}

	if (fb->drawq_data)
	{
		// The entries, groups and lists are written whole before they are
		// read, so only the per-sector counts start again from zero (by the
		// ring's replay thread when it writes them)
		if (dqnq_take_count_reset() == 0)
		{
			memset(fb->sector_count, 0, (size_t) fb->sector_total * sizeof(int32));
			memset(fb->pending_bracket, 0, (size_t) fb->sector_total * sizeof(int32));
		}
		fb->sector_list[0] = fb->sector_list[1] = DQ_END_HEADER_SL;
		fb->drawq_data[0] = DQ_ENTRY_START;
		fb->entry_count = 0;
		fb->entry_list_end = 0;
	}

	if (fb->use_drawq)
		cl_data_table_prune_unused();
	if (fb->cl_data_table)
		fb->cl_data_table->table_changed = 1;
}

int drawq_entry_size(int type)
{
	switch (type)
	{
		case DQT_BRACKET_CLOSE:		return 1;
		case DQT_LINE_THIN_ADD:		return 9;
		case DQT_POINT_ADD:		return 6;
		case DQT_RECT_FULL:		return 8;
		case DQT_RECT_BLACK:		return 6;
		case DQT_RECT_BLACK_INV:	return 6;
		case DQT_PLAIN_FILL:		return 3;
		case DQT_TRIANGLE:		return 10;
		case DQT_TETRAGON:		return 12;
		case DQT_GAIN:			return 1;
		case DQT_GAIN_PARAB:		return 1;
		case DQT_LUMA_COMPRESS:		return 1;
		case DQT_COL_MATRIX:		return 9;
		case DQT_CLIP:			return 1;
		case DQT_CLAMP:			return 0;
		case DQT_CIRCLE_FULL:		return 7;
		case DQT_CIRCLE_HOLLOW:		return 7;
		case DQT_BLIT_BILINEAR:		return 0;
		case DQT_BLIT_FLATTOP:		return 11;
		case DQT_BLIT_FLATTOP_ROT:	return 11;
		case DQT_BLIT_AANEAREST:	return 9;
		case DQT_BLIT_AANEAREST_ROT:	return 10;
	}
	return 0;
}

int32 *drawq_add_to_main_queue(int type)
{
	dqnq_before_queue_write();	// the drawing thread writes the queue only while the replay thread rests
	if (fb->drawq_data == NULL || fb->discard)
		return NULL;
	int size = drawq_entry_size(type);
	size_t used = fb->drawq_data[0];
	// Each growth is checked: a failed one keeps the old arrays, and the entry
	// is then left out whole rather than written past their ends
	if (!grow_words(&fb->drawq_data, &fb->drawq_as, used + size + 1))
		return NULL;
	if (!grow_words(&fb->sector_list, &fb->sector_list_as, (size_t) fb->sector_list[0] + 1))
		return NULL;
	if (!grow_words(&fb->entry_pos, &fb->entry_pos_as, (size_t) fb->entry_count + 1))
		return NULL;

	fb->drawq_data[used] = type;
	fb->drawq_data[0] = (int32) (used + size + 1);
	fb->sector_list[1] = fb->sector_list[0];
	fb->sector_list[fb->sector_list[0]] = 0;
	fb->sector_list[0]++;
	fb->entry_pos[fb->entry_count] = fb->sector_list[1];
	fb->entry_count++;
	return &fb->drawq_data[used + 1];
}

void drawq_add_sector_id_nopending(int s)
{
	if (fb->discard || fb->drawq_data == NULL || s < 0 || s >= fb->sector_total)
		return;
	if (fb->entry_count == 0)
		return;	// no group to add to
	if (!grow_words(&fb->sector_list, &fb->sector_list_as, (size_t) fb->sector_list[0] + 1))
		return;
	fb->sector_count[s]++;
	fb->sector_list[fb->sector_list[0]] = s;
	fb->sector_list[fb->sector_list[1]]++;
	fb->sector_list[0]++;
}

void drawq_add_sector_id(int s)
{
	if (fb->discard || fb->drawq_data == NULL || s < 0 || s >= fb->sector_total)
		return;
	drawq_add_sector_id_nopending(s);
	fb->pending_bracket[s] = 0;
}

// Adds the sectors x0 .. x1 of sector row y to the current group: the checks
// and the growth once per row rather than once per sector
static void add_sector_row(int y, int x0, int x1)
{
	if (fb->discard || fb->drawq_data == NULL || fb->entry_count == 0 || x0 > x1)
		return;
	int rows = fb->sector_w > 0 ? fb->sector_total / fb->sector_w : 0;
	if (y < 0 || y >= rows)
		return;
	x0 = x0 < 0 ? 0 : x0;
	x1 = x1 > fb->sector_w - 1 ? fb->sector_w - 1 : x1;
	if (x0 > x1 || !grow_words(&fb->sector_list, &fb->sector_list_as, (size_t) fb->sector_list[0] + (x1 - x0 + 1)))
		return;
	int32 *sl = fb->sector_list, n = sl[0];
	for (int s = x0 + y * fb->sector_w, e = x1 + y * fb->sector_w; s <= e; s++)
	{
		fb->sector_count[s]++;
		fb->pending_bracket[s] = 0;
		sl[n++] = s;
	}
	sl[sl[1]] += n - sl[0];
	sl[0] = n;
}

void drawq_add_sectors_for_area(recti_t r)
{
	for (int y = r.p0.y; y <= r.p1.y; y++)
		add_sector_row(y, r.p0.x, r.p1.x);
}

// The window's sectors: columns 0..*cols-1, rows 0..*rows-1
static void window_sectors(int *cols, int *rows)
{
	*cols = fb->w > 0 ? ((fb->w - 1) >> fb->sector_size) + 1 : 0;
	*rows = fb->h > 0 ? ((fb->h - 1) >> fb->sector_size) + 1 : 0;
	if (*cols > fb->sector_w)
		*cols = fb->sector_w;
	if (fb->sector_w > 0 && *rows > fb->sector_total / fb->sector_w)
		*rows = fb->sector_total / fb->sector_w;
}

void drawq_add_sectors_for_already_set_sectors()
{
	if (fb->drawq_data == NULL || fb->discard)
		return;
	int cols, rows;
	window_sectors(&cols, &rows);
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < cols; x++)
		{
			int s = y * fb->sector_w + x;
			if (fb->sector_count[s] > 0 && fb->pending_bracket[s] == 0)
				drawq_add_sector_id(s);
		}
}

// sort_rect's order, inlined for the queue writers' bounding boxes; a NaN
// bound stays NaN, so the box is refused
static inline double box_min(double a, double b) { return a < b ? a : (b <= a ? b : NAN); }
static inline double box_max(double a, double b) { return a > b ? a : (b >= a ? b : NAN); }
// floor and ceil without a library call (the build targets plain SSE2);
// values beyond 2^52 are whole already, and NaN stays NaN
static inline double box_floor(double v)
{
	if (!(fabs(v) < 4503599627370496.))
		return v;
	double t = (double) (int64) v;
	return t > v ? t - 1. : t;
}
static inline double box_ceil(double v)
{
	if (!(fabs(v) < 4503599627370496.))
		return v;
	double t = (double) (int64) v;
	return t < v ? t + 1. : t;
}

int drawq_get_bounding_box(recti_t *out, double mx, double my, rect_t in)
{
	rect_t box = rect(xy(box_min(in.p0.x, in.p1.x), box_min(in.p0.y, in.p1.y)), xy(box_max(in.p0.x, in.p1.x), box_max(in.p0.y, in.p1.y)));
	double x0 = box_ceil(box.p0.x - mx), x1 = box_floor(box.p1.x + mx);
	double y0 = box_ceil(box.p0.y - my), y1 = box_floor(box.p1.y + my);
	// Also false for NaN
	if (!(x1 >= 0. && y1 >= 0. && x0 <= fb->w - 1. && y0 <= fb->h - 1. && x0 <= x1 && y0 <= y1))
		return 0;
	x0 = x0 < 0. ? 0. : x0;
	y0 = y0 < 0. ? 0. : y0;
	x1 = x1 > fb->w - 1. ? fb->w - 1. : x1;
	y1 = y1 > fb->h - 1. ? fb->h - 1. : y1;
	out->p0 = xyi((int) x0 >> fb->sector_size, (int) y0 >> fb->sector_size);
	out->p1 = xyi((int) x1 >> fb->sector_size, (int) y1 >> fb->sector_size);
	// A window larger than the grid was made for draws only within the grid
	int rows = fb->sector_w > 0 ? fb->sector_total / fb->sector_w : 0;
	if (out->p1.x > fb->sector_w - 1) out->p1.x = fb->sector_w - 1;
	if (out->p1.y > rows - 1) out->p1.y = rows - 1;
	return out->p0.x <= out->p1.x && out->p0.y <= out->p1.y;
}

void drawq_remove_prev_entry_for_sector(int s, int bracket, xyi_t sector_xy)
{
	if (fb->drawq_data == NULL || s < 0 || s >= fb->sector_total)
		return;
	int cols, rows;
	window_sectors(&cols, &rows);
	for (int k = fb->entry_count - 1; k >= 0; k--)
	{
		int32 g = fb->entry_pos[k], count = fb->sector_list[g];
		if (bracket)
		{
			int slot = sector_xy.y * cols + sector_xy.x;
			if (count == cols * rows && slot >= 0 && slot < count && fb->sector_list[g + 1 + slot] == s)
			{
				fb->sector_list[g + 1 + slot] = -1;
				fb->sector_count[s]--;
				return;
			}
		}
		else
			for (int i = 0; i < count; i++)
				if (fb->sector_list[g + 1 + i] == s)
				{
					fb->sector_list[g + 1 + i] = -1;
					fb->sector_count[s]--;
					return;
				}
	}
	if (bracket)
		wrfprintf(stderr, "Bracket entry for sector_id %d not found in drawq_remove_prev_entry_for_sector()\n", s);
	else
		wrfprintf(stderr, "Entry to remove for sector_id %d not found in drawq_remove_prev_entry_for_sector()\n", s);
}

void drawq_bracket_open()
{
	if (fb->use_dqnq)
		drawq_bracket_open_dqnq();
	else
		drawq_bracket_open_dq();
}

void drawq_bracket_close(int mode)
{
	if (fb->use_dqnq)
		drawq_bracket_close_dqnq(mode);
	else
		drawq_bracket_close_dq(mode);
}

void drawq_bracket_open_dq()
{
	if (fb->use_drawq == 0 || fb->discard)
		return;
	if (drawq_add_to_main_queue(DQT_BRACKET_OPEN) == NULL)
		return;
	int cols, rows;
	window_sectors(&cols, &rows);
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < cols; x++)
		{
			int s = y * fb->sector_w + x;
			fb->pending_bracket[s]++;
			drawq_add_sector_id_nopending(s);
		}
}

void drawq_bracket_close_dq(int mode)
{
	if (fb->use_drawq == 0 || fb->discard)
		return;
	int32 *p = drawq_add_to_main_queue(DQT_BRACKET_CLOSE);
	if (p == NULL)
		return;
	p[0] = mode;
	int cols, rows;
	window_sectors(&cols, &rows);
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < cols; x++)
		{
			int s = y * fb->sector_w + x;
			drawq_add_sector_id_nopending(s);
			fb->pending_bracket[s] = fb->pending_bracket[s] > 0 ? fb->pending_bracket[s] - 1 : 0;
		}
}

void drawq_compile_lists()
{
	if (fb->drawq_data == NULL)
		return;
	int32 total = 0;
	for (int s = 0; s < fb->sector_total; s++)
	{
		if (fb->sector_count[s] < 1)
			fb->sector_pos[s] = -1;
		else
		{
			fb->sector_pos[s] = total;
			total += fb->sector_count[s] + 1;
		}
	}
	// Grown once to the whole size, and the counts start from zero even when
	// the lists are compiled again before the frame's reset: counts left from
	// the last compilation would push the last lists past the array's end
	if (!grow_words(&fb->entry_list, &fb->entry_list_as, (size_t) total))
	{
		for (int s = 0; s < fb->sector_total; s++)
			fb->sector_pos[s] = -1;
		fb->entry_list_end = 0;
		return;
	}
	memset(fb->entry_list, 0, (size_t) total * sizeof(int32));
	fb->entry_list_end = total;

	int32 g = DQ_END_HEADER_SL, e = DQ_ENTRY_START;
	while (g < fb->sector_list[0])
	{
		int32 count = fb->sector_list[g];
		for (int i = 0; i < count; i++)
		{
			int32 s = fb->sector_list[g + 1 + i];
			if (s < 0)
				continue;
			int32 p = fb->sector_pos[s];
			int32 n = fb->entry_list[p] + 1;
			fb->entry_list[p] = n;
			fb->entry_list[p + n] = e;
		}
		g += count + 1;
		e += drawq_entry_size(fb->drawq_data[e]) + 1;
	}
}

void drawq_test1()
{
	if (drawq_add_to_main_queue(DQT_TEST1) == NULL)
		return;
	int cols, rows;
	window_sectors(&cols, &rows);
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < cols; x++)
			drawq_add_sector_id(y * fb->sector_w + x);
}

void drawq_run()
{
	if (fb->drawq_data == NULL)
		return;
	// Building the kernel (the first frame) and waiting for GL come before
	// the queue-start stamp, so that the frame's timing holds only the queue;
	// without a kernel the frame is only reset
	if (fb->use_drawq == 1 && drawq_cl_begin_frame() != 0)
	{
		drawq_reinit();
		return;
	}
	frame_timing_stamp(FT_QUEUE_START);
	dqnq_drain();	// every record drawn so far is in the queue before it is compiled
	if (fb->use_drawq)
	{
		drawq_compile_lists();
		frame_timing_stamp(FT_LISTS_COMPILED);
	}
	// Each renderer stamps the data uploaded and submitted itself, when it
	// got that far: a frame given up keeps those stamps at 0
	if (fb->use_drawq == 2)
		drawq_soft_run();
	else if (fb->use_drawq == 1)
		drawq_cl_run();	// a failure is reported there, and the frame stays unrendered
	drawq_reinit();
}

// Entry writers

static void put_floats(int32 *p, const float *v, int n)
{
	memcpy(p, v, n * sizeof(float));
}

static int finite_xy(xy_t p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A pixel bound as an int, clamped to lo .. hi first so that far and
// non-finite bounds cannot overflow the conversion (NaN gives lo)
static int clamp_bound(double v, int lo, int hi)
{
	if (!(v >= lo))
		return lo;
	return v > hi ? hi : (int) v;
}

static void add_sector_xy(int x, int y) { drawq_add_sector_id(x + y * fb->sector_w); }

static frgb_t weigh_colour(frgb_t c, double intensity)
{
	const float k = (float) intensity;
	return frgb_t{c.r * k, c.g * k, c.b * k, c.a * k};
}

// Columns of sector row i that the band of half-width g around the line
// through p1 with slope m (m x1 - y1 = q) crosses, clamped to the box's columns
static void line_row_columns(double m, double q, double g, int i, recti_t bb, int *c0, int *c1)
{
	const double z = 1 << fb->sector_size;
	double xa = (g - 1. + q + z + i * z) / m, xb = (q - g + i * z) / m;
	*c0 = clamp_bound(floor((fmin(xa, xb) - g) / z), bb.p0.x, bb.p1.x);
	*c1 = clamp_bound(ceil((fmax(xa, xb) + g) / z), bb.p0.x, bb.p1.x);
}

void draw_line_thin_dq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity)
{
	// Non-finite ends would become undefined integer casts below: nothing, as the direct line
	if (fb->drawq_data == NULL || fb->discard || !(radius > 0.) || !std::isfinite(radius) || !finite_xy(p1) || !finite_xy(p2))
		return;
	// The reach is that of the strongest weighed channel, which for an opaque
	// colour is the intensity itself. The ring replays a line with its colour
	// weighed and intensity 1: reckoned from the weighed colour, the replay
	// registers the very sectors that the direct call does.
	frgb_t c = weigh_colour(colour, intensity);
	double g = gaussrad(fmaxf(fmaxf(fabsf(c.r), fabsf(c.g)), fmaxf(fabsf(c.b), fabsf(c.a))), radius);
	if (fabs(p2.x - p1.x) + fabs(p2.y - p1.y) > 1e6)
		line_rect_clip(&p1, &p2, rect(xy(-g, -g), xy(fb->w - 1. + g, fb->h - 1. + g)));
	if (p1.x == p2.x && p1.y == p2.y)
		return;
	recti_t bb;
	if (drawq_get_bounding_box(&bb, g, g, rect(p1, p2)) == 0)
		return;
	int32 *p = drawq_add_to_main_queue(DQT_LINE_THIN_ADD);
	if (p == NULL)
		return;

	const double dx = p2.x - p1.x, dy = p2.y - p1.y;
	const float t = atan2f((float) dy, (float) dx);
	const float n = -t / (float) (2. * M_PI);
	const double cs = fastcosf_tr_d2(n) / radius, sn = fastcosf_tr_d2((float) (n - 0.2499999899144849)) / radius;
	float v[9] = {(float) (p1.x * cs - p1.y * sn), (float) (p1.y * cs + p1.x * sn), (float) (p2.x * cs - p2.y * sn),
		(float) cs, (float) sn, c.r, c.g, c.b, c.a};
	put_floats(p, v, 9);

	// A slanted line over many sectors takes, row by row, only the columns its band crosses
	const int cols = bb.p1.x - bb.p0.x + 1, rows = bb.p1.y - bb.p0.y + 1;
	if (dx != 0. && dy != 0. && cols > 1 && rows > 1 && cols * rows > 4 && fabs(dy / dx) >= 1e-6 && fabs(dx / dy) >= 1e-6)
	{
		const double m = dy / dx, q = m * p1.x - p1.y;
		for (int i = bb.p0.y; i <= bb.p1.y; i++)
		{
			int c0, c1;
			line_row_columns(m, q, g, i, bb, &c0, &c1);
			add_sector_row(i, c0, c1);
		}
	}
	else
		drawq_add_sectors_for_area(bb);
}

void draw_point_dq(xy_t pos, double radius, frgb_t colour, double intensity)
{
	if (fb->drawq_data == NULL || fb->discard || !(radius > 0.) || !std::isfinite(radius) || !finite_xy(pos))
		return;
	const double m = 4. * radius;
	recti_t bb;
	if (drawq_get_bounding_box(&bb, m, m, rect(pos, pos)) == 0)
		return;
	int32 *p = drawq_add_to_main_queue(DQT_POINT_ADD);
	if (p == NULL)
		return;
	frgb_t c = weigh_colour(colour, intensity);
	float v[6] = {(float) pos.x, (float) pos.y, (float) (1. / radius), c.r, c.g, c.b};
	put_floats(p, v, 6);
	drawq_add_sectors_for_area(bb);
}

static int rect_is_finite(rect_t r) { return finite_xy(r.p0) && finite_xy(r.p1); }

// Sector range of the pixels ceil(x0 + m) .. floor(x1 - m) (and y), the
// range in which a box's edges have faded out: counts when first < last
// in both directions
static int rect_inner_sectors(recti_t *out, rect_t box, double m)
{
	const int s = fb->sector_size;
	out->p0.x = clamp_bound(ceil(box.p0.x + m), 0, fb->w) >> s;
	out->p0.y = clamp_bound(ceil(box.p0.y + m), 0, fb->h) >> s;
	out->p1.x = clamp_bound(floor(box.p1.x - m), -1, fb->w - 1) >> s;
	out->p1.y = clamp_bound(floor(box.p1.y - m), -1, fb->h - 1) >> s;
	return out->p0.x < out->p1.x && out->p0.y < out->p1.y;
}

static int strictly_inside(recti_t in, int x, int y)
{
	return x > in.p0.x && x < in.p1.x && y > in.p0.y && y < in.p1.y;
}

void drawq_get_inner_box(recti_t *out, double mx, double my, rect_t box)
{
	box = sort_rect(box);
	const int s = fb->sector_size;
	out->p0.x = clamp_bound(floor(box.p0.x + mx), 0, fb->w) >> s;
	out->p0.y = clamp_bound(floor(box.p0.y + my), 0, fb->h) >> s;
	out->p1.x = clamp_bound(ceil(box.p1.x - mx), -1, fb->w - 1) >> s;
	out->p1.y = clamp_bound(ceil(box.p1.y - my), -1, fb->h - 1) >> s;
}

// The rectangle writers refuse a radius of 0, below or NaN, whose inverse
// radius would turn the renderers' pixels infinite or NaN, and a box with a
// corner that is not finite, which has no place on screen
void draw_rect_full_dq(rect_t box, double radius, frgb_t colour, double intensity)
{
	if (fb->drawq_data == NULL || fb->discard || intensity == 0. || !(radius > 0.) || !rect_is_finite(box))
		return;
	box = sort_rect(box);
	const double m = 4. * radius;
	recti_t bb, in;
	if (drawq_get_bounding_box(&bb, m, m, box) == 0)
		return;
	const int has_inner = rect_inner_sectors(&in, box, m);
	frgb_t c = weigh_colour(colour, intensity);

	int32 *p = drawq_add_to_main_queue(DQT_RECT_FULL);
	if (p == NULL)
		return;
	float v[8] = {(float) box.p0.x, (float) box.p0.y, (float) box.p1.x, (float) box.p1.y, (float) (1. / radius), c.r, c.g, c.b};
	put_floats(p, v, 8);
	for (int y = bb.p0.y; y <= bb.p1.y; y++)
		for (int x = bb.p0.x; x <= bb.p1.x; x++)
			if (!has_inner || !strictly_inside(in, x, y))
				add_sector_xy(x, y);
	if (!has_inner)
		return;

	// Inside the edges' reach the cover is 1: a plain fill, no erf per pixel
	p = drawq_add_to_main_queue(DQT_PLAIN_FILL);
	if (p == NULL)
		return;
	float f[3] = {c.r, c.g, c.b};
	put_floats(p, f, 3);
	for (int y = in.p0.y + 1; y < in.p1.y; y++)
		for (int x = in.p0.x + 1; x < in.p1.x; x++)
			add_sector_xy(x, y);
}

// Darkening changes nothing where nothing has been drawn in the current bracket
static int sector_darkens(int x, int y)
{
	int s = x + y * fb->sector_w;
	return fb->sector_count[s] > 0 && fb->pending_bracket[s] == 0;
}

// Writes a black rectangle entry registered with the darkening sectors of
// bb that are not strictly inside in (when has_inner); nothing when none is,
// as an entry that no sector lists is never read by either renderer
static void black_rect_entry(int type, rect_t box, double radius, double intensity, recti_t bb, recti_t in, int has_inner)
{
	int any = 0;
	for (int y = bb.p0.y; y <= bb.p1.y && !any; y++)
		for (int x = bb.p0.x; x <= bb.p1.x && !any; x++)
			any = sector_darkens(x, y) && !(has_inner && strictly_inside(in, x, y));
	if (!any)
		return;
	int32 *p = drawq_add_to_main_queue(type);
	if (p == NULL)
		return;
	float v[6] = {(float) box.p0.x, (float) box.p0.y, (float) box.p1.x, (float) box.p1.y, (float) (1. / radius), (float) intensity};
	put_floats(p, v, 6);
	for (int y = bb.p0.y; y <= bb.p1.y; y++)
		for (int x = bb.p0.x; x <= bb.p1.x; x++)
			if (sector_darkens(x, y) && !(has_inner && strictly_inside(in, x, y)))
				add_sector_xy(x, y);
}

void draw_black_rect_dq(rect_t box, double radius, double intensity)
{
	dqnq_before_queue_write();	// the sector counts it reads are the replay thread's while the ring runs
	if (fb->drawq_data == NULL || fb->discard || !(radius > 0.) || !rect_is_finite(box) || !std::isfinite(intensity))
		return;
	box = sort_rect(box);
	recti_t bb, in = {};
	if (drawq_get_bounding_box(&bb, 4. * radius, 4. * radius, box) == 0)
		return;
	black_rect_entry(DQT_RECT_BLACK, box, radius, intensity, bb, in, 0);
}

void draw_black_rect_inverted_dq(rect_t box, double radius, double intensity)
{
	dqnq_before_queue_write();
	if (fb->drawq_data == NULL || fb->discard || !(radius > 0.) || !rect_is_finite(box) || !std::isfinite(intensity) || fb->h <= 0 || fb->w <= 0)
		return;
	box = sort_rect(box);
	int cols, rows;
	window_sectors(&cols, &rows);
	if (cols <= 0 || rows <= 0)
		return;
	recti_t bb = recti(xyi(0, 0), xyi(cols - 1, rows - 1)), in;
	drawq_get_inner_box(&in, 4. * radius, 4. * radius, box);
	black_rect_entry(DQT_RECT_BLACK_INV, box, radius, intensity, bb, in, 1);
}

// The pixel square of sector (x, y)
static rect_t sector_pixel_box(int x, int y)
{
	const double z = 1 << fb->sector_size;
	return rect(xy(x * z, y * z), xy(x * z + z - 1., y * z + z - 1.));
}

void draw_circle_dq(int mode, xy_t centre, double circle_radius, double blur_radius, frgb_t colour, double intensity)
{
	if (fb->drawq_data == NULL || fb->discard || intensity == 0. || !(blur_radius > 0.) || !(circle_radius >= 0.) || !finite_xy(centre) || !std::isfinite(circle_radius) || !std::isfinite(blur_radius))
		return;
	const double v = 4. * blur_radius + circle_radius, inner = circle_radius - 4. * blur_radius;
	recti_t bb;
	if (drawq_get_bounding_box(&bb, v, v, rect(centre, centre)) == 0)
		return;
	// A disc's profile peaks at erf(R / blur) in its centre; weighing it by
	// that makes a disc much smaller than its blur fade out
	// (as a second weighing of the weighed colour, which the ring's replay
	// of the weighed colour repeats float for float)
	frgb_t c = weigh_colour(colour, intensity);
	if (mode != 1)
		c = weigh_colour(c, 0.5 * (erf(circle_radius / blur_radius) - erf(-circle_radius / blur_radius)));
	int32 *p = drawq_add_to_main_queue(mode == 1 ? DQT_CIRCLE_HOLLOW : DQT_CIRCLE_FULL);
	if (p == NULL)
		return;
	float f[7] = {(float) centre.x, (float) centre.y, (float) circle_radius, (float) (1. / blur_radius), c.r, c.g, c.b};
	put_floats(p, f, 7);
	int n_inner = 0;
	for (int y = bb.p0.y; y <= bb.p1.y; y++)
		for (int x = bb.p0.x; x <= bb.p1.x; x++)
		{
			rect_t sq = sector_pixel_box(x, y);
			if (!check_box_circle_intersection(centre, v, sq))
				continue;
			if (inner > 0. && check_box_wholly_inside_circle(centre, inner, sq))
				n_inner++;	// a ring leaves its middle alone, a disc fills it plainly
			else
				add_sector_xy(x, y);
		}
	if (mode == 1 || n_inner == 0)
		return;
	p = drawq_add_to_main_queue(DQT_PLAIN_FILL);
	if (p == NULL)
		return;
	float pf[3] = {c.r, c.g, c.b};
	put_floats(p, pf, 3);
	for (int y = bb.p0.y; y <= bb.p1.y; y++)
		for (int x = bb.p0.x; x <= bb.p1.x; x++)
		{
			rect_t sq = sector_pixel_box(x, y);
			if (check_box_circle_intersection(centre, v, sq) && check_box_wholly_inside_circle(centre, inner, sq))
				add_sector_xy(x, y);
		}
}

int drawq_get_bounding_box_for_polygon(xy_t *p, int count, recti_t *out, double mx, double my)
{
	if (p == NULL || count < 1)
		return 0;
	rect_t box = rect(p[0], p[0]);
	for (int i = 1; i < count; i++)
		box = rect(xy(fmin(box.p0.x, p[i].x), fmin(box.p0.y, p[i].y)), xy(fmax(box.p1.x, p[i].x), fmax(box.p1.y, p[i].y)));
	for (int i = 0; i < count; i++)
		if (!finite_xy(p[i]))
			return 0;
	return drawq_get_bounding_box(out, mx, my, box);
}

void draw_polygon_dq(xy_t *p, int count, double radius, frgb_t colour, double intensity)
{
	if (fb->drawq_data == NULL || fb->discard || (count != 3 && count != 4) || !(radius > 0.) || !std::isfinite(radius))
		return;
	recti_t bb;
	if (drawq_get_bounding_box_for_polygon(p, count, &bb, 3. * radius, 3. * radius) == 0)
		return;
	int32 *e = drawq_add_to_main_queue(count == 3 ? DQT_TRIANGLE : DQT_TETRAGON);
	if (e == NULL)
		return;
	frgb_t c = weigh_colour(colour, intensity);
	float v[12] = {(float) (1. / radius), c.r, c.g, c.b};
	for (int i = 0; i < count; i++)
	{
		v[4 + 2 * i] = (float) p[i].x;
		v[5 + 2 * i] = (float) p[i].y;
	}
	put_floats(e, v, 4 + 2 * count);
	drawq_add_sectors_for_area(bb);
}

void drawq_line_thin(xy_t p1, xy_t p2, double radius, frgb_t colour) { draw_line_thin_dq(p1, p2, radius, colour, 1.); }
void drawq_point(xy_t p, double radius, frgb_t colour) { draw_point_dq(p, radius, colour, 1.); }
void drawq_rect_full(rect_t box, double radius, frgb_t colour) { draw_rect_full_dq(box, radius, colour, 1.); }
void drawq_circle(int mode, xy_t centre, double circle_radius, double blur_radius, frgb_t colour) { draw_circle_dq(mode, centre, circle_radius, blur_radius, colour, 1.); }

void drawq_black_rect(rect_t box, double radius, double intensity, int inverted)
{
	if (inverted)
		draw_black_rect_inverted_dq(box, radius, intensity);
	else
		draw_black_rect_dq(box, radius, intensity);
}

// Pixel format code of a picture in blit entries, for the plane the data
// table takes (cl_add_raster_to_data_table's order), so the two always agree
static int blit_format(const raster_t *r)
{
	if (r->buf)	return r->buf_fmt;
	if (r->sq)	return 1;
	if (r->srgb)	return 2;
	if (r->f)	return 0;
	if (r->l)	return 3;
	return -1;
}

// Whether the data table's entry r->table_index is r's plane (the one
// cl_add_raster_to_data_table adds and blit_format describes: the byte
// buffer, else sq, srgb, f, l) at offset, at least bytes long. A picture that
// found no room in the mirror has no entry (offset SIZE_MAX), and a byte
// buffer may hold fewer bytes than its format needs; neither may be drawn
// from whatever lies in the mirror beyond its own bytes
static int table_holds_plane(const raster_t *r, uint64 offset, size_t bytes)
{
	const cl_data_table_t *t = fb->cl_data_table;
	const void *plane = r->buf ? (const void *) r->buf : r->sq ? (const void *) r->sq : r->srgb ? (const void *) r->srgb : r->f ? (const void *) r->f : (const void *) r->l;
	const int i = r->table_index;
	return t && i >= 0 && i < t->count && t->entry[i].host_ptr == plane && t->entry[i].start == offset && t->entry[i].end - t->entry[i].start >= bytes;
}

size_t drawq_picture_bytes(int fmt, xyi_t dim)
{
	if (dim.x <= 0 || dim.y <= 0)
		return 0;
	const size_t n = (size_t) dim.x * dim.y;
	switch (fmt)
	{
		case 0:	return n * 16;
		case 1:	return n * 4;
		case 2:	return n * 4;
		case 3:	return n * 8;
		case 10:	return dim.x < 2 || dim.y < 2 ? 0 : n + 2 * (size_t) (dim.x / 2) * (dim.y / 2);
	}
	return 0;
}

// Puts r's plane into the data table, its offset into *offset; 1 when the
// table holds the plane whole there (see table_holds_plane), else 0 and the
// picture is not to be drawn
static int add_raster_plane_to_table(raster_t *r, int fmt, uint64 *offset)
{
	*offset = cl_add_raster_to_data_table(r);
	// Formats the CPU renderer doesn't read are checked by their reader
	size_t need = drawq_picture_bytes(fmt, r->dim);
	return table_holds_plane(r, *offset, need ? need : 1);
}

// Whether a blit at this scale is drawn antialiased-nearest, and the margins
// (in pixels) its footprint reaches beyond the picture's rectangle
static int blit_dq_reach(int interp, xy_t scale, double *mx, double *my)
{
	const int aa = interp == 3 && scale.x >= 1. && scale.y >= 1.;
	const double sx = fabs(scale.x), sy = fabs(scale.y);
	*mx = aa ? fmax(sx, 0.5) + 1. : fmax(sx, 1.);
	*my = aa ? fmax(sy, 0.5) + 1. : fmax(sy, 1.);
	return aa;
}

void blit_scale_dq(raster_t *r, int interp, xy_t scale, xy_t pos)
{
	if (r == NULL || fb->drawq_data == NULL || fb->discard || r->dim.x <= 0 || r->dim.y <= 0)
		return;
	if (!(scale.x != 0. && scale.y != 0.) || !std::isfinite(scale.x) || !std::isfinite(scale.y) || !finite_xy(pos))
		return;
	int fmt = blit_format(r);
	if (fmt < 0)
		return;
	double mx, my;
	const int aa = blit_dq_reach(interp, scale, &mx, &my);
	const double sx = fabs(scale.x), sy = fabs(scale.y);
	rect_t box = rect(pos, xy(pos.x + (r->dim.x - 1) * scale.x, pos.y + (r->dim.y - 1) * scale.y));
	recti_t bb;
	if (drawq_get_bounding_box(&bb, mx, my, box) == 0)
		return;
	uint64 offset;
	if (!add_raster_plane_to_table(r, fmt, &offset))
		return;
	int32 *p = drawq_add_to_main_queue(aa ? DQT_BLIT_AANEAREST : DQT_BLIT_FLATTOP);
	if (p == NULL)
		return;
	p[0] = (int32) (uint32) offset;
	p[1] = (int32) (uint32) (offset >> 32);
	p[2] = r->dim.x;
	p[3] = r->dim.y;
	float v[4] = {(float) (1. / scale.x), (float) (1. / scale.y), (float) -pos.x, (float) -pos.y};
	put_floats(&p[4], v, 4);
	p[8] = fmt;
	if (!aa)
	{
		float sl[2] = {(float) calc_flattop_slope(1. / fmin(sx, 1.)), (float) calc_flattop_slope(1. / fmin(sy, 1.))};
		put_floats(&p[9], sl, 2);
	}
	drawq_add_sectors_for_area(bb);
}

void blit_scale_rotated_dq(raster_t *r, int interp, xy_t scale, xy_t pos, double angle, xy_t rot_centre)
{
	if (r == NULL || fb->drawq_data == NULL || fb->discard || r->dim.x <= 0 || r->dim.y <= 0)
		return;
	if (!(scale.x != 0. && scale.y != 0.) || !std::isfinite(scale.x) || !std::isfinite(scale.y) || !finite_xy(pos) || !finite_xy(rot_centre) || !std::isfinite(angle))
		return;
	int fmt = blit_format(r);
	if (fmt < 0)
		return;
	double mx, my;
	const int aa = blit_dq_reach(interp, scale, &mx, &my);
	const double sx = fabs(scale.x);

	// The picture's rectangle grown by the margins, rotated about rot_centre;
	// the sectors of the box around its four corners
	const double s = sin(angle), c = cos(angle);
	rect_t pic = sort_rect(rect(pos, xy(pos.x + (r->dim.x - 1) * scale.x, pos.y + (r->dim.y - 1) * scale.y)));
	xy_t corner[4] = {xy(pic.p0.x - mx, pic.p0.y - my), xy(pic.p1.x + mx, pic.p0.y - my), xy(pic.p1.x + mx, pic.p1.y + my), xy(pic.p0.x - mx, pic.p1.y + my)};
	for (int i = 0; i < 4; i++)
	{
		xy_t d = sub_xy(corner[i], rot_centre);
		corner[i] = xy(rot_centre.x + d.x * c - d.y * s, rot_centre.y + d.x * s + d.y * c);
	}
	recti_t bb;
	if (drawq_get_bounding_box_for_polygon(corner, 4, &bb, 0., 0.) == 0)
		return;
	uint64 offset;
	if (!add_raster_plane_to_table(r, fmt, &offset))
		return;
	int32 *p = drawq_add_to_main_queue(aa ? DQT_BLIT_AANEAREST_ROT : DQT_BLIT_FLATTOP_ROT);
	if (p == NULL)
		return;
	const double dx = pos.x - rot_centre.x, dy = pos.y - rot_centre.y;
	p[0] = (int32) (uint32) offset;
	p[1] = (int32) (uint32) (offset >> 32);
	p[2] = r->dim.x;
	p[3] = r->dim.y;
	float v[3] = {(float) (1. / scale.x), (float) (dy * s - dx * c - rot_centre.x), (float) -(dx * s + dy * c + rot_centre.y)};
	put_floats(&p[4], v, 3);
	p[7] = fmt;
	int k = 8;
	if (!aa)
	{
		float sl = (float) calc_flattop_slope(1. / fmin(sx, 1.));
		put_floats(&p[k++], &sl, 1);
	}
	float cs[2] = {(float) c, (float) -s};
	put_floats(&p[k], cs, 2);
	drawq_add_sectors_for_area(bb);
}
