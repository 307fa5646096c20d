#include "app/io/document_io.h"
#include "app/io/sound_files.h"
#include "app/io/command_reader.h"
#include "app/io/archive.h"
#include "app/io/file_loading.h"
#include "app/io/command_path.h"
#include "app/io/user_notice.h"
#include "app/shell_seam.h"
#include "support/platform/platform_linux.h"
#include "app/fftf.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/playback.h"
#include "app/sound/synth_threads.h"
#include "app/spectral/noise_synthesis.h"
#include "app/graphics/image_state.h"
#include "app/graphics/compositing.h"
#include "support/general/parallel_rows.h"
#include "support/general/wrappers.h"
#include "support/fileio/path.h"
#include "support/memory/alloc.h"
#include "support/picture_files/picture.h"
#include "support/picture_files/tiff.h"
#include "support/graphics/raster.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

float **rgb_to_float(uint8 *rgba, int w, int h)
{
	if (rgba == NULL || w < 1 || h < 1)
		return NULL;
	float **im = calloc_2d_contig_t(float, h, w);
	if (im == NULL)
		return NULL;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const uint8 *p = &rgba[((size_t) y * w + x) * 4];
			im[y][x] = (p[0] + p[1] + p[2]) * 0.00130718954248366f;
		}
	return im;
}

void rgb_spill_complements(int C[3])
{
	// each excess over 255 goes half to each of the other two, in channel
	// order; a spill from the last channel is printed before and after
	for (int k = 0; k < 3; k++)
		if (C[k] > 255)
		{
			if (k == 2)
				fprintf(stdout, "%3d %3d %3d -> ", C[0], C[1], C[2]);
			int half = (C[k] - 255) / 2;
			C[(k + 1) % 3] += half;
			C[(k + 2) % 3] += half;
			C[k] = 255;
			if (k == 2)
				fprintf(stdout, "%3d %3d %3d\n", C[0], C[1], C[2]);
		}
}

void rgb_no_luminosity(uint8 *rgba, int w, int h)
{
	if (rgba == NULL || w < 1 || h < 1)
		return;
	for (size_t i = 0; i < (size_t) w * h; i++)
	{
		uint8 *p = &rgba[i * 4];
		int s = p[0] + p[1] + p[2];
		if (s <= 31)
		{
			// near black the colour is unreliable: lighten the same hue on the
			// complements (whose sum becomes 510), spilling any excess over 255.
			// With s at most 31 a complement comes to at most 255 x 510 / 734,
			// 177, so no spill happens; the spills stand guard should that
			// bound ever change
			double g = 1. / (765 - s);
			int C[3];
			for (int k = 0; k < 3; k++)
				C[k] = (int) ((255 - p[k]) * 510 * g);
			rgb_spill_complements(C);
			s = 0;
			for (int k = 0; k < 3; k++)
			{
				p[k] = (uint8) (255 - (C[k] > 255 ? 255 : C[k]));
				s += p[k];
			}
		}
		if (s > 0)
			for (int k = 0; k < 3; k++)
				p[k] = (uint8) (int) (p[k] * 255. / s + 0.5);
	}
}

float **float_1d_to_float_2d(float *data, xyi_t size)
{
	if (data == NULL || size.y < 1)
		return NULL;
	float **rows = (float **) malloc(size.y * sizeof(float *));
	if (rows == NULL)
		return NULL;
	for (int y = 0; y < size.y; y++)
		rows[y] = &data[(size_t) y * size.x];
	return rows;
}

// The largest magnitude in a row, NaN passed over as fmaxf does. Eight
// running maxima, which the compiler keeps in one vector register: a single
// fmaxf chain waits for each comparison in turn (on one core, 22 ms for the
// image of a 3-minute sound against 5)
static float row_peak(const float *r, int w)
{
	float m[8] = {};
	int x = 0;
	for (; x + 8 <= w; x += 8)
		for (int k = 0; k < 8; k++)
		{
			float v = fabsf(r[x + k]);
			m[k] = v > m[k] ? v : m[k];
		}
	for (; x < w; x++)
	{
		float v = fabsf(r[x]);
		m[0] = v > m[0] ? v : m[0];
	}
	float best = 0.f;
	for (int k = 0; k < 8; k++)
		best = m[k] > best ? m[k] : best;
	return best;
}

