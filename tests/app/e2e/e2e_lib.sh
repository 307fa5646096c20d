#!/usr/bin/env bash
# e2e_lib.sh: the harness the end-to-end scripts share. A script sets two
# names and sources this file first thing:
#
#	e2e_tools="sox"			# programs it needs beyond the X tools
#	e2e_shot=e2e_open.png		# where the last screenshot is left when a check fails
#	. "$(dirname "$0")/e2e_lib.sh"	# the script's own arguments: BINARY SOURCE_DIR
#
# Sourcing checks the arguments, checks the tools are installed, and runs the
# script again under an X server of its own (xvfb-run -a, 1280x800 in 24
# bits) even under another one, so the colours and sizes it checks never
# depend on the caller's display. Inside, it sets bin, src, gfx (the
# program's pictures), tmp (a folder removed at exit unless
# MIRAVOLANTEX_E2E_KEEP is set) and the sanitizers' options, and gives:
#	start NAME [ARG...]	the program on ARG in a fresh home folder $tmp/NAME/home, its
#				output in $tmp/NAME/{out,err}.txt, sound through SDL's "disk" driver
#				into $tmp/NAME/audio.raw; waits for its window on the screen and
#				sets run, pid, wid, hist (its history.mva) and X, Y, W, H
#	quit			clicks the Quit button and checks the program ended well
#	fail MESSAGE		says why, shows the run's output and history, and exits 1
#	geometry, shot, pixel, screen_pixel, column, image_frame, palette_grey,
#	wait_pixel, click, press, wait_history, composite_hash, font_bar_height,
#	image_sizes, wait_image_size, quit_size, dialog_box, wait_loaded, title_of,
#	entry_of, menu_geometry, click_element, focus_window, console_line,
#	flip_opened, wait_saved
#				(described at each)
# Every run prints its dialogs' places (MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY),
# and so the end of a sound's load (wait_loaded).
# bar, the in-window menu bar's height above the panel, is 0 until the script
# finds it; quit and the panel's places are below it.
set -euo pipefail

if [ $# -lt 2 ]; then
	echo "usage: $0 BINARY SOURCE_DIR" >&2
	exit 2
fi
bin=$(realpath "$1")
src=$(realpath "$2")
if [ -z "${MIRAVOLANTEX_E2E_INNER:-}" ]; then
	for tool in xvfb-run xauth xdotool import convert ${e2e_tools:-}; do
		command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/bootstrap.sh installs it)" >&2; exit 1; }
	done
	MIRAVOLANTEX_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

gfx=$(dirname "$bin")/gfx
[ -d "$gfx" ] || gfx=$src/gfx
tmp=$(mktemp -d /tmp/miravolantex_e2e_XXXXXX)
pid=""
run=""
hist=""
bar=0
e2e_cleanup()
{
	if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then
		kill -9 "$pid" 2> /dev/null || true
	fi
	[ -n "${MIRAVOLANTEX_E2E_KEEP:-}" ] && echo "kept $tmp" >&2 || rm -rf "$tmp"
}
trap e2e_cleanup EXIT

fail()
{
	echo "FAIL: $*" >&2
	if [ -n "$run" ]; then
		# without the places printed for the menus and windows, which fill pages
		echo "--- stdout ($run)" >&2; grep -v '^Menu \|^Dialog ' "$tmp/$run/out.txt" | tail -n 20 >&2 || true
		echo "--- stderr ($run)" >&2; tail -n 40 "$tmp/$run/err.txt" >&2 || true
		[ -f "$hist" ] && { echo "--- history.mva ($run)" >&2; tail -n 40 "$hist" >&2; }
	fi
	[ -f "$tmp/shot.png" ] && cp "$tmp/shot.png" "${e2e_shot:-e2e_shot.png}"
	exit 1
}

# The knob animation is 19300 pixels tall, past the height ImageMagick's
# default policy allows: a policy of the test's own lets convert read it
mkdir -p "$tmp/magick"
printf '<policymap>\n  <policy domain="resource" name="height" value="64KP"/>\n</policymap>\n' > "$tmp/magick/policy.xml"
export MAGICK_CONFIGURE_PATH=$tmp/magick

# Under AddressSanitizer, leaks are checked at exit. SDL's start-up opens a
# session-bus connection through libdbus, which keeps a buffer of it to the
# end (scripts/lsan.supp names it); the blocks hanging from that buffer are
# reported as indirect leaks whose stacks stop in libdbus's frames, which have
# no frame pointers, so no suppression can name them. The exit code is
# therefore not the sanitizers' to give: quit reads the log, and any
# sanitizer error or direct leak fails the test.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:exitcode=0
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/scripts/lsan.supp:print_suppressions=0}
unset XDG_DATA_HOME SDL_VIDEODRIVER
export MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1
# No session bus runs here: finding none, SDL's start-up has libdbus launch
# one from the program, and on a loaded machine the program was seen waiting
# on that launch for ever (read() of its pipe), with no window. An address
# that fails at once leaves SDL without the bus, as it would be anyway.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/miravolantex-no-session-bus}

