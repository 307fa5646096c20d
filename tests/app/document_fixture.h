// document_fixture.h: the starting point of the command-line tests: an empty
// document on the default axis (20 Hz to 20480 Hz, base 2, 100 px/s, blocks
// of 400 columns) and a reader with no data context, at the current archive
// version. Each test adds the hooks it needs afterwards.
#pragma once
#include "app/io/command_reader.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"

static inline void document_fixture_reset(image_state_t *img, sound_state_t *s)
{
	image_state_init(img);
	s->img = img;
	s->fmin = 20.f;
	s->fmax = 20480.f;
	s->logbase = 2.f;
	s->pps = 100.f;
	s->block_w = 400;
	cmd_reader.ctx = CTX_NONE;
	cmd_reader.doc_version = 2.2f;
	cmd_hooks = {};
}
