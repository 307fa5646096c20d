#!/usr/bin/env python3
# band_levels.py: the level of a sound in a few frequency bands, for the
# end-to-end tests that compare a sound the editor wrote with the one it read.
# Reads a mono or multichannel WAV of 16-bit integers or 32-bit floats (the
# first channel) with nothing but the standard library, takes its middle
# second (away from the fades at either end) and prints, for each band given
# as CENTRE_HZ, one line "CENTRE_HZ LEVEL_DB": the power from a quarter tone
# below the centre to a quarter tone above (Goertzel), in dB relative to the
# strongest band given. It first prints "format F bits B
# channels C rate R seconds S" of the file.
#
#	band_levels.py FILE 220 880 3520 1500
import math
import struct
import sys


def read_wav(path):
	with open(path, "rb") as f:
		data = f.read()
	if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
		sys.exit(f"{path}: not a RIFF WAVE file")
	pos, fmt, samples = 12, None, None
	while pos + 8 <= len(data):
		cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
		body = data[pos + 8:pos + 8 + size]
		if cid == b"fmt ":
			tag, channels, rate = struct.unpack("<HHI", body[0:8])
			bits = struct.unpack("<H", body[14:16])[0]
			if tag == 0xFFFE and len(body) >= 26:	# extensible: the sub-format's tag
				tag = struct.unpack("<H", body[24:26])[0]
			fmt = (tag, channels, rate, bits)
		elif cid == b"data":
			samples = body
		pos += 8 + size + (size & 1)
	if fmt is None or samples is None:
		sys.exit(f"{path}: no fmt or data chunk")
	tag, channels, rate, bits = fmt
	if tag == 3 and bits == 32:
		code, width, scale = "f", 4, 1.
	elif tag == 1 and bits == 16:
		code, width, scale = "h", 2, 1. / 32768.
	else:
		sys.exit(f"{path}: format {tag} with {bits} bits is not read here")
	n = len(samples) // (width * channels)
	values = struct.unpack(f"<{n * channels}{code}", samples[:n * width * channels])
	return fmt, [values[i * channels] * scale for i in range(n)]


def power(x, rate, freq):
	c = 2. * math.cos(2. * math.pi * freq / rate)
	s1 = s2 = 0.
	for v in x:
		s1, s2 = v + c * s1 - s2, s1
	return s1 * s1 + s2 * s2 - c * s1 * s2


# The band's power: over windows of a tenth of a second (Hann-weighted, so a
# tone leaks little into the next band), at frequencies 5 Hz apart, half the
# width of a window's peak, so that a tone anywhere in the band is counted
# whole wherever it falls between them
def band_power(x, rate, centre):
	n = rate // 10
	hann = [0.5 - 0.5 * math.cos(2. * math.pi * i / n) for i in range(n)]
	lo, hi = centre * 2. ** (-1. / 24.), centre * 2. ** (1. / 24.)
	steps = max(2, int(math.ceil((hi - lo) / (rate / n / 2.))))
	freqs = [lo + (hi - lo) * k / steps for k in range(steps + 1)]
	total = 0.
	for start in range(0, len(x) - n + 1, n):
		w = [v * h for v, h in zip(x[start:start + n], hann)]
		total += sum(power(w, rate, f) for f in freqs)
	return total


def main():
	if len(sys.argv) < 3:
		sys.exit("usage: band_levels.py FILE CENTRE_HZ...")
	(tag, channels, rate, bits), x = read_wav(sys.argv[1])
	print(f"format {tag} bits {bits} channels {channels} rate {rate} seconds {len(x) / rate:.3f}")
	mid = len(x) // 2
	part = x[max(0, mid - rate // 2):mid + rate // 2]
	levels = []
	for centre in (float(a) for a in sys.argv[2:]):
		levels.append((centre, band_power(part, rate, centre)))
	top = max(p for _, p in levels)
	for centre, p in levels:
		db = 10. * math.log10(p / top) if p > 0. and top > 0. else -999.
		print(f"{centre:g} {db:.1f}")


main()
