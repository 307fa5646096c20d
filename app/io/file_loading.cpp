#include "app/io/file_loading.h"
#include "app/io/save_job.h"
#include "app/io/archive.h"
#include "app/io/command_reader.h"
#include "app/io/early_load.h"
#include "app/shell_seam.h"
#include "app/io/document_io.h"
#include "app/io/history.h"
#include "app/io/command_flags.h"
#include "app/io/sound_files.h"
#include "app/io/sound_length.h"
#include "app/io/sound_read_note.h"
#include "app/io/user_notice.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_view.h"
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "app/spectral/analysis.h"
#include "support/general/parallel_rows.h"
#include "support/general/time.h"
#include "support/gui/main_loop.h"
#include "support/general/wrappers.h"
#include "support/fileio/path.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/picture_files/tiff.h"
#include "support/graphics/blit.h"
#include "support/memory/alloc.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

char input_audio_name[2048] = "";

// Only regular files: fopen of a named pipe would wait for a writer forever
static int readable(const char *path)
{
	FILE *f = fopen_regular(path, NULL);
	if (f)
		fclose(f);
	return f != NULL;
}

// 1 when path names something that is there but is no regular file
static int is_not_regular(const char *path)
{
	int not_regular = 0;
	FILE *f = fopen_regular(path, &not_regular);
	if (f)
		fclose(f);
	return not_regular;
}

// Where resolve_open_path found something that is not a regular file: the path
// as given or its name in the folder; NULL when there is none
static const char *non_regular_place(const char *path, const char *folder, char *out)
{
	if (path == NULL || path[0] == 0)
		return NULL;
	if (is_not_regular(path))
		return path;
	if (folder && folder[0] && snprintf(out, 4096, "%s/%s", folder, get_filename_from_path(path)) < 4096 && is_not_regular(out))
		return out;
	return NULL;
}

char *resolve_open_path(const char *path, char *out, const char *folder)
{
	out[0] = 0;
	if (path == NULL || path[0] == 0)
		return NULL;
	if (readable(path))
	{
		snprintf(out, 4096, "%s", path);
		return out;
	}
	if (folder && folder[0])
	{
		int n = snprintf(out, 4096, "%s/%s", folder, get_filename_from_path(path));
		if (n >= 4096 || !readable(out))
			out[0] = 0;
	}
	return out;
}

// The reason in the first line a failed load printed, without the name of the
// function that printed it ("In load_sound_wav_mem(): ") or the path before it
static const char *reason_in_line(const char *line, const char *path)
{
	const char *p = line;
	if (strncmp(p, "In ", 3) == 0)
	{
		const char *q = p + 3;
		while (isalnum((unsigned char) *q) || *q == '_')
			q++;
		if (strncmp(q, "(): ", 4) == 0)
			p = q + 4;
	}
	size_t n = path ? strlen(path) : 0;
	const char *at = n ? strstr(p, path) : NULL;
	if (at && strncmp(at + n, ": ", 2) == 0 && at[n + 2])
		p = at + n + 2;
	return p;
}

// Tells the user that nothing came of the load of req->path, and why: the
// first line the decoders printed, or what the loader knows without one
static void tell_nothing_read(const load_request_t *req, int kind, size_t samples, const char *caught)
{
	const char *why = reason_in_line(caught, req->path);
	// the sound readers say nothing of an extension they don't know
	if (why[0] == 0 && kind == 2 && sound_format_of_path(req->path) == SOUND_FORMAT_NONE)
		why = "its extension is neither a picture nor a sound format this program reads";
	else if (why[0] == 0 && kind == 2 && samples == 0)
		why = "the sound holds no samples";
	else if (why[0] == 0)
		why = "no picture or sound could be decoded from it";
	char text[sizeof(wrcatch_t::line)];
	snprintf(text, sizeof text, "%s", why);
	for (size_t n = strlen(text); n > 0 && (text[n - 1] == '.' || text[n - 1] == ' '); n--)
		text[n - 1] = 0;
	user_notice_set("Nothing could be read from '%s' (%s); the document is unchanged", get_filename_from_path(req->path), text);
}

