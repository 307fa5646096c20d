// window_screen.cpp: the window's size, screen buffers and colour pictures,
// empty until start-up makes the window.
#include "app/graphics/window_screen.h"
#include "app/graphics/image_state.h"

int SCRN_W = 0, SCRN_H = 0;
uint8_t *sfb0 = NULL, *sfb1 = NULL;
image_state_t palette = {}, gradient = {}, rainbow = {};
