#!/usr/bin/env bash
# playing_picture.sh: what the window shows while a sound plays, end to end.
# A 120 s WAV of a 440 Hz sine made with sox is opened from the command line
# and played with Space. The play bar is a white column over the dark image:
# on each screenshot, two rows of the image (near its top and its bottom,
# away from the tone's bright row) must cross exactly one white pixel, at the
# same column, which moves right while the sound plays and stays when it is
# paused: a bar left where it was, a band presented from an older frame or a
# picture torn between two would show as more white pixels, or as the rows
# disagreeing. The same holds after the File menu was opened and closed with
# Escape during playback (no menu left behind) and after the window was made
# smaller and larger while playing. Last, the New window opened during
# playback must be drawn over the moving bar and leave nothing behind once
# its Cancel is clicked. In lossless mode (the Lossless button) a Cursor click on
# the image must put the bar under the pointer, and playing goes on from there.
#
#	tests/app/e2e/playing_picture.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own. The screenshot is left as e2e_playing.png in
# the working folder when a check fails.
e2e_tools="sox"
e2e_shot=e2e_playing.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_MENU_GEOMETRY=1

tone=$tmp/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 120 sine 440 vol 0.5

start main "$tone"
wait_loaded "the tone"
menu_geometry

# A screenshot with the image frame's rows in top and bottom (image_frame)
frame_shot()	# what
{
	top=""
	for _ in $(seq 1 60); do
		image_frame_shot "$1" && return 0
	done
	fail "no image frame $1"
}
# "count x": the white pixels along the window's row y of the last screenshot
# from column x0 to the image's right side (W - 61), and the first one's column
white_on_row()	# y x0
{
	convert "$tmp/shot.png" -crop "$((W - 61 - $2))x1+$((X + $2))+$((Y + $1))" -depth 8 txt:- |
		awk -F'[:(),]' -v x0="$2" 'NR > 1 && $4 + $5 + $6 >= 720 { n++; if (n == 1) x = $1 + x0 } END { print n + 0, x + 0 }'
}
# The play bar on the last screenshot, alone on both rows, into bar_x
one_bar()	# what [x0]
{
	bar_seen "${2:-120}" ||
		fail "$1: not one play bar: $n1 white pixels from column $x1 on row $((top + 8)), $n2 from $x2 on row $((bottom - 8))"
	bar_x=$x1
}
# 0 when the last screenshot shows the play bar alone on both rows; the white
# pixels' counts and first columns on the two rows in n1 x1, n2 x2
bar_seen()	# [x0]
{
	local x0=${1:-120}
	read -r n1 x1 <<< "$(white_on_row $((top + 8)) "$x0")"
	read -r n2 x2 <<< "$(white_on_row $((bottom - 8)) "$x0")"
	[ "$n1" = 1 ] && [ "$n2" = 1 ] && [ "$x1" = "$x2" ]
}
# A few screenshots while playing: one bar on each, further right each time.
# A loaded machine may take a few seconds to start playing after the key,
# so the first bar is waited for.
moving_bar()	# what [x0]
{
	local last=-1
	for _ in $(seq 1 20); do
		frame_shot "$1"
		bar_seen "${2:-120}" && break
		sleep 0.5
	done
	for i in 1 2 3; do
		[ "$i" = 1 ] || frame_shot "$1"
		one_bar "$1 (screenshot $i)" "${2:-120}"
		[ "$bar_x" -gt "$last" ] || fail "$1: the play bar went from column $last to $bar_x"
		last=$bar_x
		sleep 0.7
	done
}

#==== Playing ====
geometry
xdotool mousemove $((X + W / 2)) $((Y + H / 2))
press space
sleep 1
moving_bar "playing"

#==== The File menu opened and closed while playing ====
read -r x0 x1 <<< "$(title_of "File")"
read -r ex ey ew eh <<< "$(entry_of "Open...")"
[ -n "$x0" ] && [ -n "$ex" ] || fail "no printed place for File -> Open..."
# the bar must have passed the drop-down's right side to be seen beside it
for _ in $(seq 1 60); do
	frame_shot "playing before the File menu"
	one_bar "playing before the File menu"
	[ "$bar_x" -gt $((ex + ew + 12)) ] && break
	sleep 0.5