void scale_to_layer(float **dst, xyi_t dst_size, float **src, xyi_t src_size, xyi_t modes)
{
	if (dst == NULL || src == NULL || src_size.x < 1 || src_size.y < 1 || dst_size.x < 1 || dst_size.y < 1)
		return;
	// a fitted axis puts the first and last source pixels on the first and last destination ones
	double kx = (modes.x == 1 && src_size.x > 1) ? (double) (dst_size.x - 1) / (src_size.x - 1) : 1.;
	double ky = (modes.y == 1 && src_size.y > 1) ? (double) (dst_size.y - 1) / (src_size.y - 1) : 1.;
	blit_scale_float(dst, dst_size, src, src_size, 1, get_pixel_address_2d, kx, ky, 0., 0.);
}

// Samples of the first view a loader makes at most (64 MB)
enum : size_t { FIRST_VIEW_SAMPLES_MAX = (size_t) 1 << 24 };

// The columns the first view of a w x h image samples, the whole image by
// nearest sampling in view_width_hint's width, when that view is far
// narrower than the image: it then shows a few pixels of each row, which
// read from the composite cost as much as a pass over it (a cache line a
// pixel, and every page of the composite's view mapped). None otherwise.
static std::vector<int> first_view_columns(int w, int h)
{
	const int dw = view_width_hint.load(std::memory_order_relaxed);
	std::vector<int> columns;
	if (dw <= 0 || (size_t) dw * 4 > (size_t) w || (size_t) dw * h > FIRST_VIEW_SAMPLES_MAX)
		return columns;
	columns.resize(dw);
	for (int x = 0; x < dw; x++)
		columns[x] = view_nearest_source(x, dw, w);
	return columns;
}

