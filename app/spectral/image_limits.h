// image_limits.h: the largest image the document accepts, in one place for
// the engine that makes images (the analysis refuses a sound whose image would
// pass it) and the document that holds them (app/graphics/image_state.h, which
// includes this file, checks every new size against it).
// Each axis runs from 1 to IMAGE_MAX_SIDE and the image holds at most
// IMAGE_MAX_PIXELS pixels, so that one full-size buffer stays at 4 GiB (a
// 3-hour sound at the default resolutions is 2.5 GiB) and the few the document
// holds at once fit in a desktop's memory. Pixel counts and byte sizes of a
// whole image are 64 bits wide (size_t, long long) wherever they are worked out.
#pragma once

#define IMAGE_MAX_SIDE 16777216LL
#define IMAGE_MAX_PIXELS 1073741824LL
