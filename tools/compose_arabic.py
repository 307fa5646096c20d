#!/usr/bin/env python3
# compose_arabic.py: composes the Arabic glyphs of the built-in vector font
# that are made from other glyphs, and rewrites them in tools/vector_font/:
#   arabic.txt          the extended letters, each a skeleton (dotless beh,
#       qaf and feh, hah, dal, reh, seen, ...) in all its joining forms plus
#       dots, rings, small tah, v or hamza at the skeleton's anchors; the
#       dotless skeletons themselves; the signs, Quranic marks and extra vowel
#       marks, drawn here by coordinates
#   arabic_forms_a.txt  the presentation forms of the letters (copies of
#       their isolated, final or initial subglyphs), the dot and mark symbols,
#       the ornate parentheses and the ligatures, which are set from their
#       letters' joining forms right to left as text drawing sets them
#   arabic_forms_b.txt  the vowel marks alone and on a tatweel, the lam-alef
#       ligatures and the tail fragment
# Glyphs of those files this tool does not make (the letters drawn by hand)
# are kept as they are, ahead of the composed ones, so a rerun gives the same
# files. The files are committed; neither the build nor CI runs this tool.
#   python3 tools/compose_arabic.py [ROOT [FONT_PREVIEW [UNICODEDATA]]]
# ROOT is the repository root (default "."), FONT_PREVIEW the built glyph
# sheet tool (default ROOT/build/font_preview), which measures the bounds of
# the letters' forms for the ligatures, and UNICODEDATA the Unicode data file
# the program's table is made from (default /usr/share/unicode/UnicodeData.txt),
# which gives the forms and ligatures their letters.
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glyph_blocks import read_blocks, write_block  # noqa: E402

ROOT = sys.argv[1] if len(sys.argv) > 1 else '.'
FONT = os.path.join(ROOT, 'tools', 'vector_font')
PREVIEW = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, 'build', 'font_preview')
UNICODEDATA = sys.argv[3] if len(sys.argv) > 3 else '/usr/share/unicode/UnicodeData.txt'


def read_unicode(path):
	"""codepoint -> (category, decomposition words)"""
	data = {}
	with open(path) as f:
		for line in f:
			field = line.split(';')
			data[int(field[0], 16)] = (field[2], field[5].split())
	return data


UNI = read_unicode(UNICODEDATA)


def z(v):
	"""v rounded to 1/144 and written as a dozenal fraction (1;6 = 1.5)"""
	t = round(abs(v) * 144)
	a, b, c = t // 144, t % 144 // 12, t % 12
	s = str(a) + (';%d' % b if b or c else '') + (';%d' % c if c else '')
	return ('-' if v < 0 and t else '') + s


def d12(s):
	"""a dozenal fraction read back"""
	neg = s.startswith('-')
	parts = s.lstrip('-').split(';')
	v, f = float(parts[0] or 0), 1 / 12
	for p in parts[1:]:
		v += float(p or 0) * f
		f /= 12
	return -v if neg else v


def glyph_text(cp, lines):
	return '\n'.join(['glyph %04X' % cp] + ['\t' + l for l in lines])


class Glyph:
	"""Lines of a glyph text with points numbered from 1"""
	def __init__(self):
		self.lines, self.n = [], 0

	def pt(self, x, y):
		self.n += 1
		self.lines.append('p%d %s %s' % (self.n, z(x), z(y)))
		return self.n

	def poly(self, pts):
		a = [self.pt(x, y) for x, y in pts]
		self.lines.append('lines p%d to p%d' % (a[0], a[-1]) if len(a) > 2 else 'lines p%d p%d' % (a[0], a[1]))

	def circle(self, r, cx, cy, n=8):
		a = self.n + 1
		self.n += n
		self.lines.append('circle p%d p%d %d %s %s %s 0' % (a, self.n, n, z(r), z(cx), z(cy)))
		self.lines.append('lines p%d to p%d p%d' % (a, self.n, a))


# Dots are short level strokes, as in the hand-drawn letters: half-length D,
# H from the middle of a pair to each dot, S from one row to the next
H, S, D = 0.354, 0.458, 0.146


def dot(g, x, y):
	g.poly([(x - D, y), (x + D, y)])


def mark(g, kind, x, y, up):
	"""A group of dots or a small mark at an anchor, growing away from the letter"""
	s = 1 if up else -1
	if kind == 'd1':
		dot(g, x, y)
	elif kind == 'd2':
		dot(g, x - H, y); dot(g, x + H, y)
	elif kind == 'd2v':
		dot(g, x, y); dot(g, x, y + s * S)
	elif kind == 'd3':
		dot(g, x - H, y); dot(g, x + H, y); dot(g, x, y + s * S)
	elif kind == 'd3d':
		dot(g, x, y); dot(g, x - H, y + s * S); dot(g, x + H, y + s * S)
	elif kind == 'd4':
		dot(g, x - H, y); dot(g, x + H, y); dot(g, x - H, y + s * S); dot(g, x + H, y + s * S)
	elif kind == 'ring':
		g.circle(0.21, x, y + s * 0.2)
	elif kind == 'tah':
		g.poly([(x - 0.25, y + s * 0.9), (x - 0.25, y)])
		g.poly([(x - 0.25, y), (x + 0.42, y), (x + 0.42, y + s * 0.33), (x - 0.25, y + s * 0.33)])
	elif kind == 'v':
		g.poly([(x - 0.3, y + s * 0.45), (x, y), (x + 0.3, y + s * 0.45)])
	elif kind == 'iv':
		g.poly([(x - 0.3, y), (x, y + s * 0.45), (x + 0.3, y)])
	elif kind == 'hamza':
		g.poly([(x + 0.3, y + 0.6), (x - 0.1, y + 0.7), (x - 0.3, y + 0.5), (x - 0.05, y + 0.3), (x + 0.3, y + 0.25), (x - 0.35, y)])
	elif kind == 'damma':
		g.poly([(x, y + 0.3), (x + 0.2, y + 0.5), (x, y + 0.7), (x - 0.2, y + 0.5), (x, y + 0.3), (x - 0.3, y)])
	elif kind == 'alef':
		g.poly([(x, y), (x, y + s * 0.9)])
	elif kind == 'bar':
		g.poly([(x - 0.5, y), (x + 0.5, y)])
	else:
		raise ValueError(kind)


