#!/usr/bin/env python3
# launch_bench.py: how long the editor takes from its start to its window and
# to the spectrogram of a sound given on its command line, against the
# headless Open of the same file, and how much processor it takes idle, paused
# and playing. Run by bench/launch_bench.sh, which says how; python3's
# standard library only.
#
# The program runs under an Xvfb of its own whose screen is also a file
# (-fbdir, an XWD image): the spectrogram is there once the view's part of the
# screen holds the coloured picture and stays the same over a few polls; the
# time reported is the first poll of that still picture. The editor shows the
# load's progress in a coloured window over the view, which stands still while
# the file is decoded: its pictures count only once the editor has printed
# the end of that window (MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY). Each launch has a
# fresh HOME and SDL's "disk" audio driver. When spek is installed, it opens
# the same file in runs alternating with the program's, and its time is
# measured the same way over its whole window; so does Audacity when it is
# installed, its fresh HOME holding a configuration that shows new tracks in
# its spectrogram view (and no welcome window, no update check, its temporary
# project in that HOME), its picture read over its whole window once the
# window bears the file's name (the import is over; its progress window
# changes until then). Audacity keeps one instance a machine: one still
# running elsewhere would take the file instead.
#
# Memory: when the spectrogram stands still, the editor's peak (VmHWM) and
# resident size (VmRSS) are read from /proc, and beside them the headless Open
# of the same file in a fresh process (bench_open_memory: its time, a cold
# Open, and its VmHWM), so that what the window adds to an Open shows as a
# difference of two peaks. With --baseline a second build of the editor is
# launched in runs alternating with the first, for before/after figures taken
# in one run on a shared machine; --smaps writes each launch's largest
# mappings at the end (with --keep, in the kept folder).
import argparse
import json
import math
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_W, SCREEN_H = 1920, 1080
POLL_S = 0.02		# between two looks at the screen
STILL_POLLS = 50	# the picture is done when it stays the same this long (1 s: a loaded machine pauses frames)
TIMEOUT_S = 120.


def write_tones(path, seconds):
	"""A 16-bit stereo WAV: a chord of tones moving in pitch on the left, 1 kHz and its octave on the right"""
	rate = 44100
	frames = rate * seconds
	with open(path, "wb") as f:
		f.write(b"RIFF" + struct.pack("<I", 36 + frames * 4) + b"WAVEfmt ")
		f.write(struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16))
		f.write(b"data" + struct.pack("<I", frames * 4))
		two_pi = 2. * math.pi
		for t0 in range(0, frames, rate):
			sec = t0 // rate
			base = 220. * 2 ** ((sec % 24) / 12.)
			block = bytearray()
			for i in range(min(rate, frames - t0)):
				t = (t0 + i) / rate
				left = 0.3 * math.sin(two_pi * base * t) + 0.2 * math.sin(two_pi * 1.5 * base * t)
				right = 0.3 * math.sin(two_pi * 1000. * t) + 0.2 * math.sin(two_pi * 2000. * t)
				block += struct.pack("<hh", int(left * 32767), int(right * 32767))
			f.write(block)


class Framebuffer:
	"""The screen of an Xvfb started with -fbdir: an XWD file the server keeps up to date"""

	def __init__(self, path):
		self.path = path
		self.layout = None

	def _read_layout(self, data):
		# the header's fields are CARD32s in the server's byte order: the
		# first, its size, tells which order by being small
		order = ">" if struct.unpack(">I", data[:4])[0] < 4096 else "<"
		fields = struct.unpack(order + "25I", data[:100])
		header_size, bpp, bytes_per_line, ncolors = fields[0], fields[11], fields[12], fields[19]
		width, height = fields[4], fields[5]
		if bpp != 32:
			raise RuntimeError("the benchmark reads 32-bit screens, this one has %d bits a pixel" % bpp)
		self.layout = (header_size + ncolors * 12, bytes_per_line, width, height)

	def region(self, x, y, w, h):
		"""The bytes of the rectangle, 4 a pixel (blue, green, red, unused), row after row"""
		with open(self.path, "rb") as f:
			data = f.read()
		if self.layout is None:
			self._read_layout(data)
		offset, stride, width, height = self.layout
		x, y = max(0, x), max(0, y)
		w, h = min(w, width - x), min(h, height - y)
		return b"".join(data[offset + (y + r) * stride + x * 4: offset + (y + r) * stride + (x + w) * 4] for r in range(h))


