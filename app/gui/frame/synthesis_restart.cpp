// synthesis_restart.cpp: see synthesis_restart.h
#include "app/gui/frame/synthesis_restart.h"
#include "app/gui/control_panel.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/io/history.h"
#include "app/graphics/image_view.h"
#include "app/graphics/tools.h"
#include "app/shell_seam.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/noise_bank.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "app/spectral/noise_synthesis.h"
#include "app/graphics/tools.h"
#include "support/fileio/prefs.h"
#include "support/general/wrappers.h"
#include "support/platform/platform_linux.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

static const double SOUND_LENGTH_MAX = 2e9;	// samples: an int holds the length and every position in it

synth_knobs_t synth_knobs_read(const panel_control_t *c, const sound_state_t *s)
{
	synth_knobs_t k = {};
	const layer_t *l = s && s->img ? current_layer(s->img) : NULL;
	if (c == NULL)
	{
		k.fmin = s->fmin;
		k.fmax = s->fmax;
		k.pps = s->pps;
		k.logbase = s->logbase;
		k.gamma = l ? l->gamma : 1.f;
		return k;
	}
	k.fmin = c[CTRL_MIN_FREQ].value;
	k.fmax = c[CTRL_MAX_FREQ].value;
	k.pps = c[CTRL_TIME_RES].value;
	k.logbase = c[CTRL_FREQ_SCALE].value;
	k.gamma = c[CTRL_GAMMA].value;
	k.fmin_turned = c[CTRL_MIN_FREQ].turned;
	k.fmax_turned = c[CTRL_MAX_FREQ].turned;
	k.pps_turned = c[CTRL_TIME_RES].turned;
	k.logbase_turned = c[CTRL_FREQ_SCALE].turned;
	k.gamma_turned = c[CTRL_GAMMA].turned;
	return k;
}

static int has_document(const sound_state_t *s)
{
	return s && s->img && s->img->composite && s->img->w > 0 && s->img->h > 0;
}

restart_plan_t restart_plan(const sound_state_t *s, const synth_knobs_t *k, int refresh, int live)
{
	restart_plan_t p = {};
	if (!has_document(s))
		return p;
	const layer_t *l = current_layer(s->img);
	// a difference counts once its knob is let go: a knob being turned keeps
	// the document's value, so the release sees (and records) the change
	int fmin = k->fmin != s->fmin && !k->fmin_turned, fmax = k->fmax != s->fmax && !k->fmax_turned;
	int pps = k->pps != s->pps && !k->pps_turned, scale = k->logbase != s->logbase && !k->logbase_turned;
	int gamma = l && k->gamma != l->gamma && !k->gamma_turned;

	p.redraw = refresh != 0;
	p.geometry = refresh != 0 || pps;
	p.noise_banks = refresh == 3 || fmin || fmax || scale || pps;
	// a bank being built is not missing: rebuilding it would cancel it again on
	// every restart until none finishes; nor is one put off until playback.
	// The builder publishes the bank under live_norm_mutex, on its own thread
	ks_mutex_lock(&s->img->live_norm_mutex);
	int no_bank = s->live_noise == NULL;
	ks_mutex_unlock(&s->img->live_norm_mutex);
	int bank_missing = no_bank && !s->noise_bank_rebuilding && !s->noise_bank_deferred;
	p.live_bank = p.noise_banks && live && (fmin || fmax || scale || s->img->h != s->noise_rows || bank_missing);
	p.restart = refresh != 0 || fmin || fmax || scale || pps;
	p.keep_blocks = refresh == 2;
	// noise synthesis reads band noise of the image's rows: a first restart,
	// or one after the height changed, makes it whatever else changed
	if (p.restart && !live && (s->band_noise == NULL || s->noise_rows != s->img->h))
		p.noise_banks = 1;
	// and live synthesis its bank
	if (p.restart && live && bank_missing)
		p.noise_banks = p.live_bank = 1;
	p.rec_gamma = gamma;
	p.rec_range = fmin || fmax;
	p.rec_pps = pps;
	p.rec_scale = scale;
	return p;
}