int load_file_isolated_thread(load_request_t *req)
{
	int kind = file_type(req->path);
	if (kind == 3)
		return -1;
	// a finished load not yet taken in would be lost (and its buffers leaked)
	if (req->done.load(std::memory_order_acquire))
	{
		wrfprintf(stderr, "load_file_isolated_thread(): the previous load of '%s' hasn't been taken in yet\n", req->path);
		return -1;
	}
	xyi_t size = {0, 0};
	float **image = NULL;
	size_t samples = 0;
	// the first line a decoder prints while it fails is the reason the user is told
	wrcatch_t why;
	wrcatch_open(&why);

	if (kind == 2)
	{
		float r = SOUND_SAMPLERATE;
		double hd = (log2(req->anal.fmax) - log2(req->anal.fmin)) * req->anal.bpo + 1.5;
		// settings read from a file can ask for sizes no image has (or for NaN):
		// they are refused by name, never cast
		int h = hd >= 1. && hd < IMAGE_MAX_SIDE + 1. ? (int) hd : 0;
		// The rows' plans are made from the length the header states while
		// the samples are read. A file at another rate is left to plan after
		// its resampling, whose rounding decides the length.
		anal_plans_t *plans = NULL;
		size_t stated = 0;
		int stated_rate = 0;
		if (h > 0 && sound_file_stated_length(req->path, &stated, &stated_rate) && stated_rate == SOUND_SAMPLERATE
			&& stated <= INT_MAX)
			plans = anal_plans_start((int) stated, SOUND_SAMPLERATE, h, req->anal.fmax / r, req->anal.pps / r,
				req->anal.fmin / r, req->anal.bpo, req->anal.min_bpo, req->anal.transition_pps, req->anal.logbase,
				req->constant_tr);
		size_t n = 0;
		float *s = load_sound_and_resample(req->path, &n);
		samples = n;
		// what is there is opened and the user told how much of the file that is (on
		// stdout: a line on stderr would be taken for the reason of a later failure)
		sound_read_note_t note = sound_read_note_last();
		if (s && note.frames_declared)
		{
			double got = note.frames_read / note.rate, said = note.frames_declared / note.rate;
			wrfprintf(stdout, "'%s' ends early: %.3f s of the %.3f s its header states were read\n", req->path, got, said);
			user_notice_set("File '%s' ends early: read %.2f s of %.2f s", get_filename_from_path(req->path), got, said);
		}
		double wd = n * (double) req->anal.pps / SOUND_SAMPLERATE;
		int w = wd >= 1. && wd < IMAGE_MAX_SIDE + 1. ? (int) wd : 0;
		if (s && n > 0 && (w == 0 || h == 0))
			wrfprintf(stderr, "'%s' is not analysed: %.4g rows by %.4g columns is no image size (analysis range %g Hz - %g Hz, %g px/octave, %g px/s)\n",
				req->path, hd, wd, req->anal.fmin, req->anal.fmax, req->anal.bpo, req->anal.pps);
		if (s && n > 0 && w > 0 && h > 0)
		{
			// the plans are checked there against the length read
			image = anal_with_plans(s, (int) n, SOUND_SAMPLERATE, &w, h, req->anal.fmax / r, req->anal.pps / r,
				req->anal.fmin / r, req->anal.bpo, req->anal.min_bpo, req->anal.transition_pps, req->anal.logbase,
				req->constant_tr, 0, plans);
			if (image)
			{
				size = {w, h};
				// the runs of the first composite, a view of these pixels, and
				// the pixels its first view samples are made as they are
				// written (none when the blocks can't be had)
				req->image_max = (float *) malloc(composite_max_floats(w, h) * sizeof(float));
				std::vector<int> columns = first_view_columns(w, h);
				req->view_samples = columns.empty() ? NULL : (float *) malloc(columns.size() * h * sizeof(float));
				req->view_samples_w = req->view_samples ? (int) columns.size() : 0;
				normi_extras_t extras = {req->image_max, columns.data(), req->view_samples_w, req->view_samples};
				normi_with_extras(image, w, h, 1.f, &extras);
				// from here on its views show these pixels, whatever the
				// layer they become writes
				seal_2d_contig((void **) image);
			}
		}
		anal_plans_free(plans);	// what a failed read or a refused analysis left
		if (req->import || image == NULL)
		{
			free(s);
			s = NULL;
			n = 0;
		}
		else
		{
			// the document's original shares the image's pages until one is written
			req->orig_image = (float **) view_2d_contig((void **) image, h, w, sizeof(float));
		}
		req->samples = s;
		req->sample_count = n;
	}
	else if (path_is_tiff(req->path))
	{
		int ch = 1;
		float *p = load_tiff_file(req->path, &size, &ch);
		if (p && size.x > 0 && size.y > 0)
		{
			image = calloc_2d_contig_t(float, size.y, size.x);
			if (image)
				memcpy(image[0], p, (size_t) size.x * size.y * sizeof(float));
		}
		free(p);
		if (image == NULL)
			size = {0, 0};
	}
	else
	{
		int w, h;
		uint8 *rgba = load_image_mv(req->path, &w, &h, 0);
		if (rgba)
		{
			image = rgb_to_float(rgba, w, h);
			if (image)
			{
				for (size_t i = 0; i < (size_t) w * h; i++)
					image[0][i] *= image[0][i];
				size = {w, h};
			}
			if (req->import || image == NULL)
				free(rgba);
			else
			{
				rgb_no_luminosity(rgba, w, h);
				req->rgba = rgba;
			}
		}
	}
	req->size = size;

	if (req->import)
	{
		if (req->h_mode == 0) req->target_size.x = size.x;
		if (req->h_mode == 2 && size.x > req->target_size.x) req->target_size.x = size.x;
		if (req->v_mode == 0) req->target_size.y = size.y;
		if (req->v_mode == 2 && size.y > req->target_size.y) req->target_size.y = size.y;
	}
	xyi_t t = req->target_size;
	if ((t.x == 0 && t.y == 0) || (t.x == size.x && t.y == size.y))
		req->target_size = size;
	else if (image)
	{
		float **scaled = t.x > 0 && t.y > 0 ? calloc_2d_contig_t(float, t.y, t.x) : NULL;
		if (scaled)
			scale_to_layer(scaled, t, image, size, {req->h_mode, req->v_mode});
		free_2d((void **) image, 1);
		image = scaled;
		free(req->image_max);	// they were of the image before its scaling
		req->image_max = NULL;
		free(req->view_samples);
		req->view_samples = NULL;
	}
	wrcatch_close(&why);
	// told here, on the loader's thread: the reception only says it in the log
	if (image == NULL && !req->quiet)
		tell_nothing_read(req, kind, samples, why.line);
	// a picture read short of what its file declares (cut, or with damaged data)
	// opens with what is there, and the user is told what the reader could not read
	else if (image && kind != 2 && why.line[0] && !req->quiet)
	{
		const char *mark = " was read with a warning: ", *reason = strstr(why.line, mark);
		user_notice_add("File '%s' was not read whole: %s", get_filename_from_path(req->path), reason ? reason + strlen(mark) : why.line);
	}
	req->image = image;
	req->done.store(1, std::memory_order_release);	// everything above is visible to the taker
	return 0;
}

