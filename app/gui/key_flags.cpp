// key_flags.cpp: the global action flags, all zero at start-up, and the full-redraw flag.
#include "app/gui/key_flags.h"

key_flags_t key{};
int mac_redraw = 0;

void mac_redraw_request() { mac_redraw = 1; }

int mac_redraw_take()
{
	int asked = mac_redraw;
	mac_redraw = 0;
	return asked;
}
