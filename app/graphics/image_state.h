// image_state.h: the document image and its table of layers.
// The document is one image edited in layers: `w` columns of time, left to right,
// and `h` rows of frequency, row 0 being the highest. Pixels are linear amplitudes
// (0 = silence, no upper bound). Every image array is a table of row pointers into
// one contiguous zeroed block (calloc_2d_contig), freed with free_2d(p, 1).
//
// Use: zero an image_state_t, call image_state_init() once (it allocates the
// 8192 layer records and creates the mutexes); no document exists until the
// first "Dimensions" line (see app/io/command_reader.h) gives it a size. Until
// then `composite` is NULL and every consumer returns at once.
// Layers are added with layer_insert(), which refuses the entry past the table.
#pragma once
#include <atomic>
#include "app/spectral/image_limits.h"	// IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS: the largest image accepted
#include "support/general/threading.h"

enum { LAYER_MAX = 8192 };	// entries of the layer table
enum { COMPOSITE_MAX_RUN = 64 };	// columns of a run of image_state_t::composite_max
enum { COMPOSITE_MAX_SPAN = 64 };	// runs of a span of image_state_t::composite_max_span (4096 columns)

struct layer_t {
	float **data;		// h rows of w floats; NULL marks a separator
	float **orig;		// the layer's original image, orig_h rows of orig_w; NULL when none
	int orig_w, orig_h;	// its size, 0 when there is none
	float gamma;		// as shown on the Gamma knob, 1 for a new layer
	int mode;		// blend_mode_t, 0 (addition) for a new layer
	int centre_x, centre_y;	// convolution centre in pixels
	int centre_set;		// 1 when a "Central convolution point" line set the centre
	char *name;		// owned copy
	int group;		// index of the separator heading the layer's group (computed by compositing)
	int off;		// set by "Turn layer off"
	int disabled;		// off, or in the group of a separator that is off (computed)
};

struct image_state_t {
	int pic_w, pic_h;
	unsigned char *pic;		// colour of a loaded picture (RGBx bytes) tinting the display; NULL when none
	int screen_x, screen_y;		// top-left corner of the image view in the screen buffer
	int display_w, display_h;	// size of the image view
	unsigned char *display;		// the image view's pixels (4 bytes each)
	int strip_w;			// width of the waveform strip last drawn

	int w, h;			// image size: w columns (time), h rows (frequency)
	float **composite;		// h x w: the result of compositing
	float **group_acc;		// h x w: accumulator of the group being composited
	// 1 when group_acc holds the current layer's group alone, which View Current
	// Group Only shows in place of the composite (compositing sets it under
	// image_mutex; the composite, which the sound is made from, stays the whole stack)
	int group_view;
	float **transposed;		// w x h: the composite by column, for live synthesis (untouched while live_reads_composite)
	// 1 while the composite is a view of a layer's unwritten pages (as an Open
	// leaves it), set by compositing under image_mutex
	int composite_is_view;
	// 1 while live synthesis reads its columns from the composite itself, which
	// then holds the same pixels transposed would, and transposed is left
	// unwritten; compositing writes the composite holding transposed_mutex
	// and fills transposed afterwards. Written under image_mutex and
	// transposed_mutex, read under either
	int live_reads_composite;
	float **undo;			// h x w: the one undo level
	int undo_zeros;			// 1 while undo is the zeroed block new_dimensions made, never written since
	// The part of the layers that spray dabs changed since the composite was
	// last made, columns x0 .. x1 - 1 and rows y0 .. y1 - 1 (empty when x0 >= x1),
	// so that a stroke's frame composites that part alone. Under image_mutex;
	// a whole composite empties it.
	int changed_x0, changed_y0, changed_x1, changed_y1;
	// The largest composite pixel of each run of COMPOSITE_MAX_RUN columns of
	// each row (h rows of composite_max_w), at least 0: the view's brightness
	// scale, the largest value of what it shows, found without reading every
	// pixel of an hour-long composite. Valid while composite_max_valid; made and
	// kept by compositing, under image_mutex
	float *composite_max;
	int composite_max_w;
	int composite_max_valid;
	// The largest of each span of COMPOSITE_MAX_SPAN runs of each row (h rows
	// of composite_max_span_w), in the same block as composite_max and kept
	// with it: an hour-long crop shown whole reads 50 thousand of these
	// rather than 3 million runs a frame
	float *composite_max_span;
	int composite_max_span_w;
	// composite_max's block (composite_max_floats) of the pixels a loaded
	// layer's memory file was sealed with, made by the loader while it wrote
	// them: the next compositing takes it for composite_max when the
	// composite is a view of that layer's unwritten pages, rather than read
	// them all, and frees it otherwise. Set by the load's reception, under
	// image_mutex, as is loaded_max_of
	float *loaded_max;
	const float *loaded_max_of;	// row 0 of the layer whose pixels loaded_max describes
	// That layer's pixels at the columns the first view of the whole image
	// samples, h rows of loaded_view_w (view_nearest_source over the image's
	// width), made by the loader too and kept with loaded_max: freed by the
	// next compositing unless it takes loaded_max, when loaded_view_ok is set
	// and the view may read them instead of the composite, while the
	// composite stays that view (composite_is_view). Under image_mutex.
	float *loaded_view;
	int loaded_view_w;
	int loaded_view_ok;
	unsigned composite_passes;	// whole composites made (a stroke's parts not counted), under image_mutex
	// composite_passes as it was when the view last shown was made (set by
	// the view's redraw once it has blitted it): a pass that ended with
	// composite_passes at c is on the screen once this passes c
	std::atomic<unsigned> shown_passes;
	int orig_w, orig_h;
	float **orig;			// the original image (analysis or loaded picture) before any edit
	float prev_peak;		// composite peak at the frame loop's last check

