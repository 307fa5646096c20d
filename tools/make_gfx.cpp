// make_gfx.cpp: draws every picture the program loads from gfx/: the display's
// palette, gradient and rainbow, the menu shadow, the control panel's sprites
// and icon masks, and the three bitmap-font sheets with their limits sheets.
//
// Built as the target make_gfx; run from the repository root:
//   build/make_gfx [OUTDIR [TTF]]
// OUTDIR is the folder the pictures go to (default "gfx"; the build's check
// writes them elsewhere and compares them with the committed ones), TTF the
// font the bitmap fonts are rendered from (default DejaVu Sans, Debian's
// fonts-dejavu-core). The output is committed; rerun this after changing it.
//
// Shapes are rasterised by the program's own drawing code (discs, soft
// rectangles, rounded rectangles, thin lines, arcs and dashes of
// support/graphics, into a 16-bit frame buffer used as a coverage mask) and by
// a supersampled polygon fill here; colours are mixed in linear light and
// stored as 8-bit sRGB. Glyphs are rendered with stb_truetype. The PNGs are
// written by stb_image_write at a fixed compression level, so a rerun
// reproduces them byte for byte.
//
// What the program expects of each picture (sizes follow the panel's hit
// centres and text places):
//   palette.png      8 x 1: 0 text ink, 1 background grey (r = g = b), 2 the
//                    image frame, 3 rows without data, 4..6 sound block states
//                    (to do, in progress, done)
//   gradient.png     256 x 16: the gradient display's colour map (first row),
//                    black to white through blue, magenta, orange and yellow
//   rainbow.png      13 x 1: the waveform strip's 12 band colours from the
//                    lowest band (red) up, then its background
//   menu_shadow.png  24 x 19 multiplier of the menu drop shadow
//   knob.png         100 x 100 knob base, centre (50, 50), opaque
//   knob_anim.png    100 x 193*100: per angle a multiplier over the base
//   button_big/med/small.png  108x112 / 54x56 / 36x36 frames, centres (54, 56),
//                    (27, 28), (18, 18): up, pressed, ink up, ink pressed
//   corner.png       20 x 3*20 resize grip: normal, hovered, held
//   icons            grey masks (0 = full ink) the size of their button's frame
//   font/fontN.png, font/fontN_limits.png  224 cells for the bytes 32..255
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/colour.h"
#include "support/graphics/blending.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/srgb.h"
#include <stb_image_write.h>
// stb_truetype compiled into this tool only, its functions static
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

static const double PI = 3.14159265358979323846;

//==== Files ====

static bool write_file(const std::string &path, const std::string &data)
{
	std::string tmp = path + ".tmp";
	FILE *f = fopen(tmp.c_str(), "wb");
	if (f == NULL)
	{
		fprintf(stderr, "Can't write %s\n", tmp.c_str());
		return false;
	}
	bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
	ok = (fclose(f) == 0) && ok;
	if (!ok || rename(tmp.c_str(), path.c_str()) != 0)
	{
		fprintf(stderr, "Can't write %s\n", path.c_str());
		remove(tmp.c_str());
		return false;
	}
	return true;
}

static bool read_file(const std::string &path, std::vector<unsigned char> *out)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return false;
	unsigned char buf[65536];
	size_t n;
	out->clear();
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		out->insert(out->end(), buf, buf + n);
	fclose(f);
	return !out->empty();
}

static void append_bytes(void *context, void *data, int size)
{
	((std::string *) context)->append((const char *) data, size);
}

static std::string out_dir = "gfx";
static int write_failures = 0;

// comp 1 grey, 3 RGB, 4 RGBA; rows packed
static void write_png(const char *name, const std::vector<uint8> &px, int w, int h, int comp)
{
	std::string data;
	if (stbi_write_png_to_func(append_bytes, &data, w, h, comp, px.data(), w * comp) == 0
		|| !write_file(out_dir + "/" + name, data))
	{
		fprintf(stderr, "Can't encode %s\n", name);
		write_failures++;
	}
}

//==== Coverage masks drawn by the program's primitives ====

struct mask_t
{
	int w, h;
	std::vector<double> v;	// 0 nothing .. 1 full, row by row
	double at(int x, int y) const { return v[(size_t) y * w + x]; }
};