void load_request_clear(load_request_t *req)
{
	free_null_2d((void ***) &req->image, 1);
	free_null_2d((void ***) &req->orig_image, 1);
	free(req->image_max);
	req->image_max = NULL;
	free(req->view_samples);
	req->view_samples = NULL;
	req->view_samples_w = 0;
	free(req->samples);
	free(req->rgba);
	req->samples = NULL;
	req->rgba = NULL;
	req->import = req->h_mode = req->v_mode = 0;
	req->anal = {};
	req->constant_tr = 0;
	req->target_size = req->size = {0, 0};
	req->sample_count = 0;
	req->quiet = 0;
	memset(req->path, 0, sizeof req->path);
	req->record_line[0] = 0;
	req->record_analysis = 0;
	req->new_document = 0;
	req->thread = 0;
	req->done.store(0, std::memory_order_release);
}

// Fills the request of an "Open"/"Import"; 0 (message) when the file is found nowhere
static int fill_request(sound_state_t *s, load_request_t *req, const char *path, int import, int h_mode, int v_mode)
{
	req->anal = s->anal;
	// a replayed line has the option in its minimum pitch resolution already
	req->constant_tr = cmd_flags.constant_tr_on.load() && !cmd_flags.archive_loading.load();
	req->import = import;
	req->h_mode = h_mode;
	req->v_mode = v_mode;
	req->target_size = {0, 0};
	if (import)
	{
		image_state_t *img = s->img;
		if (img && img->composite && img->w > 0 && img->h > 0)
			req->target_size = {img->w, img->h};
		else	// nothing to fit into: the document takes the loaded size
			req->h_mode = req->v_mode = 0;
	}
	if (resolve_open_path(path, req->path, current_doc_directory) == NULL || req->path[0] == 0)
	{
		char place[4096];
		const char *odd = non_regular_place(path, current_doc_directory, place);
		if (odd)
		{
			wrfprintf(stderr, "'%s' is not a regular file (a folder, pipe or device); nothing is opened\n", odd);
			user_notice_set("'%s' is not a regular file (a folder, pipe or device); nothing is opened", odd);
		}
		else
		{
			wrfprintf(stderr, "File '%s' not found, neither as given nor in '%s'; nothing is opened\n", path ? path : "", current_doc_directory);
			user_notice_set("File '%s' not found, neither as given nor in '%s'; nothing is opened", path ? path : "", current_doc_directory);
		}
		return 0;
	}
	// the document's folder is one the program saves into: what a save killed
	// there left goes now (once a folder, the folder of the last open kept)
	static char cleaned[4096];
	char folder[4096];
	snprintf(folder, sizeof folder, "%s", req->path);
	char *slash = strrchr(folder, '/');
	if (slash)
		slash[1] = 0;
	else
		folder[0] = 0;
	if (strcmp(folder, cleaned) != 0 && !cmd_flags.archive_loading.load())
	{
		remove_stale_save_temps(folder);
		snprintf(cleaned, sizeof cleaned, "%s", folder);
	}
	return 1;
}

