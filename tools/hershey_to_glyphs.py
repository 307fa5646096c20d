#!/usr/bin/env python3
# hershey_to_glyphs.py: converts the kana and kanji of the public-domain
# Hershey stroke fonts into glyph texts of the built-in vector font.
#
# Reads japanese.jhf of Debian's hershey-fonts-data (default folder
# /usr/share/hershey-fonts) and rewrites, in tools/vector_font/:
#   hiragana.txt, katakana.txt  the kana, their small forms (shrunk copies),
#       the voiced forms the Hershey set lacks (copies with a voicing mark),
#       the voicing marks, the iteration marks and the middle dot
#   cjk_ideographs.txt          the 24 ideographs of the set
# Glyphs of those files whose codepoints this tool does not make (the
# components drawn by hand) are kept as they are, ahead of the converted ones,
# so a rerun gives the same files. The converted files are committed; neither
# the build nor CI runs this tool.
#   python3 tools/hershey_to_glyphs.py [HERSHEY_DIR [ROOT]]
#
# A .jhf line holds a 5-character number, a 3-character vertex count, then
# pairs of characters, each coordinate being its code minus that of 'R': the
# first pair the left and right bounds, every later pair a point, " R" lifting
# the pen. Hershey y points down. A cell of the set spans about 22 units; it
# is mapped onto the 6 x 6 unit square an ideograph takes in this font (x from
# -3 to 3, y from 0 to 6), and every converted glyph gets bounds -3 3, so it
# advances by 7.5 units as the CJK placeholders do.
#
# The Hershey Fonts were originally created by Dr. A. V. Hershey while working
# at the U. S. National Bureau of Standards. The format of the Font data in
# this distribution was originally created by James Hurt, Cognition, Inc.,
# 900 Technology Park Drive, Billerica, MA 01821.
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glyph_blocks  # noqa: E402

ACK = ("// The Hershey Fonts were originally created by Dr. A. V. Hershey while working\n"
	"// at the U. S. National Bureau of Standards. The format of the Font data in\n"
	"// this distribution was originally created by James Hurt, Cognition, Inc.,\n"
	"// 900 Technology Park Drive, Billerica, MA 01821.\n"
	"// Converted by tools/hershey_to_glyphs.py; the glyphs it does not make are drawn by hand.\n\n")

SCALE = 6. / 22.

# The syllables of japanese.jhf in its order, as hiragana codepoints; 0 for
# the set's repeats that stand for syllables Unicode has no kana for
GOJUON = [0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053,
	0x3055, 0x3057, 0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068,
	0x306A, 0x306B, 0x306C, 0x306D, 0x306E, 0x306F, 0x3072, 0x3075, 0x3078, 0x307B,
	0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0, 0x3086, 0, 0x3088,
	0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3090, 0, 0x3091, 0x3092, 0x3093]
VOICED = [0x304C, 0x304E, 0x3050, 0x3052, 0x3054, 0x3056, 0x3058, 0x305A, 0x305C, 0x305E,
	0x3060, 0x3062, 0x3065, 0x3067, 0x3069, 0x3070, 0x3073, 0x3076, 0x3079, 0x307C,
	0x3071, 0x3074, 0x3077, 0x307A, 0x307D]
HIRAGANA_AT, HIRAGANA_VOICED_AT, KATAKANA_AT, KATAKANA_VOICED_AT = 33, 88, 113, 168
KANJI = {3: 0x65E5, 4: 0x5186, 5: 0x5E74, 6: 0x5927, 7: 0x56FD, 8: 0x4EBA, 9: 0x6771, 10: 0x4E2D,
	11: 0x672C, 12: 0x4EAC, 13: 0x51FA, 14: 0x6642, 15: 0x4E0A, 16: 0x8005, 17: 0x5341, 18: 0x4E00,
	19: 0x4E8C, 20: 0x4E09, 21: 0x56DB, 22: 0x4E94, 23: 0x516D, 24: 0x4E03, 25: 0x5165, 26: 0x4E5D}
PROLONGED_SOUND = 2	# the katakana length mark U+30FC
KATAKANA = 0x60	# katakana codepoints follow the hiragana ones at this distance

# Small kana: the full one shrunk towards the lower left of the cell
SMALL = {0x3041: 0x3042, 0x3043: 0x3044, 0x3045: 0x3046, 0x3047: 0x3048, 0x3049: 0x304A,
	0x3063: 0x3064, 0x3083: 0x3084, 0x3085: 0x3086, 0x3087: 0x3088, 0x308E: 0x308F,
	0x3095: 0x304B, 0x3096: 0x3051}


def parse_jhf(path):
	glyphs = []
	with open(path, encoding='latin-1') as f:
		for line in f:
			line = line.rstrip('\r\n')
			if len(line) < 10:
				continue
			data = line[8:]
			strokes, cur = [], []
			for i in range(2, len(data) - 1, 2):
				if data[i:i + 2] == ' R':
					if cur:
						strokes.append(cur)
					cur = []
				else:
					cur.append((ord(data[i]) - 82, ord(data[i + 1]) - 82))
			if cur:
				strokes.append(cur)
			glyphs.append(strokes)
	return glyphs