def coloured_share(pixels, step=7):
	"""The share of sampled pixels that are not grey (channels more than 24 apart)"""
	n = coloured = 0
	for i in range(0, len(pixels) - 3, 4 * step):
		b, g, r = pixels[i], pixels[i + 1], pixels[i + 2]
		n += 1
		coloured += max(r, g, b) - min(r, g, b) > 24
	return coloured / n if n else 0.


def xdotool(*args):
	r = subprocess.run(["xdotool", *args], capture_output=True, text=True)
	return r.stdout.strip() if r.returncode == 0 else ""


def window_of(pid, name):
	"""The id of the first visible window whose title matches name, or None"""
	ids = xdotool("search", "--onlyvisible", "--name", name).split()
	return ids[0] if ids else None


def geometry(wid):
	out = xdotool("getwindowgeometry", "--shell", wid)
	g = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
	return int(g.get("X", 0)), int(g.get("Y", 0)), int(g.get("WIDTH", 0)), int(g.get("HEIGHT", 0))


def cpu_seconds(pid):
	"""User and system time of the process and all its threads"""
	with open("/proc/%d/stat" % pid) as f:
		fields = f.read().rsplit(")", 1)[1].split()
	return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds):
	"""Percent of one core the process used over the next seconds"""
	c0, t0 = cpu_seconds(pid), time.monotonic()
	time.sleep(seconds)
	return 100. * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


class Launch:
	"""One start of a viewer on the sound, timed to its window and to its still, coloured picture"""

	def __init__(self, argv, title, area, env, fb, log_dir, loaded=None):
		self.fb = fb
		self.out_path = os.path.join(log_dir, "out.txt")
		self.loaded = loaded	# called with the launch, which may look at its output and window; None: the picture alone tells
		self.t0 = time.monotonic()
		self.proc = subprocess.Popen(argv, env=env, stdout=open(self.out_path, "w"),
			stderr=open(os.path.join(log_dir, "err.txt"), "w"), start_new_session=True)
		self.title, self.area = title, area
		self.wid = None
		self.to_window = self.to_picture = None

	def wait(self):
		end = self.t0 + TIMEOUT_S
		while self.wid is None:
			self._alive()
			self.wid = window_of(self.proc.pid, self.title)
			if self.wid is None:
				if time.monotonic() > end:
					raise RuntimeError("no window within %d s" % TIMEOUT_S)
				time.sleep(POLL_S)
		self.to_window = time.monotonic() - self.t0
		last, since, still, grey = None, None, 0, None
		while time.monotonic() < end:
			self._alive()
			t = time.monotonic()
			# the screen isn't read before the viewer's output says the picture
			# may be there: the poller shares the processor with the viewer
			if self.loaded and not self.loaded(self):
				last, still = None, 0
				time.sleep(POLL_S)
				continue
			x, y, w, h = geometry(self.wid)
			ax, ay, aw, ah = self.area(w, h)
			px = self.fb.region(x + ax, y + ay, aw, ah)
			crc = zlib.crc32(px)
			# the share of colour (a slow loop in Python, tens of milliseconds)
			# is computed once a picture has stood still, not when it changes:
			# computed on a picture about to be replaced, it held up the poll
			# that would have seen the new one
			if crc != last:
				last, since, still = crc, t, 0
			elif crc != grey:
				still += 1
				if still >= STILL_POLLS:
					if coloured_share(px) >= 0.002:
						self.to_picture = since - self.t0
						return self
					grey = crc	# a still grey picture: the next one is awaited
			time.sleep(POLL_S)
		raise RuntimeError("no still picture within %d s" % TIMEOUT_S)

	def output(self):
		"""What the viewer has printed so far"""
		with open(self.out_path, "rb") as f:
			return f.read()

	def _alive(self):
		if self.proc.poll() is not None:
			raise RuntimeError("%s ended (exit %d)" % (self.title, self.proc.returncode))

	def stop(self):
		if self.proc.poll() is None:
			os.killpg(self.proc.pid, signal.SIGTERM)
			try:
				self.proc.wait(5)
			except subprocess.TimeoutExpired:
				os.killpg(self.proc.pid, signal.SIGKILL)
				self.proc.wait()


