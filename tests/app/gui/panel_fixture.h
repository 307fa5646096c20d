// panel_fixture.h: a resource folder of small panel pictures written for the
// test, the panel built from it, and a memory screen buffer to draw it into.
// Each picture has its own colour per frame, so a test can tell which picture
// and which frame landed on a pixel:
//
//	PanelFolder gfx;			// gfx/*.png in a temporary folder, entered
//	PanelScreen screen(1000, 800);		// SCRN_W x SCRN_H, sfb0 = its pixels
//	gfx.build(); after_res_change(ctrl, text, &snd);
#pragma once
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/graphics/window_screen.h"
#include "support/picture_files/picture.h"
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Frame sizes of the test pictures: different per picture, so a size mix-up shows
enum { KNOB_W = 40, KNOB_H = 44, KNOB_FRAMES = 193, BASE_W = 48, BASE_H = 50, MED = 30, BIG = 60, SMALL = 20, ICON = 12, CORNER = 16 };

// Colour of frame f of a picture numbered p: distinct bytes, never 255, so that
// multiplied sprites change the screen
static inline srgb_t frame_colour(int p, int f) { return {(uint8) (10 + p * 9), (uint8) (60 + f % 190), (uint8) (200 - p), 255}; }

// A w x (h * frames) RGBA picture, frame f filled by colour(f, x, y)
static inline void write_frames(const std::string &path, int w, int h, int frames, std::function<srgb_t(int f, int x, int y)> colour)
{
	srgb_t *px = (srgb_t *) calloc((size_t) w * h * frames, sizeof(srgb_t));
	for (int f = 0; f < frames; f++)
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				px[((size_t) f * h + y) * w + x] = colour(f, x, y);
	raster_t r = make_raster(px, xyi(w, h * frames), xyi(0, 0), IMAGE_USE_SRGB);
	ASSERT_NE(save_image(path.c_str(), 0, r), 0) << path;
	free_raster(&r);
}

// A grey icon: full ink in its top-left quarter, none elsewhere
static inline void write_icon(const std::string &path, int w, int h)
{
	write_frames(path, w, h, 1, [&](int, int x, int y) -> srgb_t {
		uint8 g = (x < w / 2 && y < h / 2) ? 0 : 255;
		return {g, g, g, 255};
	});
}

// The folders of the picture sets. A death test's child ends through exit()
// with a copy of this record: only the process that made the folders removes
// them, or the tests after the death test would find them gone.
struct PanelPictureFolders {
	pid_t owner = getpid();
	std::map<std::pair<int, int>, std::unique_ptr<TempFolder>> made;
	~PanelPictureFolders()
	{
		if (getpid() != owner)
			for (auto &m : made)
				(void) m.second.release();
	}
};

// The folder of one set of pictures, written on first use and kept for the
// test program (each set is written once, as the knob animation is large)
static inline const TempFolder &panel_pictures(int all_pictures, int knob_anim_rows)
{
	static PanelPictureFolders folders;
	auto &folder = folders.made[{all_pictures, knob_anim_rows}];
	if (folder)
		return *folder;
	folder = std::make_unique<TempFolder>("panel_test");
	std::string gfx = folder->path("gfx");
	mkdir(gfx.c_str(), 0755);
	if (all_pictures)
	{
		auto solid = [](int p) { return [p](int f, int, int) { return frame_colour(p, f); }; };
		write_frames(gfx + "/knob.png", BASE_W, BASE_H, 1, solid(0));
		write_frames(gfx + "/knob_anim.png", KNOB_W, knob_anim_rows, 1, [](int, int, int y) { return frame_colour(1, y / KNOB_H); });
		write_frames(gfx + "/button_med.png", MED, MED, 4, solid(2));
		write_frames(gfx + "/button_big.png", BIG, BIG, 4, solid(3));
		write_frames(gfx + "/button_small.png", SMALL, SMALL, 4, solid(4));
		write_frames(gfx + "/corner.png", CORNER, CORNER, 3, solid(5));
		for (const char *icon : {"open", "save", "quit", "play", "pause", "mouse", "move", "spray_black",
			"spray_white", "flashlight", "roadroller", "rectool", "harmonics", "magnet"})
			write_icon(gfx + "/" + icon + ".png", ICON, ICON);
	}
	return *folder;
}

// The working folder is a folder of panel pictures for the life of the record
struct PanelFolder {
	std::string start_dir = fixture_start_dir;

	// all_pictures 0: an empty gfx folder, every picture missing
	explicit PanelFolder(int all_pictures = 1, int knob_anim_rows = KNOB_H * KNOB_FRAMES)
	{
		EXPECT_EQ(chdir(panel_pictures(all_pictures, knob_anim_rows).dir), 0);
	}
	~PanelFolder() { EXPECT_EQ(chdir(start_dir.c_str()), 0); }
};

// A memory screen buffer made the window, and a grey palette picture
struct PanelScreen {
	std::vector<uint8> pixels;
	int saved_w = SCRN_W, saved_h = SCRN_H;
	uint8 *saved_fb = sfb0;
	uint8 pal[16] = {0, 0, 0, 255, 90, 90, 90, 255, 150, 150, 150, 255, 30, 30, 30, 255};
	image_state_t saved_palette_copy{};

	PanelScreen(int w, int h) : pixels((size_t) w * h * 4, 0)
	{
		SCRN_W = w;
		SCRN_H = h;
		sfb0 = pixels.data();
		saved_palette_copy.pic = palette.pic;
		saved_palette_copy.pic_w = palette.pic_w;
		saved_palette_copy.pic_h = palette.pic_h;
		palette.pic = pal;
		palette.pic_w = 4;
		palette.pic_h = 1;
	}
	~PanelScreen()
	{
		SCRN_W = saved_w;
		SCRN_H = saved_h;
		sfb0 = saved_fb;
		palette.pic = saved_palette_copy.pic;
		palette.pic_w = saved_palette_copy.pic_w;
		palette.pic_h = saved_palette_copy.pic_h;
	}
	const uint8 *at(int x, int y) const { return &pixels[((size_t) y * SCRN_W + x) * 4]; }
	srgb_t rgb(int x, int y) const { const uint8 *p = at(x, y); return {p[0], p[1], p[2], p[3]}; }
};

static inline bool same_rgb(srgb_t a, srgb_t b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
static inline std::string show(srgb_t c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }
