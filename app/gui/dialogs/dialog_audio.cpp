// dialog_audio.cpp: see dialog_audio.h
#include "app/gui/dialogs/dialog_audio.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_state.h"
#include "app/sound/audio_device.h"
#include "app/sound/limiter.h"
#include "app/sound/playback.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "support/fileio/prefs.h"
#include "support/general/wrappers.h"
#include "support/graphics/blending.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/interpreter/expression.h"
#include "support/math/dsp.h"
#include "support/vector_type/insert_rect.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Draws two windows, one for the volume limiter and one for the audio output, and stores their
// settings as preferences. In the limiter window a changed control is handed at once to the
// limiter, which is then read back for the stored value and the curve. In the output window the
// driver menu, the device menu and Apply lead to audio_output_reopen, which closes the output,
// sets the new format, opens the device through audio_try_open and, if that fails, tries the
// driver, device and format it noted at its start. SOUND_SAMPLERATE and SOUND_BUFFERLEN are the
// shared state: they are set before an opening and read again after it.
limiter_dialog_t limiter_dialog = {};
audio_output_dialog_t audio_output_dialog = {};

static const char *const KEY_LIMITER = "Audio output:Volume limiter";
static const char *const KEY_THRESHOLD = "Audio output:Volume limiter:Threshold";
static const char *const KEY_SUSTAIN = "Audio output:Volume limiter:Sustain duration";
static const char *const KEY_RELEASE = "Audio output:Volume limiter:Release duration";
static const char *const KEY_DRIVER = "Audio output:Preferred driver";
// Besides being stored, this preference is how audio_try_open tells the shared opening which
// device to use. An empty value stands for the default device.
static const char *const KEY_DEVICE = "Audio output:Preferred device";
static const char *const KEY_BUFFER = "Audio output:Buffer length";
static const char *const KEY_RATE = "Audio output:Sample rate";

// Elements are separated by an empty string and "link_pos_id" refers to an element by its number,
// so renumbering one means changing its links and the ID constants the drawing code passes.
const char *const limiter_layout_lines[] = {
	"elem 0", "type none", "label Volume limiter", "pos\t-1\t1", "dim\t10\t6", "off\t0\t1", "",
	"elem 10", "type checkbox", "label Volume limiter", "pos\t0\t0", "dim\t7\t1", "off\t0\t1", "",
	"elem 20", "type knob", "label Volume threshold", "knob -30 -6 12 linear", "knob_unit dB", "link_pos_id 10", "pos\t0\t-4;2", "dim\t2;10", "off\t0", "",
	"elem 30", "type knob", "label Sustain duration", "knob 0.1 2.3 10 log", "knob_unit sec", "link_pos_id 20", "pos\t3;8\t0", "dim\t2", "off\t0", "",
	"elem 40", "type knob", "label Release duration", "knob 0.1 2.3 10 log", "knob_unit sec", "link_pos_id 30", "pos\t2;4\t0", "dim\t2", "off\t0", "",
	"elem 50", "type rect", "link_pos_id 30", "pos\t0\t2;2", "dim\t4;4\t0;11", "off\t0",
};
// Counts strings, not elements: one element takes several lines, and adding a line changes this
// count by itself.
const int limiter_layout_count = sizeof(limiter_layout_lines) / sizeof(*limiter_layout_lines);
// Lists the same elements as the text above, in the same order and with the same types: 0, 10, 20,
// 30, 40 and 50. An element added to one has to be added to the other.
const dialog_elem_t limiter_layout_elems[] = {
	{0, layout_type_none}, {LIMITER_ON_CHECK, layout_type_checkbox}, {LIMITER_THRESHOLD_KNOB, layout_type_knob},
	{LIMITER_SUSTAIN_KNOB, layout_type_knob}, {LIMITER_RELEASE_KNOB, layout_type_knob}, {LIMITER_CURVE_BOX, layout_type_rect},
};
const int limiter_layout_elem_count = sizeof(limiter_layout_elems) / sizeof(*limiter_layout_elems);