# Where the marks of each skeleton go, measured on the dotted letters of the
# same skeleton: (above, below) for the isolated and final forms ('') and for
# the initial and medial ones ('i')
ANCHORS = {
	0x066E: {'': ((0, 1.29), (0, -0.79)), 'i': ((0.6, 2.21), (0, -0.79))},
	0x062D: {'': ((0.6, 4.21), (0.1, 0.6)), 'i': ((0.6, 3.6), (0.6, -0.79))},
	0x062F: {'': ((-0.2, 3.21), (-0.2, -0.79))},
	0x0631: {'': ((0.6, 2.21), (0.4, -0.5))},
	0x0633: {'': ((1.6, 1.79), (1.6, -0.79)), 'i': ((1.5, 1.79), (1.5, -0.79))},
	0x0635: {'': ((1.6, 2.29), (1.2, -0.79)), 'i': ((1.6, 2.29), (1.2, -0.79))},
	0x0637: {'': ((0.4, 2.4), (0.4, -0.79)), 'i': ((0.4, 2.4), (0.4, -0.79))},
	0x0639: {'': ((0.4, 4.0), (0.0, -2.3)), 'i': ((0.4, 3.4), (0.4, -0.79))},
	0x06A1: {'': ((1.7, 2.29), (0, -0.79)), 'i': ((1.3, 2.29), (1.3, -0.79))},
	0x066F: {'': ((1.3, 2.29), (0.2, -2.1)), 'i': ((1.3, 2.29), (1.3, -0.79))},
	0x06A9: {'': ((-0.5, 1.3), (0, -0.79)), 'i': ((-0.2, 1.3), (0, -0.79))},
	0x06AF: {'': ((-0.5, 1.3), (0, -0.79)), 'i': ((-0.2, 1.3), (0, -0.79))},
	0x0644: {'': ((0.5, 3.0), (0, -2.2)), 'i': ((-0.6, 3.0), (0, -0.79))},
	0x06BA: {'': ((0, 1.0), (0, -1.6)), 'i': ((0.6, 2.21), (0, -0.79))},
	0x0647: {'': ((0, 3.2), (0, -0.79)), 'i': ((0, 3.0), (0, -0.79))},
	0x06C1: {'': ((0, 3.2), (0, -0.79)), 'i': ((0, 3.0), (0, -0.79))},
	0x0648: {'': ((0.2, 2.1), (-0.3, -0.9))},
	0x0649: {'': ((-0.6, 1.6), (0, -1.6)), 'i': ((0, 2.0), (0, -0.79))},
	0x0627: {'': ((0.6, 5.2), (0, -0.79))},
}

# Dotless noon has no initial form of its own: it joins like dotless beh
INITIAL = {0x06BA: 0x066E}

