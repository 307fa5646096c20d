// live_scene.h: the live synthesis benchmarks' scene, shared so that each one
// plays the same sound: an image of 400 columns of rows rows in a fixed
// pattern, already transposed as live synthesis reads it, a noise bank of its
// real length from a fixed seed, published, and the output limiter at its
// defaults. The caller sets the sound state's gain, level and flags.
//
//	live_scene(&s, &img, 571);	// at SOUND_SAMPLERATE
#pragma once
#include <cstdint>
#include <cstdlib>
#include "app/graphics/image_state.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/noise_bank.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"

inline void live_scene(sound_state_t *s, image_state_t *img, int rows)
{
	img->w = 400;
	img->h = rows;
	img->transposed = calloc_2d_contig_t(float, img->w, rows);
	for (int x = 0; x < img->w; x++)
		for (int y = 0; y < rows; y++)
			img->transposed[x][y] = (float) ((x * 7 + y * 13) % 17) / 17.f;
	int len = noise_bank_length(LIVE_BLOCK_W, SOUND_SAMPLERATE, LIVE_PPS);
	float *bank = (float *) malloc((size_t) len * rows * sizeof(float));
	uint32_t v = 1;
	for (size_t i = 0; i < (size_t) len * rows; i++)
	{
		v = v * 1664525u + 1013904223u;
		bank[i] = (float) (int32_t) v * 4.6566e-10f;
	}
	noise_bank_publish(s, bank, rows, len, (float *) calloc((size_t) rows, sizeof(float)));
	limiter_set_defaults(&out_limiter);
}