const char *const audio_layout_lines[] = {
	"elem 0", "type none", "label Audio driver & output", "pos\t-0;6\t1", "dim\t12\t5;11", "off\t0\t1", "",
	"elem 10", "type selmenu", "pos\t0\t-0;8", "dim\t4;6\t1", "off\t0\t1", "",
	"elem 11", "type label", "label Audio driver", "link_pos_id 10", "pos\t0;1\t0;1", "dim\t1;11\t0;4", "off\t0", "",
	"elem 20", "type selmenu", "link_pos_id 10", "pos\t5\t0", "dim\t6\t1", "off\t0\t1", "",
	"elem 21", "type label", "label Output device", "link_pos_id 20", "pos\t0;1\t0;1", "dim\t1;11\t0;4", "off\t0", "",
	"elem 30", "type none", "pos\t7;3\t-2", "dim\t3;9\t1;5", "off\t0\t1", "",
	"elem 40", "type none", "pos\t0;1\t-2;5", "dim\t8;11\t2", "off\t0\t1", "",
	"elem 41", "type label", "label Set audio parameters", "link_pos_id 40", "pos\t0\t0;1", "dim\t2;11\t0;4", "off\t0", "",
	"elem 42", "type textedit", "pos\t0\t0", "dim\t0", "off\t0\t1", "",
	"elem 43", "type textedit", "pos\t0\t0", "dim\t0", "off\t0\t1", "",
	"elem 50", "type button", "label Apply parameters", "link_pos_id 40", "pos\t7;11\t-1;6;6", "dim\t3\t0;8;6", "off\t0\t0;6",
};
const int audio_layout_count = sizeof(audio_layout_lines) / sizeof(*audio_layout_lines);
// Pairs with the eleven "elem" blocks above, in their order; the type given here has to agree with
// the "type" line there.
const dialog_elem_t audio_layout_elems[] = {
	{0, layout_type_none}, {AUDIO_DRIVER_MENU, layout_type_selmenu}, {AUDIO_DRIVER_LABEL, layout_type_label},
	{AUDIO_DEVICE_MENU, layout_type_selmenu}, {AUDIO_DEVICE_LABEL, layout_type_label}, {AUDIO_LOG_BOX, layout_type_none},
	{AUDIO_PARAMS_BOX, layout_type_none}, {AUDIO_PARAMS_LABEL, layout_type_label}, {AUDIO_RATE_EDIT, layout_type_textedit},
	{AUDIO_BUFFER_EDIT, layout_type_textedit}, {AUDIO_APPLY, layout_type_button},
};
const int audio_layout_elem_count = sizeof(audio_layout_elems) / sizeof(*audio_layout_elems);

//==== Volume limiter ====

int limiter_curve_points(double start, xy_t *pts, int max)
{
	// Written as a negated comparison so that NaN is refused too. The array must have room for the
	// 34 points written below: the origin and 33 along the rise.
	if (!(start < 1.000000001) || max < LIMITER_CURVE_POINTS)
		return 0;
	// A negative start would put points left of the unit square, so the rise begins at the left
	// edge instead.
	if (start < 0.)
		start = 0.;
	int n = 0;
	// Together with the first point of the rise, at (start, 0), this gives the flat part of the
	// curve. With a start of 0 the two points coincide.
	pts[n++] = xy(0., 0.);
	// a start within the tolerance of 1 is a release of no width: a vertical step at the right
	double span = 1. - start;
	for (int i = 0; i <= 32; i++)
	{
		double x = start + span * i / 32.;
		// Half a cosine wave from 0 to 1. With start 0.5, i = 16 gives x = 0.75 and y = 0.5 - 0.5
		// * cos(pi / 2) = 0.5. With no span the division is skipped: the first point stays at 0
		// and the others are at 1, which draws the vertical step.
		double y = span > 0. ? 0.5 - 0.5 * cos(M_PI * (x - start) / span) : (i ? 1. : 0.);
		pts[n++] = xy(x, y);
	}
	return n;
}

void draw_limiter_curve(double start, rect_t box)
{
	xy_t pts[LIMITER_CURVE_POINTS];
	// A refused start gives 0 points, and the loop below then draws nothing.
	int n = limiter_curve_points(start, pts, LIMITER_CURVE_POINTS);
	xy_t prev = xy(0., 0.);
	for (int i = 0; i < n; i++)
	{
		// Maps the unit square onto the box, with y = 0 at p0.y and y = 1 at p1.y, before the
		// conversion to screen coordinates.
		xy_t w = xy(box.p0.x + pts[i].x * (box.p1.x - box.p0.x), box.p0.y + pts[i].y * (box.p1.y - box.p0.y));
		xy_t p = to_screen_coord_xy(w, zc);
		// The first point has no predecessor; it just sets prev for the segment that follows.
		if (i)
			draw_line_thin(prev, p, drawing_thickness, gui_col_def, blend_add, 0.5);
		prev = p;
	}
}

