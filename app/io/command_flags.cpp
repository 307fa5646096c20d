// command_flags.cpp: the command language's requests and states, all clear at start-up.
#include "app/io/command_flags.h"

command_flags_t cmd_flags{};