# Extended letters: codepoint, skeleton, marks (kind, above 'A' or below 'B'),
# whether the letter joins on both sides
LETTERS = [
	(0x0620, 0x0649, [('ring', 'B')], True),
	(0x063B, 0x06A9, [('d2', 'A')], True),
	(0x063C, 0x06A9, [('d3', 'B')], True),
	(0x063D, 0x0649, [('iv', 'A')], True),
	(0x063E, 0x0649, [('d2', 'A')], True),
	(0x063F, 0x0649, [('d3', 'A')], True),
	(0x0672, 0x0627, [('hamza', 'A')], False),
	(0x0673, 0x0627, [('hamza', 'B')], False),
	(0x0675, 0x0627, [('hamza', 'A')], False),
	(0x0676, 0x0648, [('hamza', 'A')], False),
	(0x0677, 0x0648, [('damma', 'A')], False),
	(0x0678, 0x0649, [('hamza', 'A')], True),
	(0x0679, 0x066E, [('tah', 'A')], True),
	(0x067A, 0x066E, [('d2v', 'A')], True),
	(0x067B, 0x066E, [('d2v', 'B')], True),
	(0x067C, 0x066E, [('d2', 'A'), ('ring', 'B')], True),
	(0x067D, 0x066E, [('d3d', 'A')], True),
	(0x067F, 0x066E, [('d4', 'A')], True),
	(0x0680, 0x066E, [('d4', 'B')], True),
	(0x0681, 0x062D, [('hamza', 'A')], True),
	(0x0682, 0x062D, [('d2v', 'A')], True),
	(0x0683, 0x062D, [('d2', 'B')], True),
	(0x0684, 0x062D, [('d2v', 'B')], True),
	(0x0685, 0x062D, [('d3', 'A')], True),
	(0x0687, 0x062D, [('d4', 'B')], True),
	(0x0688, 0x062F, [('tah', 'A')], False),
	(0x0689, 0x062F, [('ring', 'B')], False),
	(0x068A, 0x062F, [('d1', 'B')], False),
	(0x068B, 0x062F, [('d1', 'B'), ('tah', 'A')], False),
	(0x068C, 0x062F, [('d2', 'A')], False),
	(0x068D, 0x062F, [('d2', 'B')], False),
	(0x068E, 0x062F, [('d3', 'A')], False),
	(0x068F, 0x062F, [('d3d', 'A')], False),
	(0x0690, 0x062F, [('d4', 'A')], False),
	(0x0691, 0x0631, [('tah', 'A')], False),
	(0x0692, 0x0631, [('v', 'A')], False),
	(0x0693, 0x0631, [('ring', 'B')], False),
	(0x0694, 0x0631, [('d1', 'B')], False),
	(0x0695, 0x0631, [('v', 'B')], False),
	(0x0696, 0x0631, [('d1', 'B'), ('d1', 'A')], False),
	(0x0697, 0x0631, [('d2', 'A')], False),
	(0x0699, 0x0631, [('d4', 'A')], False),
	(0x069A, 0x0633, [('d1', 'B'), ('d1', 'A')], True),
	(0x069B, 0x0633, [('d3', 'B')], True),
	(0x069C, 0x0633, [('d3', 'B'), ('d3', 'A')], True),
	(0x069D, 0x0635, [('d2', 'B')], True),
	(0x069E, 0x0635, [('d3', 'A')], True),
	(0x069F, 0x0637, [('d3', 'A')], True),
	(0x06A0, 0x0639, [('d3', 'A')], True),
	(0x06A2, 0x06A1, [('d1', 'B')], True),
	(0x06A3, 0x06A1, [('d1', 'A'), ('d1', 'B')], True),
	(0x06A4, 0x06A1, [('d3', 'A')], True),
	(0x06A5, 0x06A1, [('d3', 'B')], True),
	(0x06A6, 0x06A1, [('d4', 'A')], True),
	(0x06A7, 0x066F, [('d1', 'A')], True),
	(0x06A8, 0x066F, [('d3', 'A')], True),
	(0x06AA, 0x06A9, [], True),
	(0x06AB, 0x06A9, [('ring', 'A')], True),
	(0x06AC, 0x06A9, [('d1', 'A')], True),
	(0x06AD, 0x06A9, [('d3', 'A')], True),
	(0x06AE, 0x06A9, [('d3', 'B')], True),
	(0x06B0, 0x06AF, [('ring', 'A')], True),
	(0x06B1, 0x06AF, [('d2', 'A')], True),
	(0x06B2, 0x06AF, [('d2', 'B')], True),
	(0x06B3, 0x06AF, [('d2v', 'B')], True),
	(0x06B4, 0x06AF, [('d3', 'A')], True),
	(0x06B5, 0x0644, [('v', 'A')], True),
	(0x06B6, 0x0644, [('d1', 'A')], True),
	(0x06B7, 0x0644, [('d3', 'A')], True),
	(0x06B8, 0x0644, [('d3', 'B')], True),
	(0x06B9, 0x06BA, [('d1', 'A'), ('d1', 'B')], True),
	(0x06BB, 0x06BA, [('tah', 'A')], True),
	(0x06BC, 0x06BA, [('d1', 'A'), ('ring', 'B')], True),
	(0x06BD, 0x06BA, [('d3', 'A')], True),
	(0x06BE, 0x0647, [], True),
	(0x06BF, 0x062D, [('d3', 'B'), ('d1', 'A')], True),
	(0x06C3, 0x06C1, [('d2', 'A')], True),
	(0x06C4, 0x0648, [('ring', 'B')], False),
	(0x06C5, 0x0648, [('bar', 'B')], False),
	(0x06C6, 0x0648, [('v', 'A')], False),
	(0x06C7, 0x0648, [('damma', 'A')], False),
	(0x06C8, 0x0648, [('alef', 'A')], False),
	(0x06C9, 0x0648, [('iv', 'A')], False),
	(0x06CA, 0x0648, [('d2', 'A')], False),
	(0x06CB, 0x0648, [('d3', 'A')], False),
	(0x06CD, 0x0649, [], False),
	(0x06CE, 0x0649, [('v', 'A')], True),
	(0x06CF, 0x0648, [('d1', 'A')], False),
	(0x06D0, 0x0649, [('d2v', 'B')], True),
	(0x06D1, 0x0649, [('d3', 'B')], True),
	(0x06D5, 0x0647, [], False),
	(0x06EE, 0x062F, [('iv', 'A')], False),
	(0x06EF, 0x0631, [('iv', 'A')], False),
	(0x06FA, 0x0633, [('d3', 'A'), ('d1', 'B')], True),
	(0x06FB, 0x0635, [('d1', 'A'), ('d1', 'B')], True),
	(0x06FC, 0x0639, [('d1', 'A'), ('d1', 'B')], True),
	(0x06FF, 0x0647, [('iv', 'A')], True),
]


class Letters:
	"""The glyph texts of arabic.txt by codepoint, as lines without indentation"""
	def __init__(self, blocks):
		self.text = {cp: [l.strip() for l in t.split('\n')[1:] if l.strip()] for cp, t in blocks}

	def has_sub(self, cp, s):
		return ('subglyph ' + s) in self.text.get(cp, [])

	def add(self, cp, text):
		self.text[cp] = [l.strip() for l in text.split('\n')[1:] if l.strip()]


def strip_dots(letters, src, cp):
	"""The skeleton of a dotted letter: its text without the dot strokes (the
	dots' points stay, unjoined, so the names keep their numbers)"""
	pts, out = {}, []
	for l in letters.text[src]:
		m = re.match(r'p(\d+) (\S+) (\S+)$', l)
		if m:
			pts[m.group(1)] = (d12(m.group(2)), d12(m.group(3)))
		m = re.match(r'lines p(\d+) p(\d+)$', l)
		if m:
			a, c = pts[m.group(1)], pts[m.group(2)]
			if abs(a[1] - c[1]) < 1e-6 and 0.2 < abs(a[0] - c[0]) < 0.35:
				continue
		out.append(l)
	return glyph_text(cp, out)