def editor_view(w, h):
	# the image view of the editor's window: 120 px of panel on its left, 60 on
	# its right, the controls below, and above it the menu bar (22 px), the
	# panel's top (45) and the waveform strip (55 by default), which shows the
	# synthesis's progress: its blocks change for a while after the
	# spectrogram is there, and are not the spectrogram
	top = 22 + 45 + 55 + 8
	return 120, top, max(1, w - 180), max(1, h - top - 280)


def editor_loaded(run):
	# printed in the frame that no longer draws the load's progress window
	return b'Dialog "Sound Analysis Progress" closed' in run.output()


AUDACITY_CONFIG = """PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
DefaultViewModeChoiceNew=Spectrogram
[Update]
DefaultUpdatesChecking=0
UpdateNoticeShown=1
[Directories]
TempDir=%s
[Version]
Major=3
Minor=2
Micro=4
"""


def audacity_home(home):
	"""Audacity's configuration in a fresh HOME: new tracks in the spectrogram
	view, no welcome window, no update check, the temporary project (a copy of
	the sound) inside home. Where Audacity 3.2 reads it, and where later
	versions do."""
	temp = os.path.join(home, "audacity-temp")
	os.makedirs(temp)
	for d in (".audacity-data", os.path.join(".config", "audacity")):
		os.makedirs(os.path.join(home, d), exist_ok=True)
		with open(os.path.join(home, d, "audacity.cfg"), "w") as f:
			f.write(AUDACITY_CONFIG % temp)


def audacity_loaded(stem):
	# the project window takes the file's name once its import is over. Its
	# name is read every poll; a search of all windows for it (when the window
	# found first was another one) only every quarter of a second, as the
	# poller shares the processor with the import
	searched = [0.]
	def loaded(run):
		if xdotool("getwindowname", run.wid) == stem:
			return True
		if time.monotonic() - searched[0] < 0.25:
			return False
		searched[0] = time.monotonic()
		named = window_of(run.proc.pid, "^%s$" % re.escape(stem))
		if named:
			run.wid = named	# the picture is read over this window from now on
		return named is not None
	return loaded


def whole_window(w, h):
	return 0, 0, w, h


def status_kb(pid, field):
	"""A field of /proc/PID/status in kB, None when it can't be read"""
	try:
		with open("/proc/%d/status" % pid) as f:
			for line in f:
				if line.startswith(field + ":"):
					return int(line.split()[1])
	except OSError:
		pass
	return None


def write_smaps(pid, path, least_kb=4096):
	"""The mappings of the process with more than least_kb resident, largest first, and its rollup"""
	maps, head = [], ""
	try:
		with open("/proc/%d/smaps" % pid) as f:
			for line in f:
				first = line.split(None, 1)[0]
				if "-" in first and not first.endswith(":"):
					head = line.strip()
				elif first == "Rss:":
					kb = int(line.split()[1])
					if kb >= least_kb:
						maps.append((kb, head))
		with open("/proc/%d/smaps_rollup" % pid) as f:
			rollup = f.read()
	except OSError:
		return
	with open(path, "w") as out:
		out.write(rollup + "\n")
		for kb, h in sorted(maps, reverse=True):
			out.write("%9.1f MB  %s\n" % (kb / 1e3, h))


