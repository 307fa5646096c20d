#!/usr/bin/env python3
# make_hp_tables.py: writes the two committed tables of the double-double functions
# of support/approximations/high_prec.cpp, computed with mpmath at 80 digits:
#
#   support/approximations/high_prec_coefs.h
#       the Chebyshev coefficients (hi, lo pairs) of the cosine, 2^x and the
#       seven ranges of the error function, in the variables high_prec.cpp uses;
#   tests/support/approximations/hp_reference_table.h
#       reference values f(x) at double-double arguments for the tests.
#
# Neither is rebuilt by the build or checked by a test, because mpmath is not a
# build dependency. To rerun, from the repository root, on a machine with mpmath
# (Debian: apt-get install python3-mpmath):
#
#	python3 tools/make_hp_tables.py
#
# The script also prints, for each series, the largest error of the truncated
# series against the function (in exact arithmetic): the floor of the precision
# that the double-double evaluation can reach.
import os
import re
import sys
from mpmath import mp, mpf

mp.dps = 80

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
COEFS_PATH = os.path.join(ROOT, "support", "approximations", "high_prec_coefs.h")
REF_PATH = os.path.join(ROOT, "tests", "support", "approximations", "hp_reference_table.h")


def dd(x):
	"""The double-double nearest to x, as (hi, lo)."""
	hi = float(x)
	lo = float(x - mpf(hi))
	return hi, lo


def dd_value(p):
	return mpf(p[0]) + mpf(p[1])


def chebyshev(f, n, nodes=200):
	"""First n coefficients of f on [-1, 1], c[0] already halved: f(u) = sum c_k T_k(u)."""
	theta = [mp.pi * (j + mpf(1) / 2) / nodes for j in range(nodes)]
	fv = [f(mp.cos(t)) for t in theta]
	c = []
	for k in range(n):
		s = mp.fsum(fv[j] * mp.cos(k * theta[j]) for j in range(nodes))
		c.append(2 * s / nodes)
	c[0] /= 2
	return c


def cheb_eval(c, u):
	return mp.fsum(c[k] * mp.cos(k * mp.acos(u)) for k in range(len(c)))


def truncation_error(f, c, relative):
	worst = mpf(0)
	for j in range(401):
		u = mpf(-1) + mpf(2) * j / 400
		e = abs(cheb_eval(c, u) - f(u))
		if relative:
			e /= abs(f(u))
		worst = max(worst, e)
	return worst


def fmt(x):
	r = repr(x)
	return r if ("e" in r or "." in r or "n" in r) else r + ".0"


# The series, in the variables of high_prec.cpp
def cos_of_u(u):	# cos(2 pi f), u = 32 f^2 - 1, f in [0, 1/4]
	return mp.cos(2 * mp.pi * mp.sqrt((u + 1) / 32))


def exp2_of_u(u):	# 2^f, u = 2 f - 1
	return mp.power(2, (u + 1) / 2)


# (name, count, a of u, function of a, description)
ERF_RANGES = [
	("0 to 0.5, u = 4a - 1", 26, lambda u: (u + 1) / 4, mp.erf),
	("0.5 to 1, u = 4a - 3", 26, lambda u: (u + 3) / 4, mp.erf),
	("1 to 2, u = 2a - 3", 28, lambda u: (u + 3) / 2, lambda a: mp.log(mp.erfc(a))),
	("2 to 3.5, u = (a - 2.75) / 0.75", 28, lambda u: mpf("2.75") + mpf("0.75") * u, lambda a: mp.log(mp.erfc(a))),
	("3.5 to 6, u = (a - 4.75) / 1.25", 26, lambda u: mpf("4.75") + mpf("1.25") * u, lambda a: mp.log(mp.erfc(a))),
	("6 to 10, u = (a - 8) / 2", 18, lambda u: 8 + 2 * u, lambda a: mp.log(mp.erfc(a))),
	("10 to 40, u = (a - 25) / 15", 21, lambda u: 25 + 15 * u, lambda a: mp.log(mp.erfc(a))),
]