def compose(letters, cp, skel, marks, dual):
	"""A letter as its skeleton's forms plus marks: the glyph itself is the
	isolated form, subglyph f the final and subglyph i the initial and medial"""
	blocks = [('', skel), ('f', skel)]
	if dual and (letters.has_sub(skel, 'i') or skel in INITIAL):
		blocks.append(('i', INITIAL.get(skel, skel)))
	out = []
	for sub, sk in blocks:
		g = Glyph()
		above, below = ANCHORS[sk].get('i' if sub == 'i' else '') or ANCHORS[sk]['']
		g.lines.append('copy %04X %s' % (sk, sub) if sub and letters.has_sub(sk, sub) else 'copy %04X' % sk)
		for kind, where in marks:
			(x, y), up = (above, True) if where == 'A' else (below, False)
			mark(g, kind, x, y, up)
		out += ['subglyph ' + sub] + g.lines + ['subend'] if sub else g.lines
	return glyph_text(cp, out)


def emit(made, cp, g, bounds):
	made[cp] = glyph_text(cp, g.lines + ['bounds ' + bounds])


# Small letters of the Quranic marks, drawn about (x, y)
def small_loop(g, x, y, r=0.25): g.circle(r, x, y)
def small_reh(g, x, y): g.poly([(x + 0.3, y + 0.5), (x + 0.3, y + 0.1), (x, y - 0.2), (x - 0.4, y - 0.3)])
def small_ain(g, x, y): g.poly([(x + 0.35, y + 0.6), (x, y + 0.7), (x - 0.1, y + 0.45), (x + 0.35, y + 0.25), (x - 0.1, y), (x + 0.35, y - 0.25)])
def small_sad(g, x, y): g.poly([(x - 0.6, y), (x + 0.6, y), (x + 0.6, y + 0.25), (x + 0.1, y + 0.35), (x - 0.2, y), (x - 0.6, y), (x - 0.6, y + 0.4)])
def small_meem(g, x, y): g.circle(0.2, x + 0.2, y + 0.2); g.poly([(x, y), (x - 0.5, y)])
def small_alef(g, x, y, h=0.8): g.poly([(x, y), (x, y + h)])
def small_lam(g, x, y): g.poly([(x + 0.3, y + 0.9), (x + 0.3, y), (x - 0.3, y), (x - 0.4, y + 0.2)])
def small_yeh(g, x, y): g.poly([(x + 0.5, y + 0.5), (x + 0.1, y + 0.2), (x + 0.4, y), (x - 0.4, y), (x - 0.6, y + 0.3)])
def small_noon(g, x, y): g.poly([(x - 0.4, y + 0.3), (x - 0.3, y), (x + 0.3, y), (x + 0.4, y + 0.3)]); dot(g, x, y + 0.5)
def small_seen(g, x, y): g.poly([(x - 0.6, y + 0.3), (x - 0.5, y), (x - 0.2, y), (x - 0.1, y + 0.3), (x, y), (x + 0.3, y), (x + 0.4, y + 0.3)])


