#include "support/picture_files/picture.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <strings.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include "support/general/wrappers.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"
#include "support/fileio/file_management.h"
#include "support/picture_files/tiff.h"
#include "support/picture_files/fits.h"
#include "support/picture_files/jpeg.h"
#include "support/picture_files/pnm.h"
#include "support/picture_files/stb_input.h"
#include "support/graphics/srgb.h"
#include "support/graphics/sqrgb.h"

int check_data_is_jpeg(const uint8 *d, size_t size)
{
	return d && size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

// Zeroed planes of mode for the raster's size; existing planes are kept
static void alloc_planes(raster_t *r, int mode)
{
	size_t n = (size_t) r->dim.x * r->dim.y;
	if ((mode & IMAGE_USE_SRGB) && r->srgb == NULL)
		r->srgb = (srgb_t *) wrcalloc(n, sizeof(srgb_t));
	if ((mode & IMAGE_USE_LRGB) && r->l == NULL)
		r->l = (lrgb_t *) wrcalloc(n, sizeof(lrgb_t));
	if ((mode & IMAGE_USE_FRGB) && r->f == NULL)
		r->f = (frgb_t *) wrcalloc(n, sizeof(frgb_t));
	if ((mode & IMAGE_USE_SQRGB) && r->sq == NULL)
		r->sq = (uint32 *) wrcalloc(n, sizeof(uint32));
	if ((mode & IMAGE_USE_BUF) && r->buf == NULL)
	{
		r->buf = (uint8 *) wrcalloc(n, 1);
		r->buf_size = n;
	}
	r->as = n;
}

static float srgb_curve_decode(double v)
{
	return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

// Linear alpha between 8 or 16-bit file values and the l plane (1.0 = 32768)
static uint16 alpha8_to_l(uint8 a)
{
	return (uint16) ((a * 32768 + 127) / 255);
}

static uint16 alpha16_to_l(uint16 a)
{
	return (uint16) (((uint32) a * 32768 + 32767) / 65535);
}

static uint16 alpha_to_16(double a)
{
	if (!(a > 0.))	// NaN included
		return 0;
	return a >= 1. ? 65535 : (uint16) (a * 65535. + 0.5);
}

static uint32 pack_sqrt(double r, double g, double b)
{
	return (uint32) (sqrt(r) * 1023. + 0.5) | (uint32) (sqrt(g) * 4092. + 0.5) << 10 | (uint32) (sqrt(b) * 1023. + 0.5) << 22;
}

void convert_image_srgb8_fullarg(raster_t *r, const srgb_t *src, int mode, int drop_srgb)
{
	size_t n = (size_t) r->dim.x * r->dim.y;
	if ((mode & IMAGE_USE_SRGB) && r->srgb == NULL)
	{
		r->srgb = (srgb_t *) wrmalloc(n * sizeof(srgb_t));
		memcpy(r->srgb, src, n * sizeof(srgb_t));
	}
	alloc_planes(r, mode & ~IMAGE_USE_SRGB);
	lut_t sl = get_lut_slrgb(), ssq = get_lut_ssqrgb();
	const uint8 *s = (const uint8 *) src;
	// Alpha is a coverage, stored linearly in every file format: only the
	// colours go through the sRGB curve
	for (size_t i = 0; i < n; i++)
	{
		if (r->l && (mode & IMAGE_USE_LRGB))
		{
			uint16 *d = &r->l[i].r;
			for (int c = 0; c < 3; c++)
				d[c] = sl.lut[s[i*4+c]];
			d[3] = alpha8_to_l(s[i*4+3]);
		}
		if (r->f && (mode & IMAGE_USE_FRGB))
		{
			float *d = &r->f[i].r;
			for (int c = 0; c < 3; c++)
				d[c] = srgb_curve_decode(s[i*4+c] / 255.);
			d[3] = s[i*4+3] / 255.f;
		}
		if (r->sq && (mode & IMAGE_USE_SQRGB))
			r->sq[i] = (ssq.lut[s[i*4]] >> 2) | ssq.lut[s[i*4+1]] << 10 | (uint32) (ssq.lut[s[i*4+2]] >> 2) << 22;
	}
	if (drop_srgb && (mode & IMAGE_USE_SRGB) == 0 && r->srgb)
	{
		free(r->srgb);
		r->srgb = NULL;
	}
}

void convert_image_srgb16(raster_t *r, const uint16 *src, int mode)
{
	size_t n = (size_t) r->dim.x * r->dim.y;
	alloc_planes(r, mode);
	lut_t sl = get_lut_s16lrgb();
	for (size_t i = 0; i < n; i++)
	{
		const uint16 *s = &src[i*4];
		if (r->srgb && (mode & IMAGE_USE_SRGB))
			r->srgb[i] = srgb_t{(uint8) (s[0] >> 8), (uint8) (s[1] >> 8), (uint8) (s[2] >> 8), (uint8) (s[3] >> 8)};
		// The colours through the sRGB curve, alpha linear: it is a
		// coverage, stored linearly in every file format, as above
		if (r->l && (mode & IMAGE_USE_LRGB))
		{
			for (int c = 0; c < 3; c++)
				(&r->l[i].r)[c] = (uint16) lrint(sl.flut[s[c]] * 32768.f);
			r->l[i].a = alpha16_to_l(s[3]);
		}
		if (r->f && (mode & IMAGE_USE_FRGB))
		{
			for (int c = 0; c < 3; c++)
				(&r->f[i].r)[c] = sl.flut[s[c]];
			r->f[i].a = s[3] / 65535.f;
		}
		if (r->sq && (mode & IMAGE_USE_SQRGB))
			r->sq[i] = pack_sqrt(srgb_curve_decode(s[0] / 65535.), srgb_curve_decode(s[1] / 65535.), srgb_curve_decode(s[2] / 65535.));
	}
}

static float clamp01(float v)
{
	return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;	// NaN gives 0
}

void convert_image_frgb(raster_t *r, const frgb_t *src, int mode)
{
	size_t n = (size_t) r->dim.x * r->dim.y;
	alloc_planes(r, mode & ~IMAGE_USE_FRGB);
	if ((mode & IMAGE_USE_FRGB) && r->f == NULL)
	{
		r->f = (frgb_t *) wrmalloc(n * sizeof(frgb_t));
		memcpy(r->f, src, n * sizeof(frgb_t));
	}
	for (size_t i = 0; i < n; i++)
	{
		frgb_t c = src[i];
		// Alpha is a coverage, linear in the float plane as in every file
		// format, so it is not put through the sRGB curve with the colours.
		// The colours are encoded rounded on every processor, not truncated
		// where SSE4.1 is there: truncation gave one step less for about half
		// the byte values, so an 8-bit picture saved as float TIFF came back
		// darker, and differently on different processors.
		if (r->srgb && (mode & IMAGE_USE_SRGB))
		{
			r->srgb[i] = frgb_to_srgb(c);
			r->srgb[i].a = (uint8) (clamp01(c.a) * 255.f + 0.5f);
		}
		if (r->l && (mode & IMAGE_USE_LRGB))
			r->l[i] = lrgb_t{(uint16) (clamp01(c.r) * 32768.f + 0.5f), (uint16) (clamp01(c.g) * 32768.f + 0.5f),
				(uint16) (clamp01(c.b) * 32768.f + 0.5f), (uint16) (clamp01(c.a) * 32768.f + 0.5f)};
		if (r->sq && (mode & IMAGE_USE_SQRGB))
		{
			float v[3] = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
			uint32 q[3];
			for (int k = 0; k < 3; k++)
				q[k] = v[k] < 1.17549435e-38f ? 0 : (uint32) (sqrtf(v[k]) * (k == 1 ? 4092.f : 1023.f));
			r->sq[i] = q[0] | q[1] << 10 | q[2] << 22;
		}
	}
	if ((mode & IMAGE_USE_FRGB) == 0 && r->f)
	{
		free(r->f);
		r->f = NULL;
	}
}

// The colours as the raster's own encoders give them; alpha linear, as the
// picture readers take it from files, so a translucent picture saves back
// with the alpha it was read with
void convert_image_to_srgb(srgb_t *dst, raster_t r)
{
	size_t n = (size_t) r.dim.x * r.dim.y;
	for (size_t i = 0; i < n; i++)
	{
		dst[i] = get_raster_pixel_in_srgb(r, i);
		if (r.srgb)
			continue;
		if (r.f)
			dst[i].a = (uint8) (clamp01(r.f[i].a) * 255.f + 0.5f);
		else if (r.l)
			dst[i].a = (uint8) ((r.l[i].a > 32768 ? 32768 : r.l[i].a) * 255 / 32768.f + 0.5f);
	}
}

void convert_image_to_frgb(frgb_t *dst, raster_t r)
{
	size_t n = (size_t) r.dim.x * r.dim.y;
	for (size_t i = 0; i < n; i++)
		dst[i] = get_raster_pixel_in_frgb(r, i);
}

// The exact sRGB curve in 16 bits: 16-bit output is for files, where the
// 8-bit tables' steps would show. Values are clamped to 0..1 first: light
// above 1 (blits add it) would otherwise wrap to a dark value, and NaN has
// no value at all.
static uint16 linear_to_srgb16(double x)
{
	if (!(x > 0.))	// NaN included
		return 0;
	if (x >= 1.)
		return 65535;
	double s = x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1. / 2.4) - 0.055;
	return (uint16) (s * 65535. + 0.5);
}

// Alpha is written linear (a coverage, as the readers take it from files),
// not through the curve with the colours, so it saves back as it was read
void convert_image_to_srgb16(raster_t r, uint16 *dst, int mode, int channels)
{
	size_t n = (size_t) r.dim.x * r.dim.y;
	if (dst == NULL || channels < 1 || channels > 4)
		return;
	for (size_t i = 0; i < n; i++) {
		uint16 v[4];
		if ((mode & IMAGE_USE_SRGB) && r.srgb) {
			srgb_t p = r.srgb[i];
			v[0] = p.r * 257; v[1] = p.g * 257; v[2] = p.b * 257; v[3] = p.a * 257;
		} else if ((mode & IMAGE_USE_LRGB) && r.l) {
			lrgb_t p = r.l[i];
			v[0] = linear_to_srgb16(p.r / 32768.); v[1] = linear_to_srgb16(p.g / 32768.);
			v[2] = linear_to_srgb16(p.b / 32768.); v[3] = alpha_to_16(p.a / 32768.);
		} else if ((mode & IMAGE_USE_FRGB) && r.f) {
			frgb_t p = r.f[i];
			v[0] = linear_to_srgb16(p.r); v[1] = linear_to_srgb16(p.g);
			v[2] = linear_to_srgb16(p.b); v[3] = alpha_to_16(p.a);
		} else if ((mode & IMAGE_USE_SQRGB) && r.sq) {
			frgb_t p = sqrgb_to_frgb(r.sq[i]);
			v[0] = linear_to_srgb16(p.r); v[1] = linear_to_srgb16(p.g);
			v[2] = linear_to_srgb16(p.b); v[3] = 65535;
		} else
			return;
		memcpy(&dst[i * channels], v, channels * sizeof(uint16));
	}
}

// Decoded 8-bit RGBA bytes as the raster's planes. The buffer becomes the
// sRGB plane itself when mode asks for it, so it must come from malloc (as
// both stb_image's and the JPEG decoder's do); otherwise it is freed.
static void raster_from_rgba8(raster_t *out, uint8 *pix, xyi_t dim, int mode)
{
	out->dim = dim;
	out->as = (size_t) dim.x * dim.y;
	if (mode & IMAGE_USE_SRGB)
		out->srgb = (srgb_t *) pix;
	convert_image_srgb8_fullarg(out, (srgb_t *) pix, mode, 1);
	if ((mode & IMAGE_USE_SRGB) == 0)
		free(pix);
}

// stb_image's reason for its last failure on this thread
static const char *stb_reason()
{
	const char *why = stbi_failure_reason();
	return why ? why : "no reason given";
}

// The pixels stb_image decoded, or NULL with the reason on stderr when it
// decoded none (a file of a known format) or another size than its header's
static void *stb_pixels_checked(void *pix, int fmt, int w, int h, int header_w, int header_h)
{
	if (pix && (w != header_w || h != header_h))
	{
		wrfprintf(stderr, "%s picture decoded as %d x %d pixels where its header says %d x %d\n", stb_format_name(fmt), w, h, header_w, header_h);
		stbi_image_free(pix);
		return NULL;
	}
	if (pix == NULL && fmt != STB_FMT_UNKNOWN)
		wrfprintf(stderr, "%s picture could not be decoded (%s)\n", stb_format_name(fmt), stb_reason());
	return pix;
}

// stb_image is built without its JPEG decoder (stb_impl.cpp); JPEG data is
// refused here as well, so nothing in it reaches stb whatever the caller.
// Netpbm files go to our own reader (pnm.h), so stb's never sees one. What
// stb_image can't read safely or right is checked first (stb_input.h); where
// it refuses a file of a format it reads, the line says which format, and the
// pixels it hands back are checked to be the size it said.
void load_image_mem_libstb_image(raster_t *out, const uint8 *data, size_t size, int mode)
{
	*out = make_raster_empty();
	int w, h, comp;
	if (data == NULL || size == 0 || size > INT_MAX || check_data_is_jpeg(data, size))
		return;
	if (is_file_pnm_mem(data, size))
	{
		xyi_t dim;
		uint16 *pix = load_pnm_mem(data, size, &dim);
		if (pix == NULL)
			return;
		out->dim = dim;
		convert_image_srgb16(out, pix, mode);
		free(pix);
		return;
	}

	int fmt = stb_format_of(data, size);
	buffer_t fixed = {};
	if (stb_input_check(fmt, data, size, &fixed) == 0)
		return;
	if (fixed.len)
	{
		data = (const uint8 *) fixed.buf;
		size = fixed.len;
	}
	if (stbi_info_from_memory(data, size, &w, &h, &comp) == 0)
	{
		if (fmt != STB_FMT_UNKNOWN)
			wrfprintf(stderr, "%s picture could not be decoded (%s)\n", stb_format_name(fmt), stb_reason());
		free_buf(&fixed);
		return;
	}
	if (fmt == STB_FMT_BMP && h < 0 && h > INT_MIN)
		h = -h;		// stored top row first, which stb_image's decoder reads
	if (w <= 0 || h <= 0 || (size_t) w * h > PICTURE_MAX_PIXELS)
	{
		wrfprintf(stderr, "Picture of %d x %d pixels is too large\n", w, h);
		free_buf(&fixed);
		return;
	}

	int iw = w, ih = h;
	if (stbi_is_hdr_from_memory(data, size) || stbi_is_16_bit_from_memory(data, size))
	{
		uint16 *pix = stbi_load_16_from_memory(data, size, &w, &h, &comp, 4);
		pix = (uint16 *) stb_pixels_checked(pix, fmt, w, h, iw, ih);
		if (pix)
		{
			out->dim = xyi(w, h);
			convert_image_srgb16(out, pix, mode);
			stbi_image_free(pix);
		}
		free_buf(&fixed);
		return;
	}

	uint8 *pix = stbi_load_from_memory(data, size, &w, &h, &comp, 4);
	pix = (uint8 *) stb_pixels_checked(pix, fmt, w, h, iw, ih);
	if (pix)
	{
		stb_output_fix(fmt, data, size, pix, w, h);
		raster_from_rgba8(out, pix, xyi(w, h), mode);
	}
	free_buf(&fixed);
}

void load_image_mem_libjpeg(raster_t *out, const uint8 *data, size_t size, int mode)
{
	*out = make_raster_empty();
	xyi_t dim;
	uint8 *pix = load_jpeg_mem(data, size, &dim);
	if (pix)
		raster_from_rgba8(out, pix, dim, mode);
}

void load_image_mem_builtin(raster_t *out, const uint8 *data, size_t size, int mode)
{
	*out = make_raster_empty();
	if (is_file_tiff_mem(data, size) || is_file_fts_mem(data, size))
	{
		*out = is_file_tiff_mem(data, size) ? load_tiff_mem_raster(data, size) : load_fts_mem_raster(data, size);
		if (out->f)
			convert_image_frgb(out, out->f, mode);
		return;
	}
	// JPEG goes to libjpeg-turbo, not to stb_image: stb_image's JPEG decoder
	// writes out of bounds on a Huffman table whose counts pass 256 (a small
	// crafted file through Open reaches it), so it is built without it
	if (check_data_is_jpeg(data, size))
		load_image_mem_libjpeg(out, data, size, mode);
	else
		load_image_mem_libstb_image(out, data, size, mode);
}

void load_image_mem_libjpeg_if_possible(raster_t *out, const uint8 *data, size_t size, int mode)
{
	if (check_data_is_jpeg(data, size))
		load_image_mem_libjpeg(out, data, size, mode);
	else
		load_image_mem_builtin(out, data, size, mode);
}

void load_image_mem_lib(raster_t *out, image_loader_func_t loader, const uint8 *data, size_t size, int mode)
{
	if (loader)
		loader(out, data, size, mode);
	else
		load_image_mem_builtin(out, data, size, mode);
}

static int has_jpeg_extension(const char *path)
{
	static const char *const names[] = {"jpg", "jpeg", "jpe", "jfif", "jif"};
	char ext[8];
	if (extract_file_extension(path, ext, sizeof ext) == NULL)
		return 0;
	for (const char *e : names)
		if (strcasecmp(ext, e) == 0)
			return 1;
	return 0;
}

// Which decoder reads the file is decided by its bytes: a JPEG named .png is
// read as a JPEG, a PNG named .jpg as a PNG. A .jpg that no reader recognises
// goes to the JPEG decoder, whose message then says what is wrong with it.
static image_loader_func_t loader_for_file(const char *path, const uint8 *data, size_t size)
{
	int w, h, comp;
	if (has_jpeg_extension(path) && !is_file_tiff_mem(data, size) && !is_file_fts_mem(data, size) && !is_file_pnm_mem(data, size)
		&& (size > INT_MAX || stbi_info_from_memory(data, size, &w, &h, &comp) == 0))
		return load_image_mem_libjpeg;
	return load_image_mem_builtin;
}

// Why a file's bytes gave no picture, for the line that says it wasn't opened,
// when its reader said nothing
static const char *undecoded_reason(const uint8 *data, size_t size)
{
	if (size == 0)
		return "the file is empty";
	if (is_file_tiff_mem(data, size))
		return "its TIFF data could not be decoded";
	if (is_file_fts_mem(data, size))
		return "its FITS data could not be decoded";
	if (check_data_is_jpeg(data, size))
		return "its JPEG data could not be decoded";
	if (is_file_pnm_mem(data, size))
		return "its PNM data could not be decoded";
	// stb_image keeps the reason of its last failure per thread
	const char *why = stbi_failure_reason();
	if (size > INT_MAX || stb_format_of(data, size) == STB_FMT_UNKNOWN)
		return "it is not a picture in a format this program reads (PNG, JPEG, TIFF, BMP, GIF, TGA, PSD, HDR, PNM)";
	return why ? why : "its picture data could not be decoded";
}

// The reason in a line a reader printed, without the name of the function
// that printed it ("In load_tiff_info(): ")
static const char *reason_of_line(const char *line)
{
	if (strncmp(line, "In ", 3) == 0)
	{
		const char *q = line + 3;
		while ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9') || *q == '_')
			q++;
		if (strncmp(q, "(): ", 4) == 0)
			return q + 4;
	}
	return line;
}

raster_t load_image_lib(image_loader_func_t loader, const char *path, int mode)
{
	raster_t r = make_raster_empty();
	size_t size = 0;
	uint8 *data = (uint8 *) load_raw_file(path, &size);
	if (data == NULL)
	{
		// The line says why after the path: it is the line the caller's catch
		// shows the user in the window, where "Could not open image" alone
		// gave no clue whether the file was missing or what was wrong in it
		// (load_raw_file's own line came before and is not the one caught)
		wrfprintf(stderr, "Could not open image %s: the file could not be read\n", path);
		return r;
	}
	// The first line the reader prints while it fails is the reason, told
	// once with the path: that line is the one a caller's catch sees
	wrcatch_t why;
	wrcatch_open(&why);
	load_image_mem_lib(&r, loader ? loader : loader_for_file(path, data, size), data, size, mode);
	wrcatch_close(&why);
	// With the reader's reason after the path, as for a file that can't be
	// read: a refused picture must tell the user what is wrong in it
	if (r.dim.x == 0 && r.dim.y == 0)
		wrfprintf(stderr, "Could not open image %s: %s\n", path, why.line[0] ? reason_of_line(why.line) : undecoded_reason(data, size));
	else if (why.line[0])	// read, with the reader's word on what it could not read: said again for the caller's catch
		wrfprintf(stderr, "Image %s was read with a warning: %s\n", path, reason_of_line(why.line));
	free(data);
	return r;
}

raster_t load_image_from_http_lib(const char *url, int mode)
{
	(void) mode;
	wrfprintf(stderr, "Warning: noop_raster() being used instead of %s\n", "load_image_from_http");
	(void) url;
	raster_t r = make_raster_empty();
	r.table_index = -1;
	return r;
}

raster_t take_desktop_screenshot()
{
	return make_raster_empty();
}

void win_reorder_screenshot_pixels(raster_t *r)
{
	if (r->srgb == NULL)
		return;
	size_t n = (size_t) r->dim.x * r->dim.y;
	for (size_t i = 0; i < n; i++)
	{
		uint8 t = r->srgb[i].r;
		r->srgb[i].r = r->srgb[i].b;
		r->srgb[i].b = t;
	}
	size_t w = r->dim.x;
	srgb_t *tmp = (srgb_t *) wrmalloc(w * sizeof(srgb_t) + 1);
	for (int k = 0; k < r->dim.y / 2; k++)
	{
		srgb_t *a = &r->srgb[k * w], *b = &r->srgb[(r->dim.y - 1 - k) * w];
		memcpy(tmp, a, w * sizeof(srgb_t));
		memcpy(a, b, w * sizeof(srgb_t));
		memcpy(b, tmp, w * sizeof(srgb_t));
	}
	free(tmp);
}

static int lowest_mode_bit(int mode)
{
	for (int b = 1; b <= 16; b <<= 1)
		if (mode & b)
			return b;
	return 0;
}

mipmap_t load_mipmap_lib(image_loader_func_t loader, const char *path, int mode)
{
	mipmap_t m = {};
	raster_t r = load_image_lib(loader, path, mode);
	int pmode = lowest_mode_bit(mode);
	if (pmode && get_raster_buffer_for_mode(pmode, r))
		m = raster_to_tiled_mipmaps_fast_defaults(r, pmode);
	free_raster(&r);
	return m;
}

mipmap_t load_mipmap_from_http_lib(const char *url, int mode)
{
	(void) url;
	(void) mode;
	wrfprintf(stderr, "Warning: noop_raster() being used instead of %s\n", "load_image_from_http");
	return mipmap_t{};
}

// Tiles rows: every row of tiles is placed below the previous one by the
// tallest tile of that row, and the picture's height is the sum of those
// heights, so the size and the placement follow one rule and every copy is
// clipped to the picture. A height taken from the tallest column while rows
// were placed by their last tile let tiles of unequal heights be copied
// past the end of the picture.
raster_t load_file_tiles_to_raster(const char *dir, const char *name_format, int swap, int mode)
{
	raster_t out = make_raster_empty();
	int pmode = lowest_mode_bit(mode);
	if (pmode == 0 || dir == NULL || name_format == NULL)
		return out;
	char name[512], *path = (char *) wrmalloc(strlen(dir) + sizeof(name) + 2);

	int rows = 0, cols = 0;
	for (rows = 0; rows < 4096; rows++)
	{
		int c;
		for (c = 0; c < 4096; c++)
		{
			snprintf(name, sizeof name, name_format, swap ? c : rows, swap ? rows : c);
			if (check_file_is_readable(append_name_to_path(path, dir, name)) == 0)
				break;
		}
		if (c == 0)
			break;
		if (c > cols)
			cols = c;
	}
	if (rows == 0)
	{
		free(path);
		return out;
	}

	raster_t *tiles = (raster_t *) wrcalloc((size_t) rows * cols, sizeof(raster_t));
	int64 width = 0, height = 0;
	int32 *row_h = (int32 *) wrcalloc(rows, sizeof(int32));
	for (int y = 0; y < rows; y++)
	{
		int64 row_w = 0;
		for (int x = 0; x < cols; x++)
		{
			snprintf(name, sizeof name, name_format, swap ? x : y, swap ? y : x);
			raster_t *t = &tiles[y * cols + x];
			*t = load_image_lib(NULL, append_name_to_path(path, dir, name), pmode);
			row_w += t->dim.x;
			if (t->dim.y > row_h[y])
				row_h[y] = t->dim.y;
		}
		width = row_w > width ? row_w : width;
		height += row_h[y];
	}

	if (width > 0 && height > 0 && (size_t) width * height <= PICTURE_MAX_PIXELS)
	{
		out = make_raster(NULL, xyi(width, height), xyi(0, 0), pmode);
		size_t ps = get_raster_mode_elem_size(pmode);
		uint8 *dst = (uint8 *) get_raster_buffer_for_mode(pmode, out);
		int64 y0 = 0;
		for (int y = 0; y < rows; y++)
		{
			int64 x0 = 0;
			for (int x = 0; x < cols; x++)
			{
				raster_t *t = &tiles[y * cols + x];
				uint8 *src = (uint8 *) get_raster_buffer_for_mode(pmode, *t);
				if (src && dst)
					for (int ty = 0; ty < t->dim.y && y0 + ty < height; ty++)
					{
						int64 n = t->dim.x;
						if (x0 + n > width)
							n = width - x0;
						if (n > 0)
							memcpy(&dst[((y0 + ty) * width + x0) * ps], &src[(size_t) ty * t->dim.x * ps], n * ps);
					}
				x0 += t->dim.x;
			}
			y0 += row_h[y];
		}
	}
	else if (width > 0)
		wrfprintf(stderr, "Tiled picture of %lld x %lld pixels is too large\n", (long long) width, (long long) height);

	for (int i = 0; i < rows * cols; i++)
		free_raster(&tiles[i]);
	free(tiles);
	free(row_h);
	free(path);
	return out;
}

// Saving

static int save_buffer_to_file(const char *path, const buffer_t *b)
{
	char *tmp = NULL;
	FILE *f = save_file_open(path, "wb", &tmp);
	if (f == NULL)
		return 0;
	return save_file_close(f, path, tmp, fwrite(b->buf, 1, b->len, f) == b->len);
}

static void stb_write_to_buffer(void *ctx, void *data, int size)
{
	bufwrite((buffer_t *) ctx, data, size);
}

static void lower_extension(const char *path, char *ext, size_t n)
{
	ext[0] = 0;
	if (extract_file_extension(path, ext, n) == NULL)
		ext[0] = 0;
	for (char *p = ext; *p; p++)
		if (*p >= 'A' && *p <= 'Z')
			*p += 'a' - 'A';
}

int save_image_srgb_libstb(const char *path, int jpeg_quality, raster_t r)
{
	char ext[32];
	lower_extension(path, ext, sizeof ext);
	if (r.srgb == NULL || r.dim.x <= 0 || r.dim.y <= 0)
		return 0;
	// Encoded in memory, then written through a temporary file renamed over
	// the target: stb_image_write's own file writers truncate the old file
	// as they open it, so a save that fails midway lost it
	buffer_t b = {};
	int ret = 0;
	if (strcmp(ext, "bmp") == 0)
		ret = stbi_write_bmp_to_func(stb_write_to_buffer, &b, r.dim.x, r.dim.y, 4, r.srgb);
	else if (strcmp(ext, "png") == 0)
		ret = stbi_write_png_to_func(stb_write_to_buffer, &b, r.dim.x, r.dim.y, 4, r.srgb, 4 * r.dim.x);
	else if (strcmp(ext, "jpg") == 0 || strcmp(ext, "jpeg") == 0)
		ret = stbi_write_jpg_to_func(stb_write_to_buffer, &b, r.dim.x, r.dim.y, 4, r.srgb, jpeg_quality);
	else
		return 0;
	if (ret && b.len)
		ret = save_buffer_to_file(path, &b);
	else
		ret = 0;
	free_buf(&b);
	return ret;
}

int save_image(const char *path, int jpeg_quality, raster_t r)
{
	char ext[32];
	lower_extension(path, ext, sizeof ext);
	size_t n = (size_t) r.dim.x * r.dim.y;
	if (strstr(ext, "tif"))
	{
		frgb_t *f = r.f;
		if (f == NULL)
		{
			f = (frgb_t *) wrmalloc(n * sizeof(frgb_t) + 1);
			convert_image_to_frgb(f, r);
		}
		int ret = save_image_tiff(path, (const float *) f, r.dim, 4, 3, 32);
		if (f != r.f)
			free(f);
		return ret;
	}
	if (strcmp(ext, "png") == 0 || strcmp(ext, "jpg") == 0 || strcmp(ext, "jpeg") == 0 || strcmp(ext, "bmp") == 0)
	{
		raster_t s = r;
		if (r.srgb == NULL)
		{
			s.srgb = (srgb_t *) wrmalloc(n * sizeof(srgb_t) + 1);
			convert_image_to_srgb(s.srgb, r);
		}
		int ret = save_image_srgb_libstb(path, jpeg_quality, s);
		if (s.srgb != r.srgb)
			free(s.srgb);
		return ret;
	}
	return 0;
}

static void put_le(buffer_t *b, uint32 v, int n)
{
	uint8 d[4];
	for (int i = 0; i < n; i++)
		d[i] = v >> (i*8);
	bufwrite(b, d, n);
}

buffer_t make_raster_bmp(raster_t r)
{
	buffer_t b = {};
	int w = r.dim.x, h = r.dim.y;
	if (w <= 0 || h <= 0)
		return b;
	size_t row = (size_t) w * 3 + (w & 3), c = row * h;
	// The sizes in the header are 32-bit fields: a larger picture can't be
	// described, and its wrapped sizes would make a file no reader takes
	if (c > 0x7FFFFF00u)
	{
		wrfprintf(stderr, "A %d x %d picture is too large for a BMP file\n", w, h);
		return b;
	}
	buf_alloc_enough(&b, c + 64);
	bufwrite(&b, "BM", 2);
	put_le(&b, c + 56, 4);
	put_le(&b, 0, 4);
	put_le(&b, 54, 4);
	put_le(&b, 40, 4);
	put_le(&b, w, 4);
	put_le(&b, h, 4);
	put_le(&b, 1, 2);
	put_le(&b, 24, 2);
	put_le(&b, 0, 4);
	put_le(&b, c + 2, 4);
	put_le(&b, 2834, 4);
	put_le(&b, 2834, 4);
	put_le(&b, 0, 4);
	put_le(&b, 0, 4);
	uint8 *line = (uint8 *) wrcalloc(row, 1);
	for (int y = h - 1; y >= 0; y--)
	{
		for (int x = 0; x < w; x++)
		{
			srgb_t p = get_raster_pixel_in_srgb(r, (size_t) y * w + x);
			line[x*3] = p.b;
			line[x*3+1] = p.g;
			line[x*3+2] = p.r;
		}
		bufwrite(&b, line, row);
	}
	free(line);
	put_le(&b, 0, 2);
	return b;
}

int save_raster_bmp(const char *path, raster_t r)
{
	buffer_t b = make_raster_bmp(r);
	int ret = 0;
	if (b.len)
	{
		ret = save_buffer_to_file(path, &b);
		if (ret == 0)
			wrfprintf(stderr, "Couldn't open \"%s\" for writing in save_raster_bmp()\n", path);
	}
	free_buf(&b);
	return ret;
}