// The drawing calls between mask_begin and mask_end draw white with
// blend_add (saturating at 1) into a fresh frame buffer of w x h
static void mask_begin(int w, int h)
{
	fb = init_framebuffer(xyi(w, h), xyi(0, 0), IMAGE_USE_LRGB);
	fb->use_drawq = 0;
	fb->r.use_frgb = 0;
	zc = init_zoom(NULL, 1.);
	calc_screen_limits(&zc);
}

static mask_t mask_end()
{
	mask_t m = {fb->w, fb->h, std::vector<double>((size_t) fb->w * fb->h)};
	for (size_t i = 0; i < m.v.size(); i++)
		m.v[i] = std::min(fb->r.l[i].r, (uint16) 32768) / 32768.;
	free_raster(&fb->r);
	free(fb);
	fb = &fbs;
	return m;
}

static const lrgb_t WHITE = {32768, 32768, 32768, 32768};

static void disc(xy_t c, double r, double intensity = 1.)
{
	draw_circle(0, WHITE, blend_add, c, r, 0.6, intensity);
}

// Pixel centres lie on integer coordinates: a box from x0 - 0.5 to x1 + 0.5
// covers the pixels x0..x1 fully
static void box(double x0, double y0, double x1, double y1, double intensity = 1.)
{
	draw_rect_full(rect(xy(x0 - 0.5, y0 - 0.5), xy(x1 + 0.5, y1 + 0.5)), 0.5, WHITE, blend_add, intensity);
}

static void line(xy_t a, xy_t b, double radius, double intensity = 1.)
{
	draw_line_thin(a, b, radius, WHITE, blend_add, intensity);
}

// Even-odd fill of a closed polygon at 4 x 4 samples a pixel, added into the mask
static void polygon(const std::vector<xy_t> &p, double intensity = 1.)
{
	double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
	for (xy_t q : p)
	{
		x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
		y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
	}
	int ix0 = std::max(0, (int) floor(x0)), ix1 = std::min(fb->w - 1, (int) ceil(x1));
	int iy0 = std::max(0, (int) floor(y0)), iy1 = std::min(fb->h - 1, (int) ceil(y1));
	for (int y = iy0; y <= iy1; y++)
		for (int x = ix0; x <= ix1; x++)
		{
			int hits = 0;
			for (int sy = 0; sy < 4; sy++)
				for (int sx = 0; sx < 4; sx++)
				{
					double px = x - 0.375 + sx * 0.25, py = y - 0.375 + sy * 0.25;
					bool in = false;
					for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
						if ((p[i].y > py) != (p[j].y > py)
							&& px < (p[j].x - p[i].x) * (py - p[i].y) / (p[j].y - p[i].y) + p[i].x)
							in = !in;
					hits += in;
				}
			if (hits)
				blend_add(&fb->r.l[(size_t) y * fb->w + x], WHITE, (int) lrint(hits / 16. * intensity * 32768.));
		}
}

// A stroke with round caps: the band between a and b, and a disc at each end
static void stroke(xy_t a, xy_t b, double half_width)
{
	double dx = b.x - a.x, dy = b.y - a.y, len = sqrt(dx * dx + dy * dy);
	double nx = -dy / len * half_width, ny = dx / len * half_width;
	polygon({xy(a.x + nx, a.y + ny), xy(b.x + nx, b.y + ny), xy(b.x - nx, b.y - ny), xy(a.x - nx, a.y - ny)});
	disc(a, half_width);
	disc(b, half_width);
}

// Points of an arc of radius r about c, from compass angle a0 to a1 (degrees,
// 0 up, clockwise), y down
static void arc_points(std::vector<xy_t> *p, xy_t c, double r, double a0, double a1, int n)
{
	for (int i = 0; i <= n; i++)
	{
		double a = (a0 + (a1 - a0) * i / n) * PI / 180.;
		p->push_back(xy(c.x + r * sin(a), c.y - r * cos(a)));
	}
}

// The band between radii r0 and r1 from compass angle a0 to a1
static void annulus_sector(xy_t c, double r0, double r1, double a0, double a1)
{
	std::vector<xy_t> p;
	arc_points(&p, c, r1, a0, a1, 64);
	arc_points(&p, c, r0, a1, a0, 64);
	polygon(p);
}

static mask_t mask_max(const mask_t &a, const mask_t &b)
{
	mask_t m = a;
	for (size_t i = 0; i < m.v.size(); i++)
		m.v[i] = std::max(a.v[i], b.v[i]);
	return m;
}

// a where b is not
static mask_t mask_minus(const mask_t &a, const mask_t &b)
{
	mask_t m = a;
	for (size_t i = 0; i < m.v.size(); i++)
		m.v[i] = a.v[i] * (1. - b.v[i]);
	return m;
}

