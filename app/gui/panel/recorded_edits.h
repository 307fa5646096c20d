// recorded_edits.h: the edits the window makes on the document itself, done
// and recorded as the lines a replay reads back.
// The document's operations (app/graphics) change the document and record
// nothing; the command reader runs them for a line that is already in the
// history. When the user asks for an edit in the window (an Operations menu
// entry, a layer moved, a knob's drag released, the Move Tool let go), the
// shell runs the operation here and, when it changed the document, records the
// line that repeats it ("Operation invert", "Move layer up", "Gamma 1.5",
// "Multiply layer by 0.5", "Move layer +0.5 sec x -2 st"). Spray strokes have
// their own file (app/gui/panel/spray_strokes.h).
//
//	layer_to_undo(img);			// the caller takes the undo copy first
//	invert_image(img);			// changes the layer, records "Operation invert"
//	layer_drag_release(&drag, &knob);	// the Gamma knob let go: "Gamma %g"
//
// Main thread only (the thread that records).
#pragma once

struct sound_state_t;
struct image_state_t;
struct layer_drag_t;

// The entries of the Operations menu: each runs its operation (layer_operation)
// and records "Operation <name>" when the layer changed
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
// The Layers menu's move: +1 exchanges the current record with the one above, -1
// below (layer_move); records "Move layer up" or "down" when it moved
void move_layer(image_state_t *img, int direction);

// The Gamma or Layer intensity knob let go: finishes the drag (layer_drag_end)
// and records "Gamma %g" or "Multiply layer by %g" with the value applied.
// *knob is then the layer's gamma as that line gives it back, or 0 dB.
void layer_drag_release(layer_drag_t *d, float *knob);

// Records the Move Tool's finished move of (dx, dy) image pixels since the
// press, "Move layer %+g %s x %+g %s" with up positive, in units a replay turns
// back into the same pixels; the axis lock of Shift applies as it did to the drag
void print_move_tool_cmd(sound_state_t *s, int dx, int dy);
