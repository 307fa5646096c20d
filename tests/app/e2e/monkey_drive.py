#!/usr/bin/env python3
# monkey_drive.py: the random input of the monkey test (monkey.sh). It drives
# the editor's window with xdotool: clicks, drags and wheel turns on the in-window
# menus, the panel's knobs and buttons, the tool column, the image and the
# waveform strip, keys of the keyboard map and menu shortcuts, the console
# (F3) with lines typed into it, and the dialog windows, at the places the
# program prints (MIRAVOLANTEX_PRINT_MENU_GEOMETRY, MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY)
# or those of the default panel layout. Now and then, and at the end, it
# checks that the window still answers (probe). Used by monkey.sh:
#
#	monkey_drive.py drive --seed S --seconds T --pid P --wid W --out OUT --log LOG
#	monkey_drive.py probe --pid P --wid W --limit 60	exit 0 once a frame answers the pointer
#	monkey_drive.py close --wid W			sends the window manager's close request
#	monkey_drive.py find --name TITLE		prints the id of the top-level window so named
#		(an SDL message box, which xdotool's search doesn't find); exit 1 for none
#	monkey_drive.py compare --out LIVE --replay-out REPLAY --history H
#		says which group of lines of H first gives the replay another composite
#		(the "Line hash" lines both runs print, MIRAVOLANTEX_PRINT_LINE_HASHES)
#
# With --reopen SOUND, drive opens SOUND again from the console whenever the
# program last printed an all-black composite (a replay of a black document
# matches any history), at most every 10 s.
#
# The actions are drawn from random.Random(seed) alone, each action taking the
# same draws whatever the window shows, so one seed gives one stream of
# actions; where they land (a dialog's element, say) follows what the program
# printed by then, and how long each press lasts comes from a second generator. Never clicked: the Quit button, File -> Quit, the resize
# corner, and console lines that quit or save. drive exits 0 after T seconds,
# 1 when the program ended or stopped answering (the reason on stderr, the
# actions in LOG), without releasing what the caller releases (monkey.sh).
import argparse
import ctypes
import ctypes.util
import hashlib
import math
import random
import re
import subprocess
import sys
import time

WAVEFORM_H = 55		# "Interface:Waveform height" of a fresh configuration
KNOB_HALF, SMALL_HALF = 50, 18	# the hit centres of a knob and a small button

# The knobs and the text buttons of the panel, as after_res_change places them:
# the horizontal offset from the layout's reference and the distance of the
# top from the panel's bottom, in the normal and the lossless layouts
KNOBS = {
	"Volume": ((120, 252), (120, 141)), "Min freq": ((-360, 252), None), "Max freq": ((-244, 252), None),
	"Time res": ((240, 252), None), "Gamma": ((120, 132), (246, 141)), "Layer intensity": ((240, 132), (366, 141)),
	"Freq scale": ((-120, 252), None), "Spray width": ((-240, 132), (-360, 141)),
	"Tool intensity": ((-120, 132), (-240, 141)),
}
TEXT_BUTTONS = {
	"Flip": ((-30, 122), (-150, 131)), "Invert": ((30, 122), (-90, 131)),
	"Mask invert": ((30, 72), (-90, 81)), "Vision mode": ((-30, 72), (-150, 81)),
}
# The tool column at x = 8, by its top row
TOOLS = [("Cursor", 128), ("Move", 170), ("Rectangle", 212), ("Dark spray", 254), ("White spray", 296),
	("Brighten", 338), ("Smart erase", 380), ("Harmonics", 422), ("Magnet", 464)]

# Keys as xdotool names them, with their weights: the keyboard map's letters,
# the play and view keys, and the menus' Ctrl shortcuts
KEYS = [("space", 6), ("u", 4), ("n", 4), ("t", 3), ("v", 3), ("shift+v", 2), ("j", 3), ("Delete", 3),
	("c", 2), ("e", 2), ("d", 2), ("k", 2), ("b", 1), ("l", 2), ("f", 1), ("h", 1), ("Prior", 3), ("Next", 3),
	("Left", 2), ("Right", 2), ("Up", 2), ("Down", 2), ("End", 1), ("Escape", 4), ("ctrl+z", 4), ("ctrl+n", 2),
	("ctrl+c", 1), ("ctrl+v", 2), ("ctrl+e", 1), ("ctrl+d", 1), ("ctrl+k", 1), ("o", 1), ("s", 2), ("r", 1),
	("F3", 3), ("shift+space", 1), ("Return", 1), ("Tab", 1)]
