// drawqueue_ring.cpp: the no-queue ring's reservation, commit, replay thread
// and drain, and the ring writers of the primitives and effects (see the header).
#include "support/graphics/drawqueue/drawqueue_ring.h"
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include "support/general/wrappers.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/draw_effects.h"
#include "support/graphics/vobj.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
static inline void cpu_pause() { _mm_pause(); }
#else
static inline void cpu_pause() { std::this_thread::yield(); }
#endif

const int32 dqnqt_arg_size[DQNQT_COUNT] = {0, 0, 0, 4, 52, 24, 32, 24, 24, 0, 0, 4, 8, 36, 28, 28, 0, 0, 0, 0, 0, 0, 0, 40};

// Set on the replay thread: its queue writes are the ring's own
static thread_local int dqnq_in_replay = 0;

// Without an active ring a record is built here and replayed at once, so
// that every ring writer still draws
static thread_local uint8 dqnq_scratch[64];

static int start_replay_thread(dqnq_ring_t *ring)
{
	try
	{
		ring->thread = std::thread(dqnq_thread, ring);
	}
	catch (const std::system_error &)
	{
		return 0;
	}
	return 1;
}

int (*dqnq_thread_starter)(dqnq_ring_t *ring) = start_replay_thread;

static int valid_type(int type) { return type >= 0 && type < DQNQT_COUNT; }

static int record_bytes(int type) { return valid_type(type) ? dqnqt_arg_size[type] + 4 : 4; }

int dqnq_active()
{
	return fb->dqnq != NULL && fb->use_dqnq && fb->dqnq->running.load();
}

// Lifetime

void dqnq_init()
{
	if (fb->dqnq)
		return;
	dqnq_ring_t *ring = new dqnq_ring_t;
	ring->size = 0x100000;
	ring->buf = (uint8 *) calloc(ring->size, 1);
	ring->read_pos = ring->write_pos = ring->tail_skip = 0;
	ring->free_bytes = (int) ring->size;
	ring->room = ring->unpublished = 0;
	ring->avail = 0;
	ring->next_pos = 0;
	ring->sleeping = 0;
	ring->finish = 0;
	ring->running = 1;
	ring->unreplayed = 0;
	ring->clear_counts = 0;
	ring->owner = fb;
	if (ring->buf == NULL || dqnq_thread_starter(ring) == 0)
	{
		// A ring nobody replays would hang the first drain: draw into the queue instead
		wrfprintf(stderr, "dqnq_init(): the replay thread couldn't be started, drawing straight into the queue\n");
		free(ring->buf);
		delete ring;
		fb->use_dqnq = 0;
		return;
	}
	fb->dqnq = ring;
}

void dqnq_reset()
{
	dqnq_ring_t *ring = fb->dqnq;
	if (ring == NULL)
		return;
	ring->read_pos = ring->write_pos = ring->tail_skip = 0;
	ring->next_pos = 0;
	ring->avail = 0;
	ring->free_bytes = (int) ring->size;
	ring->room = ring->unpublished = 0;
}

int dqnq_take_count_reset()
{
	if (!dqnq_active() || dqnq_in_replay)
		return 0;
	dqnq_ring_t *ring = fb->dqnq;
	ring->clear_counts = 1;
	// Until a drain has run the reset, a queue writer on this thread drains first
	ring->unreplayed = 1;
	return 1;
}

// The replay thread's side of dqnq_take_count_reset, before it replays or
// ends a drain: the request was written before the records or the drain
// request that made the replay look
static void run_count_reset(dqnq_ring_t *ring)
{
	if (ring->clear_counts == 0)
		return;
	ring->clear_counts = 0;
	if (fb->sector_count == NULL || fb->pending_bracket == NULL)
		return;
	memset(fb->sector_count, 0, (size_t) fb->sector_total * sizeof(int32));
	memset(fb->pending_bracket, 0, (size_t) fb->sector_total * sizeof(int32));
}

void dqnq_quit()
{
	dqnq_ring_t *ring = fb->dqnq;
	if (ring == NULL)
		return;
	dqnq_drain();
	ring->running = 0;
	ring->wake_sem.release();
	if (ring->thread.joinable())
		ring->thread.join();
	free(ring->buf);
	delete ring;
	fb->dqnq = NULL;
}

// Wakes the replay thread when it sleeps; the exchange makes exactly one party post
static void wake_consumer(dqnq_ring_t *ring)
{
	// The plain look first keeps the flag's cache line shared while the
	// replay thread runs; seq_cst keeps the publish-then-look order
	if (ring->sleeping.load() == 1 && ring->sleeping.exchange(0) == 1)
		ring->wake_sem.release();
}