def signs_and_marks(made):
	"""Marks above keep their ink between 6;3 and 7;9 (bottom above 3, top
	above 6) and marks below between -0;9 and -2;3 (top below 3), the bands in
	which mark stacking places them; the signs are spacing glyphs"""
	def g_(cp, f, b='-0;9 0;9'):
		g = Glyph()
		f(g)
		emit(made, cp, g, b)
	g_(0x0610, lambda g: small_sad(g, 0, 6.5))
	g_(0x0611, lambda g: small_ain(g, 0, 6.5))
	g_(0x0612, lambda g: (small_reh(g, 0.3, 6.6), small_loop(g, -0.5, 6.8, 0.2)))
	g_(0x0613, lambda g: (small_reh(g, 0, 6.7), dot(g, -0.4, 7.3)))
	g_(0x0614, lambda g: (g.poly([(-0.6, 6.4), (0.6, 6.4), (0.6, 6.8), (-0.6, 6.4)]), small_alef(g, -0.3, 6.4, 1.2)))
	g_(0x0615, lambda g: mark(g, 'tah', 0, 6.4, True))
	g_(0x0616, lambda g: (small_alef(g, -0.5, 6.4), small_lam(g, 0, 6.4)))
	g_(0x0617, lambda g: (small_reh(g, 0, 6.7), dot(g, 0.3, 7.4)))
	g_(0x0618, lambda g: g.poly([(-0.3, 6.5), (0.3, 6.8)]), '-0;6 0;6')
	g_(0x0619, lambda g: mark(g, 'damma', 0, 6.4, True), '-0;6 0;6')
	g_(0x061A, lambda g: g.poly([(-0.3, -1.0), (0.3, -0.7)]), '-0;6 0;6')
	g_(0x0656, lambda g: small_alef(g, 0, -1.6), '-0;6 0;6')
	g_(0x0657, lambda g: mark(g, 'damma', 0, 6.4, True), '-0;6 0;6')
	g_(0x0658, lambda g: mark(g, 'v', 0, 6.4, True), '-0;6 0;6')
	g_(0x0659, lambda g: g.poly([(-0.3, 6.4), (0.3, 6.4), (-0.3, 7.0), (0.3, 7.0)]), '-0;6 0;6')
	g_(0x065A, lambda g: mark(g, 'v', 0, 6.4, True), '-0;6 0;6')
	g_(0x065B, lambda g: mark(g, 'iv', 0, 6.4, True), '-0;6 0;6')
	g_(0x065C, lambda g: dot(g, 0, -1.0), '-0;6 0;6')
	g_(0x065D, lambda g: g.poly([(0, 6.7), (-0.2, 6.9), (0, 7.1), (0.2, 6.9), (0, 6.7), (0.3, 6.4)]), '-0;6 0;6')
	g_(0x065E, lambda g: (g.poly([(-0.5, 6.4), (0.5, 6.8)]), dot(g, -0.3, 7.2), dot(g, 0.3, 7.2)), '-0;6 0;6')
	g_(0x065F, lambda g: mark(g, 'hamza', 0, -1.9, True), '-0;6 0;6')
	g_(0x06D6, lambda g: (small_sad(g, 0, 6.5), small_yeh(g, -0.2, 7.2)))
	g_(0x06D7, lambda g: (small_loop(g, 0.3, 6.6, 0.2), g.poly([(0.45, 6.5), (0.45, 6.3), (-0.5, 6.3)]), dot(g, 0.1, 7.2), dot(g, 0.5, 7.2)))
	g_(0x06D8, lambda g: small_meem(g, 0, 6.5))
	g_(0x06D9, lambda g: g.poly([(0.4, 7.6), (0.4, 6.8), (0, 6.4), (-0.4, 6.8), (-0.4, 7.5)]))
	g_(0x06DA, lambda g: (g.poly([(-0.5, 7.1), (0.4, 7.1), (-0.3, 6.4), (0.5, 6.4)]), dot(g, 0, 6.8)))
	g_(0x06DB, lambda g: (dot(g, -0.35, 6.5), dot(g, 0.35, 6.5), dot(g, 0, 6.95)))
	g_(0x06DC, lambda g: small_seen(g, 0, 6.5))
	g_(0x06DF, lambda g: small_loop(g, 0, 6.8), '-0;6 0;6')
	g_(0x06E0, lambda g: g.poly([(-0.25, 6.5), (0.25, 6.5), (0.25, 7.1), (-0.25, 7.1), (-0.25, 6.5)]), '-0;6 0;6')
	g_(0x06E1, lambda g: g.poly([(-0.4, 6.5), (0, 6.9), (0.4, 6.5), (0.2, 7.3)]), '-0;6 0;6')
	g_(0x06E2, lambda g: (small_loop(g, 0, 6.8, 0.2), g.poly([(0, 6.55), (0, 6.3)])), '-0;6 0;6')
	g_(0x06E3, lambda g: small_seen(g, 0, -1.2))
	g_(0x06E4, lambda g: g.poly([(-0.6, 6.5), (-0.3, 6.8), (0.2, 6.5), (0.6, 6.8)]))
	g_(0x06E7, lambda g: small_yeh(g, 0, 6.5))
	g_(0x06E8, lambda g: small_noon(g, 0, 6.5))
	g_(0x06EA, lambda g: small_loop(g, 0, -1.2), '-0;6 0;6')
	g_(0x06EB, lambda g: small_loop(g, 0, 6.9), '-0;6 0;6')
	g_(0x06EC, lambda g: (small_loop(g, 0, 6.9), dot(g, 0, 6.9)), '-0;6 0;6')
	g_(0x06ED, lambda g: small_meem(g, 0, -1.2))
	# Spacing signs: the signs spanning a number, roots, per mille, afghani, verse signs
	tail = [(2, 0.8), (1.6, 0.2), (0.8, -0.4), (-2, -0.4)]
	g_(0x0600, lambda g: g.poly(tail), '-2 2')
	g_(0x0601, lambda g: (g.poly(tail), g.poly([(-0.6, -0.4), (-0.6, 0.3)]), g.poly([(0.2, -0.4), (0.2, 0.3)])), '-2 2')
	g_(0x0602, lambda g: (g.poly([(2, -0.4), (-2, -0.4), (-2, 0.6)]), g.circle(0.3, 0, 0.3)), '-2 2')
	g_(0x0603, lambda g: g.poly([(2, 1.2), (1.2, -0.4), (-1.2, -0.4), (-1.6, 0.4), (-2, -0.4)]), '-2 2')
	g_(0x0604, lambda g: g.poly([(2, 0.8), (1.2, -0.4), (0.4, 0.4), (-0.4, -0.4), (-2, -0.4), (-2, 0.4)]), '-2 2')
	g_(0x0605, lambda g: g.poly([(2, 6.2), (1.6, 6.8), (-2, 6.8)]), '-2 2')
	root = [(1.8, 3), (1.2, 3), (0.4, 0), (-1.6, 6.5), (-2.4, 6.5)]
	g_(0x0606, lambda g: (g.poly(root), g.poly([(1.8, 5.6), (1.8, 4.4), (1.4, 4.4), (1.4, 5.2)]), g.poly([(1.4, 4.4), (1.0, 4.4), (1.0, 5.2)])), '-2;6 2')
	g_(0x0607, lambda g: (g.poly(root), g.poly([(1.6, 5.8), (1.1, 5.2), (1.6, 4.8), (1.0, 4.4)])), '-2;6 2')
	g_(0x0608, lambda g: (g.poly([(0.6, 5), (0.6, 0.4), (0, -0.4), (-1.2, -0.4)]), g.poly([(0.6, 2.6), (1.6, 3.4)]), g.poly([(0.6, 3.8), (1.6, 4.6)])), '-1;3 1;6')
	g_(0x0609, lambda g: (g.poly([(1.8, 5.5), (-1.8, 0.5)]), g.circle(0.35, -1.2, 5), g.circle(0.35, 0.6, 0.8), g.circle(0.35, 1.7, 0.8)), '-2 2;3')
	g_(0x060A, lambda g: (g.poly([(1.8, 5.5), (-1.8, 0.5)]), g.circle(0.35, -1.2, 5), g.circle(0.35, 0.2, 0.8), g.circle(0.35, 1.2, 0.8), g.circle(0.35, 2.2, 0.8)), '-2 2;9')
	g_(0x060B, lambda g: g.poly([(0.6, 3.2), (0.6, 0.6), (0, -0.4), (-1, -0.6), (-1.6, 0), (-1.6, 0.6)]), '-1;6 0;9')
	g_(0x060D, lambda g: g.poly([(-0.5, 0), (0.5, 1.6)]), '-0;6 0;6')
	g_(0x060E, lambda g: g.poly([(1.6, 2.4), (0.8, 3.2), (0, 2.4), (0.8, 1.6), (1.6, 2.4), (0.4, 0), (-1.6, 0.8)]), '-1;6 1;6')
	g_(0x060F, lambda g: small_ain(g, 0, 5.0), '-0;6 0;6')
	g_(0x061D, lambda g: (dot(g, -0.4, 0.2), dot(g, 0.4, 0.2), dot(g, 0, 0.8), dot(g, 0, 1.4)), '-0;6 0;6')
	g_(0x061E, lambda g: (dot(g, -0.4, 0.2), dot(g, 0.4, 0.2), dot(g, 0, 0.8)), '-0;6 0;6')
	g_(0x0674, lambda g: mark(g, 'hamza', 0, 4.4, True), '-0;6 0;6')
	g_(0x06DD, lambda g: (g.circle(2.2, 0, 2.6, 16), g.circle(1.8, 0, 2.6, 16)), '-2;6 2;6')
	g_(0x06DE, lambda g: (g.poly([(-1.8, 0.8), (1.8, 0.8), (1.8, 4.4), (-1.8, 4.4), (-1.8, 0.8)]), g.poly([(0, 0), (2.6, 2.6), (0, 5.2), (-2.6, 2.6), (0, 0)]), g.circle(0.7, 0, 2.6)), '-2;6 2;6')
	g_(0x06E5, lambda g: mark(g, 'damma', 0, 3.0, True), '-0;6 0;6')
	g_(0x06E6, lambda g: small_yeh(g, 0, 3.0))
	g_(0x06E9, lambda g: (g.poly([(-1.4, 0), (-1.4, 3.6), (0, 5), (1.4, 3.6), (1.4, 0), (-1.4, 0)]), g.poly([(-0.6, 0), (-0.6, 2.8), (0, 3.4), (0.6, 2.8), (0.6, 0)])), '-1;6 1;6')
	# The Persian and Urdu forms of four, five and six
	g_(0x06F4, lambda g: g.poly([(0.8, 4.6), (-0.2, 3.6), (0.4, 3.2), (-0.6, 2.6), (0.2, 2.0), (0.2, 0)]))
	g_(0x06F5, lambda g: g.poly([(0, 4.6), (-0.8, 1.6), (-0.6, 0.3), (0, 0), (0.6, 0.3), (0.8, 1.6), (0, 4.6)]))
	g_(0x06F6, lambda g: g.poly([(-0.8, 4.4), (-0.4, 3.4), (0.4, 3.2), (0.6, 4.4), (0.2, 2.6), (-0.6, 0)]))
	g_(0x06FD, lambda g: (g.poly([(1.2, 3.2), (-0.2, 2.4), (0.8, 1.6), (-1.0, 0)]), dot(g, -0.6, 1.8), dot(g, 0.2, -0.8)), '-1 1;3')
	g_(0x06FE, lambda g: (g.poly([(0.8, 0), (1.6, 0.7), (1.1, 1.3), (0.4, 0.8), (0.8, 0)]), g.poly([(0.8, 0), (-1.6, 0), (-1.6, 1.2)]), dot(g, 0, 0.6)), '-1;6 1;6')


def letter_forms(letters, lo, hi, have):
	"""Presentation forms of one letter each, as copies of the letter's form"""
	made = {}
	for f in range(lo, hi + 1):
		if f in have or f not in UNI:
			continue
		d = UNI[f][1]
		if len(d) != 2 or not d[0].startswith('<'):
			continue
		base = int(d[1], 16)
		if base not in letters.text:
			continue
		sub = {'<isolated>': '', '<final>': 'f', '<initial>': 'i', '<medial>': 'i'}[d[0]]
		made[f] = glyph_text(f, ['copy %04X' % base + (' ' + sub if sub and letters.has_sub(base, sub) else '')])
	return made


def symbols(made):
	"""The dot and mark symbols written on their own, the wasla and the ornate parentheses"""
	for cp, kind, up in [(0xFBB2, 'd1', 1), (0xFBB3, 'd1', 0), (0xFBB4, 'd2', 1), (0xFBB5, 'd2', 0), (0xFBB6, 'd3', 1),
			(0xFBB7, 'd3', 0), (0xFBB8, 'd3d', 1), (0xFBB9, 'd3d', 0), (0xFBBA, 'd4', 1), (0xFBBB, 'd4', 0),
			(0xFBBD, 'd2v', 1), (0xFBBE, 'd2v', 0), (0xFBBF, 'ring', 1), (0xFBC0, 'tah', 1), (0xFBC1, 'tah', 0)]:
		g = Glyph()
		mark(g, kind, 0, 3.5 if up else -0.6, bool(up))
		emit(made, cp, g, '-0;6 0;6')
	g = Glyph(); g.poly([(-0.15, -0.5), (-0.15, -1.4)]); g.poly([(0.15, -0.5), (0.15, -1.4)]); emit(made, 0xFBBC, g, '-0;6 0;6')
	g = Glyph(); g.poly([(-0.6, 3.8), (-0.3, 4.3), (0.3, 4.3), (0.6, 3.8)]); g.poly([(0.3, 4.3), (0.5, 4.9)]); emit(made, 0xFBC2, g, '-0;6 0;6')
	for cp, s in ((0xFD3E, 1), (0xFD3F, -1)):
		g = Glyph()
		g.poly([(s * 0.8, 6.6), (s * 0.2, 6.2), (s * -0.3, 5.2), (s * -0.5, 3), (s * -0.3, 0.8), (s * 0.2, -0.2), (s * 0.8, -0.6)])
		g.poly([(s * 0.8, 6.6), (s * 1.0, 6.1), (s * 0.6, 5.9)])
		g.poly([(s * 0.8, -0.6), (s * 1.0, -0.1), (s * 0.6, 0.1)])
		emit(made, cp, g, '-0;6 1' if s > 0 else '-1 0;6')


