// threading.cpp: the POSIX wrappers of threading.h.
#include "support/general/threading.h"
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sched.h>
#include <sys/syscall.h>

// Gives the program its threads, locks, atomics, signals and queue on top of POSIX calls, in two
// layers with different handles: the ks_ calls fill a pthread_t held by the caller, where zero
// means no thread, while the second layer returns a heap-allocated handle that joining frees. A
// signal pairs a flag with a condition variable, and the bounded queue combines two signals, a
// caller-owned ring and an atomic count. The count decides whether a slot may be written or read;
// the signals only wake the side that sleeps. Signals and queues need their init call before use.
int ks_thread_create(ks_thread_t *t, void *(*body)(void *), void *arg)
{
	if (pthread_create(t, NULL, body, arg) == 0)
		return 1;
	*t = 0;
	return 0;
}

int ks_thread_create_detached(void *(*body)(void *), void *arg)
{
	pthread_t t;
	if (pthread_create(&t, NULL, body, arg) != 0)
		return 0;
	return pthread_detach(t) == 0;
}

int ks_thread_detach(ks_thread_t t)
{
	return pthread_detach(t) == 0;
}

// Clearing the handle makes a second call harmless. A result of 0 is ambiguous: it means no
// thread, or a body that returned NULL or a value whose low bits are zero.
int ks_thread_join_and_null(ks_thread_t *t)
{
	if (t == NULL || *t == 0)
		return 0;
	void *ret = NULL;
	pthread_join(*t, &ret);
	*t = 0;
	return (int) (intptr_t) ret;
}

// Set by the thread itself; no other thread reads it
static thread_local int time_critical_thread;

void ks_thread_mark_time_critical()
{
	time_critical_thread = 1;
}

int ks_thread_is_time_critical()
{
	// Linux numbers the main thread with the process's own id
	return time_critical_thread || (pid_t) syscall(SYS_gettid) == getpid();
}

int ks_thread_set_priority_low()
{
	// nice() sets the calling thread's value on Linux, and threads started
	// from it inherit it: the main thread lowered would slow the window and
	// every audio thread it opens afterwards
	if (ks_thread_is_time_critical())
		return -1;
	// nice() may return -1 as a valid nice value, so errno is cleared first and tells failure from
	// success.
	errno = 0;
	// An increment of 39 spans the whole range, from -20 to 19, so the result is 19 whatever the
	// value was before.
	int r = nice(39);
	return r == -1 && errno != 0 ? -1 : r;
}

// The middle 0 keeps the semaphore private to the threads of this process.
int ks_sem_init(ks_sem_t *s, int value) { return sem_init(s, 0, (unsigned) value); }
int ks_sem_destroy(ks_sem_t *s) { return sem_destroy(s); }
int ks_sem_post(ks_sem_t *s) { return sem_post(s); }

int ks_sem_wait(ks_sem_t *s)
{
	int r;
	do
		r = sem_wait(s);
	while (r != 0 && errno == EINTR);	// a signal handler is not a post
	return r;
}

int ks_mutex_init(ks_mutex_t *m) { return pthread_mutex_init(m, NULL); }
int ks_mutex_destroy(ks_mutex_t *m) { return pthread_mutex_destroy(m); }
int ks_mutex_lock(ks_mutex_t *m) { return pthread_mutex_lock(m); }
int ks_mutex_unlock(ks_mutex_t *m) { return pthread_mutex_unlock(m); }
int ks_mutex_trylock(ks_mutex_t *m) { return pthread_mutex_trylock(m) == 0; }

// Returns NULL when memory runs out. The result belongs to the caller, who gives it back through
// ks_mutex_destroy_free.
ks_mutex_t *ks_mutex_init_alloc()
{
	ks_mutex_t *m = (ks_mutex_t *) calloc(1, sizeof(ks_mutex_t));
	if (m)
		ks_mutex_init(m);
	return m;
}

void ks_mutex_destroy_free(ks_mutex_t **holder)
{
	if (holder == NULL || *holder == NULL)
		return;
	ks_mutex_destroy(*holder);
	free(*holder);
	*holder = NULL;
}

