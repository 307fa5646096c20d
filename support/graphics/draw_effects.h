// draw_effects.h: effects on the colours already drawn, for the draw queue.
// An effect changes the pixel's accumulated colour instead of adding a shape:
// gain, parabolic gain, luminance compression, a 3 x 3 colour matrix, clipping
// and clamping. Inside a bracket it acts on the bracket's content only:
//
//	drawq_bracket_open();
//	... draw ...
//	draw_effect_arg_double(DQT_GAIN, 0.5);	// halves what the bracket drew
//	drawq_bracket_close(DQB_ADD);
//
// An effect goes only to the sectors that already hold something drawn in the
// current bracket: everywhere else the pixel is black and stays black. In
// direct mode (no queue) effects do nothing. Main thread (the queue's owner).
#pragma once

void draw_effect_noarg(int type);	// DQT_CLAMP
void draw_effect_arg_double(int type, double value);	// DQT_GAIN, DQT_GAIN_PARAB, DQT_LUMA_COMPRESS, DQT_CLIP
// m[3k + j] weights input channel k (red, green, blue) in output channel j; NaN counts as 0
void draw_colour_matrix(const double m[9]);

void draw_effect_noarg_dq(int type);
void draw_effect_arg_double_dq(int type, double value);
void draw_colour_matrix_dq(const double m[9]);
