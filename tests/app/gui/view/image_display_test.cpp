// image_display_test.cpp: the view's zoom and crop, the brightness mappings,
// the resamplers, and image_redraw of a known composite into a memory screen.
#include "../panel_fixture.h"
#include "app/gui/view/view_resample.h"
#include "app/gui/view/image_display.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/gui/view/waveform_strip.h"
#include "app/gui/key_flags.h"
#include "app/gui/view/pixel_blit.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/graphics/tools.h"
#include "app/graphics/painting.h"
#include "app/graphics/image_flags.h"
#include "support/general/threading.h"

// A document of w x h with its composite filled by value(x, y), shown in a
// dw x dh view at (120, 100) of a memory screen
struct ShownDoc {
	AppDoc d;
	PanelScreen screen;
	int flip = 0;

	ShownDoc(int w, int h, float (*value)(int x, int y), int dw, int dh) : screen(dw + 300, dh + 200)
	{
		char line[64];
		snprintf(line, sizeof line, "Dimensions %d px x %d px", w, h);
		d.run(line);
		d.run("New layer \"A\"");
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				d.px(d.img.current, x, y) = value(x, y);
		d.img.needs_processing = 1;
		d.img.gradient = 0;	// grey
		d.img.screen = screen.pixels.data();
		d.img.redraw_flag = &flip;
		d.img.screen_x = 120;
		d.img.screen_y = 100;
		d.img.display_w = dw;
		d.img.display_h = dh;
		change_zoom_mv(&d.img, 1, 1, w * .5f, h * .5f);
	}
	const uint8 *view(int x, int y) const { return screen.at(120 + x, 100 + y); }
};

TEST(ImageDisplay, ZoomGivesTheCropOfTheView)
{
	struct {
		const char *name;
		int w, h;
		float zh, zv, cx, cy;
		int x, y, cw, ch;
	} cases[] = {
		{"no zoom, centred", 100, 50, 1, 1, 50, 25, 0, 0, 100, 50},
		{"twice, centred", 100, 50, 2, 2, 50, 25, 25, 13, 50, 25},
		{"a crop of 4 becomes 10", 100, 50, 25, 1, 50, 25, 45, 0, 10, 50},
		{"narrower than 10: the whole image", 6, 50, 8, 1, 3, 25, 0, 0, 6, 50},
		{"centre beyond the right edge", 100, 50, 4, 1, 500, 25, 75, 0, 25, 50},
		{"centre below 0", 100, 50, 4, 1, -7, 25, 0, 0, 25, 50},
		{"NaN centre and zoom", 100, 50, NAN, NAN, NAN, NAN, 0, 0, 100, 50},
		{"zoom below 1", 100, 50, 0.25f, 0.5f, 50, 25, 0, 0, 100, 50},
		{"a 1-pixel image", 1, 1, 9, 9, 0, 0, 0, 0, 1, 1},
	};
	for (auto &c : cases)
	{
		AppDoc d;
		char line[64];
		snprintf(line, sizeof line, "Dimensions %d px x %d px", c.w, c.h);
		d.run(line);
		change_zoom_mv(&d.img, c.zh, c.zv, c.cx, c.cy);
		EXPECT_EQ(image_view.crop_x, c.x) << c.name;
		EXPECT_EQ(image_view.crop_y, c.y) << c.name;
		EXPECT_EQ(image_view.crop_w, c.cw) << c.name;
		EXPECT_EQ(image_view.crop_h, c.ch) << c.name;
		EXPECT_FLOAT_EQ(zoom_h, (float) c.w / c.cw) << c.name;
		EXPECT_FLOAT_EQ(zoom_center_x, image_view.crop_x + image_view.crop_w * .5f) << c.name;
	}
}

TEST(ImageDisplay, FocusedZoomKeepsTheCentre)
{
	AppDoc d;
	d.run("Dimensions 200 px x 100 px");
	change_zoom_mv(&d.img, 1, 1, 100, 50);
	change_zoom_focused(&d.img, 2, 2, zoom_center_x, zoom_center_y);
	EXPECT_EQ(image_view.crop_w, 100);
	EXPECT_EQ(image_view.crop_h, 50);
	EXPECT_FLOAT_EQ(zoom_center_x, 100);
	EXPECT_FLOAT_EQ(zoom_center_y, 50);
	// around a point off the centre, that point stays at the same fraction of the view
	change_zoom_focused(&d.img, 2, 1, 75, 50);
	EXPECT_EQ(image_view.crop_w, 50);
	EXPECT_NEAR((75.f - image_view.crop_x) / image_view.crop_w, (75.f - 50.f) / 100.f, 0.02f);
}