void dialog_limiter(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew)
{
	(void) ctrl;
	(void) screen_dirty;
	limiter_dialog_t *d = &limiter_dialog;
	gui_layout_t *l = &d->layout;
	dialog_frame_begin(&d->window, l, limiter_layout_lines, limiter_layout_count, "Volume limiter", 0,
		xy(0., 0.), 2. / 3., xy(-3., 2.), 0.5, dialogs_drew);

	// only this thread writes the settings, so reading them here needs no lock
	const limiter_state_t *lim = &out_limiter;
	// Working copies for the controls to edit. limiter_set_settings takes the four values
	// together, so a change to one is sent along with the current state of the others.
	int on = lim->on;
	double thr = lim->threshold_db, sustain = lim->sustain, release = lim->release;
	if (ctrl_checkbox_fromlayout(&on, l, LIMITER_ON_CHECK))
	{
		limiter_set_settings(s, on, thr, sustain, release);
		pref_set_onoff(&pref_def, KEY_LIMITER, on);
	}
	// Each v points at a local copy above, so when the loop passes thr, sustain and release on,
	// the knob just moved is already in them.
	struct { int id; double *v; const char *key, *unit; } knobs[] = {
		{LIMITER_THRESHOLD_KNOB, &thr, KEY_THRESHOLD, " dB"},
		{LIMITER_SUSTAIN_KNOB, &sustain, KEY_SUSTAIN, " sec"},
		{LIMITER_RELEASE_KNOB, &release, KEY_RELEASE, " sec"},
	};
	for (auto &k : knobs)
	{
		// 0 means no change. Any other result is applied at once, so the limiter follows the knob
		// during a drag, while the preference waits for a result of 1.
		int r = ctrl_knob_fromlayout(k.v, l, k.id);
		if (r == 0)
			continue;
		limiter_set_settings(s, on, thr, sustain, release);
		// a drag is stored once, when it ends
		if (r == 1)
		{
			// Read back from the limiter rather than from the knob's copy, so the preference holds
			// the value in force after limiter_set_settings.
			double stored = k.id == LIMITER_THRESHOLD_KNOB ? lim->threshold_db : k.id == LIMITER_SUSTAIN_KNOB ? lim->sustain : lim->release;
			pref_set_double(&pref_def, k.key, k.unit, stored);
		}
	}
	// Taken from the limiter after the knobs have run, so the curve shows a change in the same
	// frame. The rise starts at the sustain's share of the total: 2.3 sec of each gives 0.5. A
	// total of 0 would divide by zero, so it uses 1, the vertical step.
	double total = lim->sustain + lim->release;
	draw_limiter_curve(total > 0. ? lim->sustain / total : 1., gui_layout_elem_comp_area_os(l, LIMITER_CURVE_BOX, xy(0., 0.)));
	dialog_edit_grid(l);
}

const dialog_row_t limiter_dialog_row = {&key.limiter_open, NULL, dialog_limiter};

//==== Audio output ====

int audio_typed_value(const char *text, double lo, double hi, int *out)
{
	double v = ksip_expression_interp_double(text ? text : "", NULL);
	// Text that evaluates to NaN or infinity leaves *out alone, so the caller keeps its last good
	// value.
	if (!std::isfinite(v))
		return 0;
	// Rounds to a whole number first: 44100.4 becomes 44100. The limits are then applied while the
	// value is still a double, because converting a double outside int's range is undefined; lo
	// and hi must themselves fit an int.
	v = nearbyint(v);
	*out = (int) (v < lo ? lo : v > hi ? hi : v);
	return 1;
}

// Appends a paragraph to the log, a blank line after what precedes; the
// program's log and the console get it too
static void log_paragraph(audio_output_dialog_t *d, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void log_paragraph(audio_output_dialog_t *d, const char *fmt, ...)
{
	// vsnprintf cuts a longer paragraph at 1023 characters, which can happen with long device
	// names or SDL errors.
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof text, fmt, ap);
	va_end(ap);
	// The paragraphs passed in end with their own newline, so one more in front of the next makes
	// the blank line. An empty log gets none.
	bufprintf(&d->log, "%s%s", d->log.len ? "\n" : "", text);
	wrfprintf(stderr, "%s", text);
}

