// canvas.h: the small document the tool tests paint on: an image on the default
// axis with layers whose pixels the test sets, a view showing the whole image at
// one window pixel per image pixel (window x = 120 + column, y = WAVEFORM_H + 47
// + row), and the history in a fresh temporary folder.
#pragma once
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/graphics/compositing.h"
#include "app/io/history.h"
#include "app/io/units.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "support/memory/alloc.h"
#include "support/general/hashing.h"

struct Canvas {
	TempFolder folder{"paint_test"};
	HistoryIn history_file{folder};
	const char *dir = folder.dir;
	image_state_t img{};
	sound_state_t s{};
	int redraw = 0;
	char title[2048] = "";

	// w x h pixels, `layers` layers (all zero), current the top one
	Canvas(int w, int h, int layers = 1)
	{
		document_fixture_reset(&img, &s);
		for (std::atomic<int> *k : { &image_flags.stroke_active, &image_flags.paint_queue_busy, &image_flags.paint_queue_stop, &image_flags.stroke_finish_req,
			&image_flags.change_level_pending, &image_flags.change_level_value, &image_flags.redraw_req, &image_flags.shift_held, &cmd_flags.archive_loading })
			*k = 0;
		cmd_flags.time_unit = UNIT_SEC;
		cmd_flags.freq_pos_unit = UNIT_HZ;
		cmd_flags.freq_dim_unit = UNIT_ST;
		tools.harmonics = 0;
		tools.magnet = 0;
		char line[128];
		run("Clear image");
		snprintf(line, sizeof line, "Dimensions %d px x %d px", w, h);
		run(line);
		for (int i = 0; i < layers; i++)
		{
			snprintf(line, sizeof line, "New layer \"L%d\"", i);
			run(line);
		}
		img.display_w = w - 1 > 0 ? w - 1 : 1;
		img.display_h = h - 1 > 0 ? h - 1 : 1;
		image_view.crop_x = image_view.crop_y = 0;
		image_view.crop_w = w;
		image_view.crop_h = h;
		img.refresh = 0;
	}
	~Canvas()
	{
		paint_queue_wait_idle();
		document_fixture_free(&img, &s);
	}
	void run(const char *line) { run_line(line, &s, title, &redraw, NULL); }
	// records and runs, as the user interface does
	void rec(const char *line) { print_cmd_and_run(HISTORY_TIME_LINE, 1, &s, &redraw, "%s", line); }
	float &px(int layer, int x, int y) { return img.layers[layer].data[y][x]; }
	void fill(int layer, float v)
	{
		for (int y = 0; y < img.h; y++)
			for (int x = 0; x < img.w; x++)
				px(layer, x, y) = v;
	}
	void give_orig(int layer, float v)
	{
		layer_t *l = &img.layers[layer];
		l->orig = (float **) calloc_2d_contig(img.h, img.w, sizeof(float));
		l->orig_w = img.w;
		l->orig_h = img.h;
		for (int y = 0; y < img.h; y++)
			for (int x = 0; x < img.w; x++)
				l->orig[y][x] = v;
	}
	// synthesis blocks, all done
	void give_blocks(int count)
	{
		s.block_count = count;
		s.block_status = (std::atomic<uint8_t> *) calloc(count, sizeof(std::atomic<uint8_t>));
		for (int i = 0; i < count; i++)
			s.block_status[i] = 2;
	}
	uint64 composite_hash()
	{
		process_layers(&s);
		join_live_volume_thread(&s);
		return get_buffer_hash(img.composite[0], sizeof(float) * img.w * img.h);
	}
	std::string history()
	{
		if (::history.cmd_out_file)
			fflush(::history.cmd_out_file);
		return read_text_file(::history.history_path);
	}
	// window position of an image point
	static float wx(float x) { return 120.f + x; }
	static float wy(float y) { return (float) (image_view.WAVEFORM_H + 47) + y; }
};
