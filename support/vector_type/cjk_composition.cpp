/*
 * Loads ideograph decompositions into a font's tables and assembles glyphs from them on demand.
 * cjkdec_load_data() appends variable-length records to one array and keeps each record's offset
 * in a table indexed by codepoint. make_cjkdec_vobj() follows that offset, has each component's
 * glyph built first, which may lead back into itself, and passes the objects with their bounds to
 * make_cjkdec_vobj_switch(). The layout helpers only work out target rects, and vobj_fitted_cat()
 * copies the segments into them. Component objects stay the property of their letters, so each
 * result is a new object.
 */
#include "support/vector_type/cjk_composition.h"
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cmath>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/text/unicode.h"
#include "support/text/string.h"

// The position is the type number, so the ranges tested in make_cjkdec_vobj_switch() are families
// of names: 0..3 is a to a_t, 14..18 is d to d_t and 62..65 is rrefr to rrefr_t.
const char *const cjkdec_type_name[108] = {
	"a", "a_m", "a_s", "a_t", "ba", "ba_o", "bd", "bd_m", "bd_t", "built", "c", "cbl_o", "ctl_t", "ctlbr_t", "d", "d_m", "d_o", "d_s", "d_t", "lock",
	"mb", "mc", "me", "ml", "mo", "mo0", "mo2", "mo4", "mo5", "mr", "msp", "mt", "mtl", "r_a", "r3a", "r3d", "r3d_m", "r3gw", "r3st", "r3stl",
	"r3str", "r3tr", "r4a", "r4d", "r4dia", "r4ref_t", "r4sq", "r5p", "r5x", "ra", "ra_m", "rd", "rd_m", "rd_s", "rd_t", "refh", "refr", "refv",
	"rot", "rrefd", "rrefl", "rrefl_m", "rrefr", "rrefr_m", "rrefr_o", "rrefr_t", "rrotd", "rrotr", "rrotu", "rs", "rsb", "rsbr", "rsq", "rst",
	"rstl", "s", "s_t", "sb", "sbl", "sbl_m", "sbl_o", "sbr", "sl", "sl_m", "sl_s", "sr", "st", "st_t", "stl", "stl_m", "stl_s", "str", "str_o",
	"w", "w_o", "w_t", "wa", "wb", "wbl", "wbr", "wd", "wl", "wl_t", "wr", "wt", "wt_t", "wtl", "wtr" };

#define CODEPOINT_COUNT 0x110000

static int32_t utf8_word_to_codepoint(const char *w)
{
	size_t i = 0;
	// The decoder leaves i on the character's last byte, so the terminator must come right after
	// it.
	int32_t cp = utf8_to_unicode32(w, &i);
	if (cp < 0 || cp >= CODEPOINT_COUNT || w[i + 1] != 0)	// one whole character only
		return -1;
	return cp;
}

void cjkdec_load_data(const char *path, vector_font_t *font)
{
	if (font == NULL || path == NULL)
		return;
	FILE *f = fopen_utf8(path, "rb");
	if (f == NULL)
		return;

	// A second file replaces the tables of the first
	free(font->cjkdec_lut);
	free(font->cjkdec_data);
	font->cjkdec_lut = (int32_t *) wrmalloc(CODEPOINT_COUNT * sizeof(int32_t));
	// Filling with 0xFF bytes makes each entry -1, meaning no record; 0 can't mean that, being the
	// offset of the first record.
	memset(font->cjkdec_lut, 0xFF, CODEPOINT_COUNT * sizeof(int32_t));
	font->cjkdec_as = 48;
	font->cjkdec_data = (uint32_t *) wrcalloc(font->cjkdec_as, sizeof(uint32_t));
	font->cjkdec_count = 0;

	char line[128], w[5][128];
	while (fgets(line, sizeof line, f))
	{
		int type = 0;
		// w is indexed by field position and w[1] stays unused because the number goes into type.
		// A line with two components gives n = 4, read from w[2] and w[3].
		int n = sscanf(line, "%127s %d %127s %127s %127s", w[0], &type, w[2], w[3], w[4]);
		if (n < 2)
			continue;
		int32_t cp = utf8_word_to_codepoint(w[0]);
		if (cp < 0)
			continue;

		uint32_t rec[5];
		int c = 0;
		for (int i = 2; i < n; i++)
		{
			int32_t comp = utf8_word_to_codepoint(w[i]);
			// A word that isn't a single character is dropped and the next component takes its
			// place, so c counts what is stored. At most three words are read, which fits rec.
			if (comp >= 0)
				rec[2 + c++] = comp;
		}
		rec[0] = cp;
		// Type 14 with two components is stored as 0x0002000E.
		rec[1] = ((uint32_t) c << 16) | ((uint32_t) type & 0xFFFF);

		size_t as = alloc_enough2((void **) &font->cjkdec_data, font->cjkdec_count + 2 + c, font->cjkdec_as, sizeof(uint32_t), 2.);
		if (as < (size_t) font->cjkdec_count + 2 + c)
			break;
		font->cjkdec_as = as;
		memcpy(&font->cjkdec_data[font->cjkdec_count], rec, (2 + c) * sizeof(uint32_t));
		// When a character is listed twice the later record wins, as the entry then points to it.
		font->cjkdec_lut[cp] = font->cjkdec_count;
		font->cjkdec_count += 2 + c;

		// A letter with neither text nor alias, built from the components when drawn
		if (get_letter_index(font, cp) < 0)
		{
			int32_t count = font->letter_count;
			font_alloc_one(font);
			// The write below goes to the last letter, so it must happen only if one was really
			// added; otherwise it would overwrite another letter's codepoint.
			if (font->letter_count > count)
			{
				font->letter[font->letter_count-1].codepoint = cp;
				add_codepoint_letter_lut_reference(font);
			}
		}
	}
	fclose(f);
}