# Menu entries never chosen: they end the run
EXCLUDED_ENTRIES = {"Quit"}
# Console lines: commands of the language with numbers to fill, and garbage
CONSOLE_LINES = [
	"Dimensions {t} sec x {p} %", "Dimensions {px} px x {p} %", "Crop {t} sec x {p} %", "Gamma {g}",
	"Intensity {g}", "Operation horizontal flip", "Operation vertical flip", "Operation normalisation",
	"Operation {word}", "New layer", "New separator", "Duplicate layer", "Merge down", "Merge all to new layer",
	"Delete layer", "Blending {word}", "Turn layer off", "Turn layer on", "Move layer {n} {n}",
	"Multiply layer by {g}", "Selected layer {n}", "Rename layer \"{word}\"", "Title \"{word}\"",
	"Undo", "Clear image", "Frequency range {f} Hz - {f} Hz", "Frequency scale {g}",
	"Time resolution {pps} px/s", "Analysis time resolution {pps} px/s", "Analysis pitch resolution {bpo} px/octave",
	"Analysis frequency range {f} Hz - {f} Hz", "Point size {g} px", "Point intensity {g}",
	"Harmonics {n}", "Units {word},{word}", "Enable loop playback", "Disable loop playback",
	"Central convolution point {n} {n}", "Open \"/nonexistent/{word}.wav\"", "Samplerate {n} Hz",
	"Draw {word}", "Rectangle {n} {n} {n} {n}", "{word} {n}", "{garbage}", "{garbage}", "",
]
WORDS = ["horizontal", "vertical", "flip", "addition", "minimum", "convolution", "px", "%", "sec", "Hz", "st",
	"note", "on", "off", "layer", "down", "up", "all", "x", "-", "\"", "nan", "inf", "1e30", "-0", "A#4"]


def xdo(*args):
	subprocess.run(["xdotool"] + [str(a) for a in args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def alive(pid):
	try:
		with open(f"/proc/{pid}/stat") as f:
			return f.read().rsplit(")", 1)[1].split()[0] != "Z"
	except OSError:
		return False


def window_geometry(wid):
	r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(wid)], capture_output=True, text=True)
	g = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
	try:
		return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
	except (KeyError, ValueError):
		return None


def screen_hash():
	r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True)
	return hashlib.sha1(r.stdout).hexdigest() if r.returncode == 0 and r.stdout else None


class Printed:
	"""What the program printed of its menus and dialogs, read again as it grows."""

	def __init__(self, path):
		self.path, self.pos = path, 0
		self.bar = 0
		self.menus = []		# [title, x0, x1, [(label, (x, y, w, h))]]
		self.dialogs = {}	# title -> {element: (type, label, box)}
		self.recent = []	# dialog titles, the last printed last
		self.peak = None	# the composite's largest value at the last line hash (MIRAVOLANTEX_PRINT_LINE_HASHES)

	def read(self):
		try:
			with open(self.path, errors="replace") as f:
				f.seek(self.pos)
				text = f.read()
		except OSError:
			return
		# a line still being written waits for the next read
		end = text.rfind("\n") + 1
		self.pos += len(text[:end].encode(errors="replace"))
		for line in text[:end].splitlines():
			self.take(line)

	def take(self, line):
		m = re.match(r'^Menu bar height (\d+)$', line)
		if m:
			self.bar = int(m.group(1))
			return
		m = re.match(r'^Menu "(.*)" title (-?\d+) (-?\d+)$', line)
		if m:
			self.menus.append([m.group(1), int(m.group(2)), int(m.group(3)), []])
			return
		m = re.match(r'^Menu entry "(.*)" -?\d+ box (-?\d+) (-?\d+) (\d+) (\d+)$', line)
		if m and self.menus:
			self.menus[-1][3].append((m.group(1), tuple(int(m.group(i)) for i in range(2, 6))))
			return
		m = re.match(r'^Line hash @\d+: [0-9a-f]+ peak (\S+)$', line)
		if m:
			# "none": no document at all, which shows as little as a black one
			try:
				self.peak = 0. if m.group(1) == "none" else float(m.group(1))
			except ValueError:
				self.peak = None
			return
		m = re.match(r'^Dialog "(.*)" element (\d+) (\S+) "(.*)" box (-?\d+) (-?\d+) (\d+) (\d+)$', line)
		if m:
			title = m.group(1)
			self.dialogs.setdefault(title, {})[int(m.group(2))] = (m.group(3), m.group(4),
				tuple(int(m.group(i)) for i in range(5, 9)))
			if title in self.recent:
				self.recent.remove(title)
			self.recent.append(title)