struct normi_job_t {
	float **im;
	int w, h;
	float *row_max;	// a row's peak, then nothing: the scale
	float f;
	normi_extras_t extras;	// what else is made of the scaled rows
};

static void peak_band(void *ctx, int y0, int y1)
{
	normi_job_t *j = (normi_job_t *) ctx;
	for (int y = y0; y < y1; y++)
		j->row_max[y] = row_peak(j->im[y], j->w);
}

static void scale_band(void *ctx, int y0, int y1)
{
	const normi_job_t *j = (const normi_job_t *) ctx;
	for (int y = y0; y < y1; y++)
	{
		float *r = j->im[y];
		for (int x = 0; x < j->w; x++)
			r[x] *= j->f;
		// read again while the row is still in the core's cache: a pass of
		// its own over the composite (a view of these pixels) cost the first
		// frame of a 10-minute sound 11 ms
		const normi_extras_t &e = j->extras;
		if (e.maxes)
			composite_max_row(r, j->w, j->h, y, e.maxes);
		if (e.columns && e.samples)
		{
			float *o = &e.samples[(size_t) y * e.sample_w];
			for (int x = 0; x < e.sample_w; x++)
				o[x] = r[e.columns[x]];
		}
	}
}

// On every core: the image of a 3-minute sound is 41 MB, read twice
float normi_with_extras(float **im, int w, int h, float peak, const normi_extras_t *extras)
{
	if (im == NULL || h < 1)
		return peak;
	std::vector<float> row_max((size_t) h, 0.f);
	normi_job_t j = {im, w, h, row_max.data(), 0.f, extras ? *extras : normi_extras_t{}};
	parallel_rows(h, (size_t) w, peak_band, &j);
	float m = 0.f;
	for (float v : row_max)
		m = fmaxf(m, v);
	j.f = m > 0.f ? peak / m : 0.f;
	parallel_rows(h, (size_t) w, scale_band, &j);
	return j.f;
}

float normi(float **im, int w, int h, float peak)
{
	return normi_with_extras(im, w, h, peak, NULL);
}

float *resample_fft(float *samples, size_t *len, int from_rate, int to_rate)
{
	if (samples == NULL)
		return NULL;
	if (from_rate < 1 || to_rate < 1)
	{
		wrfprintf(stderr, "resample_fft(): invalid sample rates %d Hz -> %d Hz\n", from_rate, to_rate);
		free(samples);
		*len = 0;
		return NULL;
	}
	if (*len == 0 || from_rate == to_rate)
		return samples;

	int a = from_rate, b = to_rate;
	double d = (double) *len / a;
	double e = ceil(d);
	double gd = a * e, hd = e * b;
	if (gd > INT_MAX || hd > INT_MAX)
	{
		wrfprintf(stderr, "resample_fft(): %zu samples at %d Hz are too many to resample\n", *len, a);
		free(samples);
		*len = 0;
		return NULL;
	}
	int g = (int) gd, h = (int) hd;
	float *in = (float *) realloc(samples, (size_t) g * sizeof(float));
	float *out = in ? alloc_sound_samples(h, 1) : NULL;
	if (in == NULL || out == NULL)
	{
		wrfprintf(stderr, "resample_fft(): out of memory for %d samples\n", g > h ? g : h);
		free(in ? in : samples);
		free(out);
		*len = 0;
		return NULL;
	}
	memset(&in[*len], 0, (g - *len) * sizeof(float));
	fftf(in, in, g, 0);

	// Both transforms scale by 1/sqrt(n), which would leave the level times
	// sqrt(g/h): a file recorded at 48 kHz would load 4 % louder than the same
	// sound at 44.1 kHz. This puts it back, so a sine keeps its amplitude
	float k = (float) sqrt((double) h / g);
	if (b < a)
	{
		int c = h / 2;
		for (int i = 0; i < c; i++)
		{
			out[i] = in[i] * k;
			out[h - c + i] = in[g - c + i] * k;
		}
		// taper the top of the band to soften the cut at the new Nyquist
		int i0 = (int) lrint(0.46 * h);
		for (int i = i0 > 1 ? i0 : 1; i < c; i++)
		{
			float m = 0.5f + 0.5f * cosf(i * 25.000006f / h - 11.500003f);
			out[i] *= m;
			out[h - i] *= m;
		}
	}
	else
	{
		// real parts of bins 0..(g-1)/2 and imaginary parts of bins 1..(g-1)/2;
		// a Nyquist bin of an even g has no place of its own and is dropped
		int c = (g - 1) / 2;
		out[0] = in[0] * k;
		for (int i = 1; i <= c; i++)
		{
			out[i] = in[i] * k;
			out[h - i] = in[g - i] * k;
		}
	}
	free(in);
	fftf(out, out, h, 1);
	size_t n = (size_t) llrint(d * b);
	if (n > (size_t) h)
		n = h;
	*len = n;
	float *p = (float *) realloc(out, (n ? n : 1) * sizeof(float));
	return p ? p : out;
}