static rect_t letter_rect(letter_t *l)
{
	// p0 is the bottom left and p1 the top right, with y growing upwards; layout_down() relies on
	// this to put the first component on top.
	return rect(xy(l->bl, l->bb), xy(l->br, l->bt));
}

void make_cjkdec_vobj(vector_font_t *font, letter_t *l)
{
	static int depth = 0;	// components composed of components; fonts are used by one thread

	if (font == NULL || l == NULL || l->obj || l->codepoint >= CODEPOINT_COUNT || font->cjkdec_lut == NULL)
		return;
	int32_t ri = font->cjkdec_lut[l->codepoint];
	if (ri < 0 || ri + 2 > font->cjkdec_count)
		return;
	if (depth >= CJKDEC_MAX_DEPTH)
		return;

	uint32_t cp = l->codepoint;
	int type = font->cjkdec_data[ri + 1] & 0xFFFF;
	int c = font->cjkdec_data[ri + 1] >> 16;
	// Guards the three-element arrays below and reads past the end of the record data.
	if (c > 3 || ri + 2 + c > font->cjkdec_count)
		return;

	vobj_t *objects[3];
	rect_t rects[3];
	int count = 0;
	// Raised only around the component loop, since process_one_glyph() can come back here for a
	// component that is itself composed.
	depth++;
	for (int i = 0; i < c; i++)
	{
		int32_t index = get_letter_index(font, font->cjkdec_data[ri + 2 + i]);
		if (index < 0)
			continue;
		// Must come before the object and bounds are read, as they may not exist until the glyph
		// is built.
		process_one_glyph(font, index);
		letter_t *comp = &font->letter[index];
		if (comp->obj == NULL)
			continue;	// a component without a glyph contributes nothing
		objects[count] = comp->obj;
		rects[count] = letter_rect(comp);
		count++;
	}
	depth--;

	// The letter array doesn't move while glyphs are built, but look the letter up again anyway
	l = get_letter(font, cp);
	if (l == NULL)
		return;
	l->obj = make_cjkdec_vobj_switch(type, count, objects, rects);
	if (l->obj == NULL)
		return;

	// The bounds are taken from the finished object, so this letter can be measured and can serve
	// as a component of another.
	rect_t r = vobj_bounding_rect(l->obj);
	if (r.p0.x <= r.p1.x)
	{
		l->bl = r.p0.x;
		l->br = r.p1.x;
		l->bb = r.p0.y;
		l->bt = r.p1.y;
	}
	else	// no segment at all
		l->bl = l->br = l->bb = l->bt = 0.;
	l->width = l->br - l->bl;
}

