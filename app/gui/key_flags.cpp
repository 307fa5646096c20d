// key_flags.cpp: the global action flags, all zero at start-up.
#include "app/gui/key_flags.h"

key_flags_t key{};