// Longest wait of a drain spent watching before it blocks
#define DQNQ_DRAIN_SPIN_US 2000

void dqnq_drain()
{
	dqnq_ring_t *ring = fb->dqnq;
	if (ring == NULL || ring->running.load() == 0 || dqnq_in_replay)
		return;
	dqnq_publish();	// the drain waits for every committed record
	ring->finish = 1;
	wake_consumer(ring);
	// The replay usually ends soon after the drawing: watching the handshake
	// for a while costs less than waking a thread blocked on the semaphore,
	// which is taken either way
	const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(DQNQ_DRAIN_SPIN_US);
	while (ring->finish.load() != 0 && std::chrono::steady_clock::now() < until)
		for (int k = 0; k < 32; k++)
			cpu_pause();
	ring->done_sem.acquire();
	ring->unreplayed = 0;
}

void dqnq_before_queue_write()
{
	dqnq_ring_t *ring = fb->dqnq;
	if (dqnq_in_replay == 0 && ring && ring->unreplayed)
		dqnq_drain();
}

// Records

// Waits until n bytes may be reserved, taking what the consumer freed and
// publishing what it has not seen yet so that it can free more
static void wait_for_room(dqnq_ring_t *ring, int n)
{
	while (ring->room - ring->tail_skip < n)
	{
		ring->room += ring->free_bytes.exchange(0);
		if (ring->room - ring->tail_skip >= n)
			break;
		dqnq_publish();
		wake_consumer(ring);
		cpu_pause();
	}
}

// Stores the type of a record of n bytes at off and claims its bytes
static void reserve_at(dqnq_ring_t *ring, int off, int n, int type)
{
	int end = off + n, next = end;
	if ((size_t) end == ring->size)
	{
		ring->tail_skip = 0;
		next = 0;
	}
	wait_for_room(ring, n);
	dqnq_write_type_id(&ring->buf[off], type);
	ring->next_pos.store(next, std::memory_order_release);
	ring->room -= n;
}

static void execute_record(const uint8 *buf, int type, size_t *pos);

void *dqnq_new_entry(int type)
{
	if (!valid_type(type))
	{
		wrfprintf(stderr, "Invalid DQNQ type %d in dqnq_new_entry()\n", type);
		return NULL;
	}
	if (!dqnq_active())
		return &dqnq_scratch[4];

	dqnq_ring_t *ring = fb->dqnq;
	int n = record_bytes(type), off = ring->write_pos;
	if ((size_t) off + n > ring->size)
	{
		int left = (int) ring->size - off;
		if (left >= 4)
		{
			reserve_at(ring, off, 4, DQNQT_WRAP);
			dqnq_finish_entry(DQNQT_WRAP);
		}
		ring->tail_skip = left;
		off = 0;
	}
	reserve_at(ring, off, n, type);
	return &ring->buf[off + 4];
}

void dqnq_finish_entry(int type)
{
	if (!valid_type(type))
		return;
	if (!dqnq_active())
	{
		// No replay thread: the record drawn at once into the queue
		size_t pos = 4;
		execute_record(dqnq_scratch, type, &pos);
		return;
	}
	dqnq_ring_t *ring = fb->dqnq;
	ring->write_pos = ring->next_pos.load(std::memory_order_relaxed);
	ring->unreplayed = 1;
	ring->unpublished += record_bytes(type);
	if (ring->unpublished >= DQNQ_BATCH)
		dqnq_publish();
}

void dqnq_publish()
{
	dqnq_ring_t *ring = fb->dqnq;
	if (ring == NULL || ring->unpublished == 0 || dqnq_in_replay)
		return;
	ring->avail += ring->unpublished;	// publishes the records
	ring->unpublished = 0;
	// A consumer that went to sleep after its last look at avail is woken here
	wake_consumer(ring);
}

// Replay

static float read_f32(const uint8 *buf, size_t *pos) { float v; memcpy(&v, &buf[*pos], 4); *pos += 4; return v; }
static double read_f64(const uint8 *buf, size_t *pos) { double v; memcpy(&v, &buf[*pos], 8); *pos += 8; return v; }
static int32 read_i32(const uint8 *buf, size_t *pos) { int32 v; memcpy(&v, &buf[*pos], 4); *pos += 4; return v; }