static mask_t mask_scale(mask_t m, double k)
{
	for (double &v : m.v)
		v *= k;
	return m;
}

//==== Colour pictures ====

struct rgb_t { double r, g, b; };	// linear light

static rgb_t srgb8(int r, int g, int b) { return {s8lrgb(r), s8lrgb(g), s8lrgb(b)}; }
static rgb_t mix(rgb_t a, rgb_t b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

static uint8 to_byte(double v) { return (uint8) lrint(std::clamp(v, 0., 1.) * 255.); }
static uint8 to_srgb8(double l) { return to_byte(lsrgb(std::clamp(l, 0., 1.))); }

struct pic_t
{
	int w, h;
	std::vector<rgb_t> px;
};

static pic_t pic_fill(int w, int h, rgb_t c) { return {w, h, std::vector<rgb_t>((size_t) w * h, c)}; }

// Paints colour(x, y) over the picture through the mask
static void paint(pic_t *p, const mask_t &m, std::function<rgb_t(int, int)> colour)
{
	for (int y = 0; y < p->h; y++)
		for (int x = 0; x < p->w; x++)
		{
			double a = m.at(x, y);
			if (a > 0.)
				p->px[(size_t) y * p->w + x] = mix(p->px[(size_t) y * p->w + x], colour(x, y), a);
		}
}

static void paint(pic_t *p, const mask_t &m, rgb_t c)
{
	paint(p, m, [c](int, int) { return c; });
}

// Frames stacked vertically as RGB bytes
static std::vector<uint8> rgb_bytes(const std::vector<pic_t> &frames)
{
	std::vector<uint8> out;
	for (const pic_t &p : frames)
		for (rgb_t c : p.px)
		{
			out.push_back(to_srgb8(c.r));
			out.push_back(to_srgb8(c.g));
			out.push_back(to_srgb8(c.b));
		}
	return out;
}

// A grey mask picture, 0 where the mask is full, 255 where it is empty
static std::vector<uint8> ink_bytes(const mask_t &m)
{
	std::vector<uint8> out(m.v.size());
	for (size_t i = 0; i < m.v.size(); i++)
		out[i] = to_byte(1. - m.v[i]);
	return out;
}

//==== The palette and the colour maps ====

static const int BG = 52;	// the screen's background grey
static const rgb_t BACKGROUND = srgb8(BG, BG, BG);
static const rgb_t ACCENT = srgb8(90, 172, 232);

static void make_palette()
{
	const uint8 colours[][3] = {
		{226, 228, 232},	// 0 text
		{BG, BG, BG},		// 1 background
		{112, 112, 112},	// 2 frame of the image
		{30, 44, 58},		// 3 rows without data
		{100, 40, 40},		// 4 sound block to do, strip while the noise bank is rebuilt
		{156, 122, 40},		// 5 block in progress
		{48, 110, 60},		// 6 block done
		{90, 172, 232},		// 7 accent
	};
	std::vector<uint8> px;
	for (auto &c : colours)
		px.insert(px.end(), {c[0], c[1], c[2], 255});
	write_png("palette.png", px, 8, 1, 4);
}

static void make_gradient()
{
	// sRGB stops, interpolated in sRGB so that the steps look even
	const double stops[][4] = {
		{0.00, 0, 0, 0}, {0.18, 20, 12, 90}, {0.40, 140, 24, 128}, {0.62, 232, 92, 34},
		{0.82, 252, 206, 60}, {1.00, 255, 255, 255},
	};
	const int w = 256, h = 16;
	std::vector<uint8> row;
	for (int x = 0; x < w; x++)
	{
		double t = x / (w - 1.);
		int k = 0;
		while (k < 4 && t > stops[k + 1][0])
			k++;
		double u = (t - stops[k][0]) / (stops[k + 1][0] - stops[k][0]);
		for (int c = 1; c <= 3; c++)
			row.push_back((uint8) lrint(stops[k][c] + (stops[k + 1][c] - stops[k][c]) * u));
	}
	std::vector<uint8> px;
	for (int y = 0; y < h; y++)
		px.insert(px.end(), row.begin(), row.end());
	write_png("gradient.png", px, w, h, 3);
}

// HSV with h in turns
static void hsv_bytes(double h, double s, double v, std::vector<uint8> *out)
{
	double r = std::clamp(fabs(h * 6. - 3.) - 1., 0., 1.);
	double g = std::clamp(2. - fabs(h * 6. - 2.), 0., 1.);
	double b = std::clamp(2. - fabs(h * 6. - 4.), 0., 1.);
	for (double c : {r, g, b})
		out->push_back(to_byte(v * (1. - s + s * c)));
}

static void make_rainbow()
{
	const int bands = 12;
	std::vector<uint8> px;
	for (int i = 0; i < bands; i++)	// red for the lowest band to violet for the highest
		hsv_bytes(0.80 * i / (bands - 1), 0.72, 0.92, &px);
	px.insert(px.end(), {36, 36, 40});	// the strip's background
	write_png("rainbow.png", px, bands + 1, 1, 3);
}

// A multiplier picture: the menu box lies in columns 5..18 and rows 0..12 and
// casts a soft shadow down and to the right; the box itself is left alone
static void make_menu_shadow()
{
	const int w = 24, h = 19;
	mask_begin(w, h);
	draw_rect_full(rect(xy(5.5, 1.5), xy(20.5, 14.5)), 2.2, WHITE, blend_add, 1.);
	mask_t shadow = mask_end();
	std::vector<uint8> px;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			bool in_box = x >= 5 && x <= 18 && y <= 12;
			px.push_back(in_box ? 255 : to_byte(1. - 0.6 * shadow.at(x, y)));
		}
	write_png("menu_shadow.png", px, w, h, 1);
}