class Monkey:
	def __init__(self, a):
		self.rng = random.Random(a.seed)
		# the pauses within an action, and what only some states of the window
		# call for, draw from a second generator: the actions stay the seed's
		self.jitter = random.Random(a.seed + 1)
		self.pid, self.wid = a.pid, a.wid
		self.printed = Printed(a.out)
		self.log = open(a.log, "a") if a.log else sys.stderr
		self.start = time.monotonic()
		self.lossless_clicks = 0
		self.chain = []		# the xdotool commands of the action being made
		self.reopen = a.reopen	# the sound opened again from the console when the document went black
		self.reopened_at = -100.
		self.geometry()

	def note(self, text):
		self.log.write(f"{time.monotonic() - self.start:7.2f} {text}\n")
		self.log.flush()

	def geometry(self):
		g = window_geometry(self.wid)
		if g:
			self.X, self.Y, self.W, self.H = g
		self.printed.read()
		self.bar = self.printed.bar
		self.Hp = self.H - self.bar	# the pixel panel below the menu bar

	# Pointer, buttons and keys, in window pixels, gathered into one xdotool
	# command line that send() runs: one process an action, not one a step
	def move(self, x, y):
		self.chain += ["mousemove", self.X + int(x), self.Y + int(y)]

	def hold(self, lo=0.08, hi=0.25):
		self.chain += ["sleep", f"{self.jitter.uniform(lo, hi):.3f}"]

	def pause(self, seconds):
		self.chain += ["sleep", f"{seconds:.3f}"]

	def send(self, typed=None):
		if typed:
			self.chain += ["type", "--delay", 60, typed]
		if self.chain:
			xdo(*self.chain)
		self.chain = []

	def click(self, x, y, button=1):
		self.move(x, y)
		self.hold(0.05, 0.15)
		self.chain += ["mousedown", button]
		self.hold()
		self.chain += ["mouseup", button]

	def drag(self, x, y, points, button=1):
		self.move(x, y)
		self.hold(0.05, 0.12)
		self.chain += ["mousedown", button]
		self.hold(0.05, 0.15)
		for px, py in points:
			self.move(px, py)
			self.hold(0.02, 0.08)
		self.hold(0.05, 0.15)
		self.chain += ["mouseup", button]

	def wheel(self, x, y, turns):
		self.move(x, y)
		self.hold(0.05, 0.12)
		for _ in range(abs(turns)):
			self.chain += ["click", 4 if turns > 0 else 5]
			self.hold(0.04, 0.12)

	def key(self, name):
		self.chain += ["keydown", name]
		self.hold(0.1, 0.3)
		self.chain += ["keyup", name]

	def path(self, x, y, n, spread, rng=None):
		rng = rng or self.rng
		pts = []
		for _ in range(n):
			x += rng.uniform(-spread, spread)
			y += rng.uniform(-spread, spread)
			pts.append((x, y))
		return pts

	# the panel's places for the current window
	def layout(self):
		# the Lossless button toggles a layout of its own, when the document allows it
		guess = self.rng.random()
		lossless = self.lossless_clicks % 2 == 1 and guess < 0.7
		W, Hp = self.W, self.Hp
		cx = 30 if W > 871 else 466 - W // 2
		wide = not lossless and W >= 1400
		ref = W // 2 if wide else W // 2 + cx
		return lossless, wide, ref, cx, (280 if not lossless and not wide else 169)

	def image_area(self, margin_y):
		return 120, self.bar + WAVEFORM_H + 47, self.W - 61, self.bar + self.Hp - margin_y - 1

	def image_point(self, margin_y):
		x0, y0, x1, y1 = self.image_area(margin_y)
		return self.rng.uniform(x0, max(x0, x1)), self.rng.uniform(y0, max(y0, y1))

	# ---- the actions ----
	def act_menu(self):
		r = [self.rng.random() for _ in range(6)]
		menus = [m for m in self.printed.menus if m[0]]
		if not menus:
			return "menu: none printed"
		title, x0, x1, entries = menus[int(r[0] * len(menus))]
		self.click((x0 + x1) / 2, self.bar / 2)
		self.pause(0.3 + r[1] * 0.3)
		choices = [e for e in entries if e[0] not in EXCLUDED_ENTRIES]
		if r[2] < 0.8 and choices:
			label, (ex, ey, ew, eh) = choices[int(r[3] * len(choices))]
			# the Layers menu's rows past the printed ones are the layers
			if title == "Layers" and r[4] < 0.3 and label == choices[-1][0]:
				ey += eh * int(r[5] * 4)
				label = "a layer row"
			self.move(ex + ew * (0.2 + 0.6 * r[5]), ey + eh / 2)
			self.hold(0.15, 0.3)
			self.chain += ["mousedown", 1]
			self.hold()
			self.chain += ["mouseup", 1]
			return f"menu {title} -> {label}"
		if r[2] < 0.9:
			other = menus[int(r[4] * len(menus))]
			self.move((other[1] + other[2]) / 2, self.bar / 2)
			self.hold(0.2, 0.4)
			self.key("Escape")
			return f"menu {title}, over {other[0]}, Escape"
		self.click(60, self.H - 40)
		return f"menu {title}, closed by a click on the panel"

	def knob_centre(self, name):
		lossless, wide, ref, cx, _ = self.layout()
		normal, lossless_place = KNOBS[name]
		place = lossless_place if lossless else normal
		if place is None:
			place = normal
		# a knob's sprite is 2 * KNOB_HALF wide, centred on ref + dx, its hit centre in its middle
		return ref + place[0], self.bar + self.Hp - place[1] + KNOB_HALF

	def act_knob(self):
		names = list(KNOBS)
		name = names[self.rng.randrange(len(names))]
		kind, a, rad, n, turns, mod = (self.rng.random(), self.rng.uniform(0, 6.283), self.rng.uniform(12, 26),
			self.rng.randint(3, 14), self.rng.randint(-6, 6) or 1, self.rng.random())
		kx, ky = self.knob_centre(name)
		sx, sy = kx + rad * math.cos(a), ky + rad * math.sin(a)
		if kind < 0.6:
			# round the knob, or straight up and down (the linear knob control)
			step = self.rng.uniform(-0.5, 0.5)
			pts = [(kx + rad * math.cos(a + step * i), ky + rad * math.sin(a + step * i)
				+ self.rng.uniform(-4, 4)) for i in range(1, n + 1)]
			held = "shift" if mod < 0.1 else "ctrl" if mod < 0.15 else None
			self.chain += ["keydown", held] if held else []
			self.drag(sx, sy, pts)
			self.chain += ["keyup", held] if held else []
			return f"knob {name}: drag of {n} steps{' with ' + held if held else ''}"
		if kind < 0.85:
			self.wheel(kx, ky, turns)
			return f"knob {name}: wheel {turns}"
		if kind < 0.95:
			self.click(sx, sy)
			return f"knob {name}: click"
		self.click(sx, sy)
		self.hold(0.02, 0.08)
		self.click(sx, sy)
		return f"knob {name}: double click"

	def act_tool(self):
		i, r = self.rng.randrange(len(TOOLS) + 2), self.rng.random()
		if i == len(TOOLS):
			# the help button opens the manual with MIRAVOLANTEX_OPEN_COMMAND
			if r < 0.3:
				self.click(26, self.bar + 506 + SMALL_HALF)
				return "tool column: Help"
			i = 3
		if i == len(TOOLS) + 1:
			if r < 0.3:
				self.click(26, self.bar + 76 + SMALL_HALF)
				self.lossless_clicks += 1
				return "tool column: Lossless"
			i = 0
		name, top = TOOLS[i]
		self.click(26, self.bar + top + SMALL_HALF)
		return f"tool {name}"

	def act_image(self):
		_, _, _, _, margin_y = self.layout()
		kind, n, spread, turns, mod = (self.rng.random(), self.rng.randint(4, 25), self.rng.uniform(3, 40),
			self.rng.randint(-5, 5) or 1, self.rng.random())
		x, y = self.image_point(margin_y)
		if kind < 0.2:
			self.click(x, y)
			return f"image: click at ({x:.0f}, {y:.0f})"
		if kind < 0.65:
			held = "shift" if mod < 0.1 else "ctrl" if mod < 0.2 else "f" if mod < 0.25 else None
			self.chain += ["keydown", held] if held else []
			self.drag(x, y, self.path(x, y, n, spread))
			self.chain += ["keyup", held] if held else []
			return f"image: stroke of {n} points from ({x:.0f}, {y:.0f}){' with ' + held if held else ''}"
		if kind < 0.8:
			self.wheel(x, y, turns)
			return f"image: wheel {turns} at ({x:.0f}, {y:.0f})"
		if kind < 0.92:
			self.drag(x, y, self.path(x, y, n // 3 + 2, spread * 2), button=2)
			return f"image: middle drag from ({x:.0f}, {y:.0f})"
		self.click(x, y, button=3)
		return f"image: right click at ({x:.0f}, {y:.0f})"

	def act_waveform(self):
		x, y, n = self.rng.uniform(120, self.W - 61), self.bar + self.rng.uniform(46, 46 + WAVEFORM_H), self.rng.randint(2, 10)
		if self.rng.random() < 0.5:
			self.click(x, y)
			return f"waveform strip: click at ({x:.0f}, {y:.0f})"
		self.drag(x, y, self.path(x, y, n, 30))
		return f"waveform strip: drag from ({x:.0f}, {y:.0f})"

	def act_key(self):
		name = self.rng.choices([k for k, _ in KEYS], [w for _, w in KEYS])[0]
		self.key(name)
		return f"key {name}"

	def random_line(self):
		r = self.rng
		fill = {
			"t": lambda: f"{r.uniform(0.2, 6):.2f}", "p": lambda: str(r.choice([10, 50, 100, 120, 150, 0, -20])),
			"px": lambda: str(r.randint(-5, 900)), "g": lambda: r.choice(["0", "-1", "0.5", "1", "2.5", "nan", "1e9"]),
			"n": lambda: str(r.randint(-3, 40)), "f": lambda: f"{r.choice([0, 20, 55, 440, 3000, 22050, -1]) * r.uniform(0.5, 2):.1f}",
			"pps": lambda: f"{r.uniform(-1, 200):.1f}", "bpo": lambda: f"{r.uniform(-1, 60):.1f}", "word": lambda: r.choice(WORDS),
			"garbage": lambda: "".join(r.choice("abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789.,-+*/%\"'()=:;#")
				for _ in range(r.randint(1, 30))),
		}
		template = r.choice(CONSOLE_LINES)
		line = re.sub(r"\{(\w+)\}", lambda m: fill[m.group(1)](), template)
		# some lines cut short, as a line typed in part is run
		if r.random() < 0.15:
			line = line[:r.randint(0, len(line))]
		# the console never quits nor writes files
		if re.match(r"^\s*(Quit|Save)", line):
			line = "Undo"
		return line

	def console_shown(self):
		"""1 when the console's title bar is drawn above its label, where the
		program last printed it (the title bars' lavender, blue above red)"""
		elements = self.printed.dialogs.get("Console", {})
		label = elements.get(12)
		# the text box is clicked next: both printed
		if not label or 10 not in elements:
			return False
		x, y = self.X + label[2][0] + 4, self.Y + label[2][1] - 20
		r = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
			capture_output=True)
		if len(r.stdout) < 3:
			return False
		red, green, blue = r.stdout[:3]
		return red > 90 and blue > red + 40

	def act_console(self):
		line, close = self.random_line(), self.rng.random() < 0.4
		return self.console_line(line, close)

	def console_line(self, line, close):
		# F3 toggles the console: pressed until it shows, at most twice, so
		# that the line goes into it and not to the panel's letter keys
		self.printed.read()
		shown = self.console_shown()
		for _ in range(2):
			if shown:
				break
			self.move(self.W / 2, self.H - 40)
			self.key("F3")
			self.send()
			time.sleep(0.8)
			self.printed.read()
			shown = self.console_shown()
		if not shown:
			return f"console: did not show for {line!r}"
		ex, ey, ew, eh = self.printed.dialogs["Console"][10][2]
		self.click(ex + ew / 2, ey + eh / 2)
		self.pause(0.2)
		self.send(line)
		self.pause(0.3)
		self.key("Return")
		if close:
			self.pause(0.3)
			self.key("F3")
		return f"console: {line!r}{', F3' if close else ''}"

	def act_dialog(self):
		r = [self.rng.random() for _ in range(5)]
		text = self.random_line() if r[4] < 0.5 else f"{self.rng.uniform(-10, 5000):.2f}"
		self.printed.read()
		recent = self.printed.recent
		if not recent:
			# open one: New, Save, Open or the console by their keys
			k = ["ctrl+n", "s", "o", "F3"][int(r[0] * 4)]
			self.move(self.W / 2, self.H - 40)
			self.key(k)
			return f"dialog: none shown yet, key {k}"
		title = recent[-1] if r[0] < 0.6 else recent[int(r[1] * len(recent))]
		elements = sorted(self.printed.dialogs[title].items())
		usable = [e for e in elements if e[1][0] not in ("label", "rect")]
		if not usable:
			return f"dialog {title}: no element to use"
		eid, (etype, label, (ex, ey, ew, eh)) = usable[int(r[2] * len(usable))]
		x, y = ex + ew * (0.25 + 0.5 * r[3]), ey + eh * (0.25 + 0.5 * r[3])
		what = f"dialog {title!r} element {eid} {etype} {label!r}"
		if etype == "none":
			# the window itself: dragged by its top
			self.drag(ex + ew / 2, ey + 6, self.path(ex + ew / 2, ey + 6, 5, 25, self.jitter))
			return what + ": dragged"
		if etype == "textedit":
			self.click(x, y)
			self.pause(0.2)
			self.chain += ["key", "ctrl+a"]
			self.send(text)
			self.pause(0.2)
			self.key("Return" if r[4] < 0.7 else "Tab")
			return what + f": typed {text!r}"
		if etype == "knob":
			if r[4] < 0.5:
				self.wheel(x, y, int(r[1] * 8) - 4 or 1)
			else:
				self.drag(x, y, [(x, y - 10 * i * (1 if r[1] < 0.5 else -1)) for i in range(1, 6)])
			return what + ": turned"
		if etype == "selmenu":
			self.click(x, y)
			self.pause(0.3)
			self.click(x, y + eh * (1 + int(r[1] * 5)))
			return what + ": chosen from"
		self.click(x, y)
		return what + ": clicked"

	def act_panel_button(self):
		i, r = self.rng.randrange(7), self.rng.random()
		lossless, wide, ref, cx, _ = self.layout()
		W, base = self.W, self.bar + self.Hp
		if i < 4:
			name = list(TEXT_BUTTONS)[i]
			place = TEXT_BUTTONS[name][1 if lossless else 0]
			self.click(ref + place[0], base - place[1] + SMALL_HALF)
			return f"panel button {name}"
		if i == 4:
			if wide:
				px, py = (W - 108) // 2 - 52, base - 112 - 33
			else:
				px, py = cx + (W - 108) // 2, base - 112 - (33 if lossless else 144)
			self.click(px + 54, py + 56)
			return "panel button Play"
		if i == 5:
			self.click(29, self.bar + 30)
			return "panel button Open"
		self.click(W - 40, base - 40)
		return "panel button Save"

	def act_anywhere(self):
		x, y, n, kind = self.rng.uniform(0, self.W - 1), self.rng.uniform(0, self.H - 1), self.rng.randint(2, 8), self.rng.random()
		quit_x, quit_y = self.W - 29, self.bar + 30
		# not the Quit button, nor the resize corner
		if (x - quit_x) ** 2 + (y - quit_y) ** 2 < 45 ** 2 or (x > self.W - 30 and y > self.H - 30):
			x, y = self.W / 2, self.H / 2
		if kind < 0.7:
			self.click(x, y)
			return f"click at ({x:.0f}, {y:.0f})"
		pts = [(min(max(px, 0), self.W - 40), min(max(py, 0), self.H - 40)) for px, py in self.path(x, y, n, 40)]
		self.drag(x, y, pts)
		return f"drag from ({x:.0f}, {y:.0f})"

	def act_escape(self):
		self.key("Escape")
		return "key Escape"

	ACTIONS = [("act_menu", 18), ("act_knob", 16), ("act_tool", 8), ("act_image", 18), ("act_key", 12),
		("act_console", 6), ("act_dialog", 10), ("act_panel_button", 5), ("act_anywhere", 3),
		("act_waveform", 2), ("act_escape", 2)]

	def keep_visible(self):
		"""When the composite went all black or there is no document (what
		the program last printed of it), the sound is opened again from the
		console, at most every 10 s: a replay of a black document matches
		any history. The line is recorded like any other; no draw of the
		seed's generator is taken."""
		if not self.reopen or time.monotonic() - self.reopened_at < 10:
			return None
		self.printed.read()
		if self.printed.peak is None or self.printed.peak > 0:
			return None
		self.reopened_at = time.monotonic()
		self.printed.peak = None
		self.key("Escape")
		self.send()
		return "black composite: " + self.console_line(f'Open "{self.reopen}"', True)

	def drive(self, seconds, probe_every, hang_limit):
		names, weights = [a for a, _ in self.ACTIONS], [w for _, w in self.ACTIONS]
		end, next_probe, count = self.start + seconds, self.start + probe_every, 0
		xdo("windowfocus", self.wid)
		while time.monotonic() < end:
			name = self.rng.choices(names, weights)[0]
			pause = self.rng.uniform(0.05, 0.3)
			# the window is placed once; a dialog's places come as it is printed
			if count % 10 == 0:
				self.geometry()
			self.note(getattr(self, name)())
			self.pause(pause)
			self.send()
			count += 1
			if count % 5 == 0:
				kept = self.keep_visible()
				if kept:
					self.note(kept)
					self.pause(1.0)
					self.send()
			if not alive(self.pid):
				return self.failed(f"the program ended during the random input, after action {count}")
			if time.monotonic() >= next_probe:
				took = probe(self, hang_limit)
				if took is None:
					return self.failed(f"the window stopped answering: no frame for {hang_limit} s after action {count}")
				self.note(f"probe: a frame answered in {took:.1f} s")
				next_probe = time.monotonic() + probe_every
				xdo("windowfocus", self.wid)
		self.note(f"done: {count} actions")
		print(count)
		return 0

	def failed(self, why):
		self.note("FAIL: " + why)
		print(why, file=sys.stderr)
		return 1


def probe(m, limit):
	"""Seconds until a frame answers the pointer moving over the image area
	(the status line's readout) or over the menu titles (an open menu follows
	it); None when none does within limit seconds or the program ended."""
	m.geometry()
	x0, y0, x1, y1 = m.image_area(280)
	titles = [((t[1] + t[2]) / 2, m.bar / 2) for t in m.printed.menus if t[0]][:4]
	# dialogs may cover the middle of the image area (where the readout
	# doesn't follow the pointer), so the points go round its edges too
	grid = [(f, g) for g in (0.05, 0.5, 0.95) for f in (0.02, 0.98, 0.2, 0.8, 0.4, 0.6)]
	points = [(x0 + (x1 - x0) * f, y0 + (y1 - y0) * g) for f, g in grid] + titles
	t0 = time.monotonic()
	base = screen_hash()
	i = 0
	while time.monotonic() - t0 < limit:
		if not alive(m.pid):
			return None
		m.move(*points[i % len(points)])
		m.send()
		i += 1
		time.sleep(0.3)
		h = screen_hash()
		if h is not None and h != base:
			return time.monotonic() - t0
	return None


def close_window(wid):
	"""The close request a window manager sends: a WM_PROTOCOLS client message
	with WM_DELETE_WINDOW, through libX11 (SDL makes it a quit event)."""
	x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
	x11.XOpenDisplay.restype = ctypes.c_void_p
	x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
	x11.XInternAtom.restype = ctypes.c_ulong
	x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
	x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
	x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

	class ClientMessage(ctypes.Structure):
		_fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
			("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
			("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

	class Event(ctypes.Union):
		_fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

	d = x11.XOpenDisplay(None)
	if not d:
		print("no X display to send the close request to", file=sys.stderr)
		return 1
	e = Event()
	e.xclient.type = 33	# ClientMessage
	e.xclient.window = wid
	e.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
	e.xclient.format = 32
	e.xclient.l[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
	x11.XSendEvent(d, wid, 0, 0, ctypes.byref(e))
	x11.XFlush(d)
	x11.XCloseDisplay(d)
	return 0


def find_window(name):
	"""The id of a top-level window whose name (WM_NAME) is name, as SDL's
	message boxes are named by their title, which xdotool's search passes
	over; 0 when there is none"""
	x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
	x11.XOpenDisplay.restype = ctypes.c_void_p
	x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
	x11.XDefaultRootWindow.restype = ctypes.c_ulong
	x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
	x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
		ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]

	class TextProperty(ctypes.Structure):
		_fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int), ("nitems", ctypes.c_ulong)]

	x11.XGetWMName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(TextProperty)]
	x11.XFree.argtypes = [ctypes.c_void_p]
	x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
	d = x11.XOpenDisplay(None)
	if not d:
		return 0
	root, parent = ctypes.c_ulong(), ctypes.c_ulong()
	children = ctypes.POINTER(ctypes.c_ulong)()
	count = ctypes.c_uint()
	found = 0
	if x11.XQueryTree(d, x11.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
		for i in range(count.value):
			# SDL names it in UTF-8, which XFetchName gives nothing for
			title = TextProperty()
			if x11.XGetWMName(d, children[i], ctypes.byref(title)) and title.value:
				if ctypes.string_at(title.value, title.nitems).decode(errors="replace") == name:
					found = children[i]
				x11.XFree(title.value)
			if found:
				break
		if children:
			x11.XFree(children)
	x11.XCloseDisplay(d)
	return found


def line_hashes(path, restarts):
	"""The "Line hash" lines a run printed: [(offset or "end", hash)]; with
	restarts, from the last time its history was emptied (a replay's own
	history, begun after it replayed, counts for nothing)"""
	out = []
	try:
		with open(path, errors="replace") as f:
			for line in f:
				if restarts and line.startswith("Line hash restart"):
					out = []
				m = re.match(r'^Line hash @(\d+|end): ([0-9a-f]+)', line)
				if m:
					out.append((m.group(1), m.group(2)))
	except OSError:
		pass
	return out


def compare_line_hashes(live_out, replay_out, history):
	"""Says which group of the history first gives the replay another
	composite than the session had: a session's hash, taken as a group begins
	(its first line done), must be one the replay had before one of the lines
	from there to the session's next hash (or at the end). Exit 0 when one is
	found (or none differs), 1 when there is nothing to compare."""
	live, replay = line_hashes(live_out, True), line_hashes(replay_out, False)
	if not live or not replay:
		print("no per-line hashes to compare (live %d, replay %d)" % (len(live), len(replay)))
		return 1
	end = {h for o, h in replay if o == "end"}
	replay = [(int(o), h) for o, h in replay if o != "end"]
	try:
		with open(history, "rb") as f:
			text = f.read()
	except OSError:
		text = b""
	stamps = [int(o) for o, _ in live if o != "end"]
	for k, (o, h) in enumerate(live):
		if o == "end":
			continue
		start = int(o)
		stop = stamps[k + 1] if k + 1 < len(stamps) else len(text)
		seen = {rh for ro, rh in replay if start <= ro <= stop}
		if stop >= len(text):
			seen |= end
		if h in seen or not any(start <= ro <= stop for ro, _ in replay):
			continue
		lines = text[start:stop].decode(errors="replace").rstrip("\n").split("\n")
		# a group that replaces the document (or a header that begins one): the session's hash may still be
		# of the document before, which the history doesn't hold
		if any(re.match(r"(Open|Import|Clear|Dimensions|Crop|Miravolantex) ", line) for line in lines):
			continue
		number = text[:start].count(b"\n") + 1
		print(f"the replay first differs at line {number} (byte {start}): the session had composite {h} there, "
			f"the replay none of {sorted(seen)} over these lines:")
		for line in lines[:12]:
			print("    " + line)
		if len(lines) > 12:
			print(f"    ... ({len(lines) - 12} more)")
		return 0
	print(f"every one of the session's {len(live)} per-line hashes is one the replay had; "
		f"the difference comes after the last ({live[-1][0]})")
	return 0


def main():
	p = argparse.ArgumentParser(description="the monkey test's random input")
	p.add_argument("command", choices=["drive", "probe", "close", "find", "compare"])
	p.add_argument("--name", default="", help="find: the title of the window whose id is printed")
	p.add_argument("--seed", type=int, default=1)
	p.add_argument("--seconds", type=float, default=60)
	p.add_argument("--pid", type=int, default=0)
	p.add_argument("--wid", type=int, default=0)
	p.add_argument("--out", default="/dev/null")
	p.add_argument("--log", default="")
	p.add_argument("--limit", type=float, default=60, help="seconds a frame may take before the window counts as hung")
	p.add_argument("--probe-every", type=float, default=10)
	p.add_argument("--reopen", default="", help="the sound to open again when the composite is all black")
	p.add_argument("--replay-out", default="", help="compare: the replay's output")
	p.add_argument("--history", default="", help="compare: the history replayed")
	a = p.parse_args()
	if a.command == "compare":
		return compare_line_hashes(a.out, a.replay_out, a.history)
	if a.command == "close":
		return close_window(a.wid)
	if a.command == "find":
		wid = find_window(a.name)
		if wid:
			print(wid)
		return 0 if wid else 1
	m = Monkey(a)
	if a.command == "probe":
		took = probe(m, a.limit)
		if took is None:
			print(f"no frame answered the pointer within {a.limit} s", file=sys.stderr)
			return 1
		m.note(f"probe: a frame answered in {took:.1f} s")
		return 0
	return m.drive(a.seconds, a.probe_every, a.limit)


if __name__ == "__main__":
	sys.exit(main())
