// image_state.cpp: the document image, its layer table, undo and resizing.
#include "app/graphics/image_state.h"
#include "support/general/parallel_rows.h"
#include "app/shell_seam.h"
#include "app/sound/sound_state.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Document buffers are sized by the user: calloc_2d_contig returns NULL when memory
// runs out, and that refuses the size instead of ending the program with the work unsaved.
static float **try_alloc_image(size_t rows, size_t cols)
{
	return calloc_2d_contig_t(float, rows, cols);
}

static void free_image_array(float ***p)
{
	free_null_2d((void ***) p, 1);
}

void image_state_init(image_state_t *img)
{
	img->layers = (layer_t *) wrcalloc(LAYER_MAX, sizeof(layer_t));
	img->current = -1;
	img->count = 0;
	img->name_counter = -1;
	img->gradient = 1;
	ks_mutex_t *m[] = { &img->image_mutex, &img->transposed_mutex, &img->live_image_mutex, &img->flip_mutex,
		&img->display_mutex, &img->strip_mutex, &img->live_norm_mutex, &img->live_noise_mutex };
	for (ks_mutex_t *mu : m)
		ks_mutex_init(mu);
}

void free_image(image_state_t *img, int with_layers)
{
	free(img->pic);
	img->pic = NULL;
	// the view is read by the frame drawing under display_mutex and by the
	// overlays under flip_mutex (the redraws replace it holding both), while
	// the document may be cleared on the import thread
	ks_mutex_lock(&img->flip_mutex);
	ks_mutex_lock(&img->display_mutex);
	free(img->display);
	img->display = NULL;
	ks_mutex_unlock(&img->display_mutex);
	ks_mutex_unlock(&img->flip_mutex);
	free_image_array(&img->composite);
	free_image_array(&img->group_acc);
	free_image_array(&img->transposed);
	free_image_array(&img->undo);
	img->undo_zeros = 0;
	free(img->composite_max);
	img->composite_max = NULL;
	img->composite_max_w = 0;
	img->composite_max_valid = 0;
	img->composite_max_span = NULL;
	img->composite_max_span_w = 0;
	free(img->loaded_max);
	img->loaded_max = NULL;
	img->loaded_max_of = NULL;
	free(img->loaded_view);
	img->loaded_view = NULL;
	img->loaded_view_w = img->loaded_view_ok = 0;
	img->changed_x0 = img->changed_y0 = img->changed_x1 = img->changed_y1 = 0;
	img->composite_is_view = 0;
	img->live_reads_composite = 0;

	if (with_layers && img->layers)
	{
		for (int i = 0; i < img->count; i++)
		{
			layer_t *l = &img->layers[i];
			free_image_array(&l->data);
			free_image_array(&l->orig);
			free(l->name);
			memset(l, 0, sizeof(layer_t));
		}
		img->current = 0;
		img->count = 0;
		img->name_counter = -1;	// the next document's first layer is its layer 0
	}
}

void layer_defaults_fullarg(image_state_t *img, layer_t *layer)
{
	layer->gamma = 1.f;
	layer->mode = 0;
	// single precision, truncated: a 5 x 3 image has its centre at (2, 1)
	layer->centre_x = (int) ((float) img->w * 0.5f);
	layer->centre_y = (int) ((float) img->h * 0.5f);
	layer->centre_set = 0;
	layer->off = 0;
}

void layer_defaults(image_state_t *img)
{
	if (img->current < 0 || img->current >= img->count)
		return;
	layer_defaults_fullarg(img, &img->layers[img->current]);
}

int layer_insert(image_state_t *img)
{
	if (img->layers == NULL)
		return -1;
	if (img->count >= LAYER_MAX)
	{
		wrfprintf(stderr, "The document already has %d layers, the most it can hold; no layer added\n", LAYER_MAX);
		return -1;
	}
	int index = img->current + 1;
	if (index < 0)
		index = 0;
	if (index > img->count)
		index = img->count;
	memmove(&img->layers[index + 1], &img->layers[index], (img->count - index) * sizeof(layer_t));
	memset(&img->layers[index], 0, sizeof(layer_t));
	img->count++;
	img->current = index;
	return index;
}

// The current layer's pixels, or NULL for no layer, a separator or no image
static float **current_data(image_state_t *img)
{
	if (img->layers == NULL || img->current < 0 || img->current >= img->count)
		return NULL;
	if (img->w <= 0 || img->h <= 0)
		return NULL;
	return img->layers[img->current].data;
}

