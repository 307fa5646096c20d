// shell_globals.cpp: stand-ins for the shell's globals, with the values of a
// fresh start. Weak: the shell's definitions win at link time.
#include "app/shell_globals.h"
#include "app/graphics/image_state.h"

__attribute__((weak)) int crop_x = 0, crop_y = 0, crop_w = 1, crop_h = 1;
__attribute__((weak)) int WAVEFORM_H = 55;
__attribute__((weak)) int mouse_ax = 0, mouse_ay = 0;
__attribute__((weak)) int SCRN_W = 0, SCRN_H = 0;
__attribute__((weak)) uint8_t *sfb0 = nullptr, *sfb1 = nullptr;
__attribute__((weak)) image_state_t palette = {}, gradient = {}, rainbow = {};

// The preference file's own defaults
__attribute__((weak)) float MIN_FREQ = 27.5f;
__attribute__((weak)) float MAX_FREQ = 20000.f;
__attribute__((weak)) float ANAL_PPS = 100.f;
__attribute__((weak)) float TRANSITION_PPS = 100.f;
__attribute__((weak)) float ANAL_BPO = 60.f;
__attribute__((weak)) float MIN_BPO = 24.f;
__attribute__((weak)) float tool_width = 20.f;
__attribute__((weak)) float tool_intensity = 0.25f;
