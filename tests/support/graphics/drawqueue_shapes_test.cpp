// The CPU queue renderer against direct drawing for the shapes the other
// scene tests leave out: filled polygons and triangles, vector objects,
// rotated blits and YUV 4:2:0 pictures; and its flat-top filter against the
// direct blit's.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/blit_rotated.h"
#include "support/graphics/blit.h"
#include "support/graphics/flattop.h"
#include "support/graphics/srgb.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/vobj.h"

// The scene drawn directly into a 16-bit frame (mode 0) or through the queue
// and the CPU renderer (mode 2), as sRGB bytes r, g, b
static std::vector<srgb_t> draw_scene(int mode, int w, int h, void (*scene)())
{
	std::vector<srgb_t> out((size_t) w * h);
	framebuffer_t *f = init_framebuffer(xyi(w, h), xyi(0, 0), mode ? IMAGE_USE_SRGB : IMAGE_USE_LRGB);
	fb = f;
	fb->use_drawq = mode;
	if (mode)
	{
		drawq_alloc();
		scene();
		drawq_run();
		drawq_soft_finish();
		// the renderer writes a, g, b, r for the frame buffer's pixel order 0
		for (size_t i = 0; i < out.size(); i++)
			out[i] = srgb_t{fb->r.srgb[i].a, fb->r.srgb[i].g, fb->r.srgb[i].b, fb->r.srgb[i].r};
		drawq_free();
		data_cl_free();
	}
	else
	{
		scene();
		for (size_t i = 0; i < out.size(); i++)
		{
			lrgb_t l = f->r.l[i];
			auto enc = [](int v) { return (uint8) lrint(fmin(fmax(lsrgb(v / 32768.), 0.), 1.) * 255.); };
			out[i] = srgb_t{enc(l.r), enc(l.g), enc(l.b), 0};
		}
	}
	free_raster(&f->r);
	free(f);
	fb = &fbs;
	return out;
}

// Fails at the first pixel more than tol/255 apart, naming it and both values
static void expect_same_picture(const std::vector<srgb_t> &a, const std::vector<srgb_t> &b, int w, int h, int tol, const char *what)
{
	for (int i = 0; i < w * h; i++)
		for (int c = 0; c < 3; c++)
		{
			int va = (&a[i].r)[c], vb = (&b[i].r)[c];
			if (abs(va - vb) > tol)
			{
				ADD_FAILURE() << what << ": pixel " << i % w << ", " << i / w << " channel " << c << ": " << va << " and " << vb;
				return;
			}
		}
}

static int count_lit(const std::vector<srgb_t> &p)
{
	int n = 0;
	for (auto &v : p)
		n += (v.r | v.g | v.b) != 0;
	return n;
}

static const lrgb_t white = {32768, 32768, 32768, 32768}, orange = {30000, 12000, 2000, 32768}, teal = {1500, 14000, 16000, 32768};

static void scene_polygons()
{
	draw_triangle(triangle(xy(10, 10), xy(70, 14.5), xy(18.3, 60.2)), orange, 1., 1.);
	draw_triangle(triangle(xy(80.5, 5), xy(120, 40), xy(60.2, 70.7)), teal, 2.5, 0.7);
	xy_t quad[4] = {xy(130, 20), xy(190, 30), xy(185, 90), xy(125, 75)};
	draw_polygon(quad, 4, white, 0.8, 0.5);
	xy_t sliver[3] = {xy(20, 80), xy(110, 85), xy(20, 86)};	// narrower than a few radii
	draw_polygon(sliver, 3, white, 1.5, 1.);
	xy_t off[4] = {xy(170, 95), xy(260, 100), xy(250, 160), xy(160, 150)};	// beyond the frame's corner
	draw_polygon(off, 4, orange, 1.2, 0.9);
	draw_triangle(triangle(xy(40, 30), xy(60, 35), xy(45, 50)), teal, 1., 1.);	// over the first one
	draw_triangle(triangle(xy(15, 15), xy(30, 50), xy(60, 20)), white, 1., 1.);	// counter-clockwise: nothing, not darker
}

