// painting.h: the spray dabs and the queue that paints them.
// A stroke under the mouse (app/gui/panel/spray_strokes.h) records its lines and
// queues one dab a frame with paint_point_queue(); one consumer thread, started
// on the first dab and kept, paints the queue onto the current layer, so a slow
// dab never stalls the frame loop. A recorded stroke replays through
// paint_point_abs() directly (see app/io/layer_commands.h):
//
//	image_flags.stroke_active = 1;
//	paint_point_queue(&dab);		// every frame of the stroke
//	image_flags.stroke_active = 0;		// the drained queue then sets image_flags.stroke_finish_req
//
// A dab is a soft ellipse of weight
//	g(x, y) = strength * gaussianf(3(x - xc)/rx) * gaussianf(3(y - yc)/ry)
// applied to each pixel v of the current layer (o being the layer's original image):
// dark v(1-g); white v(1-g) + g; brighten v(1 + 0.5641312 g); smart erase lowers
// peaks above the column's running minimum of o; erase (a flag that wins over the
// type) brings the bottom layer back towards o and any other layer towards 0.
// With harmonics, the dab repeats at 2, 3, ... times the pointed frequency.
// Live strokes paint exactly the values their lines record, so a replayed history
// rebuilds the same image.
#pragma once
#include <cstdint>

struct sound_state_t;

enum { PAINT_DARK = 0, PAINT_WHITE, PAINT_BRIGHTEN, PAINT_SMART_ERASE };	// dab types: the spray tool numbers minus one

enum {
	PAINT_QUEUE_SLOTS = 128,	// ring size of the paint queue
	PAINT_QUEUE_MAX = 125,		// pending dabs beyond this are dropped (the history still has them)
	PAINT_SEGMENT_DABS_MAX = 262144,	// dabs of one stroke segment, partials included, whatever the radii read from a file
};

// Bounds of stroke settings read from lines or given by the mouse: the Harmonics Modifier paints at most
// the preference's count of partials, and a tool's dab never spans more than
// 1.5 x 180 window pixels per image pixel shown
enum { HARMONICS_MAX = 1024 };
#define POINT_SIZE_PER_SIDE 270.

#define PAINT_NEW_CLICK_GAIN 0.5641312f	// strength of a stroke's first dab, and the gain of brighten

inline constexpr float min_rad = 2.f;	// smallest dab radius in image pixels

// One queued dab, in image pixels
struct paint_dab_t {
	unsigned char *screen;
	sound_state_t *s;
	float x, y, rad_x, rad_y, strength;
	int harm_count;		// 0, or the partials to paint
	int erase, type, new_click;
};

// Appends a dab to the queue and wakes the consumer; 1 when queued, 0 when
// PAINT_QUEUE_MAX dabs are pending and it is dropped. The consumer is started
// on first use; when it can't be started the dab is painted on the caller's thread.
int paint_point_queue(const paint_dab_t *dab);
int paint_queue_pending();	// dabs waiting to be painted
void paint_queue_wait_idle();	// returns once every queued dab is painted and the consumer is waiting
void paint_queue_end();		// stops and joins the consumer, dropping what is pending (shutdown, tests)

// Paints one dab at (x, y) (new_click 1, at PAINT_NEW_CLICK_GAIN of strength) or
// the segment from the previous call's point, each dab followed by its harmonics
// when harm_count >= 2. Takes image_mutex for the whole call. The command reader
// calls it for each point line of a replayed stroke.
void paint_point_abs(unsigned char *screen, sound_state_t *s, int harm_count, int erase, int type, int new_click,
	float x, float y, float rad_x, float rad_y, float strength);

// One dab on the current layer, marking the synthesis blocks under it for
// re-rendering. A radius below min_rad paints at min_rad with the strength
// scaled down alike. The caller holds image_mutex.
void paint_single_point(unsigned char *screen, sound_state_t *s, int erase, int type, float x, float y, float rad_x, float rad_y, float strength);

// Row of the k-th partial of the frequency at row y, with the image's axis;
// NaN when the axis gives none (an empty frequency range)
float harmonic_row(sound_state_t *s, float y, int k);
