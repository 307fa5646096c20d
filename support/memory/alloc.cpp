// alloc.cpp: array growth, 2D arrays and allocation lists.
#include "support/memory/alloc.h"
#include "support/memory/shared_pages.h"
#include <cstdint>
#include "support/general/wrappers.h"
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <mutex>
#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

// Reallocates *p to new_count elements and zeroes the part beyond alloc_count.
// Returns 0 (and leaves *p alone) when the size overflows or realloc fails.
static int grow_block(void **p, size_t alloc_count, size_t new_count, size_t elem_size)
{
	size_t bytes;
	// The product is checked before realloc, because a wrapped size would give a block far smaller
	// than new_count elements.
	if (__builtin_mul_overflow(new_count, elem_size, &bytes)) {
		wrfprintf(stderr, "realloc(*buffer=%p, size=%zu) failed.\n", *p, (size_t) -1);
		return 0;
	}

	// A size of 0 is asked for as 1 byte: realloc with 0 may free the block and return NULL, which
	// would look like a failure.
	void *r = realloc(*p, bytes ? bytes : 1);
	if (r == NULL) {
		wrfprintf(stderr, "realloc(*buffer=%p, size=%zu) failed.\n", *p, bytes);
		return 0;
	}
	*p = r;
	// Relies on new_count >= alloc_count, or the length would wrap. alloc_enough2 ensures it: it
	// gets here only when needed > alloc_count, and grown_count never goes below needed.
	memset((char *) r + alloc_count * elem_size, 0, bytes - alloc_count * elem_size);
	return 1;
}

// ceil(needed * ratio), never below needed; 0 when it does not fit a size_t
static size_t grown_count(size_t needed, double ratio)
{
	double n = ceil((double) needed * ratio);
	if (!(n < 18446744073709551616.))	// 2^64, also catches NaN
		return 0;
	size_t c = (size_t) n;
	// Above 2^53 a double drops low bits, so the result can fall short: needed = 2^53 + 1 with
	// ratio 1 becomes 2^53, and needed itself is returned instead.
	return c < needed ? needed : c;
}

// With 10 elements allocated, needed = 11 and ratio 1.5, ceil(16.5) gives 17 elements, of which 10
// to 16 are zeroed. The caller must store the result as its new count, since alloc_count is passed
// by value.
size_t alloc_enough2(void **p, size_t needed, size_t alloc_count, size_t elem_size, double ratio)
{
	if (needed <= alloc_count)
		return alloc_count;

	size_t new_count = grown_count(needed, ratio);
	// 0 can only mean failure here, as needed is at least 1 once it exceeds alloc_count.
	if (new_count == 0) {
		wrfprintf(stderr, "realloc(*buffer=%p, size=%zu) failed.\n", *p, (size_t) -1);
		return alloc_count;
	}
	if (grow_block(p, alloc_count, new_count, elem_size) == 0)
		return alloc_count;
	return new_count;
}

size_t alloc_enough_and_copy2(void **p, const void *src, size_t count, size_t alloc_count, size_t elem_size, double ratio)
{
	alloc_count = alloc_enough2(p, count, alloc_count, elem_size, ratio);
	if (alloc_count < count)	// the growth failed: copying would overrun the block
		return alloc_count;
	// memmove allows src to overlap the block, provided that no growth has moved the block src
	// points into.
	if (src && count)
		memmove(*p, src, count * elem_size);
	return alloc_count;
}

size_t alloc_enough_mutex2(void **p, size_t needed, size_t alloc_count, size_t elem_size, ks_mutex_t *m, double ratio)
{
	// Tested before locking, so a call that needs no growth never waits for m. The lock then
	// covers the time in which realloc may move the block and *p still holds the old address.
	if (needed <= alloc_count)
		return alloc_count;

	if (m)
		ks_mutex_lock(m);
	alloc_count = alloc_enough2(p, needed, alloc_count, elem_size, ratio);
	if (m)
		ks_mutex_unlock(m);
	return alloc_count;
}

void free_null(void **p)
{
	if (p == NULL)
		return;
	free(*p);
	*p = NULL;
}