history_of()	# name
{
	echo "$tmp/$1/home/.local/share/Miravolantex/history.mva"
}

# A fresh user each run: no settings, no history; output to a file instead of
# a sound card. Variables given before the call (VAR=x start ...) reach the program.
start()		# name [arg...]
{
	run=$1
	shift
	mkdir -p "$tmp/$run/home"
	hist=$(history_of "$run")
	HOME=$tmp/$run/home SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/$run/audio.raw \
		"$bin" "$@" > "$tmp/$run/out.txt" 2> "$tmp/$run/err.txt" &
	pid=$!
	# xdotool gives up on a window that goes while it reads it: looked for
	# again until one stays
	wid=""
	for _ in $(seq 1 120); do
		wid=$(xdotool search --name '^Miravolantex' 2> /dev/null | head -n 1) || true
		[ -n "$wid" ] && xdotool getwindowgeometry "$wid" > /dev/null 2>&1 && break
		wid=""
		kill -0 "$pid" 2> /dev/null || fail "the program ended before its window showed"
		sleep 0.5
	done
	[ -n "$wid" ] || fail "no window within 60 s"
	# the window is made off-screen and then placed and sized
	for _ in $(seq 1 120); do
		geometry
		[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + W)) -le 1280 ] && [ $((Y + H)) -le 800 ] && return 0
		sleep 0.5
	done
	fail "the window never came on the screen: at ($X, $Y), $W x $H"
}

