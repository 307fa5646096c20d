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
//	layer_drag_release(&drag, &knob);	// the Gamma knob let go: "Gamma %g\n"
//
// How the window's edits are recorded, here and in the mouse's work
// (app/gui/panel/panel_mouse.h): print_cmd_and_run ends every line it
// records, so a format carries no line end of its own but at the end of an
// edit's last line ("Gamma %g\n", "Rectangle end %s x %s\n"). Each edit is
// then followed by one empty line in the history, which a reader of the file
// sees as the end of the edit: a Gamma, an Operation, a rectangle's lines. A
// spray stroke's point lines (app/gui/panel/spray_strokes.h) end in their
// time stamp's line end, to which the recorder adds one before the next
// line: they are closed the same way.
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
// and records "Gamma %g\n" or "Multiply layer by %g\n" with the value applied.
// *knob is then the layer's gamma as that line gives it back, or 0 dB.
void layer_drag_release(layer_drag_t *d, float *knob);

// Records the Move Tool's finished move of (dx, dy) image pixels since the
// press, the shift the drag gave the layer (its axis lock applied),
// "Move layer %+g %s x %+g %s\n" with up positive, in units a replay turns
// back into the same pixels
void print_move_tool_cmd(sound_state_t *s, int dx, int dy);
