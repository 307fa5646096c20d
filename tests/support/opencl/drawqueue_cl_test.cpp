// The draw queue on OpenCL against the CPU renderer, frame by frame, and the
// OpenCL mode's failure paths.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue_cl.h"
#include "support/graphics/frame_timing.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/texture_compression.h"
#include "support/graphics/data_cl.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/framebuffer_cl.h"
#include "cl_queue_fb.h"

// A frame buffer in OpenCL queue mode, 72 x 50 (not whole 16-pixel groups)
struct ClQueue : ::testing::Test
{
	framebuffer_t *mine = NULL;
	std::vector<raster_t> rasters;
	int cl_ready = 0;
	void SetUp() override
	{
		mine = open_cl_queue_fb(xyi(72, 50), &cl_ready);
		drawq_cl_dithering = 0;
	}
	void TearDown() override
	{
		drawq_cl_dithering = 1;
		for (auto &r : rasters)
			free_raster(&r);
		close_cl_queue_fb(mine);
	}

	// The compiled frame rendered by the CPU renderer's sector function, as RGBA bytes
	std::vector<srgb_t> cpu_frame()
	{
		const int side = 1 << fb->sector_size;
		std::vector<float> block((size_t) DQS_BLOCK_COUNT * 4 * side * side);
		std::vector<srgb_t> out((size_t) fb->w * fb->h);
		for (int y0 = 0; y0 < fb->h; y0 += side)
			for (int x0 = 0; x0 < fb->w; x0 += side)
			{
				int s = (y0 >> fb->sector_size) * fb->sector_w + (x0 >> fb->sector_size);
				xyi_t vis = xyi(std::min(side, fb->w - x0), std::min(side, fb->h - y0));
				if (fb->sector_pos[s] < 0)
					continue;	// black, as out already is
				dqs_render_sector(block.data(), fb->sector_size, fb->drawq_data, &fb->entry_list[fb->sector_pos[s]],
					(const uint8 *) fb->data_cl_host, fb->data_cl_size, x0, y0);
				dqs_block_to_srgb((uint32 *) &out[(size_t) y0 * fb->w + x0], block.data(), fb->w, 0, vis, fb->sector_size, 1 << (2 * fb->sector_size));
			}
		for (srgb_t &v : out)	// order 0 is a, g, b, r; the kernel's image r, g, b, a
			v = srgb_t{v.a, v.g, v.b, v.r};
		return out;
	}

	// Draws a frame, renders it both ways and ends it
	void render(const std::function<void()> &draw, std::vector<srgb_t> *cpu, std::vector<srgb_t> *gpu)
	{
		draw();
		drawq_compile_lists();
		*cpu = cpu_frame();
		gpu->assign(cpu->size(), srgb_t{1, 2, 3, 4});
		ASSERT_EQ(drawq_cl_run(), 0);
		drawq_reinit();
		ASSERT_EQ(drawq_cl_read_frame(gpu->data(), fb->w * 4, xyi(fb->w, fb->h)), 0);
	}

	raster_t *picture(int mode, int w = 9, int h = 7)
	{
		raster_t r = make_raster(NULL, xyi(w, h), xyi(0, 0), mode);
		r.table_index = -1;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				int i = y * w + x;
				float a = (x % 9 + 1) / 10.f, b = (y % 7 + 1) / 8.f, c = ((x * 3 + y * 5) % 7) / 6.f;
				if (r.f)
					r.f[i] = frgb_t{a * a, b * b, c * c, 1.f};
				if (r.srgb)
					r.srgb[i] = srgb_t{(uint8) (a * 255), (uint8) (b * 255), (uint8) (c * 255), 255};
				if (r.sq)
					r.sq[i] = (uint32) (a * 1023) | (uint32) (b * 4092) << 10 | (uint32) (c * 1023) << 22;
			}
		rasters.push_back(r);
		return &rasters.back();
	}

	// A 9 x 7 YUV 4:2:0 picture (odd size: the last chroma column and row are shared)
	raster_t *yuv_picture()
	{
		const int w = 9, h = 7, cw = w / 2, ch = h / 2;
		raster_t r = make_raster_empty();
		r.dim = xyi(w, h);
		r.buf_size = (size_t) w * h + 2 * (size_t) cw * ch;
		r.buf = (uint8 *) calloc(r.buf_size, 1);
		r.buf_fmt = BUF_FMT_YUV420_8;
		r.table_index = -1;
		for (int i = 0; i < w * h; i++)
			r.buf[i] = (uint8) (30 + i * 3);
		for (int i = 0; i < cw * ch; i++)
		{
			r.buf[w * h + i] = (uint8) (100 + i * 9);
			r.buf[w * h + cw * ch + i] = (uint8) (160 - i * 7);
		}
		rasters.push_back(r);
		return &rasters.back();
	}
};

