// util.h: the application's name for the memory and logging wrappers of the support library.
#pragma once
#include "support/general/wrappers.h"
