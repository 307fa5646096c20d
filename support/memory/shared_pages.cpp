// shared_pages.cpp: blocks in memory files, mapped privately once sealed, and
// the table of them that their release looks up.
#include "support/memory/shared_pages.h"
#include "support/general/parallel_rows.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One mapping of a memory file: a block or a view
struct shared_entry_t {
	void *addr;	// start of the mapping, NULL for a free entry
	size_t bytes;	// its length as asked
	int fd;		// the file, owned by the entry (a view holds a duplicate)
	int sealed;	// 1 once the contents are fixed and the mapping is private
};

enum { SHARED_ENTRY_MAX = 256 };	// blocks and views at once; past it shared_pages_alloc says no

shared_entry_t entries[SHARED_ENTRY_MAX];	// the table, guarded by table_mutex
std::mutex table_mutex;

shared_entry_t *find_locked(const void *p)
{
	if (p == NULL)
		return NULL;
	for (shared_entry_t &e : entries)
		if (e.addr == p)
			return &e;
	return NULL;
}

shared_entry_t *add_locked(void *addr, size_t bytes, int fd, int sealed)
{
	for (shared_entry_t &e : entries)
		if (e.addr == NULL)
		{
			e = {addr, bytes, fd, sealed};
			return &e;
		}
	return NULL;
}

// The pieces of a mapping whose page-table entries drop_pages lets go of
struct drop_job_t {
	char *start;
	size_t bytes;
};

enum : size_t { DROP_PIECE = 2 << 20 };	// one page table's worth: two threads never share one

void drop_band(void *ctx, int p0, int p1)
{
	const drop_job_t *j = (const drop_job_t *) ctx;
	const size_t a = (size_t) p0 * DROP_PIECE, b = std::min(j->bytes, (size_t) p1 * DROP_PIECE);
	madvise(j->start + a, b - a, MADV_DONTNEED);	// a refusal leaves them to the remap
}

// The present pages of a shared mapping unmapped on the cores: each thread
// takes the page-table lock of its own pieces, where one munmap takes them
// all in turn. The file's pages stay, as its contents.
void drop_pages(void *block, size_t bytes)
{
	const uintptr_t page = (uintptr_t) sysconf(_SC_PAGESIZE);
	const uintptr_t first = ((uintptr_t) block + DROP_PIECE - 1) & ~(uintptr_t) (DROP_PIECE - 1);
	const uintptr_t end = ((uintptr_t) block + bytes) & ~(page - 1);
	if (first >= end || (end - first) / DROP_PIECE < 2 || (end - first) / DROP_PIECE > (size_t) INT_MAX)
		return;
	drop_job_t j = {(char *) first, end - first};
	// a piece is 512 pages: a thread is worth it for a few of them
	parallel_rows((int) ((j.bytes + DROP_PIECE - 1) / DROP_PIECE), 1 << 13, drop_band, &j);
}

}	// namespace

void *shared_pages_alloc(size_t bytes)
{
	if (bytes == 0)
		return NULL;
	int fd = memfd_create("miravolantex-block", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0)
		return NULL;
	if (ftruncate(fd, (off_t) bytes) != 0)
	{
		close(fd);
		return NULL;
	}
	void *p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (p == MAP_FAILED)
	{
		close(fd);
		return NULL;
	}
	std::lock_guard<std::mutex> lock(table_mutex);
	if (add_locked(p, bytes, fd, 0) == NULL)
	{
		munmap(p, bytes);
		close(fd);
		return NULL;
	}
	return p;
}

void *shared_pages_alloc_anonymous(size_t bytes)
{
	if (bytes == 0)
		return NULL;
	void *p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (p == MAP_FAILED)
		return NULL;
	std::lock_guard<std::mutex> lock(table_mutex);
	if (add_locked(p, bytes, -1, 0) == NULL)
	{
		munmap(p, bytes);
		return NULL;
	}
	return p;
}

int shared_pages_is_block(const void *p)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	return find_locked(p) != NULL;
}

int shared_pages_is_sealed(const void *p)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(p);
	return e && e->sealed && e->fd >= 0;
}

void shared_pages_seal(void *block)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(block);
	if (e == NULL || e->sealed || e->fd < 0)
		return;
	// the mapping's pages let go of on the cores first (the file keeps them):
	// the remap below would drop them on this thread alone, holding the
	// process's mappings, 10 ms for the image of a 10-minute sound
	drop_pages(block, e->bytes);
	// the same pages, now copied on write: the block's later writes stay its own
	void *p = mmap(block, e->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, e->fd, 0);
	if (p == MAP_FAILED)
		return;		// still shared and writable: no view is given of it
	e->sealed = 1;
	// nothing can write the file any more; a refusal changes nothing here
	fcntl(e->fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
}