//==== The knob ====

static const int KNOB = 100;
static const xy_t KNOB_C = {50., 50.};
static const double TRACK_R = 28., BODY_R = 24.;

// Compass degrees of a knob angle: 0 at the lower left, 1.5 pi at the lower right
static double knob_compass(double angle) { return -135. + angle * 180. / PI; }

static void make_knob()
{
	pic_t p = pic_fill(KNOB, KNOB, BACKGROUND);
	// the scale: seven long ticks where the tick texts are, short ones between
	mask_begin(KNOB, KNOB);
	for (int i = 0; i <= 12; i++)
	{
		double a = knob_compass(i * 1.5 * PI / 12.) * PI / 180., r0 = i % 2 ? 32. : 31., r1 = i % 2 ? 33.5 : 35.;
		line(xy(50. + r0 * sin(a), 50. - r0 * cos(a)), xy(50. + r1 * sin(a), 50. - r1 * cos(a)), 0.55, i % 2 ? 0.6 : 1.);
	}
	paint(&p, mask_end(), srgb8(150, 150, 156));
	// the value track, lit over its whole length; the frames dim what lies past the angle
	mask_begin(KNOB, KNOB);
	annulus_sector(KNOB_C, TRACK_R - 1.6, TRACK_R + 1.6, knob_compass(0.), knob_compass(1.5 * PI));
	paint(&p, mask_end(), ACCENT);
	// the body: a shaded disc with a thin rim, lit from the top left
	mask_begin(KNOB, KNOB);
	disc(KNOB_C, BODY_R);
	mask_t body = mask_end();
	paint(&p, body, [](int x, int y) {
		double t = std::clamp(((x - 50.) + (y - 50.)) / (2. * 34.) + 0.5, 0., 1.);
		return mix(srgb8(98, 99, 106), srgb8(50, 50, 55), t);
	});
	mask_begin(KNOB, KNOB);
	draw_circle(1, WHITE, blend_add, KNOB_C, BODY_R - 0.8, 0.7, 1.);
	paint(&p, mask_end(), [](int, int y) { return mix(srgb8(150, 152, 160), srgb8(70, 70, 76), (y - 26.) / 48.); });
	// the ring of the pointer, bright here and dimmed by the frames except at the angle
	mask_begin(KNOB, KNOB);
	draw_circle(1, WHITE, blend_add, KNOB_C, 19., 1.3, 1.);
	paint(&p, mask_end(), srgb8(230, 232, 238));
	write_png("knob.png", rgb_bytes({p}), KNOB, KNOB, 3);
}