long long restart_sound_length(int w, float pps)
{
	double n = nearbyint((double) w * SOUND_SAMPLERATE / pps);
	if (!(n >= 0. && n <= SOUND_LENGTH_MAX))
		return -1;
	return (long long) n;
}

// A knob back at value (angle, text, sprite frame)
static void knob_back(int knob, float value)
{
	if (ctrl == NULL)
		return;
	ctrl[knob].value = value;
	ctrl[knob].turned = 0;
	refresh_knobs(ctrl, NULL);
}

// The knob values the document can take; the others are refused and their knobs
// put back. Returns 0 when nothing may restart this frame.
static int knobs_acceptable(sound_state_t *s, synth_knobs_t *k)
{
	int ok = 1;
	if ((k->fmin != s->fmin || k->fmax != s->fmax) && !k->fmin_turned && !k->fmax_turned)
		if (!(k->fmin > 0.f) || !(k->fmin < k->fmax) || !std::isfinite(k->fmax))
		{
			wrfprintf(stderr, "A frequency range of %g Hz - %g Hz can't be synthesised (the lowest must be above 0 and below the highest); kept at %g Hz - %g Hz\n",
				k->fmin, k->fmax, s->fmin, s->fmax);
			knob_back(CTRL_MIN_FREQ, s->fmin);
			knob_back(CTRL_MAX_FREQ, s->fmax);
			k->fmin = s->fmin;
			k->fmax = s->fmax;
		}
	if (k->pps != s->pps && !k->pps_turned && (!(k->pps > 0.f) || restart_sound_length(s->img->w, k->pps) < 0))
	{
		wrfprintf(stderr, "A time resolution of %g px/s would make the sound of %d columns longer than %.0f samples; kept at %g px/s\n",
			k->pps, s->img->w, SOUND_LENGTH_MAX, s->pps);
		knob_back(CTRL_TIME_RES, s->pps);
		k->pps = s->pps;
	}
	if (restart_sound_length(s->img->w, k->pps) < 0)
		ok = 0;
	return ok;
}

int lossless_source_check(sound_state_t *s)
{
	image_state_t *img = s ? s->img : NULL;
	if (!synthesis_mode().lossless_mode || img == NULL)
		return 1;
	int have_sound = orig_snd && orig_len > 0;
	if (have_sound && img->orig && img->orig_w == img->w && img->orig_h == img->h)
		return 1;
	// the sound is there but the image no longer has its size: the size check's case
	if (have_sound && lossless_size_check(s))
		return 0;
	// a picture, a new image or a project without its sound: nothing for lossless
	// synthesis to re-filter, which the user learns as what happened to the mode
	if (!have_sound)
		message_box("This document has no original sound, so lossless mode is turned off\nLossless mode re-filters the sound an image was analysed from; it works on a document opened from a sound file",
			"Lossless mode turned off: no original sound", 1);
	else
		message_box("This document has no original image to compare the image with, so lossless mode is turned off\nOpen the sound file again to use lossless mode",
			"Lossless mode turned off: no original image", 1);
	synthesis_set_lossless(0);
	cmd_flags.panel_refresh_req = 1;
	return 0;
}

int lossless_size_check(sound_state_t *s)
{
	image_state_t *img = s ? s->img : NULL;
	if (!synthesis_mode().lossless_mode || img == NULL || (img->w == img->orig_w && img->h == img->orig_h))
		return 0;
	message_box("Error: Lossless mode is meant to work with an image of the same dimensions as the original sound's image\nSee the Section II. Lossless mode of the manual for an explanation of the proper use of the lossless mode",
		"Lossless mode error: different image sizes", 0);
	synthesis_set_lossless(0);
	cmd_flags.panel_refresh_req = 1;
	return 1;
}