static vobj_t *layout_across(int count, vobj_t **objects, rect_t *rects)
{
	rect_t targets[3];
	double sum = 0.;
	for (int i = 0; i < count; i++)
		sum += fabs(rects[i].p1.x - rects[i].p0.x);
	// Widths are kept up to a total of 6 and shrunk to 6 beyond that, centred on x = 0. Widths 4
	// and 5 give b = 0.667 and the spans -3..-0.33 and -0.33..3. Heights don't change.
	double b = sum > 6. ? 6. / sum : 1.;
	double x = -b * sum / 2.;
	for (int i = 0; i < count; i++)
	{
		double w = fabs(rects[i].p1.x - rects[i].p0.x) * b;
		targets[i] = rect(xy(x, fmin(rects[i].p0.y, rects[i].p1.y)), xy(x + w, fmax(rects[i].p0.y, rects[i].p1.y)));
		x += w;
	}
	return vobj_fitted_cat(objects, count, targets, rects);
}

static vobj_t *layout_down(int count, vobj_t **objects, rect_t *rects)
{
	rect_t targets[3];
	double sum = 0.;
	for (int i = 0; i < count; i++)
		sum += fabs(rects[i].p1.y - rects[i].p0.y);
	// The stack stands on y = 0 and fills downwards from its top. Two components of height 6 give
	// b = 0.5, with the first at 3..6 and the second at 0..3.
	double b = sum > 6. ? 6. / sum : 1.;
	double top = b * sum;
	for (int i = 0; i < count; i++)
	{
		double h = fabs(rects[i].p1.y - rects[i].p0.y) * b;
		targets[i] = rect(xy(fmin(rects[i].p0.x, rects[i].p1.x), top - h), xy(fmax(rects[i].p0.x, rects[i].p1.x), top));
		top -= h;
	}
	return vobj_fitted_cat(objects, count, targets, rects);
}

vobj_t *make_cjkdec_vobj_switch(int type, int count, vobj_t **objects, rect_t *rects)
{
	if (count < 1 || objects == NULL || rects == NULL)
		return NULL;
	if (count > 3)
		count = 3;

	if (type >= 0 && type <= 3)
		return layout_across(count, objects, rects);
	if (type >= 14 && type <= 18)
		return layout_down(count, objects, rects);
	if (type >= 62 && type <= 65)
	{
		// The mirror image is made from a duplicate so that the component's own glyph isn't
		// flipped. Its rect swaps the ends too: x from 1 to 4 becomes -4 to -1. Further components
		// are ignored.
		vobj_t *pair[2] = {objects[0], scale_vobj(duplicate_vobj(objects[0]), xyz(-1., 1., 1.))};
		rect_t pair_rects[2] = {rects[0], rect(xy(-rects[0].p1.x, rects[0].p0.y), xy(-rects[0].p0.x, rects[0].p1.y))};
		vobj_t *o = layout_across(2, pair, pair_rects);
		free_vobj(pair[1]);
		return o;
	}

	if (count == 3)
	{
		vobj_t *first_two = cat_vobj(objects[0], objects[1], 0);
		vobj_t *o = cat_vobj(first_two, objects[2], 0);
		free_vobj(first_two);
		return o;
	}
	if (count == 2)
		return cat_vobj(objects[0], objects[1], 0);
	// A copy, because the result becomes the new letter's own object and must not be shared with
	// the component's letter.
	return duplicate_vobj(objects[0]);
}

vobj_t *vobj_fitted_cat(vobj_t **objects, int count, rect_t *targets, rect_t *sources)
{
	int total = 0;
	for (int i = 0; i < count; i++)
		if (objects[i])
			total += objects[i]->count;

	// NULL objects are left out of the total and skipped again below, so k fills exactly the
	// allocated segments.
	vobj_t *o = alloc_vobj(total);
	int k = 0;
	for (int i = 0; i < count; i++)
	{
		if (objects[i] == NULL)
			continue;
		xy_t scale, offset;
		// Mapping x from 0..4 onto -3..-0.33 takes scale 0.667 and offset -3.
		area_to_area_transform(&scale, &offset, 0, targets[i], sources[i]);
		for (int j = 0; j < objects[i]->count; j++, k++)
		{
			// Copying the whole segment first keeps its other fields; only the two end points are
			// moved.
			seg_t s = objects[i]->seg[j];
			s.p1 = xyz(s.p1.x * scale.x + offset.x, s.p1.y * scale.y + offset.y, 0.);
			s.p2 = xyz(s.p2.x * scale.x + offset.x, s.p2.y * scale.y + offset.y, 0.);
			o->seg[k] = s;
		}
	}
	return o;
}
