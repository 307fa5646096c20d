#include "app/io/file_loading.h"
#include "app/io/document_io.h"
#include "app/sound/sound_state.h"
#include "app/spectral/analysis.h"
#include "app/util.h"
#include "support/fileio/path.h"
#include "support/fileio/picture.h"
#include "support/fileio/tiff.h"
#include "support/graphics/raster.h"
#include "support/memory/alloc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int readable(const char *path)
{
	FILE *f = fopen(path, "rb");
	if (f)
		fclose(f);
	return f != NULL;
}

char *resolve_open_path(const char *path, char *out, const char *folder)
{
	out[0] = 0;
	if (path == NULL || path[0] == 0)
		return NULL;
	if (readable(path))
	{
		snprintf(out, 4096, "%s", path);
		return out;
	}
	if (folder && folder[0])
	{
		int n = snprintf(out, 4096, "%s/%s", folder, get_filename_from_path(path));
		if (n >= 4096 || !readable(out))
			out[0] = 0;
	}
	return out;
}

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

void scale_to_layer(float **dst, xyi_t dst_size, float **src, xyi_t src_size, xyi_t modes)
{
	if (dst == NULL || src == NULL || src_size.x < 1 || src_size.y < 1)
		return;
	// source position of a destination pixel, per axis
	double kx = (modes.x == 1 && src_size.x > 1 && dst_size.x > 1) ? (double) (src_size.x - 1) / (dst_size.x - 1) : 1.;
	double ky = (modes.y == 1 && src_size.y > 1 && dst_size.y > 1) ? (double) (src_size.y - 1) / (dst_size.y - 1) : 1.;
	for (int y = 0; y < dst_size.y; y++)
	{
		double sy = y * ky;
		int y0 = (int) sy;
		if (y0 >= src_size.y)
			break;
		int y1 = y0 + 1 < src_size.y ? y0 + 1 : y0;
		float fy = sy - y0;
		for (int x = 0; x < dst_size.x; x++)
		{
			double sx = x * kx;
			int x0 = (int) sx;
			if (x0 >= src_size.x)
				break;
			int x1 = x0 + 1 < src_size.x ? x0 + 1 : x0;
			float fx = sx - x0;
			float a = src[y0][x0] + (src[y0][x1] - src[y0][x0]) * fx;
			float b = src[y1][x0] + (src[y1][x1] - src[y1][x0]) * fx;
			dst[y][x] = a + (b - a) * fy;
		}
	}
}

int load_file_isolated_thread(load_request_t *req)
{
	int kind = file_type(req->path);
	if (kind == 3)
		return -1;
	// a finished load not yet taken in would be lost (and its buffers leaked)
	if (req->done.load(std::memory_order_acquire))
	{
		wrfprintf(stderr, "load_file_isolated_thread(): the previous load of '%s' hasn't been taken in yet\n", req->path);
		return -1;
	}
	ks_thread_set_priority_low();
	xyi_t size = {0, 0};
	float **image = NULL;

	if (kind == 2)
	{
		size_t n = 0;
		float *s = load_sound_and_resample(req->path, &n);
		int h = (int) ((log2(req->anal_fmax) - log2(req->anal_fmin)) * req->anal_bpo + 1.5);
		int w = (int) (n * (double) req->anal_pps / SOUND_SAMPLERATE);
		if (s && n > 0 && w > 0 && h > 0)
		{
			float r = SOUND_SAMPLERATE;
			image = anal(s, (int) n, SOUND_SAMPLERATE, &w, h, 0, req->anal_fmax / r, req->anal_pps / r,
				req->anal_fmin / r, req->anal_bpo, req->anal_min_bpo, req->anal_transition_pps, req->anal_logbase);
			if (image)
			{
				size = {w, h};
				normi(image, w, h, 1.f);
			}
		}
		if (req->import || image == NULL)
		{
			free(s);
			s = NULL;
			n = 0;
		}
		else
		{
			float **copy = calloc_2d_contig_t(float, h, w);
			if (copy)
				memcpy(copy[0], image[0], (size_t) w * h * sizeof(float));
			req->orig_image = copy;
		}
		req->samples = s;
		req->sample_count = n;
	}
	else if (strstr(req->path, "tif") || strstr(req->path, "TIF"))
	{
		int ch = 1;
		float *p = load_tiff_file(req->path, &size, &ch);
		if (p && size.x > 0 && size.y > 0)
		{
			image = calloc_2d_contig_t(float, size.y, size.x);
			if (image)
				memcpy(image[0], p, (size_t) size.x * size.y * sizeof(float));
		}
		free(p);
		if (image == NULL)
			size = {0, 0};
	}
	else
	{
		int w, h;
		uint8 *rgba = load_image_mv(req->path, &w, &h, 0);
		if (rgba)
		{
			image = rgb_to_float(rgba, w, h);
			if (image)
			{
				for (size_t i = 0; i < (size_t) w * h; i++)
					image[0][i] *= image[0][i];
				size = {w, h};
			}
			if (req->import || image == NULL)
				free(rgba);
			else
			{
				rgb_no_luminosity(rgba, w, h);
				req->rgba = rgba;
			}
		}
	}
	req->size = size;

	if (req->import)
	{
		if (req->h_mode == 0) req->target_size.x = size.x;
		if (req->h_mode == 2 && size.x > req->target_size.x) req->target_size.x = size.x;
		if (req->v_mode == 0) req->target_size.y = size.y;
		if (req->v_mode == 2 && size.y > req->target_size.y) req->target_size.y = size.y;
	}
	xyi_t t = req->target_size;
	if ((t.x == 0 && t.y == 0) || (t.x == size.x && t.y == size.y))
		req->target_size = size;
	else if (image)
	{
		float **scaled = t.x > 0 && t.y > 0 ? calloc_2d_contig_t(float, t.y, t.x) : NULL;
		if (scaled)
			scale_to_layer(scaled, t, image, size, {req->h_mode, req->v_mode});
		free_2d((void **) image, 1);
		image = scaled;
	}
	req->image = image;
	req->done.store(1, std::memory_order_release);	// everything above is visible to the taker
	return 0;
}

float calc_bpo_from_height(sound_state_t *s, int height, float fmin, float fmax)
{
	float logbase = s ? s->logbase : 2.f;
	double lb = logbase == 1.f ? 1. : log((double) logbase);
	double a = logbase == 1.f ? fmax : log((double) fmax) / lb;
	double b = logbase == 1.f ? fmin : log((double) fmin) / lb;
	return (float) ((height - 1) / (a - b));
}

int calc_height_from_bpo(float bpo, float fmin, float fmax)
{
	return (int) lrint((log2((double) fmax) - log2((double) fmin)) * bpo + 1.);
}

float calc_duration_from_width(sound_state_t *, int width, float pps)
{
	return (width - 1) / pps;
}

int calc_width_from_duration(float seconds, float pps)
{
	return (int) lrint((double) seconds * pps + 1.);
}
