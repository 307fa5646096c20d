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
	uint8 *pix;	// the RGBA output, freed here when decoding stops half-way
};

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
// scans) gives the whole picture and only a warning. The arithmetic decoder
// fills missing data with zeros without a word, so there the data running out
// is refused at once.
static void jpeg_message(j_common_ptr c, int level)
{
	jpeg_decoder_t *d = decoder_of(c);
	if (level >= 0)	// trace messages
		return;
	int code = c->err->msg_code;
	if (code == JWRN_JPEG_EOF)
		d->data_ended = 1;
	if (code == JWRN_HIT_MARKER || (code == JWRN_JPEG_EOF && ((j_decompress_ptr) c)->arith_code))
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
		if (d->warning[0])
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
