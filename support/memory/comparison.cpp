// comparison.cpp: comparisons, search and order-index sorting.
#include "support/memory/comparison.h"
#include "support/general/xyz.h"
#include "support/general/wrappers.h"
#include <cstdlib>

// The running make_order_index_array of this thread (saved and restored around
// each call, so a comparison may itself sort)
static thread_local int (*cmp_for_ordering)(const void *, const void *) = NULL;
static thread_local const void *array_to_order = NULL;
static thread_local size_t elem_size_to_order = 0;

int cmp_int(const void *a, const void *b)
{
	int va = *(const int *) a, vb = *(const int *) b;
	return (va > vb) - (va < vb);
}

int cmp_uint64(const void *a, const void *b)
{
	uint64 va = *(const uint64 *) a, vb = *(const uint64 *) b;
	return (va > vb) - (va < vb);
}

int cmp_uint64_inv(const void *a, const void *b)
{
	return -cmp_uint64(a, b);
}

int cmp_double(const void *a, const void *b)
{
	double va = *(const double *) a, vb = *(const double *) b;
	return (va > vb) - (va < vb);
}

int cmp_xy_by_x(const void *a, const void *b)
{
	return cmp_double(&((const xy_t *) a)->x, &((const xy_t *) b)->x);
}

int64 next_power_of_2(int64 x)
{
	uint64 m = x < 0 ? 0 - (uint64) x : (uint64) x;
	if (m == 0 || m >= (1ULL << 62))
		return 0;
	int64 p = (int64) 1 << (64 - __builtin_clzll(m));
	return x < 0 ? -p : p;
}

size_t array_find_index_by_cmp(const void *key, const void *array, size_t count, size_t elem_size, int (*cmp)(const void *key, const void *elem))
{
	const char *a = (const char *) array;
	if (a == NULL || count == 0 || cmp(key, a) <= 0)
		return 0;
	if (cmp(key, a + (count - 1) * elem_size) >= 0)
		return count - 1;

	// element lo is always at or before the key, so the answer is at or after lo
	size_t lo = 0, hi = count - 1;
	size_t step = (size_t) next_power_of_2((int64) count) / 2;
	while (step > 0) {
		size_t mid = lo + step < hi ? lo + step : hi;
		if (cmp(key, a + mid * elem_size) < 0)
			hi = mid;
		else
			lo = mid;
		step >>= 1;
	}
	if (lo == 0)
		lo = 1;

	for (size_t i = lo; i < count; i++)
		if (cmp(key, a + i * elem_size) < 0)
			return i - 1;
	return count - 1;
}

int cmp_array_entry(const size_t *a, const size_t *b)
{
	const char *arr = (const char *) array_to_order;
	return cmp_for_ordering(arr + *a * elem_size_to_order, arr + *b * elem_size_to_order);
}

static int cmp_array_entry_qsort(const void *a, const void *b)
{
	return cmp_array_entry((const size_t *) a, (const size_t *) b);
}

size_t *make_order_index_array(void *array, size_t *index, size_t count, size_t elem_size, int (*cmp)(const void *, const void *), int invert)
{
	if (index == NULL) {
		index = (size_t *) calloc(count ? count : 1, sizeof(size_t));
		if (index == NULL) {
			wrfprintf(stderr, "make_order_index_array() could not allocate %zu indices\n", count);
			return NULL;
		}
		for (size_t i = 0; i < count; i++)
			index[i] = i;
	}

	int (*prev_cmp)(const void *, const void *) = cmp_for_ordering;
	const void *prev_array = array_to_order;
	size_t prev_elem_size = elem_size_to_order;

	cmp_for_ordering = cmp;
	array_to_order = array;
	elem_size_to_order = elem_size;
	if (count > 1)
		qsort(index, count, sizeof(size_t), cmp_array_entry_qsort);

	cmp_for_ordering = prev_cmp;
	array_to_order = prev_array;
	elem_size_to_order = prev_elem_size;

	if (invert)
		index_value_permutation(index, count);
	return index;
}

void index_value_permutation(size_t *perm, size_t count)
{
	// Follow each cycle, writing into perm[j] the position that pointed at j, plus
	// count as a mark of a finished entry; then remove the marks.
	for (size_t i = 0; i < count; i++) {
		if (perm[i] >= count || perm[i] == i)
			continue;
		size_t prev = i, j = perm[i];
		while (perm[j] < count) {
			size_t next = perm[j];
			perm[j] = prev + count;
			prev = j;
			j = next;
		}
	}
	for (size_t i = 0; i < count; i++)
		if (perm[i] >= count)
			perm[i] -= count;
}
