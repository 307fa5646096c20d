// drawqueue.h: the frame's draw queue, for the queue modes of the frame buffer
// (fb->use_drawq 1 or 2). Drawing calls then touch no pixel: each primitive
// appends one entry (a type word and its parameter words) to fb->drawq_data
// and names the screen sectors (squares of 2^sector_size pixels) that the
// entry can reach. At the end of the frame drawq_run compiles one entry list
// per sector and the renderer evaluates every pixel by running, in queue
// order, the entries of its sector.
//
//	drawq_alloc();				// once, after the frame buffer has its maxdim
//	int32 *p = drawq_add_to_main_queue(DQT_PLAIN_FILL);
//	if (p) { float *f = (float *) p; f[0] = r; f[1] = g; f[2] = b; drawq_add_sector_id(s); }
//	drawq_run();				// compiles, renders, resets
//
// Layouts: drawq_data word 0 is the used length in words; entries follow from
// DQ_ENTRY_START. sector_list holds one group {count, sector ids...} per entry
// in queue order from DQ_END_HEADER_SL; its word 0 is the used length, word 1
// the position of the current group's count. After drawq_compile_lists,
// sector_pos[s] is the position in entry_list of sector s's list {count,
// entry positions in drawq_data...}, or -1 for a sector without entries.
// A bracket pushes the accumulated colour and starts from black; its close
// composites the content over what was pushed. Renderers nest 4 levels.
//
// The queue belongs to the thread that draws into fb (the main thread).
#pragma once
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

enum { DQ_END = 0, DQ_ENTRY_START = 1, DQ_END_HEADER_SL = 2 };

enum dq_type
{
	DQT_NOTYPE, DQT_BRACKET_OPEN, DQT_BRACKET_CLOSE, DQT_LINE_THIN_ADD, DQT_POINT_ADD,
	DQT_RECT_FULL, DQT_RECT_BLACK, DQT_RECT_BLACK_INV, DQT_PLAIN_FILL, DQT_TRIANGLE,
	DQT_TETRAGON, DQT_GAIN, DQT_GAIN_PARAB, DQT_LUMA_COMPRESS, DQT_COL_MATRIX,
	DQT_CLIP, DQT_CLAMP, DQT_CIRCLE_FULL, DQT_CIRCLE_HOLLOW, DQT_BLIT_BILINEAR,
	DQT_BLIT_FLATTOP, DQT_BLIT_FLATTOP_ROT, DQT_BLIT_AANEAREST, DQT_BLIT_AANEAREST_ROT,
	DQT_BLIT_PHOTO, DQT_TEST1
};

enum dq_blend { DQB_ADD, DQB_SUB, DQB_MUL, DQB_DIV, DQB_BLEND, DQB_SOLID };

#define DQ_MAX_SECTOR_COUNT 17000

// Lifetime
// Makes the queue for fb->maxdim (sectors of 2^d pixels, the smallest d >= 4
// giving at most 16,999 sectors) and a 1 MiB data mirror; frees an old queue
void drawq_alloc();
void drawq_free();
void drawq_reinit();	// ends a frame: clears what was used, prunes the data table

// Appending
int drawq_entry_size(int type);	// parameter words of a type, 0 outside 2..23
// Appends an entry and opens its group; the address of its first parameter
// word (valid until the next append), NULL without a queue or while discarding
int32 *drawq_add_to_main_queue(int type);
void drawq_add_sector_id_nopending(int s);	// adds s to the current group
void drawq_add_sector_id(int s);		// the same, and s has something drawn now
void drawq_add_sectors_for_area(recti_t r);	// every sector of r (in sectors), both corners included
// Every sector of the window with entries and no empty open bracket
void drawq_add_sectors_for_already_set_sectors();
// The sectors that the pixel box grown by mx, my reaches: 0 when it misses the window
int drawq_get_bounding_box(recti_t *out, double mx, double my, rect_t box);
void drawq_remove_prev_entry_for_sector(int s, int bracket, xyi_t sector_xy);

// Brackets
void drawq_bracket_open();
void drawq_bracket_close(int mode);	// mode: dq_blend
void drawq_bracket_open_dq();
void drawq_bracket_close_dq(int mode);

// The frame
void drawq_compile_lists();
void drawq_test1();	// a test gradient over the window
// Compiles the frame and hands it to the renderer (CPU mode), then resets the
// queue. Without a renderer (OpenCL mode is not available) only resets.
void drawq_run();

// Entry writers of the primitives (the queue variants the dispatchers call).
// Colours are linear (1.0 = full) and weighed by the intensity given; radii
// in pixels; positions in window pixels. A non-finite position or a radius
// that is not positive writes nothing. A line reaches as far as its
// strongest weighed channel (gaussrad of it, graphics/framebuffer.h).
void draw_line_thin_dq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity);
void draw_point_dq(xy_t p, double radius, frgb_t colour, double intensity);
// A DQT_RECT_FULL for the edges and a DQT_PLAIN_FILL for the sectors inside
void draw_rect_full_dq(rect_t box, double radius, frgb_t colour, double intensity);
// Registered only where something was drawn in the current bracket
void draw_black_rect_dq(rect_t box, double radius, double intensity);
void draw_black_rect_inverted_dq(rect_t box, double radius, double intensity);
// A disc (mode 0) or a ring (mode 1); the disc's colour is weighed by
// erf(circle_radius / blur_radius), its peak, so discs narrower than their blur fade
void draw_circle_dq(int mode, xy_t centre, double circle_radius, double blur_radius, frgb_t colour, double intensity);
// 3 corners (DQT_TRIANGLE) or 4 (DQT_TETRAGON), clockwise on screen; any
// other count writes nothing. With the no-queue ring running it first waits
// for the ring's replay, as every queue writer on the drawing thread does
void draw_polygon_dq(xy_t *p, int count, double radius, frgb_t colour, double intensity);
// The sectors that the corners' box grown by mx, my reaches: 0 when it misses the window
int drawq_get_bounding_box_for_polygon(xy_t *p, int count, recti_t *out, double mx, double my);
// The sectors of the box shrunk by mx, my (may be empty: first > last)
void drawq_get_inner_box(recti_t *out, double mx, double my, rect_t box);

// The same with intensity 1, for callers that weigh the colour themselves
void drawq_line_thin(xy_t p1, xy_t p2, double radius, frgb_t colour);
void drawq_point(xy_t p, double radius, frgb_t colour);
void drawq_rect_full(rect_t box, double radius, frgb_t colour);
void drawq_black_rect(rect_t box, double radius, double intensity, int inverted);
void drawq_circle(int mode, xy_t centre, double circle_radius, double blur_radius, frgb_t colour);

// Bytes of a w x h picture in a blit format (0 frgb, 1 square-root, 2 sRGB,
// 3 lrgb, 10 YUV 4:2:0 with chroma planes of (w/2) x (h/2), at least 2 x 2
// pixels); 0 for a format the renderers don't read or a size they can't
size_t drawq_picture_bytes(int fmt, xyi_t dim);
// A picture scaled and placed (its pixel 0,0 at pos, each pixel scale screen
// pixels): a flat-top entry, or antialiased-nearest for interp 3 when magnified
void blit_scale_dq(raster_t *r, int interp, xy_t scale, xy_t pos);
// The same rotated by angle (radians) about rot_centre; only scale.x is used
void blit_scale_rotated_dq(raster_t *r, int interp, xy_t scale, xy_t pos, double angle, xy_t rot_centre);
