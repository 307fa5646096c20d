// alloc.h: the growth rule of every dynamic array, freeing through a pointer,
// two-dimensional arrays and lists of allocations freed together.
//
// A dynamic array is a pointer plus two counts kept by its owner: elements in use
// and elements allocated. Grow it with
//	as = alloc_enough2((void **) &array, needed, as, sizeof(*array), 1.5);
// which zeroes the new part, so everything beyond the used count is zero. A failed
// growth prints a message and returns the old count with the old block untouched:
// compare the result with what you need when the size comes from outside.
//
// 2D arrays are arrays of row pointers. A contiguous one (calloc_2d_contig,
// array_1d_to_2d_contig) keeps all rows in one block owned by row 0: free it with
// free_2d(a, 1). A separate one (calloc_2d, copy_2d) has a block per row: free it
// with free_2d(a, rows). The makers return NULL, with nothing left allocated, when
// any allocation fails or the sizes overflow.
#pragma once
#include <cstddef>
#include "support/general/threading.h"

// Growth and release
size_t alloc_enough2(void **p, size_t needed, size_t alloc_count, size_t elem_size, double ratio);	// returns the new allocated count
size_t alloc_enough_and_copy2(void **p, const void *src, size_t count, size_t alloc_count, size_t elem_size, double ratio);	// grows, then copies count elements from src
size_t alloc_enough_mutex2(void **p, size_t needed, size_t alloc_count, size_t elem_size, ks_mutex_t *m, double ratio);	// reallocates with m locked (m may be NULL)
void free_null(void **p);	// frees *p and sets it to NULL; nothing when p is NULL
void *copy_alloc(const void *src, size_t bytes);	// a malloc'd copy; NULL for a NULL src or 0 bytes
size_t next_aligned_offset(size_t offset, size_t alignment);	// rounded up to a multiple of alignment (a power of 2)

// Mapping fresh memory ahead of the threads that fill it. Where the kernel
// gives huge pages unasked, it maps and zeroes one on its first write, and two threads that write one at
// once each zero a page of their own, of which one is thrown away: threads
// that fill a large new block in parts that don't line up with huge pages
// zero most pages several times over. Instead each first takes pieces from a
// shared counter and maps them:
//	for (size_t k; (k = next.fetch_add(1)) < fresh_piece_count(p, bytes); )
//		map_fresh_piece(p, bytes, k);
// Piece k is the part of the block in the k-th 2 MiB of address space from
// the one where the block starts. Mapping writes a zero byte to every 4 KiB
// page of the piece: for memory nothing was written to yet (or zeroed).
// The _list forms count and map the pieces of count blocks, one block's
// after the other's.
enum { FRESH_PIECE_BYTES = 2 << 20 };
size_t fresh_piece_count(const void *block, size_t bytes);
void map_fresh_piece(void *block, size_t bytes, size_t piece);
size_t fresh_piece_count_list(void *const *blocks, const size_t *bytes, int count);
void map_fresh_piece_list(void *const *blocks, const size_t *bytes, int count, size_t piece);

// A block in an anonymous mapping of its own, starting at a multiple of 2 MiB
// so that all of it may be huge pages, for buffers too large to give back to
// malloc (glibc's free of a block that size raises its threshold for mapping
// blocks to it, and the next ones of that size stay resident in an arena).
// bytes is rounded up to a multiple of 2 MiB, which *mapped gets when not
// NULL; NULL when the system refuses. unmap_2m_block(p, mapped) gives it back.
void *map_2m_block(size_t bytes, size_t *mapped);
void unmap_2m_block(void *block, size_t mapped);
// The heap's free pages given back to the system (glibc's malloc_trim(0)),
// one caller at a time: the first call in a process whose malloc glibc never
// served (under AddressSanitizer) sets glibc's heap up, and a second thread
// calling meanwhile read it half made. Nothing elsewhere than glibc.
void give_back_free_heap();

// Two-dimensional arrays
void **calloc_2d(size_t rows, size_t cols, size_t elem_size);
void **calloc_2d_contig(size_t rows, size_t cols, size_t elem_size);
void **array_1d_to_2d_contig(void *block, size_t rows, size_t row_bytes);	// row pointers into block, which row 0 then owns
void **copy_2d(void **src, size_t rows, size_t row_bytes);	// separate copy
void **copy_2d_contig(void **src, size_t rows, size_t cols, size_t elem_size);	// contiguous copy; zeroed for a NULL src
void **memcpy_2d(void **dst, void **src, size_t rows, size_t row_bytes);	// dst, or NULL when either is NULL
void **memset_2d(void **array, int byte, size_t row_bytes, size_t rows);
// A contiguous array in a memory file (support/memory/shared_pages.h), or from
// calloc where none can be made: the same to read and write, freed the same way.
// Sealed, it gives views: contiguous arrays of its contents at the seal that
// share its pages until either writes them (a separate copy when it is no
// sealed block, as copy_2d_contig makes it).
void **calloc_2d_contig_shared(size_t rows, size_t cols, size_t elem_size);
void seal_2d_contig(void **array);	// fixes the contents its views show; nothing for an array not made shared
void **view_2d_contig(void **src, size_t rows, size_t cols, size_t elem_size);
// A contiguous array of anonymous memory in a mapping of its own (from calloc
// where none can be made), which remap_2d_contig can later turn, in place,
// into a view of a sealed array of its size: 1 when it did, 0 (nothing
// changed) when either is not such an array. unwritten_2d_contig: 1 while a
// sealed array or view still holds its contents at the seal, page for page.
void **calloc_2d_contig_remappable(size_t rows, size_t cols, size_t elem_size);
int remap_2d_contig(void **array, void **sealed);
int unwritten_2d_contig(void **array);
// A remappable array or a view made zeros of its own memory again, in place
// (shared_pages_remap_anonymous): 1 when done, 0 (nothing changed) for any other
int zero_2d_contig_remappable(void **array);
// A sealed array or view made zeros of a memory file of its own again, in
// place (shared_pages_remap_file), unsealed until seal_2d_contig: for an
// array about to be written whole. 1 when done, 0 (nothing changed) for any other
int fresh_2d_contig_shared(void **array);
int sealed_2d_contig(void **array);	// 1 for a sealed array or a view, whose pages are its file's until written
void free_2d(void **array, size_t rows);	// frees rows row pointers (row 0 unmapped when it is a shared block), then the array
void free_null_2d(void ***array, size_t rows);	// free_2d, then *array = NULL
// Typed forms, so that `float **im` needs no casts
#define calloc_2d_contig_t(type, rows, cols) ((type **) calloc_2d_contig(rows, cols, sizeof(type)))
#define calloc_2d_contig_shared_t(type, rows, cols) ((type **) calloc_2d_contig_shared(rows, cols, sizeof(type)))
#define calloc_2d_contig_remappable_t(type, rows, cols) ((type **) calloc_2d_contig_remappable(rows, cols, sizeof(type)))
#define calloc_2d_t(type, rows, cols) ((type **) calloc_2d(rows, cols, sizeof(type)))

// Lists of allocations freed together
struct alloc_list_t {
	void **list;	// the pointers recorded so far
	size_t count;	// how many
	size_t alloc;	// slots allocated
};

void **add_to_alloc_list(void *p, alloc_list_t *list);	// records p; returns list->list
void *malloc_list(size_t size, alloc_list_t *list);	// malloc, recorded (also when NULL)
void *calloc_list(size_t count, size_t size, alloc_list_t *list);
int free_alloc_list(alloc_list_t *list);	// frees everything recorded and zeroes the record; returns 0