static frgb_t read_frgb(const uint8 *buf, size_t *pos, int channels)
{
	frgb_t c;
	c.r = read_f32(buf, pos);
	c.g = read_f32(buf, pos);
	c.b = read_f32(buf, pos);
	c.a = channels == 4 ? read_f32(buf, pos) : 1.f;
	return c;
}

static rect_t read_rect(const uint8 *buf, size_t *pos)
{
	rect_t r;
	r.p0.x = read_f32(buf, pos);
	r.p0.y = read_f32(buf, pos);
	r.p1.x = read_f32(buf, pos);
	r.p1.y = read_f32(buf, pos);
	return r;
}

static void replay_vobj(const uint8 *buf, size_t *pos)
{
	vobj_t *o;
	uint64 address;
	memcpy(&address, &buf[*pos], 8);
	*pos += 8;
	o = (vobj_t *) (uintptr_t) address;
	xy_t p;
	p.x = read_f32(buf, pos);
	p.y = read_f32(buf, pos);
	double scale = read_f32(buf, pos), radius = read_f32(buf, pos);
	frgb_t c = read_frgb(buf, pos, 4);

	draw_vobj_fullarg_dq(o, p, scale, 0., radius, c);
}

// Replays the payload at *pos of a record of the given type into the queue;
// the caller marks its thread as replaying (the replay thread is for good)
static void replay_record(const uint8 *buf, int type, size_t *pos)
{
	switch (type)
	{
		case DQNQT_BRACKET_OPEN:
			drawq_bracket_open_dq();
			break;
		case DQNQT_BRACKET_CLOSE:
			drawq_bracket_close_dq(read_i32(buf, pos));
			break;
		case DQNQT_LINE_THIN_ADD:
		{
			xy_t p1, p2;
			p1.x = read_f64(buf, pos);
			p1.y = read_f64(buf, pos);
			p2.x = read_f64(buf, pos);
			p2.y = read_f64(buf, pos);
			double radius = read_f32(buf, pos);
			draw_line_thin_dq(p1, p2, radius, read_frgb(buf, pos, 4), 1.);
			break;
		}
		case DQNQT_POINT_ADD:
		{
			xy_t p;
			p.x = read_f32(buf, pos);
			p.y = read_f32(buf, pos);
			double radius = read_f32(buf, pos);
			draw_point_dq(p, radius, read_frgb(buf, pos, 3), 1.);
			break;
		}
		case DQNQT_RECT_FULL:
		{
			rect_t box = read_rect(buf, pos);
			double radius = read_f32(buf, pos);
			draw_rect_full_dq(box, radius, read_frgb(buf, pos, 3), 1.);
			break;
		}
		case DQNQT_RECT_BLACK:
		case DQNQT_RECT_BLACK_INV:
		{
			rect_t box = read_rect(buf, pos);
			double radius = read_f32(buf, pos), intensity = read_f32(buf, pos);
			if (type == DQNQT_RECT_BLACK_INV)
				draw_black_rect_inverted_dq(box, radius, intensity);
			else
				draw_black_rect_dq(box, radius, intensity);
			break;
		}
		case DQNQT_EFFECT_NOARG:
			draw_effect_noarg_dq(read_i32(buf, pos));
			break;
		case DQNQT_EFFECT_FL1:
		{
			int effect = read_i32(buf, pos);
			draw_effect_arg_double_dq(effect, read_f32(buf, pos));
			break;
		}
		case DQNQT_COL_MATRIX:
		{
			double m[9];
			for (int i = 0; i < 9; i++)
				m[i] = read_f32(buf, pos);
			draw_colour_matrix_dq(m);
			break;
		}
		case DQNQT_CIRCLE_FULL:
		case DQNQT_CIRCLE_HOLLOW:
		{
			xy_t c;
			c.x = read_f32(buf, pos);
			c.y = read_f32(buf, pos);
			double circle_radius = read_f32(buf, pos), blur_radius = read_f32(buf, pos);
			draw_circle_dq(type == DQNQT_CIRCLE_HOLLOW, c, circle_radius, blur_radius, read_frgb(buf, pos, 3), 1.);
			break;
		}
		case DQNQT_VOBJ:
			replay_vobj(buf, pos);
			break;
		default:
			wrfprintf(stderr, "Unhandled DQNQ type %d in dqnq_read_execute().\n", type);
	}
}

// replay_record on any thread: its queue writes are the ring's own
static void execute_record(const uint8 *buf, int type, size_t *pos)
{
	int in_replay = dqnq_in_replay;
	dqnq_in_replay = 1;
	replay_record(buf, type, pos);
	dqnq_in_replay = in_replay;
}