// Only the Open window's loader thread runs low: a load run on the calling
// thread (a command line, the main thread's "Open") must not slow that
// thread, nor every thread it starts afterwards, which inherit its priority,
// and the command line's file, read on a thread so that its progress shows,
// keeps the priority it would have had on the main thread
static void *load_thread_body(void *arg)
{
	load_request_t *req = (load_request_t *) arg;
	if (req->low_priority)
		ks_thread_set_priority_low();
	if (!early_load_take(req))
		load_file_isolated_thread(req);
	main_loop_wake();	// the frame loop takes the result in now, not at the end of its wait
	return NULL;
}

// A replay's "Open" of a sound: the loader on a thread of this thread's
// priority while this one shows the replay's progress with the analysis's, as
// the replay does between two lines, until the result is there for the taker
static int load_showing_replay_progress(sound_state_t *s, load_request_t *req)
{
	anal_progress_reset();
	if (ks_thread_create(&req->thread, load_thread_body, req) != 1)
		return load_file_isolated_thread(req);
	char what[400];
	const char *name = get_filename_from_path(req->path);
	while (!req->done.load(std::memory_order_acquire))
	{
		snprintf(what, sizeof what, "%s (analysing '%.200s': %d%%)", replay_progress.what, name,
			(int) (anal_progress.load() * 100.));
		shell_seam.load_progress(s, what, replay_progress.done, replay_progress.total);
		replay_progress.shown = 1;
		sleep_ms((int) (LOAD_PROGRESS_SECONDS * 1000.));
	}
	ks_thread_join_and_null(&req->thread);
	return 0;	// as the loader on this thread
}

// Both entries: one load at a time, never an archive, then the loader on this
// thread or on its own
// threaded: 0 on this thread, 1 on a thread of its own at low priority, 2 on
// a thread of its own at this thread's priority
static int start_load(sound_state_t *s, const char *path, int import, int h_mode, int v_mode, int threaded)
{
	if (s == NULL)
		return 0;
	load_request_t *req = &s->load;
	// the command side of the hand-over: a result waiting to be taken in keeps its fields
	if (req->done.load(std::memory_order_acquire) || req->thread)
	{
		wrfprintf(stderr, "'%s' is not opened: the file loaded before hasn't been taken in yet\n", path ? path : "");
		user_notice_set("'%s' is not opened: the file loaded before hasn't been taken in yet", path ? path : "");
		return -1;
	}
	// the save under way renders the document this load would replace
	if (save_job_busy())
	{
		wrfprintf(stderr, "'%s' is not opened: '%s' is still being saved\n", path ? path : "", save_job_path());
		user_notice_set("'%s' is not opened: '%s' is still being saved; open it once the save has ended", path ? path : "", save_job_path());
		return -1;
	}
	// an archive is read line by line, not loaded here; a loader thread would
	// never set done and stay unjoined
	if (file_type(path) == 3)
		return -1;
	if (!fill_request(s, req, path, import, h_mode, v_mode))
	{
		load_request_clear(req);
		return 0;
	}
	req->low_priority = threaded == 1;
	if (!threaded)
	{
		early_load_discard();	// only the loader's thread takes it
		if (replay_progress.what && file_type(path) == 2)
			return load_showing_replay_progress(s, req);
		return load_file_isolated_thread(req);
	}
	return ks_thread_create(&req->thread, load_thread_body, req);
}

