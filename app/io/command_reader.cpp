// command_reader.cpp: run_line() and the commands of the document, the axis,
// analysis, synthesis, files and embedded data.
#include "app/io/command_reader.h"
#include "app/io/units.h"
#include "app/io/layer_commands.h"
#include "app/io/base85.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "app/graphics/compositing.h"
#include "app/spectral/noise_synthesis.h"
#include "app/shell_seam.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "app/io/command_flags.h"
#include "app/io/config.h"
#include "app/sound/sound_flags.h"
#include "support/general/wrappers.h"
#include "support/fileio/path.h"
#include "support/memory/alloc.h"
#include "support/general/threading.h"
#include "support/text/string.h"
#include "support/text/parse.h"
#include "support/interpreter/expression.h"
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

command_reader_t cmd_reader = { {}, {}, {}, CTX_NONE, 2.2f, 0, 0, 0, 0, 0 };
char current_doc_directory[4096] = "";

void doc_directory_from_path(const char *path)
{
	if (strlen(path) >= sizeof current_doc_directory || remove_name_from_path(current_doc_directory, path) == NULL)
		current_doc_directory[0] = 0;
}

void doc_directory_clear() { current_doc_directory[0] = 0; }

void cmd_refuse(const char *format, ...)
{
	char text[3 * CMD_LINE_MAX];
	va_list ap;
	va_start(ap, format);
	vsnprintf(text, sizeof text, format, ap);
	va_end(ap);
	wrfprintf(stderr, "%s", text);
	cmd_reader.refused = 1;
}

// Every pattern limits its words to the buffers' size
#define W "%2049s"
#define Q "%2049[^\"]"
#define REST "%2049[^\n]"

// The words of the reader state, by number
static char *word(int i) { return cmd_reader.word[i]; }

void cut_utf8_text(char *text, size_t max)
{
	if (text == NULL || strnlen(text, max + 1) <= max)
		return;
	size_t n = max;
	while (n > 0 && ((unsigned char) text[n] & 0xC0) == 0x80)	// text[n] continues the character before
		n--;
	text[n] = '\0';
}

static_assert((int) CMD_WORD_SIZE <= (int) UNIT_VALUE_TEXT_SIZE, "a word of a line converts whole");

// Frees the image and its layers, keeping the original image and sound. The caller
// holds the image, transposed and live-image mutexes.
static void clear_document(sound_state_t *s)
{
	image_state_t *img = s->img;
	free_image(img, 1);
	img->w = img->h = 0;
	img->gradient = 1;
	s->logbase = 2.f;
	img->count = 0;
	img->current = -1;
}

static void lock_image(image_state_t *img)
{
	ks_mutex_lock(&img->image_mutex);
	ks_mutex_lock(&img->transposed_mutex);
	ks_mutex_lock(&img->live_image_mutex);
}

static void unlock_image(image_state_t *img)
{
	ks_mutex_unlock(&img->live_image_mutex);
	ks_mutex_unlock(&img->transposed_mutex);
	ks_mutex_unlock(&img->image_mutex);
}

long long orig_sound_storage(long long block_count, int block_len, long long n)
{
	long long size = (block_count + 1) * (block_len / 2);
	return size < n ? n : size;
}

// Gives orig_snd the block geometry of its length: block_len from the block width
// and time resolution, block_count = 2 n / block_len + 1, and zeros from n up to
// (block_count + 1) block halves. With keep the first n samples stay, else the sound
// starts silent (its data line follows). 0 and a message when the size is refused or
// memory runs out (nothing changed then).
static int size_orig_sound(sound_state_t *s, long long n, int keep)
{
	if (n < 1 || n > ORIG_SOUND_MAX_SAMPLES)
	{
		cmd_refuse("An original sound of %lld samples is outside the sizes allowed (1 to %lld)\n", n, ORIG_SOUND_MAX_SAMPLES);
		return 0;
	}
	int block_len = init_block_len(s->block_w, NULL, SOUND_SAMPLERATE, s->pps);
	if (block_len < 2)
	{
		cmd_refuse("No block length for the original sound (block width %d, %g px/s); set the time resolution first\n", s->block_w, s->pps);
		return 0;
	}
	long long block_count = 2 * n / block_len + 1;
	long long size = orig_sound_storage(block_count, block_len, n);
	if (block_count > INT_MAX)
	{
		cmd_refuse("An original sound of %lld samples needs too many blocks\n", n);
		return 0;
	}
	// zeroed by calloc, which leaves pages of a long silence untouched until written
	float *p = (float *) calloc((size_t) size, sizeof(float));
	if (p == NULL)
	{
		cmd_refuse("Not enough memory for an original sound of %lld samples\n", n);
		return 0;
	}
	long long old_len = orig_snd && keep ? orig_len : 0;
	if (old_len > n)
		old_len = n;
	if (old_len > 0)
		memcpy(p, orig_snd, (size_t) old_len * sizeof(float));
	orig_sound_set(p, (int) n);
	s->block_len = block_len;
	// the blocks' status and peak tables hold block_count entries: made for
	// another count, they go (the threads that read them first), and the next
	// block geometry makes them again
	if ((int) block_count != s->block_count && (s->block_status || s->block_peak))
	{
		end_sound_threads(s);
		free(s->block_status);
		free(s->block_peak);
		s->block_status = NULL;
		s->block_peak = NULL;
	}
	s->block_count = (int) block_count;
	return 1;
}

//==== Commands ====

