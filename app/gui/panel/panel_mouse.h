// panel_mouse.h: the mouse on the panel and on the image, once a frame.
// The pixel GUI's pointer (mouse_ax, mouse_ay) and buttons (f->mouse_b, from
// app/gui/frame/input_bridge.h) become one interaction, kept in f->interaction_mode:
// turning a knob (a circle around it, or up and down with Linear Knob
// Control; the right button or Ctrl turns it 100 times finer), pressing a
// button, a tool held on the image, the play position following the pointer,
// the view dragged, or the in-window menu. Edits made with the mouse are
// recorded in the history when the button is released.
//
//	panel_interaction_mode(&f);		// after the input bridge
//	panel_mouse_work(&f, psnd);		// press, drags, tools, view, menu
//	... mac_redraw, prev_interaction_mode = interaction_mode ...
//	panel_release_work(&f, psnd);		// Gamma/intensity drags, releases, tool buttons
//
// A stroke's end work (recording its lines, marking the sound to redo) waits
// until the paint queue has painted its last dab (image_flags.stroke_finish_req).
// Main thread only; the stroke's redraw thread and the layer job run beside it.
#pragma once

struct frame_state_t;
struct sound_state_t;
struct panel_control_t;

// Interaction modes of frame_state_t.interaction_mode
enum
{
	MOUSE_IDLE = 0, MOUSE_PRESS = 1, MOUSE_CONTROL = 2, MOUSE_TOOL = 4,
	MOUSE_MENU_OPEN = 8, MOUSE_MENU_BAR = 9, MOUSE_SEEK = 10, MOUSE_VIEW_DRAG = 16,
};

// The status line's help text of a tool_id (NULL for the Cursor tool, which has none)
const char *tool_help_text(int tool);

// Fine mode, then the mode from the previous frame's and the buttons, and the
// status line's title or tool help
void panel_interaction_mode(frame_state_t *f);
// The press resolved (control, image or menu bar), the magnet, the knob or
// button held, the tool on the image and its stroke's end, the view drag, the
// in-window menu
void panel_mouse_work(frame_state_t *f, sound_state_t *s);
// The Gamma and Layer intensity drags, the release of a panel control, and
// the tool buttons and Tools menu checks brought in line after a release
void panel_release_work(frame_state_t *f, sound_state_t *s);
// Closes the in-window menu at once: none open, no entry hovered, no close
// waiting for a release, the window redrawn
void menu_close(frame_state_t *f);

// Parts of panel_mouse_work, for tests
void panel_press(frame_state_t *f, sound_state_t *s);	// resolves MOUSE_PRESS
// One frame of a knob drag with the pointer at (x, y): the knob's angle, value, text and frame
void knob_drag(frame_state_t *f, sound_state_t *s, int knob, int x, int y);
// The window row a Linear Knob Control drag sends the pointer to when it
// reaches the top or the bottom: the one the next frame reads as SCRN_H / 2
int linear_knob_warp_row();
// The end work of a finished stroke of tool (a tool_id other than TOOL_CURSOR); fine: it was made with the right button or Ctrl
void stroke_end(frame_state_t *f, sound_state_t *s, int tool, int fine, int x, int y);
// 1 while a stroke's end work is waiting for the paint queue
int stroke_end_pending();
// At quit, with the image's display_stopped set: joins the redraw thread of a
// stroke or knob drag still in progress
void panel_mouse_quit();

// The play state flipped, as the Play button and the Space key flip it: the
// button's picture (frame bit 2: shows Pause, playing) and s->paused, each
// when given. Returns 1 when it was playing before (judged by the button, or
// without one by s->paused == 0).
int play_state_flip(panel_control_t *play, sound_state_t *s);
