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
//	layer_to_undo(s->img);			// the caller takes the undo copy first
//	record_layer_operation(s, OP_INVERT);	// changes the layer, records "Operation invert"
//	layer_drag_release(&drag, &knob);	// the Gamma knob let go: "Gamma %g"
//
// Main thread only (the thread that records).
#pragma once

struct sound_state_t;
struct image_state_t;
struct layer_drag_t;

// The entries of the Operations menu and Erase Mask, each with the operation
// its row carries (app/gui/menus/menu_table.h): runs op (OP_ERASE ...
// OP_ROTATE_270, layer_operation) on the current layer of s->img and records
// "Operation <name>" when the layer changed. OP_NORMALISATION records nothing:
// its entry runs its line, which records it.
void record_layer_operation(sound_state_t *s, int op);
// The Layers menu's move: +1 exchanges the current record with the one above, -1
// below (layer_move) in s->img; records "Move layer up" or "down" when it moved.
// It takes the sound state rather than the image, as the line it records goes
// in with it; the command reader's "Move layer" runs layer_move, recording nothing
void move_layer(sound_state_t *s, int direction);

// The Gamma or Layer intensity knob let go: finishes the drag (layer_drag_end)
// and records "Gamma %g" or "Multiply layer by %g" with the value applied.
// *knob is then the layer's gamma as that line gives it back, or 0 dB.
void layer_drag_release(layer_drag_t *d, float *knob);

// Records the Move Tool's finished move of (dx, dy) image pixels since the
// press, the shift the drag gave the layer (its axis lock applied),
// "Move layer %+g %s x %+g %s" with up positive, in units a replay turns
// back into the same pixels
void print_move_tool_cmd(sound_state_t *s, int dx, int dy);