# X, Y, W, H of the window. A window found in the program's first moments may
# be replaced by the one it keeps: when it is gone, the window is looked for again
geometry()
{
	local g=""
	for _ in $(seq 1 20); do
		g=$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null) && break
		g=""
		kill -0 "$pid" 2> /dev/null || fail "the program ended"
		sleep 0.5
		wid=$(timeout 30 xdotool search --sync --name '^Miravolantex' 2> /dev/null | head -n 1) || true
	done
	[ -n "$g" ] || fail "the window can't be found"
	eval "$g"	# X, Y, WIDTH, HEIGHT
	W=$WIDTH H=$HEIGHT
}
shot()
{
	import -window root "$tmp/shot.png" 2> /dev/null
}
# One pixel as r,g,b bytes
pixel()		# picture x y
{
	convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# A pixel of the last screenshot, at a place in the window
screen_pixel()	# x y
{
	pixel "$tmp/shot.png" $((X + $1)) $((Y + $2))
}
# Palette colour i as the pixel GUI uses it: its first byte in all three colours
palette_grey()	# i
{
	local p
	p=$(pixel "$gfx/palette.png" "$1" 0)
	p=${p%%,*}
	echo "$p,$p,$p"
}
# The window's column x from y0 to y1 as one "y brightness r,g,b" line per pixel
column()	# x y0 y1
{
	convert "$tmp/shot.png" -crop "1x$(($3 - $2 + 1))+$((X + $1))+$((Y + $2))" -depth 8 txt:- |
		sed -n 's/^0,\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
		awk -v y0="$2" '{ print $1 + y0, $2 + $3 + $4, $2 "," $3 "," $4 }'
}
# "top bottom", the rows of the image area on the last screenshot, or nothing:
# the area lies inside a frame in palette colour 2 whose left side is the
# column x = 119 of the window, the longest run of that colour there
image_frame()
{
	column 119 0 $((H - 1)) | awk -v g="$(palette_grey 2)" '
		$3 == g { if (!run) start = $1; run++; if (run > best) { best = run; bs = start; be = $1 }; next }
		{ run = 0 }
		END { if (best > 20) print bs + 1, be }'
}
# One step of a wait for the image: half a second, then the program still
# running, the window's geometry, a screenshot, and top and bottom set to the
# image frame's rows (image_frame); fails while the frame isn't shown yet
image_frame_shot()	# when (the end of the message if the program ended)
{
	sleep 0.5
	kill -0 "$pid" 2> /dev/null || fail "the program ended $1"
	geometry
	shot || return 1
	read -r top bottom <<< "$(image_frame)"
	[ -n "$top" ]
}
# Waits until the window's pixel (x, y) has the colour r,g,b (the program
# draws a frame at a time, slower under the sanitizers than events come)
wait_pixel()	# x y colour what
{
	for _ in $(seq 1 60); do
		geometry
		shot && [ "$(screen_pixel "$1" "$2")" = "$3" ] && return 0
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for $4"
		sleep 0.3
	done
	fail "never $4: ($1, $2) not $3"
}
# A press and a release of the left button long enough apart for a frame to see each
click()
{
	xdotool mousedown 1
	sleep 0.3
	xdotool mouseup 1
}
# A key pressed and released long enough apart for a frame to see each: a
# press and release within one frame would be read in the next only, after
# the frame that looks for it (xdotool key sends both at once)
press()		# key
{
	xdotool keydown "$1"
	sleep 0.3
	xdotool keyup "$1"
}
wait_history()	# pattern what
{
	for _ in $(seq 1 60); do
		[ -f "$hist" ] && grep -q "$1" "$hist" && return 0
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for $2"
		sleep 0.5
	done
	fail "history.mva never recorded $2 (a line matching $1)"
}
# The hash MIRAVOLANTEX_PRINT_COMPOSITE_HASH has the program print at quit
composite_hash()	# name
{
	sed -n 's/^Composite hash: \([0-9a-f]*\).*/\1/p' "$tmp/$1/out.txt" | tail -n 1
}

# The in-window menu bar's height above the panel: one line of the 16-pixel
# font (its sheet holds 224 cells) with 4 pixels of air
font_bar_height()
{
	echo $(( $(convert "$gfx/font/font16.png" -format '%h' info:) / 224 + 4 ))
}
# The sizes MIRAVOLANTEX_PRINT_IMAGE_SIZE has the program print as the image
# takes them, one "w h" line each, in order
image_sizes()	# name
{
	sed -n 's/^Image size: \([0-9]*\) x \([0-9]*\)$/\1 \2/p' "$tmp/$1/out.txt"
}
# Waits for the nth size printed and gives it as "w h"
wait_image_size()	# n what
{
	local size=""
	for _ in $(seq 1 120); do
		size=$(image_sizes "$run" | sed -n "$1p")
		[ -n "$size" ] && break
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for $2"
		sleep 0.5
	done
	[ -n "$size" ] || fail "no image size printed for $2 within 60 s"
	echo "$size"
}
# "w x h" of the composite at quit (MIRAVOLANTEX_PRINT_COMPOSITE_HASH)
quit_size()	# name
{
	sed -n 's/^Composite hash: [0-9a-f]* (\([0-9]*\) x \([0-9]*\))$/\1 x \2/p' "$tmp/$1/out.txt" | tail -n 1
}
# "x y w h" in window pixels of element id of the dialog window titled title,
# where MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY has the program print it last;
# waits for the window to be drawn
dialog_box()	# title id
{
	local box=""
	for _ in $(seq 1 60); do
		# (no line yet is no failure of the pipe)
		box=$({ grep -F "Dialog \"$1\" element $2 " "$tmp/$run/out.txt" || true; } | tail -n 1 |
			sed -n 's/.* box \([0-9-]*\) \([0-9-]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p')
		[ -n "$box" ] && break
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for the window \"$1\""
		sleep 0.5
	done
	[ -n "$box" ] || fail "the window \"$1\" printed no place for its element $2 within 30 s"
	sleep 0.5	# a window placed on its first frame may move once more
	grep -F "Dialog \"$1\" element $2 " "$tmp/$run/out.txt" | tail -n 1 |
		sed -n 's/.* box \([0-9-]*\) \([0-9-]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p'
}
# Waits until the nth load of a sound in the last run started (the first by
# default) is over: taken into the document and its progress window gone from
# the screen, so that the window's picture is the sound's and its clicks
# reach the panel and menus again. The program prints 'Dialog "Sound
# Analysis Progress" closed' in the frame that no longer draws the window; a
# frame's time later the screen shows it. A picture's load has no progress
# window: it is waited for by its image size (wait_image_size).
wait_loaded()	# what [n]
{
	local n=${2:-1} closed=0
	for _ in $(seq 1 240); do
		closed=$(grep -c '^Dialog "Sound Analysis Progress" closed$' "$tmp/$run/out.txt" || true)
		[ "${closed:-0}" -ge "$n" ] && { sleep 0.5; return 0; }
		kill -0 "$pid" 2> /dev/null || fail "the program ended while loading $1"
		sleep 0.5
	done
	fail "the load of $1 was not over within 120 s (its progress window is still shown)"
}

# Quits through the Quit button, the medium button at (W - w - 2, 2) of the
# panel with its hit centre (27, 28) inside it, and checks the program ended
# with status 0 and no sanitizer report

# The places the program printed for its menus (MIRAVOLANTEX_PRINT_MENU_GEOMETRY),
# from the output of the last run started
title_of()	# title -> "x0 x1"
{
	grep -F "Menu \"$1\" title " "$tmp/$run/out.txt" | head -n 1 | sed -n 's/.* title \([0-9-]*\) \([0-9-]*\)$/\1 \2/p'
}
entry_of()	# label -> "x y w h"
{
	grep -F "Menu entry \"$1\" " "$tmp/$run/out.txt" | head -n 1 | sed -n 's/.* box \([0-9-]*\) \([0-9-]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p'
}
# Sets bar from the menu geometry, printed once the menus are built after the
# window is made, and waits a moment for every line of it
menu_geometry()
{
	bar=""
	for _ in $(seq 1 60); do
		bar=$(sed -n 's/^Menu bar height \([0-9]*\)$/\1/p' "$tmp/$run/out.txt" | head -n 1)
		[ -n "$bar" ] && break
		sleep 0.5
	done
	[ -n "$bar" ] || fail "the program printed no menu geometry"
	sleep 0.5
}
quit()
{
	geometry
	local bw qx qy rc
	bw=$(convert "$gfx/button_med.png" -format '%w' info:)
	qx=$((X + W - bw - 2 + 27)) qy=$((Y + bar + 2 + 28))
	xdotool mousemove "$qx" "$qy"
	sleep 0.3
	click
	for _ in $(seq 1 120); do
		kill -0 "$pid" 2> /dev/null || break
		sleep 0.5
	done
	kill -0 "$pid" 2> /dev/null && fail "still running 60 s after Quit was clicked at ($qx, $qy)"
	set +e
	wait "$pid"
	rc=$?
	set -e
	pid=""
	[ $rc = 0 ] || fail "exit status $rc"
	if grep -q 'ERROR: AddressSanitizer\|ERROR: ThreadSanitizer\|runtime error:\|Direct leak of' "$tmp/$run/err.txt"; then
		fail "the sanitizers found a fault or a leak"
	fi
	return 0
}

# The sanitizers' reports in a run's stderr, each from its first line on
# (at most lines lines of each, 60 by default); nothing when there is none
sanitizer_report()	# name [lines]
{
	awk -v n="${2:-60}" '/ERROR: AddressSanitizer|ERROR: ThreadSanitizer|runtime error:|Direct leak of/ { left = n }
		left > 0 { print; left-- }' "$tmp/$1/err.txt" 2> /dev/null || true
}
# Clicks the middle of a dialog's element where the program printed it
click_element()	# title id
{
	local ex ey ew eh
	read -r ex ey ew eh <<< "$(dialog_box "$1" "$2")"
	geometry
	xdotool mousemove $((X + ex + ew / 2)) $((Y + ey + eh / 2))
	sleep 0.5
	click
	sleep 0.3
}
# Waits for the sound opened on the command line, flips it from the
# console ("Operation vertical flip", seen in the history) and closes the
# console: an edited document, which the save question guards
flip_opened()
{
	wait_loaded "the opened file"
	console_line "Operation vertical flip" "grep -q '^Operation vertical flip\$' \"\$hist\""
	press F3	# the console closes, the keys are the panel's
}
# Waits for a file the program writes and for its "Saved" line
wait_saved()	# path [seconds]
{
	local n=$((2 * ${2:-60}))
	for _ in $(seq 1 "$n"); do
		[ -s "$1" ] && grep -qF "Saved $1" "$tmp/$run/out.txt" && return 0
		kill -0 "$pid" 2> /dev/null || fail "the program ended before saving $1"
		sleep 0.5
	done
	fail "$1 was not saved within ${2:-60} s"
}
# The keys go to the window under the pointer: the window focused and the
# pointer on it, at x (the middle by default), 40 pixels above its foot
focus_window()	# [x]
{
	geometry
	xdotool windowfocus --sync "$wid" 2> /dev/null || true
	xdotool mousemove $((X + ${1:-$((W / 2))})) $((Y + H - 40))
	sleep 0.3
}
# Types a line into the console, opened with F3, and runs it with Return,
# again while it is not run (a Return read in the frame of a shifted
# character's release is taken for Shift+Return); done tells it ran
console_line()	# line done_command
{
	focus_window
	press F3
	sleep 0.5
	xdotool type --delay 60 "$1"
	for _ in $(seq 1 5); do
		sleep 1
		press Return
		eval "$2" && break
	done
	eval "$2" || fail "the console's line \"$1\" did not run"
}
# Waits for the program to end after it was asked to quit in some way (what
# says how) and checks, as quit does, the exit status 0 and no sanitizer report
ended_well()	# what
{
	local rc
	for _ in $(seq 1 120); do
		kill -0 "$pid" 2> /dev/null || break
		sleep 0.5
	done
	kill -0 "$pid" 2> /dev/null && fail "still running 60 s after $1"
	set +e
	wait "$pid"
	rc=$?
	set -e
	pid=""
	[ $rc = 0 ] || fail "exit status $rc after $1"
	if [ -n "$(sanitizer_report "$run" 1)" ]; then
		fail "the sanitizers found a fault or a leak: $(sanitizer_report "$run" 1 | head -n 1)"
	fi
	return 0
}

