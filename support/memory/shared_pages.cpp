// shared_pages.cpp: blocks in memory files, mapped privately once sealed, and
// the table of them that their release looks up.
#include "support/memory/shared_pages.h"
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

int shared_pages_is_block(const void *p)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	return find_locked(p) != NULL;
}

void shared_pages_seal(void *block)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(block);
	if (e == NULL || e->sealed)
		return;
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
	if (e == NULL || !e->sealed)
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

int shared_pages_free(void *p)
{
	std::lock_guard<std::mutex> lock(table_mutex);
	shared_entry_t *e = find_locked(p);
	if (e == NULL)
		return 0;
	munmap(e->addr, e->bytes);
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