// Records line in the history after a time line, without running it
static void record_timed_line(sound_state_t *s, const char *line)
{
	int redraw = 0;
	print_cmd_and_run(HISTORY_TIME_LINE, 0, s, &redraw, "%s", line);
}

static void record_mode(sound_state_t *s)
{
	const synthesis_mode_t mode = synthesis_mode();
	record_timed_line(s, mode.lossless_mode ? "Synthesis lossless" : mode.live_on ? "Synthesis live" : "Synthesis noise");
}

// A new live noise bank for the wanted axis, built on its thread; the builder
// sets the live volume and redraws the waveform once it is published. While
// nothing plays the build waits for playback (synthesis_restart starts it):
// the bank is the largest buffer live synthesis has (rows x 2 s of samples,
// 206 MB for 571 rows), nothing else reads it, and an Open that leaves it
// unbuilt peaks no higher in the window than without one.
static void rebuild_live_bank(sound_state_t *s, const synth_knobs_t *k)
{
	s->live_block_w = LIVE_BLOCK_W;
	s->live_pps = LIVE_PPS;
	s->live_fmin = k->fmin;
	s->live_fmax = k->fmax;
	s->live_logbase = k->logbase;
	if (s->paused.load() == 1)
		noise_bank_defer(s);
	else
		noise_bank_rebuild(s);
}

static void build_band_noise(sound_state_t *s, const synth_knobs_t *k)
{
	free_noise_array(&s->band_noise);
	noise_bank_discard(s);
	s->band_noise = init_noise_array(s->block_w, s->img->h, &s->block_len, SOUND_SAMPLERATE, k->fmin, k->pps, k->fmax, k->logbase);
}

// The largest composite pixel (0 for none): from the largest values
// compositing keeps by runs of columns, which an hour-long image's 200
// million pixels need not be read for, or a scan where it keeps none
static float composite_peak(image_state_t *img)
{
	ks_mutex_lock(&img->image_mutex);
	float m = img->composite && img->w > 0 && img->h > 0 ? composite_crop_max(img, 0, 0, img->w, img->h) : 0.f;
	if (m < 0.f)
	{
		m = 0.f;
		for (int y = 0; y < img->h; y++)
			for (int x = 0; x < img->w; x++)
				if (img->composite[y][x] > m)
					m = img->composite[y][x];
	}
	ks_mutex_unlock(&img->image_mutex);
	return m;
}

static void set_geometry(sound_state_t *s, const synth_knobs_t *k)
{
	image_state_t *img = s->img;
	const synthesis_mode_t mode = synthesis_mode();
	int live = mode.live_on && !mode.lossless_mode;
	if (s->paused == 0 && !live)
		s->paused = 2;	// held while the blocks are made again
	stop_sound_workers(s);
	long long len = mode.lossless_mode ? orig_len : restart_sound_length(img->w, k->pps);
	// a play position still inside the new sound stays where the user is listening
	if (s->play_pos < 0 || s->play_pos >= len)
		s->play_pos = 0;
	if (!resize_sound(s, s->blocks, live ? 0 : (int) len))
		return;
	s->length = (int) len;
	s->pps = k->pps;
	set_block_geometry(s, img->w, img->h, sound_flags.long_block_on);
}

// *v, when it differs from the document's value, as a reader gets it back
// from the "%g" the line prints it with
static void as_recorded(float *v, float document_value)
{
	if (*v == document_value || !std::isfinite(*v))
		return;
	char t[64];
	snprintf(t, sizeof t, "%g", *v);
	*v = (float) strtod(t, NULL);
}