void audio_output_log_format(audio_output_dialog_t *d)
{
	// A device running at 48000 Hz by itself while the program runs at 44100 Hz gets this note,
	// with 48000 as the suggested rate.
	if (d->native_rate != d->granted_rate)
		log_paragraph(d, "The internal sample rate of %d Hz is converted to %d Hz. If you don't want such resampling try changing the requested sample rate to %d Hz.\n",
			d->granted_rate, d->native_rate, d->native_rate);
	if (d->granted_buffer != d->req_buffer)
		log_paragraph(d, "The audio buffer size is %d samples instead of the requested %d samples.\n", d->granted_buffer, d->req_buffer);
	// start_rate is noted the first time the window is drawn and kept, so going back to that rate
	// drops this advice.
	if (d->granted_rate != d->start_rate)
		log_paragraph(d, "You should probably relaunch Miravolantex after changing the sample rate.\n");
}

// The name of device i of the running driver, NULL for SDL's default (a name SDL doesn't give)
static const char *device_name(int i)
{
	int count = SDL_GetNumAudioDevices(0);
	// SDL can answer -1 when it can't list the devices; every index is then refused here.
	if (i < 0 || i >= count)
		return NULL;
	// SDL owns this string and later audio calls can invalidate it, so callers that restart or
	// reopen the audio copy it first.
	return SDL_GetAudioDeviceName(i, 0);
}

static void copy_name(char *dst, size_t size, const char *src)
{
	// A NULL name becomes "", which the opening code reads as "use the default". Longer names are
	// cut to fit. src must not overlap dst.
	snprintf(dst, size, "%s", src ? src : "");
}

// Starts driver and opens device at SOUND_SAMPLERATE and SOUND_BUFFERLEN:
// first allowing any change, to learn what the device runs at by itself, then
// as the program's output through the shared opening. 1 when open (paused).
static int audio_try_open(audio_output_dialog_t *d, sound_state_t *s, const char *driver, const char *device)
{
	close_sdl_audio(s);
	const char *name = driver && driver[0] ? driver : NULL;	// NULL: SDL's own choice
	if (SDL_AudioInit(name) != 0)
	{
		log_paragraph(d, "The audio driver \"%s\" did not start: %s\n", name ? name : "(SDL's choice)", SDL_GetError());
		return 0;
	}
	// the device by its name, or the first whose name holds the text; the
	// default one when no name does or the driver lists none (-1)
	const char *names[AUDIO_MAX_DEVICES];
	int count = SDL_GetNumAudioDevices(0);
	// Bounds the count to the names array and turns SDL's -1 into an empty list.
	count = count < 0 ? 0 : count > AUDIO_MAX_DEVICES ? AUDIO_MAX_DEVICES : count;
	for (int i = 0; i < count; i++)
		names[i] = SDL_GetAudioDeviceName(i, 0);
	int found = device && device[0] ? audio_name_match(names, count, device) : -1;
	char dev_buf[256];
	// Copied because the name is still needed after the device calls below, which can invalidate
	// SDL's own string.
	copy_name(dev_buf, sizeof dev_buf, found >= 0 ? names[found] : NULL);
	const char *dev = dev_buf[0] ? dev_buf : NULL;
	SDL_AudioSpec want, native;
	SDL_zero(want);
	SDL_zero(native);
	want.freq = SOUND_SAMPLERATE;
	want.format = AUDIO_F32LSB;
	want.channels = 2;
	// The field has 16 bits, so SOUND_BUFFERLEN must not exceed 65535 here or the cast would wrap
	// it.
	want.samples = (Uint16) SOUND_BUFFERLEN;
	// With any change allowed, SDL reports the format the device really gets instead of converting
	// behind the scenes. A strict opening would just echo the wanted rate, and the log could not
	// tell that resampling takes place.
	SDL_AudioDeviceID probe = SDL_OpenAudioDevice(dev, 0, &want, &native, SDL_AUDIO_ALLOW_ANY_CHANGE);
	if (probe == 0)
	{
		log_paragraph(d, "The output device \"%s\" could not be opened: %s\n", dev ? dev : "default", SDL_GetError());
		return 0;
	}
	// The probe has served its purpose once native is filled. It is closed before the real opening
	// because some drivers don't let a device be opened twice.
	SDL_CloseAudioDevice(probe);
	d->native_rate = native.freq;
	d->native_buffer = native.samples;

	// the shared opening finds the device by the preference: it names this
	// device for the attempt and goes back if the attempt fails
	char old_pref[256];
	// A copy, since the preference itself may be replaced just below and the old text is needed to
	// go back.
	copy_name(old_pref, sizeof old_pref, pref_get_string(&pref_def, KEY_DEVICE, ""));
	int pref_changed = strcmp(old_pref, dev ? dev : "") != 0;
	if (pref_changed)
		pref_set_string(&pref_def, KEY_DEVICE, dev ? dev : "");
	// A list of just the driver started above keeps the shared opening from moving on to another
	// one.
	const char *order[1] = {SDL_GetCurrentAudioDriver()};
	if (audio_open_output(s, order, 1))
	{
		// On success the device preference stays as set above, and d->device records the name
		// actually used, "" for the default.
		copy_name(d->device, sizeof d->device, dev);
		return 1;
	}
	log_paragraph(d, "The output device \"%s\" could not be opened at %d Hz: %s\n", dev ? dev : "default", SOUND_SAMPLERATE, SDL_GetError());
	if (pref_changed)
		pref_set_string(&pref_def, KEY_DEVICE, old_pref);
	return 0;
}

