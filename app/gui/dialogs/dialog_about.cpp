// dialog_about.cpp: see dialog_about.h
#include "app/gui/dialogs/dialog_about.h"
#include "app/gui/key_flags.h"
#include "app/graphics/layer_convolution.h"
#include "support/graphics/colour_spaces.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/text/format.h"
#include <cstdio>

// Draws the About window and a colour picker from layouts held as text. dialog_about sets up its
// window each frame, fills the labels on its first call through about_fill_labels, and then draws
// the stored text. Filling starts OpenCL, asks for the device's type bits and lets
// about_opencl_text turn them into a sentence. dialog_hsl_picker is independent of this and keeps
// its three knob values between calls.
const char *const about_layout_lines[] = {
	"elem 0", "type none", "label About", "pos\t0\t0;6", "dim\t8\t4;6", "off\t0;6\t1", "",
	"elem 10", "type label", "pos\t0\t-0;9", "dim\t7\t0;8", "off\t0;6\t1", "",
	"elem 20", "type label", "link_pos_id 10", "pos\t0\t-1", "dim\t6\t0;3;6", "off\t0;6\t1", "",
	"elem 30", "type label", "link_pos_id 40", "pos\t0\t-0;8;6", "dim\t4\t0;5", "off\t0;6\t1", "",
	"elem 40", "type label", "link_pos_id 20", "pos\t0\t-0;7", "dim\t4\t0;5", "off\t0;6\t1", "",
};
// Counts strings, not elements: the five elements above take 34 strings, the empty separators
// included. A const at file level is private to its file in C++ unless declared extern first, so
// the header's declarations are what let other files link to these tables.
const int about_layout_count = sizeof(about_layout_lines) / sizeof(*about_layout_lines);
// The ids the drawing code relies on, with the types they must have, in the form
// dialog_layout_check takes. An element added to the text and used by the code needs its row here.
const dialog_elem_t about_layout_elems[] = {
	{0, layout_type_none}, {ABOUT_NAME, layout_type_label}, {ABOUT_BUILD, layout_type_label},
	{ABOUT_YEARS, layout_type_label}, {ABOUT_OPENCL, layout_type_label},
};
const int about_layout_elem_count = sizeof(about_layout_elems) / sizeof(*about_layout_elems);

const char *const hsl_layout_lines[] = {
	"elem 0", "type none", "label HSL picker", "pos\t0\t0", "dim\t4\t2", "off\t0", "",
	"elem 10", "type knob", "label Hue", "knob 0 220 360 linear %.1f\xc2\xb0", "pos\t0;3\t1;3", "dim\t1", "off\t0\t1", "",
	"elem 20", "type knob", "label Saturation", "knob 0 0.19 1 linear", "link_pos_id 10", "pos\t1;4\t0", "dim\t1", "off\t0\t1", "",
	"elem 30", "type knob", "label Luminosity", "knob 0 0.4 1 linear", "link_pos_id 20", "pos\t1;4\t0", "dim\t1", "off\t0\t1", "",
};
const int hsl_layout_count = sizeof(hsl_layout_lines) / sizeof(*hsl_layout_lines);
const dialog_elem_t hsl_layout_elems[] = {
	{0, layout_type_none}, {HSL_HUE, layout_type_knob}, {HSL_SAT, layout_type_knob}, {HSL_LUM, layout_type_knob},
};
const int hsl_layout_elem_count = sizeof(hsl_layout_elems) / sizeof(*hsl_layout_elems);

// Tests the type bits in a fixed order, so a device with several bits gets the first match: GPU,
// then CPU, accelerator, custom. A type of 0 matches none and reads "a device of unknown type".
// The text is cut to size if need be, and buf is returned in each case.
const char *about_opencl_text(char *buf, size_t size, uint64_t device_type, int cpu_allowed)
{
	if (device_type & CL_DEVICE_TYPE_GPU)
		snprintf(buf, size, "%s", ABOUT_OPENCL_GPU);
	else
	{
		const char *kind = device_type & CL_DEVICE_TYPE_CPU ? "a CPU device"
			: device_type & CL_DEVICE_TYPE_ACCELERATOR ? "an accelerator device"
			: device_type & CL_DEVICE_TYPE_CUSTOM ? "a custom device" : "a device of unknown type";
		// the same choice as the transforms': a device whose type can't be
		// read is never used
		int used = cpu_allowed && device_type != 0;
		// Both formats must keep exactly one %s, for kind. A CPU device with cpu_allowed 1 gets
		// the "used" sentence, and with 0 the "only" sentence.
		snprintf(buf, size, used ? ABOUT_OPENCL_OTHER_USED : ABOUT_OPENCL_OTHER_UNUSED, kind);
	}
	return buf;
}