MARKS = {0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x0651, 0x0652, 0x0653, 0x0654, 0x0655, 0x0670}


def measure(letters, keys):
	"""The bounds of each (codepoint, subglyph), measured by the glyph sheet tool"""
	sheet, order = [], []
	for n, (c, sub) in enumerate(keys):
		sheet.append('glyph %X\n\tcopy %04X%s\n' % (0x100000 + n, c, ' ' + sub if sub else ''))
		order.append((c, sub))
	with tempfile.TemporaryDirectory() as tmp:
		path = os.path.join(tmp, 'forms.txt')
		with open(path, 'w') as f:
			f.write('\n'.join(sheet))
		res = subprocess.run([PREVIEW, '-s', '2', '-b', os.path.join(tmp, 'forms.png'), path, '@' + os.path.join(FONT, 'arabic.txt')],
			capture_output=True, text=True)
	if res.returncode != 0:
		sys.exit('%s failed: %s' % (PREVIEW, res.stderr))
	bounds = {}
	for line in res.stdout.split('\n'):
		m = re.match(r'([0-9A-F]+) bl (\S+) br (\S+)', line)
		if m:
			bounds[order[int(m.group(1), 16) - 0x100000]] = (float(m.group(2)), float(m.group(3)))
	return bounds


# The word ligatures that have no decomposition, spelled out as their names say
WORDS = {
	0xFD40: '\u0631\u062d\u0645\u0647 \u0627\u0644\u0644\u0647',
	0xFD41: '\u0631\u0636\u064a \u0627\u0644\u0644\u0647 \u0639\u0646\u0647',
	0xFD42: '\u0631\u0636\u064a \u0627\u0644\u0644\u0647 \u0639\u0646\u0647\u0627',
	0xFD43: '\u0631\u0636\u064a \u0627\u0644\u0644\u0647 \u0639\u0646\u0647\u0645',
	0xFD44: '\u0631\u0636\u064a \u0627\u0644\u0644\u0647 \u0639\u0646\u0647\u0645\u0627',
	0xFD45: '\u0631\u0636\u064a \u0627\u0644\u0644\u0647 \u0639\u0646\u0647\u0646',
	0xFD46: '\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064a\u0647 \u0648\u0622\u0644\u0647',
	0xFD47: '\u0639\u0644\u064a\u0647 \u0627\u0644\u0633\u0644\u0627\u0645',
	0xFD48: '\u0639\u0644\u064a\u0647\u0645 \u0627\u0644\u0633\u0644\u0627\u0645',
	0xFD49: '\u0639\u0644\u064a\u0647\u0645\u0627 \u0627\u0644\u0633\u0644\u0627\u0645',
	0xFD4A: '\u0639\u0644\u064a\u0647 \u0627\u0644\u0635\u0644\u0627\u0629 \u0648\u0627\u0644\u0633\u0644\u0627\u0645',
	0xFD4B: '\u0642\u062f\u0633 \u0633\u0631\u0647',
	0xFD4C: '\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064a\u0647 \u0648\u0622\u0644\u0647 \u0648\u0633\u0644\u0645',
	0xFD4D: '\u0639\u0644\u064a\u0647\u0627 \u0627\u0644\u0633\u0644\u0627\u0645',
	0xFD4E: '\u062a\u0628\u0627\u0631\u0643 \u0648\u062a\u0639\u0627\u0644\u0649',
	0xFD4F: '\u0631\u062d\u0645\u0647\u0645 \u0627\u0644\u0644\u0647',
	0xFDCF: '\u0633\u0644\u0627\u0645\u0647 \u0639\u0644\u064a\u0646\u0627',
	0xFDFD: '\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062d\u0645\u0646 \u0627\u0644\u0631\u062d\u064a\u0645',
	0xFDFE: '\u0633\u0628\u062d\u0627\u0646\u0647 \u0648\u062a\u0639\u0627\u0644\u0649',
	0xFDFF: '\u0639\u0632 \u0648\u062c\u0644',
}


