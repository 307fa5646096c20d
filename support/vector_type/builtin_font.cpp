#include "support/vector_type/builtin_font.h"

// Placeholder until the generated bundle is committed: an empty stream makes
// the loader fall back to the small font compiled into the program.
const unsigned char builtin_font_zball[1] = {0};
const size_t builtin_font_zball_size = 0;