// On every core: 41 MB for a 3-minute sound
void layer_to_buffer(image_state_t *img, float **rows)
{
	float **data = current_data(img);
	if (rows == NULL || data == NULL)
		return;
	parallel_memcpy(rows[0], data[0], (size_t) img->w * img->h * sizeof(float));
}

void layer_to_undo(image_state_t *img)
{
	float **data = current_data(img);
	if (img->undo == NULL || data == NULL)
		return;
	img->undo_zeros = 0;
	// a layer still as its memory file was sealed (an opened sound's, never
	// written since) is the file's pixels: the undo copy becomes a view of the
	// same file, its pages shared until either is written, rather than a copy
	// of hundreds of megabytes for an hour-long sound
	if (unwritten_2d_contig((void **) data) && remap_2d_contig((void **) img->undo, (void **) data))
		return;
	layer_to_buffer(img, img->undo);
}

void zeros_to_undo(image_state_t *img)
{
	if (img->undo == NULL || current_data(img) == NULL || img->undo_zeros)
		return;
	memset(img->undo[0], 0, (size_t) img->w * img->h * sizeof(float));
	img->undo_zeros = 1;
}

// A memory file of its own for the current layer, when its block is sealed:
// NULL when it needs none (or memory runs out, and it is written where it is,
// slower but the same). layer_seal_pages seals it once the pass is done, and
// the composite and the undo copy can then be views of it again.
static float **own_block_for(image_state_t *img)
{
	float **data = current_data(img);
	if (data == NULL || !sealed_2d_contig((void **) data))
		return NULL;
	return calloc_2d_contig_shared_t(float, img->h, img->w);
}

static void take_own_block(image_state_t *img, float **own)
{
	free_2d((void **) img->layers[img->current].data, 1);
	img->layers[img->current].data = own;
}

void layer_own_pages(image_state_t *img)
{
	float **own = own_block_for(img);
	if (own == NULL)
		return;
	float **data = current_data(img);
	parallel_memcpy(own[0], data[0], (size_t) img->w * img->h * sizeof(float));
	take_own_block(img, own);
}

struct pixel_pass_t {
	const float *src;
	float *dst;
	pixel_span_t span;
	size_t n;
};

enum { PIXEL_PIECE = 65536 };	// pixels a piece: 256 KiB, as parallel_memcpy's

static void pixel_pass_pieces(void *ctx, int p0, int p1)
{
	const pixel_pass_t *j = (const pixel_pass_t *) ctx;
	size_t a = (size_t) p0 * PIXEL_PIECE, b = std::min(j->n, (size_t) p1 * PIXEL_PIECE);
	j->span(j->src + a, j->dst + a, b - a);
}

void layer_pixel_pass(image_state_t *img, pixel_span_t span)
{
	float **data = current_data(img);
	if (data == NULL || span == NULL)
		return;
	float **own = own_block_for(img);
	pixel_pass_t j = {data[0], own ? own[0] : data[0], span, (size_t) img->w * img->h};
	parallel_rows((int) ((j.n + PIXEL_PIECE - 1) / PIXEL_PIECE), PIXEL_PIECE, pixel_pass_pieces, &j);
	if (own)
		take_own_block(img, own);
}

void layer_seal_pages(image_state_t *img)
{
	float **data = current_data(img);
	if (data)
		seal_2d_contig((void **) data);
}

void undo_to_layer(image_state_t *img)
{
	float **data = current_data(img);
	if (data == NULL || img->undo == NULL)
		return;
	parallel_memcpy(data[0], img->undo[0], (size_t) img->w * img->h * sizeof(float));
}

void image_mark_changed(image_state_t *img, int x0, int y0, int x1, int y1)
{
	if (img->changed_x0 >= img->changed_x1)
	{
		img->changed_x0 = x0;
		img->changed_y0 = y0;
		img->changed_x1 = x1 + 1;
		img->changed_y1 = y1 + 1;
		return;
	}
	img->changed_x0 = std::min(img->changed_x0, x0);
	img->changed_y0 = std::min(img->changed_y0, y0);
	img->changed_x1 = std::max(img->changed_x1, x1 + 1);
	img->changed_y1 = std::max(img->changed_y1, y1 + 1);
}

int undo_swap_layer(image_state_t *img)
{
	float **data = current_data(img);
	if (data == NULL || img->undo == NULL)
		return 0;
	img->undo_zeros = 0;
	// Both are contiguous blocks of h rows of w, each with its row table: the
	// blocks change hands instead of their pixels, which for an hour-long
	// sound was two passes over 800 MB. Whoever reads a layer's rows does it
	// under image_mutex, which the caller holds, and takes them from the record.
	float **t = img->layers[img->current].data;
	img->layers[img->current].data = img->undo;
	img->undo = t;
	return 1;
}