float *load_sound_and_resample(const char *path, size_t *len)
{
	*len = 0;
	int mode = cmd_flags.left_channel_only + 2 * cmd_flags.right_channel_only;
	// both options at once would give an interleaved pair that the analysis
	// would take for a mono sound twice as long: mix them instead
	if (mode == 3)
		mode = 0;
	size_t frames;
	int channels, rate;
	float *s = load_sound_fl32_select_chan(path, &frames, &channels, &rate, mode);
	if (s == NULL)
		return NULL;
	*len = frames;
	if (rate != SOUND_SAMPLERATE)
		s = resample_fft(s, len, rate, SOUND_SAMPLERATE);
	return s;
}

int path_is_tiff(const char *path)
{
	char ext[64];
	return path && extract_file_extension(path, ext, sizeof ext) && strstr(ext, "tif") != NULL;
}

int file_type(const char *path)
{
	static const char *const pictures[] = { "bmp", "cut", "dds", "doom", "exr", "hdr", "gif", "ico", "jp2", "jpg", "jpeg",
		"lbm", "mdl", "mng", "pal", "pbm", "pcd", "pcx", "pgm", "pic", "png", "ppm", "psd", "psp", "raw", "sgi",
		"tga", "tif", "tiff" };
	if (path == NULL)
		return 0;
	char ext[64];
	if (extract_file_extension(path, ext, sizeof ext) == NULL || ext[0] == 0)
		return 1;
	if (strcmp(ext, "mva") == 0)
		return 3;
	for (const char *p : pictures)
		if (strcmp(ext, p) == 0)
			return 1;
	return 2;
}

uint32 file_size(FILE *f)
{
	if (f == NULL || fseek(f, 0, SEEK_END) != 0)
		return 0;
	long n = ftell(f);
	rewind(f);
	return n < 0 ? 0 : (uint32) n;
}

int save_image_mv(float **im, int w, int h, const char *path)
{
	if (im == NULL || path == NULL || w < 1 || h < 1)
		return 0;
	float m = 0.f;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			m = fmaxf(m, im[y][x]);
	// no positive value: 1 / m has no finite value, so write black
	float k = m > 0.f ? 1.f / m : 0.f;
	size_t n = (size_t) w * h;
	int ok = 0;
	if (path_is_tiff(path))
	{
		float *p = (float *) malloc(n * sizeof(float));
		if (p == NULL)
			return 0;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				p[(size_t) y * w + x] = im[y][x] * k;
		ok = save_image_tiff(path, p, {w, h}, 1, 1, 32);
		free(p);
		return ok;
	}
	raster_t r = make_raster(NULL, {w, h}, {0, 0}, IMAGE_USE_SRGB);
	if (r.srgb == NULL)
		return 0;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			float v = im[y][x] * k;
			uint8 g = v >= 1.17549435e-38f ? (uint8) (int) (sqrtf(fminf(v, 1.f)) * 255.f) : 0;
			r.srgb[(size_t) y * w + x] = { g, g, g, 255 };
		}
	ok = save_image_srgb_libstb(path, 92, r);
	free_raster(&r);
	return ok;
}