static int document_open(const sound_state_t *s)
{
	return s && s->img && s->img->w > 0 && s->img->h > 0;
}

int audio_output_reopen(audio_output_dialog_t *d, sound_state_t *s, const char *driver, const char *device, int rate, int buffer)
{
	if (s == NULL)
		return 0;
	char prev_driver[64], prev_device[256], new_driver[64], new_device[256];
	// Empty when no driver is running; audio_try_open then leaves the choice to SDL.
	copy_name(prev_driver, sizeof prev_driver, SDL_GetCurrentAudioDriver());
	copy_name(prev_device, sizeof prev_device, pref_get_string(&pref_def, KEY_DEVICE, ""));
	// the names may point into SDL's lists, which the restart below replaces
	copy_name(new_driver, sizeof new_driver, driver ? driver : prev_driver);
	copy_name(new_device, sizeof new_device, device);
	// Noted before audio_format_set replaces them; the way back and the check for a changed rate
	// both depend on these.
	int prev_rate = SOUND_SAMPLERATE, prev_buffer = SOUND_BUFFERLEN;
	clear_buf(&d->log);

	close_sdl_audio(s);
	audio_format_set(rate, buffer);
	// Read back after audio_format_set and before the opening, which may change SOUND_BUFFERLEN.
	// This is the requested size that the log compares with the granted one.
	int req_buffer = SOUND_BUFFERLEN;
	if (audio_try_open(d, s, new_driver, new_device) == 0)
	{
		// back to what ran, so the program keeps a sound and no preference changes
		audio_format_restore({prev_rate, prev_buffer});
		// The log isn't cleared in between, so the reason for the failure stays above the outcome
		// of this second attempt.
		if (audio_try_open(d, s, prev_driver, prev_device))
			log_paragraph(d, "The previous output is open again: driver %s, device \"%s\", %d Hz.\n",
				prev_driver[0] ? prev_driver : "?", prev_device[0] ? prev_device : "default", SOUND_SAMPLERATE);
		else
			log_paragraph(d, "%s", "The previous output could not be opened again either: there is no sound.\n");
		// Puts the old rate in place but keeps the buffer length as the second attempt left it.
		audio_format_restore({prev_rate, SOUND_BUFFERLEN});
		// The device opens paused, so the restored output stays silent until this call. Without an
		// open device there is nothing to start.
		if (s->device > 0)
			SDL_PauseAudioDevice((SDL_AudioDeviceID) s->device, 0);
		return 0;
	}

	clear_buf(&d->log);
	d->req_rate = SOUND_SAMPLERATE;
	d->req_buffer = req_buffer;
	d->granted_rate = SOUND_SAMPLERATE;	// opened with no change allowed: SDL converts the rest
	d->granted_buffer = SOUND_BUFFERLEN;
	audio_output_log_format(d);
	// The preferences are written on this path alone and take the values in force after the
	// opening, not the ones asked for.
	pref_set_double(&pref_def, KEY_BUFFER, " samples", SOUND_BUFFERLEN);
	pref_set_double(&pref_def, KEY_RATE, " Hz", SOUND_SAMPLERATE);
	// Asks SDL which driver runs, so a choice left to SDL is stored under its real name.
	copy_name(new_driver, sizeof new_driver, SDL_GetCurrentAudioDriver());
	pref_set_string(&pref_def, KEY_DRIVER, new_driver);
	pref_set_string(&pref_def, KEY_DEVICE, d->device);
	// the sound, its blocks, noise banks and original were made at the old rate
	if (SOUND_SAMPLERATE != prev_rate && document_open(s))
	{
		synthesis_set_lossless(0);
		s->img->refresh = 3;
		cmd_flags.panel_refresh_req = 1;
	}
	// Unpaused last, once the log, the preferences and any request to remake the sound are in
	// place.
	SDL_PauseAudioDevice((SDL_AudioDeviceID) s->device, 0);
	return 1;
}

