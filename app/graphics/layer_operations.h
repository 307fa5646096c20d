// layer_operations.h: operations that change the current layer as a whole.
// Flips and rotations, inversions, normalisations, averages, bar graphs
// ("curves"), fills with noise shapes, fills from maxima, the grouping of rows to
// semitones, and the reordering of the layer stack. Each function acts on the
// current layer of the document and does nothing when it is a separator (no data),
// except move_layer, which moves any record.
//
//	layer_to_undo(img);		// the caller takes the undo copy first
//	invert_image(img);		// changes the layer; 1 when it did
//	layer_operation(s, OP_INVERT);	// the same, by the code a menu row or a line carries
//
// Nothing here records a line, though each operation but layers_normalisation
// stands for one ("Operation invert"): the history is written by the room
// above this one (app/io/history.h), which this room may not call, and the
// command reader runs these for an "Operation <name>" or "Move layer up" line
// that is already in the history (or is being replayed from it), where a line
// recorded again would double it. The shell's Operations menu records the line
// of an operation it ran (record_layer_operation, app/gui/panel/recorded_edits.h).
//
// Rows are weighed by frequency where the operation says so: with B the
// frequency-scale base and bpo = (h - 1) / (log_B fmax - log_B fmin) rows per
// unit of log_B frequency, row y weighs W(y) = ((h - 1 - y) / bpo + 1)^(B/2 - 1/2),
// and 1 on a linear scale (B = 1) or when the axis gives no bpo (one row, an
// empty frequency range).
//
// Threads: the operations run on the thread that runs the command and change
// the pixels under the image's image_mutex, so a redraw thread compositing
// meanwhile never sees half an operation. move_layer and layer_move take it too.
#pragma once

struct sound_state_t;
struct image_state_t;

// The whole-layer operations, by index into layer_operation_name, the names
// the "Operation %s" line gives them
enum {
	OP_ERASE = 0, OP_INVERT, OP_MASK_INVERT, OP_HFLIP, OP_VFLIP, OP_HAVERAGE, OP_VAVERAGE,
	OP_HCURVES, OP_VCURVES, OP_FILL_LEFT, OP_FILL_BOTTOM, OP_NORMALISATION, OP_SET_SUM,
	OP_HNORM, OP_VNORM, OP_RECIPROCAL, OP_SQUARE, OP_SQRT, OP_FILL_WHITE, OP_FILL_PINK,
	OP_FILL_BROWN, OP_GROUP_SEMITONE, OP_ROTATE_90, OP_ROTATE_180, OP_ROTATE_270,
	OP_COUNT
};
extern const char *const layer_operation_name[OP_COUNT];

// The operations by name, each on the current layer, setting the image's
// refresh request (1, or 3 for the rotations; the flips and inversions leave it)
// and returning 1 when the layer was changed, 0 for a separator, no layer, or a
// pass that ran out of memory. Those given only s read the frequency axis from
// it (or, for fill_pink, horz_curves and fill_to_left, nothing) and act on s->img.
int flip_image(image_state_t *img);		// "horizontal flip": column x <-> w-1-x, the colour picture too
int vflip_image(image_state_t *img);		// "vertical flip": row y <-> h-1-y, the colour picture too
int invert_image(image_state_t *img);		// "invert": v <- (1 - sqrt(v clamped to 0..1))^2
int mask_invert_image(image_state_t *img);	// "mask invert": v <- original - v over the common area
int layers_normalisation(image_state_t *img);	// "normalisation": v <- v / the largest pixel
int layers_set_sum(image_state_t *img);		// "set sum to 1": v <- v / the sum of all pixels
int horz_norm(image_state_t *img);		// "horizontal normalisation": every row's sum the largest row sum
int vert_norm(sound_state_t *s);		// "vertical normalisation": every weighted column sum the largest plain one
int div_invert(image_state_t *img);		// "1/x": 1/v for v > 0, else 0
int square_layer(image_state_t *img);		// "square": v^2
int sqrt_layer(image_state_t *img);		// "square root": sqrt(v), 0 for denormals, NaN below 0
int erase_mask(image_state_t *img);		// "erase": zeroes, then the layer's original copied back
int fill_white(sound_state_t *s);		// "fill white": v <- W(y), normalised
int fill_pink(sound_state_t *s);		// "fill pink": all ones
int fill_brown(sound_state_t *s);		// "fill brown": v <- W(y) / ((h-1-y) / bpo + 1), normalised
int horz_average(image_state_t *img);		// "horizontal average": every pixel its row's mean
int vert_average(sound_state_t *s, image_state_t *img);	// "vertical average": every pixel sum W(y) v / h of its column
int horz_curves(sound_state_t *s);		// "horizontal curves": every row a bar from the left
int vert_curves(sound_state_t *s);		// "vertical curves": every column a bar from the bottom, tilted
int fill_to_left(sound_state_t *s);		// "fill to left": from each row's chosen maximum to the left edge
int fill_to_bottom(sound_state_t *s);		// "fill to bottom": from each column's chosen maximum down, tilted
int group_to_semitone(sound_state_t *s);	// "group to semitone": rows added onto the nearest semitone's row
// "rotation by 90", "by 180", "by 270": quarter_turns clockwise, only its two
// low bits counting (0 does nothing and returns 0); the layer keeps its size
int rotate_image(image_state_t *img, int quarter_turns);

// Runs operation op (OP_ERASE ... OP_ROTATE_270) on the current layer of s->img
// and sets the image's refresh request, through the function the operation is
// named by above. Returns 1 when the layer was changed, 0 for a NULL s.
int layer_operation(sound_state_t *s, int op);
// The same on img, s only for the axis (s may be NULL for the operations that
// don't read it: every one but the weighted averages, norms, curves, fills and
// the semitone grouping)
int layer_operation_on(sound_state_t *s, image_state_t *img, int op);

// Frequency weight of row y, and W'(k) of a height of k rows above the bottom row
float row_freq_weight(sound_state_t *s, int y);
float height_freq_weight(sound_state_t *s, int k);
float log_basef(float x, float b);	// log(x) / log(b); x itself when b is 1

// Exchanges the current record (any record, a separator too) with the one
// above (direction +1) or below (-1) and sets the refresh request. Returns 1
// when moved. Takes image_mutex.
int layer_move(image_state_t *img, int direction);
