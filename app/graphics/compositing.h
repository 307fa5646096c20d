// compositing.h: the layer stack turned into one image, with 14 blend modes and groups.
// process_layers() composites the layer table of the document into `composite`:
// layers blend upwards into the accumulator of their group (index 0 is the bottom),
// and each group is blended into the composite with the mode of the separator that
// heads it (the group below the first separator always adds). With live synthesis
// on it also refreshes `transposed`, the composite by column, and has the
// live-volume thread estimate the output level from the loudest column. A
// composite that is a view of a layer's unwritten pages (as after an Open) is
// not copied: live synthesis reads its columns from the composite until
// compositing next writes it, which it does holding transposed_mutex (live
// synthesis keeps the columns it has meanwhile), and makes the copy after.
//
//	ks_mutex_lock(&img->image_mutex);	// a layer-table edit
//	... insert, delete or change layers ...
//	ks_mutex_unlock(&img->image_mutex);
//	process_layers(s);			// takes image_mutex itself
//
// Convolution (modes 12 and 13) is the FFT convolution with its cache
// (app/graphics/layer_convolution.h); each pass ends by purging the cache.
#pragma once
#include "app/sound/live_synthesis.h"	// the live-volume thread process_layers starts
#include <cstddef>

struct sound_state_t;
struct image_state_t;

enum blend_mode_t {
	BLEND_ADD = 0,		// D + S
	BLEND_MUL,		// D * S
	BLEND_DIV,		// D / S, 0 where S is 0 or NaN
	BLEND_RDIV,		// S / D, 0 where D <= 0
	BLEND_SUB,		// D - S when positive, else 0
	BLEND_RSUB,		// S - D when positive, else 0
	BLEND_DIFF,		// |S - D|
	BLEND_MIN,		// the smaller; a NaN source wins
	BLEND_MAX,		// the larger
	BLEND_VPROP,		// each column of D spread by the column of S (a kernel around centre_y)
	BLEND_HPROP,		// each row of D spread by the row of S; what passes an edge is lost
	BLEND_HPROP_LOOPED,	// the same, wrapping around horizontally
	BLEND_CONV,		// 2D convolution of D by S around the centre
	BLEND_CONV_LOOPED,	// the same, wrapping around horizontally
	BLEND_MODE_COUNT
};

extern const char *const blending_name[BLEND_MODE_COUNT];	// long names, the argument of "Blending %s" lines
extern const char *const blending_tag[BLEND_MODE_COUNT];	// short tags of the Layers menu rows

// Blends src into dst (h rows of w floats) with mode. With dst_filled 0 the
// destination counts as empty: modes 0, 5, 6 and 8 copy the source, every other
// mode leaves it as it is. Modes 0 to 8 skip a row whose pointer is NULL; modes
// outside 0..13 do nothing.
void blend_two_layers(float **src, float **dst, int w, int h, int centre_x, int centre_y, int mode, int dst_filled);

// Mode 12 (13 with looped) as the plain sum over every kernel pixel, what the FFT
// convolution computes up to rounding; slow except for sparse kernels. The
// convolution tests check the FFT path against it.
void blend_layers_conv_direct(float **src, float **dst, int w, int h, int centre_x, int centre_y, int looped);

// Adds mode 9's sum for column x into out (h floats, zeroed by the caller)
void blend_layers_vconv_line(float **src, float **dst, float *out, int x, int h, int centre_y);

void process_layer_disabling(image_state_t *img);	// disabled = off, or in the group of a separator that is off
void process_layers(sound_state_t *s);	// composites the image of s (see above); a no-op without a composite or while loading_layers
// Composites only the part spray dabs changed since the last composite
// (image_state_t::changed_x0 ...), where the stack allows it: every layer and
// group in a pixel mode (0 to 8), no group view. A composite that is a view
// of a layer's pages is written in that part (its other pages stay the
// file's), and while live synthesis reads it, under transposed_mutex;
// otherwise with live synthesis on, the same part of transposed follows (the
// live level waits for the next whole composite, at the stroke's end). 1 when the composite is up to date for the
// dabs (also when nothing changed); 0 when only a whole process_layers can make it so.
// part (4 ints or NULL) gets the part composited, x0, y0, x1, y1 with x1 and y1
// past it, and is left as it is when nothing was.
int process_layers_changed(sound_state_t *s, int *part);
// The largest composite pixel (at least 0) of columns x0 .. x0 + w - 1 and
// rows y0 .. y0 + h - 1, as the view's scan of those pixels finds it, from the
// largest of each run of columns compositing keeps; -1 when it keeps none.
// The caller holds image_mutex.
float composite_crop_max(const image_state_t *img, int x0, int y0, int w, int h);
// The floats of the block composite_max holds for a composite of w x h: the
// runs of every row, then the spans of every row
size_t composite_max_floats(int w, int h);
// The largest of each run of COMPOSITE_MAX_RUN columns of row y of an image of
// w x h (row holds its w pixels) and of each span of runs, into maxes, a block
// of composite_max_floats(w, h) laid out as composite_max: as compositing finds
// them in the composite (at least 0, never a NaN). A loader that has an image's
// pixels at hand makes them so while it writes them, and hands the block over
// in image_state_t::loaded_max.
void composite_max_row(const float *row, int w, int h, int y, float *maxes);

// Blends the current layer into the one below with the current layer's mode and
// centre, as over a filled destination; nothing unless both have data. Deleting
// the current layer afterwards is the caller's, who holds image_mutex.
void merge_two_layers(image_state_t *img);


// The composite copied by column: transposed[x][y] = composite[y][x], in cache-sized blocks
void transpose_image(float **src, float **dst, int w, int h);
