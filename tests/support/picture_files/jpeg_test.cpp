#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <stb_image.h>
#include "support/picture_files/jpeg.h"
#include "support/picture_files/picture.h"
#include "support/fileio/open.h"
#include "support/graphics/srgb.h"

typedef std::vector<uint8> bytes_t;

static std::string fixture(const char *name)
{
	return std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/" + name;
}

static std::string tmp(const std::string &name) { return testing::TempDir() + "jpeg_" + name; }

static bytes_t load_bytes(const std::string &path)
{
	size_t size = 0;
	uint8 *d = (uint8 *) load_raw_file(path.c_str(), &size);
	bytes_t v;
	if (d)
		v.assign(d, d + size);
	free(d);
	return v;
}

static void write_bytes(const std::string &path, const bytes_t &b)
{
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	if (!b.empty())
	{
		ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
	}
	fclose(f);
}

// Loads path through the loader behind Open and Import, keeping what it printed
static raster_t load_quoting(const std::string &path, int mode, std::string *err)
{
	testing::internal::CaptureStderr();
	raster_t r = load_image_lib(NULL, path.c_str(), mode);
	*err = testing::internal::GetCapturedStderr();
	return r;
}

static void expect_refused(raster_t *r, const std::string &err, const char *message, const std::string &what)
{
	EXPECT_EQ(r->dim.x, 0) << what;
	EXPECT_EQ(r->dim.y, 0) << what;
	EXPECT_EQ(r->srgb, nullptr) << what;
	EXPECT_EQ(r->f, nullptr) << what;
	EXPECT_NE(err.find(message), std::string::npos) << what << ": " << err;
	free_raster(r);
}

static const int all_planes = IMAGE_USE_SRGB | IMAGE_USE_LRGB | IMAGE_USE_FRGB | IMAGE_USE_SQRGB;

// The packaged stb_image writes past its Huffman size table on this file;
// whatever its name, the bytes go to libjpeg, which refuses the table
TEST(JpegLoading, HuffmanCountsPastTwoFiftySixAreRefused)
{
	bytes_t bad = load_bytes(fixture("bad_dht_counts.jpg"));
	ASSERT_EQ(bad.size(), 473u);
	for (const char *name : {"bad.jpg", "bad.JPEG", "bad.png", "bad.tga", "bad"})
	{
		write_bytes(tmp(name), bad);
		std::string err;
		raster_t r = load_quoting(tmp(name), all_planes, &err);
		expect_refused(&r, err, "Could not decode JPEG picture: Bogus Huffman table definition", name);
		EXPECT_NE(err.find("Could not open image"), std::string::npos) << name;
	}

	// Every in-memory entry refuses it too, stb_image's own included
	image_loader_func_t loaders[] = {load_image_mem_builtin, load_image_mem_libstb_image,
		load_image_mem_libjpeg, load_image_mem_libjpeg_if_possible};
	for (image_loader_func_t f : loaders)
	{
		raster_t r;
		testing::internal::CaptureStderr();
		load_image_mem_lib(&r, f, bad.data(), bad.size(), IMAGE_USE_SRGB);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(r.dim.x, 0);
		EXPECT_EQ(r.srgb, nullptr);
		free_raster(&r);
	}
}

// stb_image is linked without its JPEG decoder: not even its header reader
// takes JPEG data
TEST(JpegLoading, StbImageHasNoJpegDecoder)
{
	bytes_t good = load_bytes(fixture("rgb_420.jpg"));
	int w, h, comp;
	EXPECT_EQ(stbi_info_from_memory(good.data(), good.size(), &w, &h, &comp), 0);
	raster_t r;
	load_image_mem_libstb_image(&r, good.data(), good.size(), IMAGE_USE_SRGB);
	EXPECT_EQ(r.dim.x, 0);
	free_raster(&r);
}

struct rgb_t { int r, g, b; };