// Frame f shows the angle f / 192 x 1.5 pi, so the first and last frames are
// the two ends. Each frame multiplies the base: the track past the angle and
// the pointer ring away from the angle are dimmed, 255 leaves the base as it is
static void make_knob_anim()
{
	const int frames = 193;
	mask_begin(KNOB, KNOB);
	draw_circle(1, WHITE, blend_add, KNOB_C, 19., 2.2, 1.);
	mask_t ring = mask_end();
	std::vector<uint8> px;
	for (int f = 0; f < frames; f++)
	{
		double angle = f * 1.5 * PI / (frames - 1), a = knob_compass(angle);
		mask_begin(KNOB, KNOB);
		if (f < frames - 1)
			annulus_sector(KNOB_C, TRACK_R - 2.2, TRACK_R + 2.2, a, knob_compass(1.5 * PI) + 3.);
		mask_t unlit = mask_end();
		double ar = a * PI / 180.;
		mask_begin(KNOB, KNOB);
		stroke(xy(50. + 14. * sin(ar), 50. - 14. * cos(ar)), xy(50. + 22. * sin(ar), 50. - 22. * cos(ar)), 1.7);
		mask_t pointer = mask_end();
		for (int i = 0; i < KNOB * KNOB; i++)
		{
			double k = (1. - 0.68 * unlit.v[i]) * (1. - 0.72 * ring.v[i] * (1. - pointer.v[i]));
			px.push_back(to_byte(k));
		}
	}
	write_png("knob_anim.png", px, KNOB, KNOB * frames, 1);
}

//==== Buttons and the resize corner ====

struct button_size_t
{
	const char *name;
	int w, h;
	xy_t centre;
	double radius;
};

static const button_size_t BUTTON_BIG = {"button_big.png", 108, 112, {54., 56.}, 50.};
static const button_size_t BUTTON_MED = {"button_med.png", 54, 56, {27., 28.}, 25.5};
static const button_size_t BUTTON_SMALL = {"button_small.png", 36, 36, {18., 18.}, 16.5};

// The four frames: up, pressed, ink of up, ink of pressed. A round cap
// shaded from the top, a dark outline, and for the pressed one a blue cap
// shaded the other way. Outside the cap the frames are the background grey.
static void make_button(const button_size_t &b)
{
	mask_begin(b.w, b.h);
	disc(b.centre, b.radius);
	mask_t outline = mask_end();
	mask_begin(b.w, b.h);
	disc(b.centre, b.radius - 1.3);
	mask_t cap = mask_end();
	mask_begin(b.w, b.h);
	draw_circle_arc(WHITE, blend_add, b.centre, xy(b.radius - 2.2, b.radius - 2.2), -0.17, 0.17, 0.6, 0.8);
	mask_t shine = mask_end();
	double top = b.centre.y - b.radius, span = 2. * b.radius;
	std::vector<pic_t> frames;
	for (int pressed = 0; pressed < 2; pressed++)
	{
		pic_t p = pic_fill(b.w, b.h, BACKGROUND);
		paint(&p, outline, srgb8(24, 24, 27));
		paint(&p, cap, [&](int, int y) {
			double t = std::clamp((y - top) / span, 0., 1.);
			return pressed ? mix(srgb8(40, 70, 104), srgb8(72, 118, 162), t) : mix(srgb8(108, 112, 122), srgb8(58, 60, 67), t);
		});
		if (!pressed)
			paint(&p, shine, srgb8(170, 174, 184));
		frames.push_back(p);
	}
	frames.push_back(pic_fill(b.w, b.h, srgb8(232, 234, 238)));
	frames.push_back(pic_fill(b.w, b.h, srgb8(255, 222, 150)));
	write_png(b.name, rgb_bytes(frames), b.w, b.h * 4, 3);
}

static void make_corner()
{
	const int s = 20;
	const rgb_t inks[3] = {srgb8(120, 120, 124), srgb8(180, 180, 186), ACCENT};
	mask_begin(s, s);
	for (int i = 0; i < 3; i++)
	{
		double d = 5. + 5. * i;	// three diagonals towards the corner
		line(xy(s - 2., s - 2. - d), xy(s - 2. - d, s - 2.), 0.6);
	}
	mask_t grip = mask_end();
	std::vector<pic_t> frames;
	for (rgb_t ink : inks)
	{
		pic_t p = pic_fill(s, s, BACKGROUND);
		paint(&p, grip, ink);
		frames.push_back(p);
	}
	write_png("corner.png", rgb_bytes(frames), s, s * 3, 3);
}

//==== Icons: grey masks the size of their button, centred on its hit centre ====

static void icon(const char *name, const button_size_t &b, std::function<mask_t()> draw)
{
	mask_t m = draw();
	write_png(name, ink_bytes(m), b.w, b.h, 1);
}

static mask_t icon_play()
{
	mask_begin(108, 112);
	polygon({xy(42, 34), xy(78, 56), xy(42, 78)});
	return mask_end();
}

