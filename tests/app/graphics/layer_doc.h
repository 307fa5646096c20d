// layer_doc.h: the small document the layer tests work on: one layer of w x h
// on a frequency scale of the base given, made through command lines, with
// its pixels at hand, and same_bits to compare layers to the bit.
#pragma once
#include "../app_fixture.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "app/graphics/image_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/command_reader.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"

namespace {

// A document of w x h with one layer
struct Doc {
	image_state_t img{};
	sound_state_t s{};
	int redraw = 0;
	char title[2048] = "";

	Doc(int w, int h, const char *scale = "2")
	{
		document_fixture_reset(&img, &s);
		synthesis_set_live(0);
		image_flags.view_group_only = 0;
		synthesis_set_lossless(0);
		run("Clear image");
		char line[80];
		snprintf(line, sizeof line, "Dimensions %d px x %d px", w, h);
		run(line);
		snprintf(line, sizeof line, "Frequency scale %s", scale);	// a first "Dimensions" resets it
		run(line);
		run("New layer \"A\"");
	}
	~Doc() { document_fixture_free(&img, &s); }
	void run(const char *line) { run_line(line, &s, title, &redraw, NULL); }
	float **d() { return img.layers[img.current].data; }
	float *p() { return d()[0]; }
	size_t n() { return (size_t) img.w * img.h; }
	void set(std::vector<float> v) { memcpy(p(), v.data(), std::min(v.size(), n()) * sizeof(float)); }
	std::vector<float> pixels() { return std::vector<float>(p(), p() + n()); }
	// a layer of awkward but finite values, some zero, some negative
	void fill_pattern(uint32_t seed = 7)
	{
		for (size_t i = 0; i < n(); i++)
		{
			seed = seed * 1664525u + 1013904223u;
			float v = (float) (seed >> 8) / 16777216.f;
			p()[i] = i % 11 == 0 ? 0.f : i % 13 == 0 ? -v : v * v * 3.f;
		}
	}
};

bool same_bits(const std::vector<float> &a, const std::vector<float> &b)
{
	return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}
