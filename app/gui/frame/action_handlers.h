// action_handlers.h: what the frame loop does with the requests of `key` that
// the keyboard map, the menus and the panel buttons set.
// Each handler clears its request first, then acts on the document: the zoom
// and the play position, the layer operations (each after its undo copy), the
// management of the layer table, and the option toggles with their menu checks.
// Layer edits are recorded in the history here (the operations of
// app/graphics/layer_operations.h record their own lines).
//
//	frame_actions(&f, psnd);	// after the mouse work (app/gui/panel/panel_mouse.h)
//	... dialogs, loaded_file_reception, the file flow ...
//	frame_late_actions(&f, psnd);	// Copy, Undo, the option toggles, the archive save
//
// Requests that need a document only clear themselves without one; those that
// read the sound's length (the play position) need one of positive length.
// Every change of the layer table is made under the image's image_mutex, and
// image_redraw is called with it released. Whenever the current layer changes
// its undo copy is taken again, so an Undo never swaps another layer's copy in.
// Main thread only.
#pragma once

struct frame_state_t;
struct sound_state_t;

// The requests of one frame up to the blend modes, in their fixed order.
// While a load is pending (app/io/file_loading.h) it and frame_late_actions
// drop every request that would edit the document (the layer operations,
// Undo, Default Values, the changes of the layer table): one recorded after
// the load's line but made on the document the load replaces would not
// replay to what the window showed.
void frame_actions(frame_state_t *f, sound_state_t *s);
// Copy, Undo, the option toggles, Mix Channel Files to Stereo, the recording
// of the output to a file (app/gui/dialogs/live_to_file.h) and the save of
// "archive.mva", which the frame loop runs after the dialogs and the file flow
void frame_late_actions(frame_state_t *f, sound_state_t *s);

// The parts of frame_actions, in their order, for the loop's tests
void zoom_action(frame_state_t *f, sound_state_t *s);		// key.zoom_steps
void play_position_actions(frame_state_t *f, sound_state_t *s);	// start, end, the arrows' steps
void play_toggle_action(sound_state_t *s);			// key.play_toggle_req
void layer_operation_actions(sound_state_t *s);			// flips, rotations and the Operations menu
void layer_table_actions(frame_state_t *f, sound_state_t *s);	// select, new, duplicate, separator, merge, delete, move, blend
void option_toggle_actions(frame_state_t *f, sound_state_t *s);	// the toggles of Options, View and Layers
// key.units_changed: the History menu's unit checks refreshed and the four
// History recording preferences stored (the unit names, the relative selection)
void history_units_action();
// What frame_actions and frame_late_actions do with the requests while a load
// is pending: every request that edits the document is cleared unanswered
void drop_document_requests();
// The same while a sound is being saved (app/io/save_job.h), which renders the
// document as it is; the status line says why nothing happened
void drop_document_requests_while_saving();

