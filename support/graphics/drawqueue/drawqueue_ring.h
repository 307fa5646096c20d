// drawqueue_ring.h: the no-queue ring, which moves the draw queue's sector work
// off the drawing thread. With fb->use_dqnq set (in a queue mode) the drawing
// calls write compact records into a 1 MiB byte ring, and a replay thread turns
// each record into the same queue entry the direct queue writer would append.
// drawq_run drains the ring before it compiles the frame:
//
//	fb->use_drawq = 2; fb->use_dqnq = 1;
//	drawq_alloc();			// makes the ring and starts its replay thread
//	draw_line_thin_dqnq(p1, p2, radius, colour, 1.);	// or the dispatchers
//	drawq_run();			// drains, compiles, renders, resets
//	dqnq_quit();			// at exit: stops and joins the replay thread
//
// Record: int32 type, then dqnqt_arg_size[type] payload bytes, native order;
// a record never straddles the ring's end (a wrap marker, type 1, sends the
// reader to 0; with fewer than 4 bytes left both sides wrap without one).
// Threads: one producer (the thread that draws into fb) and the replay thread.
// While the ring is in use only the replay thread writes the queue: a queue
// writer called on the drawing thread (polygons, blits) drains the ring first.
// When the replay thread cannot start, the ring is dropped and drawing goes
// straight to the queue.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

struct framebuffer_t;
struct vobj_t;

enum
{
	DQNQT_WRAP = 1, DQNQT_BRACKET_OPEN, DQNQT_BRACKET_CLOSE, DQNQT_LINE_THIN_ADD, DQNQT_POINT_ADD,
	DQNQT_RECT_FULL, DQNQT_RECT_BLACK, DQNQT_RECT_BLACK_INV,
	DQNQT_EFFECT_NOARG = 11, DQNQT_EFFECT_FL1, DQNQT_COL_MATRIX, DQNQT_CIRCLE_FULL, DQNQT_CIRCLE_HOLLOW,
	DQNQT_VOBJ = 23, DQNQT_COUNT
};

extern const int32 dqnqt_arg_size[DQNQT_COUNT];	// payload bytes per record type

// The ring of a frame buffer (fb->dqnq). Producer-owned: write_pos, next_pos,
// tail_skip, room, unpublished, unreplayed; consumer-owned: read_pos; shared
// only through the atomics. Each group has a cache line of its own: a field
// one side writes per record on a line the other side reads per record makes
// that line travel between the two cores twice per record. Each side moves
// the shared counters in batches of about DQNQ_BATCH bytes, not per record:
// an atomic add on a line the other core has just written costs about as
// much as the record itself.
#define DQNQ_BATCH 2048
struct dqnq_ring_t
{
	// Set by dqnq_init, then only read (running until the stop)
	uint8 *buf;
	size_t size;			// 0x100000
	framebuffer_t *owner;		// the replay thread draws into it
	std::atomic<int> running;	// the replay thread runs while non-zero
	// The consumer's
	alignas(64) int read_pos;	// next record to replay
	// 1: the replay zeroes fb's sector counts before its next record or
	// drain (set by dqnq_take_count_reset while the replay rests)
	int clear_counts;
	// The producer's
	alignas(64) int write_pos;	// where the next record is reserved
	int tail_skip;			// bytes left at the ring's end by the last wrap
	int room;			// bytes the producer took from free_bytes and has not reserved
	int unpublished;		// bytes committed and not yet added to avail
	std::atomic<int> next_pos;	// just after the record being written
	int unreplayed;			// records committed since the last drain
	// Shared
	alignas(64) std::atomic<int> free_bytes;	// bytes freed by the replay and not yet taken into room
	alignas(64) std::atomic<int> avail;		// published bytes not yet replayed
	alignas(64) std::atomic<int> sleeping;	// 1 while the replay thread waits; changed by exchange only
	std::atomic<int> finish;	// drain: 0 none, 1 requested, 2 one more empty pass
	alignas(64) std::counting_semaphore<> wake_sem{0};
	std::counting_semaphore<> done_sem{0};
	std::mutex mutex;
	std::thread thread;
};

// Starts the replay thread; 0 when it could not be started. Tests replace it.
extern int (*dqnq_thread_starter)(dqnq_ring_t *ring);

// Lifetime (the drawing thread)
void dqnq_init();	// makes fb's ring and its thread; without a thread, no ring and use_dqnq 0
void dqnq_reset();	// empties the ring (after a drain)
// After a drain: 1 when the replay thread takes over zeroing fb's per-sector
// counts (sector_count, pending_bracket) for the next frame, 0 when the
// caller zeroes them. The replay writes those arrays: zeroed on the drawing
// thread they would have to travel back to the replay's core line by line.
int dqnq_take_count_reset();
void dqnq_quit();	// stops and joins the replay thread and frees fb's ring
int dqnq_active();	// 1 when fb records into a ring with a running replay thread
// Waits until every record committed so far has been replayed
void dqnq_drain();
// On the drawing thread with an active ring: drains it, so that the caller may
// write the queue itself. Nothing on the replay thread.
void dqnq_before_queue_write();

// Records
void *dqnq_new_entry(int type);		// reserves a record: the address of its payload
// Commits it; the committed records are published to the replay thread once
// they make DQNQ_BATCH bytes, and before every drain and every wait for room
void dqnq_finish_entry(int type);
void dqnq_publish();			// publishes the committed records now
void dqnq_thread(dqnq_ring_t *ring);
// The replay thread's sleep: returns at once when work, a drain or the stop
// came before it, else when a publisher wakes it
void dqnq_wait_for_work(dqnq_ring_t *ring);
void dqnq_read_execute(int type, size_t *pos);	// replays one payload at *pos, advances *pos

// Byte access, native order
static inline void write_LE32(uint8 **p, uint32 v) { memcpy(*p, &v, 4); *p += 4; }
static inline void write_LE64(uint8 **p, uint64 v) { memcpy(*p, &v, 8); *p += 8; }
static inline void write_f32(uint8 **p, double v) { float f = (float) v; memcpy(*p, &f, 4); *p += 4; }
static inline void write_f64(uint8 **p, double v) { memcpy(*p, &v, 8); *p += 8; }
static inline void print_LE32(uint8 *p, uint32 v) { memcpy(p, &v, 4); }
static inline void dqnq_write_type_id(uint8 *p, int32 type) { memcpy(p, &type, 4); }
static inline int32 dqnq_read_type_id(const uint8 *buf, size_t *pos) { int32 t; memcpy(&t, &buf[*pos], 4); *pos += 4; return t; }

// The ring writers of the primitives and the effects (colours linear, 1.0 = full)
void drawq_bracket_open_dqnq();
void drawq_bracket_close_dqnq(int mode);
void draw_line_thin_dqnq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity);
void draw_point_dqnq(xy_t p, double radius, frgb_t colour, double intensity);
void draw_rect_full_dqnq(rect_t box, double radius, frgb_t colour, double intensity);
void draw_black_rect_dqnq(rect_t box, double radius, double intensity);
void draw_black_rect_inverted_dqnq(rect_t box, double radius, double intensity);
void draw_circle_dqnq(int mode, xy_t centre, double circle_radius, double blur_radius, frgb_t colour, double intensity);
void draw_effect_noarg_dqnq(int type);
void draw_effect_arg_double_dqnq(int type, double value);
void draw_colour_matrix_dqnq(const double m[9]);
// o must stay alive until the ring has been drained
void draw_vobj_dqnq(vobj_t *o, lrgb_t colour, xy_t pos, double scale, double radius);