def write_coefs(out):
	w = out.write
	w("// high_prec_coefs.h: the Chebyshev series of the double-double functions of\n")
	w("// high_prec.cpp, as {hi, lo} pairs, the constant term first (already halved),\n")
	w("// so each function is sum c[k] T_k(u) in the variable u named above its table.\n")
	w("// Written by tools/make_hp_tables.py (mpmath, 80 digits); included only by\n")
	w("// high_prec.cpp. Do not edit: rerun the script.\n")
	w("#pragma once\n#include \"support/math/double_double_arithmetic.h\"\n\n")

	def table(name, comment, c):
		w("// %s\n" % comment)
		w("static const ddouble_t %s[%d] = {\n" % (name, len(c)))
		for x in c:
			hi, lo = dd(x)
			w("\t{%s, %s},\n" % (fmt(hi), fmt(lo)))
		w("};\n\n")

	c = chebyshev(cos_of_u, 15)
	print("cos_tr series: truncation error %.3g (absolute)" % truncation_error(cos_of_u, c, False), file=sys.stderr)
	table("hp_cos_coefs", "cos(2 pi f) for f in [0, 1/4], u = 32 f^2 - 1", c)

	c = chebyshev(exp2_of_u, 20)
	print("exp2 series: truncation error %.3g (relative)" % truncation_error(exp2_of_u, c, True), file=sys.stderr)
	table("hp_exp2_coefs", "2^f for f in [0, 1), u = 2 f - 1", c)

	for i, (desc, n, a_of_u, fa) in enumerate(ERF_RANGES):
		f = (lambda a_of_u, fa: lambda u: fa(a_of_u(u)))(a_of_u, fa)
		c = chebyshev(f, n)
		kind = "erf(a)" if i < 2 else "ln(erfc(a))"
		print("erf range %d (%s, %s): truncation error %.3g (absolute)" % (i, desc, kind, truncation_error(f, c, False)), file=sys.stderr)
		table("hp_erf_coefs_%d" % i, "%s for a from %s" % (kind, desc), c)


# Reference points: (function, argument). Arguments are rounded to double-double
# first and the function taken at that exact double-double value.
def ref_points():
	pts = []
	for x in ["0", "0.1", "0.5", "1", "2", "3", "pi", "-2.5", "10", "100", "1000.125", "1e-3", "1.5707", "-4.7124", "1e15"]:
		pts.append(("cos_q", x))
	for x in ["0.1", "0.5", "1", "-1", "2", "3", "pi/2", "10", "100", "1e-3", "1e-5", "3.14159", "-6.2832", "1e-20"]:
		pts.append(("sin_q", x))
	for x in ["0", "0.125", "1/3", "3", "-0.3", "0.2", "1/7", "12.375", "0.2499", "-0.7500001"]:
		pts.append(("cos_tr_q", x))
	for x in ["0.125", "1/3", "0.3", "-0.1", "0.45", "7/12", "1e-20", "0.4999999", "3.0000001"]:
		pts.append(("sin_tr_q", x))
	for x in ["2", "3", "0.5", "1e-10", "1e10", "12345.678", "1/3"]:
		pts.append(("sqrt_q", x))
	for x in ["1", "-1", "1-1e-10", "-(1-1e-10)", "0.1", "-0.5", "0.3", "1/3", "0.6", "0.7", "0.9", "0.99", "-0.999", "0.5", "0.75"]:
		pts.append(("asin_q", x))
	for x in ["0", "0.5", "10", "-10.25", "1/3", "100.7", "-1000.3", "1023.5", "-1021.5"]:
		pts.append(("exp2_q", x))
	for x in ["1", "-1", "0.5", "10", "-20", "100", "700", "-700", "1e-3", "1/3"]:
		pts.append(("exp_q", x))
	for x in ["0.1", "0.25", "0.5", "-0.5", "0.75", "1", "1.5", "-2", "2", "3", "3.5", "4", "5", "6", "7", "8", "10", "15", "30", "100", "0.05", "0.01"]:
		pts.append(("erf_q", x))
	for x in ["0", "0.5", "1", "2", "-3", "5", "10", "1/3", "26.5"]:
		pts.append(("gaussian_q", x))
	# Sweeps over each domain; the cosine and sine skip points within 1e-6 of
	# their zeros, where the three-part pi/2 of the reduction runs out of digits
	sweeps = [
		("cos_q", -20, 1.37, 30, mp.cos), ("sin_q", -20, 1.37, 30, mp.sin),
		("cos_tr_q", -2, 0.173, 25, lambda t: mp.cos(2 * mp.pi * t)),
		("sin_tr_q", -2, 0.173, 25, lambda t: mp.sin(2 * mp.pi * t)),
		("sqrt_q", 0.0013, 7.7, 20, None), ("asin_q", -0.995, 0.07, 29, None),
		("exp2_q", -1000, 71.3, 29, None), ("exp_q", -700, 50.3, 29, None),
		("erf_q", 0.03, 0.37, 30, None), ("gaussian_q", 0.13, 1.29, 21, None),
	]
	for name, start, step, count, f in sweeps:
		for k in range(count):
			text = "%.10g" % (start + step * k if name != "sqrt_q" else start * step ** k)
			if f is not None and abs(f(parse_argument(text))) < mpf("1e-6"):
				continue
			pts.append((name, text))
	return pts


