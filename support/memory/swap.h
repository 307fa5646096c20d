// swap.h: exchanges the values behind two pointers of the named type.
#pragma once
#include "support/general/xyz.h"

static inline void swap_char(char *a, char *b) { char t = *a; *a = *b; *b = t; }
static inline void swap_int(int *a, int *b) { int t = *a; *a = *b; *b = t; }
static inline void swap_i32(int32 *a, int32 *b) { int32 t = *a; *a = *b; *b = t; }
static inline void swap_float(float *a, float *b) { float t = *a; *a = *b; *b = t; }
static inline void swap_double(double *a, double *b) { double t = *a; *a = *b; *b = t; }
static inline void swap_ptr(void **a, void **b) { void *t = *a; *a = *b; *b = t; }
static inline void swap_xy_xy(xy_t *a, xy_t *b) { xy_t t = *a; *a = *b; *b = t; }
