// analysis.h: turns a mono sound into the document's image.
// One row per frequency band on the logarithmic (or linear) axis of
// app/spectral/freq_axis.h, one column per time step, each pixel the amplitude
// envelope of its band. The whole sound is transformed once; each row cuts its
// band out of the spectrum with a Hann window in row position, shifts it down
// to low frequencies, and takes the magnitude of the band's analytic signal,
// resampled to the columns. The transform runs in fixed pieces and the rows
// are independent, both shared by several threads, with the same result, bit
// for bit, as one thread.
//
//	int w;
//	float **im = anal(samples, n, SOUND_SAMPLERATE, &w, h, 0, fmax / SOUND_SAMPLERATE,
//		pps / SOUND_SAMPLERATE, fmin / SOUND_SAMPLERATE, bpo, min_bpo, transition_pps, 2, constant_tr);
//	... h rows of w floats, row 0 at fmax; free_2d((void **) im, 1);
//
// The analysis reads no global option: whoever analyses passes every setting,
// so that an "Open" typed by the user and the same "Open" replayed from the
// history analyse alike.
//
// The parameters come from the analysis commands, so also from archive lines:
// anal refuses what it cannot analyse (fewer than 2 rows, a frequency range that
// is not positive and increasing, a non-positive time resolution or base, a
// transform past ANAL_MAX_FFT_SIZE, an image past IMAGE_MAX_PIXELS), printing
// why and returning NULL with *w_out = 0.
#pragma once
#include <atomic>

// Largest transform of the whole sound: 2^30 floats (4 GiB), about 6 hours
// at 44.1 kHz with the default lowest frequency; every size and offset that
// can pass 2^31 bytes is 64 bits wide. The margin added for the lowest band
// grows as 1/fmin, so a lowest frequency of a fraction of a hertz asks for
// far more than the sound itself.
inline constexpr int ANAL_MAX_FFT_SIZE = 1 << 30;

// The analysis settings of the next sound opened, in Hz, px/s and px/octave, as
// the "Analysis ..." lines set them. One record, so the sound state, its copy
// and a load request take them whole.
struct analysis_params_t {
	float fmin, fmax;	// frequency range, Hz
	float pps;		// time resolution, columns per second
	float transition_pps;	// transition time resolution, px/s: how fast a band may change
	float bpo;		// pitch resolution, rows per octave
	float min_bpo;		// minimum pitch resolution, px/octave: caps a band's width; 0 no cap
	float logbase;		// frequency-scale base: 2 logarithmic, 1 linear
};

// Fraction of rows finished by the analysis running now, 0 to 1 (exactly 1
// when it is done). Written by the analysing threads, read by the progress window.
extern std::atomic<double> anal_progress;
void anal_progress_reset();	// back to 0, for a progress window that opens before the analysis starts

// Where the last analysis's time went, in seconds, for the benchmarks: set by
// each analysis that ran its rows, as it returns, and read by whoever called
// it (two analyses at once leave a mix of both). The stages follow one another on the calling thread (setup, the first
// touches of the new blocks, the forward transform, the rows); the rows' parts
// are summed over the threads that ran them, and the planner's time is that
// of the plans it made while the forward transform and the rows ran.
struct anal_stages_t {
	std::atomic<double> total;	// the whole call
	std::atomic<double> setup;	// sizes, the spectrum and the image allocated, the rows' bands worked out
	std::atomic<double> fresh;	// the new blocks' first touches (map_fresh_blocks)
	std::atomic<double> forward;	// the padded sound's forward transform
	std::atomic<double> rows;	// from the forward transform done to the last row done
	std::atomic<double> row_buffers;	// threads' sum: the rows' buffers made (fit_row_buffers)
	std::atomic<double> row_bands;	// threads' sum: the bands cut out of the spectrum, weighted, and the other bins zeroed
	std::atomic<double> row_inverse;	// threads' sum: the rows' inverse transforms (one complex one a row, or the chirp-z's two and their product)
	std::atomic<double> row_magnitudes;	// threads' sum: the envelopes' magnitudes
	std::atomic<double> row_reduction;	// threads' sum: the rows brought down to the columns and copied
	std::atomic<double> plans;	// the planner thread's plans (0 with one thread)
	std::atomic<double> plans_past_forward;	// how long the planner went on planning into the rows
	std::atomic<int> threads;	// the threads that ran the rows
};
extern anal_stages_t anal_last_stages;

// Which rows at the column count K run as a chirp-z transform (a circular
// convolution at a fast size, two complex transforms) rather than one
// transform of K points, slow when K has a large prime factor: AUTO where
// that is expected to be faster, ALWAYS for every such row whatever K is
// (for tests: both give the same rows within float rounding), NEVER. Read
// once by each analysis as it starts.
enum { ANAL_CHIRP_AUTO, ANAL_CHIRP_ALWAYS, ANAL_CHIRP_NEVER };
extern std::atomic<int> anal_chirp_use;