	// Request to the frame loop, cleared at the end of each frame: 0 none, 1 redraw
	// and re-synthesise, 2 strokes changed only the blocks they marked, 3 as 1 and
	// rebuild the noise banks. Written by the main thread, the import thread and
	// the painting threads at once: writers use fetch_or(1) or store(1 or 3).
	std::atomic<int> refresh;
	int gradient;			// 1: show the image through the gradient picture
	int *redraw_flag;		// the frame loop's screen-changed flag
	unsigned char *screen;		// the screen buffer the view is blitted into
	std::atomic<int> display_stopped;	// set by the main thread, polled by the redraw thread

	// Lock order where more than one is held: image before transposed before
	// live_image before live_noise; image before strip; live_norm before live_noise;
	// image before flip before display; flip before strip. display is replaced
	// and freed holding both flip and display, so either one keeps it alive.
	ks_mutex_t image_mutex;		// contents of the layers and of composite
	ks_mutex_t transposed_mutex;	// transposed, live_reads_composite, and the composite's pages while live synthesis reads them
	ks_mutex_t live_image_mutex;	// lifetime of the image buffers against the audio callback
	ks_mutex_t flip_mutex;		// the screen buffer
	ks_mutex_t display_mutex;	// display
	ks_mutex_t strip_mutex;		// the waveform strip
	ks_mutex_t live_norm_mutex;	// the live-synthesis normalisation value
	ks_mutex_t live_noise_mutex;	// the live noise array

	ks_thread_t live_norm_thread;	// the live-volume thread started by compositing
	layer_t *layers;		// LAYER_MAX records, allocated once
	int current;			// index of the current layer, -1 when there is none
	int count;			// layers in use: records 0 .. count-1
	// The number of the last layer made: every new layer (not a separator) adds
	// one, and an automatic name is "Layer %d" of the count after it. -1 while
	// the document has no layer, so that its first one is layer 0 whatever its
	// name (a file's, "Layer 0") and the next automatic name "Layer 1"
	int name_counter;
	std::atomic<int> needs_processing;	// the composite must be recomputed before it is shown
	// 1 while the document is as it was opened or last saved as a project: the
	// open and the save set it, and every line recorded in the history that
	// edits the document clears it (app/io/history.h). 0 for a document made
	// any other way, which no file holds. Asked before the document is closed.
	std::atomic<int> as_saved;
	std::atomic<int> transposed_ready;	// compositing refreshed transposed; the audio callback clears it
};

