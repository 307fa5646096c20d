/*
 * Packs copies of host buffers into one growing block, fb->data_cl_host, and records where each
 * one lies. The table is ordered by start offset; free_start, free_end and insert_index describe
 * the gap that new buffers fill one after another. Removing an entry or growing the block sets
 * table_changed, and the next new buffer then makes the code search for the largest gap again.
 * Additions return offsets, which survive a move of the block.
 */
#include "support/libraries/data_cl.h"
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/math/functions.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"

static size_t align_up(size_t v, size_t align)
{
	if (align < 2)
		return v;
	return (v + align - 1) & ~(align - 1);
}

void data_cl_alloc(int mib)
{
	if (mib < 0)
		mib = 0;
	free(fb->data_cl_host);
	fb->data_cl_size = (size_t) mib << 20;
	fb->data_cl_host = fb->data_cl_size ? (char *) wrcalloc(fb->data_cl_size, 1) : NULL;
	if (fb->data_cl_host == NULL)
		fb->data_cl_size = 0;

	cl_data_table_t *t = fb->data_table;
	if (t == NULL)
		t = fb->data_table = (cl_data_table_t *) wrcalloc(1, sizeof(cl_data_table_t));
	if (t == NULL)
		return;
	// The old entries describe the block just freed, so the table starts again empty, with the
	// whole new block as its gap.
	free(t->entry);
	memset(t, 0, sizeof(*t));
	t->as = 128;
	t->entry = (cl_data_table_entry_t *) wrcalloc(t->as, sizeof(cl_data_table_entry_t));
	if (t->entry == NULL)
		t->as = 0;
	t->free_end = fb->data_cl_size;
	t->table_changed = 1;
}

void data_cl_free()
{
	free(fb->data_cl_host);
	fb->data_cl_host = NULL;
	fb->data_cl_size = 0;
	if (fb->data_table)
		free(fb->data_table->entry);
	free(fb->data_table);
	fb->data_table = NULL;
}

void data_cl_realloc(int64 extra)
{
	// The renderer reads a copy of the mirror made when its frame began, but
	// the frame's copy must be complete before the mirror goes away
	if (fb->use_drawq == 2)
		drawq_soft_finish();

	if (extra < 0)
	{
		free(fb->data_cl_host);
		fb->data_cl_host = NULL;
		fb->data_cl_size = 0;
		return;
	}

	size_t n = fb->data_cl_size, t = n + (size_t) extra;
	// Steps of a quarter of t's power of two (an eighth above 200 MiB):
	// b is the index of t's highest set bit
	int b = log2_ffo64(t) - 1;
	if (t > 209715200)
		b--;
	// For example, 64 MiB plus 10 MiB gives t = 74 MiB, b = 26 and a step of 16 MiB, so the block
	// becomes 80 MiB.
	size_t step = b >= 2 ? (size_t) 1 << (b - 2) : 1;
	size_t nsize = n;
	while (nsize < t)
		nsize += step;

	if (nsize > n || fb->data_cl_host == NULL)
	{
		// At least one byte is requested so that NULL can only mean failure; the old block then
		// stays valid and in use.
		char *p = (char *) realloc(fb->data_cl_host, nsize ? nsize : 1);
		if (p == NULL)
		{
			wrfprintf(stderr, "data_cl_realloc(): couldn't grow the data mirror to %g MB\n", nsize / 1048576.);
			return;
		}
		memset(p + n, 0, nsize - n);
		fb->data_cl_host = p;
		fb->data_cl_size = nsize;
	}
	if (fb->data_table)
		fb->data_table->table_changed = 1;
}

void cl_copy_buffer_to_device(const void *host, size_t offset, size_t size)
{
	// No OpenCL device in this build: the CPU renderer reads the host mirror
	(void) host;
	(void) offset;
	(void) size;
}

void cl_copy_raster_to_device(size_t offset, raster_t r)
{
	(void) offset;
	(void) r;
}

void cl_data_find_max_free_space()
{
	cl_data_table_t *t = fb->data_table;
	if (t == NULL)
		return;
	// The bytes from dirty_start to free_start were filled since the last search, so they are
	// handed over before both fields move to another gap.
	if (t->dirty_start < t->free_start)
		cl_copy_buffer_to_device(&fb->data_cl_host[t->dirty_start], t->dirty_start, t->free_start - t->dirty_start);

	t->table_changed = 0;
	size_t best = 0, e = 0;
	t->free_start = t->free_end = 0;
	int found = 0;
	// The extra pass at i == count measures the tail behind the last entry. With entries at 0-100
	// and 200-300 in 1000 bytes the gaps are 100 and 700, so free_start becomes 300 and
	// insert_index 2. On a tie the earlier gap stays.
	for (int i = 0; i <= t->count; i++)
	{
		size_t gap_end = i < t->count ? t->entry[i].start : fb->data_cl_size;
		if (gap_end > e && gap_end - e > best)
		{
			best = gap_end - e;
			t->insert_index = i;
			t->free_start = e;
			t->free_end = gap_end;
			found = 1;
		}
		if (i < t->count)
			e = align_up(t->entry[i].end, 4);
	}
	t->dirty_start = found ? t->free_start : 0;
}

int cl_data_check_enough_room(size_t align, size_t size)
{
	cl_data_table_t *t = fb->data_table;
	if (t == NULL)
		return 0;
	size_t a = align_up(t->free_start, align);
	// Rounding may carry a past free_end, so that is tested first; the unsigned subtraction would
	// wrap.
	return a <= t->free_end && t->free_end - a >= size;
}