def bench_env(wav):
	"""The headless benchmarks' environment: the file, and the large pages the
	editor starts itself on (app/startup.h), so that both sides of a ratio
	have them"""
	env = dict(os.environ, MIRAVOLANTEX_BENCH_SOUND=wav)
	tunables = env.get("GLIBC_TUNABLES", "")
	if "glibc.malloc.hugetlb=" not in tunables:
		env["GLIBC_TUNABLES"] = (tunables + ":" if tunables else "") + "glibc.malloc.hugetlb=1"
	return env


def headless_memory(bench, wav, minutes):
	"""The cold headless Open of the file in a fresh process: (seconds, VmHWM in MB), or None"""
	if not bench or not os.access(bench, os.X_OK):
		return None
	r = subprocess.run([bench, str(minutes)], env=bench_env(wav), capture_output=True, text=True)
	if r.returncode != 0:
		print("headless Open (memory) failed:", r.stderr.strip()[-400:], file=sys.stderr)
		return None
	open_s = hwm = None
	for line in r.stdout.splitlines():
		if line.startswith("open: "):
			open_s = float(line.split()[1])
		elif line.startswith("VmHWM: "):
			# "... the view X; VmRSS now Y": the peak after the whole Open
			hwm = float(line.split(";")[0].split()[-1])
	return (open_s, hwm) if open_s is not None and hwm is not None else None


def headless_open(bench, wav):
	if not bench or not os.access(bench, os.X_OK):
		return None
	r = subprocess.run([bench, "--benchmark_format=json"], env=bench_env(wav), capture_output=True, text=True)
	if r.returncode != 0:
		print("headless Open failed:", r.stderr.strip()[-400:], file=sys.stderr)
		return None
	for b in json.loads(r.stdout)["benchmarks"]:
		if "open_ms" in b:
			return b["open_ms"] / 1e3
	return None


def start_xvfb(tmp):
	fbdir = os.path.join(tmp, "fb")
	os.mkdir(fbdir)
	for n in range(90, 140):
		if os.path.exists("/tmp/.X%d-lock" % n):
			continue
		p = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H), "-fbdir", fbdir,
			"-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
		for _ in range(100):
			if os.path.exists(os.path.join(fbdir, "Xvfb_screen0")) and os.path.exists("/tmp/.X11-unix/X%d" % n):
				return p, ":%d" % n, Framebuffer(os.path.join(fbdir, "Xvfb_screen0"))
			if p.poll() is not None:
				break
			time.sleep(0.05)
		if p.poll() is None:
			p.terminate()
			p.wait()
	raise RuntimeError("Xvfb would not start")


def fmt(s):
	return "%.3f s" % s if s is not None else "n/a"


def median_of(values):
	values = [v for v in values if v is not None]
	return statistics.median(values) if values else None


