// layout_fuzz.cpp: libFuzzer target on the GUI layout text: any text must parse
// into a layout, or stop with a message, without reading outside its arrays
// or hanging. The input's lines are parsed as one layout (the name NULL, so the
// registry is left alone); then every element's box and link position is
// computed, as drawing a dialog does, the layout is written back to text and
// that text parsed again, the way the layout editor applies its markup box.
// On that second layout the editor's element operations run: each element is
// rounded, fitted into an area, given its label as knob data, and duplicated
// to a free ID, and an element is added at a taken ID.
// Element IDs above 65535 are left out of the input: element slots are indexed
// by ID, so "elem 1000000" is a legitimate gigabyte of slots that ASan takes
// longer to fill and free than an input may (IDs of values are kept: their
// slots are small).
// Built with -DMIRAVOLANTEX_FUZZ=ON (target fuzz_layout); run by scripts/fuzz.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"

// The lines of text, each without its newline
static std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t i = 0; i <= text.size(); i++)
		if (i == text.size() || text[i] == '\n')
		{
			std::string line = text.substr(start, i - start);
			long long id;
			if (sscanf(line.c_str(), " elem %lld", &id) != 1 || id <= 65535)
				lines.push_back(line);
			start = i + 1;
		}
	return lines;
}

static void parse_lines(gui_layout_t *layout, const std::vector<std::string> &lines)
{
	std::vector<const char *> p;
	for (const std::string &line : lines)
		p.push_back(line.c_str());
	make_gui_layout(layout, p.data(), (int) p.size(), NULL);
}

// Every element placed, as the controls of a dialog place them
static void place_all(gui_layout_t *layout)
{
	for (size_t id = 0; id < layout->elem_as; id++)
		if (check_elem_id_validity(layout, (int) id, 0))
		{
			gui_layout_elem_comp_area_os(layout, (int) id, xy(0., 0.));
			gui_layout_get_link_pos(layout, (int) id);
		}
}

// The layout editor's operations on every element
static void edit_all(gui_layout_t *layout)
{
	size_t count = layout->elem_as;
	for (size_t id = 0; id < count; id++)
		if (check_elem_id_validity(layout, (int) id, 0))
		{
			gui_round_elem_posdim(layout, (int) id, 12.);
			fit_sublayout_into_area(layout, (int) id, 1, rect(xy(0., 0.), xy(4., 3.)), xy(0.5, 0.5));
			buffer_t log = {};
			if (layout->elem[id].label)
				gui_parse_knob_data_string(layout, (int) id, layout->elem[id].label, &log);
			free_buf(&log);
			gui_layout_duplicate_elem(layout, (int) id, (int) (count + id));
		}
	int id = 0;
	const char *lines[] = {"type knob", "knob 0 1 2 log %g Hz", "link_pos_id 0.cc"};
	gui_layout_add_elem(layout, &id, lines, 3);
	place_all(layout);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	gui_layout_t layout{};
	gui_layout_init_pos_scale(&layout, 0, xy(0., 0.), 1., xy(0., 0.));
	parse_lines(&layout, split_lines(std::string((const char *) data, size)));
	place_all(&layout);

	char *text = NULL;
	size_t text_as = 0;
	sprint_gui_layout(&layout, &text, &text_as);
	gui_layout_t again{};
	if (text)
		parse_lines(&again, split_lines(text));
	place_all(&again);
	edit_all(&again);

	free(text);
	free_gui_layout(&again);
	free_gui_layout(&layout);
	return 0;
}