struct diff_t { int max; double mean; };

static diff_t compare_rgb(const std::vector<srgb_t> &a, const std::vector<srgb_t> &b)
{
	diff_t d = {0, 0.};
	for (size_t i = 0; i < a.size(); i++)
	{
		const uint8 *p = &a[i].r, *q = &b[i].r;
		for (int c = 0; c < 3; c++)
		{
			int e = abs(p[c] - q[c]);
			d.max = std::max(d.max, e);
			d.mean += e;
		}
	}
	d.mean /= a.size() * 3.;
	return d;
}

TEST_F(ClQueue, KernelMatchesTheCpuRenderer)
{
	if (opencl_expected_missing())
	{
		EXPECT_FALSE(cl_ready) << "no OpenCL platform, so no context";
		EXPECT_EQ(fb->cl, nullptr);
		EXPECT_NE(drawq_cl_run(), 0) << "nothing is rendered, and the queue is left for the reset";
		return;
	}
	ASSERT_TRUE(cl_ready);
	ASSERT_EQ(drawq_cl_build(), 0) << "the kernel builds";

	const frgb_t warm = {0.8f, 0.4f, 0.1f, 1.f}, cool = {0.1f, 0.5f, 0.9f, 1.f};
	struct { const char *name; std::function<void()> draw; } scenes[] = {
		{"lines", [&] { draw_line_thin_dq(xy(3.5, 4.2), xy(66.1, 41.7), 1.3, warm, 1.); draw_line_thin_dq(xy(60, 3), xy(8, 47), 0.7, cool, 0.8); }},
		{"points", [&] { draw_point_dq(xy(20.3, 17.8), 2.5, warm, 1.); draw_point_dq(xy(50, 30), 6., cool, 0.7); }},
		{"rectangles", [&] { draw_rect_full_dq(rect(xy(5.2, 6.7), xy(60.4, 40.1)), 1., cool, 0.9); }},
		{"black rectangles", [&] { draw_rect_full_dq(rect(xy(0, 0), xy(71, 49)), 1., warm, 1.); draw_black_rect_dq(rect(xy(10.5, 8), xy(40, 30.5)), 1.5, 0.8); draw_black_rect_inverted_dq(rect(xy(30, 20), xy(65, 45)), 1., 0.5); }},
		{"fills and brackets", [&] {
			draw_rect_full_dq(rect(xy(0, 0), xy(71, 49)), 1., cool, 0.5);
			drawq_bracket_open();
			draw_rect_full_dq(rect(xy(10, 10), xy(50, 40)), 2., warm, 1.);
			drawq_bracket_close(DQB_BLEND);
			drawq_bracket_open();
			draw_point_dq(xy(36, 25), 8., warm, 1.);
			drawq_bracket_close(DQB_MUL);
		}},
		{"flat-top blit, floats", [&] { blit_scale_dq(picture(IMAGE_USE_FRGB), 2, xy(5.3, 4.9), xy(8.2, 6.1)); }},
		{"flat-top blit, square-root", [&] { blit_scale_dq(picture(IMAGE_USE_SQRGB), 2, xy(0.6, 0.6), xy(30.5, 20.2)); }},
		{"flat-top blit, sRGB", [&] { blit_scale_dq(picture(IMAGE_USE_SRGB), 2, xy(7.1, 6.3), xy(2, 3)); }},
		{"antialiased-nearest blit", [&] { blit_scale_dq(picture(IMAGE_USE_SRGB), 3, xy(6.5, 5.5), xy(4.3, 5.6)); }},
		{"flat-top blit, YUV 4:2:0", [&] { blit_scale_dq(yuv_picture(), 2, xy(6.2, 5.7), xy(3.1, 4.4)); }},
		{"triangle and tetragon", [&] {
			xy_t tri[3] = {xy(5.5, 5.2), xy(60.3, 12.7), xy(20.1, 44.6)}, quad[4] = {xy(40, 20), xy(68, 24), xy(64, 46), xy(44, 42)};
			draw_polygon_dq(tri, 3, 1., warm, 1.);
			draw_polygon_dq(quad, 4, 1.5, cool, 0.8);
			xy_t back[3] = {xy(50, 5), xy(70, 45), xy(66, 4)};	// the other turning sense: nothing
			draw_polygon_dq(back, 3, 1., warm, 1.);
		}},
		// 1.4 MB of pixels: the 1 MiB mirror and its device buffer grow mid-frame
		{"flat-top blit larger than the data buffer", [&] { blit_scale_dq(picture(IMAGE_USE_FRGB, 300, 300), 2, xy(0.2, 0.15), xy(1.5, 2.5)); }},
		{"rotated flat-top blit", [&] { blit_scale_rotated_dq(picture(IMAGE_USE_FRGB), 2, xy(4.5, 4.5), xy(20.2, 8.1), 0.4, xy(36, 25)); }},
		{"rotated antialiased-nearest blit", [&] { blit_scale_rotated_dq(picture(IMAGE_USE_SRGB), 3, xy(5., 5.), xy(18, 6), -0.3, xy(36, 25)); }},
	};
	for (auto &sc : scenes)
	{
		std::vector<srgb_t> cpu, gpu;
		render(sc.draw, &cpu, &gpu);
		diff_t d = compare_rgb(cpu, gpu);
		// The CPU renderer takes video to linear light by the square of each
		// channel, the kernel by the sRGB curve: a pixel's bytes differ by up
		// to 10, and a little more where the filter mixes neighbours
		const int yuv = strstr(sc.name, "YUV") != NULL;
		EXPECT_LE(d.max, yuv ? 16 : 1) << sc.name;
		long lit = 0;
		for (auto &p : cpu)
			lit += p.r + p.g + p.b > 0;
		EXPECT_GT(lit, 20) << sc.name << ": the scene draws something";
	}
	EXPECT_GT(fb->data_cl_size, (size_t) 1 << 20) << "the large blit grew the data buffers";
}

