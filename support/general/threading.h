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
// Called by a background worker at its start: the calling thread's nice value
// becomes the lowest priority (19). Refused, returning -1 with nothing changed,
// on the process's main thread and on a thread marked time-critical, which a
// worker body run in place (a load done at once) must not slow down.
int ks_thread_set_priority_low();
// Marks the calling thread as one that must keep up (the audio callback's):
// ks_thread_set_priority_low refuses it from then on
void ks_thread_mark_time_critical();
int ks_thread_is_time_critical();	// 1 on a thread marked so, and on the main thread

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

// Second layer

// A flag with a condition variable: raise() sets it and wakes a waiter, wait()
// consumes it. A raise with nobody waiting is kept for the next wait.
struct thread_signal_t {
	pthread_mutex_t mutex;
	pthread_cond_t cond;	// waits measure time on the monotonic clock
	int value;		// 1 = raised, not yet consumed; guarded by mutex
};

struct thread_atomic_int_t { std::atomic<int64> value; };
struct thread_atomic_ptr_t { std::atomic<void *> ptr; };
struct thread_timer_t { int unused; };
typedef pthread_t thread_id_t;
typedef void *thread_ptr_t;	// a thread of th_thread_create, NULL for none

// A bounded queue of pointers between exactly one producing and one consuming
// thread, over a ring of slots that the caller owns.
struct thread_queue_t {
	thread_signal_t data_ready;	// raised when a value arrives in an empty queue
	thread_signal_t space_open;	// raised when a value leaves a full queue
	thread_atomic_int_t count;	// values in the queue
	thread_atomic_int_t tail;	// consume index (consumer only)
	thread_atomic_int_t head;	// produce index (producer only)
	void **values;			// the caller's ring of slots
	int size;			// number of slots
	thread_atomic_int_t producer_set;	// first producing thread, for debugging
	thread_id_t producer_id;
	thread_atomic_int_t consumer_set;	// first consuming thread
	thread_id_t consumer_id;
};

thread_id_t thread_current_thread_id();
void thread_yield();
void thread_exit(int r);
thread_ptr_t th_thread_create(void *(*body)(void *), void *arg);	// NULL on failure
void thread_destroy(thread_ptr_t t);	// waits for the thread, ignores its result
int thread_join(thread_ptr_t t);	// waits for the thread; its result cut to an int
int thread_set_high_priority();		// round-robin real-time policy at its lowest priority; 0 on success

int thread_mutex_init(pthread_mutex_t *m);
int thread_mutex_term(pthread_mutex_t *m);
int thread_mutex_lock(pthread_mutex_t *m);
int thread_mutex_unlock(pthread_mutex_t *m);
int thread_mutex_trylock(pthread_mutex_t *m);	// 1 when taken, 0 when held elsewhere

void thread_signal_init(thread_signal_t *s);
void thread_signal_term(thread_signal_t *s);
void thread_signal_raise(thread_signal_t *s);
int thread_signal_wait(thread_signal_t *s, int timeout_ms);	// 1 when received, 0 on time-out; a negative timeout waits forever

int thread_atomic_int_load(thread_atomic_int_t *a);	// all of these are sequentially consistent
void thread_atomic_int_store(thread_atomic_int_t *a, int v);
int thread_atomic_int_swap(thread_atomic_int_t *a, int v);	// the previous value
int thread_atomic_int_inc(thread_atomic_int_t *a);		// the previous value
int thread_atomic_int_dec(thread_atomic_int_t *a);
int thread_atomic_int_add(thread_atomic_int_t *a, int n);
int thread_atomic_int_sub(thread_atomic_int_t *a, int n);
int thread_atomic_int_compare_and_swap(thread_atomic_int_t *a, int expected, int desired);	// the value held before
void *thread_atomic_ptr_load(thread_atomic_ptr_t *a);
void thread_atomic_ptr_store(thread_atomic_ptr_t *a, void *v);
void *thread_atomic_ptr_swap(thread_atomic_ptr_t *a, void *v);
void *thread_atomic_ptr_compare_and_swap(thread_atomic_ptr_t *a, void *expected, void *desired);

void thread_timer_init(thread_timer_t *t);
void thread_timer_term(thread_timer_t *t);
void thread_timer_wait(thread_timer_t *t, uint64 ns);	// sleeps ns, also across interruptions

// values may already hold count values in slots 0..count-1
void thread_queue_init(thread_queue_t *q, int size, void **values, int count);
void thread_queue_term(thread_queue_t *q);
// 1 when the value went in; 0 when the queue stayed full for timeout_ms (0: don't wait, negative: wait forever)
int thread_queue_produce(thread_queue_t *q, void *value, int timeout_ms);
// the oldest value; NULL when the queue is empty and wait is 0 (a non-zero wait blocks until a value comes)
void *thread_queue_consume(thread_queue_t *q, int wait);
int thread_queue_count(thread_queue_t *q);