void dqnq_read_execute(int type, size_t *pos)
{
	execute_record(fb->dqnq->buf, type, pos);
}

// Replays what is available. The shared counters move once per batch: the
// bytes replayed are given back (avail down, free_bytes up) every
// DQNQ_BATCH bytes and when the published ones run out
static void replay_available(dqnq_ring_t *ring)
{
	int size = (int) ring->size;
	size_t pos = ring->read_pos;
	if (size - (int) pos < 4)
		pos = 0;
	int have = ring->avail.load(), done = 0;
	if (have > 0)
		run_count_reset(ring);
	auto give_back = [&]()
	{
		ring->avail -= done;
		ring->free_bytes += done;
		done = 0;
	};
	while (ring->running.load(std::memory_order_relaxed))
	{
		if (have <= 0 || done >= DQNQ_BATCH)
		{
			give_back();
			have = ring->avail.load();
			if (have <= 0)
				break;
		}
		int type = dqnq_read_type_id(ring->buf, &pos);
		// The type is checked before it indexes the size table
		int payload = valid_type(type) ? dqnqt_arg_size[type] : 0;
		have -= payload + 4;
		done += payload + 4;
		if (type == DQNQT_WRAP)
		{
			pos = 0;
			ring->read_pos = 0;
			continue;
		}
		size_t next = pos + payload;
		if (size - (int) next < 4)
			next = 0;
		size_t start = pos;
		replay_record(ring->buf, type, &pos);
		if (next > 0 && pos != next)
			wrfprintf(stderr, "Discrepancy in dqnq_thread for type %d: %d bytes\n", type, (int) (pos - start) - payload);
		pos = next;
		ring->read_pos = (int) next;
	}
	give_back();
}

void dqnq_thread(dqnq_ring_t *ring)
{
	fb = ring->owner;
	dqnq_in_replay = 1;
	while (ring->running.load())
	{
		replay_available(ring);

		// Nothing available: a requested drain gets one more empty pass, then is done
		int finish = ring->finish.load();
		if (finish == 1)
			ring->finish = 2;
		else if (finish == 2)
		{
			run_count_reset(ring);
			ring->finish = 0;
			ring->done_sem.release();
		}
		// A short spin first: records usually follow each other closely, and
		// a sleep costs the drawing thread a semaphore post per record
		for (int k = 0; k < 2000 && ring->avail.load() == 0 && ring->finish.load() == 0; k++)
			cpu_pause();
		if (ring->avail.load() == 0 && ring->finish.load() == 0)
			dqnq_wait_for_work(ring);
	}
}

void dqnq_wait_for_work(dqnq_ring_t *ring)
{
	// Announce the sleep first, then look again: a record or a drain
	// published before the announcement is seen here, one published after
	// it finds sleeping = 1 and posts the semaphore
	ring->sleeping.exchange(1);
	if (ring->avail.load() > 0 || ring->finish.load() != 0 || ring->running.load() == 0)
	{
		if (ring->sleeping.exchange(0) == 0)
			ring->wake_sem.acquire();	// a publisher took the flag and posts: consume that post
		return;
	}
	ring->wake_sem.acquire();
}

// Ring writers

// The colour times the intensity, in float as the queue writers weigh it, so
// that a replayed entry holds the very floats of the direct one
static frgb_t weighed(frgb_t c, double intensity)
{
	const float k = (float) intensity;
	return frgb_t{c.r * k, c.g * k, c.b * k, c.a * k};
}

static void write_colour(uint8 **p, frgb_t c, int channels)
{
	write_f32(p, c.r);
	write_f32(p, c.g);
	write_f32(p, c.b);
	if (channels == 4)
		write_f32(p, c.a);
}

// Reserves a record; NULL when the frame is not drawn
static uint8 *begin_record(int type)
{
	if (fb->use_drawq == 0 || fb->discard)
		return NULL;
	return (uint8 *) dqnq_new_entry(type);
}

void drawq_bracket_open_dqnq()
{
	if (begin_record(DQNQT_BRACKET_OPEN))
		dqnq_finish_entry(DQNQT_BRACKET_OPEN);
}

void drawq_bracket_close_dqnq(int mode)
{
	uint8 *p = begin_record(DQNQT_BRACKET_CLOSE);
	if (p == NULL)
		return;
	write_LE32(&p, (uint32) mode);
	dqnq_finish_entry(DQNQT_BRACKET_CLOSE);
}

