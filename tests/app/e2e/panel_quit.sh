#!/usr/bin/env bash
# panel_quit.sh: the editor end to end, as a person starts and quits it.
# Starts the real program on a virtual X server with a home folder of its own
# and SDL's "disk" audio driver, waits for its window, takes a screenshot and
# checks the control panel is drawn where the layout puts it (the background in
# palette colour 1, the image area's frame in palette colour 2, the Volume knob
# made of its base and its animation frame), then clicks the Quit button and
# checks the program ends with status 0, says "Quitting program." and leaves a
# config.txt holding every setting.
#
#	tests/app/e2e/panel_quit.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits) even under
# another one, so the colours and sizes it checks never depend on the caller's
# display. The screenshot is left as e2e_panel.png in the working folder.
set -euo pipefail

if [ $# -lt 2 ]; then
	echo "usage: $0 BINARY SOURCE_DIR" >&2
	exit 2
fi
bin=$(realpath "$1")
src=$(realpath "$2")
if [ -z "${MIRAVOLANTEX_E2E_INNER:-}" ]; then
	for tool in xvfb-run xauth xdotool import convert; do
		command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/bootstrap.sh installs it)" >&2; exit 1; }
	done
	MIRAVOLANTEX_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

gfx=$(dirname "$bin")/gfx
[ -d "$gfx" ] || gfx=$src/gfx
tmp=$(mktemp -d /tmp/miravolantex_e2e_XXXXXX)
pid=""
cleanup()
{
	if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then
		kill -9 "$pid" 2> /dev/null || true
	fi
	rm -rf "$tmp"
}
trap cleanup EXIT

fail()
{
	echo "FAIL: $*" >&2
	echo "--- stdout" >&2; tail -n 20 "$tmp/out.txt" >&2 || true
	echo "--- stderr" >&2; tail -n 40 "$tmp/err.txt" >&2 || true
	[ -f "$tmp/shot.png" ] && cp "$tmp/shot.png" e2e_panel.png
	exit 1
}

# The knob animation is 19300 pixels tall, past the height ImageMagick's
# default policy allows: a policy of the test's own lets convert read it
mkdir -p "$tmp/magick"
printf '<policymap>\n  <policy domain="resource" name="height" value="64KP"/>\n</policymap>\n' > "$tmp/magick/policy.xml"
export MAGICK_CONFIGURE_PATH=$tmp/magick

# A fresh user: no settings, no history; output to a file instead of a sound card
export HOME=$tmp/home
mkdir -p "$HOME"
unset XDG_DATA_HOME SDL_VIDEODRIVER
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/audio.raw
# Under AddressSanitizer, leaks are checked at exit. SDL's start-up opens a
# session-bus connection through libdbus, which keeps a buffer of it to the
# end (scripts/lsan.supp names it); the blocks hanging from that buffer are
# reported as indirect leaks whose stacks stop in libdbus's frames, which have
# no frame pointers, so no suppression can name them. The exit code is
# therefore not the sanitizers' to give: the log is read below, and any
# sanitizer error or direct leak fails the test.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:exitcode=0
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/scripts/lsan.supp:print_suppressions=0}

"$bin" > "$tmp/out.txt" 2> "$tmp/err.txt" &
pid=$!

wid=$(timeout 60 xdotool search --sync --name '^Miravolantex' | head -n 1) || fail "no window within 60 s"