TEST(QueueShapes, PolygonsAsDirectPolygons)
{
	const int w = 203, h = 117;
	auto direct = draw_scene(0, w, h, scene_polygons);
	auto queued = draw_scene(2, w, h, scene_polygons);
	expect_same_picture(direct, queued, w, h, 2, "polygons");
	EXPECT_GT(count_lit(direct), w * h / 4) << "the scene draws something";
	drawq_soft_quit();
}

static vobj_t *glyphs()
{
	static vobj_t *o = NULL;
	if (o == NULL)
	{
		o = alloc_vobj(5);
		o->seg[0] = seg_make_xy(xy(0, 0), xy(0, 10), 1.);
		o->seg[1] = seg_make_xy(xy(0, 10), xy(6, 10), 1.);
		o->seg[2] = seg_make_xy(xy(6, 10), xy(3.5, 4.2), 0.6);
		o->seg[3] = seg_make_xy(xy(2, 2), xy(2, 2), 1.);	// a point
		o->seg[4] = seg_make_xy(xy(-3, 1), xy(9, -2), 0.8);
	}
	return o;
}

static void scene_vobjs()
{
	draw_vobj_fullarg(glyphs(), white, xy(20, 60), 3., 0., 1.);
	draw_vobj_fullarg(glyphs(), orange, xy(80, 50), 4.5, 0.7, 1.5);
	draw_vobj_fullarg(glyphs(), teal, xy(150, 40), 2., -2.1, 0.8);
	draw_vobj_fullarg(glyphs(), white, xy(195, 100), 5., 0.3, 1.2);	// partly beyond the frame
}

TEST(QueueShapes, VectorObjectsAsDirectVectorObjects)
{
	const int w = 203, h = 117;
	auto direct = draw_scene(0, w, h, scene_vobjs);
	auto queued = draw_scene(2, w, h, scene_vobjs);
	expect_same_picture(direct, queued, w, h, 2, "vector objects");
	EXPECT_GT(count_lit(direct), 1000) << "the scene draws something";
	drawq_soft_quit();
	free_vobj(glyphs());
}

// A 12 x 9 float picture and its copies turned by a quarter turn clockwise on
// screen (9 x 12) and by a half turn
static raster_t picture[3];

static void make_pictures()
{
	const int w = 12, h = 9;
	picture[0] = make_raster(NULL, xyi(w, h), xyi(0, 0), IMAGE_USE_FRGB);
	picture[1] = make_raster(NULL, xyi(h, w), xyi(0, 0), IMAGE_USE_FRGB);
	picture[2] = make_raster(NULL, xyi(w, h), xyi(0, 0), IMAGE_USE_FRGB);
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++)
		{
			int k = j * w + i;
			frgb_t c = {(float) ((k * 7919) % 97) / 97.f, (float) ((k * 104729) % 89) / 89.f, (k & 1) ? 0.9f : 0.1f, 1.f};
			picture[0].f[k] = c;
			picture[1].f[i * h + (h - 1 - j)] = c;	// pixel (i, j) lands at column h - 1 - j, row i
			picture[2].f[(h - 1 - j) * w + (w - 1 - i)] = c;
		}
	for (auto &p : picture)
		p.table_index = -1;
}

// Where the turned copies go so that they cover the picture turned about
// rot_centre, for a picture placed at pos with scale s
static const xy_t rot_pos = xy(30, 20), rot_centre = xy(50.5, 41.5);
static double rot_scale;
static int rot_interp;

static xy_t quarter_turn_pos()
{
	const double s = rot_scale;
	return xy(rot_centre.x + rot_centre.y - rot_pos.y - s * (picture[0].dim.y - 1), rot_centre.y - rot_centre.x + rot_pos.x);
}

static xy_t half_turn_pos()
{
	const double s = rot_scale;
	return xy(2. * rot_centre.x - rot_pos.x - s * (picture[0].dim.x - 1), 2. * rot_centre.y - rot_pos.y - s * (picture[0].dim.y - 1));
}