static mask_t icon_pause()
{
	mask_begin(108, 112);
	draw_roundrect(WHITE, blend_add, rect(xy(38, 36), xy(50, 76)), 2., 0.6, 1.);
	draw_roundrect(WHITE, blend_add, rect(xy(58, 36), xy(70, 76)), 2., 0.6, 1.);
	return mask_end();
}

// A folder: the back with its tab at half ink, the front flap tilted open
static mask_t icon_open()
{
	mask_begin(54, 56);
	polygon({xy(11, 16), xy(21, 16), xy(24, 19.5), xy(41, 19.5), xy(41, 38), xy(11, 38)});
	mask_t back = mask_scale(mask_end(), 0.55);
	mask_begin(54, 56);
	polygon({xy(16, 24.5), xy(46, 24.5), xy(40, 39), xy(11, 39)});
	return mask_max(back, mask_end());
}

// A floppy disk with a cut corner, its shutter and a paler label
static mask_t icon_save()
{
	mask_begin(54, 56);
	polygon({xy(13, 15), xy(35, 15), xy(41, 21), xy(41, 42), xy(13, 42)});
	mask_t disk = mask_end();
	mask_begin(54, 56);
	box(18, 15, 33, 23);
	box(19, 29, 35, 42);
	mask_t holes = mask_end();
	mask_begin(54, 56);
	box(28, 17, 31, 21);
	box(21, 32, 33, 39, 0.4);
	mask_t marks = mask_end();
	return mask_max(mask_minus(disk, holes), marks);
}

// The power sign: a ring open at the top and a bar through the gap
static mask_t icon_quit()
{
	mask_begin(54, 56);
	annulus_sector(xy(27, 30), 9.2, 12.8, 38., 322.);
	stroke(xy(27, 14), xy(27, 27), 1.8);
	return mask_end();
}

static mask_t icon_mouse()
{
	mask_begin(36, 36);
	polygon({xy(12, 7), xy(12, 26), xy(16.5, 21.5), xy(20, 29), xy(23, 27.6), xy(19.6, 20.4), xy(25.5, 20)});
	return mask_end();
}

// Four arrows from the centre
static mask_t icon_move()
{
	mask_begin(36, 36);
	stroke(xy(10, 18), xy(26, 18), 1.1);
	stroke(xy(18, 10), xy(18, 26), 1.1);
	polygon({xy(30, 18), xy(25, 13.5), xy(25, 22.5)});
	polygon({xy(6, 18), xy(11, 13.5), xy(11, 22.5)});
	polygon({xy(18, 6), xy(13.5, 11), xy(22.5, 11)});
	polygon({xy(18, 30), xy(13.5, 25), xy(22.5, 25)});
	return mask_end();
}

static void spray_can()
{
	draw_roundrect(WHITE, blend_add, rect(xy(8, 15), xy(17, 29)), 2., 0.6, 1.);
	box(10, 11, 15, 13);
	box(11.5, 8, 13.5, 9.5);
}

static const xy_t SPRAY_DOTS[] = {{20.5, 8.5}, {23.5, 7}, {23.5, 11.5}, {26.5, 9.5}, {27, 14}, {22, 15}, {25, 17}, {28.5, 18.5}};

// Dark spray: the dots are hollow
static mask_t icon_spray_black()
{
	mask_begin(36, 36);
	spray_can();
	for (xy_t d : SPRAY_DOTS)
		draw_circle(1, WHITE, blend_add, d, 1.3, 0.5, 1.);
	return mask_end();
}

// White paint spray: the dots are full
static mask_t icon_spray_white()
{
	mask_begin(36, 36);
	spray_can();
	for (xy_t d : SPRAY_DOTS)
		disc(d, 1.3);
	return mask_end();
}

// A torch pointing to the upper right with its beam at half ink
static mask_t icon_flashlight()
{
	auto at = [](double u, double v) {	// along the torch from its end, across it
		const double k = sqrt(0.5);
		return xy(8. + (u + v) * k, 28. + (-u + v) * k);
	};
	mask_begin(36, 36);
	polygon({at(0, -2.6), at(9, -2.6), at(9, 2.6), at(0, 2.6)});
	polygon({at(9, -3.2), at(13, -4.8), at(13, 4.8), at(9, 3.2)});
	mask_t torch = mask_end();
	mask_begin(36, 36);
	polygon({at(14, -4.8), at(22, -8.5), at(22, 8.5), at(14, 4.8)});
	return mask_max(torch, mask_scale(mask_end(), 0.45));
}