void *copy_alloc(const void *src, size_t bytes)
{
	// NULL therefore stands for "nothing to copy" as well as for a failed malloc; copy_2d looks at
	// its source to tell them apart.
	if (src == NULL || bytes == 0)
		return NULL;
	void *r = malloc(bytes);
	if (r)
		memcpy(r, src, bytes);
	return r;
}

size_t fresh_piece_count(const void *block, size_t bytes)
{
	if (block == NULL || bytes == 0)
		return 0;
	// Both ends are turned into numbers of 2 MiB windows. A 2 MiB block starting 1 MiB past a
	// boundary touches two windows, so it has 2 pieces. The - 1 keeps a block that ends exactly on
	// a boundary from counting the next window.
	uintptr_t a = (uintptr_t) block, first = a / FRESH_PIECE_BYTES, last = (a + bytes - 1) / FRESH_PIECE_BYTES;
	return (size_t) (last - first + 1);
}

void *map_2m_block(size_t bytes, size_t *mapped)
{
	const uintptr_t huge = FRESH_PIECE_BYTES;
	bytes = (bytes + huge - 1) / huge * huge;
	// 2 MiB extra ensures that an aligned block fits wherever the mapping lands. For 3 MiB, bytes
	// becomes 4 MiB and span 6 MiB; if p is 1 MiB past a boundary, 1 MiB is cut off in front and 1
	// MiB behind.
	const size_t span = bytes + huge;
	void *p = mmap(NULL, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (p == MAP_FAILED)
		return NULL;
	// the part before the first 2 MiB boundary and after the block go back
	uintptr_t a = ((uintptr_t) p + huge - 1) & ~(huge - 1), end = (uintptr_t) p + span;
	if (a > (uintptr_t) p)
		munmap(p, a - (uintptr_t) p);
	if (end > a + bytes)
		munmap((void *) (a + bytes), end - (a + bytes));
	if (mapped)
		*mapped = bytes;
	return (void *) a;
}

// mapped must be the rounded size from map_2m_block; the size first asked for could leave the tail
// mapped.
void unmap_2m_block(void *block, size_t mapped)
{
	if (block)
		munmap(block, mapped);
}

void give_back_free_heap()
{
#ifdef __GLIBC__
	static std::mutex one_at_a_time;
	std::lock_guard<std::mutex> lock(one_at_a_time);
	malloc_trim(0);
#endif
}

void map_fresh_piece(void *block, size_t bytes, size_t piece)
{
	if (piece >= fresh_piece_count(block, bytes))
		return;
	uintptr_t a = (uintptr_t) block, end = a + bytes;
	// The window is cut to the block at both ends, so bytes of neighbouring allocations are never
	// zeroed. For 2 MiB starting 1 MiB past a boundary, pieces 0 and 1 are 1 MiB each.
	uintptr_t from = (a / FRESH_PIECE_BYTES + piece) * FRESH_PIECE_BYTES, to = from + FRESH_PIECE_BYTES;
	if (from < a)
		from = a;
	if (to > end)
		to = end;
	volatile char *c = (volatile char *) from;	// the writes are the point
	// The first write goes to from itself, which may lie inside a page; later ones go to page
	// starts. From address 4100 the next is 8192.
	for (uintptr_t at = from; at < to; at = (at / 4096 + 1) * 4096)
		c[at - from] = 0;
}

size_t fresh_piece_count_list(void *const *blocks, const size_t *bytes, int count)
{
	size_t n = 0;
	for (int i = 0; i < count; i++)
		n += fresh_piece_count(blocks[i], bytes[i]);
	return n;
}

void map_fresh_piece_list(void *const *blocks, const size_t *bytes, int count, size_t piece)
{
	for (int i = 0; i < count; i++)
	{
		// piece counts through all blocks in turn. With 2 and 3 pieces, piece 3 skips the first
		// block and becomes piece 1 of the second. A number past the total maps nothing.
		size_t n = fresh_piece_count(blocks[i], bytes[i]);
		if (piece < n)
		{
			map_fresh_piece(blocks[i], bytes[i], piece);
			return;
		}
		piece -= n;
	}
}

size_t next_aligned_offset(size_t offset, size_t alignment)
{
	if (alignment == 0 || (offset & (alignment - 1)) == 0)
		return offset;
	// Setting the low bits gives the last offset before the next multiple: 13 with alignment 8
	// becomes 15, then 16.
	return (offset | (alignment - 1)) + 1;
}

void **calloc_2d(size_t rows, size_t cols, size_t elem_size)
{
	size_t row_bytes;
	// Refuses oversized rows before anything is allocated, even for 0 rows, where the loop would
	// not run.
	if (__builtin_mul_overflow(cols, elem_size, &row_bytes))
		return NULL;

	void **a = (void **) calloc(rows ? rows : 1, sizeof(void *));
	if (a == NULL)
		return NULL;

	for (size_t i = 0; i < rows; i++) {
		// Zero sizes become 1, so that NULL from calloc means only that memory ran out.
		a[i] = calloc(cols ? cols : 1, elem_size ? elem_size : 1);
		if (a[i] == NULL) {
			// Row i failed, so just the i rows before it are freed.
			free_2d(a, i);
			return NULL;
		}
	}
	return a;
}

void **calloc_2d_contig(size_t rows, size_t cols, size_t elem_size)
{
	size_t row_bytes, total;
	if (__builtin_mul_overflow(cols, elem_size, &row_bytes) || __builtin_mul_overflow(rows, row_bytes, &total))
		return NULL;

	// At least one slot even for 0 rows, because a[0] is written below.
	void **a = (void **) calloc(rows ? rows : 1, sizeof(void *));
	if (a == NULL)
		return NULL;

	char *block = (char *) calloc(total ? total : 1, 1);
	if (block == NULL) {
		free(a);
		return NULL;
	}

	for (size_t i = 0; i < rows; i++)
		a[i] = block + i * row_bytes;
	a[0] = block;	// also for 0 rows, so that free_2d(a, 1) frees the block
	return a;
}

// A zeroed rows x cols block from make (one of the shared-pages allocators),
// or from calloc when make gives none
static void **calloc_2d_contig_pages(size_t rows, size_t cols, size_t elem_size, void *(*make)(size_t))
{
	size_t total;
	// total first holds the bytes of one row and is then multiplied by rows. The first check also
	// covers cols * elem_size further down.
	if (__builtin_mul_overflow(cols, elem_size, &total) || __builtin_mul_overflow(rows, total, &total))
		return NULL;
	void *block = total ? make(total) : NULL;
	if (block == NULL)
		return calloc_2d_contig(rows, cols, elem_size);
	void **a = array_1d_to_2d_contig(block, rows, cols * elem_size);
	// Without row pointers nobody owns the block yet, so it goes back the way it came, not through
	// free.
	if (a == NULL)
		shared_pages_free(block);
	return a;
}

void **calloc_2d_contig_shared(size_t rows, size_t cols, size_t elem_size)
{
	return calloc_2d_contig_pages(rows, cols, elem_size, shared_pages_alloc);
}

void seal_2d_contig(void **array)
{
	if (array)
		shared_pages_seal(array[0]);
}

void **view_2d_contig(void **src, size_t rows, size_t cols, size_t elem_size)
{
	// Row 0 is the start of the whole block, which is what the shared_pages functions are given. A
	// NULL src or 0 rows goes to copy_2d_contig, which yields a zeroed or empty array.
	void *view = src && rows ? shared_pages_view(src[0]) : NULL;
	if (view == NULL)
		return copy_2d_contig(src, rows, cols, elem_size);
	void **a = array_1d_to_2d_contig(view, rows, cols * elem_size);
	if (a == NULL)
		shared_pages_free(view);
	return a;
}

void **calloc_2d_contig_remappable(size_t rows, size_t cols, size_t elem_size)
{
	return calloc_2d_contig_pages(rows, cols, elem_size, shared_pages_alloc_anonymous);
}

int remap_2d_contig(void **array, void **sealed)
{
	return array && sealed ? shared_pages_remap_view(array[0], sealed[0]) : 0;
}

int zero_2d_contig_remappable(void **array)
{
	return array ? shared_pages_remap_anonymous(array[0]) : 0;
}

int fresh_2d_contig_shared(void **array)
{
	return array ? shared_pages_remap_file(array[0]) : 0;
}

int sealed_2d_contig(void **array)
{
	return array ? shared_pages_is_sealed(array[0]) : 0;
}

int unwritten_2d_contig(void **array)
{
	return array ? shared_pages_unwritten(array[0]) : 0;
}

void **array_1d_to_2d_contig(void *block, size_t rows, size_t row_bytes)
{
	void **a = (void **) calloc(rows ? rows : 1, sizeof(void *));
	// On failure the block still belongs to the caller, as calloc_2d_contig_pages and
	// view_2d_contig rely on.
	if (a == NULL)
		return NULL;
	for (size_t i = 0; i < rows; i++)
		a[i] = (char *) block + i * row_bytes;
	a[0] = block;
	return a;
}

void **copy_2d(void **src, size_t rows, size_t row_bytes)
{
	void **a = (void **) calloc(rows ? rows : 1, sizeof(void *));
	if (a == NULL)
		return NULL;

	for (size_t i = 0; i < rows; i++) {
		a[i] = copy_alloc(src ? src[i] : NULL, row_bytes);
		// copy_alloc also returns NULL for a NULL row or 0 bytes. Those rows stay NULL in the
		// copy; only a row with something to copy counts as a failure.
		if (a[i] == NULL && src && src[i] && row_bytes) {
			free_2d(a, i);
			return NULL;
		}
	}
	return a;
}

void **copy_2d_contig(void **src, size_t rows, size_t cols, size_t elem_size)
{
	void **a = calloc_2d_contig(rows, cols, elem_size);
	// Rows are copied through their pointers, so src may have separate rows. A NULL row leaves
	// zeros in the copy.
	if (a && src)
		for (size_t i = 0; i < rows; i++)
			if (src[i])
				memcpy(a[i], src[i], cols * elem_size);
	return a;
}

void **memcpy_2d(void **dst, void **src, size_t rows, size_t row_bytes)
{
	if (dst == NULL || src == NULL)
		return NULL;
	for (size_t i = 0; i < rows; i++)
		memcpy(dst[i], src[i], row_bytes);
	return dst;
}

// Note the order: row_bytes comes before rows here, the reverse of memcpy_2d.
void **memset_2d(void **array, int byte, size_t row_bytes, size_t rows)
{
	if (array == NULL)
		return NULL;
	for (size_t i = 0; i < rows; i++)
		memset(array[i], byte & 0xff, row_bytes);
	return array;
}

void free_2d(void **array, size_t rows)
{
	if (array == NULL)
		return;
	// Row 0 is offered to shared_pages_free first and goes to free only when that returns 0. For a
	// contiguous array rows must be 1, since its later rows point inside the block and are not
	// allocations.
	for (size_t i = 0; i < rows; i++)
		if (i > 0 || !shared_pages_free(array[0]))
			free(array[i]);
	free(array);
}

void free_null_2d(void ***array, size_t rows)
{
	if (array == NULL)
		return;
	free_2d(*array, rows);
	*array = NULL;
}

void **add_to_alloc_list(void *p, alloc_list_t *list)
{
	// From a zeroed list the slots grow to 2, then 6 (3 needed, doubled). When growth fails alloc
	// stays the same, so the test below skips p instead of writing past the end.
	list->alloc = alloc_enough2((void **) &list->list, list->count + 1, list->alloc, sizeof(void *), 2.);
	if (list->count < list->alloc)
		list->list[list->count++] = p;
	else
		wrfprintf(stderr, "add_to_alloc_list() could not record %p\n", p);
	return list->list;
}

void *malloc_list(size_t size, alloc_list_t *list)
{
	void *p = malloc(size);
	add_to_alloc_list(p, list);
	return p;
}

void *calloc_list(size_t count, size_t size, alloc_list_t *list)
{
	void *p = calloc(count, size);
	add_to_alloc_list(p, list);
	return p;
}

int free_alloc_list(alloc_list_t *list)
{
	// NULL entries from failed allocations do no harm, as free ignores them.
	for (size_t i = 0; i < list->count; i++)
		free(list->list[i]);
	free(list->list);
	// Zeroed, the list can be filled again, and freeing it twice does nothing.
	memset(list, 0, sizeof(*list));
	return 0;
}
