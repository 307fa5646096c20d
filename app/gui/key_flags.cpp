// key_flags.cpp: the global action flags, all zero at start-up, and the tool in use.
#include "app/gui/key_flags.h"

key_flags_t key{};
int mouse_function = 0;
int mac_redraw = 0;
int slow_mouse = 0;