TEST(ImageDisplay, BrightnessMappings)
{
	struct {
		float s;
		uint8 grey, tint_r;
	} cases[] = {
		{0.f, 0, 0}, {1.f, 255, 255}, {0.5f, 128, 150}, {0.1f, 26, 30},
	};
	const uint8 tint[4] = {100, 50, 0, 0};
	for (auto &c : cases)
	{
		uint8 g[4], t[4];
		display_grey_pixel(c.s, g);
		display_tint_pixel(c.s, tint, t);
		EXPECT_EQ(g[0], c.grey) << c.s;
		EXPECT_EQ(g[3], 0) << c.s;
		EXPECT_EQ(t[0], c.tint_r) << c.s;
		EXPECT_EQ(t[2], 0) << c.s;
	}
}

TEST(ImageDisplay, GradientMappingIndexesItsFirstRow)
{
	uint8 row[4 * 4] = {0, 0, 0, 255, 10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255};
	image_state_t saved{};
	saved.pic = gradient.pic;
	saved.pic_w = gradient.pic_w;
	saved.pic_h = gradient.pic_h;
	gradient.pic = row;
	gradient.pic_w = 4;
	gradient.pic_h = 1;
	struct { float s; uint8 r; } cases[] = {{0.f, 0}, {0.3f, 10}, {0.5f, 20}, {0.99f, 30}, {1.f, 30}, {-1.f, 0}};
	for (auto &c : cases)
	{
		uint8 p[4];
		display_gradient_pixel(c.s, p);
		EXPECT_EQ(p[0], c.r) << c.s;
	}
	gradient.pic = saved.pic;
	gradient.pic_w = saved.pic_w;
	gradient.pic_h = saved.pic_h;
}

static float left_half_bright(int x, int) { return x < 2 ? 4.f : 1.f; }

TEST(ImageDisplay, RedrawShowsTheComposite)
{
	// a 4 x 2 image in an 8 x 4 view: each image pixel a 2 x 2 block by nearest sampling
	ShownDoc doc(4, 2, left_half_bright, 8, 4);
	image_redraw(&doc.d.s, 1);
	ASSERT_NE(doc.d.img.display, nullptr);
	EXPECT_EQ(doc.flip, 1);
	struct { int x, y; uint8 grey; } cases[] = {
		{0, 0, 255}, {2, 3, 255}, {7, 0, 128}, {5, 3, 128},	// sqrt(1 / 4) = 0.5
	};
	for (auto &c : cases)
		EXPECT_EQ(doc.view(c.x, c.y)[0], c.grey) << c.x << "," << c.y;
	// nothing outside the view
	EXPECT_EQ(doc.screen.at(119, 100)[0], 0);
	EXPECT_EQ(doc.screen.at(128, 100)[0], 0);
}

static float zero_but_outside(int x, int) { return x >= 10 ? 100.f : 0.f; }

TEST(ImageDisplay, ZeroCropShowsBlackWhateverLiesOutside)
{
	for (int fast : {0, 1})
	{
		ShownDoc doc(40, 4, zero_but_outside, 20, 10);
		change_zoom_mv(&doc.d.img, 4, 1, 5, 2);	// columns 0 .. 9, all zero
		ASSERT_EQ(image_view.crop_x, 0);
		ASSERT_EQ(image_view.crop_w, 10);
		image_redraw(&doc.d.s, fast);
		for (int y = 0; y < 10; y++)
			for (int x = 0; x < 20; x++)
				ASSERT_EQ(doc.view(x, y)[0], 0) << "fast " << fast << " at " << x << "," << y;
	}
}

static float one(int, int) { return 1.f; }

TEST(ImageDisplay, OnePixelImageIsShownWhole)
{
	for (int fast : {0, 1})
	{
		ShownDoc doc(1, 1, one, 5, 3);
		image_redraw(&doc.d.s, fast);
		for (int y = 0; y < 3; y++)
			for (int x = 0; x < 5; x++)
				EXPECT_EQ(doc.view(x, y)[0], 255) << "fast " << fast << " at " << x << "," << y;
	}
}