void synthesis_restart(sound_state_t *s, int *screen_dirty)
{
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	int refresh = img->refresh.load();
	if (!has_document(s))
		return;
	// 0. playback begun with the live bank put off: it is built now, and
	// live synthesis is silent, its position waiting, until it is published
	synthesis_mode_t live_mode = synthesis_mode();
	if (live_mode.live_on && !live_mode.lossless_mode && s->paused.load() != 1)
		noise_bank_start_deferred(s);

	// 1. strokes changing the loudness a hundredfold make the level out of date
	if (refresh == 2 && tools.mouse_function != TOOL_WHITE_PAINT_SPRAY)
	{
		float m = fabsf(composite_peak(img)), ratio = m / fabsf(img->prev_peak);
		if (ratio > 100.f || ratio < 0.01f)
			refresh = 1;
		img->prev_peak = m;
	}
	// 2. A spray stroke's end (2) composites what is left of its dabs' parts,
	// which its frames composited alone, and estimates the live level again
	// as a whole composite would have
	if (refresh != 0)
	{
		if (refresh != 2)
			img->needs_processing = 1;
		shell_seam.image_redraw(s, 0);
		if (refresh == 2 && synthesis_mode().live_on)
			start_live_volume_thread(s);
		if (screen_dirty)
			*screen_dirty = 1;
	}
	// 3. A "Synthesis" line is in the history already, with the mode it set
	if (cmd_flags.synthesis_line_run.exchange(0))
		key.lossless_announced = synthesis_mode().lossless_mode;
	if (synthesis_mode().lossless_mode != key.lossless_announced)
	{
		record_mode(s);
		key.lossless_announced = synthesis_mode().lossless_mode;
	}

	synth_knobs_t k = synth_knobs_read(ctrl, s);
	int movable = knobs_acceptable(s, &k);
	// what is being turned stays as the document has it until it is let go
	if (k.fmin_turned || k.fmax_turned)
	{
		k.fmin = s->fmin;
		k.fmax = s->fmax;
	}
	if (k.pps_turned)
		k.pps = s->pps;
	if (k.logbase_turned)
		k.logbase = s->logbase;
	// a knob's new value is taken as its recorded line gives it back: the
	// document then is what the history replays to, to the bit, and the
	// knob's own digits stand for no change still to record
	as_recorded(&k.fmin, s->fmin);
	as_recorded(&k.fmax, s->fmax);
	as_recorded(&k.pps, s->pps);
	as_recorded(&k.logbase, s->logbase);
	synthesis_mode_t mode = synthesis_mode();
	restart_plan_t p = restart_plan(s, &k, refresh, mode.live_on && !mode.lossless_mode);
	if (p.restart && !lossless_source_check(s))
		p = restart_plan(s, &k, refresh, synthesis_mode().live_on);
	if (!movable)
	{
		// told once for each edit or knob that asks, not on every frame
		if (p.restart || p.rec_range || p.rec_pps || p.rec_scale)
			wrfprintf(stderr, "The sound of %d columns at %g px/s would be longer than %.0f samples: it is not synthesised\n",
				img->w, k.pps, SOUND_LENGTH_MAX);
		// nothing takes the axis knobs' values: they go back, unrecorded,
		// rather than stand as a change to record again on every frame
		if (p.rec_range)
		{
			knob_back(CTRL_MIN_FREQ, s->fmin);
			knob_back(CTRL_MAX_FREQ, s->fmax);
		}
		if (p.rec_pps)
			knob_back(CTRL_TIME_RES, s->pps);
		if (p.rec_scale)
			knob_back(CTRL_FREQ_SCALE, s->logbase);
		p.geometry = p.noise_banks = p.live_bank = p.restart = 0;
		p.rec_range = p.rec_pps = p.rec_scale = 0;
	}

	if (p.geometry)
		set_geometry(s, &k);
	if (p.noise_banks)
	{
		stop_sound_workers(s);
		free_noise_array(&s->band_noise);
		mode = synthesis_mode();
		if (mode.live_on && !mode.lossless_mode)
		{
			if (p.live_bank)
				rebuild_live_bank(s, &k);
		}
		else
			build_band_noise(s, &k);
		s->noise_rows = img->h;
	}

	// 6. the lines that replay the knobs
	const layer_t *l = current_layer(img);
	char line[256];
	if (p.rec_gamma && l)
	{
		snprintf(line, sizeof line, "Gamma %g", l->gamma);
		record_timed_line(s, line);
		// the knob shows the gamma recorded, so the difference is recorded once
		knob_back(CTRL_GAMMA, l->gamma);
	}
	if (p.rec_range)
	{
		snprintf(line, sizeof line, "Frequency range %g Hz - %g Hz", k.fmin, k.fmax);
		record_timed_line(s, line);
	}
	if (p.rec_pps)
	{
		snprintf(line, sizeof line, "Time resolution %g px/s", k.pps);
		record_timed_line(s, line);
	}
	if (p.rec_scale)
	{
		snprintf(line, sizeof line, "Frequency scale %g", k.logbase);
		record_timed_line(s, line);
	}
	if (p.rec_gamma || p.rec_range || p.rec_pps || p.rec_scale)
	{
		int redraw = 0;
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, &redraw, "%s", "");
	}

	// 7.
	if (p.restart)
	{
		stop_sound_workers(s);
		if (!p.keep_blocks)
			clear_synth_blocks(s);
		s->blocks_changed = 1;
		s->fmin = k.fmin;
		s->fmax = k.fmax;
		s->logbase = k.logbase;
		s->pps = k.pps;
		for (int i = 0; i < s->worker_count; i++)
			s->worker_block[i] = -1;
		if (s->paused == 2)
			s->paused = 0;
		mode = synthesis_mode();
		if (!(mode.live_on && !mode.lossless_mode) && s->block_count > 0)
			start_sound_threads(s, mode.lossless_mode, image_view.crop_x);
		shell_seam.start_waveform(s);
	}
	// the composite's live level: the scan its compositing started was cut
	// short by the threads' ends above, which wait for it
	if (refresh != 0 && synthesis_mode().live_on && !synthesis_mode().lossless_mode)
		start_live_volume_thread(s);
	img->refresh = refresh;
}