void draw_line_thin_dqnq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity)
{
	uint8 *p = begin_record(DQNQT_LINE_THIN_ADD);
	if (p == NULL)
		return;
	write_f64(&p, p1.x);
	write_f64(&p, p1.y);
	write_f64(&p, p2.x);
	write_f64(&p, p2.y);
	write_f32(&p, radius);
	write_colour(&p, weighed(colour, intensity), 4);
	dqnq_finish_entry(DQNQT_LINE_THIN_ADD);
}

void draw_point_dqnq(xy_t pos, double radius, frgb_t colour, double intensity)
{
	uint8 *p = begin_record(DQNQT_POINT_ADD);
	if (p == NULL)
		return;
	write_f32(&p, pos.x);
	write_f32(&p, pos.y);
	write_f32(&p, radius);
	write_colour(&p, weighed(colour, intensity), 3);
	dqnq_finish_entry(DQNQT_POINT_ADD);
}

static void write_rect(uint8 **p, rect_t box)
{
	write_f32(p, box.p0.x);
	write_f32(p, box.p0.y);
	write_f32(p, box.p1.x);
	write_f32(p, box.p1.y);
}

void draw_rect_full_dqnq(rect_t box, double radius, frgb_t colour, double intensity)
{
	if (intensity == 0.)
		return;	// as the queue writer: replayed at intensity 1 it would be written
	uint8 *p = begin_record(DQNQT_RECT_FULL);
	if (p == NULL)
		return;
	write_rect(&p, box);
	write_f32(&p, radius);
	write_colour(&p, weighed(colour, intensity), 3);
	dqnq_finish_entry(DQNQT_RECT_FULL);
}

static void black_rect_record(int type, rect_t box, double radius, double intensity)
{
	uint8 *p = begin_record(type);
	if (p == NULL)
		return;
	write_rect(&p, box);
	write_f32(&p, radius);
	write_f32(&p, intensity);
	dqnq_finish_entry(type);
}

void draw_black_rect_dqnq(rect_t box, double radius, double intensity) { black_rect_record(DQNQT_RECT_BLACK, box, radius, intensity); }
void draw_black_rect_inverted_dqnq(rect_t box, double radius, double intensity) { black_rect_record(DQNQT_RECT_BLACK_INV, box, radius, intensity); }

void draw_circle_dqnq(int mode, xy_t centre, double circle_radius, double blur_radius, frgb_t colour, double intensity)
{
	if (intensity == 0.)
		return;	// as the queue writer: replayed at intensity 1 it would be written
	int type = mode == 1 ? DQNQT_CIRCLE_HOLLOW : DQNQT_CIRCLE_FULL;
	uint8 *p = begin_record(type);
	if (p == NULL)
		return;
	write_f32(&p, centre.x);
	write_f32(&p, centre.y);
	write_f32(&p, circle_radius);
	write_f32(&p, blur_radius);
	write_colour(&p, weighed(colour, intensity), 3);
	dqnq_finish_entry(type);
}

void draw_effect_noarg_dqnq(int type)
{
	uint8 *p = begin_record(DQNQT_EFFECT_NOARG);
	if (p == NULL)
		return;
	write_LE32(&p, (uint32) type);
	dqnq_finish_entry(DQNQT_EFFECT_NOARG);
}

void draw_effect_arg_double_dqnq(int type, double value)
{
	uint8 *p = begin_record(DQNQT_EFFECT_FL1);
	if (p == NULL)
		return;
	write_LE32(&p, (uint32) type);
	write_f32(&p, value);
	dqnq_finish_entry(DQNQT_EFFECT_FL1);
}

void draw_colour_matrix_dqnq(const double m[9])
{
	if (m == NULL)
		return;
	uint8 *p = begin_record(DQNQT_COL_MATRIX);
	if (p == NULL)
		return;
	for (int i = 0; i < 9; i++)
		write_f32(&p, m[i]);
	dqnq_finish_entry(DQNQT_COL_MATRIX);
}

void draw_vobj_dqnq(vobj_t *o, lrgb_t colour, xy_t pos, double scale, double radius)
{
	if (o == NULL || o->count < 1)
		return;
	uint8 *p = begin_record(DQNQT_VOBJ);
	if (p == NULL)
		return;
	write_LE64(&p, (uint64) (uintptr_t) o);
	write_f32(&p, pos.x);
	write_f32(&p, pos.y);
	write_f32(&p, scale);
	write_f32(&p, radius);
	const double k = 1. / 32768.;
	write_f32(&p, colour.r * k);
	write_f32(&p, colour.g * k);
	write_f32(&p, colour.b * k);
	write_f32(&p, colour.a * k);
	dqnq_finish_entry(DQNQT_VOBJ);
}
