// make_jpeg_fixtures.cpp: writes the JPEG files of tests/support/picture_files/pictures/,
// which are also the JPEG seeds of the picture fuzz target. Their output is
// committed; the build compiles the tool (target make_jpeg_fixtures) and a test
// checks that the hand-made file still comes out byte for byte. To regenerate,
// from the repository root:
//
//	build/make_jpeg_fixtures tests/support/picture_files/pictures
//
//	bad_dht_counts.jpg   473 bytes, by hand: an 8 x 8 grey baseline file whose
//	                     AC Huffman table declares 330 codes, more than the 256
//	                     byte values there are. A decoder that sizes its tables
//	                     for 256 and trusts the counts writes past them.
//	rgb_420.jpg          16 x 16 colour gradient, baseline, 4:2:0 chroma (the defaults)
//	grey_progressive.jpg 24 x 10 grey ramp, progressive
//	cmyk_adobe.jpg       8 x 8 CMYK with the Adobe marker (inverted values)
// The last three are written by libjpeg, so other libjpeg versions may give
// other bytes; only the first one is checked.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>
#include <jpeglib.h>

typedef std::vector<unsigned char> bytes_t;

static void put(bytes_t &b, std::initializer_list<int> v)
{
	for (int x : v)
		b.push_back((unsigned char) x);
}

// A marker segment: FF, the marker, the big-endian length (counting itself), the body
static void segment(bytes_t &b, int marker, const bytes_t &body)
{
	size_t len = body.size() + 2;
	put(b, {0xFF, marker, (int) (len >> 8), (int) (len & 0xFF)});
	b.insert(b.end(), body.begin(), body.end());
}

static bytes_t bad_dht_counts()
{
	bytes_t f, body;
	put(f, {0xFF, 0xD8});	// SOI

	body.assign(1, 0x00);	// DQT: table 0, 8-bit, all ones
	body.insert(body.end(), 64, 1);
	segment(f, 0xDB, body);

	body.assign(17, 0);	// DHT: DC table 0, a single 1-bit code for category 0
	body[1] = 1;
	body.push_back(0x00);
	segment(f, 0xC4, body);

	// DHT: AC table 0 with 255 codes of 16 bits and 75 of 15 bits, and the 330
	// symbol bytes the counts announce
	body.assign(17, 0);
	body[0] = 0x10;
	body[15] = 75;
	body[16] = 255;
	for (int i = 0; i < 330; i++)
		body.push_back((unsigned char) i);
	segment(f, 0xC4, body);

	segment(f, 0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});	// SOF0: 8 x 8, one component, table 0
	segment(f, 0xDA, {1, 1, 0x00, 0, 63, 0});	// SOS: the component with DC 0 / AC 0
	put(f, {0x00, 0x00, 0x00, 0x00});	// entropy-coded data
	put(f, {0xFF, 0xD9});	// EOI
	return f;
}

struct picture_t
{
	const char *name;
	int w, h, components;
	J_COLOR_SPACE space;
	int progressive;
	unsigned char (*sample)(int x, int y, int c);
};

static unsigned char rgb_sample(int x, int y, int c)
{
	return c == 0 ? x * 16 : c == 1 ? y * 16 : 255 - x * 8 - y * 8;
}

static unsigned char grey_sample(int x, int y, int c)
{
	(void) y;
	(void) c;
	return x * 255 / 23;
}

// Quarters of pure ink, stored inverted as Adobe writes CMYK: red, green,
// blue and black
static unsigned char cmyk_sample(int x, int y, int c)
{
	static const unsigned char ink[4][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 255}};
	return 255 - ink[(y / 4) * 2 + x / 4][c];
}

static bytes_t compress(const picture_t &p)
{
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	c.err = jpeg_std_error(&err);	// a failure here exits the tool, which is fine
	jpeg_create_compress(&c);
	unsigned char *out = NULL;
	unsigned long size = 0;
	jpeg_mem_dest(&c, &out, &size);
	c.image_width = p.w;
	c.image_height = p.h;
	c.input_components = p.components;
	c.in_color_space = p.space;
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, 90, TRUE);
	if (p.progressive)
		jpeg_simple_progression(&c);
	jpeg_start_compress(&c, TRUE);
	std::vector<unsigned char> row(p.w * p.components);
	while (c.next_scanline < c.image_height)
	{
		for (int x = 0; x < p.w; x++)
			for (int k = 0; k < p.components; k++)
				row[x * p.components + k] = p.sample(x, c.next_scanline, k);
		JSAMPROW r = row.data();
		jpeg_write_scanlines(&c, &r, 1);
	}
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	bytes_t b(out, out + size);
	free(out);
	return b;
}

static int write_file(const std::string &path, const bytes_t &b)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL || fwrite(b.data(), 1, b.size(), f) != b.size() || fclose(f) != 0)
	{
		fprintf(stderr, "Couldn't write %s\n", path.c_str());
		return 0;
	}
	return 1;
}

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		fprintf(stderr, "usage: make_jpeg_fixtures OUTPUT_DIR\n");
		return 2;
	}
	std::string dir = argv[1];
	const picture_t pictures[] = {
		{"rgb_420.jpg", 16, 16, 3, JCS_RGB, 0, rgb_sample},
		{"grey_progressive.jpg", 24, 10, 1, JCS_GRAYSCALE, 1, grey_sample},
		{"cmyk_adobe.jpg", 8, 8, 4, JCS_CMYK, 0, cmyk_sample},
	};
	int ok = write_file(dir + "/bad_dht_counts.jpg", bad_dht_counts());
	for (const picture_t &p : pictures)
		ok &= write_file(dir + "/" + p.name, compress(p));
	return ok ? 0 : 1;
}