void live_synthesis_toggle(sound_state_t *s)
{
	cmd_flags.live_toggle_req = 0;
	int on = !synthesis_mode().live_on;
	synthesis_set_live(on);
	shell_seam.menu_check("Options", "Live Synthesis", on);
	pref_set_onoff(&pref_def, "Audio output:Live synthesis", on);
	if (on)
	{
		synthesis_set_lossless(0);
		cmd_flags.panel_refresh_req = 1;
	}
	// with no document there is no sound to move between the two ways
	if (!has_document(s))
		return;
	image_state_t *img = s->img;
	synth_knobs_t k = synth_knobs_read(ctrl, s);
	double pps = k.pps > 0.f ? k.pps : s->pps;
	end_sound_threads(s);
	if (on)
	{
		resize_sound(s, s->blocks, 0);
		s->play_x = s->play_pos * pps / SOUND_SAMPLERATE;
		free_noise_array(&s->band_noise);
		s->norm = 0.f;
		rebuild_live_bank(s, &k);
		s->noise_rows = img->h;
		shell_seam.start_waveform(s);
		process_layers(s);
	}
	else
	{
		long long len = restart_sound_length(img->w, (float) pps);
		if (len < 0 || !resize_sound(s, s->blocks, (int) len))
			len = 0;
		s->length = (int) len;
		s->play_pos = (int) nearbyint(SOUND_SAMPLERATE * s->play_x / pps);
		img->refresh = 1;
		noise_bank_discard(s);
		build_band_noise(s, &k);
		s->noise_rows = img->h;
	}
	// the menu's toggle is recorded here; a "Synthesis" line that asked for it is its own record
	if (!cmd_flags.synthesis_line_run)
		record_mode(s);
	// the line says the lossless mode too: the frame's end has nothing more to record
	key.lossless_announced = synthesis_mode().lossless_mode;
}