// A road roller: the big roller in front, the cab with its chimney, a rear wheel
static mask_t icon_roadroller()
{
	mask_begin(36, 36);
	box(14, 13, 25, 21);
	box(12, 11, 26, 11.5);
	box(17, 7, 19, 10);
	draw_circle(0, WHITE, blend_add, xy(11, 23), 6.2, 0.6, 1.);
	disc(xy(24.5, 24.5), 4.2);
	mask_t body = mask_end();
	mask_begin(36, 36);
	disc(xy(11, 23), 2.);
	disc(xy(24.5, 24.5), 1.5);
	box(16, 15, 18.5, 18);
	return mask_minus(body, mask_end());
}

// A dashed selection rectangle with a handle on each corner
static mask_t icon_rectool()
{
	mask_begin(36, 36);
	const xy_t c[4] = {{9, 11}, {27, 11}, {27, 25}, {9, 25}};
	for (int i = 0; i < 4; i++)
		draw_line_dashed(WHITE, blend_add, c[i], c[(i + 1) % 4], 4., 0.55, 0.25, 0.7, 1.);
	for (xy_t p : c)
		box(p.x - 1.5, p.y - 1.5, p.x + 1.5, p.y + 1.5);
	return mask_end();
}

// A fundamental and its harmonics, closer and shorter going up, as on the
// program's logarithmic frequency axis
static mask_t icon_harmonics()
{
	mask_begin(36, 36);
	for (int k = 1; k <= 5; k++)
	{
		double y = 27. - 15. * log2((double) k) / log2(5.), half = 8.5 - 1.2 * (k - 1);
		stroke(xy(18 - half, y), xy(18 + half, y), k == 1 ? 1.3 : 0.9);
	}
	return mask_end();
}

// A horseshoe magnet, its poles at full ink and its bend at 0.6
static mask_t icon_magnet()
{
	const xy_t c = {18, 16};
	std::vector<xy_t> p;
	arc_points(&p, c, 10.5, -90., 90., 48);
	p.push_back(xy(28.5, 27));
	p.push_back(xy(23, 27));
	arc_points(&p, c, 5., 90., -90., 48);
	p.push_back(xy(13, 27));
	p.push_back(xy(7.5, 27));
	mask_begin(36, 36);
	polygon(p);
	mask_t shoe = mask_scale(mask_end(), 0.6);
	mask_begin(36, 36);
	box(7.5, 22.5, 12.5, 27);
	box(23.5, 22.5, 28.5, 27);
	return mask_max(shoe, mask_end());
}

//==== Bitmap fonts ====

struct font_size_t
{
	const char *name;
	int size;	// pixels per em
	int spacing;	// the spacing the program loads the font with
};