// The fixtures' pictures, as tools/make_jpeg_fixtures draws them
static rgb_t rgb_420_at(int x, int y) { return {x * 16, y * 16, 255 - x * 8 - y * 8}; }
static rgb_t grey_at(int x, int y) { (void) y; int v = x * 255 / 23; return {v, v, v}; }
static rgb_t cmyk_at(int x, int y)
{
	static const rgb_t quarter[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
	return quarter[(y / 4) * 2 + x / 4];
}

TEST(JpegLoading, FixturesDecodeToTheirPictures)
{
	struct { const char *file, *as; int w, h, tol; rgb_t (*want)(int x, int y); } cases[] = {
		{"rgb_420.jpg", "rgb.jpg", 16, 16, 20, rgb_420_at},	// quarter-size chroma blurs the colours
		{"rgb_420.jpg", "rgb_named.png", 16, 16, 20, rgb_420_at},	// a JPEG named .png is still a JPEG
		{"grey_progressive.jpg", "grey.jpg", 24, 10, 4, grey_at},
		{"cmyk_adobe.jpg", "cmyk.jpg", 8, 8, 12, cmyk_at},
	};
	for (auto &c : cases)
	{
		write_bytes(tmp(c.as), load_bytes(fixture(c.file)));
		std::string err;
		raster_t r = load_quoting(tmp(c.as), IMAGE_USE_SRGB, &err);
		ASSERT_EQ(r.dim.x, c.w) << c.as << ": " << err;
		ASSERT_EQ(r.dim.y, c.h) << c.as;
		EXPECT_EQ(err, "") << c.as;
		ASSERT_NE(r.srgb, nullptr) << c.as;
		EXPECT_EQ(r.f, nullptr) << c.as;	// mode 1: the decoded bytes are the only plane
		EXPECT_EQ(r.l, nullptr) << c.as;
		for (int y = 0; y < c.h; y++)
			for (int x = 0; x < c.w; x++)
			{
				srgb_t p = r.srgb[y * c.w + x];
				rgb_t want = c.want(x, y);
				EXPECT_NEAR(p.r, want.r, c.tol) << c.as << " at " << x << "," << y;
				EXPECT_NEAR(p.g, want.g, c.tol) << c.as << " at " << x << "," << y;
				EXPECT_NEAR(p.b, want.b, c.tol) << c.as << " at " << x << "," << y;
				EXPECT_EQ(p.a, 255) << c.as;
			}
		free_raster(&r);
	}
}

// A picture written with stb_image_write comes back close, in every plane
TEST(JpegLoading, SavedJpegReadsBackInEveryPlane)
{
	raster_t src = make_raster(NULL, xyi(16, 8), xyi(0, 0), IMAGE_USE_SRGB);
	for (int i = 0; i < 16 * 8; i++)
		src.srgb[i] = i % 16 < 8 ? srgb_t{200, 40, 40, 255} : srgb_t{20, 60, 220, 255};
	ASSERT_NE(save_image(tmp("saved.jpg").c_str(), 92, src), 0);
	std::string err;
	raster_t r = load_quoting(tmp("saved.jpg"), IMAGE_USE_FRGB | IMAGE_USE_LRGB, &err);
	ASSERT_EQ(r.dim.x, 16) << err;
	ASSERT_EQ(r.dim.y, 8);
	EXPECT_EQ(r.srgb, nullptr);	// not asked for: dropped once the others are made
	ASSERT_NE(r.f, nullptr);
	ASSERT_NE(r.l, nullptr);
	struct { int x, y; srgb_t want; } probes[] = {{2, 3, src.srgb[0]}, {13, 5, src.srgb[15]}};
	for (auto &p : probes)
	{
		frgb_t f = r.f[p.y * 16 + p.x];
		EXPECT_NEAR(f.r, slrgb(p.want.r / 255.), 0.03) << p.x;
		EXPECT_NEAR(f.g, slrgb(p.want.g / 255.), 0.03) << p.x;
		EXPECT_NEAR(f.b, slrgb(p.want.b / 255.), 0.03) << p.x;
		EXPECT_EQ(f.a, 1.f);
		EXPECT_NEAR(r.l[p.y * 16 + p.x].b / 32768., f.b, 0.01) << p.x;
	}
	free_raster(&r);
	free_raster(&src);
}

// A JPEG written by libjpeg, for what the fixtures don't show: components of
// no known colour space, arithmetic coding
static bytes_t libjpeg_file(int w, int h, int components, J_COLOR_SPACE space, bool arith)
{
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	unsigned char *out = NULL;
	unsigned long size = 0;
	jpeg_mem_dest(&c, &out, &size);
	c.image_width = w;
	c.image_height = h;
	c.input_components = components;
	c.in_color_space = space;
	jpeg_set_defaults(&c);
	c.arith_code = arith;
	jpeg_start_compress(&c, TRUE);
	std::vector<unsigned char> row(w * components);
	while (c.next_scanline < c.image_height)
	{
		for (size_t i = 0; i < row.size(); i++)
			row[i] = (unsigned char) (i * 5 + c.next_scanline * 11);
		JSAMPROW r = row.data();
		jpeg_write_scanlines(&c, &r, 1);
	}
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	bytes_t b(out, out + size);
	free(out);
	return b;
}

static size_t find_marker(const bytes_t &b, uint8 marker, bool last)
{
	size_t at = 0;
	for (size_t i = 0; i + 1 < b.size(); i++)
		if (b[i] == 0xFF && b[i+1] == marker)
		{
			at = i;
			if (!last)
				break;
		}
	return at;
}

TEST(JpegLoading, DamagedFilesGiveAMessage)
{
	bytes_t rgb = load_bytes(fixture("rgb_420.jpg")), prog = load_bytes(fixture("grey_progressive.jpg"));
	ASSERT_GT(rgb.size(), 400u);
	size_t rgb_sof = find_marker(rgb, 0xC0, false);
	size_t prog_sos = find_marker(prog, 0xDA, true), prog_eoi = find_marker(prog, 0xD9, true);
	ASSERT_TRUE(rgb_sof && prog_sos && prog_eoi);

	raster_t stripes = make_raster(NULL, xyi(16, 64), xyi(0, 0), IMAGE_USE_SRGB);	// 8 rows of blocks
	for (int i = 0; i < 16 * 64; i++)
		stripes.srgb[i] = srgb_t{(uint8) (i * 7), (uint8) (i * 3), (uint8) i, 255};
	ASSERT_NE(save_image(tmp("stripes.jpg").c_str(), 95, stripes), 0);
	free_raster(&stripes);
	bytes_t tall = load_bytes(tmp("stripes.jpg"));
	ASSERT_GT(tall.size(), 1000u);
	bytes_t arith = libjpeg_file(64, 64, 3, JCS_RGB, true);

	bytes_t huge = rgb;	// SOF0 claims 60000 x 60000
	huge[rgb_sof + 5] = huge[rgb_sof + 7] = 60000 >> 8;
	huge[rgb_sof + 6] = huge[rgb_sof + 8] = 60000 & 0xFF;

	// the first scan of the progressive file (DC values, which decode the same
	// each time) repeated past the scan limit
	size_t first = find_marker(prog, 0xDA, false), next = first + 2 + (prog[first+2] << 8 | prog[first+3]);
	while (next + 1 < prog.size() && !(prog[next] == 0xFF && prog[next+1] != 0))
		next++;
	bytes_t scans(prog.begin(), prog.begin() + next);
	for (int i = 0; i < JPEG_MAX_SCANS; i++)
		scans.insert(scans.end(), prog.begin() + first, prog.begin() + next);
	scans.insert(scans.end(), prog.begin() + next, prog.end());

	struct { const char *name; bytes_t data; const char *message; } bad[] = {
		{"cut in an early row", bytes_t(tall.begin(), tall.begin() + tall.size() / 2), "Premature end of JPEG file"},
		{"cut in the headers", bytes_t(rgb.begin(), rgb.begin() + rgb_sof + 4), "Could not decode JPEG picture"},
		{"cut in the last row", bytes_t(rgb.begin(), rgb.end() - 40), "Premature end of JPEG file"},
		{"cut progressive", bytes_t(prog.begin(), prog.begin() + prog_sos + 12), "Premature end of JPEG file"},
		{"start marker only", bytes_t(rgb.begin(), rgb.begin() + 3), "Could not decode JPEG picture"},
		{"huge", huge, "60000 x 60000 pixels is too large"},
		{"scan flood", scans, "more than 500 progressive scans"},
		{"cut arithmetic", bytes_t(arith.begin(), arith.begin() + arith.size() / 2), "Premature end of JPEG file"},
		{"two components", libjpeg_file(8, 8, 2, JCS_UNKNOWN, false), "pictures of 2 colour components are not supported"},
		{"not a JPEG", bytes_t({'h', 'e', 'l', 'l', 'o'}), "Not a JPEG file"},
		{"empty", bytes_t(), "Could not decode JPEG picture: no data"},
	};
	for (auto &b : bad)
	{
		std::string path = tmp(std::string(b.name) + ".jpg");
		write_bytes(path, b.data);
		std::string err;
		raster_t r = load_quoting(path, IMAGE_USE_SRGB, &err);
		expect_refused(&r, err, b.message, b.name);
	}

	// Whole pictures load: files missing only their end marker, and the
	// arithmetic-coded one uncut
	struct { const char *name; bytes_t data; int w, h; } whole[] = {
		{"one row of blocks", bytes_t(rgb.begin(), rgb.end() - 2), 16, 16},
		{"eight rows of blocks", bytes_t(tall.begin(), tall.end() - 2), 16, 64},
		{"progressive", bytes_t(prog.begin(), prog.end() - 2), 24, 10},
		{"arithmetic, whole", arith, 64, 64},
	};
	for (auto &w : whole)
	{
		std::string path = tmp(std::string("whole ") + w.name + ".jpg");
		write_bytes(path, w.data);
		std::string err;
		raster_t r = load_quoting(path, IMAGE_USE_SRGB, &err);
		EXPECT_EQ(r.dim.x, w.w) << w.name << ": " << err;
		EXPECT_EQ(r.dim.y, w.h) << w.name;
		free_raster(&r);
	}
}

// A file whose data ends in a scan that comes after the scans of the whole
// picture (here the last scan once more, cut a few bytes in) shows the
// picture, and the line says the file ends early; it used to be refused
// ("Premature end of JPEG file") like a file cut inside its picture
TEST(JpegLoading, ACutScanAfterTheWholePictureShowsIt)
{
	bytes_t prog = load_bytes(fixture("grey_progressive.jpg"));
	size_t last = find_marker(prog, 0xDA, true), eoi = find_marker(prog, 0xD9, true);
	ASSERT_TRUE(last && eoi > last);
	bytes_t late(prog.begin(), prog.begin() + eoi);
	late.insert(late.end(), prog.begin() + last, prog.begin() + last + 14);
	write_bytes(tmp("late cut.jpg"), late);
	std::string err;
	raster_t r = load_quoting(tmp("late cut.jpg"), IMAGE_USE_SRGB, &err);
	ASSERT_EQ(r.dim.x, 24) << err;
	ASSERT_EQ(r.dim.y, 10);
	EXPECT_NE(err.find("JPEG file ends early, in a scan after those of the whole picture"), std::string::npos) << err;
	for (int y = 0; y < 10; y++)
		for (int x = 0; x < 24; x++)
			EXPECT_NEAR(r.srgb[y * 24 + x].g, grey_at(x, y).g, 4) << x << "," << y;
	free_raster(&r);
}

// Cutting a file at every length never faults: each cut either decodes or is refused
TEST(JpegLoading, EveryCutIsSafe)
{
	for (const char *name : {"rgb_420.jpg", "grey_progressive.jpg", "cmyk_adobe.jpg", "bad_dht_counts.jpg"})
	{
		bytes_t b = load_bytes(fixture(name));
		for (size_t n = 0; n <= b.size(); n++)
		{
			xyi_t dim;
			testing::internal::CaptureStderr();
			uint8 *p = load_jpeg_mem(b.data(), n, &dim);
			testing::internal::GetCapturedStderr();
			EXPECT_EQ(p != NULL, dim.x > 0) << name << " cut at " << n;
			free(p);
		}
	}
}
