// data_cl.cpp: the device data table and the host and device copies of the
// frame buffer's draw data (see data_cl.h).
#include "support/graphics/data_cl.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/math/functions.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/framebuffer_cl.h"

static size_t align_up(size_t v, size_t align)
{
	if (align < 2)
		return v;
	return (v + align - 1) & ~(align - 1);
}

// The device buffer's owner in OpenCL mode, NULL in the other modes
static fb_cl_t *device_state()
{
	fb_cl_t *s = fb->use_drawq == 1 ? fb->cl : NULL;
	return s && s->clctx.context ? s : NULL;
}

//==== Hash index ====

static void hash_links_empty(cl_hash_pair_t *a, int n)
{
	for (int i = 0; i < n; i++)
		a[i] = cl_hash_pair_t{-1, -1};
}

// Empties every chain; the arrays are kept
static void hash_index_clear(cl_data_table_t *t)
{
	if (t->hash_head)
		hash_links_empty(t->hash_head, CL_HASH_HEAD_SLOTS);
	if (t->hash_overflow)
		hash_links_empty(t->hash_overflow, t->hash_overflow_as);
	t->hash_overflow_count = 0;
}

// The head slots and an overflow array of 16 links, all empty; 0, -1 when out of memory
static int hash_index_alloc(cl_data_table_t *t)
{
	if (t->hash_head)
		return 0;
	t->hash_head = (cl_hash_pair_t *) wrmalloc(CL_HASH_HEAD_SLOTS * sizeof(cl_hash_pair_t));
	t->hash_overflow = (cl_hash_pair_t *) wrmalloc(16 * sizeof(cl_hash_pair_t));
	if (t->hash_head == NULL || t->hash_overflow == NULL)
	{
		free(t->hash_head);
		free(t->hash_overflow);
		t->hash_head = t->hash_overflow = NULL;
		t->hash_overflow_as = t->hash_overflow_count = 0;
		return -1;
	}
	t->hash_overflow_as = 16;
	hash_index_clear(t);
	return 0;
}

static void hash_index_free(cl_data_table_t *t)
{
	free(t->hash_head);
	free(t->hash_overflow);
	t->hash_head = t->hash_overflow = NULL;
	t->hash_overflow_as = t->hash_overflow_count = 0;
}

static int hash_link_matches(const cl_data_table_t *t, const cl_hash_pair_t *l, const void *p)
{
	return l->entry >= 0 && l->entry < t->count && t->entry[l->entry].host_ptr == p;
}

cl_hash_pair_t *hash_table_get_elem(const void *p, int slot)
{
	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL || t->hash_head == NULL || slot < 0 || slot >= CL_HASH_HEAD_SLOTS)
		return NULL;
	cl_hash_pair_t *l = &t->hash_head[slot];
	if (l->entry < 0)
		return NULL;
	// At most one step per overflow link, so a damaged chain that loops still ends
	for (int steps = 0; steps <= t->hash_overflow_count; steps++)
	{
		if (hash_link_matches(t, l, p))
			return l;
		if (l->next < 0 || l->next >= t->hash_overflow_count)
			return NULL;
		l = &t->hash_overflow[l->next];
	}
	return NULL;
}

int hash_table_get_index(const void *p, int slot)
{
	cl_hash_pair_t *l = hash_table_get_elem(p, slot);
	return l ? l->entry : -1;
}

int hash_table_add(int slot, int entry)
{
	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL || slot < 0 || slot >= CL_HASH_HEAD_SLOTS || entry < 0 || hash_index_alloc(t))
		return -1;
	cl_hash_pair_t *l = &t->hash_head[slot];
	if (l->entry < 0)
	{
		*l = cl_hash_pair_t{entry, -1};
		return 0;
	}
	if (t->hash_overflow_count >= t->hash_overflow_as)
	{
		int old_as = t->hash_overflow_as;
		size_t as = alloc_enough2((void **) &t->hash_overflow, t->hash_overflow_count + 1, old_as, sizeof(cl_hash_pair_t), 2.);
		if (as < (size_t) t->hash_overflow_count + 1)
			return -1;
		t->hash_overflow_as = (int) as;
		hash_links_empty(&t->hash_overflow[old_as], t->hash_overflow_as - old_as);
		l = &t->hash_head[slot];
	}
	// To the chain's end, so earlier links are found first
	int steps = 0;
	while (l->next >= 0 && l->next < t->hash_overflow_count && steps++ <= t->hash_overflow_count)
		l = &t->hash_overflow[l->next];
	int n = t->hash_overflow_count++;
	t->hash_overflow[n] = cl_hash_pair_t{entry, -1};
	l->next = n;
	return 0;
}

//==== Table ====

// An empty table over the whole mirror
static void clear_table(cl_data_table_t *t)
{
	t->count = 0;
	t->dirty_start = t->free_start = t->insert_index = 0;
	t->free_end = fb->data_cl_size;
	t->table_changed = 1;
	hash_index_clear(t);	// its links name entries that are gone
}