int load_file_for_command(sound_state_t *s, const char *path, int import, int h_mode, int v_mode)
{
	return start_load(s, path, import, h_mode, v_mode, 0);
}

int load_file_caller(sound_state_t *s, const char *path)
{
	return start_load(s, path, 0, 0, 0, 1);
}

int load_file_start_thread(sound_state_t *s, const char *path, int import, int h_mode, int v_mode, int low_priority)
{
	return start_load(s, path, import, h_mode, v_mode, low_priority ? 1 : 2);
}

int load_file_pending(const sound_state_t *s)
{
	// thread is written by the main thread alone (started here, joined by the reception)
	return s && (s->load.thread || s->load.done.load(std::memory_order_acquire));
}

// The file name as a layer name that reads back whole from its "New layer" line
static void layer_name_of(const char *path, char *out, size_t size)
{
	snprintf(out, size, "%s", get_filename_from_path(path));
	for (char *p = out; *p; p++)
		if (*p == '"' || *p == '\n' || *p == '\r')
			*p = '_';
	cut_utf8_text(out, LAYER_NAME_MAX);
}

// Runs a document line made from format, not recorded in the history
static void run_doc_line(sound_state_t *s, int *redraw, const char *format, ...) __attribute__((format(printf, 3, 4)));
static void run_doc_line(sound_state_t *s, int *redraw, const char *format, ...)
{
	char line[CMD_LINE_MAX + 1];
	va_list args;
	va_start(args, format);
	vsnprintf(line, sizeof line, format, args);
	va_end(args);
	run_line(line, s, NULL, redraw, NULL);
}