def ligatures(letters, made):
	"""Each ligature of U+FB50..U+FDFF that decomposes into 2 to 18
	codepoints, as its letters' forms set right to left: a letter joins the one
	before when that one joins forward, and the one after unless it is the last
	of an isolated or final ligature or a space follows; each letter's right
	bound goes at the pen and the pen moves on by its width plus the letter
	spacing, as in right-to-left text. Vowel marks sit over the letter before."""
	ligs = []
	for f in range(0xFB50, 0xFE00):
		if f not in UNI:
			continue
		d = UNI[f][1]
		if not d or not d[0].startswith('<') or len(d) - 1 > 18:
			continue
		# a letter without a glyph of its own (such as heh with yeh above)
		# is set as its canonical decomposition, a letter and a mark
		seq = []
		for x in d[1:]:
			c = int(x, 16)
			canon = UNI.get(c, ('', []))[1]
			seq += [int(y, 16) for y in canon] if c not in letters.text and canon and not canon[0].startswith('<') else [c]
		if len(seq) > 1:
			ligs.append((f, d[0], seq))
	for f in sorted(WORDS):
		ligs.append((f, '<isolated>', [ord(ch) for ch in WORDS[f]]))
	dual = lambda c: letters.has_sub(c, 'i')
	keys = set()
	for f, form, seq in ligs:
		for c in seq:
			if c != 0x20:
				for sub in ('', 'f', 'i'):
					if not sub or letters.has_sub(c, sub):
						keys.add((c, sub))
	bounds = measure(letters, sorted(keys))
	for f, form, seq in ligs:
		lines, pen, lo, hi, last = [], 0., 1e9, -1e9, None
		prev_joins = form in ('<final>', '<medial>')
		for i, c in enumerate(seq):
			if c == 0x20:
				pen -= 2 + 1.5
				prev_joins = False
				continue
			if c in MARKS:
				x = (last[0] + last[1]) / 2 if last else 0
				bl, br = bounds[(c, '')]
				lines += ['copy %04X' % c, 'move last %s 0' % z(x - (bl + br) / 2)]
				continue
			rest = [k for k in range(i + 1, len(seq)) if seq[k] not in MARKS]
			if rest:
				joins_next = dual(c) and seq[rest[0]] != 0x20
			else:
				joins_next = dual(c) and form in ('<initial>', '<medial>')
			sub = 'i' if joins_next else ('f' if prev_joins and letters.has_sub(c, 'f') else '')
			bl, br = bounds[(c, sub)]
			dx = pen - br
			lines += ['copy %04X%s' % (c, ' ' + sub if sub else ''), 'move last %s 0' % z(dx)]
			lo, hi = min(lo, dx + bl), max(hi, dx + br)
			last = (dx + bl, dx + br)
			pen = dx + bl - 1.5
			prev_joins = joins_next
		if lo > hi:
			# marks alone (written on a space): centred on their own narrow box
			lines.append('bounds -0;9 0;9')
		else:
			lines += ['move all %s 0' % z(-lo), 'bounds 0 %s' % z(hi - lo)]
		made[f] = glyph_text(f, lines)


def forms_b():
	"""The vowel marks alone and on a tatweel (the tatweel takes the advance),
	the lam-alef ligatures and the tail fragment"""
	made = {}
	for f in range(0xFE70, 0xFE80):
		d = UNI.get(f, ('', []))[1]
		if len(d) != 3:
			continue
		if d[1] == '0020':
			made[f] = glyph_text(f, ['copy %s' % d[2], 'bounds -0;9 0;9'])
		else:
			made[f] = glyph_text(f, ['copy 0640', 'copy %s' % d[2], 'bounds -1 1'])
	# Lam-alef: the lam's stem on the right and the alef slanting in from the
	# upper left meet in a loop on the baseline; the final forms take the join
	# from the right along the baseline
	madda = ['p20 -2;6 5;9', 'p21 -2;1 6;3', 'p22 -1;6 5;10', 'p23 -1 6;3', 'lines p20 to p23']
	hamza_above = ['p30 -0;9 6;7', 'p31 -1;2 6;9', 'p32 -1;5 6;6', 'p33 -1;2 6;4', 'p34 -0;9 6;4', 'p35 -1;6 6', 'lines p30 to p35']
	hamza_below = ['p30 -0;3 -0;4', 'p31 -0;6 -0;3', 'p32 -0;9 -0;6', 'p33 -0;6 -0;8', 'p34 -0;3 -0;8', 'p35 -1 -1;2', 'lines p30 to p35']
	for cp, extra in ((0xFEF5, madda), (0xFEF7, hamza_above), (0xFEF9, hamza_below), (0xFEFB, [])):
		for final in (0, 1):
			body = ['p1 1;3 5;6', 'p2 1;3 1', 'p3 0;9 0;3', 'p4 0 0', 'p5 -0;6 0;3', 'lines p1 to p5', 'p6 -1;9 5', 'p7 -0;6 0;3', 'lines p6 p7']
			if final:
				body += ['p8 1;3 1', 'p9 1;9 0', 'p10 2;6 0', 'lines p8 p9 p10']
			made[cp + final] = glyph_text(cp + final, body + extra + ['bounds -1;9 ' + ('2;6' if final else '1;6')])
	made[0xFE73] = glyph_text(0xFE73, ['p1 1 0', 'p2 0 -0;6', 'p3 -1 -0;9', 'p4 -1;9 -0;6', 'p5 -2;3 0;3', 'lines p1 to p5', 'bounds -1;6 1'])
	return made


def main():
	path = os.path.join(FONT, 'arabic.txt')
	made_here = {0x066E, 0x066F, 0x06A1} | {cp for cp, *_ in LETTERS}
	hand = [(cp, t) for cp, t in read_blocks(path) if cp not in made_here]
	letters = Letters(hand)
	made = {}
	for src, cp in ((0x0628, 0x066E), (0x0642, 0x066F), (0x0641, 0x06A1)):
		made[cp] = strip_dots(letters, src, cp)
		letters.add(cp, made[cp])
	for cp, skel, marks, dual in LETTERS:
		made[cp] = compose(letters, cp, skel, marks, dual)
		letters.add(cp, made[cp])
	signs_and_marks(made)
	write_block(path, made)
	letters = Letters(read_blocks(path))
	path_a = os.path.join(FONT, 'arabic_forms_a.txt')
	made_a = {}
	hand_a = {cp for cp, t in read_blocks(path_a) if not re.match(r'glyph [0-9A-F]+\n\tcopy [0-9A-F]+( [fi])?$', t)}
	made_a.update(letter_forms(letters, 0xFB50, 0xFBFF, hand_a))
	symbols(made_a)
	ligatures(letters, made_a)
	write_block(path_a, made_a)
	write_block(os.path.join(FONT, 'arabic_forms_b.txt'), forms_b())


if __name__ == '__main__':
	main()