# One pixel as r,g,b bytes
pixel()		# picture x y
{
	convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
screen_pixel()	# x y, in the window
{
	pixel "$tmp/shot.png" $((X + $1)) $((Y + $2))
}
# Palette colour i as the pixel GUI uses it: its first byte in all three colours
palette_grey()
{
	local p
	p=$(pixel "$gfx/palette.png" "$1" 0)
	p=${p%%,*}
	echo "$p,$p,$p"
}
bg=$(palette_grey 1)
frame_grey=$(palette_grey 2)
[ -n "$bg" ] || fail "gfx/palette.png can't be read"

# The in-window menu bar above the pixel GUI: one line of the 16-pixel font
# (its sheet holds 224 cells) with 4 pixels of air; the GUI's rows start below it
bar=$(( $(convert "$gfx/font/font16.png" -format '%h' info:) / 224 + 4 ))

# Background points: beside the Open label, inside the empty image area, in
# the right margin and in the bottom-left corner above the status line. The
# window is made off-screen and then placed and sized: its geometry is read
# again until the picture at its place is the panel's.
drawn=0
for _ in $(seq 1 120); do
	eval "$(xdotool getwindowgeometry --shell "$wid")"	# X, Y, WIDTH, HEIGHT
	W=$WIDTH H=$HEIGHT
	bg_points="90,$((70 + bar)) $((W / 2)),$((H / 3)) $((W - 30)),$((H / 2)) 60,$((H - 60))"
	import -window root "$tmp/shot.png" 2> /dev/null || true
	ok=1
	[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + W)) -le 1280 ] && [ $((Y + H)) -le 800 ] || ok=0
	for p in $bg_points; do
		[ $ok = 1 ] || break
		[ "$(screen_pixel "${p%,*}" "${p#*,}")" = "$bg" ] || ok=0
	done
	# and the image area's frame, whose top line is at y = WAVEFORM_H + 46 (55 by default) below the bar
	[ $ok = 1 ] && [ "$(screen_pixel $((W / 2)) $((101 + bar)))" = "$frame_grey" ] || ok=0
	# and the bar's own grey at its right end, where no title reaches
	[ $ok = 1 ] && [ "$(screen_pixel $((W - 5)) 2)" = "232,232,232" ] || ok=0
	if [ $ok = 1 ]; then
		drawn=1
		break
	fi
	kill -0 "$pid" 2> /dev/null || fail "the program ended before drawing its panel"
	sleep 0.5
done
[ $drawn = 1 ] || fail "never the background in palette colour 1 ($bg) at $bg_points with the image frame in colour 2 ($frame_grey) at ($((W / 2)), $((101 + bar))) and the menu bar at ($((W - 5)), 2)"
cp "$tmp/shot.png" e2e_panel.png

# The Volume knob (normal layout below 1400 pixels): its base picture, then
# frame 96 of the animation (the start angle, 0.75 pi) multiplied in, each byte
# x sprite / 256 and bytes of 255 leaving the base alone
[ "$W" -lt 1400 ] || fail "the screen is too wide for the normal layout this test reads"
kw=$(convert "$gfx/knob_anim.png" -format '%w' info:)
kh=$(( $(convert "$gfx/knob_anim.png" -format '%h' info:) / 193 ))
xc=$((W / 2 + 30))
kx=$((xc + 120 - kw / 2)) ky=$((H - 252))
for p in "50,30" "35,65" "65,65"; do
	dx=${p%,*} dy=${p#*,}
	IFS=, read -r br bgc bb <<< "$(pixel "$gfx/knob.png" "$dx" "$dy")"
	IFS=, read -r ar ag ab <<< "$(pixel "$gfx/knob_anim.png" "$dx" $((96 * kh + dy)))"
	want=""
	for pair in "$br:$ar" "$bgc:$ag" "$bb:$ab"; do
		b=${pair%:*} a=${pair#*:}
		[ "$a" = 255 ] && v=$b || v=$((b * a / 256))
		want="$want${want:+,}$v"
	done
	got=$(screen_pixel $((kx + dx)) $((ky + dy)))
	[ "$got" = "$want" ] || fail "Volume knob pixel ($dx, $dy) at ($((kx + dx)), $((ky + dy))): $got, expected $want"
done

# Quit: the medium button at (W - w - 2, 2) of the GUI, hit centre (27, 28) inside it
bw=$(convert "$gfx/button_med.png" -format '%w' info:)
qx=$((X + W - bw - 2 + 27)) qy=$((Y + bar + 2 + 28))
xdotool mousemove "$qx" "$qy"
sleep 0.3
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1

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
grep -q '^Quitting program\.$' "$tmp/out.txt" || fail "no \"Quitting program.\" on stdout"
if grep -q 'ERROR: AddressSanitizer\|runtime error:\|Direct leak of' "$tmp/err.txt"; then
	fail "the sanitizers found a fault or a leak"
fi

config=$HOME/.local/share/Miravolantex/config.txt
[ -f "$config" ] || fail "no $config"
[ "$(head -n 1 "$config")" = "Miravolantex 1.11" ] || fail "config.txt starts with \"$(head -n 1 "$config")\""
# Every key but "Interface:Window dimensions", which is stored only for a window
# that is not maximised
missing=""
while IFS= read -r k; do
	[ -z "$k" ] && continue
	grep -q "^$k: " "$config" || missing="$missing [$k]"
done <<'KEYS'
	Sample rate
	Buffer length
	Live synthesis
	Live synthesis cursor rate
	Preferred driver
	Preferred device
	Volume limiter
		Threshold
		Sustain duration
		Release duration
	Waveform height
	Linear knob control
	Window is maximised
	Width
	Intensity
	Spray harmonics
	Frequency range
	Pitch resolution
	Minimum pitch resolution
	Time resolution
	Transition time resolution
	Embedded file size limit
	History menu
	Time unit
	Frequency position unit
	Frequency dimensions unit
	Relative selection index
KEYS
[ -z "$missing" ] || fail "config.txt lacks$missing"
echo "PASS: panel drawn, Quit clicked, exit 0, config.txt complete"