void loaded_file_reception(sound_state_t *s)
{
	if (s == NULL || s->img == NULL)
		return;
	load_request_t *req = &s->load;
	if (!req->done.load(std::memory_order_acquire))
		return;
	ks_thread_join_and_null(&req->thread);
	image_state_t *img = s->img;
	const xyi_t t = req->target_size;
	int redraw = 0;

	// a load that gave nothing must not empty the user's document; the loader
	// told the user why when it read no image
	if (req->image == NULL || t.x < 1 || t.y < 1)
	{
		wrfprintf(stderr, "Nothing could be read from '%s'; the document is unchanged\n", req->path);
		if (req->image)
			user_notice_set("Nothing could be read from '%s'; the document is unchanged", get_filename_from_path(req->path));
		load_request_clear(req);
		return;
	}
	// a size the document refuses would clear it and then fail to make the new one
	if (!req->import && !image_size_is_valid(t.x, t.y))
	{
		wrfprintf(stderr, "'%s' gives an image of %d x %d pixels, more than a document can hold; the document is unchanged\n", req->path, t.x, t.y);
		user_notice_set("'%s' gives an image of %d x %d pixels, more than a document can hold; the document is unchanged",
			get_filename_from_path(req->path), t.x, t.y);
		load_request_clear(req);
		return;
	}
	end_sound_threads(s);

	// a load of the Open window is recorded now that it gave a document: a
	// file that opened nothing leaves no line that does nothing
	if (req->new_document)
	{
		// the file's document comes in unedited: the lines recorded for the
		// open (analysis settings, "Open") and its reception change nothing of it
		img->as_saved = 1;
		doc_directory_from_path(req->path);
		history_start_new();
	}
	if (req->record_line[0])
	{
		if (req->record_analysis)
			print_analysis_lines(s, &req->anal, req->constant_tr);
		print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "%s", req->record_line);
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "%s", "");
	}

	char name[CMD_WORD_SIZE];
	layer_name_of(req->path, name, sizeof name);
	const int sound = file_type(req->path) == 2;
	const xyi_t modes = {req->h_mode, req->v_mode};

	if (req->import)
	{
		// extend the document where the mode asks (or where there is none yet)
		int have = img->composite != NULL;
		int w = have ? img->w : 0, h = have ? img->h : 0;
		if (req->h_mode == 2 || !have)
			w = w > t.x ? w : t.x;
		if (req->v_mode == 2 || !have)
			h = h > t.y ? h : t.y;
		if (!have || w != img->w || h != img->h)
			run_doc_line(s, &redraw, "Crop %d px x %d px", w, h);
		run_doc_line(s, &redraw, "New layer \"%s\"", name);
		ks_mutex_lock(&img->image_mutex);
		layer_t *l = current_pixel_layer(img);
		if (l && img->w == t.x && img->h == t.y)
		{
			free_2d((void **) l->data, 1);
			l->data = req->image;
			req->image = NULL;
		}
		else if (l)
			scale_to_layer(l->data, {img->w, img->h}, req->image, t, modes);
		ks_mutex_unlock(&img->image_mutex);
	}
	else
	{
		cmd_flags.view_layer_only = 0;
		shell_seam.menu_check("Layers", "View Current Layer Only", 0);
		if (s->block_status)
			for (int i = 0; i < s->block_count; i++)
				s->block_status[i].store(0);
		s->norm.store(0.f);

		run_doc_line(s, &redraw, "Clear image");
		run_doc_line(s, &redraw, "Dimensions %d px x %d px", t.x, t.y);
		// the block geometry of the original sound below follows the new time resolution
		if (req->anal.pps > 0.f)
			run_doc_line(s, &redraw, "Time resolution %.9g px/s", req->anal.pps);
		run_doc_line(s, &redraw, "New layer \"%s\"", name);
		ks_mutex_lock(&img->image_mutex);
		layer_t *l = current_pixel_layer(img);
		if (l && img->w == t.x && img->h == t.y)
		{
			free_2d((void **) l->data, 1);
			l->data = req->image;
			req->image = NULL;
			// the runs of the layer's pixels, for the composite the next
			// compositing (the first redraw's) makes a view of them; the
			// lines above ran before, and a compositing of theirs would have
			// dropped them
			if (req->image_max && l->data)
			{
				free(img->loaded_max);
				img->loaded_max = req->image_max;
				img->loaded_max_of = l->data[0];
				req->image_max = NULL;
				free(img->loaded_view);
				img->loaded_view = req->view_samples;
				img->loaded_view_w = req->view_samples_w;
				req->view_samples = NULL;
			}
		}
		ks_mutex_unlock(&img->image_mutex);

		if (req->orig_image)
		{
			run_doc_line(s, &redraw, "New original image (%d x %d)", req->size.x, req->size.y);
			if (img->orig && img->orig_w == req->size.x && img->orig_h == req->size.y)
			{
				free_2d((void **) img->orig, 1);
				img->orig = req->orig_image;
				req->orig_image = NULL;
			}
		}
		if (req->samples)
		{
			run_doc_line(s, &redraw, "New original sound (%zu samples)", req->sample_count);
			if (orig_snd && orig_len >= 0 && (size_t) orig_len == req->sample_count)
			{
				// the loaded samples become the original sound, grown in place
				// to its storage, rather than copied into the zeros the line made
				size_t n = req->sample_count;
				size_t len = (size_t) orig_sound_storage(s->block_count, s->block_len, (long long) n);
				float *p = (float *) realloc(req->samples, len * sizeof(float));
				if (p)
				{
					req->samples = NULL;
					memset(p + n, 0, (len - n) * sizeof(float));
					orig_sound_set(p, (int) n);
				}
				else
					parallel_memcpy(orig_snd, req->samples, n * sizeof(float));
			}
		}
		if (!sound)
		{
			// a picture is a new document: the original image and sound of an
			// earlier one would be synthesised and saved with it
			ks_mutex_lock(&img->image_mutex);
			ks_mutex_lock(&img->transposed_mutex);
			ks_mutex_lock(&img->live_image_mutex);
			free_null_2d((void ***) &img->orig, 1);
			img->orig_w = img->orig_h = 0;
			orig_sound_free();
			ks_mutex_unlock(&img->live_image_mutex);
			ks_mutex_unlock(&img->transposed_mutex);
			ks_mutex_unlock(&img->image_mutex);
		}
		if (req->rgba)
		{
			ks_mutex_lock(&img->image_mutex);
			free(img->pic);
			img->pic = req->rgba;
			req->rgba = NULL;
			ks_mutex_unlock(&img->image_mutex);
		}
	}

	// the new layer's original is its loaded image: nothing has written the
	// layer yet, so where it is the sealed image of the analysis (taken whole
	// above) the original is a view of its pages, else a copy
	ks_mutex_lock(&img->image_mutex);
	layer_t *l = current_pixel_layer(img);
	if (l)
	{
		float **copy = (float **) view_2d_contig((void **) l->data, img->h, img->w, sizeof(float));
		if (copy)
		{
			if (l->orig_h)
				free_2d((void **) l->orig, 1);
			l->orig = copy;
			l->orig_w = img->w;
			l->orig_h = img->h;
		}
		else
			wrfprintf(stderr, "Not enough memory for the original of layer \"%s\"\n", name);
	}
	ks_mutex_unlock(&img->image_mutex);

	shell_seam.fit_view(img);
	img->needs_processing = 1;
	img->pic_w = img->w;
	img->pic_h = img->h;

	if (sound && !req->import)
		snprintf(input_audio_name, sizeof input_audio_name, "%s", get_filename_from_path(req->path));
	if (!req->import)
	{
		s->fmin = req->anal.fmin;
		s->fmax = req->anal.fmax;
		s->logbase = req->anal.logbase;
		s->pps = req->anal.pps;
		shell_seam.refresh_ui(s, &redraw);
	}
	// the data context of the lines run above must not reach the next line read
	cmd_reader.ctx = CTX_NONE;
	img->refresh.store(3);
	load_request_clear(req);
}

