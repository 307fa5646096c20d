// threading.h: thin wrappers over POSIX threads, mutexes and semaphores.
// First layer (ks_...): what the program uses. A ks_thread_t of 0 means "no thread",
// so ks_thread_join_and_null() on a handle that was never started, or whose start
// failed, returns at once. Mutexes are embedded in their owners and initialised
// with ks_mutex_init(). Thread bodies take one pointer and return one.
// Second layer (thread_...): signals (a flag with a condition variable), atomics,
// timers and a bounded queue with one producing and one consuming thread.
#pragma once
#include <pthread.h>
#include <semaphore.h>
#include <atomic>
#include "support/general/int_types.h"

typedef pthread_t ks_thread_t;
typedef pthread_mutex_t ks_mutex_t;
typedef sem_t ks_sem_t;

// Threads: 1 on success and 0 on failure, like the creation calls
int ks_thread_create(ks_thread_t *t, void *(*body)(void *), void *arg);	// *t = 0 on failure
int ks_thread_create_detached(void *(*body)(void *), void *arg);
int ks_thread_detach(ks_thread_t t);
int ks_thread_join_and_null(ks_thread_t *t);	// the thread's result cut to an int; 0 at once for no thread
int ks_thread_set_priority_low();		// called by a background worker at its start

// Semaphores and mutexes: the POSIX results (0 for success)
int ks_sem_init(ks_sem_t *s, int value);
int ks_sem_destroy(ks_sem_t *s);
int ks_sem_wait(ks_sem_t *s);
int ks_sem_post(ks_sem_t *s);
int ks_mutex_init(ks_mutex_t *m);		// default attributes, not recursive
int ks_mutex_destroy(ks_mutex_t *m);
int ks_mutex_lock(ks_mutex_t *m);
int ks_mutex_unlock(ks_mutex_t *m);
int ks_mutex_trylock(ks_mutex_t *m);		// 1 when taken, 0 when held elsewhere
ks_mutex_t *ks_mutex_init_alloc();		// a heap mutex, initialised
void ks_mutex_destroy_free(ks_mutex_t **holder);	// destroys, frees, sets *holder to NULL

// 32-bit atomics on plain int32 slots
int32 ks_atomic_load_i32(int32 *p);		// relaxed
void ks_atomic_store_i32(int32 *p, int32 v);	// relaxed
int32 ks_atomic_add_i32(int32 *p, int32 n);	// returns the new value
int32 ks_atomic_get_and_set(int32 *p, int32 v);	// returns the previous value