TEST(ImageDisplay, ForcedSmoothingAndSpeed)
{
	// a one-column bright line halfway: smooth sampling spreads it, nearest keeps it sharp
	struct {
		const char *name;
		int fast, force_fast, force_smooth;
		bool spread;
	} cases[] = {
		{"smooth", 0, 0, 0, true},
		{"fast", 1, 0, 0, false},
		{"forced fast", 0, 1, 0, false},
		{"forced smooth", 1, 0, 1, true},
	};
	for (auto &c : cases)
	{
		ShownDoc doc(40, 2, [](int x, int) { return x == 21 ? 1.f : 0.f; }, 10, 2);
		key.force_fast_on = c.force_fast;
		key.force_smooth_on = c.force_smooth;
		image_redraw(&doc.d.s, c.fast);
		key.force_fast_on = key.force_smooth_on = 0;
		int lit = 0;
		for (int x = 0; x < 10; x++)
			lit += doc.view(x, 0)[0] > 0;
		// nearest: columns trunc(x 39 / 10 + 0.5) skip 21; the tent over 8 columns does not
		EXPECT_EQ(lit > 0, c.spread) << c.name;
	}
}

TEST(ImageDisplay, RasterResizeKeepsRowsOfTheSameHeight)
{
	// 6 x 3 to 3 x 3: the rows line up one to one, only the columns are filtered
	uint8 src[6 * 3 * 4] = {};
	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 6; x++)
			src[(y * 6 + x) * 4] = (uint8) (y * 100);
	uint8 dst[3 * 3 * 4];
	resize_raster(src, dst, 6, 3, 3, 3);
	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 3; x++)
			EXPECT_EQ(dst[(y * 3 + x) * 4], y * 100) << x << "," << y;
	// one output row has no row step to divide by
	uint8 one_row[3 * 4];
	resize_raster(src, one_row, 6, 3, 3, 1);
	EXPECT_LE(one_row[0], 100);
}

TEST(ImageDisplay, FloatRowsResize)
{
	float r0[4] = {1, 1, 1, 1}, r1[4] = {3, 3, 3, 3};
	float *rows[2] = {r0, r1};
	float **out = resize_rows_float(rows, 4, 2, 2, 1);
	ASSERT_NE(out, nullptr);
	// a reduction normalises its weights: a uniform row stays itself
	EXPECT_NEAR(out[0][0], 1.f, 1e-5f);
	free(out[0]);
	free(out);
}

// A stroke: the redraw thread recomposites and redraws the view (with the
// overlays over it) while the main thread paints dabs and draws its frames
// over the same view, and a waveform thread regenerates the strip. The view
// is replaced and freed many times while the frame drawing and the overlays
// read it. Run under ThreadSanitizer as well.
TEST(ImageDisplay, StrokeWhileRedrawing)
{
	ShownDoc doc(64, 32, left_half_bright, 40, 20);
	image_redraw(&doc.d.s, 0);
	const int saved_tool = tools.mouse_function, saved_ax = image_view.mouse_ax, saved_ay = image_view.mouse_ay;
	tools.mouse_function = TOOL_DARK_SPRAY;	// a spray: the crosshair is drawn over the view
	image_view.mouse_ax = 130;
	image_view.mouse_ay = 110;
	key.rhythm_overlay_on = 1;
	ks_thread_t th = 0, wave = 0;
	ASSERT_EQ(ks_thread_create(&th, constant_image_redraw_thread, &doc.d.s), 1);
	int redraws = 0, dirty = 1, flip = 0;
	for (int i = 0; redraws < 300 && i < 1000000; i++)
	{
		ks_mutex_lock(&doc.d.img.flip_mutex);
		draw_screen(doc.screen.pixels.data(), &doc.d.s, &dirty, &flip);
		redraws += doc.flip;
		doc.flip = 0;
		dirty = i % 7 == 0;
		ks_mutex_unlock(&doc.d.img.flip_mutex);
		// a dab, as the paint queue puts it on the layer
		ks_mutex_lock(&doc.d.img.image_mutex);
		doc.d.px(doc.d.img.current, i % 64, i % 32) += 1.f;
		ks_mutex_unlock(&doc.d.img.image_mutex);
		image_view.mouse_ax = 121 + i % 30;
		if (i == 0 || i == 3)
			waveform_thread_start(&wave, &doc.d.s);
	}
	doc.d.img.display_stopped = 1;
	ks_thread_join_and_null(&th);
	ks_thread_join_and_null(&wave);
	doc.d.img.display_stopped = 0;
	key.rhythm_overlay_on = 0;
	tools.mouse_function = saved_tool;
	image_view.mouse_ax = saved_ax;
	image_view.mouse_ay = saved_ay;
	EXPECT_GE(redraws, 300);
	ASSERT_NE(doc.d.img.display, nullptr);
	EXPECT_GT(doc.view(1, 19)[0], 0);	// clear of the rhythm guide and the crosshair
}

