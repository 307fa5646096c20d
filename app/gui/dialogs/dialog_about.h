// dialog_about.h: the About window and the HSL colour picker.
// About shows the program's name and version, when it was compiled, the span
// of years of its making and whether layer convolution runs on an OpenCL
// device, and of which kind it is; the first showing in a run starts OpenCL
// to find out. The picker is
// a tool window of three knobs (hue, saturation, luminosity) returning their
// colour, for trying colours while developing; nothing in the editor opens it.
//
//	window_register(1, (window_func_t) dialog_about, NULL, &on, 4, no_parent, s, ctrl, &screen_dirty, &dialogs_drew);
//	lrgb_t c = dialog_hsl_picker();	// once a frame, before window_manager()
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "app/gui/dialogs/dialog_look.h"
#include "support/graphics/raster.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

enum {
	ABOUT_NAME = 10,	// "Miravolantex 1.11.2"
	ABOUT_BUILD = 20,	// "Compiled on ... at ..."
	ABOUT_YEARS = 30,
	ABOUT_OPENCL = 40,
	HSL_HUE = 10, HSL_SAT = 20, HSL_LUM = 30,
};

#define ABOUT_OPENCL_CPU "\xe2\x9d\x8c OpenCL isn't detected, therefore layer convolution is done on the CPU"
#define ABOUT_OPENCL_GPU "\xe2\x9c\x94 OpenCL is detected and used for GPU-accelerated layer convolution"
// A device that isn't a GPU (%s: "a CPU device", "an accelerator device" ...),
// which layer convolution leaves unless conv_device_allow_cpu is set
#define ABOUT_OPENCL_OTHER_UNUSED "\xe2\x9c\x94 OpenCL is detected on %s only, therefore layer convolution is done on the CPU"
#define ABOUT_OPENCL_OTHER_USED "\xe2\x9c\x94 OpenCL is detected and used for layer convolution on %s"

extern const char *const about_layout_lines[];
extern const int about_layout_count;
extern const dialog_elem_t about_layout_elems[];
extern const int about_layout_elem_count;
extern const char *const hsl_layout_lines[];
extern const int hsl_layout_count;
extern const dialog_elem_t hsl_layout_elems[];
extern const int hsl_layout_elem_count;

// The About window's function
void dialog_about(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
// Its row in the dialogs' table: dialog_about, opened by key.about_open
extern const dialog_row_t about_dialog_row;
// Fills the four labels of a parsed About layout from the build's date and
// time (the compiler's "Mmm dd yyyy" and "hh:mm:ss"); start_opencl returns 0
// when OpenCL is ready (init_opencl in the program), device_type then gives
// the CL_DEVICE_TYPE bits of its device (about_opencl_device_type)
void about_fill_labels(gui_layout_t *layout, const char *build_date, const char *build_time, int (*start_opencl)(),
	uint64_t (*device_type)());
// The OpenCL line for a device of those type bits, in buf: the GPU line for a
// GPU; for another device, whether layer convolution runs on it (cpu_allowed,
// conv_device_allow_cpu in the program) and what kind of device it is
const char *about_opencl_text(char *buf, size_t size, uint64_t device_type, int cpu_allowed);
// The type bits of the device init_opencl opened; 0 when it can't be asked
uint64_t about_opencl_device_type();

// Draws the picker window and returns the colour of its knobs
lrgb_t dialog_hsl_picker();