// Returns 0 both without a device and when the query fails, which about_opencl_text words as an
// unknown type that is not used.
uint64_t about_opencl_device_type()
{
	// clctx.device is set once, inside init_opencl, before it first returns 0;
	// OpenCL's queries may be made from any thread
	cl_device_type type = 0;
	if (clctx.device == NULL || clGetDeviceInfo(clctx.device, CL_DEVICE_TYPE, sizeof(type), &type, NULL) != CL_SUCCESS)
		return 0;
	return type;
}

// The layout must be parsed already, since the texts go into its elements. start_opencl may be
// NULL, which leaves the CPU line standing; a NULL device_type counts as type 0.
void about_fill_labels(gui_layout_t *layout, const char *build_date, const char *build_time, int (*start_opencl)(),
	uint64_t (*device_type)())
{
	char nice[40];
	gui_printf_to_label(layout, ABOUT_NAME, 0, "%s", "Miravolantex 1.11.2");
	gui_printf_to_label(layout, ABOUT_BUILD, 0, "Compiled on %s at %s", date_macro_to_nice_date(nice, build_date), build_time);
	int year = get_date_macro_year(build_date);
	// A build year of 2024 gives "Developed from 2008 to 2024"; a year before 2008 would make the
	// span run backwards, so it is left out.
	if (year < 2008)
		gui_printf_to_label(layout, ABOUT_YEARS, 0, "Developed since 2008");
	else
		gui_printf_to_label(layout, ABOUT_YEARS, 0, "Developed from 2008 to %d", year);
	// the CPU line stays while OpenCL starts, and when it cannot
	gui_printf_to_label(layout, ABOUT_OPENCL, 0, "%s", ABOUT_OPENCL_CPU);
	if (start_opencl && start_opencl() == 0)
	{
		char line[160];
		about_opencl_text(line, sizeof line, device_type ? device_type() : 0, conv_device_allow_cpu);
		gui_printf_to_label(layout, ABOUT_OPENCL, 0, "%s", line);
	}
}

void dialog_about(sound_state_t *, panel_control_t *, int *, int *dialogs_drew)
{
	static flwindow_t window;
	static gui_layout_t layout;
	static int done;
	// forced on each opening: the window comes back to its place
	dialog_frame_begin(&window, &layout, about_layout_lines, about_layout_count, "About",
		dialog_first_run(), xy(0., 0.), 1.3333333333333333, xy(0., 3.), 0.75, dialogs_drew);
	// The labels are written once per run but drawn each frame, so they have to outlast the later
	// make_gui_layout calls. done is set whatever init_opencl returned, so it is not asked again
	// from here.
	if (done == 0)
	{
		about_fill_labels(&layout, __DATE__, __TIME__, init_opencl, about_opencl_device_type);
		done = 1;
	}
	for (int id : {ABOUT_NAME, ABOUT_BUILD, ABOUT_YEARS, ABOUT_OPENCL})
		draw_label_fromlayout(&layout, id, 1);
	dialog_edit_grid(&layout);
}

const dialog_row_t about_dialog_row = {&key.about_open, NULL, dialog_about};

// Call it once a frame from the drawing thread: the window, layout and knob values are static, so
// there is one picker however many callers there are. It passes no open flag, as it is not run
// through dialogs_frame.
lrgb_t dialog_hsl_picker()
{
	static flwindow_t window;
	static gui_layout_t layout;
	static double hue = NAN, sat = NAN, lum = NAN;
	gui_layout_init_pos_scale(&layout, 0, xy(-15., 4.), 1., xy(0., 0.));
	make_gui_layout(&layout, hsl_layout_lines, hsl_layout_count, "HSL picker");
	flwindow_init_defaults(&window);
	draw_dialog_window_fromlayout(&window, NULL, NULL, &layout, 0);
	// the hue is an angle: past 360 it goes on from 0
	set_knob_circularity_fromlayout(1, &layout, HSL_HUE);
	// The knobs update the static values in place, so the colour returned below already includes
	// this frame's turn.
	ctrl_knob_fromlayout(&hue, &layout, HSL_HUE);
	ctrl_knob_fromlayout(&sat, &layout, HSL_SAT);
	ctrl_knob_fromlayout(&lum, &layout, HSL_LUM);
	return make_colour_hsl_l(1, 0, hue, sat, lum);
}
