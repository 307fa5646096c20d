/*
 * Queues effects that change colours already accumulated. Each public call goes to the ring
 * recorder when fb->use_dqnq is set, else to the _dq writer. A _dq writer appends an entry, fills
 * in its parameters, then adds it to the sectors already set; when the append fails, the sectors
 * are left alone.
 */
#include "support/graphics/draw_effects.h"
#include <cmath>
#include <cstring>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_ring.h"

// In ring mode an effect is recorded like any primitive and replayed in order

void draw_effect_noarg(int type)
{
	if (fb->use_dqnq)
		draw_effect_noarg_dqnq(type);
	else
		draw_effect_noarg_dq(type);
}

void draw_effect_arg_double(int type, double value)
{
	if (fb->use_dqnq)
		draw_effect_arg_double_dqnq(type, value);
	else
		draw_effect_arg_double_dq(type, value);
}

void draw_colour_matrix(const double m[9])
{
	if (fb->use_dqnq)
		draw_colour_matrix_dqnq(m);
	else
		draw_colour_matrix_dq(m);
}

void draw_effect_noarg_dq(int type)
{
	if (fb->use_drawq == 0 || type != DQT_CLAMP)
		return;
	if (drawq_add_to_main_queue(type))
		drawq_add_sectors_for_already_set_sectors();
}

void draw_effect_arg_double_dq(int type, double value)
{
	if (fb->use_drawq == 0)
		return;
	// Each type accepted here takes exactly one float parameter.
	if (type != DQT_GAIN && type != DQT_GAIN_PARAB && type != DQT_LUMA_COMPRESS && type != DQT_CLIP)
		return;	// any other type would be written with the wrong parameter count
	int32 *p = drawq_add_to_main_queue(type);
	if (p == NULL)
		return;
	// The queue holds int32 slots, so memcpy stores the float's bits unconverted: 0.5 goes in as
	// 0x3F000000, where an assignment would store 0.
	float v = (float) value;
	memcpy(p, &v, sizeof(v));
	drawq_add_sectors_for_already_set_sectors();
}

void draw_colour_matrix_dq(const double m[9])
{
	if (fb->use_drawq == 0 || m == NULL)
		return;
	int32 *p = drawq_add_to_main_queue(DQT_COL_MATRIX);
	if (p == NULL)
		return;
	for (int i = 0; i < 9; i++)
	{
		float v = std::isnan(m[i]) ? 0.f : (float) m[i];
		memcpy(&p[i], &v, sizeof(v));
	}
	drawq_add_sectors_for_already_set_sectors();
}