int audio_output_apply_due(const audio_output_dialog_t *d)
{
	// Compares with the request rather than the granted format: typing 48000 while 44100 was
	// requested makes Apply due, and typing 44100 again withdraws it.
	return d->typed_rate != d->req_rate || d->typed_buffer != d->req_buffer;
}

int audio_output_apply(audio_output_dialog_t *d, sound_state_t *s)
{
	gui_layout_t *l = &d->layout;
	// The boxes accept numbers far outside the usable range, and the real limits are applied here.
	// A typed rate of 5 becomes AUDIO_RATE_MIN.
	int rate = d->typed_rate < AUDIO_RATE_MIN ? AUDIO_RATE_MIN : d->typed_rate > AUDIO_RATE_MAX ? AUDIO_RATE_MAX : d->typed_rate;
	int buffer = d->typed_buffer < AUDIO_BUFFER_MIN ? AUDIO_BUFFER_MIN : d->typed_buffer > AUDIO_BUFFER_MAX ? AUDIO_BUFFER_MAX : d->typed_buffer;
	char dev[256];
	// Copied before the reopening closes the audio. A selection that is no longer in the list
	// gives "", the default device.
	copy_name(dev, sizeof dev, device_name(get_selmenu_selid_fromlayout(l, AUDIO_DEVICE_MENU)));
	int ok = audio_output_reopen(d, s, NULL, dev, rate, buffer);
	// the boxes show what runs now, whether it worked or the previous output came back
	d->typed_rate = d->req_rate = SOUND_SAMPLERATE;
	d->typed_buffer = d->req_buffer = SOUND_BUFFERLEN;
	// Rewrites the text as well as the numbers, since clamping, the opening or a failure may have
	// left something other than what was typed.
	print_to_layout_textedit(l, AUDIO_RATE_EDIT, 1, "%d", SOUND_SAMPLERATE);
	print_to_layout_textedit(l, AUDIO_BUFFER_EDIT, 1, "%d", SOUND_BUFFERLEN);
	return ok;
}

// A text box drawn in an insert rectangle of the text drawn before it
static int inset_edit(gui_layout_t *l, int id, int rect_index)
{
	rect_t r = insert_rect_change_height(get_insert_rect_zc(rect_index, zc), -3., 9.);
	return ctrl_textedit_fromlayout_in_rect(l, id, r);
}

// The menus' selections from the running driver (else the preferred one) and the preferred device
static void audio_select_menus(gui_layout_t *l)
{
	const char *names[AUDIO_MAX_DEVICES];
	int n = SDL_GetNumAudioDrivers();
	n = n < 0 ? 0 : n > AUDIO_MAX_DEVICES ? AUDIO_MAX_DEVICES : n;
	for (int i = 0; i < n; i++)
		names[i] = SDL_GetAudioDriver(i);
	const char *running = SDL_GetCurrentAudioDriver();
	int sel = -1;
	// Looks for the exact name of the running driver; with none running the loop is skipped and
	// the preference decides below.
	for (int i = 0; running && i < n; i++)
		if (names[i] && strcmp(names[i], running) == 0)
			sel = i;
	if (sel < 0)
		sel = audio_name_match(names, n, pref_get_string(&pref_def, KEY_DRIVER, ""));
	// With no match at all, the first entry is selected.
	gui_layout_selmenu_set_entry_id(sel < 0 ? 0 : sel, l, AUDIO_DRIVER_MENU);

	// The array is used again, now for the devices of the running driver. The driver names in it
	// are no longer needed.
	n = SDL_GetNumAudioDevices(0);
	n = n < 0 ? 0 : n > AUDIO_MAX_DEVICES ? AUDIO_MAX_DEVICES : n;
	for (int i = 0; i < n; i++)
		names[i] = SDL_GetAudioDeviceName(i, 0);
	// A preference that matches no listed device, such as one since unplugged, shows the first
	// entry.
	sel = audio_name_match(names, n, pref_get_string(&pref_def, KEY_DEVICE, ""));
	gui_layout_selmenu_set_entry_id(sel < 0 ? 0 : sel, l, AUDIO_DEVICE_MENU);
}