int render_document_prepare(sound_state_t *s, sound_state_t *r, int *lossless)
{
	*lossless = 0;
	image_state_t *img = s ? s->img : NULL;
	if (img == NULL || img->composite == NULL || img->w < 1 || img->h < 2)
	{
		wrfprintf(stderr, "There is no image of at least 2 rows to make a sound from\n");
		return 0;
	}
	// the workers wait for as long as processing stays suspended
	if (sound_flags.suspend_on.load())
	{
		wrfprintf(stderr, "Processing is suspended, so no sound can be rendered; resume it first\n");
		return 0;
	}
	*lossless = synthesis_mode().lossless_mode && orig_snd && orig_len > 0;
	double length = *lossless ? (double) orig_len : nearbyint((double) img->w * SOUND_SAMPLERATE / s->pps);
	if (!(length >= 1.) || length > (double) sound_max_length())
	{
		wrfprintf(stderr, "An image of %d columns at %g px/s gives no sound that can be rendered\n", img->w, s->pps);
		return 0;
	}

	make_sound_struct_copy(s, r, img);
	r->length = (int) length;
	int ok = resize_sound(r, NULL, r->length) && set_block_geometry(r, img->w, img->h, sound_flags.long_block_on);
	if (ok && !*lossless)
	{
		r->band_noise = init_noise_array(r->block_w, img->h, &r->block_len, SOUND_SAMPLERATE, r->fmin, r->pps, r->fmax, r->logbase);
		r->noise_rows = img->h;
		ok = r->band_noise != NULL;
	}
	if (!ok)
		free_sound_struct_copy(r);
	return ok;
}

float *render_document_run(sound_state_t *r, int lossless, size_t *len)
{
	*len = 0;
	float *out = NULL;
	if (start_sound_threads(r, lossless, 0) > 0)
	{
		join_sound_threads(r);
		// a block a worker could not render (no memory, no composite) is
		// left at 0: the file would have a silent gap and say it was saved
		for (int i = 0; i < r->block_count; i++)
			if (r->block_status[i].load(std::memory_order_acquire) != 2)
			{
				wrfprintf(stderr, "Block %d of %d of the sound could not be rendered; no sound rendered\n", i, r->block_count);
				return NULL;
			}
		out = (float *) malloc((size_t) r->length * sizeof(float));
		if (out)
		{
			// as it plays: to full scale, or with Unnormalised Output at the level
			// the synthesis gives (a float file keeps samples past full scale)
			float k = stored_sound_factor(r->norm.load());
			for (int i = 0; i < r->length; i++)
				out[i] = r->blocks[i / SOUND_BLOCK_SIZE][i % SOUND_BLOCK_SIZE] * k;
			*len = (size_t) r->length;
		}
		else
			wrfprintf(stderr, "Not enough memory for a sound of %d samples\n", r->length);
	}
	else
		wrfprintf(stderr, "The synthesis workers could not be started; no sound rendered\n");
	return out;
}

float *render_document_sound(sound_state_t *s, size_t *len)
{
	*len = 0;
	sound_state_t r{};
	int lossless;
	if (!render_document_prepare(s, &r, &lossless))
		return NULL;
	float *out = render_document_run(&r, lossless, len);
	free_sound_struct_copy(&r);
	return out;
}

int is_sound_writer_path(const char *path)
{
	static const char *ext[] = { "wav", "wave", "aif", "aiff", "aifc" };
	return check_path_against_extension_list(path, ext, sizeof ext / sizeof ext[0]);
}