static int cmd_header(cmd_line_t *c)
{
	char major = 0;
	float version;
	if (sscanf(c->line, "Miravolantex Archive v" W, word(1)) != 1)
		return 0;
	int n = sscanf(word(1), "%c.%g", &major, &version);
	if (n == 2)
		cmd_reader.doc_version = version;
	if (major != '1' || n < 2 || version > 2.2f)
		wrfprintf(stderr, "Warning: Archive version %s not supported by this version of Miravolantex\n", word(1));
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int cmd_title(cmd_line_t *c)
{
	if (c->title && sscanf(c->line, "Title \"%2047[^\"]\"", word(1)) == 1)
	{
		cut_utf8_text(word(1), TITLE_MAX);	// what the archive writer can write back
		memcpy(c->title, word(1), strlen(word(1)) + 1);
	}
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int cmd_clear(cmd_line_t *c)
{
	end_sound_threads(c->s);
	lock_image(c->img);
	clear_document(c->s);
	unlock_image(c->img);
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

// "Dimensions W unit x H unit" grows the image, "Crop W unit x H unit" sets its size
static int cmd_dimensions(cmd_line_t *c)
{
	sound_state_t *s = c->s;
	image_state_t *img = c->img;
	int crop = strcmp(word(0), "Crop") == 0;
	if (sscanf(c->line, W " " W " " W " x " W " " W, word(0), word(1), word(2), word(3), word(4)) != 5)
	{
		// a time written as the time scale writes it says its unit itself: "Dimensions 4\"500 x 100 %"
		if (sscanf(c->line, W " " W " x " W " " W, word(0), word(1), word(3), word(4)) == 4 && std::isfinite(parse_time_text(word(1))))
			strcpy(word(2), unit_name[UNIT_SEC]);
		else
		{
			cmd_refuse("%s line not understood, expected \"%s <width> <unit> x <height> <unit>\": %s\n", word(0), word(0), c->line);
			return 0;
		}
	}
	int clear = cmd_reader.doc_version < 1.0f || img->composite == NULL;

	// The sizes are read on the axis of the document as it will be when they apply:
	// a document that is cleared first has no size and the default scale
	unit_axis_t axis = unit_axis_of(s);
	if (clear)
	{
		axis.w = axis.h = 0;
		axis.logbase = 2.f;
	}
	// Sizes in pixels are checked as read, in double: through a float 16777217
	// would become 16777216 and pass the size check as another size
	double wd = NAN, hd = NAN;
	// the width: a time in any of its forms for "sec", else a number
	unit_code_t wu = identify_unit(word(2));
	double t = parse_time_text(word(1));
	if (std::isfinite(t) && wu != UNIT_SEC)
		t = NAN;	// "1:30 px" is no size
	else if (!std::isfinite(t) && strpbrk(word(1), ":'\"") == NULL)
		t = ksip_expression_interp_double(word(1), NULL);
	if (std::isfinite(t))
	{
		wd = wu == UNIT_PX ? t : convert_unit_on_axis(NULL, wu, UNIT_PX, &axis, 1, 0, (float) t);
		wd = nearbyint(wd) + (wu != UNIT_PX);
	}
	float hp;
	if (strcmp(word(4), "px") == 0 && !is_note_text(word(3)))
		hd = nearbyint(ksip_expression_interp_double(word(3), NULL));
	else if (value_to_px_on_axis(word(3), word(4), &axis, 0, &hp))
		hd = nearbyint(hp);

	if (!std::isfinite(wd) || !std::isfinite(hd))
	{
		cmd_refuse("%s %s %s x %s %s: the %s is not a value in its unit (a width in px, %%, or sec such as 10, 4\"500, 2'05\"300 or 1:30; a height in px, %%, Hz, st or a note); the document is unchanged\n",
			word(0), word(1), word(2), word(3), word(4), !std::isfinite(wd) ? "width" : "height");
		cmd_reader.ctx = CTX_NONE;
		return 0;
	}

	if (!image_size_is_valid(wd, hd))
	{
		cmd_refuse("%s %s %s x %s %s gives %g x %g pixels, outside the sizes allowed (1 to %lld on each side, %lld pixels in all); the document is unchanged\n",
			word(0), word(1), word(2), word(3), word(4), wd, hd, IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS);
		cmd_reader.ctx = CTX_NONE;
		return 0;
	}

	end_sound_threads(s);
	lock_image(img);
	if (clear)
		clear_document(s);
	new_dimensions(img, (int) wd, (int) hd, crop);
	unlock_image(img);
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int positive(const char *what, float v)
{
	if (std::isfinite(v) && v > 0.f)
		return 1;
	cmd_refuse("%s must be a positive number, not %g; unchanged\n", what, v);
	return 0;
}

// Resolutions end up as image sizes and loop counts made of ints: a value past
// max could only give an image too large, after a float-to-int overflow
static int resolution_in_range(const char *what, const char *unit, float v, double max)
{
	if (std::isfinite(v) && v > 0.f && v <= max)
		return 1;
	cmd_refuse("%s of %g %s is outside the range allowed (above 0 up to %g); unchanged\n", what, v, unit, max);
	return 0;
}

// The frequency scale raises its base to the number of octaves of the range
// in single precision: with more than 120 binary orders of magnitude in all it
// is no longer finite, and every position on the axis becomes NaN. The same
// rule as the analysis settings' (app/gui/dialogs/dialog_analysis.cpp).
static int scale_fits_range(float base, double fmin, double fmax)
{
	double octaves = fmax > fmin && fmin > 0. ? log2(fmax / fmin) : 0.;
	return std::isfinite(base) && base >= 1.f && octaves * log2((double) base) < 120.;
}

static int cmd_analysis(cmd_line_t *c)
{
	sound_state_t *s = c->s;
	float a = NAN, b = NAN;
	sscanf(c->line, W " " W, word(0), word(1));
	const char *w1 = word(1);

	if (strcmp(w1, "frequency") == 0)
	{
		sscanf(c->line, "Analysis frequency " W, word(2));
		if (strcmp(word(2), "range") == 0 && sscanf(c->line, "Analysis frequency range %g Hz - %g Hz", &a, &b) == 2)
		{
			// a range refused still resets the channels: the line acted when one was chosen
			int one_channel = cmd_flags.left_channel_only || cmd_flags.right_channel_only;
			if (positive("The analysis's lowest frequency", a) && positive("The analysis's highest frequency", b))
			{
				if (a < b && b <= CONFIG_FREQ_MAX && scale_fits_range(s->anal.logbase, a, b))
				{
					s->anal.fmin = a;
					s->anal.fmax = b;
				}
				else
					cmd_refuse("The analysis frequency range %g Hz - %g Hz is empty, above %g Hz or too many octaves for the scale base %g; unchanged\n",
						a, b, CONFIG_FREQ_MAX, s->anal.logbase);
			}
			// the range comes with the choice of channels, which starts from both
			cmd_flags.left_channel_only = 0;
			cmd_flags.right_channel_only = 0;
			if (one_channel)
				cmd_reader.refused = 0;
		}
		if (strcmp(word(2), "scale") == 0 && sscanf(c->line, "Analysis frequency scale %g", &a) == 1)
		{
			if (scale_fits_range(a, s->anal.fmin, s->anal.fmax))
				s->anal.logbase = a;
			else
				cmd_refuse("The analysis frequency scale base %g is outside the range allowed: 1 (linear) or more, low enough for the %.4g octaves of %g Hz - %g Hz; unchanged\n",
					a, log2((double) s->anal.fmax / s->anal.fmin), s->anal.fmin, s->anal.fmax);
		}
	}
	if (strcmp(w1, "time") == 0 && sscanf(c->line, "Analysis time resolution %g px/s", &a) == 1
		&& resolution_in_range("An analysis time resolution", "px/s", a, PPS_MAX))
		s->anal.pps = a;
	if (strcmp(w1, "pitch") == 0 && sscanf(c->line, "Analysis pitch resolution %g px/octave", &a) == 1
		&& resolution_in_range("An analysis pitch resolution", "px/octave", a, BPO_MAX))
		s->anal.bpo = a;
	if (strcmp(w1, "minimum") == 0 && sscanf(c->line, "Analysis minimum pitch resolution %g px/octave", &a) == 1)
	{
		// 0 stands for constant-time-resolution analysis
		if (std::isfinite(a) && a >= 0.f && a <= BPO_MAX)
			s->anal.min_bpo = a;
		else
			cmd_refuse("An analysis minimum pitch resolution of %g px/octave is outside the range allowed (0 up to %g); unchanged\n", a, BPO_MAX);
	}
	if (strcmp(w1, "transition") == 0 && sscanf(c->line, "Analysis transition time resolution %g px/s", &a) == 1
		&& resolution_in_range("An analysis transition time resolution", "px/s", a, PPS_MAX))
		s->anal.transition_pps = a;
	// one channel excludes the other: both set would read interleaved stereo as mono
	if (strcmp(w1, "left") == 0)
	{
		cmd_flags.left_channel_only = 1;
		cmd_flags.right_channel_only = 0;
	}
	if (strcmp(w1, "right") == 0)
	{
		cmd_flags.right_channel_only = 1;
		cmd_flags.left_channel_only = 0;
	}
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

// A vertical value given to "Frequency range", in Hz
static float frequency_of(const char *value, const char *unit, sound_state_t *s)
{
	char text[CMD_WORD_SIZE];
	snprintf(text, sizeof(text), "%s", value);
	if (is_note_text(text))
		return convert_unit(text, UNIT_NOTE, UNIT_HZ, s, 0, 0, 0.f);
	return convert_unit(text, identify_unit(unit), UNIT_HZ, s, 0, 0, 0.f);
}

#define FREQUENCY_RANGE_FORM "\"Frequency range 20 Hz - 20000 Hz\" (or with notes, \"Frequency range C0 - B9\")"

// The two ends of a "Frequency range" line in Hz, or 0 after saying what is
// missing or wrong
static int frequency_range_of(cmd_line_t *c, float *lo, float *hi)
{
	sound_state_t *s = c->s;
	const char *missing = NULL;
	word(1)[0] = word(2)[0] = word(3)[0] = word(4)[0] = '\0';
	sscanf(c->line, "Frequency range " W, word(1));
	if (is_note_text(word(1)))
	{
		int n = sscanf(c->line, "Frequency range " W " - " W " " W, word(1), word(2), word(3));
		if (n < 2)
			missing = "no highest frequency";
		else
		{
			*lo = frequency_of(word(1), "note", s);
			*hi = frequency_of(word(2), word(3), s);
		}
	}
	else
	{
		int n = sscanf(c->line, "Frequency range " W " " W " - " W " " W, word(1), word(2), word(3), word(4));
		if (n < 2 || strcmp(word(2), "-") == 0)
			missing = "no unit after the lowest frequency";
		else if (n < 3)
			missing = "no highest frequency";
		else if (n < 4 && !is_note_text(word(3)))
			missing = "no unit after the highest frequency";
		else
		{
			*lo = frequency_of(word(1), word(2), s);
			*hi = frequency_of(word(3), word(4), s);
		}
	}
	if (missing)
	{
		cmd_refuse("\"%.200s\" has %s: the line is written like %s; unchanged\n", c->line, missing, FREQUENCY_RANGE_FORM);
		return 0;
	}
	if (!std::isfinite(*lo) || !std::isfinite(*hi))
	{
		cmd_refuse("\"%.200s\" gives no frequency for its %s end: the line is written like %s; unchanged\n", c->line,
			std::isfinite(*lo) ? "high" : "low", FREQUENCY_RANGE_FORM);
		return 0;
	}
	return 1;
}

static int cmd_frequency(cmd_line_t *c)
{
	sound_state_t *s = c->s;
	sscanf(c->line, W " " W, word(0), word(1));
	if (strcmp(word(1), "range") == 0)
	{
		float lo = NAN, hi = NAN;
		if (frequency_range_of(c, &lo, &hi))
		{
			if (!(lo > 0.f && lo < hi && hi <= CONFIG_FREQ_MAX))
				cmd_refuse("The frequency range %g Hz - %g Hz read from \"%.200s\" is outside the ranges allowed (from above 0 Hz to below the highest frequency, up to %g Hz); unchanged\n",
					lo, hi, c->line, CONFIG_FREQ_MAX);
			else if (!scale_fits_range(s->logbase, lo, hi))
				cmd_refuse("The frequency range %g Hz - %g Hz has too many octaves (%.4g) for the frequency scale base %g; unchanged\n",
					lo, hi, log2((double) hi / lo), s->logbase);
			else
			{
				s->fmin = lo;
				s->fmax = hi;
			}
		}
	}
	if (strcmp(word(1), "scale") == 0)
	{
		float base = NAN;
		if (sscanf(c->line, "Frequency scale %g", &base) != 1)
			cmd_refuse("\"%.200s\" has no base: the line is written like \"Frequency scale 2\"; unchanged\n", c->line);
		else if (!scale_fits_range(base, s->fmin, s->fmax))
			cmd_refuse("The frequency scale base %g is outside the range allowed: 1 (linear) or more (2 is logarithmic), low enough for the %.4g octaves of %g Hz - %g Hz (below %.4g); unchanged\n",
				base, log2((double) s->fmax / s->fmin), s->fmin, s->fmax, exp2(120. / fmax(log2((double) s->fmax / s->fmin), 1e-9)));
		else
			s->logbase = base;
	}
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int cmd_time(cmd_line_t *c)
{
	sound_state_t *s = c->s;
	float pps = NAN;
	// a time-stamp line of the history also begins with "Time": only "Time resolution" is a command
	if (sscanf(c->line, W " " W, word(0), word(1)) != 2 || strcmp(word(1), "resolution") != 0)
		return 0;
	if (sscanf(c->line, "Time resolution %g px/s", &pps) == 1)
	{
		if (std::isfinite(pps) && pps > 0.f && pps <= PPS_MAX)
		{
			s->pps = pps;
			s->block_w = block_width_of(pps, c->img->h, sound_flags.long_block_on);
		}
		else
			cmd_refuse("A time resolution of %g px/s is outside the range allowed (above 0 up to %g); unchanged\n", pps, PPS_MAX);
	}
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int cmd_synthesis(cmd_line_t *c)
{
	if (sscanf(c->line, W " " W, word(0), word(1)) == 2)
	{
		if (strcmp(word(1), "lossless") == 0 || strcmp(word(1), "live") == 0 || strcmp(word(1), "noise") == 0)
			cmd_flags.synthesis_line_run = 1;
		if (strcmp(word(1), "lossless") == 0)
		{
			synthesis_set_lossless(1);
			cmd_flags.live_toggle_req = synthesis_mode().live_on ? 1 : 0;
		}
		if (strcmp(word(1), "live") == 0)
		{
			synthesis_set_lossless(0);
			cmd_flags.live_toggle_req = synthesis_mode().live_on ? 0 : 1;
		}
		if (strcmp(word(1), "noise") == 0)
		{
			synthesis_set_lossless(0);
			cmd_flags.live_toggle_req = synthesis_mode().live_on ? 1 : 0;
		}
	}
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int cmd_samplerate(cmd_line_t *c)
{
	int rate;
	if (sscanf(c->line, "Samplerate %d Hz", &rate) == 1)
	{
		if (rate >= 1 && rate <= SAMPLERATE_MAX)
			cmd_reader.samplerate = rate;
		else
			cmd_refuse("A sample rate of %d Hz is outside the range allowed (1 to %d); unchanged\n", rate, SAMPLERATE_MAX);
	}
	return 0;
}

static void new_original_sound(cmd_line_t *c)
{
	long long n;
	// a refused size must not leave the context of an earlier line for the data that follows
	cmd_reader.ctx = CTX_NONE;
	if (sscanf(c->line, "New original sound (%lld samples)", &n) != 1)
		return;
	if (size_orig_sound(c->s, n, 0))
	{
		cmd_reader.ctx = CTX_ORIG_SOUND;
		cmd_reader.orig_sound_resampled = 0;
	}
}

static void new_original_image(cmd_line_t *c)
{
	image_state_t *img = c->img;
	long long w, h;
	cmd_reader.ctx = CTX_NONE;
	if (sscanf(c->line, "New original image (%lld x %lld)", &w, &h) != 2)
		return;
	if (!image_size_is_valid((double) w, (double) h))
	{
		cmd_refuse("An original image of %lld x %lld pixels is outside the sizes allowed; unchanged\n", w, h);
		return;
	}
	float **orig = calloc_2d_contig_t(float, h, w);
	if (orig == NULL)
	{
		cmd_refuse("Not enough memory for an original image of %lld x %lld pixels; unchanged\n", w, h);
		return;
	}
	free_null_2d((void ***) &img->orig, 1);
	img->orig = orig;
	img->orig_w = (int) w;
	img->orig_h = (int) h;
	cmd_reader.ctx = CTX_ORIG_IMAGE;
}

// "New layer" and "New separator": a new entry above the current layer
static void new_layer(cmd_line_t *c, int separator)
{
	image_state_t *img = c->img;
	float **data = NULL;
	cmd_reader.ctx = CTX_NONE;
	if (!separator)
	{
		if (img->composite == NULL || img->w <= 0 || img->h <= 0)
		{
			cmd_refuse("A layer needs an image size first (a \"Dimensions\" line); no layer added\n");
			return;
		}
		data = calloc_2d_contig_t(float, img->h, img->w);
		if (data == NULL)
		{
			cmd_refuse("Not enough memory for a new layer of %d x %d pixels\n", img->w, img->h);
			return;
		}
	}
	// the redraw thread composites the table meanwhile
	ks_mutex_lock(&img->image_mutex);
	if (layer_insert(img) < 0)
	{
		ks_mutex_unlock(&img->image_mutex);
		free_null_2d((void ***) &data, 1);
		return;
	}
	layer_t *l = &img->layers[img->current];
	l->data = data;
	layer_defaults(img);
	if (!separator)
		img->name_counter++;
	// a name read from a line fits a line, but a separator's line is longer
	cut_utf8_text(word(2), separator ? SEPARATOR_NAME_MAX : LAYER_NAME_MAX);
	l->name = make_string_copy(word(2));
	ks_mutex_unlock(&img->image_mutex);
	// The undo copy taken from the new layer (its zeros): without it an Undo
	// would write the previously current layer's pixels into the new one
	zeros_to_undo(img);
	cmd_reader.ctx = separator ? CTX_SEPARATOR : CTX_LAYER;
}

static int cmd_new(cmd_line_t *c)
{
	sscanf(c->line, W " " W " \"" Q "\"", word(0), word(1), word(2));
	if (strcmp(word(1), "original") == 0)
	{
		sscanf(c->line, "New original " W, word(2));
		if (strcmp(word(2), "sound") == 0)
			new_original_sound(c);
		if (strcmp(word(2), "image") == 0)
			new_original_image(c);
	}
	if (strcmp(word(1), "layer") == 0)
		new_layer(c, 0);
	if (strcmp(word(1), "separator") == 0)
		new_layer(c, 1);
	return 0;
}

static int cmd_open(cmd_line_t *c)
{
	int import = strcmp(word(0), "Import") == 0;
	int hmode = 2, vmode = 1;	// hextend, vfit unless both words are given
	cmd_reader.open_path[0] = '\0';
	if (import)
	{
		if (sscanf(c->line, "Import \"" Q "\" " W " " W, cmd_reader.open_path, word(1), word(2)) == 3)
		{
			const char *hname[] = { "hcrop", "hfit", "hextend" }, *vname[] = { "vcrop", "vfit", "vextend" };
			for (int i = 0; i < 3; i++)
			{
				if (strcmp(word(1), hname[i]) == 0)
					hmode = i;
				if (strcmp(word(2), vname[i]) == 0)
					vmode = i;
			}
		}
	}
	else
		sscanf(c->line, W " \"" Q "\"", word(0), cmd_reader.open_path);

	// the loader refuses, with a message, while the load before waits to be taken in;
	// a file not found or that gives no picture opens nothing (the reception
	// of the load says so and keeps the document)
	if (cmd_reader.open_path[0])
	{
		int refused = load_file_for_command(c->s, cmd_reader.open_path, import, hmode, vmode) < 0;
		// the loader runs on this thread: done with an image, or nothing read
		if (!c->s->load.done.load(std::memory_order_acquire) || c->s->load.image == NULL)
			refused = 1;
		if (refused)
			cmd_reader.refused = 1;
		// analysed with the session's settings, which its recording notes
		else if (file_type(c->s->load.path) == 2)
			cmd_reader.opened_sound = 1;
	}
	cmd_reader.ctx = CTX_NONE;
	return 0;
}

static int cmd_save(cmd_line_t *c)
{
	cmd_reader.save_ok = 0;
	// A replayed archive or history must never overwrite the user's files
	if (cmd_flags.archive_loading)
	{
		cmd_refuse("A \"Save\" line is not run while an archive or the history is being loaded: %s\n", c->line);
		return 0;
	}
	if (sscanf(c->line, W " \"" Q "\"", word(0), cmd_reader.save_path) != 2)
		return 0;
	// relative picture and sound paths are saved beside the current document
	if (current_doc_directory[0] && chdir(current_doc_directory) != 0)
		wrfprintf(stderr, "Could not make %s the working folder\n", current_doc_directory);
	// the Save window reads it to tell the user, and to record only a file
	// written. A sound of a long document takes long to render: in the window
	// it is saved by a job while the window goes on (2, the job tells the end)
	if (save_jobs_in_background.load() && file_type(cmd_reader.save_path) == 2 && is_sound_writer_path(cmd_reader.save_path))
		cmd_reader.save_ok = save_job_start(c->s, cmd_reader.save_path) ? 2 : 0;
	else
		cmd_reader.save_ok = save_document_file(c->s, cmd_reader.save_path, c->title ? c->title : "");
	if (!cmd_reader.save_ok)
		cmd_reader.refused = 1;
	return 0;
}

static int cmd_enable(cmd_line_t *c)
{
	int value = strcmp(word(0), "Enable") == 0;
	if (sscanf(c->line, W " " REST, word(0), word(1)) != 2)
		return 0;
	if (strcmp(word(1), "long block duration") == 0)
	{
		sound_flags.long_block_on = value;
		shell_seam.menu_check("Options", "Long Block Duration", value);
	}
	if (strcmp(word(1), "loop playback") == 0)
	{
		sound_flags.loop_on = value;
		shell_seam.menu_check("Options", "Loop Playback", value);
	}
	return 0;
}

static int cmd_quit(cmd_line_t *)
{
	cmd_flags.quit = 1;
	return 1;
}

static int cmd_base85(cmd_line_t *c)
{
	image_state_t *img = c->img;
	float **rows = NULL;
	int row_count = 0, row_len = 0;
	int cur_ok = img->layers && img->current >= 0 && img->current < img->count;
	layer_t *cur = cur_ok ? &img->layers[img->current] : NULL;

	switch (cmd_reader.ctx)
	{
		case CTX_LAYER:
			if (cur == NULL || cur->data == NULL || img->w <= 0 || img->h <= 0)
			{
				cmd_refuse("Base85 data for a layer, but the current layer has no image (none, or a separator); ignored\n");
				return 0;
			}
			rows = cur->data, row_count = img->h, row_len = img->w;
			break;
		case CTX_ORIG_SOUND:
			if (orig_snd == NULL)
			{
				cmd_refuse("Base85 data for the original sound, but there is none; ignored\n");
				return 0;
			}
			rows = &orig_snd, row_count = 1, row_len = orig_len;
			break;
		case CTX_ORIG_IMAGE:
			if (img->orig == NULL)
			{
				cmd_refuse("Base85 data for the original image, but there is none; ignored\n");
				return 0;
			}
			rows = img->orig, row_count = img->orig_h, row_len = img->orig_w;
			break;
		case CTX_LAYER_ORIG:
			if (cur == NULL || cur->orig == NULL)
			{
				cmd_refuse("Base85 data for a layer's original image, but the current layer has none; ignored\n");
				return 0;
			}
			rows = cur->orig, row_count = cur->orig_h, row_len = cur->orig_w;
			break;
		default:	// a refused size, a separator, a stroke or nothing before it
			cmd_refuse("Base85 data with nothing to fill (no layer, original image or original sound line just before it); ignored\n");
			return 0;
	}

	read_base85(c->next_line, rows, row_count, row_len);

	// Once only: a second data line for the same sound would take the resampled
	// length for one at the archive's rate and grow it again and again
	if (cmd_reader.ctx == CTX_ORIG_SOUND && cmd_reader.samplerate && cmd_reader.samplerate != SOUND_SAMPLERATE
		&& !cmd_reader.orig_sound_resampled)
	{
		cmd_reader.orig_sound_resampled = 1;
		double new_len = (double) orig_len * SOUND_SAMPLERATE / cmd_reader.samplerate;
		if (new_len > (double) ORIG_SOUND_MAX_SAMPLES)
		{
			wrfprintf(stderr, "The original sound of %d samples at %d Hz would be %.0f samples at %d Hz, more than the %lld allowed; it is kept at its own rate\n",
				orig_len, cmd_reader.samplerate, new_len, SOUND_SAMPLERATE, ORIG_SOUND_MAX_SAMPLES);
			return 0;
		}
		size_t len = orig_len;
		float *resampled = resample_fft(orig_sound_take(NULL), &len, cmd_reader.samplerate, SOUND_SAMPLERATE);
		orig_sound_set(resampled, (int) len);	// none, of length 0, when it failed
		// the blocks and the zero padding follow the new length
		if (resampled)
			size_orig_sound(c->s, (long long) len, 1);
	}
	return 0;
}

static int cmd_zoom(cmd_line_t *)
{
	shell_seam.enable_zoom_control();
	return 0;
}

// The redraw thread composites the layer being swapped: the exchange happens
// under the image mutex, as every other edit of the layer table does.
static int cmd_undo(cmd_line_t *c)
{
	ks_mutex_lock(&c->img->image_mutex);
	int swapped = undo_swap_layer(c->img);
	ks_mutex_unlock(&c->img->image_mutex);
	if (swapped)
		c->img->refresh.fetch_or(1);
	else
		cmd_refuse("Nothing to undo: the current layer has no image\n");
	cmd_reader.ctx = CTX_LAYER;
	return 0;
}

static int cmd_selected(cmd_line_t *c)
{
	image_state_t *img = c->img;
	if (sscanf(c->line, "Selected layer " W, word(1)) != 1)
		return 0;
	if (img->count < 1)
	{
		cmd_refuse("\"%s\" selects a layer, and the document has none; ignored\n", c->line);
		return 0;
	}
	double v = ksip_expression_interp_double(word(1), NULL);
	if (!std::isfinite(v))
	{
		cmd_refuse("\"%s\" is not a layer number; the selection is unchanged\n", word(1));
		return 0;
	}
	if (word(1)[0] == '+' || word(1)[0] == '-')
		v += img->current;
	v = nearbyint(v);
	if (v > img->count - 1)
		v = img->count - 1;
	if (v < 0)
		v = 0;
	ks_mutex_lock(&img->image_mutex);	// the group-only view reads the selection while compositing
	img->current = (int) v;
	ks_mutex_unlock(&img->image_mutex);
	// The undo copy taken from the layer selected: without it an Undo would
	// write the previously current layer's pixels into this one
	layer_to_undo(img);
	cmd_reader.ctx = CTX_LAYER;
	return 0;
}

// In the order they are tested. Commands of layers, operations and strokes take
// their rows here too. A command that reads a new form of line adds it to its
// row, so that command_line_refusal takes a typed line in that form.
static const command_entry_t command_table[] = {
	{ "Miravolantex", cmd_header, "Miravolantex Archive v1.2.2", { "Miravolantex Archive v%*s%n" } },
	{ "Title", cmd_title, "Title \"My song\"", { "Title \"%*[^\"]%n" }, CMD_EDITS_DOCUMENT },
	{ "Clear", cmd_clear, NULL, {}, CMD_EDITS_DOCUMENT | CMD_REPLACES_DOCUMENT },
	// a width in the time scale's forms needs no unit word: "Dimensions 4\"500 x 100 %"
	{ "Dimensions", cmd_dimensions, "Dimensions 10 sec x 100 %", { "Dimensions %*s %*s x %*s %*s%n", "Dimensions %*s x %*s %*s%n" }, CMD_EDITS_DOCUMENT },
	{ "Crop", cmd_dimensions, "Crop 10 sec x 100 %", { "Crop %*s %*s x %*s %*s%n", "Crop %*s x %*s %*s%n" }, CMD_EDITS_DOCUMENT },
	{ "Analysis", cmd_analysis, "Analysis time resolution 100 px/s", {
		"Analysis frequency range %*g Hz - %*g%n", "Analysis frequency scale %*g%n",
		"Analysis time resolution %*g%n", "Analysis pitch resolution %*g%n",
		"Analysis minimum pitch resolution %*g%n", "Analysis transition time resolution %*g%n",
		"Analysis left%n", "Analysis right%n" } },
	{ "Frequency", cmd_frequency, "Frequency range 20 Hz - 20000 Hz", { "Frequency range %*s%n", "Frequency scale %*g%n" }, CMD_EDITS_DOCUMENT },
	{ "Time", cmd_time, "Time resolution 100 px/s", { "Time resolution %*g%n" }, CMD_EDITS_DOCUMENT },
	{ "Synthesis", cmd_synthesis, "Synthesis noise", { "Synthesis lossless%n", "Synthesis live%n", "Synthesis noise%n" }, CMD_EDITS_DOCUMENT },
	{ "Samplerate", cmd_samplerate, "Samplerate 44100 Hz", { "Samplerate %*d%n" } },
	{ "New", cmd_new, "New layer \"Layer 2\"", { "New layer%n", "New separator%n",
		"New original sound (%*lld%n", "New original image (%*lld x %*lld%n" }, CMD_EDITS_DOCUMENT },
	{ "Original", cmd_original_layer, "Original layer image (640 x 480)", { "Original layer image (%*lld x %*lld%n" }, CMD_EDITS_DOCUMENT },
	{ "Duplicate", cmd_duplicate, NULL, {}, CMD_EDITS_DOCUMENT },
	{ "Merge", cmd_merge, "Merge down layer", { "Merge down layer%n", "Merge all to new layer%n" }, CMD_EDITS_DOCUMENT },
	{ "Delete", cmd_delete, NULL, {}, CMD_EDITS_DOCUMENT },
	{ "Open", cmd_open, "Open \"song.wav\"", { "Open \"%*[^\"]%n" }, CMD_REPLACES_DOCUMENT },
	{ "Import", cmd_open, "Import \"song.wav\" hextend vfit", { "Import \"%*[^\"]%n" }, CMD_EDITS_DOCUMENT },
	{ "Save", cmd_save, "Save \"song.tif\"", { "Save \"%*[^\"]%n" } },
	{ "Blending", cmd_blending, "Blending multiplication", { "Blending %*[^\n]%n" }, CMD_EDITS_DOCUMENT },
	{ "Gamma", cmd_gamma, "Gamma 1.5", { "Gamma %*g%n" }, CMD_EDITS_DOCUMENT },
	{ "Central", cmd_central, "Central convolution point 100 px , 50 px", { "Central convolution point %*s %*s , %*s %*s%n" }, CMD_EDITS_DOCUMENT },
	{ "Enable", cmd_enable, "Enable loop playback", { "Enable long block duration%n", "Enable loop playback%n" } },
	{ "Disable", cmd_enable, "Disable loop playback", { "Disable long block duration%n", "Disable loop playback%n" } },
	{ "Quit", cmd_quit },
	{ "Draw", cmd_draw, "Draw dark spray", { "Draw rectangle%n", "Draw erase spray%n", "Draw dark spray%n", "Draw white spray%n",
		"Draw brighten spray%n", "Draw smart erase spray%n" }, CMD_EDITS_DOCUMENT },
	{ "Intensity", cmd_intensity, NULL, {}, CMD_STROKE_LINE | CMD_EDITS_DOCUMENT },
	{ "Rectangle", cmd_rectangle, NULL, {}, CMD_STROKE_LINE | CMD_EDITS_DOCUMENT },
	{ "Point", cmd_point, NULL, {}, CMD_STROKE_LINE | CMD_EDITS_DOCUMENT },
	{ "Units", cmd_units, NULL, {}, CMD_STROKE_LINE | CMD_EDITS_DOCUMENT },
	{ "Harmonics", cmd_harmonics, NULL, {}, CMD_STROKE_LINE | CMD_EDITS_DOCUMENT },
	{ "Lines", cmd_lines, NULL, {}, CMD_STROKE_LINE | CMD_EDITS_DOCUMENT },
	{ "Operation", cmd_operation, "Operation vertical flip", { "Operation %*[^\n]%n" }, CMD_EDITS_DOCUMENT },
	{ "Move", cmd_move, "Move layer up", { "Move layer up%n", "Move layer down%n", "Move layer %*g %*s x %*g %*s%n",
		"Move layer %*s %*s x %*g %*s%n" }, CMD_EDITS_DOCUMENT },	// the second: a time such as +1"500 sec
	{ "Turn", cmd_turn, "Turn layer off", { "Turn layer on%n", "Turn layer off%n" }, CMD_EDITS_DOCUMENT },
	{ "Multiply", cmd_multiply, "Multiply layer by 2", { "Multiply layer by %*g%n" }, CMD_EDITS_DOCUMENT },
	{ "Undo", cmd_undo, NULL, {}, CMD_EDITS_DOCUMENT },
	{ "Base85", cmd_base85, NULL, {}, CMD_EDITS_DOCUMENT },
	{ "Selected", cmd_selected, "Selected layer 0", { "Selected layer %*s%n" }, CMD_EDITS_DOCUMENT },
	{ "Rename", cmd_rename, "Rename layer \"Voice\"", { "Rename layer \"%*[^\"]%n" }, CMD_EDITS_DOCUMENT },
	{ "zoom", cmd_zoom },
};

// The row of the command whose first word is word, NULL for none
static const command_entry_t *command_of(const char *word)
{
	for (const command_entry_t &e : command_table)
		if (strcmp(e.word, word) == 0)
			return &e;
	return NULL;
}

static int in_a_form(const char *line, const command_entry_t *e)
{
	for (int i = 0; i < CMD_FORMS_MAX && e->forms[i]; i++)
	{
		int end = -1;
		sscanf(line, e->forms[i], &end);
		if (end >= 0)
			return 1;
	}
	return 0;
}

// The table's row of a line's first word; NULL for no line, one too long or
// an unknown command
static const command_entry_t *command_of_line(const char *line)
{
	char first[CMD_WORD_SIZE];
	if (line == NULL || strnlen(line, CMD_LINE_MAX + 1) > CMD_LINE_MAX || sscanf(line, W, first) != 1)
		return NULL;
	return command_of(first);
}

int command_line_flags(const char *line)
{
	const command_entry_t *e = command_of_line(line);
	return e ? e->flags : 0;
}

int command_line_known(const char *line)
{
	return command_of_line(line) != NULL;
}

const char *command_line_refusal(const char *line, char *why, size_t size)
{
	if (why == NULL || size == 0)
		return NULL;
	why[0] = 0;
	char first[CMD_WORD_SIZE];
	const command_entry_t *e;
	if (line == NULL || sscanf(line, W, first) != 1)
		snprintf(why, size, "The line is empty: nothing was run");
	else if (strnlen(line, CMD_LINE_MAX + 1) > CMD_LINE_MAX)
		snprintf(why, size, "The line was not run: it is longer than the %d characters a command line holds", CMD_LINE_MAX);
	// a note, and whatever a stroke's lines read (their points, the line that
	// completes a rectangle), are lines the reader takes as they are
	else if (strncmp(first, "//", 2) == 0 || cmd_reader.ctx == CTX_SPRAY || cmd_reader.ctx == CTX_RECTANGLE)
		return NULL;
	else if ((e = command_of(first)) == NULL)
		snprintf(why, size, "\"%.200s\" was not run: no command begins with \"%.60s\"", line, first);
	else if (e->flags & CMD_STROKE_LINE)
		snprintf(why, size, "\"%.200s\" was not run: %s lines are read only among a stroke's lines, after a \"Draw\" line", line, first);
	else if (e->forms[0] && !in_a_form(line, e))
		snprintf(why, size, "\"%.200s\" was not run: %s is written like \"%s\"", line, first, e->example);
	else
		return NULL;
	return why;
}

// After every line that did not end early: the panel and menus show the new state
// and the frame loop re-synthesises. While an archive is replayed the loader
// has the shell show the state now and then and once at its end
// (load_archive), not after each of its lines: setting every knob and
// rebuilding the menus per line was most of a long history's replay.
static void refresh_after_line(cmd_line_t *c)
{
	if (!cmd_flags.archive_loading)
		shell_seam.refresh_ui(c->s, c->redraw);
	c->img->refresh.store(3);
	cmd_flags.panel_refresh_req = 1;
}

// The reader state is shared by the main thread and the import thread: one
// caller at a time. A line run from under a line on the same thread (by the
// shell's refresh that ends every line, say) must not wait for the lock its own
// thread holds: each thread counts how deep it is inside run_line and locks
// only at the top.
static ks_mutex_t *reader_lock()
{
	static ks_mutex_t *m = ks_mutex_init_alloc();	// made by the first line, kept
	return m;
}
static thread_local int reader_depth = 0;	// this thread's run_line calls in progress

static void run_line_held(const char *line, sound_state_t *s, char *title, int *redraw, const char *next_line)
{
	cmd_line_t c = { line, s, s->img, title, redraw, next_line };
	// the sound being saved is rendered from the document as it is: a line now
	// would change it under the render (a note changes nothing)
	if (save_job_busy() && reader_depth == 1 && strncmp(line, "//", 2) != 0 && strspn(line, " \t") < strlen(line))
	{
		cmd_refuse("\"%.200s\" was not run: '%.200s' is still being saved\n", line, save_job_path());
		user_notice_set("\"%.200s\" was not run: '%.200s' is still being saved; run it once the save has ended", line,
			get_filename_from_path(save_job_path()));
		return;
	}
	if (redraw)
		*redraw = 1;

	// Commands rescan the line into the word buffers and may run lines of their
	// own, so the first word is compared from a copy and the search ends at the
	// command that took the line.
	char first[CMD_WORD_SIZE];
	if (sscanf(line, W, first) == 1)
		for (const command_entry_t &e : command_table)
			if (strcmp(first, e.word) == 0)
			{
				snprintf(word(0), CMD_WORD_SIZE, "%s", first);
				if (e.func(&c))
					return;
				break;
			}
	stroke_line_after_table(&c);

	refresh_after_line(&c);
}

int run_line(const char *line, sound_state_t *s, char *title, int *redraw, const char *next_line)
{
	if (line == NULL || s == NULL || s->img == NULL)
		return 1;
	if (strnlen(line, CMD_LINE_MAX + 1) > CMD_LINE_MAX)
		return 1;

	if (reader_depth++ == 0)
	{
		ks_mutex_lock(reader_lock());
		cmd_reader.refused = 0;
		cmd_reader.opened_sound = 0;
	}
	run_line_held(line, s, title, redraw, next_line);
	int result = (cmd_reader.refused ? RUN_LINE_REFUSED : 0) | (cmd_reader.opened_sound ? RUN_LINE_OPENED_SOUND : 0);
	if (--reader_depth == 0)
		ks_mutex_unlock(reader_lock());
	return result;
}