int image_size_is_valid(double w, double h)
{
	if (!std::isfinite(w) || !std::isfinite(h))
		return 0;
	if (w < 1. || h < 1. || w > (double) IMAGE_MAX_SIDE || h > (double) IMAGE_MAX_SIDE)
		return 0;
	return (long long) w * (long long) h <= IMAGE_MAX_PIXELS;
}

int new_dimensions(image_state_t *img, int new_w, int new_h, int exact)
{
	if (exact == 0)
	{
		if (img->w > new_w)
			new_w = img->w;
		if (img->h > new_h)
			new_h = img->h;
	}
	if (!image_size_is_valid(new_w, new_h))
	{
		wrfprintf(stderr, "An image of %d x %d pixels is outside the sizes allowed (1 to %lld on each side, %lld pixels in all); the document is unchanged\n",
			new_w, new_h, IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS);
		return 0;
	}

	// Everything new is allocated first so that a failure leaves the document whole
	int layer_count = img->layers ? img->count : 0;
	float ***new_data = (float ***) calloc(layer_count + 1, sizeof(float **));
	// a mapping of its own, which compositing may turn into a view of a layer
	float **composite = calloc_2d_contig_remappable_t(float, new_h, new_w);
	float **group_acc = try_alloc_image(new_h, new_w);
	float **transposed = try_alloc_image(new_w, new_h);
	// of its own mapping too: layer_to_undo may make it a view of a layer's pages
	float **undo = calloc_2d_contig_remappable_t(float, new_h, new_w);
	int ok = new_data && composite && group_acc && transposed && undo;
	for (int i = 0; ok && i < layer_count; i++)
		if (img->layers[i].data)
		{
			new_data[i] = try_alloc_image(new_h, new_w);
			ok = new_data[i] != NULL;
		}
	if (!ok)
	{
		for (int i = 0; new_data && i < layer_count; i++)
			free_image_array(&new_data[i]);
		free(new_data);
		free_image_array(&composite);
		free_image_array(&group_acc);
		free_image_array(&transposed);
		free_image_array(&undo);
		wrfprintf(stderr, "Not enough memory for an image of %d x %d pixels in %d layers; the document is unchanged\n", new_w, new_h, layer_count);
		return 0;
	}

	// The top-left corner survives: time 0 and the highest frequency
	int copy_w = img->w < new_w ? img->w : new_w;
	int copy_h = img->h < new_h ? img->h : new_h;
	for (int i = 0; i < layer_count; i++)
	{
		layer_t *l = &img->layers[i];
		if (l->data == NULL)
			continue;
		for (int y = 0; y < copy_h; y++)
			memcpy(new_data[i][y], l->data[y], (size_t) copy_w * sizeof(float));
		free_image_array(&l->data);
		l->data = new_data[i];
	}
	free(new_data);

	free_image(img, 0);
	img->w = new_w;
	img->h = new_h;
	img->pic_w = new_w;
	img->pic_h = new_h;
	img->composite = composite;
	img->group_acc = group_acc;
	img->transposed = transposed;
	img->undo = undo;	// zeros, like the new composite
	img->undo_zeros = 1;
	shell_seam.reset_view(img);
	static const char *print_size = getenv("MIRAVOLANTEX_PRINT_IMAGE_SIZE");
	if (print_size && print_size[0])
		wrfprintf(stdout, "Image size: %d x %d\n", new_w, new_h);
	return 1;
}

layer_t *current_layer(image_state_t *img)
{
	if (img == NULL || img->layers == NULL || img->current < 0 || img->current >= img->count)
		return NULL;
	return &img->layers[img->current];
}

layer_t *current_pixel_layer(image_state_t *img)
{
	if (img == NULL || img->composite == NULL || img->w <= 0 || img->h <= 0)
		return NULL;
	layer_t *l = current_layer(img);
	return l && l->data ? l : NULL;
}

int doc_has_image(const sound_state_t *s)
{
	const image_state_t *img = s ? s->img : NULL;
	return img && img->composite && img->layers && img->w > 0 && img->h > 0 && img->count > 0;
}

int doc_has_sound(const sound_state_t *s)
{
	return doc_has_image(s) && s->length > 0 && s->pps > 0.f;
}