// Life of the record
void image_state_init(image_state_t *img);	// allocates the layer table, creates the mutexes, no document
void free_image(image_state_t *img, int with_layers);	// frees pic, display, composite, group_acc, transposed, undo; with_layers also every layer (entries zeroed, count and current 0, name_counter -1). Keeps orig.

// Layer defaults: gamma 1, mode 0, centre at the image centre (not set), on
void layer_defaults(image_state_t *img);	// on the current layer
void layer_defaults_fullarg(image_state_t *img, layer_t *layer);

// Inserts a zeroed entry just above the current layer and makes it current.
// Returns its index, or -1 with a message when the table is full.
int layer_insert(image_state_t *img);

// Undo
layer_t *current_layer(image_state_t *img);	// the current layer record; NULL when there is none
layer_t *current_pixel_layer(image_state_t *img);	// the current layer when it has pixels in an image of positive size; NULL for a separator
void layer_to_buffer(image_state_t *img, float **rows);	// copies the current layer's pixels; nothing for NULL rows or a separator
void layer_to_undo(image_state_t *img);	// layer_to_buffer into undo; called before every edit of the current layer
// layer_to_undo for a current layer known to hold nothing but zeros (one just
// made): the same undo, without writing the pages of an undo still untouched
void zeros_to_undo(image_state_t *img);
// Before a pass that writes every pixel of the current layer: a layer whose
// block is a view of a memory file (as an Open leaves it) gets a block of its
// own memory with the same pixels, since written in place each of its pages
// would be copied from the file one fault at a time (seconds for an hour-long
// sound). The block is a memory file of its own, not yet sealed. Nothing for
// any other layer or when memory runs out. The caller holds image_mutex.
void layer_own_pages(image_state_t *img);
// A pixelwise pass over n pixels from src into dst, which may be src
typedef void (*pixel_span_t)(const float *src, float *dst, size_t n);
// The current layer's pixels through span, on every core: into the block of
// its own layer_own_pages would make, with no second pass, or in place for a
// layer that needs none. The caller holds image_mutex.
void layer_pixel_pass(image_state_t *img, pixel_span_t span);
// After either pass: the current layer's memory file sealed, so that while
// nothing writes it again the composite (one layer on) and the next undo copy
// are views of its pages rather than copies of them (for an hour-long sound,
// 822 MB each of fresh pages and seconds). Nothing for a layer whose block is
// no unsealed memory file. The caller holds image_mutex.
void layer_seal_pages(image_state_t *img);
void undo_to_layer(image_state_t *img);	// copies undo back into the current layer
// Adds columns x0 .. x1 and rows y0 .. y1 (inclusive) to the part a stroke
// changed (image_state_t::changed_x0 ...). The caller holds image_mutex.
void image_mark_changed(image_state_t *img, int x0, int y0, int x1, int y1);
// Exchanges the current layer's pixels with undo (so a second call redoes), by
// handing the two blocks over: the layer's row pointers change. The caller holds
// image_mutex. 0 when there is nothing to exchange.
int undo_swap_layer(image_state_t *img);

// Changes the image size: with exact 0 each axis only grows, with exact 1 the size
// is the one asked. Every layer keeps its top-left part (time 0, highest frequency);
// undo becomes zeros. The new buffers are allocated before anything is freed: when
// the size is out of range or memory runs out, prints a message, changes nothing
// and returns 0; 1 on success. The caller holds image, transposed and live_image mutexes.
// With MIRAVOLANTEX_PRINT_IMAGE_SIZE set, each new size is printed on standard output
// ("Image size: W x H"), for a test that drives the program from outside.
int new_dimensions(image_state_t *img, int new_w, int new_h, int exact);
int image_size_is_valid(double w, double h);	// 1 when both are finite, 1..IMAGE_MAX_SIDE and w*h <= IMAGE_MAX_PIXELS

struct sound_state_t;

// 1 when s holds a document image (a composite, a layer, a size); doc_has_sound
// also wants a sound of some length at a time resolution
int doc_has_image(const sound_state_t *s);
int doc_has_sound(const sound_state_t *s);
