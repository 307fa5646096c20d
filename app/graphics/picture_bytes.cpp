// picture_bytes.cpp: see picture_bytes.h
#include "app/graphics/picture_bytes.h"
#include "support/fileio/picture.h"
#include "support/graphics/raster.h"

#include <cstdlib>

uint8 *load_image_mv(const char *path, int *w, int *h, int grey)
{
	*w = *h = 0;
	raster_t r = load_image_lib(NULL, path, IMAGE_USE_SRGB);
	if (r.srgb == NULL || r.dim.x < 1 || r.dim.y < 1)
	{
		free_raster(&r);
		return NULL;
	}
	size_t n = (size_t) r.dim.x * r.dim.y;
	uint8 *out = (uint8 *) malloc(grey ? n : n * 4);
	if (out)
		for (size_t i = 0; i < n; i++)
		{
			const srgb_t p = r.srgb[i];
			if (grey)
				out[i] = (p.r + p.g + p.b) / 3;
			else
			{
				out[i * 4] = p.r; out[i * 4 + 1] = p.g; out[i * 4 + 2] = p.b; out[i * 4 + 3] = p.a;
			}
		}
	*w = r.dim.x;
	*h = r.dim.y;
	free_raster(&r);
	return out;
}
