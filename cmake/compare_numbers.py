#!/usr/bin/env python3
# compare_numbers.py COMMITTED GENERATED REL: exits 0 when the two files are the
# same text apart from floating-point literals that differ by at most REL of
# their size. The fitted tables are solved in x87 long double, whose log and
# exp instructions round their last bits differently from one processor maker
# to another, so the same generator writes tables that differ in their last
# few digits on different machines; integers and all other text must be equal.
import re, sys

FLOAT = re.compile(r'[-+]?(?:\d+\.\d*|\.\d+|\d+(?=[eE]))(?:[eE][-+]?\d+)?')

def pieces(text):
	return FLOAT.split(text), [float(x) for x in FLOAT.findall(text)]

def main():
	committed, generated, rel = sys.argv[1], sys.argv[2], float(sys.argv[3])
	(ta, na), (tb, nb) = (pieces(open(f).read()) for f in (committed, generated))
	if ta != tb or len(na) != len(nb):
		print('the text around the numbers differs')
		return 1
	worst = 0.
	for a, b in zip(na, nb):
		d = abs(a - b) / max(abs(a), abs(b), 1e-300)
		worst = max(worst, d)
	print('largest relative difference of a number: %.3g (allowed %.3g)' % (worst, rel))
	return 0 if worst <= rel else 1

sys.exit(main())