int save_document_file(sound_state_t *s, const char *path, const char *title)
{
	image_state_t *img = s ? s->img : NULL;
	if (img == NULL || path == NULL || path[0] == 0)
		return 0;
	if (img->needs_processing)
		process_layers(s);
	int kind = file_type(path);
	if (kind == 3)
	{
		if (save_archive_status(path, s, title ? title : "") != 0)
		{
			wrfprintf(stderr, "The archive '%s' was not saved\n", path);
			return 0;
		}
		// the project holds everything now; a picture or a sound holds only the result
		img->as_saved = 1;
		return 1;
	}
	if (img->composite == NULL)
	{
		wrfprintf(stderr, "There is no image to save as '%s'\n", path);
		return 0;
	}

	if (kind == 1)
	{
		// the redraw thread may recomposite meanwhile
		ks_mutex_lock(&img->image_mutex);
		int ok = save_image_mv(img->composite, img->w, img->h, path);
		ks_mutex_unlock(&img->image_mutex);
		if (!ok)
			wrfprintf(stderr, "The image could not be saved as '%s'\n", path);
		return ok;
	}

	if (!is_sound_writer_path(path))
	{
		wrfprintf(stderr, "Sounds are saved as 32-bit float WAV (.wav) or AIFC (.aif, .aiff, .aifc), not as '%s'\n", path);
		return 0;
	}
	size_t n = 0;
	float *snd = render_document_sound(s, &n);
	if (snd == NULL)
	{
		wrfprintf(stderr, "The sound was not saved as '%s'\n", path);
		return 0;
	}
	int ok = save_sound_fl32_file(path, snd, n, 1, SOUND_SAMPLERATE) == 0;
	free(snd);
	if (!ok)
		wrfprintf(stderr, "The sound could not be saved as '%s'\n", path);
	return ok;
}

// new_image and load_sound build the document through the loader and the
// reception of "Open" rather than on their own: a second builder would keep
// its own copy of the locking, the analysis, the layer set-up and the view
// fitting, and drift from what "Open" makes of the same file.
int new_image(sound_state_t *s, const char *path)
{
	if (s == NULL || s->img == NULL)
		return 0;
	image_state_t *img = s->img;
	if (path && path[0])
	{
		if (file_type(path) != 1)
		{
			wrfprintf(stderr, "new_image(): %s is not a picture\n", path);
			return 0;
		}
		if (load_file_for_command(s, path, 0, 0, 0) != 0 || !s->load.done.load())
			return 0;
		loaded_file_reception(s);
		return img->composite != NULL;
	}

	// blank: as wide as the view, as tall as the analysis range
	double h = (log2((double) s->anal.fmax) - log2((double) s->anal.fmin)) * s->anal.bpo + 1.5;
	int w = img->display_w > 0 ? img->display_w + 1 : 1024;
	if (!image_size_is_valid(w, h))
	{
		wrfprintf(stderr, "new_image(): the analysis range %g Hz - %g Hz at %g px/octave gives no image height\n", s->anal.fmin, s->anal.fmax, s->anal.bpo);
		return 0;
	}
	int redraw = 0;
	char line[128];
	run_line("Clear image", s, NULL, &redraw, NULL);
	snprintf(line, sizeof line, "Dimensions %d px x %d px", w, (int) h);
	run_line(line, s, NULL, &redraw, NULL);
	run_line("New layer \"Layer 0\"", s, NULL, &redraw, NULL);
	if (img->composite == NULL || img->count < 1)
		return 0;
	// a black picture behind the gradient view
	uint8 *pic = (uint8 *) calloc((size_t) img->w * img->h, 4);
	ks_mutex_lock(&img->image_mutex);
	free(img->pic);
	img->pic = pic;
	img->pic_w = img->w;
	img->pic_h = img->h;
	img->gradient = 1;
	img->name_counter = 0;
	ks_mutex_unlock(&img->image_mutex);
	s->fmin = s->anal.fmin;
	s->fmax = s->anal.fmax;
	s->logbase = s->anal.logbase;
	if (s->anal.pps > 0.f)
	{
		snprintf(line, sizeof line, "Time resolution %.9g px/s", s->anal.pps);
		run_line(line, s, NULL, &redraw, NULL);
	}
	shell_seam.fit_view(img);
	img->needs_processing = 1;
	img->refresh.store(3);
	return 1;
}

