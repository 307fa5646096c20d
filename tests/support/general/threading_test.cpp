/*
 * Exercises the thread, mutex, atomic, semaphore, signal, queue and priority wrappers, mostly by
 * letting a second thread act on an object that lives on the test's stack. The small context
 * structs carry pointers to those objects into the thread functions, so each test joins its
 * threads before it reads plain results or destroys what they share. Expected values are exact,
 * which makes a lost update, a dropped queue item or a signal consumed twice show up as a failure.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include "support/general/threading.h"

static void *return_arg(void *arg) { return arg; }

TEST(Threading, CreateAndJoin)
{
	ks_thread_t t = 0;
	ASSERT_EQ(ks_thread_create(&t, return_arg, (void *) (intptr_t) 42), 1);
	EXPECT_NE(t, (ks_thread_t) 0);
	EXPECT_EQ(ks_thread_join_and_null(&t), 42);
	EXPECT_EQ(t, (ks_thread_t) 0);
	EXPECT_EQ(ks_thread_join_and_null(&t), 0);	// no thread: returns at once
	EXPECT_EQ(ks_thread_join_and_null(NULL), 0);

	thread_ptr_t t2 = th_thread_create(return_arg, (void *) (intptr_t) 7);
	ASSERT_NE(t2, nullptr);
	EXPECT_EQ(thread_join(t2), 7);
}

// result starts at -1, which neither trylock outcome uses, so a thread that never ran can't pass
// for one that failed to get the lock.
struct trylock_ctx { ks_mutex_t *m; std::atomic<int> result{-1}; };
static void *try_other(void *arg)
{
	trylock_ctx *c = (trylock_ctx *) arg;
	c->result = ks_mutex_trylock(c->m);
	// Only a successful trylock owns the mutex, so only then may this thread release it.
	if (c->result == 1)
		ks_mutex_unlock(c->m);
	return NULL;
}

TEST(Threading, MutexTrylockHeldElsewhere)
{
	ks_mutex_t *m = ks_mutex_init_alloc();
	ASSERT_NE(m, nullptr);
	trylock_ctx c;
	c.m = m;
	// The lock is held here while another thread tries it, since what a trylock does on the
	// owner's own lock depends on the kind of mutex.
	ks_mutex_lock(m);
	ks_thread_t t;
	ASSERT_EQ(ks_thread_create(&t, try_other, &c), 1);
	ks_thread_join_and_null(&t);
	EXPECT_EQ(c.result, 0);
	ks_mutex_unlock(m);
	ASSERT_EQ(ks_thread_create(&t, try_other, &c), 1);
	ks_thread_join_and_null(&t);
	EXPECT_EQ(c.result, 1);
	ks_mutex_destroy_free(&m);
	EXPECT_EQ(m, nullptr);
	// The first call set m to NULL, and destroying again must then be harmless.
	ks_mutex_destroy_free(&m);
}

// plain may be touched only under m, while atomic is changed without relying on the lock. Four
// threads of 10000 rounds must bring both to 40000.
struct counter_ctx { ks_mutex_t m; int plain; int32 atomic; };
static void *count_up(void *arg)
{
	counter_ctx *c = (counter_ctx *) arg;
	for (int i = 0; i < 10000; i++) {
		ks_mutex_lock(&c->m);
		c->plain++;
		ks_mutex_unlock(&c->m);
		ks_atomic_add_i32(&c->atomic, 1);
	}
	return NULL;
}

TEST(Threading, MutexAndAtomicsCount)
{
	counter_ctx c = {};
	ks_mutex_init(&c.m);
	ks_thread_t t[4];
	for (auto &th : t)
		ASSERT_EQ(ks_thread_create(&th, count_up, &c), 1);
	for (auto &th : t)
		ks_thread_join_and_null(&th);
	EXPECT_EQ(c.plain, 40000);
	EXPECT_EQ(ks_atomic_load_i32(&c.atomic), 40000);
	EXPECT_EQ(ks_atomic_get_and_set(&c.atomic, 3), 40000);
	EXPECT_EQ(c.atomic, 3);
	ks_mutex_destroy(&c.m);

	thread_atomic_int_t a;
	thread_atomic_int_store(&a, 5);
	EXPECT_EQ(thread_atomic_int_swap(&a, 7), 5);
	EXPECT_EQ(thread_atomic_int_load(&a), 7);
	EXPECT_EQ(thread_atomic_int_compare_and_swap(&a, 6, 9), 7);	// not swapped
	// Compare-and-swap returns the value found, swapped or not, so both calls give 7; the next
	// line's 9 proves that this one stored.
	EXPECT_EQ(thread_atomic_int_compare_and_swap(&a, 7, 9), 7);	// swapped
	EXPECT_EQ(thread_atomic_int_inc(&a), 9);
	// Both calls return the value from before the change: inc turned 9 into 10, and sub takes 10
	// down to 6.
	EXPECT_EQ(thread_atomic_int_sub(&a, 4), 10);
	EXPECT_EQ(thread_atomic_int_load(&a), 6);
}

TEST(Threading, Semaphore)
{
	ks_sem_t s;
	ASSERT_EQ(ks_sem_init(&s, 2), 0);
	EXPECT_EQ(ks_sem_wait(&s), 0);
	EXPECT_EQ(ks_sem_wait(&s), 0);
	EXPECT_EQ(ks_sem_post(&s), 0);
	// The two earlier waits used up the initial count of 2, so this one passes only because of the
	// post.
	EXPECT_EQ(ks_sem_wait(&s), 0);
	ks_sem_destroy(&s);
}

TEST(Threading, Signal)
{
	thread_signal_t s;
	thread_signal_init(&s);
	EXPECT_EQ(thread_signal_wait(&s, 0), 0);	// not raised: prompt time-out
	EXPECT_EQ(thread_signal_wait(&s, 20), 0);
	thread_signal_raise(&s);
	EXPECT_EQ(thread_signal_wait(&s, -1), 1);	// raised before the wait: consumed at once
	EXPECT_EQ(thread_signal_wait(&s, 0), 0);	// and only once
	thread_signal_term(&s);
}

TEST(Threading, QueueOrderAndFullness)
{
	void *slots[2];
	thread_queue_t q;
	thread_queue_init(&q, 2, slots, 0);
	int a, b, c;
	EXPECT_EQ(thread_queue_produce(&q, &a, 0), 1);
	EXPECT_EQ(thread_queue_produce(&q, &b, 0), 1);
	EXPECT_EQ(thread_queue_produce(&q, &c, 0), 0);	// full: gives up
	EXPECT_EQ(thread_queue_produce(&q, &c, 10), 0);	// full after waiting
	EXPECT_EQ(thread_queue_count(&q), 2);
	EXPECT_EQ(thread_queue_consume(&q, 0), &a);
	EXPECT_EQ(thread_queue_produce(&q, &c, 0), 1);
	EXPECT_EQ(thread_queue_consume(&q, 0), &b);
	EXPECT_EQ(thread_queue_consume(&q, 0), &c);
	EXPECT_EQ(thread_queue_consume(&q, 0), nullptr);
	thread_queue_term(&q);

	// The last argument of init says how many slots already hold items, here &a and &b. The queue
	// works in the caller's array, which must outlive it.
	void *prefilled[3] = {&a, &b, NULL};
	thread_queue_init(&q, 3, prefilled, 2);
	EXPECT_EQ(thread_queue_count(&q), 2);
	EXPECT_EQ(thread_queue_consume(&q, 0), &a);
	thread_queue_term(&q);
}

struct queue_ctx { thread_queue_t *q; void *marker; };
static void *late_producer(void *arg)
{
	queue_ctx *c = (queue_ctx *) arg;
	// The 30 ms delay gives the consumer time to find the queue empty and start waiting.
	usleep(30000);
	thread_queue_produce(c->q, c->marker, -1);
	return NULL;
}

// A produce that raised data_ready while nobody waited leaves the signal set; a
// later waiting consume on the empty queue must still wait for a real value.
TEST(Threading, QueueWaitingConsumeIgnoresStaleSignal)
{
	void *slots[4];
	thread_queue_t q;
	thread_queue_init(&q, 4, slots, 0);
	int first, second;
	ASSERT_EQ(thread_queue_produce(&q, &first, 0), 1);
	EXPECT_EQ(thread_queue_consume(&q, 0), &first);	// taken without waiting

	queue_ctx c = {&q, &second};
	ks_thread_t t;
	ASSERT_EQ(ks_thread_create(&t, late_producer, &c), 1);
	// The second argument asks for a wait and is no time limit in milliseconds, as the value comes
	// about 30 ms later.
	EXPECT_EQ(thread_queue_consume(&q, 1), &second);
	ks_thread_join_and_null(&t);
	thread_queue_term(&q);
}

struct stream_ctx { thread_queue_t *q; int n; };
static void *stream_producer(void *arg)
{
	stream_ctx *c = (stream_ctx *) arg;
	// Counting starts at 1 because 0 would be a null pointer, which is what consume returns for an
	// empty queue. With three slots the producer keeps running into a full queue, and -1 makes it
	// wait for room.
	for (intptr_t i = 1; i <= c->n; i++)
		thread_queue_produce(c->q, (void *) i, -1);
	return NULL;
}

TEST(Threading, QueueStreamsInOrder)
{
	void *slots[3];
	thread_queue_t q;
	thread_queue_init(&q, 3, slots, 0);
	stream_ctx c = {&q, 20000};
	ks_thread_t t;
	ASSERT_EQ(ks_thread_create(&t, stream_producer, &c), 1);
	for (intptr_t i = 1; i <= c.n; i++)
		ASSERT_EQ((intptr_t) thread_queue_consume(&q, 1), i);
	ks_thread_join_and_null(&t);
	thread_queue_term(&q);
}

// Only a worker lowers itself: the main thread and a thread marked
// time-critical (the audio callback's) keep their priority
TEST(Threading, LowPriorityOnlyForWorkers)
{
	struct result_t { int r, before, after; };
	auto probe = [](bool mark) {
		if (mark)
			ks_thread_mark_time_critical();
		result_t res;
		// On Linux the nice value belongs to a thread, so the thread id reads the caller's own
		// priority.
		res.before = getpriority(PRIO_PROCESS, (id_t) syscall(SYS_gettid));
		res.r = ks_thread_set_priority_low();
		res.after = getpriority(PRIO_PROCESS, (id_t) syscall(SYS_gettid));
		return res;
	};
	result_t main_thread = probe(false);
	EXPECT_EQ(main_thread.r, -1) << "the main thread";
	EXPECT_EQ(main_thread.after, main_thread.before) << "the main thread";
	EXPECT_EQ(ks_thread_is_time_critical(), 1) << "the main thread";

	struct { const char *name; bool mark; int lowered; } cases[] = {
		{"a worker", false, 1},
		{"a time-critical thread", true, 0},
	};
	for (auto &c : cases)
	{
		result_t res = {};
		int critical = -1;
		// The mark belongs to the thread that sets it, so each case gets a fresh one; joining it
		// first makes res and critical ready to read.
		std::thread t([&] { res = probe(c.mark); critical = ks_thread_is_time_critical(); });
		t.join();
		EXPECT_EQ(critical, c.mark ? 1 : 0) << c.name;
		if (c.lowered)
		{
			// 19 is the weakest nice value Linux has, and the call returns the value it set.
			EXPECT_EQ(res.r, 19) << c.name;
			EXPECT_EQ(res.after, 19) << c.name;
		}
		else
		{
			EXPECT_EQ(res.r, -1) << c.name;
			EXPECT_EQ(res.after, res.before) << c.name;
		}
	}
}
