// image_view.cpp: the image view and the pointer, as at a fresh start.
#include "app/graphics/image_view.h"

// a 1 x 1 crop until a document is shown, the default strip height until the
// preferences are read
image_view_t image_view = { 0, 0, 1, 1, 55, 0, 0, 0, 0 };
std::atomic<int> view_width_hint{0};

void waveform_height_set(int h)
{
	image_view.WAVEFORM_H = h;
}