static void scene_quarter_turned() { blit_scale_rotated(&picture[0], rot_interp, xy(rot_scale, rot_scale), rot_pos, M_PI / 2., rot_centre); }
static void scene_quarter_copy() { blit_scale(&picture[1], rot_interp, xy(rot_scale, rot_scale), quarter_turn_pos()); }
static void scene_half_turned() { blit_scale_rotated(&picture[0], rot_interp, xy(rot_scale, rot_scale), rot_pos, -M_PI, rot_centre); }
static void scene_half_copy() { blit_scale(&picture[2], rot_interp, xy(rot_scale, rot_scale), half_turn_pos()); }

TEST(QueueShapes, RotatedBlitsAsTurnedPictures)
{
	make_pictures();
	const int w = 120, h = 90;
	// Flat-top (interp 4) at scale 1 against the direct blit of the turned
	// copy; antialiased-nearest (interp 3, magnified) and flat-top at scale 2
	// against the unrotated queue blit of it, as direct mode draws no rotation
	struct { const char *name; int interp; double scale; int direct; } cases[] = {
		{"flat-top, scale 1", 4, 1., 1}, {"flat-top, scale 2", 4, 2., 1},
		{"flat-top, scale 0.5", 4, 0.5, 0}, {"antialiased nearest, scale 2", 3, 2., 0},
	};
	for (auto &c : cases)
	{
		rot_interp = c.interp;
		rot_scale = c.scale;
		auto turned = draw_scene(2, w, h, scene_quarter_turned);
		auto copy = draw_scene(c.direct ? 0 : 2, w, h, scene_quarter_copy);
		EXPECT_GT(count_lit(copy), (int) (80 * c.scale * c.scale)) << c.name << ": the blit draws something";
		expect_same_picture(copy, turned, w, h, 2, c.name);
		turned = draw_scene(2, w, h, scene_half_turned);
		copy = draw_scene(c.direct ? 0 : 2, w, h, scene_half_copy);
		expect_same_picture(copy, turned, w, h, 2, c.name);
	}
	drawq_soft_quit();
	for (auto &p : picture)
		free_raster(&p);
}

// A w x h YUV 4:2:0 picture in a byte plane (format 10), its samples varied
static raster_t yuv_picture;
static const xyi_t yuv_dim = xyi(10, 6);

static void make_yuv_picture(xyi_t dim)
{
	const int cw = dim.x / 2, ch = dim.y / 2;
	yuv_picture = raster_t{};
	yuv_picture.dim = dim;
	yuv_picture.buf_size = (size_t) dim.x * dim.y + 2 * cw * ch;
	yuv_picture.buf = (uint8 *) calloc(yuv_picture.buf_size, 1);
	yuv_picture.buf_fmt = BUF_FMT_YUV420_8;
	yuv_picture.table_index = -1;
	for (size_t i = 0; i < yuv_picture.buf_size; i++)
		yuv_picture.buf[i] = (uint8) (i < (size_t) dim.x * dim.y ? 16 + (i * 37) % 220 : 60 + (i * 53) % 140);
}

// Video-range YUV to the sRGB byte that the screen shows, in double
// precision: the renderer takes each channel c to linear light as
// (c / 255)^2, and a channel below 0 (outside what RGB shows) as black
static int yuv_screen_byte(int x, int y, int c)
{
	const xyi_t d = yuv_picture.dim;
	const int cw = d.x / 2, ch = d.y / 2;
	const size_t n = (size_t) d.x * d.y, ci = (size_t) std::min(y / 2, ch - 1) * cw + std::min(x / 2, cw - 1);
	double Y = (yuv_picture.buf[(size_t) y * d.x + x] - 16.) * 255. / 219., U = yuv_picture.buf[n + ci] - 128., V = yuv_picture.buf[n + (size_t) cw * ch + ci] - 128.;
	double v = c == 0 ? Y + 1.596 * V : c == 1 ? Y - 0.813 * V - 0.391 * U : Y + 2.018 * U;
	const double lin = fmax(v / 255., 0.) * fmax(v / 255., 0.);
	return (int) lrint(fmin(lsrgb(lin), 1.) * 255.);
}