// Relaxed order makes the access itself atomic but orders no other memory, so a value read here
// doesn't show that data written before it is visible.
int32 ks_atomic_load_i32(int32 *p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
void ks_atomic_store_i32(int32 *p, int32 v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
int32 ks_atomic_add_i32(int32 *p, int32 n) { return __atomic_add_fetch(p, n, __ATOMIC_SEQ_CST); }
int32 ks_atomic_get_and_set(int32 *p, int32 v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }

// Second layer

thread_id_t thread_current_thread_id() { return pthread_self(); }
void thread_yield() { sched_yield(); }
void thread_exit(int r) { pthread_exit((void *) (intptr_t) r); }

// The handle is a heap copy of the pthread_t, so each one must go through thread_join or
// thread_destroy exactly once.
thread_ptr_t th_thread_create(void *(*body)(void *), void *arg)
{
	pthread_t *t = (pthread_t *) calloc(1, sizeof(pthread_t));
	if (t == NULL)
		return NULL;
	if (pthread_create(t, NULL, body, arg) != 0) {
		free(t);
		return NULL;
	}
	return t;
}

// Frees the handle but can't clear the caller's copy, which must not be used again.
int thread_join(thread_ptr_t t)
{
	if (t == NULL)
		return 0;
	void *ret = NULL;
	pthread_join(*(pthread_t *) t, &ret);
	free(t);
	return (int) (intptr_t) ret;
}

void thread_destroy(thread_ptr_t t)
{
	thread_join(t);
}

// Returns the error number itself, not -1 with errno; Linux refuses real-time policies to a
// process without the privilege or resource limit for them.
int thread_set_high_priority()
{
	struct sched_param p;
	memset(&p, 0, sizeof(p));
	p.sched_priority = sched_get_priority_min(SCHED_RR);
	return pthread_setschedparam(pthread_self(), SCHED_RR, &p);
}

int thread_mutex_init(pthread_mutex_t *m) { return pthread_mutex_init(m, NULL); }
int thread_mutex_term(pthread_mutex_t *m) { return pthread_mutex_destroy(m); }
int thread_mutex_lock(pthread_mutex_t *m) { return pthread_mutex_lock(m); }
int thread_mutex_unlock(pthread_mutex_t *m) { return pthread_mutex_unlock(m); }
int thread_mutex_trylock(pthread_mutex_t *m) { return pthread_mutex_trylock(m) == 0; }

void thread_signal_init(thread_signal_t *s)
{
	pthread_condattr_t attr;
	pthread_mutex_init(&s->mutex, NULL);
	pthread_condattr_init(&attr);
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);	// a change of the wall clock must not stretch a wait
	pthread_cond_init(&s->cond, &attr);
	pthread_condattr_destroy(&attr);
	s->value = 0;
}

void thread_signal_term(thread_signal_t *s)
{
	pthread_cond_destroy(&s->cond);
	pthread_mutex_destroy(&s->mutex);
}

// The flag changes under the mutex, so a waiter that has just seen 0 can't miss the wake-up before
// it sleeps. Several raises before one wait count as one.
void thread_signal_raise(thread_signal_t *s)
{
	pthread_mutex_lock(&s->mutex);
	s->value = 1;
	pthread_mutex_unlock(&s->mutex);
	pthread_cond_signal(&s->cond);
}

// Uses the clock the condition variable was set to. The carry keeps tv_nsec below one second: 1500
// ms from 10 s + 700000000 ns gives 1200000000 ns, so 12 s + 200000000 ns.
static struct timespec deadline_after_ms(int timeout_ms)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	int64 ns = (int64) ts.tv_nsec + (int64) (timeout_ms % 1000) * 1000000;
	ts.tv_sec += timeout_ms / 1000 + ns / 1000000000;
	ts.tv_nsec = ns % 1000000000;
	return ts;
}

int thread_signal_wait(thread_signal_t *s, int timeout_ms)
{
	struct timespec deadline = {};
	if (timeout_ms >= 0)
		deadline = deadline_after_ms(timeout_ms);

	pthread_mutex_lock(&s->mutex);
	// Condition variables can wake without a signal, hence the loop; the absolute deadline keeps
	// such wake-ups from lengthening the wait. A raise that lands just as the time runs out still
	// counts as received.
	while (s->value == 0) {
		if (timeout_ms < 0)
			pthread_cond_wait(&s->cond, &s->mutex);
		else if (pthread_cond_timedwait(&s->cond, &s->mutex, &deadline) == ETIMEDOUT && s->value == 0) {
			pthread_mutex_unlock(&s->mutex);
			return 0;
		}
	}
	s->value = 0;
	pthread_mutex_unlock(&s->mutex);
	return 1;
}

int thread_atomic_int_load(thread_atomic_int_t *a) { return (int) a->value.load(); }
void thread_atomic_int_store(thread_atomic_int_t *a, int v) { a->value.exchange(v); }
int thread_atomic_int_swap(thread_atomic_int_t *a, int v) { return (int) a->value.exchange(v); }
int thread_atomic_int_inc(thread_atomic_int_t *a) { return (int) a->value.fetch_add(1); }
int thread_atomic_int_dec(thread_atomic_int_t *a) { return (int) a->value.fetch_sub(1); }
int thread_atomic_int_add(thread_atomic_int_t *a, int n) { return (int) a->value.fetch_add(n); }
int thread_atomic_int_sub(thread_atomic_int_t *a, int n) { return (int) a->value.fetch_sub(n); }