size_t cl_add_data_table_entry(size_t *insert_index, size_t start, const void *host, size_t len, int *index)
{
	cl_data_table_t *t = fb->data_table;
	if (t == NULL || *insert_index > (size_t) t->count || start + len > fb->data_cl_size)
		return 0;
	if (t->count >= t->as)
	{
		size_t as = alloc_enough2((void **) &t->entry, t->count + 1, t->as, sizeof(cl_data_table_entry_t), 1.5);
		if (as < (size_t) t->count + 1)
			return 0;
		t->as = (int) as;
	}
	size_t i = *insert_index;
	// Shifting the later entries up keeps the table sorted by start, which the gap search relies
	// on.
	memmove(&t->entry[i + 1], &t->entry[i], (t->count - i) * sizeof(cl_data_table_entry_t));
	t->entry[i] = cl_data_table_entry_t{start, start + len, 0, host};
	t->count++;
	if (index)
		*index = (int) i;
	memcpy(&fb->data_cl_host[start], host, len);
	return start;
}

size_t cl_add_buffer_to_data_table(const void *host, size_t len, size_t align, int *index)
{
	cl_data_table_t *t = fb->data_table;
	if (len == 0 || host == NULL || t == NULL)
		return 0;

	// The caller's index is only a hint: removals shift entries, so it counts only while the host
	// pointer still matches. Matching is by address alone and doesn't copy the data again.
	if (index && *index >= 0 && *index < t->count && t->entry[*index].host_ptr == host)
	{
		t->entry[*index].idle_frames = 0;
		return t->entry[*index].start;
	}

	for (int i = 0; i < t->count; i++)
		if (t->entry[i].host_ptr == host)
		{
			if (index)
				*index = i;
			t->entry[i].idle_frames = 0;
			return t->entry[i].start;
		}

	if (t->table_changed)
		cl_data_find_max_free_space();

	if (cl_data_check_enough_room(align, len) == 0)
	{
		// Earlier additions may have used up this gap while a larger one exists elsewhere, so a
		// new search comes before growing the block.
		cl_data_find_max_free_space();
		if (cl_data_check_enough_room(align, len) == 0)
		{
			data_cl_realloc(len);
			cl_data_find_max_free_space();
			if (cl_data_check_enough_room(align, len) == 0)
			{
				wrfprintf(stderr, "cl_add_buffer_to_data_table() couldn't make enough room in data_cl for %g MB buffer\n", len / 1048576.);
				return 0;
			}
		}
	}

	size_t a = align_up(t->free_start, align);
	size_t ii = t->insert_index;
	// Offset 0 is both a valid place and the failure value; new_index staying at -1 tells them
	// apart.
	int new_index = -1;
	if (cl_add_data_table_entry(&ii, a, host, len, &new_index) != a || new_index < 0)
		return 0;
	if (index)
		*index = new_index;
	// The next buffer goes right behind this one, in the block and in the table, so no search is
	// needed while the gap lasts.
	t->free_start = t->entry[new_index].end;
	t->entry[new_index].idle_frames = 0;
	t->insert_index++;
	return a;
}

// The first present plane, its size and alignment, in the order of addition
static const void *raster_table_plane(const raster_t *r, size_t *len, size_t *align)
{
	size_t px = (size_t) r->dim.x * r->dim.y;
	if (r->buf)	{ *len = r->buf_size; *align = 4; return r->buf; }
	if (r->sq)	{ *len = px * 4; *align = 4; return r->sq; }
	if (r->srgb)	{ *len = px * 4; *align = 4; return r->srgb; }
	if (r->f)	{ *len = px * 16; *align = 16; return r->f; }
	if (r->l)	{ *len = px * 8; *align = 8; return r->l; }
	return NULL;
}

size_t cl_add_raster_to_data_table(raster_t *r)
{
	if (r == NULL)
		return 0;
	size_t len = 0, align = 4;
	const void *p = raster_table_plane(r, &len, &align);
	if (p == NULL)
		return 0;
	return cl_add_buffer_to_data_table(p, len, align, &r->table_index);
}

void cl_data_table_remove_entry(int i)
{
	cl_data_table_t *t = fb->data_table;
	if (t == NULL || i < 0 || i >= t->count)
		return;
	memmove(&t->entry[i], &t->entry[i + 1], (t->count - i - 1) * sizeof(cl_data_table_entry_t));
	t->count--;
	t->table_changed = 1;
}

void cl_data_table_remove_entry_by_host_ptr(const void *p)
{
	cl_data_table_t *t = fb->data_table;
	if (t == NULL || p == NULL)
		return;
	for (int i = 0; i < t->count; i++)
		if (t->entry[i].host_ptr == p)
		{
			cl_data_table_remove_entry(i);
			return;
		}
}

void cl_unref_raster(raster_t *r)
{
	if (r == NULL)
		return;
	const void *p = r->srgb ? (const void *) r->srgb : r->l ? (const void *) r->l : r->f ? (const void *) r->f : r->sq ? (const void *) r->sq : (const void *) r->buf;
	cl_data_table_remove_entry_by_host_ptr(p);
}

void cl_data_table_prune_unused()
{
	cl_data_table_t *t = fb->data_table;
	if (t == NULL)
		return;
	// Going backwards, a removal shifts only entries already visited. An entry just added or found
	// again has 0 and goes to 1; if it isn't used before the next call, it is removed then.
	for (int i = t->count - 1; i >= 0; i--)
	{
		int v = t->entry[i].idle_frames;
		t->entry[i].idle_frames = v + 1;
		if (v > 0)
			cl_data_table_remove_entry(i);
	}
}