static void scene_yuv() { blit_scale(&yuv_picture, 4, xy(1, 1), xy(7, 5)); }

TEST(QueueShapes, YuvPicturesAsTheirDirectConversion)
{
	// An even size, and an odd one whose last column and row reuse the chroma before them
	const xyi_t dims[] = {xyi(10, 6), xyi(9, 7)};
	for (xyi_t dim : dims)
	{
		make_yuv_picture(dim);
		const int w = 40, h = 30;
		auto queued = draw_scene(2, w, h, scene_yuv);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				for (int c = 0; c < 3; c++)
				{
					int i = x - 7, j = y - 5;
					int want = i >= 0 && j >= 0 && i < dim.x && j < dim.y ? yuv_screen_byte(i, j, c) : 0;
					ASSERT_NEAR((&queued[y * w + x].r)[c], want, 2) << dim.x << " x " << dim.y << ": pixel " << x << ", " << y << " channel " << c;
				}
		free(yuv_picture.buf);
	}
	// Too small for a chroma sample: nothing is drawn from it
	make_yuv_picture(xyi(1, 5));
	EXPECT_EQ(count_lit(draw_scene(2, 20, 20, scene_yuv)), 0);
	free(yuv_picture.buf);
	drawq_soft_quit();
}

TEST(QueueShapes, FlatTopFilterIsTheDirectBlitsFilter)
{
	// A float picture through the direct float blit and through the
	// renderer's filter at each destination pixel's source position
	const xyi_t sdim = xyi(11, 7), ddim = xyi(30, 24);
	std::vector<float> src(4 * sdim.x * sdim.y);
	for (size_t i = 0; i < src.size(); i++)
		src[i] = (float) ((i * 7919) % 101) / 101.f;
	struct { double scale, off; } cases[] = {{1., 3.}, {1., 2.37}, {0.5, 4.2}, {0.37, 1.1}, {2., 1.6}, {2.6, 0.3}};
	for (auto &c : cases)
	{
		std::vector<float> dst(4 * ddim.x * ddim.y, 0.f);
		blit_scale_float(dst.data(), ddim, src.data(), sdim, 4, get_pixel_address_contig, c.scale, c.scale, c.off, c.off);
		const float ps = (float) (1. / c.scale), radius = fmaxf(1.f, ps);
		const float slope = (float) calc_flattop_slope(1. / fmin(c.scale, 1.));
		const float knee = 0.5f - fabsf(fmodf(radius, 1.f) - 0.5f);
		int lit = 0;
		for (int y = 0; y < ddim.y; y++)
			for (int x = 0; x < ddim.x; x++)
			{
				float got[4];
				xyf_t pif = xyf((float) ((x - c.off) / c.scale), (float) ((y - c.off) / c.scale));
				dqs_image_filter_flattop((const uint8 *) src.data(), sdim, 0, xyi(sdim.x - 1, sdim.y - 1), pif, set_xyf(radius), set_xyf(slope), set_xyf(knee), got);
				for (int ch = 0; ch < 4; ch++)
					ASSERT_NEAR(got[ch], dst[4 * (y * ddim.x + x) + ch], 2e-4) << "scale " << c.scale << " offset " << c.off << ": pixel " << x << ", " << y << " channel " << ch;
				lit += got[3] > 0.f;
			}
		EXPECT_GT(lit, 10) << "scale " << c.scale;
	}
	// A format the filter does not read gives 0
	float got[4] = {1.f, 1.f, 1.f, 1.f};
	dqs_image_filter_flattop((const uint8 *) src.data(), sdim, 7, xyi(sdim.x - 1, sdim.y - 1), xyf(3, 3), set_xyf(1.f), set_xyf(-1.f), set_xyf(0.f), got);
	EXPECT_EQ(got[0] + got[1] + got[2] + got[3], 0.f);
}