// Frees the host mirror and empties the table: entries over a freed mirror
// would be found again over zeroed bytes
static void drop_host_mirror(cl_data_table_t *t)
{
	free(fb->data_cl_host);
	fb->data_cl_host = NULL;
	fb->data_cl_size = 0;
	if (t)
		clear_table(t);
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

	fb_cl_t *s = device_state();
	if (s)
	{
		if (s->data_cl)
			clReleaseMemObject(s->data_cl);
		int err = 0;
		s->data_cl = fb->data_cl_size ? clCreateBuffer(s->clctx.context, CL_MEM_READ_WRITE, fb->data_cl_size, NULL, &err) : NULL;
		if (err)
		{
			s->data_cl = NULL;
			print_cl_error("clCreateBuffer (in data_cl_alloc(), for fb->data_cl)", err);
			return;
		}
	}

	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL)
		t = fb->cl_data_table = (cl_data_table_t *) wrcalloc(1, sizeof(cl_data_table_t));
	if (t == NULL)
		return;
	free(t->entry);
	hash_index_free(t);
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
	if (fb->cl && fb->cl->data_cl)
	{
		if (fb->cl->clctx.command_queue)
			clFinish(fb->cl->clctx.command_queue);	// no upload may still read the mirror
		clReleaseMemObject(fb->cl->data_cl);
		fb->cl->data_cl = NULL;
	}
	free(fb->data_cl_host);
	fb->data_cl_host = NULL;
	fb->data_cl_size = 0;
	if (fb->cl_data_table)
	{
		free(fb->cl_data_table->entry);
		hash_index_free(fb->cl_data_table);
	}
	free(fb->cl_data_table);
	fb->cl_data_table = NULL;
}

// The device buffer of size bytes, retried 8 MiB smaller on each failure down
// to nothing; the size obtained, 0 when none could be made
static size_t create_device_buffer(fb_cl_t *s, size_t size)
{
	const size_t step = 0x800000;
	for (;;)
	{
		int err = 0;
		s->data_cl = clCreateBuffer(s->clctx.context, CL_MEM_READ_WRITE, size, NULL, &err);
		if (err == 0)
			return size;
		s->data_cl = NULL;
		if (size <= step)
		{
			print_cl_error("clCreateBuffer (in data_cl_realloc(), for fb->data_cl)", err);
			return 0;
		}
		size -= step;
	}
}

void data_cl_realloc(int64 extra)
{
	cl_data_table_t *t = fb->cl_data_table;
	fb_cl_t *s = device_state();
	if (s)
	{
		// Uploads in flight read the mirror, and the kernel the buffer
		int err = clFinish(s->clctx.command_queue);
		if (err)
		{
			print_cl_error("clFinish in data_cl_realloc()", err);
			return;
		}
		if (s->data_cl)
		{
			err = clReleaseMemObject(s->data_cl);
			if (err)
			{
				print_cl_error("clReleaseMemObject (in data_cl_realloc(), for fb->data_cl)", err);
				return;
			}
			s->data_cl = NULL;
		}
	}
	// The renderer reads a copy of the mirror made when its frame began, but
	// the frame's copy must be complete before the mirror goes away
	else if (fb->use_drawq == 2)
		drawq_soft_finish();

	if (extra < 0)
	{
		drop_host_mirror(t);
		return;
	}

	size_t n = fb->data_cl_size, want = n + (size_t) extra;
	// Steps of a quarter of want's power of two (an eighth above 200 MiB):
	// b is the index of want's highest set bit
	int b = log2_ffo64(want) - 1;
	if (want > 209715200)
		b--;
	size_t step = b >= 2 ? (size_t) 1 << (b - 2) : 1;
	size_t nsize = n;
	while (nsize < want)
		nsize += step;

	if (s)
	{
		size_t got = create_device_buffer(s, nsize ? nsize : 1);
		if (got == 0)
		{
			// Nothing to render from: the mirror goes too
			drop_host_mirror(t);
			return;
		}
		if (got < n)
			wrfprintf(stderr, "data_cl_realloc() made fb->data_cl smaller, %g MB to %g MB\n", n / 1048576., got / 1048576.);
		nsize = got;
	}

	if (nsize > n || fb->data_cl_host == NULL)
	{
		char *p = (char *) realloc(fb->data_cl_host, nsize ? nsize : 1);
		if (p == NULL)
		{
			wrfprintf(stderr, "data_cl_realloc(): couldn't grow the data mirror to %g MB\n", nsize / 1048576.);
			if (s && s->data_cl)
			{
				clReleaseMemObject(s->data_cl);
				s->data_cl = NULL;
			}
			return;
		}
		memset(p + n, 0, nsize - n);
		fb->data_cl_host = p;
	}
	fb->data_cl_size = nsize;	// may be below the mirror's allocation when the device gave less

	if (t)
	{
		// Entries past the end of a smaller buffer are lost
		for (int i = t->count - 1; i >= 0; i--)
			if (t->entry[i].end > nsize)
				cl_data_table_remove_entry(i);
		if (t->dirty_start > nsize)
			t->dirty_start = nsize;
		if (t->free_start > nsize)
			t->free_start = nsize;
		if (t->free_end > nsize)
			t->free_end = nsize;
	}
	if (s && s->data_cl)
	{
		size_t keep = n < nsize ? n : nsize;
		int err = keep ? clEnqueueWriteBuffer(s->clctx.command_queue, s->data_cl, CL_TRUE, 0, keep, fb->data_cl_host, 0, NULL, NULL) : 0;
		if (err)
			print_cl_error("clEnqueueWriteBuffer (in data_cl_realloc(), for fb->data_cl)", err);
	}
	if (t)
		t->table_changed = 1;
}

