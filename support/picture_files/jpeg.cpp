// jpeg.cpp: JPEG decoding through libjpeg-turbo, with its errors caught.
// libjpeg reports a fatal error by calling error_exit, which must not return;
// ours jumps back to the setjmp of decode_jpeg with the message kept in the
// decoder record. Everything that must outlive the jump (the libjpeg state,
// the output buffer) lives in that record, not in locals of decode_jpeg, and
// no C++ object with a destructor is alive between setjmp and longjmp.
#include "support/picture_files/jpeg.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include "support/general/wrappers.h"
#include "support/picture_files/picture.h"

struct jpeg_decoder_t
{
	jpeg_decompress_struct cinfo;
	jpeg_error_mgr err;
	jpeg_progress_mgr progress;
	jmp_buf escape;
	char message[JMSG_LENGTH_MAX + 64];	// why decoding stopped
	char warning[JMSG_LENGTH_MAX];	// the first warning about damaged data
	int data_ended;	// the data ran out: libjpeg went on with an end marker of its own
	int ended_late;	// the data ran out in a scan after the scans that make the whole picture
	uint8 *pix;	// the RGBA output, freed here when decoding stops half-way
	// What the finished scans gave, for telling whether the picture was
	// whole before the scan being read: the lowest bit position of every
	// coefficient of every component that a finished scan refined, -1 for
	// none yet (a sequential scan gives all of its components' bits)
	int scan;		// libjpeg's number of the scan being read, 0 before the first
	int8 bits[MAX_COMPONENTS][DCTSIZE2];
	int scan_comps, scan_comp[MAX_COMPS_IN_SCAN], scan_ss, scan_se, scan_al;	// the scan being read
};

// Takes note of a scan once it is being read; the one before it is finished then
static void jpeg_note_scan(jpeg_decoder_t *d, j_decompress_ptr c)
{
	if (c->input_scan_number == d->scan || c->comps_in_scan <= 0)
		return;
	for (int i = 0; d->scan && i < d->scan_comps; i++)
		for (int k = d->scan_ss; k <= d->scan_se; k++)
			d->bits[d->scan_comp[i]][k] = d->scan_al;
	d->scan = c->input_scan_number;
	d->scan_comps = c->comps_in_scan < MAX_COMPS_IN_SCAN ? c->comps_in_scan : MAX_COMPS_IN_SCAN;
	for (int i = 0; i < d->scan_comps; i++)
	{
		int ci = c->cur_comp_info[i]->component_index;
		d->scan_comp[i] = ci >= 0 && ci < MAX_COMPONENTS ? ci : 0;
	}
	int progressive = c->progressive_mode;
	d->scan_ss = progressive ? (c->Ss < DCTSIZE2 ? c->Ss : DCTSIZE2 - 1) : 0;
	d->scan_se = progressive ? (c->Se < DCTSIZE2 ? c->Se : DCTSIZE2 - 1) : DCTSIZE2 - 1;
	d->scan_al = progressive ? c->Al : 0;
}

// 1 when the scans finished before the one being read hold every bit of
// every coefficient of every component: the whole picture
static int jpeg_whole_before_scan(const jpeg_decoder_t *d, j_decompress_ptr c)
{
	for (int ci = 0; ci < c->num_components && ci < MAX_COMPONENTS; ci++)
		for (int k = 0; k < DCTSIZE2; k++)
			if (d->bits[ci][k] != 0)
				return 0;
	return c->num_components > 0;
}

static jpeg_decoder_t *decoder_of(j_common_ptr c)
{
	return (jpeg_decoder_t *) c->client_data;
}

static void jpeg_fatal(j_common_ptr c)
{
	jpeg_decoder_t *d = decoder_of(c);
	c->err->format_message(c, d->message);
	longjmp(d->escape, 1);
}

// libjpeg only warns when the entropy-coded data stops short (the file is cut,
// or a marker stands where data should be) and decodes the rest of the picture
// as grey. That is refused here: a valid file never needs bits past its data,
// and stopping at once keeps a few bytes that claim a huge picture from being
// decoded in full out of nothing. The data running out while no bits are
// missing (a file without its end marker, a progressive file without its last
// scans) gives the whole picture and only a warning. So does a file cut in a
// scan that comes after the scans of the whole picture (one more refinement,
// a scan a writer appended): libjpeg then leaves the rest of that scan's
// blocks as the earlier scans made them, and the line says the file ends
// early. The arithmetic decoder fills missing data with zeros without a
// word, so there the data running out is refused at once.
static void jpeg_message(j_common_ptr c, int level)
{
	jpeg_decoder_t *d = decoder_of(c);
	if (level >= 0)	// trace messages
		return;
	int code = c->err->msg_code;
	if (code == JWRN_JPEG_EOF)
		d->data_ended = 1;
	j_decompress_ptr di = (j_decompress_ptr) c;
	if (code == JWRN_HIT_MARKER && d->data_ended && !di->arith_code && jpeg_whole_before_scan(d, di))
	{
		d->ended_late = 1;
		c->err->num_warnings++;
		return;
	}
	if (code == JWRN_HIT_MARKER || (code == JWRN_JPEG_EOF && di->arith_code))
	{
		if (d->data_ended)
			snprintf(d->message, sizeof d->message, "Premature end of JPEG file");
		else
			c->err->format_message(c, d->message);
		longjmp(d->escape, 1);
	}
	if (d->warning[0] == 0)
		c->err->format_message(c, d->warning);
	c->err->num_warnings++;
}

