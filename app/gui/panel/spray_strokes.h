// spray_strokes.h: a spray stroke of the mouse, turned into the lines a replay
// reads back and the dabs the paint queue paints.
// While the left or right button is held over the image with a spray tool, the
// frame loop calls paint_point() once a frame. It records the stroke in the
// history ("Draw white spray", "Point size ...", "Units ...", "Point intensity
// ...", "Harmonics ...", "Lines", then one point line per position) and queues
// the dab it recorded (app/graphics/painting.h), painted from the values the
// lines give back, so a replayed history rebuilds the same image:
//
//	image_flags.stroke_active = 1;
//	paint_point(screen, psnd, 0, PAINT_WHITE, 1, mouse_ax, mouse_ay, width, intensity);
//	... every frame: paint_point(..., 0, ...) ...
//	image_flags.stroke_active = 0;		// the drained queue then sets image_flags.stroke_finish_req
//
// Main thread only.
#pragma once

struct sound_state_t;

// One frame of a stroke (main thread). mouse_x, mouse_y are window pixels, size
// the Spray width knob (window pixels), strength the Tool intensity knob,
// new_click 1 on the first frame of a press. Records the stroke's lines and
// queues the dab; nothing when the current layer is a separator or absent.
void paint_point(unsigned char *screen, sound_state_t *s, int erase, int type, int new_click, float mouse_x, float mouse_y, float size, float strength);
