// layer_operations.h: operations that change the current layer as a whole.
// Flips and rotations, inversions, normalisations, averages, bar graphs
// ("curves"), fills with noise shapes, fills from maxima, the grouping of rows to
// semitones, and the reordering of the layer stack. Each function acts on the
// current layer of the document and does nothing when it is a separator (no data),
// except move_layer, which moves any record.
//
//	layer_to_undo(img);		// the caller takes the undo copy first
//	invert_image(img);		// changes the layer, records "Operation invert"
//
// The functions named for an operation are what the Operations menu calls: after
// changing the layer each records its own line in the history (time-stamped, not
// run), "Operation invert", "Move layer up" and so on; layers_normalisation records
// nothing. Command lines reach the same code through layer_operation() with
// record 0, since the line that asked for it is already in the history (or is
// being replayed from it); the layer move likewise through layer_move() with
// record 0.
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

// Runs operation op (OP_ERASE ... OP_ROTATE_270 of app/io/layer_commands.h) on the
// current layer of s->img, sets the image's refresh request and, with record 1,
// records "Operation <name>". Returns 1 when the layer was changed.
int layer_operation(sound_state_t *s, int op, int record);

// Frequency weight of row y, and W'(k) of a height of k rows above the bottom row
float row_freq_weight(sound_state_t *s, int y);
float height_freq_weight(sound_state_t *s, int k);
float log_basef(float x, float b);	// log(x) / log(b); x itself when b is 1

// The operations of the Operations menu, each recording its own line
void flip_image(image_state_t *img);		// columns mirrored; the colour picture too
void vflip_image(image_state_t *img);		// rows mirrored; the colour picture too
void invert_image(image_state_t *img);		// v <- (1 - sqrt(v clamped to [0, 1]))^2
void mask_invert_image(image_state_t *img);	// v <- original - v over the area common to both
void layers_normalisation(image_state_t *img);	// v <- v / max; unchanged when no pixel is positive. Records nothing
void layers_set_sum(image_state_t *img);	// v <- v / sum; unchanged when the sum is 0 or not finite
void horz_norm(image_state_t *img);		// every row scaled to the largest row sum; a row summing to 0 becomes 0
void vert_norm(sound_state_t *s);		// every column scaled by the largest plain sum over its weighted sum
void div_invert(image_state_t *img);		// v <- 1/v when v > 0, else 0
void square_layer(image_state_t *img);		// v <- v^2
void sqrt_layer(image_state_t *img);		// v <- sqrt(v), fast; NaN for a negative value
void erase_mask(image_state_t *img);		// zeros, then the layer's original copied back
void fill_white(sound_state_t *s);		// v <- W(y), normalised
void fill_pink(sound_state_t *s);		// v <- 1
void fill_brown(sound_state_t *s);		// v <- ((h - 1 - y) / bpo + 1)^(B/2 - 3/2), normalised
void horz_average(image_state_t *img);		// each row its mean
void vert_average(sound_state_t *s, image_state_t *img);	// each column sum(W(y) v) / h
void horz_curves(sound_state_t *s);		// each row a bar from the left, as long as its sum
void vert_curves(sound_state_t *s);		// each column a bar from the bottom, as high as its weighted sum
void fill_to_left(sound_state_t *s);		// each row filled from its chosen maximum to the left edge
void fill_to_bottom(sound_state_t *s);		// each column filled from its chosen maximum to the bottom
void group_to_semitone(sound_state_t *s);	// rows added onto the row of their nearest semitone
void rotate_image(image_state_t *img, int quarter_turns);	// clockwise by 90 degrees per turn; the size is kept
void move_layer(image_state_t *img, int direction);	// +1 exchanges the current record with the one above, -1 below
// The same move; with record 1 it records "Move layer up"/"down". Returns 1 when moved.
int layer_move(image_state_t *img, int direction, int record);