int audio_output_choose_driver(audio_output_dialog_t *d, sound_state_t *s, int index)
{
	gui_layout_t *l = &d->layout;
	const char *driver = index >= 0 && index < SDL_GetNumAudioDrivers() ? SDL_GetAudioDriver(index) : NULL;
	if (driver == NULL || s == NULL)
		return 0;
	char name[64];
	// Copied before the audio is closed and restarted, while SDL's string is still good.
	copy_name(name, sizeof name, driver);
	close_sdl_audio(s);
	int dev = get_selmenu_selid_fromlayout(l, AUDIO_DEVICE_MENU);
	char dev_name[256] = "";
	// Starts the new driver here to learn its device list, which SDL gives for the running driver
	// only. audio_output_reopen then closes it and starts it again for the actual opening.
	if (SDL_AudioInit(name) == 0)
	{
		int count = SDL_GetNumAudioDevices(0);
		// The selected index belonged to the previous driver's list. With entry 3 selected and two
		// devices in the new list, the first is taken.
		if (dev < 0 || dev >= count)
			dev = 0;
		copy_name(dev_name, sizeof dev_name, device_name(dev));
		gui_layout_selmenu_set_entry_id(dev, l, AUDIO_DEVICE_MENU);
	}
	// a driver that doesn't start is told and undone by the reopening
	int ok = audio_output_reopen(d, s, name, dev_name, SOUND_SAMPLERATE, SOUND_BUFFERLEN);
	if (ok == 0)
		audio_select_menus(l);
	return ok;
}

static void audio_device_menu(audio_output_dialog_t *d, sound_state_t *s)
{
	gui_layout_t *l = &d->layout;
	int count = SDL_GetNumAudioDevices(0);	// -1 when the driver can't tell
	count = count < 0 ? 0 : count > AUDIO_MAX_DEVICES ? AUDIO_MAX_DEVICES : count;
	// The count is refreshed in each frame, before the menu is handled, so devices that come and
	// go change the number of entries.
	gui_layout_selmenu_set_count(count, l, AUDIO_DEVICE_MENU);
	if (ctrl_selmenu_fromlayout(l, AUDIO_DEVICE_MENU))
	{
		char name[256];
		copy_name(name, sizeof name, device_name(get_selmenu_selid_fromlayout(l, AUDIO_DEVICE_MENU)));
		// A failed reopening leaves the menu on the refused device, so the selections are set
		// again from the running driver and the preference.
		if (audio_output_reopen(d, s, NULL, name, SOUND_SAMPLERATE, SOUND_BUFFERLEN) == 0)
			audio_select_menus(l);
	}
	for (int i = 0; i < count; i++)
	{
		// A reopening above may have changed the list since count was taken. SDL gives NULL for an
		// index it doesn't know, and the entry then shows the substitute text.
		const char *name = SDL_GetAudioDeviceName(i, 0);
		draw_selmenu_entry_fromlayout(i, name ? name : "(unnamed device)", l, AUDIO_DEVICE_MENU);
	}
}

static void audio_driver_menu(audio_output_dialog_t *d, sound_state_t *s)
{
	gui_layout_t *l = &d->layout;
	int count = SDL_GetNumAudioDrivers();
	// The names aren't gathered in an array here, so AUDIO_MAX_DEVICES doesn't apply and just a
	// negative count needs handling.
	count = count < 0 ? 0 : count;
	gui_layout_selmenu_set_count(count, l, AUDIO_DRIVER_MENU);
	if (ctrl_selmenu_fromlayout(l, AUDIO_DRIVER_MENU))
		audio_output_choose_driver(d, s, get_selmenu_selid_fromlayout(l, AUDIO_DRIVER_MENU));
	for (int i = 0; i < count; i++)
	{
		const char *name = SDL_GetAudioDriver(i);
		draw_selmenu_entry_fromlayout(i, name ? name : "(unnamed driver)", l, AUDIO_DRIVER_MENU);
	}
}

