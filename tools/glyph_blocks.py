# glyph_blocks.py: reading and rewriting the block files of tools/vector_font/
# for the glyph generators (hershey_to_glyphs.py, compose_arabic.py). A block
# file is glyphs separated by blank lines, each starting with a "glyph" line
# naming its code point in hex or as 'c'.
import os
import re


def read_blocks(path):
	"""The glyphs of a block file, as (codepoint, text) in file order; none for a missing file."""
	if not os.path.exists(path):
		return []
	glyphs = []
	with open(path) as f:
		for line in f.read().split('\n'):
			m = re.match(r"glyph (?:'(.)'|([0-9A-Fa-f]+))", line)
			if m:
				cp = ord(m.group(1)) if m.group(1) else int(m.group(2), 16)
				glyphs.append([cp, [line]])
			elif glyphs:
				glyphs[-1][1].append(line)
	return [(cp, '\n'.join(ls).rstrip('\n')) for cp, ls in glyphs]


def write_block(path, made, head=''):
	"""Rewrites a block file: head, the glyphs it holds that made does not
	replace, as they are, then made's texts in its order; through a temporary
	file and a rename. What stood before the file's first glyph is dropped."""
	kept = [text for cp, text in read_blocks(path) if cp not in made]
	texts = kept + list(made.values())
	tmp = path + '.tmp'
	with open(tmp, 'w') as f:
		f.write(head + '\n\n'.join(texts) + '\n')
	os.replace(tmp, path)
