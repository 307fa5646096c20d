// image_view.cpp: the image view and the pointer, as at a fresh start.
#include "app/graphics/image_view.h"

int crop_x = 0, crop_y = 0, crop_w = 1, crop_h = 1;	// set by the display through change_zoom_mv
int WAVEFORM_H = 55;	// read from "Interface:Waveform height" by config_load
int mouse_ax = 0, mouse_ay = 0;	// written by the frame loop's input step
int mouse_ax_sub = 0, mouse_ay_sub = 0;	// never written: the pointer comes in whole pixels

void waveform_height_set(int h)
{
	WAVEFORM_H = h;
}
