// Spray strokes under the mouse: the lines they record, a full queue that
// records nothing it drops, separators left alone, and a painted stroke
// replayed from the history into a fresh document rebuilding the same image.
#include "../../graphics/canvas.h"
#include <string>
#include <vector>
#include "app/gui/panel/spray_strokes.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/graphics/image_flags.h"
#include "app/io/archive.h"
#include "app/io/command_flags.h"
#include "app/io/layer_commands.h"
#include "app/io/units.h"

namespace {

const float G = PAINT_NEW_CLICK_GAIN;

TEST(Painting, SeparatorsAreNotPainted)
{
	Canvas d(20, 20);
	d.run("New separator \"S\"");
	paint_point_abs(NULL, &d.s, 0, 0, PAINT_WHITE, 1, 10.f, 10.f, 4.f, 4.f, 1.f);
	paint_point(NULL, &d.s, 0, PAINT_WHITE, 1, Canvas::wx(10), Canvas::wy(10), 4.f, 1.f);
	paint_queue_wait_idle();
	EXPECT_EQ(d.px(0, 10, 10), 0.f);
	EXPECT_EQ(d.history().find("Draw"), std::string::npos);
}

// A stroke faster than the painting: what the full queue can't take is not
// recorded either, and the replay still rebuilds the image
TEST(PaintQueue, FullQueueRecordsNothingItDrops)
{
	uint64 live;
	std::string hist;
	{
		Canvas d(1, 1);
		d.rec("Clear image");
		d.rec("Dimensions 400 px x 40 px");
		d.rec("New layer \"Fast\"");
		d.img.display_w = 399;
		d.img.display_h = 39;
		image_view.crop_w = 400;
		image_view.crop_h = 40;
		cmd_flags.time_unit = UNIT_PX;
		cmd_flags.freq_pos_unit = UNIT_PX;
		ks_mutex_lock(&d.img.image_mutex);
		paint_point(NULL, &d.s, 0, PAINT_WHITE, 1, Canvas::wx(2), Canvas::wy(20), 2.f, 0.3f);
		while (paint_queue_pending() != 0)
			usleep(1000);
		for (int f = 1; f <= 140; f++)
			paint_point(NULL, &d.s, 0, PAINT_WHITE, 0, Canvas::wx(2 + 2 * f), Canvas::wy(20 + f % 3), 2.f, 0.3f);
		ks_mutex_unlock(&d.img.image_mutex);
		paint_queue_wait_idle();
		live = d.composite_hash();
		hist = d.history();
	}
	size_t points = 0;
	for (size_t at = hist.find("T+"); at != std::string::npos; at = hist.find("T+", at + 1))
		points++;
	EXPECT_EQ(points, 1u + PAINT_QUEUE_MAX);
	Canvas d(1, 1);
	std::string path = std::string(d.dir) + "/replay.mva";
	FILE *f = fopen(path.c_str(), "wb");
	fwrite(hist.data(), 1, hist.size(), f);
	fclose(f);
	load_archive(path.c_str(), &d.s, d.title, &d.redraw);
	EXPECT_EQ(d.composite_hash(), live);
}

// A stroke with the mouse: what is recorded, and a painted stroke replayed from
// the history into a fresh document rebuilding the same image
TEST(PaintStroke, RecordedLines)
{
	Canvas d(200, 101);
	paint_point(NULL, &d.s, 0, PAINT_WHITE, 1, Canvas::wx(10), Canvas::wy(50), 4.f, 0.25f);
	paint_point(NULL, &d.s, 0, PAINT_WHITE, 0, Canvas::wx(10), Canvas::wy(50), 4.f, 0.25f);	// unmoved: no line
	paint_point(NULL, &d.s, 1, PAINT_WHITE, 0, Canvas::wx(14), Canvas::wy(50), 4.f, 0.25f);	// erase from here
	paint_queue_wait_idle();
	std::string h = d.history();
	const char *in_order[] = {
		"Draw white spray\n", "Point size 0.06 sec x 7.2 st\n", "Units sec,Hz\nPoint intensity 0.25\nHarmonics 0\nLines\n",
		"0.1     \t640     \tT+", "Draw erase spray\n", "0.14    \t640     \tT+",
	};
	size_t at = 0;
	for (const char *l : in_order)
	{
		size_t found = h.find(l, at);
		ASSERT_NE(found, std::string::npos) << "missing, in order: " << l << "\nin:\n" << h;
		at = found + strlen(l);
	}
	EXPECT_EQ(h.find("0.1     \t640", h.find("0.1     \t640") + 1), std::string::npos) << h;

	// a note name with its padding
	cmd_flags.freq_pos_unit = UNIT_NOTE;
	paint_point(NULL, &d.s, 0, PAINT_DARK, 1, Canvas::wx(20), Canvas::wy(50), 4.f, 0.25f);
	paint_queue_wait_idle();
	h = d.history();
	EXPECT_NE(h.find("Units sec,note\n"), std::string::npos) << h;
	EXPECT_NE(h.find("0.2     \tD#5+48.68\tT+"), std::string::npos) << h;
}

// With the Magnet Modifier the dab goes where the magnet found its point, not under the pointer
TEST(PaintStroke, MagnetPlacesTheDab)
{
	Canvas d(60, 40);
	cmd_flags.time_unit = UNIT_PX;
	cmd_flags.freq_pos_unit = UNIT_PX;
	tools.magnet = 1;
	tools.magnet_x = 33;
	tools.magnet_y = 12;
	paint_point(NULL, &d.s, 0, PAINT_WHITE, 1, Canvas::wx(5), Canvas::wy(30), 2.f, 1.f);
	tools.magnet = 0;
	paint_queue_wait_idle();
	EXPECT_NEAR(d.px(0, 33, 12), G, 1e-6f);
	EXPECT_EQ(d.px(0, 5, 30), 0.f);
	EXPECT_NE(d.history().find("33      \t12      \tT+"), std::string::npos) << d.history();
}

TEST(PaintStroke, ReplayedHistoryGivesTheSameComposite)
{
	struct Units { const char *name; int t, fp, fd; } unit_sets[] = {
		{ "seconds, Hz, semitones", UNIT_SEC, UNIT_HZ, UNIT_ST },
		{ "pixels", UNIT_PX, UNIT_PX, UNIT_PX },
		{ "percent, notes", UNIT_PERCENT, UNIT_NOTE, UNIT_PERCENT },
	};
	for (auto &u : unit_sets)
	{
		uint64 live;
		std::string hist;
		{
			Canvas d(1, 1);
			cmd_flags.time_unit = u.t;
			cmd_flags.freq_pos_unit = u.fp;
			cmd_flags.freq_dim_unit = u.fd;
			d.rec("Clear image");
			d.rec("Frequency range 40 Hz - 10000 Hz");
			d.rec("Time resolution 93 px/s");
			d.rec("Dimensions 300 px x 120 px");
			d.rec("New layer \"Paint\"");
			d.img.display_w = 211;	// not one image pixel per window pixel
			d.img.display_h = 97;
			image_view.crop_w = 300;
			image_view.crop_h = 120;
			layer_to_undo(&d.img);
			// a white stroke with harmonics, then a dark and a brighten one
			tools.harmonics = 1;
			tools.spray_harmonics = 5;
			image_flags.stroke_active = 1;
			for (int f = 0; f < 12; f++)
				paint_point(NULL, &d.s, 0, PAINT_WHITE, f == 0, 130.3f + 13.7f * f, 80.9f + 3.1f * f, 7.3f, 0.437f);
			tools.harmonics = 0;
			for (int f = 0; f < 8; f++)
				paint_point(NULL, &d.s, f >= 5, PAINT_DARK, f == 0, 300.f - 9.1f * f, 100.f + 5.3f * f, 3.1f, 0.61f);
			for (int f = 0; f < 8; f++)
				paint_point(NULL, &d.s, 0, PAINT_BRIGHTEN, f == 0, 160.f + 11.f * f, 120.f, 5.f, 0.8f);
			image_flags.stroke_active = 0;
			paint_queue_wait_idle();
			live = d.composite_hash();
			hist = d.history();
			EXPECT_NE(hist.find("Harmonics 5\n"), std::string::npos) << u.name;
		}
		{
			Canvas d(1, 1);
			std::string path = std::string(d.dir) + "/replay.mva";
			FILE *f = fopen(path.c_str(), "wb");
			fwrite(hist.data(), 1, hist.size(), f);
			fclose(f);
			load_archive(path.c_str(), &d.s, d.title, &d.redraw);
			ASSERT_EQ(d.img.w, 300) << u.name;
			EXPECT_EQ(d.composite_hash(), live) << u.name << ", history:\n" << hist;
		}
	}
	tools.spray_harmonics = 8;
}

}
