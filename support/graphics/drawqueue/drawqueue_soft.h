// drawqueue_soft.h: the CPU renderer of the draw queue (fb->use_drawq 2).
// drawq_run hands the compiled queue to one renderer thread, which draws every
// sector into a small planar float block (red, green, blue and alpha planes of
// side x side floats), four pixels at a time, and writes the block as sRGB
// bytes in the frame buffer's pixel order. Meanwhile the main thread builds the
// next frame; the window glue waits for the renderer before presenting:
//
//	drawq_run();		// compiles the queue, starts the render, resets the queue
//	...			// next frame's drawing
//	drawq_soft_finish();	// the pixels are complete
//	drawq_soft_quit();	// at exit
//
// Target: the locked streaming texture when fb->texture exists, otherwise
// fb->r.srgb, rows fb->srgb_pitch bytes apart (0 = packed).
// Rendered: brackets (nested up to DQS_BRACKET_LEVELS deep), thin lines,
// points, rectangles, black and inverted black rectangles, plain fills, the
// effects, discs and rings, triangles and tetragons, and flat-top and
// antialiased-nearest blits, plain and rotated, of float, square-root, 8-bit
// sRGB, 16-bit and YUV 4:2:0 pixels: every type the OpenCL kernel draws,
// not only lines, points, rectangles, fills and plain flat-top blits. A
// renderer that skipped the rest would show a different picture from the
// kernel's for the same queue: no radio buttons or handles (circles), no
// polygons, and bracketed drawing added up instead of composited by its
// mode. The renderer reads only its own copies
// of the queue and the data mirror, so the main thread may append to the next
// frame at once.
#pragma once
#include "support/general/int_types.h"
#include <cstddef>
#include "support/general/xyz.h"

void drawq_soft_run();		// main thread, after drawq_compile_lists, with no frame in flight
void drawq_soft_finish();	// waits for the frame in flight, if any
void drawq_soft_quit();		// stops and joins the thread

// Writes the size.x by size.y top-left part of a planar block (planes of
// plane floats) as sRGB bytes (clamped, rounded, no dither); pitch in pixels.
// The bytes of a pixel by the pixel order code: 2 b, g, r, a (the window's
// texture); 3 a, r, g, b; any other a, g, b, r.
void dqs_block_to_srgb(uint32 *dst, const float *block, int pitch, int order, xyi_t size, int sector_size, int plane);
// Bracket levels that the renderer isolates: the render block and one saved
// block per level make DQS_BLOCK_COUNT blocks of 4 planes of side x side floats
#define DQS_BRACKET_LEVELS 4
#define DQS_BLOCK_COUNT (1 + DQS_BRACKET_LEVELS)

// Block renderers: each adds one entry (its parameters le, after the type
// word) into the planar block of side x side pixels (planes of plane floats)
// whose top-left pixel is (x0, y0); the flat-top blit reads its picture in
// the data copy of data_size bytes
void dqsb_draw_line_thin_add(const float *le, float *block, int side, int plane, double x0, double y0);
void dqsb_draw_point_add(const float *le, float *block, int side, int plane, double x0, double y0);
void dqsb_draw_rect_full_add(const float *le, float *block, int side, int plane, double x0, double y0);
void dqsb_draw_black_rect(const float *le, float *block, int side, int plane, double x0, double y0);	// multiplies by 1 - weight x intensity
void dqsb_draw_plain_fill_add(const float *le, float *block, int side, int plane, double x0, double y0);
void dqsb_blit_sprite_flattop(const int32 *lei, float *block, int side, int plane, double x0, double y0, const uint8 *data, size_t data_size);

// Blit sampling. Pixels of a picture in linear light, four floats r, g, b, a,
// of pixel index (y x width + x): float (format 0), square-root RGB (1: 10,
// 12 and 10 bits of r, g, b), 8-bit sRGB (2: all four bytes through the sRGB
// curve)
void dqs_read_frgb_pixel(const uint8 *src, size_t index, float *out);
void dqs_read_sqrgb_pixel(const uint8 *src, size_t index, float *out);
void dqs_read_srgb_pixel(const uint8 *src, size_t index, float *out);
// YUV 4:2:0 (format 10: the Y plane, then U and V of (w/2) x (h/2) bytes
// each; at least 2 x 2 pixels), video range, each channel c as (c / 255)^2
// (negative c as 0); raw samples times depth_mul first (1 for 8 bits)
void dqs_read_yuv420p8_pixel(const uint8 *src, xyi_t size, int x, int y, float *out);
void dqs_raw_yuv_to_lrgb(float Y, float U, float V, float depth_mul, float *out);
// The flat-top weight of source pixel i at the source position pif: per axis
// slope x (max(|pif - i|, knee) - radius), multiplied
float dqs_calc_flattop_weight(xyf_t pif, xyi_t i, xyf_t knee, xyf_t slope, xyf_t radius);
// The flat-top filter at pif over the source pixels within radius (last =
// size - 1); formats other than 0, 1, 2, 3 and 10 give 0
void dqs_image_filter_flattop(const uint8 *src, xyi_t size, int fmt, xyi_t last, xyf_t pif, xyf_t radius, xyf_t slope, xyf_t knee, float *out);

// Renders the entries of one sector into block (DQS_BLOCK_COUNT blocks; the
// result is in the first), whose top-left pixel is (x0, y0)
void dqs_render_sector(float *block, int sector_size, const int32 *queue, const int32 *list, const uint8 *data, size_t data_size, double x0, double y0);