def main():
	ap = argparse.ArgumentParser(description="Launch, memory and processor figures of the editor on a sound of tones")
	ap.add_argument("binary")
	ap.add_argument("--minutes", type=int, default=3)
	ap.add_argument("--runs", type=int, default=3, help="launches of each viewer (alternating)")
	ap.add_argument("--open-bench", default="", help="the headless Open benchmark (bench_document_open)")
	ap.add_argument("--memory-bench", default="", help="the headless Open's memory (bench_open_memory); default: beside the binary")
	ap.add_argument("--baseline", default="", help="a second build of the editor, launched in runs alternating with the first")
	ap.add_argument("--no-cpu", action="store_true", help="skip the idle, playing and paused processor figures")
	ap.add_argument("--no-peers", action="store_true", help="launch neither spek nor Audacity, installed or not")
	ap.add_argument("--smaps", action="store_true", help="write each launch's largest mappings (smaps.txt in its folder)")
	ap.add_argument("--wav", default="", help="the tones written once to this file and kept there (made when missing, its length read when there)")
	ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
	a = ap.parse_args()
	for tool in ("Xvfb", "xdotool"):
		if shutil.which(tool) is None:
			sys.exit("%s is not installed (apt-get install -y xvfb xdotool)" % tool)
	editors = [("editor", os.path.realpath(a.binary))]
	if a.baseline:
		editors.append(("base", os.path.realpath(a.baseline)))
	for kind, path in editors:
		if not os.access(path, os.X_OK):
			sys.exit("no program at %s (build it: cmake --build build --target miravolantex)" % path)
	# each editor's headless Open, from its own build folder
	memory_bench = {kind: os.path.join(os.path.dirname(path), "bench_open_memory") for kind, path in editors}
	if a.memory_bench:
		memory_bench["editor"] = a.memory_bench
	spek = None if a.no_peers else shutil.which("spek")
	audacity = None if a.no_peers else shutil.which("audacity")

	tmp = tempfile.mkdtemp(prefix="miravolantex_launch_")
	xvfb = None
	try:
		wav = a.wav or os.path.join(tmp, "tones_%dmin.wav" % a.minutes)
		if a.wav and os.path.exists(wav):
			a.minutes = round((os.path.getsize(wav) - 44) / (44100 * 4) / 60.)
		else:
			print("writing %d minutes of stereo tones to %s" % (a.minutes, wav), flush=True)
			write_tones(wav, 60 * a.minutes)
		xvfb, display, fb = start_xvfb(tmp)
		os.environ["DISPLAY"] = display	# for xdotool too
		# a session bus address that fails at once: with none, SDL's start-up may
		# have libdbus launch a bus, and wait on that launch for ever
		base_env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk",
			DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/miravolantex-bench-bus")
		for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
			base_env.pop(k, None)
		binaries = dict(editors)

		def launch(kind, i):
			d = os.path.join(tmp, "%s%d" % (kind, i))
			os.makedirs(os.path.join(d, "home"))
			env = dict(base_env, HOME=os.path.join(d, "home"), SDL_DISKAUDIOFILE=os.path.join(d, "audio.raw"))
			if kind == "spek":
				return Launch([spek, wav], "[Ss]pek", whole_window, env, fb, d), d
			if kind == "audacity":
				audacity_home(env["HOME"])
				stem = os.path.splitext(os.path.basename(wav))[0]
				return Launch([audacity, wav], "^(Audacity|%s)$" % re.escape(stem), whole_window, env, fb, d,
					audacity_loaded(stem)), d
			env["MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY"] = "1"
			return Launch([binaries[kind], wav], "^Miravolantex", editor_view, env, fb, d, editor_loaded), d

		kinds = [k for k, _ in editors] + (["spek"] if spek else []) + (["audacity"] if audacity else [])
		times = {k: [] for k in kinds}
		memory = {k: [] for k in kinds}	# (VmHWM, VmRSS) in MB when the spectrogram stands still
		headless = {k: [] for k, _ in editors}	# (cold Open s, VmHWM MB)
		cpu = None
		for i in range(a.runs):
			for kind in kinds:
				run, d = launch(kind, i)
				try:
					run.wait()
				except RuntimeError as e:
					# a peer viewer that fails on a sound leaves its figure out; ours may not fail
					if kind in binaries:
						raise
					run.stop()
					times[kind].append((None, None))
					print("%-8s run %d: %s (see %s)" % (kind, i + 1, e, os.path.join(d, "err.txt")), flush=True)
					continue
				pid = run.proc.pid
				hwm, rss = status_kb(pid, "VmHWM"), status_kb(pid, "VmRSS")
				memory[kind].append((hwm / 1e3 if hwm else None, rss / 1e3 if rss else None))
				if a.smaps:
					write_smaps(pid, os.path.join(d, "smaps.txt"))
				times[kind].append((run.to_window, run.to_picture))
				print("%-8s run %d: window %s, spectrogram %s, VmHWM %s MB, VmRSS %s MB" % (kind, i + 1,
					fmt(run.to_window), fmt(run.to_picture), "%.0f" % (hwm / 1e3) if hwm else "n/a",
					"%.0f" % (rss / 1e3) if rss else "n/a"), flush=True)
				if kind == "editor" and i == a.runs - 1 and not a.no_cpu:
					cpu = measure_cpu(run)
				run.stop()
				if kind in headless:
					h = headless_memory(memory_bench[kind], wav, a.minutes)
					headless[kind].append(h)
					if h:
						print("%-8s run %d: headless Open %s, VmHWM %.0f MB" % (kind, i + 1, fmt(h[0]), h[1]), flush=True)

		open_s = headless_open(a.open_bench, wav)
		seconds = 60. * a.minutes
		print()
		print("sound: %d min stereo WAV, screen %dx%d, medians of %d runs" % (a.minutes, SCREEN_W, SCREEN_H, a.runs))
		for kind, path in editors:
			win = median_of(t[0] for t in times[kind])
			pic = median_of(t[1] for t in times[kind])
			hwm = median_of(m[0] for m in memory[kind])
			cold = median_of(h[0] for h in headless[kind] if h)
			cold_hwm = median_of(h[1] for h in headless[kind] if h)
			print("%s (%s):" % ("new" if kind == "editor" else "baseline", path))
			print("  launch to window:                  %s" % fmt(win))
			print("  launch to spectrogram:             %s" % fmt(pic))
			print("  cold headless Open:                %s" % fmt(cold))
			print("  spectrogram / cold Open:           %s" % ("%.2f" % (pic / cold) if pic and cold else "n/a"))
			# each launch against the cold Open run just after it: on a shared
			# machine the two of a pair see the same load
			pairs = [(t[1], h[0]) for t, h in zip(times[kind], headless[kind]) if t[1] and h and h[0]]
			if pairs:
				print("  the same, run by run:              %s" % ", ".join("%.2f" % (p / c) for p, c in pairs))
			if hwm:
				print("  window VmHWM:                      %.0f MB (%.3f MB/s of audio)" % (hwm, hwm / seconds))
			if cold_hwm:
				print("  headless Open VmHWM:               %.0f MB (%.3f MB/s of audio)" % (cold_hwm, cold_hwm / seconds))
			if hwm and cold_hwm:
				print("  the window adds:                   %.0f MB (%.3f MB/s of audio)" % (hwm - cold_hwm, (hwm - cold_hwm) / seconds))
		if a.baseline:
			pn = [t[1] for t in times["editor"]]
			pb = [t[1] for t in times["base"]]
			print("new / baseline launch to spectrogram, run by run: %s" % ", ".join("%.2f" % (n / b) for n, b in zip(pn, pb)))
		pic = median_of(t[1] for t in times["editor"])
		print("headless Open (warm, bench_document_open): %s" % fmt(open_s))
		print("launch-to-spectrogram / warm Open:  %s" % ("%.2f" % (pic / open_s) if open_s else "n/a"))
		if cpu:
			print("idle CPU (10 s):               %.1f %% of a core" % cpu[0])
			print("paused CPU (10 s, 1 s after):  %.1f %% of a core" % cpu[1])
			print("playing CPU (10 s):            %.1f %% of a core" % cpu[2])
		for installed, key, name, package in ((spek, "spek", "spek", "spek"), (audacity, "audacity", "Audacity", "audacity")):
			if installed:
				ppic = median_of(t[1] for t in times[key])
				print("%-30s %s" % (name + " launch to spectrogram:", fmt(ppic)))
				print("%-30s %s" % ("ours / " + name + ":", "%.2f" % (pic / ppic) if ppic else "n/a"))
			elif not a.no_peers:
				print("%s: not installed (apt-get install -y %s), no comparison" % (name, package))
	finally:
		if xvfb:
			xvfb.terminate()
			xvfb.wait()
		if a.keep:
			print("kept", tmp)
		else:
			shutil.rmtree(tmp, ignore_errors=True)


def measure_cpu(run):
	"""Idle with the document open, then playing, then paused (space toggles playback)"""
	pid = run.proc.pid
	time.sleep(1.)
	idle = cpu_share(pid, 10.)
	xdotool("mousemove", "--window", run.wid, "400", "300")
	xdotool("windowfocus", run.wid)
	xdotool("key", "space")
	time.sleep(1.)
	playing = cpu_share(pid, 10.)
	xdotool("key", "space")
	time.sleep(1.)
	paused = cpu_share(pid, 10.)
	return idle, paused, playing


if __name__ == "__main__":
	main()
