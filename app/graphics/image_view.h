// image_view.h: where the document image is shown in the window, as the tools
// read it: the crop of the image the view shows, the height of the waveform
// strip above the image area, and the pointer.
// The image area (image_area below) shows image columns crop_x .. crop_x + crop_w - 1 and rows crop_y .. crop_y +
// crop_h - 1 in the image's display_w x display_h window pixels. The shell
// fills these: the display through its zoom (crop_*), the preferences
// (WAVEFORM_H) and the frame loop's input (mouse_ax, mouse_ay). The tools and
// the strokes read them to turn window positions into image pixels. Each
// starts with the value of a fresh start. Main thread only.
//
//	image_area_t a = image_area(SCRN_W, SCRN_H, MARGIN_Y);
//	const image_view_t &v = image_view;
//	float column = v.crop_x + (v.crop_w - 1) * (v.mouse_ax - (float) a.x) / img->display_w;
#pragma once
#include <atomic>

// The image view and the pointer, owned here. Main thread only.
struct image_view_t {
	int crop_x, crop_y, crop_w, crop_h;	// the image columns and rows the view shows, image pixels; set by the display (change_zoom_mv, app/gui/view/image_display.h)
	int WAVEFORM_H;		// height of the waveform strip above the image, window pixels (waveform_height_set)
	int mouse_ax, mouse_ay;	// the pointer in window pixels; set by the frame loop's input step (app/gui/frame/input_bridge.h)
	// The pointer's part below a window pixel, beside mouse_ax, mouse_ay: the
	// input bridge gives whole pixels, so both stay 0
	int mouse_ax_sub, mouse_ay_sub;
};
extern image_view_t image_view;
// The width of the image area as the window last laid it out, 0 before it
// has been: a sound's loader, on its own thread, samples the columns the first
// view of its image will show at that width while it writes the image
// (app/io/file_loading.h). Set by the display (view_to_image_area).
extern std::atomic<int> view_width_hint;

// The steps between the first and the last of n pixels, at least 1: positions
// across the view (the play bar, the readout, the waveform's rows) are spread
// over crop_w - 1 or crop_h - 1 steps, and a 1-pixel image has none to divide by
inline int view_steps(int n) { return n > 2 ? n - 1 : 1; }
// The source position of output position i of n along an axis of m: i (m - 1)
// / n + 0.5, cut down to a whole pixel and kept inside (the nearest sampling
// of the view, app/gui/view/view_resample.h)
static inline int view_nearest_source(int i, int n, int m)
{
	int k = (int) ((double) i * (m - 1) / n + 0.5);
	return k < m - 1 ? k : m - 1;
}
void waveform_height_set(int h);	// WAVEFORM_H from the preferences (config_load)

// The panel's fixed room around the image area: left of it, right of it,
// and above it besides the waveform strip
enum { IMAGE_AREA_LEFT = 120, IMAGE_AREA_RIGHT = 60, IMAGE_AREA_TOP = 47 };
// Where the image is shown, in window pixels: top-left corner (x, y), size w x h
struct image_area_t { int x, y, w, h; };
// The image area of a window_w x window_h window whose panel leaves margin_y
// pixels below the image (MARGIN_Y, app/gui/control_panel.h). Its corner
// depends on WAVEFORM_H alone; w and h are 0 or less in a window smaller than
// the minimum size (app/startup.h), which callers that divide by them clamp.
inline image_area_t image_area(int window_w, int window_h, int margin_y)
{
	int y = image_view.WAVEFORM_H + IMAGE_AREA_TOP;
	return { IMAGE_AREA_LEFT, y, window_w - IMAGE_AREA_LEFT - IMAGE_AREA_RIGHT, window_h - y - margin_y };
}