def dozenal(v):
	"""v rounded to 1/24 and written as a dozenal fraction (1;6 = 1.5).
	A 24th of a unit is a third of a pixel at the sheet's 8 pixels per unit,
	and the shorter numbers keep the bundle small."""
	n = int(round(abs(v) * 24)) * 6
	whole, rest = divmod(n, 144)
	s = str(whole)
	if rest:
		s += ';%d' % (rest // 12)
		if rest % 12:
			s += ';%d' % (rest % 12)
	return ('-' if v < 0 and n else '') + s


def header(cp):
	return 'glyph %04X' % cp


def stroke_glyph(cp, strokes):
	lines, n = [header(cp)], 0
	for st in strokes:
		if len(st) < 2:
			continue
		first = n + 1
		for hx, hy in st:
			n += 1
			lines.append('\tp%d %s %s' % (n, dozenal(hx * SCALE), dozenal((-1 - hy) * SCALE + 3)))
		lines.append('\tlines p%d to p%d' % (first, n) if n - first > 1 else '\tlines p%d p%d' % (first, n))
	if n > 399:
		sys.exit('glyph %04X has %d points, more than a glyph holds' % (cp, n))
	lines.append('\tbounds -3 3')
	return '\n'.join(lines)


def copy_glyph(cp, base, body):
	return '\n'.join([header(cp), '\tcopy %04X' % base] + ['\t' + b for b in body])


# The voicing marks, drawn in the upper right of the cell
DAKUTEN = ['p1 1;9 6', 'p2 2;3 5;3', 'p3 2;6 6;3', 'p4 3 5;6', 'lines p1 p2', 'lines p3 p4']
HANDAKUTEN = ['circle p1 p8 8 0;6 2;6 5;9 0', 'lines p1 to p8 p1']


def kana(glyphs, at, voiced_at, offset):
	out = {}
	for i, cp in enumerate(GOJUON):
		if cp:
			out[cp + offset] = stroke_glyph(cp + offset, glyphs[at + i])
	for i, cp in enumerate(VOICED):
		out[cp + offset] = stroke_glyph(cp + offset, glyphs[voiced_at + i])
	for small, full in SMALL.items():
		out[small + offset] = copy_glyph(small + offset, full + offset, ['scale 0;8 0;8 -2;6 0', 'bounds -3 3'])
	# u with the voicing mark, and the iteration marks
	out[0x3094 + offset] = copy_glyph(0x3094 + offset, 0x3046 + offset, ['copy 3099', 'bounds -3 3'])
	iteration = 0x309D + offset
	out[iteration] = '\n'.join([header(iteration), '\tp1 -1 4;6', '\tp2 0;6 3', '\tp3 -0;6 1;6',
		'\tlines p1 to p3', '\tbounds -3 3'])
	out[iteration + 1] = copy_glyph(iteration + 1, iteration, ['copy 3099', 'bounds -3 3'])
	return out


def marks():
	out = {}
	# The combining marks take the width of a kana, so that they are placed
	# over it unshifted: their strokes are drawn where a kana's would be
	out[0x3099] = '\n'.join([header(0x3099)] + ['\t' + b for b in DAKUTEN] + ['\tbounds -3 3'])
	out[0x309A] = '\n'.join([header(0x309A)] + ['\t' + b for b in HANDAKUTEN] + ['\tbounds -3 3'])
	out[0x309B] = copy_glyph(0x309B, 0x3099, ['move -3 0', 'bounds -1;6 0'])
	out[0x309C] = copy_glyph(0x309C, 0x309A, ['move -3 0', 'bounds -1;6 0'])
	return out


def katakana_extras(glyphs):
	out = {}
	out[0x30FC] = stroke_glyph(0x30FC, glyphs[PROLONGED_SOUND])
	out[0x30FB] = '\n'.join([header(0x30FB), '\tcircle p1 p6 6 0;4 0 3 0', '\tlines p1 to p6 p1', '\tbounds -3 3'])
	out[0x30A0] = '\n'.join([header(0x30A0), '\tp1 -2 3;6', '\tp2 2 3;6', '\tp3 -2 2;6', '\tp4 2 2;6',
		'\tlines p1 p2', '\tlines p3 p4', '\tbounds -3 3'])
	# wa, wi, we and wo with the voicing mark
	for cp, base in ((0x30F7, 0x30EF), (0x30F8, 0x30F0), (0x30F9, 0x30F1), (0x30FA, 0x30F2)):
		out[cp] = copy_glyph(cp, base, ['copy 3099', 'bounds -3 3'])
	return out


def write_block(path, made):
	"""The made glyphs in code point order after the acknowledgement."""
	glyph_blocks.write_block(path, dict(sorted(made.items())), ACK)


def main():
	hershey = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/hershey-fonts'
	root = sys.argv[2] if len(sys.argv) > 2 else '.'
	glyphs = parse_jhf(os.path.join(hershey, 'japanese.jhf'))
	if len(glyphs) < KATAKANA_VOICED_AT + len(VOICED):
		sys.exit('japanese.jhf holds %d glyphs, fewer than the kana need' % len(glyphs))
	out = os.path.join(root, 'tools', 'vector_font')
	hira = kana(glyphs, HIRAGANA_AT, HIRAGANA_VOICED_AT, 0)
	hira.update(marks())
	kata = kana(glyphs, KATAKANA_AT, KATAKANA_VOICED_AT, KATAKANA)
	kata.update(katakana_extras(glyphs))
	write_block(os.path.join(out, 'hiragana.txt'), hira)
	write_block(os.path.join(out, 'katakana.txt'), kata)
	write_block(os.path.join(out, 'cjk_ideographs.txt'), {cp: stroke_glyph(cp, glyphs[i]) for i, cp in KANJI.items()})


if __name__ == '__main__':
	main()
