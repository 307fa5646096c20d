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
# another one (e2e_lib.sh), so the colours and sizes it checks never depend on
# the caller's display. The screenshot is left as e2e_panel.png in the working
# folder.
e2e_tools=""
e2e_shot=e2e_panel.png
. "$(dirname "$0")/e2e_lib.sh"

start main
config=$tmp/main/home/.local/share/Miravolantex/config.txt

bg=$(palette_grey 1)
frame_grey=$(palette_grey 2)
[ -n "$bg" ] || fail "gfx/palette.png can't be read"

# The in-window menu bar above the pixel GUI; the GUI's rows start below it
bar=$(font_bar_height)

# Background points: beside the Open label, inside the empty image area, in
# the right margin and in the bottom-left corner above the status line. The
# window is made off-screen and then placed and sized: its geometry is read
# again until the picture at its place is the panel's.
drawn=0
for _ in $(seq 1 120); do
	geometry
	bg_points="90,$((70 + bar)) $((W / 2)),$((H / 3)) $((W - 30)),$((H / 2)) 60,$((H - 60))"
	shot || true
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

# the exit status and the sanitizers' log are checked in quit
quit
grep -q '^Quitting program\.$' "$tmp/main/out.txt" || fail "no \"Quitting program.\" on stdout"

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
