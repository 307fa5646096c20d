#!/usr/bin/env bash
# menu_bar.sh: the in-window menu bar end to end, as a person uses it. A 2 s
# WAV whose first second holds a 440 Hz sine and whose second is silent is
# opened from the command line; once its spectrogram shows (bright on the
# left, dark on the right), Operations -> Horizontal Flip is chosen in the
# drawn bar, at the places the program prints for its table
# (MIRAVOLANTEX_PRINT_MENU_GEOMETRY), not found from pixels. The picture must
# then be the mirror of what it was and history.mva hold the flip's
# "Operation" line; Ctrl+Z records "Undo"; Layers -> New Layer records "New
# layer" and the opened Layers menu shows a check mark on its first row only;
# View -> 4/4 Rhythm Overlay draws dashed white columns over the dark image.
#
#	tests/app/e2e/menu_bar.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh) with a home
# folder of its own. The screenshot is left as e2e_menu.png in the working
# folder when a check fails.
e2e_tools="sox"
e2e_shot=e2e_menu.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_MENU_GEOMETRY=1

tone=$tmp/half.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 1 sine 440 vol 0.5 pad 0 1

start main "$tone"
wait_loaded "the tone"	# its progress window takes every click
out=$tmp/main/out.txt

# The brightest of the window's column x between rows y0 and y1
brightest()	# x y0 y1
{
	column "$1" "$2" "$3" | sort -k2,2n | tail -n 1 | awk '{ print $2 }'
}
menu_geometry

# Clicks a title, which opens its menu, and once its drop-down is drawn (its
# box's grey), the entry
choose()	# title label
{
	local x0 x1 ex ey ew eh
	read -r x0 x1 <<< "$(title_of "$1")"
	read -r ex ey ew eh <<< "$(entry_of "$2")"
	[ -n "$x0" ] && [ -n "$ex" ] || fail "no printed place for $1 -> $2"
	geometry
	xdotool mousemove $((X + (x0 + x1) / 2)) $((Y + bar / 2))
	sleep 0.3
	click
	wait_pixel $((ex + ew - 3)) $((ey + 1)) "248,248,248" "the $1 menu open"
	xdotool mousemove $((X + ex + ew / 2)) $((Y + ey + eh / 2))
	sleep 0.5
	click
	sleep 0.3
	# away from the bar and the drop-down, over the panel
	xdotool mousemove $((X + 60)) $((Y + H - 40))
}
# The image area: columns 120 .. W - 61, rows inside its frame (palette colour
# 2); the brightness along the tone's row, column by column, as one line
profile()	# row
{
	convert "$tmp/shot.png" -crop "$((W - 180))x1+$((X + 120))+$((Y + $1))" -depth 8 txt:- |
		sed -n 's/^\([0-9]*\),0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
		awk '{ printf " %d", $2 + $3 + $4 } END { print "" }'
}

#==== The spectrogram: bright on the left, dark on the right ====
top="" bottom="" tone_y="" left=0 right=0
for _ in $(seq 1 120); do
	# inside the frame in palette colour 2
	image_frame_shot "before showing the spectrogram" || continue
	xl=$((120 + (W - 180) / 4)) xr=$((120 + 3 * (W - 180) / 4))
	read -r tone_y left <<< "$(column "$xl" "$top" "$bottom" | sort -k2,2n | tail -n 1 | awk '{ print $1, $2 }')"
	right=$(brightest "$xr" "$top" "$bottom")
	[ "${left:-0}" -gt 300 ] && [ "$right" -lt $((left * 2 / 3)) ] && break
	tone_y=""
done
[ -n "$tone_y" ] || fail "no bright left half over a dark right half in the image area within 60 s (left ${left:-?}, right ${right:-?})"
sleep 1	# the synthesis settles; the picture stays
geometry
shot
before=$(profile "$tone_y")

#==== Operations -> Horizontal Flip ====
choose "Operations" "Horizontal Flip"
wait_history '^Operation horizontal flip' "the flip"
mirrored=""
for _ in $(seq 1 40); do
	sleep 0.5
	shot || continue
	after=$(profile "$tone_y")
	# the row read backwards, within 80 of brightness at all but a few
	# columns (the view's resampling may place an edge a pixel apart)
	if awk -v a="$before" -v b="$after" 'BEGIN {
		n = split(a, p, " "); m = split(b, q, " "); if (n != m || n < 8) exit 1
		for (i = 1; i <= n; i++) { d = p[i] - q[n + 1 - i]; if (d > 80 || d < -80) bad++ }
		exit bad > n / 20 }'; then
		mirrored=1
		break
	fi
done
[ -n "$mirrored" ] || fail "the picture is not mirrored after the flip: before ($before), after ($after)"
cp "$tmp/shot.png" "$tmp/flipped.png"

#==== Ctrl+Z ====
xdotool windowfocus --sync "$wid" 2> /dev/null || true
xdotool key --window "$wid" ctrl+z
wait_history '^Undo$' "Ctrl+Z's undo"

#==== Layers -> New Layer: a checked first row ====
choose "Layers" "New Layer"
wait_history '^New layer' "the new layer"
sleep 0.5
# open the Layers menu and hold it open over its rows
read -r x0 x1 <<< "$(title_of "Layers")"
read -r rx ry rw rh <<< "$(entry_of "No Layer")"	# the first row takes its place
geometry
xdotool mousemove $((X + (x0 + x1) / 2)) $((Y + bar / 2))
sleep 0.3
xdotool mousedown 1
wait_pixel $((rx + rw - 3)) $((ry + 1)) "248,248,248" "the Layers menu open"
xdotool mousemove $((X + 60)) $((Y + H - 40))
sleep 0.3
xdotool mouseup 1
# dark pixels of a check mark left of the label, in the first row and not the second
marks()	# row_y
{
	convert "$tmp/shot.png" -crop "11x${rh}+$((X + rx + 2))+$((Y + $1))" -depth 8 txt:- |
		sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
		awk '$1 + $2 + $3 < 180 { c++ } END { print c + 0 }'
}
first=$(marks "$ry") second=$(marks $((ry + rh)))
[ "$first" -gt 3 ] && [ "$second" = 0 ] || fail "the Layers menu's first row shows no check mark alone ($first dark pixels, the second row $second)"

#==== View -> 4/4 Rhythm Overlay ====
choose "View" "4/4 Rhythm Overlay"
dashed=""
for _ in $(seq 1 40); do
	sleep 0.5
	shot || continue
	# a bar start's column near the middle of the image: white dashes of 32
	# rows every 48 from the top (rows -12..19 of each), nothing between
	for x in $(seq $((120 + (W - 180) / 2 - 4)) $((120 + (W - 180) / 2 + 4))); do
		read -r on off <<< "$(column "$x" "$top" $((top + 47)) | awk -v t="$top" '
			$3 == "255,255,255" { if ($1 - t <= 19) on++; else if ($1 - t >= 22 && $1 - t <= 33) off++ }
			END { print on + 0, off + 0 }')"
		if [ "$on" -ge 18 ] && [ "$off" = 0 ]; then
			dashed=$x
			break 2
		fi
	done
done
[ -n "$dashed" ] || fail "no dashed white column of the 4/4 overlay near the image's middle"

#==== Quit ====
quit
echo "PASS: flip chosen in the bar mirrored the picture, Ctrl+Z undid, New Layer checked its row, the 4/4 overlay drawn"
