#include "support/graphics/framebuffer.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"

framebuffer_t fbs = {};
constinit thread_local framebuffer_t *fb = &fbs;
constinit thread_local zoom_t zc = {};
double drawing_thickness = 0.8;

framebuffer_t *init_framebuffer(xyi_t dim, xyi_t maxdim, int mode)
{
	framebuffer_t *f = (framebuffer_t *) wrcalloc(1, sizeof(framebuffer_t));
	if (is0_xyi(maxdim))
		maxdim = dim;
	f->r = make_raster(NULL, dim, maxdim, mode);
	f->w = f->r.dim.x;	// make_raster refuses impossible sizes, then dim is 0
	f->h = f->r.dim.y;
	f->maxdim = equal_xyi(f->r.dim, dim) ? maxdim : xyi(0, 0);
	return f;
}

zoom_t init_zoom(mouse_t *m, double thickness)
{
	zoom_t z = {};
	z.zoom = 1.;
	z.mouse = m;
	z.drawing_thickness = thickness;
	return z;
}

void init_tls_fb(xyi_t dim, mouse_t *m)
{
	fb = init_framebuffer(dim, xyi(0, 0), IMAGE_USE_FRGB);
	fb->r.use_frgb = 1;
	fb->use_drawq = 0;
	zc = init_zoom(m, drawing_thickness);
	calc_screen_limits(&zc);
}

framebuffer_t *enlarge_framebuffer(xyi_t dim)
{
	// A negative size, or one whose pixel count does not fit r.as, would
	// wrap the count and leave a plane smaller than the frame it is drawn as
	if (dim.x < 0 || dim.y < 0 || (int64) dim.x * dim.y > INT32_MAX)
	{
		wrfprintf(stderr, "enlarge_framebuffer(): invalid size %d x %d\n", dim.x, dim.y);
		return fb;
	}

	if (fb->use_drawq == 0)
	{
		void **plane = get_raster_buffer_ptr(&fb->r);
		int mode = get_raster_mode(fb->r);
		size_t needed = (size_t) dim.x * dim.y;
		if (plane && needed > (size_t) fb->r.as)
		{
			size_t as = alloc_enough2(plane, needed, fb->r.as, get_raster_mode_elem_size(mode), 1.2);
			if (as < needed)
				return fb;	// growth failed and was reported; keep the frame as it was
			fb->r.as = as;
		}
	}

	fb->r.dim = dim;
	fb->w = dim.x;
	fb->h = dim.y;
	return fb;
}

// The OR runs over the whole block, without a branch a word, so it
// vectorises (memcpy: the pixels are read as words without breaking the
// aliasing rules)
bool bytes_are_zero(const void *p, size_t bytes)
{
	const char *c = (const char *) p;
	uint64 any = 0;
	for (size_t i = 0; i + 8 <= bytes; i += 8)
	{
		uint64 v;
		memcpy(&v, c + i, 8);
		any |= v;
	}
	return any == 0;
}

// The bytes zeroed, piece by piece, where a piece is not zero already. The
// toolkit's layer is mostly empty (a dialog covers a part of the window),
// and a page nothing ever wrote is read as the system's shared page of
// zeros: a memset of the whole layer (16 MB at 1920 x 1080) wrote every page
// of it each frame and, on the first, made the system allocate and clear
// all of them, tens of milliseconds of the start-up's first frame.
static void zero_where_not_zero(void *p, size_t bytes)
{
	enum : size_t { PIECE = 4096 };
	char *c = (char *) p;
	size_t done = 0;
	for (; done + PIECE <= bytes; done += PIECE)
		if (!bytes_are_zero(c + done, PIECE))
			memset(c + done, 0, PIECE);
	memset(c + done, 0, bytes - done);
}

void screen_blank()
{
	if (fb->use_drawq)
		return;	// the queue starts empty every frame
	size_t count = (size_t) fb->w * fb->h;
	if (fb->r.use_frgb)
	{
		if (fb->r.f)
			zero_where_not_zero(fb->r.f, count * sizeof(frgb_t));
	}
	else if (fb->r.l)
		zero_where_not_zero(fb->r.l, count * sizeof(lrgb_t));
}

double intensity_scaling(double scale, double scale_limit)
{
	double d = scale / scale_limit;
	return fmin(1., (d - sqrt((d - 1.) * (d - 1.) + 0.25)) * 0.5 + 0.5590169943749475);
}

void thickness_limit(double *thickness, double *brightness, double limit)
{
	if (limit > *thickness)
	{
		*brightness *= *thickness / limit;
		*thickness = limit;
	}
}

double gaussrad(double intensity, double radius)
{
	// The memo is per thread, so no thread sees another's half-written pair
	thread_local double last_intensity = NAN, last_radius = NAN, last_result = 0.;

	if (intensity == last_intensity && radius == last_radius)
		return last_result;

	double result = intensity > 2e-4 ? sqrt(log(5000. * intensity)) * radius : 0.;
	last_intensity = intensity;
	last_radius = radius;
	last_result = result;
	return result;
}