done
[ "$bar_x" -gt $((ex + ew + 12)) ] || fail "the play bar did not pass column $((ex + ew + 12)) within 30 s"
xdotool mousemove $((X + (x0 + x1) / 2)) $((Y + bar / 2))
sleep 0.3
click
wait_pixel $((ex + ew - 3)) $((ey + 1)) "248,248,248" "the File menu open"
# its drop-down is white too: the bar is looked for right of it
moving_bar "playing under the open File menu" $((ex + ew + 8))
press Escape
sleep 0.7
moving_bar "playing after the File menu closed"

#==== Resized while playing ====
for size in "1000 640" "1240 760"; do
	read -r w h <<< "$size"
	xdotool windowsize "$wid" "$w" "$h"
	sleep 1.5
	geometry
	[ "$W" = "$w" ] || fail "the window is $W wide, not $w, after it was resized"
	moving_bar "playing in a window of $w x $h"
done

#==== Paused: the bar stays ====
xdotool mousemove $((X + W / 2)) $((Y + H / 2))
press space
sleep 1
frame_shot "paused"
one_bar "paused"
paused_x=$bar_x
sleep 1
frame_shot "paused a second later"
one_bar "paused a second later"
[ "$bar_x" = "$paused_x" ] || fail "the play bar moved from column $paused_x to $bar_x while paused"

# played again
xdotool mousemove $((X + W / 2)) $((Y + H / 2))
press space
sleep 1
moving_bar "playing again"

#==== The New window opened and closed while playing ====
button=""
geometry
xdotool mousemove $((X + W / 2)) $((Y + H - 40))
for _ in $(seq 1 20); do
	press ctrl+n
	grep -q '^Dialog "Create New Project" ' "$tmp/$run/out.txt" && break
	sleep 1
done
read -r cx cy cw ch <<< "$(dialog_box "Create New Project" 51)"
# it is drawn in the window's own layer over the middle of the image: the
# bar is seen above it, and the window stays drawn as the bar moves on
frame_shot "with the New window open"
for i in 1 2; do
	read -r n nx <<< "$(white_on_row $((top + 8)) 120)"
	[ "$n" = 1 ] || fail "playing under the New window: $n white pixels on row $((top + 8))"
	[ "$(screen_pixel $((cx + cw / 2)) $((cy + ch / 2)))" = "$button" ] || [ $i = 1 ] ||
		fail "the New window's Cancel button changed while the sound played"
	button=$(screen_pixel $((cx + cw / 2)) $((cy + ch / 2)))
	sleep 0.7
	frame_shot "with the New window open"
done
xdotool mousemove $((X + cx + cw / 2)) $((Y + cy + ch / 2))
sleep 0.5
click
sleep 1
# nothing of the window is left: on the image's last rows, which the window
# covered just above its Cancel button, the image shows its black background
# and the play bar at most, across the button's columns
frame_shot "after the New window closed"
row=$((bottom - 6))
[ $((cy - 60)) -lt "$row" ] && [ "$row" -lt $((cy + ch)) ] || fail "the New window did not reach the image's row $row (its Cancel at row $cy)"
read -r n <<< "$(convert "$tmp/shot.png" -crop "${cw}x1+$((X + cx))+$((Y + row))" -depth 8 txt:- |
	awk -F'[:(),]' 'NR > 1 && $4 + $5 + $6 > 24 && $4 + $5 + $6 < 720 { n++ } END { print n + 0 }')"
[ "$n" = 0 ] || fail "after the New window closed, $n pixels of row $row where it was are neither black nor the play bar"
#==== Lossless: a Cursor click puts the play position where it is ====
# The Lossless button at the top left (its place does not follow the window's
# size); the panel is laid out anew, so the image frame is looked for again
press space
sleep 0.5
xdotool mousemove $((X + 26)) $((Y + 118))
sleep 0.3
click
sleep 1.5
frame_shot "in lossless mode"
at=$((120 + (W - 180) / 3))
xdotool mousemove $((X + at)) $((Y + (top + bottom) / 2))
sleep 0.3
click
sleep 1
frame_shot "after a click on the image in lossless mode"
one_bar "after a click on the image in lossless mode"
[ "$bar_x" -ge $((at - 1)) ] && [ "$bar_x" -le $((at + 1)) ] ||
	fail "in lossless mode a click at column $at put the play bar at column $bar_x"
xdotool mousemove $((X + W / 2)) $((Y + H - 40))
press space
sleep 1
moving_bar "playing in lossless mode from the click"
[ "$bar_x" -gt "$at" ] || fail "in lossless mode the play bar went from the click's column $at back to $bar_x"
quit
echo "PASS: one play bar moving while playing, under and after a menu and after two resizes, still when paused at column $paused_x; the New window drawn over it and erased; a click in lossless mode moves it"