FUNCS = {
	"cos_q": mp.cos,
	"sin_q": mp.sin,
	"cos_tr_q": lambda t: mp.cos(2 * mp.pi * t),
	"sin_tr_q": lambda t: mp.sin(2 * mp.pi * t),
	"sqrt_q": mp.sqrt,
	"asin_q": mp.asin,
	"exp2_q": lambda x: mp.power(2, x),
	"exp_q": mp.exp,
	"erf_q": mp.erf,
	"gaussian_q": lambda x: mp.exp(-x * x),
}


def parse_argument(text):
	"""The exact value of an argument text such as "1-1e-10" or "pi/2": every number read as mpf."""
	expr = re.sub(r"[0-9.]+(e[-+]?[0-9]+)?", lambda m: "mpf('%s')" % m.group(0), text)
	return eval(expr, {"mpf": mpf, "pi": mp.pi})


def write_refs(out):
	w = out.write
	w("// hp_reference_table.h: reference values of the double-double functions, for\n")
	w("// high_prec_test.cpp. Each row gives an argument as a double-double {hi, lo}, the\n")
	w("// text it was rounded from, and the function at that exact argument rounded to\n")
	w("// double-double. Written by tools/make_hp_tables.py (mpmath, 80 digits): do not\n")
	w("// edit, rerun the script.\n")
	w("#pragma once\n#include \"support/math/double_double_arithmetic.h\"\n\n")
	w("struct hp_reference_t {\n\tconst char *function;\n\tconst char *text;\n\tddouble_t x;\n\tddouble_t y;\n};\n\n")
	pts = ref_points()
	w("static const hp_reference_t hp_reference_table[%d] = {\n" % len(pts))
	for name, text in pts:
		x = dd(parse_argument(text))
		y = dd(FUNCS[name](dd_value(x)))
		w("\t{\"%s\", \"%s\", {%s, %s}, {%s, %s}},\n" % (name, text, fmt(x[0]), fmt(x[1]), fmt(y[0]), fmt(y[1])))
	w("};\n")


def main():
	with open(COEFS_PATH + ".tmp", "w") as out:
		write_coefs(out)
	os.replace(COEFS_PATH + ".tmp", COEFS_PATH)
	with open(REF_PATH + ".tmp", "w") as out:
		write_refs(out)
	os.replace(REF_PATH + ".tmp", REF_PATH)


if __name__ == "__main__":
	main()
