// comparison.h: qsort-style comparisons, a binary search with a comparison callback,
// and order-index sorting.
// make_order_index_array(values, NULL, n, sizeof(*values), cmp_double, 0) returns a new
// index array (free it) in which index[k] is the position of the k-th smallest value;
// with invert = 1, index[i] is instead the rank of value i.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

// Comparisons: below, equal to or above 0
int cmp_int(const void *a, const void *b);	// sign of *a - *b (without overflow)
int cmp_uint64(const void *a, const void *b);
int cmp_uint64_inv(const void *a, const void *b);	// reverse order
int cmp_double(const void *a, const void *b);
int cmp_xy_by_x(const void *a, const void *b);	// two xy_t by x

// In an array sorted by cmp, the index of the last element at or before key: 0 when the
// key comes before everything (or the array is empty), count - 1 after everything
size_t array_find_index_by_cmp(const void *key, const void *array, size_t count, size_t elem_size, int (*cmp)(const void *key, const void *elem));

int64 next_power_of_2(int64 x);	// the power of 2 strictly above |x|, with x's sign; 0 for 0 and for |x| >= 2^62

size_t *make_order_index_array(void *array, size_t *index, size_t count, size_t elem_size, int (*cmp)(const void *, const void *), int invert);	// sorts index (a new one when NULL); NULL on failure
void index_value_permutation(size_t *perm, size_t count);	// inverts a permutation of 0..count-1 in place
int cmp_array_entry(const size_t *a, const size_t *b);	// compares the elements at *a and *b of the running ordering