void *shared_pages_view(const void *block)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(block);
	if (e == NULL || !e->sealed || e->fd < 0)
		return NULL;
	int fd = fcntl(e->fd, F_DUPFD_CLOEXEC, 0);
	if (fd < 0)
		return NULL;
	void *p = mmap(NULL, e->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
	if (p == MAP_FAILED)
	{
		close(fd);
		return NULL;
	}
	size_t bytes = e->bytes;
	if (add_locked(p, bytes, fd, 1) == NULL)
	{
		munmap(p, bytes);
		close(fd);
		return NULL;
	}
	return p;
}

int shared_pages_unwritten(const void *p)
{
	size_t bytes;
	{
		std::lock_guard<std::mutex> lock(table_mutex);
		shared_entry_t *e = find_locked(p);
		if (e == NULL || !e->sealed)
			return 0;
		bytes = e->bytes;
	}
	// a page of the mapping is unwritten while it is absent (never touched)
	// or present as the file's page; one copied on writing is anonymous
	const uint64_t PRESENT = 1ull << 63, SWAPPED = 1ull << 62, FILE_PAGE = 1ull << 61;
	const size_t page = (size_t) sysconf(_SC_PAGESIZE);
	const size_t first = (size_t) (uintptr_t) p / page, pages = (bytes + page - 1) / page;
	int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	// on the heap: a thread-local block would be in every thread's static TLS,
	// carved from stacks as small as the audio thread's
	const size_t CHUNK = 4096;
	uint64_t *entry = (uint64_t *) malloc(CHUNK * sizeof(uint64_t));
	if (entry == NULL)
	{
		close(fd);
		return 0;
	}
	int unwritten = 1;
	for (size_t done = 0; unwritten && done < pages; )
	{
		size_t n = pages - done < CHUNK ? pages - done : CHUNK;
		ssize_t got = pread(fd, entry, n * sizeof(uint64_t), (off_t) ((first + done) * sizeof(uint64_t)));
		if (got != (ssize_t) (n * sizeof(uint64_t)))
		{
			unwritten = 0;
			break;
		}
		for (size_t i = 0; i < n; i++)
			if ((entry[i] & SWAPPED) || ((entry[i] & PRESENT) && !(entry[i] & FILE_PAGE)))
			{
				unwritten = 0;
				break;
			}
		done += n;
	}
	free(entry);
	close(fd);
	return unwritten;
}

int shared_pages_remap_view(void *block, const void *sealed)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(block), *from = find_locked(sealed);
	if (e == NULL || from == NULL || e == from || !from->sealed || from->fd < 0 || e->bytes != from->bytes)
		return 0;
	int fd = fcntl(from->fd, F_DUPFD_CLOEXEC, 0);
	if (fd < 0)
		return 0;
	void *q = mmap(block, e->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
	if (q == MAP_FAILED)
	{
		close(fd);
		return 0;
	}
	if (e->fd >= 0)
		close(e->fd);
	e->fd = fd;
	e->sealed = 1;
	return 1;
}

int shared_pages_remap_anonymous(void *block)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(block);
	// a block that is still its file's only writable mapping is no view
	if (e == NULL || (e->fd >= 0 && !e->sealed))
		return 0;
	void *q = mmap(block, e->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
	if (q == MAP_FAILED)
		return 0;
	if (e->fd >= 0)
		close(e->fd);
	e->fd = -1;
	e->sealed = 0;
	return 1;
}

int shared_pages_remap_file(void *block)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(block);
	// an unsealed block writes its own file already; an anonymous one has none
	if (e == NULL || e->fd < 0 || !e->sealed)
		return 0;
	int fd = memfd_create("miravolantex-block", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0)
		return 0;
	if (ftruncate(fd, (off_t) e->bytes) != 0)
	{
		close(fd);
		return 0;
	}
	void *q = mmap(block, e->bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
	if (q == MAP_FAILED)
	{
		close(fd);
		return 0;
	}
	close(e->fd);
	e->fd = fd;
	e->sealed = 0;
	return 1;
}

int shared_pages_free(void *p)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(p);
	if (e == NULL)
		return 0;
	munmap(e->addr, e->bytes);
	if (e->fd >= 0)
		close(e->fd);
	*e = {NULL, 0, -1, 0};
	return 1;
}

size_t shared_pages_file_bytes(const void *p)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(p);
	struct stat st;
	if (e == NULL || fstat(e->fd, &st) != 0)
		return 0;
	return (size_t) st.st_blocks * 512;
}
