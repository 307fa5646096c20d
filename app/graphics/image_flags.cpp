// image_flags.cpp: the image's requests and states, all clear at start-up.
#include "app/graphics/image_flags.h"

image_flags_t image_flags{};