// The pen of a glyph cell sits at column O = 3 - trunc(spacing / 2) of the
// cell, and glyph g's limits span columns O .. O + advance - spacing, so the
// program's advance (spacing + limits width) is the glyph's own advance and a
// text lies centred in the width the program measures, 3 pixels in from each
// side. The space's limits start at column 0 (bearing 0), as the pen start
// subtracts the space's bearing. Bytes 127..159 have no glyph and take the
// space's advance.
// The glyphs are narrowed to 0.88 of their width: the panel's tick texts
// stand 47 pixels apart between neighbouring knobs, where two texts like
// "+20" and "-20" in DejaVu Sans at its own width would touch.
#define FONT_CONDENSE 0.88f
static bool make_font(const font_size_t &fs, const std::vector<unsigned char> &ttf)
{
	stbtt_fontinfo info;
	if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
	{
		fprintf(stderr, "The font file can't be read\n");
		return false;
	}
	const int count = 224, sp = fs.spacing, origin = 3 - sp / 2;
	float sc = stbtt_ScaleForMappingEmToPixels(&info, (float) fs.size), sx = sc * FONT_CONDENSE;
	int ascent, descent, gap;
	stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
	const int baseline = (int) ceil(ascent * sc), h = baseline + (int) ceil(-descent * sc);

	struct glyph_t { int index, advance, x0, y0, x1, y1; };
	std::vector<glyph_t> glyphs(count);
	int space_adv = 0, w = 0;
	for (int g = 0; g < count; g++)
	{
		int c = g + 32;
		glyph_t &gl = glyphs[g];
		gl = {0, 0, 0, 0, 0, 0};
		if (c >= 127 && c < 160)
			continue;
		gl.index = stbtt_FindGlyphIndex(&info, c);
		int adv, lsb;
		stbtt_GetGlyphHMetrics(&info, gl.index, &adv, &lsb);
		gl.advance = (int) lrint(adv * sx);
		stbtt_GetGlyphBitmapBox(&info, gl.index, sx, sc, &gl.x0, &gl.y0, &gl.x1, &gl.y1);
		if (c == ' ')
			space_adv = gl.advance;
	}
	for (int g = 0; g < count; g++)
	{
		if (glyphs[g].index == 0 && g != 0)
			glyphs[g].advance = space_adv;
		w = std::max({w, origin + glyphs[g].x1, origin + glyphs[g].advance - sp});
	}
	w += 1;

	std::vector<uint8> sheet((size_t) w * h * count, 255), limits((size_t) w * h * count, 255);
	for (int g = 0; g < count; g++)
	{
		const glyph_t &gl = glyphs[g];
		uint8 *cell = &sheet[(size_t) g * w * h], *lim = &limits[(size_t) g * w * h];
		int l0 = g == 0 ? 0 : origin, l1 = l0 + gl.advance - sp;
		for (int i = 0; i < h; i++)
			for (int j = l0; j <= l1; j++)
				lim[i * w + j] = 0;
		int bw = gl.x1 - gl.x0, bh = gl.y1 - gl.y0;
		if (gl.index == 0 || bw <= 0 || bh <= 0)
			continue;
		std::vector<unsigned char> bmp((size_t) bw * bh);
		stbtt_MakeGlyphBitmap(&info, bmp.data(), bw, bh, bw, sx, sc, gl.index);
		for (int i = 0; i < bh; i++)
			for (int j = 0; j < bw; j++)
			{
				int y = baseline + gl.y0 + i, x = origin + gl.x0 + j;
				if (y < 0 || y >= h || x < 0 || x >= w)
					continue;
				// a slight lift of the coverage, as the text is light on a dark panel
				double cov = pow(bmp[(size_t) i * bw + j] / 255., 0.8);
				cell[y * w + x] = std::min(cell[y * w + x], to_byte(1. - cov));
			}
	}
	char name[64];
	snprintf(name, sizeof name, "font/%s.png", fs.name);
	write_png(name, sheet, w, h * count, 1);
	snprintf(name, sizeof name, "font/%s_limits.png", fs.name);
	write_png(name, limits, w, h * count, 1);
	return true;
}

//==== Main ====

int main(int argc, char **argv)
{
	if (argc > 1)
		out_dir = argv[1];
	const char *ttf_path = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	std::vector<unsigned char> ttf;
	if (!read_file(ttf_path, &ttf))
	{
		fprintf(stderr, "Can't read the font %s\n", ttf_path);
		return 1;
	}
	mkdir(out_dir.c_str(), 0755);
	mkdir((out_dir + "/font").c_str(), 0755);
	stbi_write_png_compression_level = 9;
	stbi_write_force_png_filter = -1;

	make_palette();
	make_gradient();
	make_rainbow();
	make_menu_shadow();
	make_knob();
	make_knob_anim();
	for (const button_size_t *b : {&BUTTON_BIG, &BUTTON_MED, &BUTTON_SMALL})
		make_button(*b);
	make_corner();

	icon("play.png", BUTTON_BIG, icon_play);
	icon("pause.png", BUTTON_BIG, icon_pause);
	icon("open.png", BUTTON_MED, icon_open);
	icon("save.png", BUTTON_MED, icon_save);
	icon("quit.png", BUTTON_MED, icon_quit);
	icon("mouse.png", BUTTON_SMALL, icon_mouse);
	icon("move.png", BUTTON_SMALL, icon_move);
	icon("spray_black.png", BUTTON_SMALL, icon_spray_black);
	icon("spray_white.png", BUTTON_SMALL, icon_spray_white);
	icon("flashlight.png", BUTTON_SMALL, icon_flashlight);
	icon("roadroller.png", BUTTON_SMALL, icon_roadroller);
	icon("rectool.png", BUTTON_SMALL, icon_rectool);
	icon("harmonics.png", BUTTON_SMALL, icon_harmonics);
	icon("magnet.png", BUTTON_SMALL, icon_magnet);

	const font_size_t fonts[] = {{"font12", 12, -5}, {"font16", 16, -7}, {"font24", 24, -11}};
	for (const font_size_t &f : fonts)
		if (!make_font(f, ttf))
			return 1;
	return write_failures ? 1 : 0;
}
