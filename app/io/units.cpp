// units.cpp: unit conversion through pixels, the frequency scale, note names.
#include "app/io/units.h"
#include "app/io/command_reader.h"
#include "app/spectral/freq_axis.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "support/general/wrappers.h"
#include "support/interpreter/expression.h"
#include "support/text/parse.h"
#include <cmath>
#include <cstdio>
#include <cstring>

const char *const unit_name[UNIT_COUNT] = { "", "px", "%", "sec", "Hz", "st", "note" };
const char *const note_name[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

unit_code_t identify_unit(const char *name)
{
	if (name == NULL || name[0] == '\0')
		return UNIT_NONE;
	for (int i = 1; i < UNIT_COUNT; i++)
		if (strcmp(name, unit_name[i]) == 0)
			return i;
	wrfprintf(stderr, "Unrecognised unit: %s\n", name);
	return UNIT_NONE;
}

// Note number of a note text "A4", "C#3+50", "B-1+00"; NaN when it is not one
static float parse_note_text(const char *text)
{
	char name[8] = {0};
	int octave = 0;
	float cents = 0.f;
	if (text == NULL)
		return NAN;
	int n = sscanf(text, "%7[A-G#]%d%g", name, &octave, &cents);
	if (n < 2)
		return NAN;
	for (int k = 0; k < 12; k++)
		if (strcmp(name, note_name[k]) == 0)
			return cents * 0.01f + (float) k + 12.f * (float) octave;
	return NAN;
}

unit_axis_t unit_axis_of(const sound_state_t *s)
{
	unit_axis_t a = { 0, 0, s->fmin, s->fmax, s->logbase, s->pps };
	if (s->img)
	{
		a.w = s->img->w;
		a.h = s->img->h;
	}
	return a;
}

float convert_unit(char *text, unit_code_t from, unit_code_t to, sound_state_t *s, int horizontal, int text_out, float value)
{
	unit_axis_t axis = unit_axis_of(s);
	return convert_unit_on_axis(text, from, to, &axis, horizontal, text_out, value);
}

float convert_unit_on_axis(char *text, unit_code_t from, unit_code_t to, const unit_axis_t *axis, int horizontal, int text_out, float value)
{
	if (text && text_out == 0)
	{
		// a time is also read as the time scale and a clock write it ("1\"431", "1:30")
		double t = from == UNIT_SEC ? parse_time_text(text) : NAN;
		value = (float) (std::isfinite(t) ? t : ksip_expression_interp_double(text, NULL));
	}
	if (from == to && text_out == 0)
		return value;
	if (from == UNIT_NOTE && to == UNIT_HZ && text_out == 0)
		return note_to_freq(parse_note_text(text));	// the same as through the rows, and still right without an image

	float w = (float) axis->w, h = (float) axis->h;
	float fmin = axis->fmin, fmax = axis->fmax, b = axis->logbase, pps = axis->pps;
	float p;

	switch (from)
	{
		case UNIT_PX:
			p = value;
			break;
		case UNIT_PERCENT:
			p = horizontal ? value * 0.01f * (w - 1.f) : value * 0.01f * h;
			break;
		case UNIT_SEC:
			p = value * pps;
			break;
		case UNIT_HZ:
			p = (h - 1.f) - (h - 1.f) * log_pos_inv_b(value, fmin, fmax, b);
			break;
		case UNIT_ST:
			if (b > 1.f)
				p = value * (1.f / 12.f) * (h - 1.f) / (logf(fmax) / logf(b) - logf(fmin) / logf(b));
			else
				p = NAN;
			break;
		case UNIT_NOTE:
		{
			float note = parse_note_text(text);
			p = std::isnan(note) ? NAN : (h - 1.f) - (h - 1.f) * log_pos_inv_b(note_to_freq(note), fmin, fmax, b);
			break;
		}
		default:
			p = NAN;
	}

	float v;
	switch (to)
	{
		case UNIT_PX:
			v = p;
			break;
		case UNIT_PERCENT:
			v = horizontal ? p * 100.f / (w - 1.f) : p * 100.f / h;
			break;
		case UNIT_SEC:
			v = p / pps;
			break;
		case UNIT_HZ:
			v = log_pos_b(1.f - p / (h - 1.f), fmin, fmax, b);
			break;
		case UNIT_ST:
			v = p * 12.f * (logf(fmax) / logf(b) - logf(fmin) / logf(b)) / (h - 1.f);
			break;
		case UNIT_NOTE:
			v = freq_to_note(log_pos_b(1.f - p / (h - 1.f), fmin, fmax, b));
			if (text_out && text)
				print_note(text, 0, v);
			return v;
		default:
			v = NAN;
	}

	if (text_out && text)
		snprintf(text, 32, "%g", v);
	return v;
}

int print_note(char *buf, int append, float note)
{
	if (!std::isfinite(note) || fabsf(note) > 1e6f)
	{
		// a NaN or absurd position has no note: say so rather than index the name table with garbage
		if (append)
			return (int) strlen(strcat(buf, " (?)"));
		strcpy(buf, "?");
		return 1;
	}
	int n = (int) roundf(note);
	// Floor division, not truncation: truncated, the note under C0 would print as
	// B0, which names note 11, and a recorded stroke's note would replay an
	// octave or more away. Below C0 the octaves count down: B-1, C-1, B-2.
	int octave = n >= 0 ? n / 12 : -((11 - n) / 12);
	int index = n - octave * 12;
	float cents = (note - (float) n) * 100.f;

	if (append)
	{
		size_t len = strlen(buf);
		return (int) len + sprintf(&buf[len], " (%s%d %+03.0f)", note_name[index], octave, cents);
	}

	if (fabsf(cents) < 0.001f)
		cents = 0.f;
	int len = sprintf(buf, "%s%d%+06.2f", note_name[index], octave, cents);
	while (len > 0 && buf[len - 1] == '0')
		buf[--len] = '\0';
	int ret = len;		// counted before a final "." goes, so "A4+00" returns 6
	if (len > 0 && buf[len - 1] == '.')
		buf[--len] = '\0';
	return ret;
}

//==== Values of command lines to pixels ====

int is_note_text(const char *text)
{
	return text[0] >= 'A' && text[0] <= 'G';
}

int value_to_px_on_axis(const char *value, const char *unit, const unit_axis_t *axis, int horizontal, float *px)
{
	char text[UNIT_VALUE_TEXT_SIZE];
	snprintf(text, sizeof(text), "%s", value);
	float v;
	if (!horizontal && is_note_text(text))
		v = convert_unit_on_axis(text, UNIT_NOTE, UNIT_PX, axis, 0, 0, 0.f);
	else if (horizontal && unit[0] == '\0' && std::isfinite(parse_time_text(text)))
		v = convert_unit_on_axis(text, UNIT_SEC, UNIT_PX, axis, 1, 0, 0.f);	// a time says its unit itself
	else
		v = convert_unit_on_axis(text, identify_unit(unit), UNIT_PX, axis, horizontal, 0, 0.f);
	if (!std::isfinite(v))
	{
		cmd_refuse("The value \"%s%s%s\" is not a valid %s position\n", value, unit[0] ? " " : "", unit, horizontal ? "horizontal" : "vertical");
		return 0;
	}
	*px = v;
	return 1;
}

int cmd_value_to_px(const char *value, const char *unit, sound_state_t *s, int horizontal, float *px)
{
	unit_axis_t axis = unit_axis_of(s);
	return value_to_px_on_axis(value, unit, &axis, horizontal, px);
}