// The kernel reads compressed textures (format 20) itself: a blit of one
// draws what a blit of its decoded float picture draws. 21 x 13 pixels: the
// shifted odd block rows and the partial blocks at the right and bottom
TEST_F(ClQueue, CompressedTextureBlitsAsItsDecodedPicture)
{
	if (opencl_expected_missing())
		GTEST_SKIP() << "needs a device; the CPU renderer draws no compressed textures";
	ASSERT_TRUE(cl_ready);
	raster_t *src = picture(IMAGE_USE_FRGB, 21, 13);
	for (int i = 0; i < 21 * 13; i++)	// sharper detail than the smooth ramps, so indices vary
		if ((i * 7) % 5 == 0)
			src->f[i] = frgb_t{0.9f, 0.05f, 0.3f, 1.f};
	raster_t c = frgb_to_compressed_texture(*src, NULL);
	ASSERT_NE(c.buf, nullptr);
	ASSERT_EQ(c.buf_fmt, BUF_FMT_COMPRESSED);
	compression_param_t p;
	size_t data_bit = 0;
	ASSERT_TRUE(compressed_texture_read_header(c.buf, c.buf_size, c.dim, &p, &data_bit));
	ASSERT_EQ(data_bit, 64u) << "the default parameters' blocks start where the kernel reads them";
	c.table_index = -1;
	rasters.push_back(c);
	raster_t d = compressed_texture_to_frgb(c);
	ASSERT_NE(d.f, nullptr);
	for (int i = 0; i < 21 * 13; i++)
		d.f[i].a = 1.f;
	d.table_index = -1;
	rasters.push_back(d);
	raster_t *compressed = &rasters[rasters.size() - 2], *decoded = &rasters.back();

	for (xy_t scale : {xy(2.5, 2.5), xy(0.8, 1.3)})
	{
		std::vector<srgb_t> cpu, from_compressed, from_decoded;
		render([&] { blit_scale_dq(compressed, 2, scale, xy(4.3, 3.1)); }, &cpu, &from_compressed);
		render([&] { blit_scale_dq(decoded, 2, scale, xy(4.3, 3.1)); }, &cpu, &from_decoded);
		diff_t diff = compare_rgb(from_compressed, from_decoded);
		EXPECT_LE(diff.max, 1) << "scale " << scale.x;
		long lit = 0;
		for (auto &px : from_compressed)
			lit += px.r + px.g + px.b > 0;
		EXPECT_GT(lit, 100) << "the compressed texture draws";
	}
}

TEST_F(ClQueue, DitheringStaysCloseToThePlainRounding)
{
	if (opencl_expected_missing())
		GTEST_SKIP() << "no OpenCL device; the fallback is tested with the plain frame";
	ASSERT_TRUE(cl_ready);
	drawq_cl_dithering = 1;
	std::vector<srgb_t> cpu, gpu;
	// A smooth ramp: dithering shows on every level, saturation at both ends
	render([] {
		for (int i = 0; i < 8; i++)
			draw_rect_full_dq(rect(xy(i * 9, 0), xy(i * 9 + 8, 49)), 4., frgb_t{i / 7.f, i / 14.f, 0.02f * i, 1.f}, 1.);
	}, &cpu, &gpu);
	diff_t d = compare_rgb(cpu, gpu);
	EXPECT_LE(d.max, 3);
	EXPECT_LE(d.mean, 0.6);
	EXPECT_GT(d.mean, 0.) << "the noise is there";
}

