// mac.h: the application's name for the platform layer of the support library.
#pragma once
#include "support/libraries/platform_linux.h"
