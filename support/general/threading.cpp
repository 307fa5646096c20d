// threading.cpp: the POSIX wrappers of threading.h.
#include "support/general/threading.h"
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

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

int ks_thread_join_and_null(ks_thread_t *t)
{
	if (t == NULL || *t == 0)
		return 0;
	void *ret = NULL;
	pthread_join(*t, &ret);
	*t = 0;
	return (int) (intptr_t) ret;
}

int ks_thread_set_priority_low()
{
	return nice(39);
}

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

int32 ks_atomic_load_i32(int32 *p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
void ks_atomic_store_i32(int32 *p, int32 v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
int32 ks_atomic_add_i32(int32 *p, int32 n) { return __atomic_add_fetch(p, n, __ATOMIC_SEQ_CST); }
int32 ks_atomic_get_and_set(int32 *p, int32 v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
