// shared_pages.h: large blocks whose copies share their pages until written.
// A block made by shared_pages_alloc lives in an anonymous memory file (memfd)
// mapped into the process. Once shared_pages_seal has fixed its contents, every
// view made by shared_pages_view maps that file privately, and so does the block
// itself: all of them read the same physical pages, and the kernel copies a page
// for one of them only when it writes it. A block and its views are written
// and read like any other memory; only their release differs, and
// free_2d (support/memory/alloc.h) does it for a 2D array whose row 0 is one.
//
//	float *a = (float *) shared_pages_alloc(bytes);	// zeroed; NULL when the system has no memfd
//	... fill a ...
//	shared_pages_seal(a);			// a's contents now are what every view shows
//	float *b = (float *) shared_pages_view(a);	// the pixels of a as sealed, no page copied
//	b[0] = 1.f;				// copies one page for b; a still reads its own
//	shared_pages_free(b), shared_pages_free(a);	// 1 for each: unmapped
//
// A view shows the contents at the seal, not what the block holds since: take
// it while nothing has written the block after its seal. Threads: the calls
// are safe from any thread; a block is sealed or viewed while no thread writes it.
#pragma once
#include <cstddef>

void *shared_pages_alloc(size_t bytes);	// a zeroed block of bytes (> 0) in a memory file; NULL when none can be made
// A zeroed block of bytes (> 0) of anonymous memory in a mapping of its own:
// it gives no view, but shared_pages_remap_view can make it one. NULL when the
// mapping fails.
void *shared_pages_alloc_anonymous(size_t bytes);
int shared_pages_is_block(const void *p);	// 1 when p starts a block or a view of this file
int shared_pages_is_sealed(const void *p);	// 1 when p is a sealed block or a view: its pages are the file's until written
void shared_pages_seal(void *block);	// fixes the contents views show; the block keeps reading and writing as before
void *shared_pages_view(const void *block);	// a private mapping of the sealed contents; NULL when block is no sealed block (or the mapping fails)
// 1 when p is a sealed block or a view none of whose pages was copied on
// writing, so that it holds the sealed contents (from /proc/self/pagemap);
// 0 when one was, for any other pointer, or when it cannot be told
int shared_pages_unwritten(const void *p);
// Turns block (one of this file's, of the same size as sealed) into a view of
// sealed's contents at its seal, in place: its address stays, its own pages
// go. 1 when done; 0, with nothing changed, when it can't be.
int shared_pages_remap_view(void *block, const void *sealed);
// Turns a view (or an anonymous block) back into anonymous zeroed memory of
// its own, in place: its address stays, the pages it shared or copied go. For
// a view about to be written whole, whose writes would each copy a page of
// the file first. 1 when done; 0, with nothing changed, for any other pointer.
int shared_pages_remap_anonymous(void *block);
// Turns a sealed block or a view into a zeroed block of a memory file of its
// own, in place: its address stays, the pages it shared or copied go, and it
// is unsealed as shared_pages_alloc makes a block, to be sealed again once
// written. For a block about to be written whole, whose writes would each
// copy a page of the file first. 1 when done; 0, with nothing changed, for
// any other pointer.
int shared_pages_remap_file(void *block);
int shared_pages_free(void *p);		// unmaps a block or a view and returns 1; 0 (nothing done) for any other pointer
size_t shared_pages_file_bytes(const void *p);	// the memory the file under p holds (shared by every view); 0 for no block