// A frame whose upload fails is not rendered and leaves no queue array in
// the data table: one left there would be found by its address next frame
// and not copied again, so that frame would show the failed frame's queue
TEST_F(ClQueue, AbandonedFrameLeavesNoQueueInTheTable)
{
	if (opencl_expected_missing())
		GTEST_SKIP() << "needs a device";
	ASSERT_TRUE(cl_ready);
	std::vector<srgb_t> cpu, gpu;
	render([] { draw_point_dq(xy(20, 20), 3., frgb_t{1, 1, 1, 1}, 1.); }, &cpu, &gpu);
	EXPECT_NE(fb->cl->clctx.event, nullptr) << "the frame's kernel is pending";

	// Frame 2: the device buffer is too small for the upload, which fails
	int err = 0;
	cl_mem real = fb->cl->data_cl, tiny = clCreateBuffer(fb->cl->clctx.context, CL_MEM_READ_WRITE, 16, NULL, &err);
	ASSERT_EQ(err, 0);
	fb->cl->data_cl = tiny;
	draw_point_dq(xy(20, 40), 3., frgb_t{1, 0, 0, 1}, 1.);
	drawq_compile_lists();
	EXPECT_NE(drawq_cl_run(), 0);
	EXPECT_EQ(fb->cl->clctx.event, nullptr) << "the first frame's event was released and forgotten";
	for (int i = 0; i < fb->cl_data_table->count; i++)
	{
		const void *p = fb->cl_data_table->entry[i].host_ptr;
		EXPECT_TRUE(p != fb->drawq_data && p != fb->sector_pos && p != fb->entry_list) << "entry " << i;
	}
	drawq_reinit();
	fb->cl->data_cl = real;
	clReleaseMemObject(tiny);

	// Frame 3 shows its own queue
	render([] { draw_point_dq(xy(50, 30), 3., frgb_t{0, 1, 0, 1}, 1.); }, &cpu, &gpu);
	EXPECT_LE(compare_rgb(cpu, gpu).max, 1);
	EXPECT_EQ(gpu[40 * fb->w + 20].r, 0) << "the failed frame's point is not drawn";
	EXPECT_GT(gpu[30 * fb->w + 50].g, 200);
}

// Making the OpenCL state again (a new context) drops the old kernel and
// image and builds the kernel anew for the new context
TEST_F(ClQueue, ReinitialisingBuildsForTheNewContext)
{
	if (opencl_expected_missing())
		GTEST_SKIP() << "needs a device";
	ASSERT_TRUE(cl_ready);
	std::vector<srgb_t> cpu, gpu;
	render([] { draw_point_dq(xy(30, 20), 4., frgb_t{1, 0.5f, 0, 1}, 1.); }, &cpu, &gpu);
	ASSERT_EQ(init_fb_cl(), 0);
	EXPECT_EQ(fb->cl->build_tried, 0);
	EXPECT_EQ(fb->cl->clctx.kernel, nullptr);
	EXPECT_NE(fb->cl->data_cl, nullptr) << "the data buffer is made from the mirror";
	render([] { draw_point_dq(xy(40, 25), 4., frgb_t{0, 0.5f, 1, 1}, 1.); }, &cpu, &gpu);
	EXPECT_LE(compare_rgb(cpu, gpu).max, 1);
	EXPECT_GT(gpu[25 * fb->w + 40].b, 150);
}

// The kernel's profiling times time the frame it rendered: from its
// submitted stamp, for as long as the kernel took from being queued to its end
TEST(ClQueueTiming, RenderStampsFromTheKernelsProfilingTimes)
{
	struct { double submitted; uint64_t queued, end; double start_want, end_want; } cases[] = {
		{5., 1000, 2501000, 5., 5.0025},
		{12.25, 7000000000ull, 7016000000ull, 12.25, 12.266},
		{3., 400, 400, 3., 3.},
	};
	for (auto &c : cases)
	{
		frame_timing_t r{};
		r.t[FT_QUEUE_SUBMITTED] = c.submitted;
		drawq_cl_stamp_render(&r, c.queued, c.end);
		EXPECT_DOUBLE_EQ(r.t[FT_RENDER_START], c.start_want) << c.submitted;
		EXPECT_NEAR(r.t[FT_RENDER_END], c.end_want, 1e-12) << c.submitted;
		EXPECT_EQ(r.t[FT_QUEUE_SUBMITTED], c.submitted) << c.submitted;
	}
	drawq_cl_stamp_render(NULL, 1, 2);	// no ring: nothing
}
