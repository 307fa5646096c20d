// data_cl.h: the device data table, which places every buffer the draw-queue
// renderers read (the queue arrays and sprite pixels) into one byte buffer per
// frame buffer, the host mirror fb->data_cl_host of fb->data_cl_size bytes.
// A host buffer is copied once and found again by its address while it is used
// in every frame; a buffer not looked up between two prunes (drawq_reinit)
// loses its place:
//
//	size_t off = cl_add_buffer_to_data_table(pixels, len, 4, &r->table_index);
//	// the renderer reads fb->data_cl_host + off
//
// In OpenCL mode (fb->use_drawq 1) the mirror has a device copy, fb->cl->data_cl,
// of the same size: bytes written into the mirror are uploaded as one dirty
// range before each kernel run. The CPU renderer (mode 2) reads a copy of the
// mirror, and the uploads do nothing.
// Main thread only (the thread that draws into fb).
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/graphics/raster.h"

struct cl_data_table_entry_t
{
	size_t start;		// first byte of the copy in the mirror
	size_t end;		// one past its last byte
	int idle_frames;	// prunes since it was last looked up; 0 = looked up since
	const void *host_ptr;	// the buffer that was copied, the lookup key
};

// One link of the hash index: an entry of the table and the next link of its
// chain. entry < 0 is an empty link; next < 0 ends the chain, else it is a
// position in the overflow array.
struct cl_hash_pair_t
{
	int entry, next;
};

#define CL_HASH_HEAD_SLOTS 65536

// Entries are sorted by start and never overlap. [dirty_start, free_start) was
// written since the last upload; [free_start, free_end) is free and lies just
// before entry insert_index (or after the last entry).
struct cl_data_table_t
{
	size_t dirty_start, free_start, free_end, insert_index;
	int table_changed;	// 1 = the next insertion searches the largest gap again
	cl_data_table_entry_t *entry;
	int count, as;
	// Hash index by host address, made on the first insertion: a chain per
	// head slot, its links after the head in the overflow array. The table's
	// own lookups scan the entries; the index holds what hash_table_add put
	// in. Entries move when others are inserted or removed, so a lookup
	// checks that the entry a link names still holds the address; emptying
	// the table empties the index.
	cl_hash_pair_t *hash_head;	// CL_HASH_HEAD_SLOTS links, NULL before the first insertion
	cl_hash_pair_t *hash_overflow;	// hash_overflow_as links, hash_overflow_count of them in use
	int hash_overflow_as, hash_overflow_count;
};

// Mirror of mib MiB and an empty table with room for 128 entries
void data_cl_alloc(int mib);
// Grows the mirror (and the device buffer) by at least extra bytes (quarter
// steps of its power of two, eighths above 200 MiB); extra < 0 frees both and
// empties the table. A device that gives less (8 MiB steps down) drops the
// entries past the new end; one that gives nothing leaves no mirror.
void data_cl_realloc(int64 extra);
void data_cl_free();	// the mirror, the device buffer and the table

// Offset of host's copy, copying it in when absent; index caches the entry's
// index between calls (may be NULL). 0 for len 0; SIZE_MAX (no entry made)
// when nothing fits: 0 is where the first buffer lies, so a failure given as
// 0 would have the caller's entry draw that buffer's bytes as its own.
size_t cl_add_buffer_to_data_table(const void *host, size_t len, size_t align, int *index);
// r's first plane of: byte buffer, square-root, sRGB, frgb, lrgb; 0 for none,
// SIZE_MAX when it does not fit
size_t cl_add_raster_to_data_table(raster_t *r);
void cl_data_table_remove_entry(int i);	// later entries move down
void cl_data_table_remove_entry_by_host_ptr(const void *p);	// the first match; nothing for NULL
void cl_unref_raster(raster_t *r);	// removes the plane that cl_add_raster_to_data_table adds
void cl_data_table_prune_unused();	// end-of-frame aging
void cl_data_find_max_free_space();	// uploads the dirty range and selects the largest gap
int cl_data_check_enough_room(size_t align, size_t size);
// Inserts an entry at *insert_index and copies len bytes of host to start
size_t cl_add_data_table_entry(size_t *insert_index, size_t start, const void *host, size_t len, int *index);
// Non-blocking uploads into the device buffer; nothing outside OpenCL mode,
// while drawing is discarded, or for a range outside the buffer
void cl_copy_buffer_to_device(const void *host, size_t offset, size_t size);
void cl_copy_raster_to_device(size_t offset, raster_t r);

// Hash index lookups: the link of head slot slot, or of its chain, whose
// entry's host_ptr is p; NULL (index -1) when the slot is empty, out of range,
// or no link matches
cl_hash_pair_t *hash_table_get_elem(const void *p, int slot);
int hash_table_get_index(const void *p, int slot);
// Links entry index into the chain of head slot slot (the head when empty,
// else a new overflow link at the chain's end); 0, or -1 when it can't
int hash_table_add(int slot, int entry);
