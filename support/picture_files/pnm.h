// pnm.h: our reader of the Netpbm pictures (PBM, PGM and PPM; P1 to P6).
// stb_image's reader is not used for them: it hands back 8-bit data for a
// 16-bit file while saying 16 bits, ignores the maximum value, and overflows
// a signed integer on a long number in the header. Here every header number
// is checked before any pixel is made from it.
//
//	xyi_t dim;
//	uint16 *px = load_pnm_mem(data, size, &dim);	// 16-bit sRGB RGBA, NULL with a message
//	...
//	free(px);
//
// Samples are scaled from 0..maxval to 0..65535 (v * 257 for 8-bit files);
// PBM's 1 is black. A file whose pixel data ends early gives the rows it
// holds, the rest black, with a message saying how many were read; one with
// no whole row is refused.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

int is_file_pnm_mem(const uint8 *data, size_t size);	// "P1" to "P7" then a space, tab or line break
uint16 *load_pnm_mem(const uint8 *data, size_t size, xyi_t *dim);