// A wrap width (text units) no line of the parameter text comes near
static const double AUDIO_PARAMS_NO_WRAP = 1e6;

// The rate and buffer boxes, and Apply when they differ from what was asked for
static void audio_params(audio_output_dialog_t *d, sound_state_t *s)
{
	gui_layout_t *l = &d->layout;
	// Has to come before the text is drawn: indexes 0 and 1 below count from the start of the
	// array, and rectangles left by earlier text would shift them.
	reset_insert_rect_array();
	// three lines, broken only where the text breaks them: a word wrap would
	// part a label from its field and put the next line's words over it
	draw_text_block_fromlayout(l, AUDIO_PARAMS_BOX,
		"Sample rate: \uE024\U000E0100\u2009Hz\n\nBuffer length: \uE023\uE012\U000E0101\u2009samples", 0, AUDIO_PARAMS_NO_WRAP);
	// The wide limits only keep the number within an int. Clamping to the usable range here would
	// interfere while a number is half typed, so audio_output_apply does it.
	if (inset_edit(l, AUDIO_RATE_EDIT, 0))
		audio_typed_value(get_textedit_string_fromlayout(l, AUDIO_RATE_EDIT), -2e9, 2e9, &d->typed_rate);
	if (inset_edit(l, AUDIO_BUFFER_EDIT, 1))
		audio_typed_value(get_textedit_string_fromlayout(l, AUDIO_BUFFER_EDIT), -2e9, 2e9, &d->typed_buffer);
	// The check comes first, so the button is neither drawn nor clickable while there is nothing
	// to apply.
	if (audio_output_apply_due(d) && ctrl_button_fromlayout(l, AUDIO_APPLY))
		audio_output_apply(d, s);
}

void dialog_audio_output(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew)
{
	(void) ctrl;
	(void) screen_dirty;
	audio_output_dialog_t *d = &audio_output_dialog;
	gui_layout_t *l = &d->layout;
	dialog_frame_begin(&d->window, l, audio_layout_lines, audio_layout_count, "Audio output", 0,
		xy(0., 0.), 0.75, xy(-4.5, 3.), 0.5, dialogs_drew);
	// The init test makes sure the fields are filled before the first use, even if
	// dialog_first_run doesn't report that frame as an opening.
	if (dialog_first_run() || d->init == 0)
	{
		// each opening shows what runs now, so the boxes and Apply agree
		d->typed_rate = d->req_rate = SOUND_SAMPLERATE;
		d->typed_buffer = d->req_buffer = SOUND_BUFFERLEN;
		print_to_layout_textedit(l, AUDIO_RATE_EDIT, 1, "%d", SOUND_SAMPLERATE);
		print_to_layout_textedit(l, AUDIO_BUFFER_EDIT, 1, "%d", SOUND_BUFFERLEN);
		audio_select_menus(l);
	}
	if (d->init == 0)
	{
		d->init = 1;
		// Set once and not at each opening, so the relaunch advice keeps comparing with the same
		// rate after the window is closed and opened again.
		d->start_rate = SOUND_SAMPLERATE;
	}

	draw_label_fromlayout(l, AUDIO_DRIVER_LABEL, 0);
	draw_label_fromlayout(l, AUDIO_DEVICE_LABEL, 0);
	draw_label_fromlayout(l, AUDIO_PARAMS_LABEL, 0);
	// The log has no buffer until something is written to it, hence the empty text.
	draw_text_block_fromlayout(l, AUDIO_LOG_BOX, d->log.buf ? d->log.buf : "", 0, 40.);
	audio_params(d, s);
	// Both menus can restart the audio, which needs a sound state. Without one they are left out,
	// while the parameter boxes above still work.
	if (s)
	{
		audio_device_menu(d, s);
		audio_driver_menu(d, s);
	}
	dialog_edit_grid(l);
}

const dialog_row_t audio_output_dialog_row = {&key.audio_output_open, NULL, dialog_audio_output};