void print_analysis_commands(sound_state_t *s)
{
	if (s == NULL)
		return;
	print_analysis_lines(s, &s->anal, cmd_flags.constant_tr_on.load());
}

void print_analysis_lines(sound_state_t *s, const analysis_params_t *a, int constant_tr)
{
	// %.9g: a replay must analyse with the very same floats
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis frequency range %.9g Hz - %.9g Hz", a->fmin, a->fmax);
	if (a->logbase != 2.f)
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis frequency scale %.9g", a->logbase);
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis time resolution %.9g px/s", a->pps);
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis pitch resolution %.9g px/octave", a->bpo);
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis minimum pitch resolution %.9g px/octave", constant_tr ? 0.f : a->min_bpo);
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis transition time resolution %.9g px/s", a->transition_pps);
	if (cmd_flags.left_channel_only)
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis left channel only");
	if (cmd_flags.right_channel_only)
		print_cmd_and_run(HISTORY_NO_STAMP, 0, s, NULL, "Analysis right channel only");
}

float calc_bpo_from_height(sound_state_t *s, int height, float fmin, float fmax)
{
	float logbase = s ? s->logbase : 2.f;
	double lb = logbase == 1.f ? 1. : log((double) logbase);
	double a = logbase == 1.f ? fmax : log((double) fmax) / lb;
	double b = logbase == 1.f ? fmin : log((double) fmin) / lb;
	return (float) ((height - 1) / (a - b));
}

// A size rounded to an int; 0 (no size an image has) for NaN or a value no int holds
static int rounded_size(double v)
{
	if (!(v >= (double) INT_MIN && v <= (double) INT_MAX))
		return 0;
	return (int) lrint(v);
}

int calc_height_from_bpo(float bpo, float fmin, float fmax)
{
	return rounded_size((log2((double) fmax) - log2((double) fmin)) * bpo + 1.);
}

float calc_duration_from_width(sound_state_t *, int width, float pps)
{
	return (width - 1) / pps;
}

int calc_width_from_duration(float seconds, float pps)
{
	return rounded_size((double) seconds * pps + 1.);
}