int load_sound(const char *path, sound_state_t *s)
{
	if (s == NULL || s->img == NULL || path == NULL)
		return 0;
	if (file_type(path) != 2)
	{
		wrfprintf(stderr, "load_sound(): %s is not a sound file\n", path);
		return 0;
	}
	if (load_file_for_command(s, path, 0, 0, 0) != 0 || !s->load.done.load())
		return 0;
	int made = s->load.image != NULL;
	loaded_file_reception(s);
	if (!made)	// nothing came of it: let the user pick another file
		cmd_flags.native_open_req = 1;
	return made;
}

// One file as mono samples at its own rate; NULL (message) when unreadable
static float *mono_of(const char *path, size_t *n, int *rate)
{
	int channels;
	float *p = load_sound_fl32_select_chan(path, n, &channels, rate, 0);
	if (p == NULL || *n == 0)
	{
		wrfprintf(stderr, "Mix to stereo: %s could not be read\n", path ? path : "(no file)");
		free(p);
		return NULL;
	}
	return p;
}

int stereo_merge_files(const char *left_path, const char *right_path, const char *out_path)
{
	char ext[16];
	if (out_path == NULL || extract_file_extension(out_path, ext, sizeof ext) == NULL
		|| (strcmp(ext, "wav") && strcmp(ext, "wave") && strcmp(ext, "aif") && strcmp(ext, "aiff") && strcmp(ext, "aifc")))
	{
		wrfprintf(stderr, "Mix to stereo: %s needs a .wav or .aiff name\n", out_path ? out_path : "(no file)");
		return -1;
	}
	size_t nl = 0, nr = 0;
	int rl = 0, rr = 0;
	float *l = mono_of(left_path, &nl, &rl);
	float *r = l ? mono_of(right_path, &nr, &rr) : NULL;
	if (r && rr != rl)
		r = resample_fft(r, &nr, rr, rl);
	int result = -1;
	if (l && r && nr > 0)
	{
		size_t n = nl > nr ? nl : nr;
		float *out = (float *) calloc(n * 2, sizeof(float));
		if (out)
		{
			for (size_t i = 0; i < nl; i++)
				out[i * 2] = l[i];
			for (size_t i = 0; i < nr; i++)
				out[i * 2 + 1] = r[i];
			result = save_sound_fl32_file(out_path, out, n, 2, rl) == 0 ? 0 : -1;
			free(out);
		}
		else
			wrfprintf(stderr, "Mix to stereo: not enough memory for %zu frames\n", n);
	}
	free(l);
	free(r);
	return result;
}

int stereo_merge_told(const char *left_path, const char *right_path, const char *out_path)
{
	wrcatch_t why;	// the first reason printed, for the status line
	wrcatch_open(&why);
	int result = stereo_merge_files(left_path, right_path, out_path);
	wrcatch_close(&why);
	const char *prefix = "Mix to stereo: ";
	if (result != 0)
		user_notice_set("%s%s", strncmp(why.line, prefix, strlen(prefix)) ? prefix : "",
			why.line[0] ? why.line : "the file could not be written");
	else
		user_notice_set("Mix to stereo: '%s' written", get_filename_from_path(out_path));
	return result;
}

void stereo_merge()
{
	const char *sounds = "Sound file\1*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;*.mp3\1";
	char *left = open_file_dialog(sounds, chooser_start_folder());
	char *right = left ? open_file_dialog(sounds, chooser_start_folder()) : NULL;
	char *out = right ? save_file_dialog("WAV file\1*.wav\1AIFF file\1*.aiff;*.aif;*.aifc\1", chooser_start_folder()) : NULL;
	if (out)
		stereo_merge_told(left, right, out);
	free(left);
	free(right);
	free(out);
}

void image_no_zero()
{
}