int thread_atomic_int_compare_and_swap(thread_atomic_int_t *a, int expected, int desired)
{
	int64 e = expected;
	a->value.compare_exchange_strong(e, desired);
	return (int) e;	// the held value in both cases
}

void *thread_atomic_ptr_load(thread_atomic_ptr_t *a) { return a->ptr.load(); }
void thread_atomic_ptr_store(thread_atomic_ptr_t *a, void *v) { a->ptr.exchange(v); }
void *thread_atomic_ptr_swap(thread_atomic_ptr_t *a, void *v) { return a->ptr.exchange(v); }

// A failed exchange overwrites e with the pointer found, and a successful one leaves it equal to
// expected, so the swap took place exactly when the result equals expected.
void *thread_atomic_ptr_compare_and_swap(thread_atomic_ptr_t *a, void *expected, void *desired)
{
	void *e = expected;
	a->ptr.compare_exchange_strong(e, desired);
	return e;
}

void thread_timer_init(thread_timer_t *t) { (void) t; }
void thread_timer_term(thread_timer_t *t) { (void) t; }

void thread_timer_wait(thread_timer_t *t, uint64 ns)
{
	(void) t;
	struct timespec req, rem;
	req.tv_sec = (time_t) (ns / 1000000000);
	req.tv_nsec = (long) (ns % 1000000000);
	// An interrupted sleep goes on with the time left in rem, not with the full request.
	while (nanosleep(&req, &rem) != 0 && errno == EINTR)
		req = rem;
}

void thread_queue_init(thread_queue_t *q, int size, void **values, int count)
{
	thread_signal_init(&q->data_ready);
	thread_signal_init(&q->space_open);
	if (size < 0)
		size = 0;
	if (count > size)
		count = size;
	if (count < 0)
		count = 0;
	// With size 4 and count 2, slots 0 and 1 are consumed first and the next value goes into slot
	// 2.
	q->count.value = count;
	q->tail.value = 0;
	q->head.value = count;
	q->values = values;
	q->size = size;
	q->producer_set.value = 0;
	q->consumer_set.value = 0;
	memset(&q->producer_id, 0, sizeof(q->producer_id));
	memset(&q->consumer_id, 0, sizeof(q->consumer_id));
}

// Only the signals are released; the ring and the pointers in it stay with the caller.
void thread_queue_term(thread_queue_t *q)
{
	thread_signal_term(&q->space_open);
	thread_signal_term(&q->data_ready);
}

static int64 monotonic_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (int64) ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int thread_queue_produce(thread_queue_t *q, void *value, int timeout_ms)
{
	if (q->producer_set.value.exchange(1) == 0)
		q->producer_id = pthread_self();
	if (q->size <= 0 || q->values == NULL)
		return 0;

	// A raise of space_open may be left over from earlier, so the count is
	// checked again after every wake-up.
	int64 end = timeout_ms > 0 ? monotonic_ms() + timeout_ms : 0;
	// The end time is fixed before the loop, so repeated wake-ups share one timeout instead of
	// starting it anew.
	while (q->count.value.load() >= q->size) {
		if (timeout_ms == 0)
			return 0;
		int wait_ms = -1;
		if (timeout_ms > 0) {
			int64 left = end - monotonic_ms();
			if (left <= 0)
				return 0;
			wait_ms = (int) left;
		}
		thread_signal_wait(&q->space_open, wait_ms);
	}

	// head only grows and the remainder picks the slot: with 4 slots, index 6 lands in slot 2.
	int64 i = q->head.value.fetch_add(1);
	q->values[i % q->size] = value;
	if (q->count.value.fetch_add(1) == 0)	// the store of the value is ordered before this
		thread_signal_raise(&q->data_ready);
	return 1;
}

void *thread_queue_consume(thread_queue_t *q, int wait)
{
	if (q->consumer_set.value.exchange(1) == 0)
		q->consumer_id = pthread_self();
	if (q->size <= 0 || q->values == NULL)
		return NULL;

	// data_ready may have been raised by a produce whose value was already taken
	// without waiting; only the count says whether a slot holds a new value.
	while (q->count.value.load() == 0) {
		if (wait == 0)
			return NULL;
		thread_signal_wait(&q->data_ready, -1);
	}

	int64 i = q->tail.value.fetch_add(1);
	void *value = q->values[i % q->size];
	// The slot is read before the count drops, since the producer may overwrite it from then on. A
	// previous count equal to size means the queue was full, the one case where the producer may
	// be asleep.
	if (q->count.value.fetch_sub(1) == q->size)
		thread_signal_raise(&q->space_open);
	return value;
}

// A snapshot: for the producer the number can only fall afterwards, for the consumer only rise.
int thread_queue_count(thread_queue_t *q)
{
	return (int) q->count.value.load();
}