static void jpeg_silent(j_common_ptr c)
{
	(void) c;
}

static void jpeg_progress(j_common_ptr c)
{
	j_decompress_ptr di = (j_decompress_ptr) c;
	jpeg_note_scan(decoder_of(c), di);
	if (di->progressive_mode && di->input_scan_number > JPEG_MAX_SCANS)
	{
		jpeg_decoder_t *d = decoder_of(c);
		snprintf(d->message, sizeof d->message, "more than %d progressive scans", JPEG_MAX_SCANS);
		longjmp(d->escape, 1);
	}
}

// Adobe's CMYK files store inverted values (0 is full ink); without the Adobe
// marker the values are ink amounts. No colour profile is applied: the
// conversion is the plain subtractive one.
static void cmyk_to_rgba(uint8 *p, size_t count, int inverted)
{
	for (size_t i = 0; i < count; i++, p += 4)
	{
		unsigned k = inverted ? p[3] : 255 - p[3];
		for (int ch = 0; ch < 3; ch++)
		{
			unsigned v = inverted ? p[ch] : 255 - p[ch];
			p[ch] = (v * k + 127) / 255;
		}
		p[3] = 255;
	}
}

// 1 when the picture was decoded into d->pix; 0 with d->message set
static int decode_jpeg(jpeg_decoder_t *d, const uint8 *data, size_t size, xyi_t *dim)
{
	j_decompress_ptr c = &d->cinfo;
	if (setjmp(d->escape))
		return 0;
	jpeg_create_decompress(c);	// keeps err and client_data, clears the rest
	memset(d->bits, -1, sizeof d->bits);
	c->progress = &d->progress;
	jpeg_mem_src(c, data, (unsigned long) size);
	jpeg_read_header(c, TRUE);

	size_t w = c->image_width, h = c->image_height;
	if (w * h > PICTURE_MAX_PIXELS)
	{
		snprintf(d->message, sizeof d->message, "the picture of %zu x %zu pixels is too large", w, h);
		return 0;
	}
	switch (c->jpeg_color_space)
	{
		case JCS_GRAYSCALE:
		case JCS_YCbCr:
		case JCS_RGB:
			c->out_color_space = JCS_EXT_RGBA;
			break;
		case JCS_CMYK:
		case JCS_YCCK:
			c->out_color_space = JCS_CMYK;
			break;
		default:
			snprintf(d->message, sizeof d->message, "pictures of %d colour components are not supported", c->num_components);
			return 0;
	}

	jpeg_start_decompress(c);
	if (c->output_width != w || c->output_height != h || c->output_components != 4)
	{
		snprintf(d->message, sizeof d->message, "unexpected output layout");
		return 0;
	}
	d->pix = (uint8 *) wrmalloc(w * h * 4);
	while (c->output_scanline < c->output_height)
	{
		JSAMPROW row = d->pix + (size_t) c->output_scanline * w * 4;
		if (jpeg_read_scanlines(c, &row, 1) != 1)
		{
			snprintf(d->message, sizeof d->message, "no pixels past row %u", c->output_scanline);
			return 0;
		}
	}
	if (c->out_color_space == JCS_CMYK)
		cmyk_to_rgba(d->pix, w * h, c->saw_Adobe_marker);
	// No jpeg_finish_decompress: what follows the last row (trailing markers,
	// a missing end marker) doesn't change the picture
	*dim = xyi(w, h);
	return 1;
}

uint8 *load_jpeg_mem(const uint8 *data, size_t size, xyi_t *dim)
{
	*dim = xyi(0, 0);
	jpeg_decoder_t *d = (jpeg_decoder_t *) wrcalloc(1, sizeof(jpeg_decoder_t));
	d->cinfo.err = jpeg_std_error(&d->err);
	d->err.error_exit = jpeg_fatal;
	d->err.emit_message = jpeg_message;
	d->err.output_message = jpeg_silent;
	d->progress.progress_monitor = jpeg_progress;
	d->cinfo.client_data = d;	// for errors raised while the decoder is created

	uint8 *pix = NULL;
	if (data == NULL || size == 0)
		wrfprintf(stderr, "Could not decode JPEG picture: no data\n");
	else if (decode_jpeg(d, data, size, dim))
	{
		pix = d->pix;
		if (d->ended_late)
			wrfprintf(stderr, "JPEG file ends early, in a scan after those of the whole picture\n");
		else if (d->warning[0])
			wrfprintf(stderr, "JPEG picture decoded despite damaged data: %s\n", d->warning);
	}
	else
	{
		free(d->pix);
		*dim = xyi(0, 0);
		wrfprintf(stderr, "Could not decode JPEG picture: %s\n", d->message);
	}
	jpeg_destroy_decompress(&d->cinfo);
	free(d);
	return pix;
}