void cl_copy_buffer_to_device(const void *host, size_t offset, size_t size)
{
	fb_cl_t *s = device_state();
	if (s == NULL || s->data_cl == NULL || fb->discard || size == 0 || host == NULL)
		return;
	if (offset > fb->data_cl_size || size > fb->data_cl_size - offset)
		return;
	// Not blocking: host is the mirror, which stays until data_cl_realloc
	// finishes the queue, or a buffer whose upload drawq_run waits for
	int err = clEnqueueWriteBuffer(s->clctx.command_queue, s->data_cl, CL_FALSE, offset, size, host, 0, NULL, NULL);
	if (err)
		print_cl_error("clEnqueueWriteBuffer (in cl_copy_buffer_to_device(), for fb->data_cl)", err);
}

void cl_copy_raster_to_device(size_t offset, raster_t r)
{
	size_t px = (size_t) r.dim.x * r.dim.y;
	if (r.buf)
		cl_copy_buffer_to_device(r.buf, offset, r.buf_size);
	else if (r.sq)
		cl_copy_buffer_to_device(r.sq, offset, px * 4);
	else if (r.srgb)
		cl_copy_buffer_to_device(r.srgb, offset, px * 4);
	else if (r.f)
		cl_copy_buffer_to_device(r.f, offset, px * 16);
}

void cl_data_find_max_free_space()
{
	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL)
		return;
	if (t->dirty_start < t->free_start)
		cl_copy_buffer_to_device(&fb->data_cl_host[t->dirty_start], t->dirty_start, t->free_start - t->dirty_start);

	t->table_changed = 0;
	size_t best = 0, e = 0;
	t->free_start = t->free_end = 0;
	int found = 0;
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
	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL)
		return 0;
	size_t a = align_up(t->free_start, align);
	return a <= t->free_end && t->free_end - a >= size;
}

size_t cl_add_data_table_entry(size_t *insert_index, size_t start, const void *host, size_t len, int *index)
{
	cl_data_table_t *t = fb->cl_data_table;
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
	cl_data_table_t *t = fb->cl_data_table;
	if (len == 0 || host == NULL || t == NULL)
		return 0;

	if (index && *index >= 0 && *index < t->count && t->entry[*index].host_ptr == host)
	{
		t->entry[*index].idle_frames = 0;
		return t->entry[*index].start;
	}

	hash_index_alloc(t);	// on the first insertion; lookups run without it when memory is short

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
		cl_data_find_max_free_space();
		if (cl_data_check_enough_room(align, len) == 0)
		{
			data_cl_realloc(len);
			cl_data_find_max_free_space();
			if (cl_data_check_enough_room(align, len) == 0)
			{
				wrfprintf(stderr, "cl_add_buffer_to_data_table() couldn't make enough room in data_cl for %g MB buffer\n", len / 1048576.);
				return SIZE_MAX;
			}
		}
	}

	size_t a = align_up(t->free_start, align);
	size_t ii = t->insert_index;
	int new_index = -1;
	if (cl_add_data_table_entry(&ii, a, host, len, &new_index) != a || new_index < 0)
		return SIZE_MAX;
	if (index)
		*index = new_index;
	t->free_start = t->entry[new_index].end;
	t->entry[new_index].idle_frames = 0;
	t->insert_index++;
	return a;
}

// The first present plane, its size and alignment: the one plane of a raster
// that adding and removing both mean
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
	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL || i < 0 || i >= t->count)
		return;
	memmove(&t->entry[i], &t->entry[i + 1], (t->count - i - 1) * sizeof(cl_data_table_entry_t));
	t->count--;
	t->table_changed = 1;
}

void cl_data_table_remove_entry_by_host_ptr(const void *p)
{
	cl_data_table_t *t = fb->cl_data_table;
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
	// The plane that adding took, whatever others the raster also has
	size_t len, align;
	cl_data_table_remove_entry_by_host_ptr(raster_table_plane(r, &len, &align));
}

void cl_data_table_prune_unused()
{
	cl_data_table_t *t = fb->cl_data_table;
	if (t == NULL)
		return;
	for (int i = t->count - 1; i >= 0; i--)
	{
		int v = t->entry[i].idle_frames;
		t->entry[i].idle_frames = v + 1;
		if (v > 0)
			cl_data_table_remove_entry(i);
	}
}
