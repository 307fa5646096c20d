// layer_operations.h: operations that change the current layer as a whole.
// Flips and rotations, inversions, normalisations, averages, bar graphs
// ("curves"), fills with noise shapes, fills from maxima, the grouping of rows to
// semitones, and the reordering of the layer stack. Each function acts on the
// current layer of the document and does nothing when it is a separator (no data),
// except move_layer, which moves any record.
//
//	layer_to_undo(img);		// the caller takes the undo copy first
//	layer_operation(s, OP_INVERT);	// changes the layer; 1 when it did
//
// Nothing here records a line: the command reader runs these for an
// "Operation <name>" or "Move layer up" line that is already in the history (or
// is being replayed from it), and the shell's Operations menu records the line
// of an operation it ran (app/gui/panel/recorded_edits.h).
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

// Runs operation op (OP_ERASE ... OP_ROTATE_270) on the current layer of s->img
// (s may be NULL for the operations that don't read the frequency axis: every
// one but the weighted averages, norms, curves, fills and the semitone grouping)
// and sets the image's refresh request. Returns 1 when the layer was changed.
int layer_operation(sound_state_t *s, int op);
int layer_operation_on(sound_state_t *s, image_state_t *img, int op);	// the same on img, s only for the axis

// Frequency weight of row y, and W'(k) of a height of k rows above the bottom row
float row_freq_weight(sound_state_t *s, int y);
float height_freq_weight(sound_state_t *s, int k);
float log_basef(float x, float b);	// log(x) / log(b); x itself when b is 1

// Exchanges the current record (any record, a separator too) with the one
// above (direction +1) or below (-1) and sets the refresh request. Returns 1
// when moved. Takes image_mutex.
int layer_move(image_state_t *img, int direction);