// With the display installed in the seam, a new size from the command reader
// shows the whole image in the window's image area, and a redraw reaches the screen
TEST(ImageDisplay, DocumentSizesReachTheViewThroughTheSeam)
{
	PanelScreen screen(500, 500);
	const int saved_margin = MARGIN_Y;
	MARGIN_Y = 169;
	AppDoc d;
	display_seam_install();
	image_view.crop_x = image_view.crop_y = 5;
	image_view.crop_w = image_view.crop_h = 3;
	d.run("Dimensions 300 px x 200 px");
	EXPECT_EQ(image_view.crop_x, 0);
	EXPECT_EQ(image_view.crop_y, 0);
	EXPECT_EQ(image_view.crop_w, 300);
	EXPECT_EQ(image_view.crop_h, 200);
	int x, y, w, h;
	panel_image_area(MARGIN_Y, &x, &y, &w, &h);
	EXPECT_EQ(d.img.display_w, w);
	EXPECT_EQ(d.img.display_h, h);
	EXPECT_EQ(d.img.screen_y, y);
	int flip = 0;
	d.img.redraw_flag = &flip;
	d.img.screen = screen.pixels.data();
	shell_seam.image_redraw(&d.s, 0);
	EXPECT_NE(d.img.display, nullptr);
	EXPECT_EQ(flip, 1);
	MARGIN_Y = saved_margin;
}

static float ramp_to_one(int x, int y) { return x == 0 && y == 0 ? 1.f : 0.001f * (float) ((x * 7 + y * 13) % 500); }

// A stroke's frames redraw the view only where their dabs changed the
// composite, which must give the bytes a whole redraw gives: for a view wider
// and narrower than the image, grey or through a tint, the largest value
// kept (dabs under 1) or raised (a dab past it, where the view is made whole)
TEST(ImageDisplay, StrokeFramesRedrawnInPartAreTheWholeView)
{
	struct {
		const char *name;
		int w, h, dw, dh;
		float zoom;
		int tint;
		float strength;	// of the dabs: white at most 1 keeps the largest value 1
		int type;
	} cases[] = {
		{"view narrower than the image", 3000, 60, 400, 90, 1.f, 0, 0.7f, PAINT_WHITE},
		{"zoomed in", 3000, 60, 400, 90, 4.f, 0, 0.7f, PAINT_DARK},
		{"tinted", 900, 40, 700, 120, 1.f, 1, 0.5f, PAINT_WHITE},
		{"the largest value raised", 900, 40, 700, 120, 1.f, 0, 3.f, PAINT_WHITE},
		{"brightened", 900, 40, 700, 120, 2.f, 0, 0.9f, PAINT_BRIGHTEN},
	};
	for (auto &c : cases)
	{
		ShownDoc doc(c.w, c.h, ramp_to_one, c.dw, c.dh);
		image_state_t &img = doc.d.img;
		std::vector<uint8> tint;
		if (c.tint)
		{
			tint.resize((size_t) c.w * c.h * 4);
			for (size_t i = 0; i < tint.size(); i++)
				tint[i] = (uint8) (i * 31 % 251);
			img.pic = (unsigned char *) malloc(tint.size());
			memcpy(img.pic, tint.data(), tint.size());
			img.pic_w = c.w;
			img.pic_h = c.h;
		}
		change_zoom_mv(&img, c.zoom, 1, c.w * .5f, c.h * .5f);
		image_redraw(&doc.d.s, 1);
		image_flags.stroke_active = 1;
		const std::vector<uint8> first(img.display, img.display + (size_t) c.dw * c.dh * 4);
		for (int frame = 0; frame < 4; frame++)
		{
			float x = c.w * (0.3f + 0.1f * frame), y = c.h * 0.4f + frame;
			paint_point_abs(NULL, &doc.d.s, 0, 0, c.type, frame == 0, x, y, 20.f, 5.f, c.strength);
			image_redraw(&doc.d.s, 1);
		}
		image_flags.stroke_active = 0;
		const std::vector<uint8> part(img.display, img.display + (size_t) c.dw * c.dh * 4);
		EXPECT_TRUE(part != first) << c.name << ": the dabs show nowhere";
		img.needs_processing = 1;
		image_redraw(&doc.d.s, 1);
		const std::vector<uint8> whole(img.display, img.display + (size_t) c.dw * c.dh * 4);
		EXPECT_TRUE(part == whole) << c.name;
	}
}