// The analysis. samplerate turns the normalised bandwidths into Hz for the
// transition time resolution. *w_out receives w = (int) (n * px_per_sample).
// A band's half-width follows transition_pps, capped at bpo / min_bpo rows
// unless constant_tr is set (Constant Time Resolution Analysis); a min_bpo of 0
// caps nothing either, which is how the history records that option. With a
// nonzero spectrum_size, src is a spectrum of that size (half-complex, as
// fftf gives it), the bands are cut with a windowed sinc instead of the Hann
// window, and anal frees src.
float **anal(const float *src, int n, int samplerate, int *w_out, int h, int spectrum_size,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase, int constant_tr);

// The same with the number of threads for the rows: 0 for one per processor,
// 1 for the calling thread alone. The result does not depend on it.
float **anal_threaded(const float *src, int n, int samplerate, int *w_out, int h, int spectrum_size,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase,
	int constant_tr, int thread_count);

// The rows' plans made before the sound is there: a file's header states its
// length, and the rows' transform sizes follow from it and the settings, so
// their plans (milliseconds each, one at a time) can be made on a thread of
// their own while the samples are read. anal_with_plans takes those of the
// sizes it needs and makes the others as always: a sound of another length
// than predicted (a file cut short) gives the same image, its plans made again
// only where the sizes differ. It takes the plans made by the time it starts
// and waits for none. No more than the analysis's own planner keeps
// ahead of its rows is made (the widest sizes first), so the plans held while
// reading stay a few megabytes.
//	anal_plans_t *p = anal_plans_start(stated_n, SOUND_SAMPLERATE, h, fmax_n, ...);	// NULL: nothing to plan
//	... read the sound (n samples) ...
//	float **im = anal_with_plans(snd, n, SOUND_SAMPLERATE, &w, h, fmax_n, ..., constant_tr, 0, p);
//	anal_plans_free(p);	// waits for the thread; frees the plans no analysis took (one analysis a p)
struct anal_plans_t;
anal_plans_t *anal_plans_start(int n, int samplerate, int h, float fmax_n, float px_per_sample, float fmin_n,
	float bpo, float min_bpo, float transition_pps, float logbase, int constant_tr);
void anal_plans_free(anal_plans_t *p);
// anal_threaded of a sound (not a spectrum) with plans made ahead, which may be NULL
float **anal_with_plans(const float *src, int n, int samplerate, int *w_out, int h,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase,
	int constant_tr, int thread_count, anal_plans_t *plans);

// The sizes of the transforms anal would run for these parameters: the forward
// transform of the padded sound first, then each row's size twice for every
// row that has a band. A row runs one complex inverse transform of its size,
// which costs about what two real ones of that size do, or less (a row run as
// a chirp-z transform lists its fast size four times: two complex ones); the
// benchmarks' floors run real transforms (fftf) of these sizes. A new array
// in *sizes, its length returned; 0 and NULL when anal would refuse. For
// measuring what the analysis costs beside its transforms.
int anal_transform_sizes(int n, int samplerate, int h, float fmax_n, float px_per_sample, float fmin_n,
	float bpo, float min_bpo, float transition_pps, float logbase, int constant_tr, int **sizes);

// Resamples in_count values to out_count (fewer) values, each the Blackman-window
// weighted mean of the inputs within one ratio in_count/out_count of its centre.
// A new array; NULL for out_count < 1.
float *blackman_downsampling(const float *in, int in_count, int out_count);
// The same window evaluated output by output into out (out_count values, in_count
// >= 1): what blackman_downsampling runs when out_count >= in_count, and the
// reference the faster segment sums it runs otherwise are held to
void blackman_downsample_direct(const float *in, int in_count, float *out, int out_count);

// Band weight of the spectrum mode (and of the lossless filter) at x, the bin's
// place between the band's edges (0..1): a Blackman-windowed sinc over z = 6x - 3
// in [-3, 3], 1 at the centre and 0 at every other integer z.
float windowed_sinc_weight(float x);

// Spectral tools
// Amplitude envelope of buf (*len samples), from the signal and its quadrature
// partner. With ratio 1 it replaces buf, which is returned; otherwise a new
// array of round(*len * ratio) values is returned and *len set to that.
float *envelope(float *buf, int *len, float ratio);
void polar(float *spec, int n);		// half-complex spectrum -> magnitudes and phases in place (the Nyquist bin is left as it is)
void dsp_array_rect(float *spec, int n);	// the inverse of polar()
void harmonics_test();			// writes "harmonics.raw": 1000 floats, a harmonic series on a 60-per-octave axis
