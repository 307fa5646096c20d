#!/usr/bin/env bash
# dialogs.sh: the editor's dialog windows end to end, as a person uses them.
# The console: a 2 s WAV of a 440 Hz sine is opened from the command line; F3
# opens the console, "Dimensions 10 sec x 100 %" is typed and run with
# Return; the image must then be as wide as 10 s at the document's time
# resolution, the line recorded in history.mva, and the spectrogram drawn on
# the left fifth of the wider image only. New: F3 closes the console, Ctrl+N
# opens the "Create New Project" window, and its Create button, clicked
# where the program prints it (MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY), asks
# "Save before closing" (answered No through MIRAVOLANTEX_DIALOG_ANSWER) and
# makes an empty (dark) document whose height is the default one, the
# frequency range times the pitch resolution of the preferences plus one;
# in a fresh run with no document it does the same without the question.
# The sizes are those the program prints as they change
# (MIRAVOLANTEX_PRINT_IMAGE_SIZE) and at quit (MIRAVOLANTEX_PRINT_COMPOSITE_HASH).
#
#	tests/app/e2e/dialogs.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own per run. The screenshot is left as
# e2e_dialogs.png in the working folder when a check fails;
# MIRAVOLANTEX_E2E_KEEP=1 keeps every file the test made.
e2e_tools="sox"
e2e_shot=e2e_dialogs.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_IMAGE_SIZE=1 MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1 MIRAVOLANTEX_PRINT_COMPOSITE_HASH=1
bar=$(font_bar_height)

# The brightest pixel of the image area's column at num/den of its width
# (columns 120 .. W - 61), on the last screenshot; image_frame gives the rows
brightest_at()	# num den
{
	column $((120 + (W - 180) * $1 / $2)) "$top" $((bottom - 1)) | sort -k2,2n | tail -n 1 | awk '{ print $2 }'
}
# Waits until the image area shows a bright pixel at num/den of its width
# and, with a second fraction, no more than a third of that brightness there
wait_bright()	# num den what [num2 den2]
{
	local b=0 d=0
	for _ in $(seq 1 120); do
		image_frame_shot "while waiting for $3" || continue
		b=$(brightest_at "$1" "$2")
		[ "${b:-0}" -gt 300 ] || continue
		[ -z "${4:-}" ] && return 0
		d=$(brightest_at "$4" "$5")
		[ "${d:-999}" -lt $((b / 3)) ] && return 0
	done
	fail "never $3: the image area's brightest at $1/$2 of its width is ${b:-?}${4:+, at $4/$5 ${d:-?}}"
}

# Ctrl+N, again until the New window is drawn, then its Create button,
# clicked where the window prints it; waits for the new document's lines
new_create()
{
	geometry
	xdotool mousemove $((X + W / 2)) $((Y + H - 40))
	for _ in $(seq 1 20); do
		xdotool keydown ctrl+n
		sleep 0.3
		xdotool keyup ctrl+n
		grep -q '^Dialog "Create New Project" ' "$tmp/$run/out.txt" && break
		sleep 1
	done
	local cx cy cw ch
	read -r cx cy cw ch <<< "$(dialog_box "Create New Project" 50)"
	geometry
	xdotool mousemove $((X + cx + cw / 2)) $((Y + cy + ch / 2))
	sleep 0.5
	click
	wait_history '^New layer "Layer 0"$' "the new document's layer"
	grep -q '^Clear image$' "$hist" || fail "Create recorded no \"Clear image\" line"
}
# The height of the image the last "Dimensions ... sec x H px" line of the history asks
dimensions_height()
{
	sed -n 's/^Dimensions [0-9.e+-]* sec x \([0-9]*\) px$/\1/p' "$hist" | tail -n 1
}
# Empty: once the window has closed, no pixel of the image area brighter
# than the darkest greys at a fifth, half and four fifths of its width
wait_empty()	# what
{
	local brightest=""
	top=""
	for _ in $(seq 1 60); do
		image_frame_shot "while waiting for the document after $1" || continue
		brightest=$(for f in "1 5" "1 2" "4 5"; do
			column $((120 + (W - 180) * ${f% *} / ${f#* })) "$top" $((bottom - 1))
		done | sort -k2,2n | tail -n 1 | awk '{ print $2 }')
		[ "${brightest:-999}" -lt 60 ] && return 0
	done
	[ -n "$top" ] || fail "no image area after $1"
	fail "the document after $1 is not empty: brightness $brightest in the image area"
}
# The default height: the frequency range of the preferences times their
# pitch resolution, and one; the preferences are read from a run's config.txt
check_default_height()	# name height
{
	local config=$tmp/$1/home/.local/share/Miravolantex/config.txt fmin fmax bpo
	read -r fmin fmax <<< "$(sed -n 's/^[[:space:]]*Frequency range: \([0-9.e+-]*\) - \([0-9.e+-]*\) Hz.*/\1 \2/p' "$config" | head -n 1)"
	bpo=$(sed -n 's/^[[:space:]]*Pitch resolution: \([0-9.e+-]*\).*/\1/p' "$config" | head -n 1)
	[ -n "$fmin" ] && [ -n "$bpo" ] || fail "config.txt has no frequency range or pitch resolution"
	awk -v h="$2" -v a="$fmin" -v b="$fmax" -v r="$bpo" 'BEGIN { d = h - (log(b / a) / log(2) * r + 1); exit !(d <= 0.5 && d >= -0.5) }' ||
		fail "the new image is $2 pixels high, not the default for $fmin - $fmax Hz at $bpo pixels/octave"
}

tone=$tmp/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 2 sine 440 vol 0.5

#==== The console: Dimensions 10 sec x 100 % ====
# a question asked (Save before closing?) is answered No
MIRAVOLANTEX_DIALOG_ANSWER=no start console "$tone"
read -r w1 h1 <<< "$(wait_image_size 1 "the opened file")"
wait_loaded "the opened file"
pps=$(sed -n 's/^Analysis time resolution \([0-9.e+-]*\) px\/s$/\1/p' "$hist" | tail -n 1)
# the spectrogram shows across the image
wait_bright 1 2 "the spectrogram across the image"

geometry
xdotool windowfocus --sync "$wid" 2> /dev/null || true
xdotool mousemove $((X + W / 2)) $((Y + H - 40))
press F3
dialog_box "Console" 10 > /dev/null
sleep 0.5
xdotool type --delay 60 "Dimensions 10 sec x 100 %"
# Return, again while the line is not run: typed text comes in faster than
# frames under the sanitizers, and a Return read in the frame of a shifted
# character's release is taken for Shift+Return. Once run, the line is
# cleared, and Return on an empty line runs nothing.
for _ in $(seq 1 5); do
	sleep 1
	press Return
	grep -q '^Dimensions 10 sec x 100 %$' "$hist" && break
done
wait_history '^Dimensions 10 sec x 100 %$' "the console's line"
read -r w2 h2 <<< "$(wait_image_size 2 "the console's Dimensions line (the image was $w1 x $h1)")"
# a width in seconds is 10 s of pixels and one more, the height as it was (100 %)
awk -v w="$w2" -v p="$pps" 'BEGIN { d = w - (10 * p + 1); exit !(d <= 1 && d >= -1) }' ||
	fail "the image is $w2 pixels wide after Dimensions 10 sec, not 10 s at $pps px/s (it was $w1 wide)"
[ "$w2" != "$w1" ] || fail "the image width stayed $w1"
[ "$h2" = "$h1" ] || fail "the image height went from $h1 to $h2 with a height of 100 %"
# the view shows the whole wider image: the 2 s of sound on its left fifth only
# (at a tenth and nine tenths of the width, left and right of the console's window)
wait_bright 1 10 "the spectrogram on the left fifth of the wider image and dark right of it" 9 10

#==== New -> Create over that document ====
# F3 closes the console, and the keys are the panel's again: Ctrl+N opens New
press F3
new_create
grep -q '^Save before closing: .*(answered .no.)$' "$tmp/console/err.txt" ||
	fail "Create over a document did not ask \"Save before closing\""
read -r cw3 ch3 <<< "$(wait_image_size 3 "the new document over the sound")"
[ "$ch3" = "$(dimensions_height)" ] || fail "the new image is $ch3 pixels high, the line says $(dimensions_height)"
wait_empty "Create over the sound"
quit
[ "$(quit_size console)" = "$cw3 x $ch3" ] || fail "the program ended with an image of $(quit_size console), not $cw3 x $ch3"
check_default_height console "$ch3"

#==== New -> Create with no document ====
start new
sleep 1	# the first frames
new_create
read -r nw nh <<< "$(wait_image_size 1 "the new document")"
[ "$nh" = "$(dimensions_height)" ] || fail "the new image is $nh pixels high, the line says $(dimensions_height)"
wait_empty "Create"
quit
[ "$(quit_size new)" = "$nw x $nh" ] || fail "the program ended with an image of $(quit_size new), not $nw x $nh"
! grep -q '^Save before closing' "$tmp/new/err.txt" || fail "Create with no document asked \"Save before closing\""
check_default_height new "$nh"

echo "PASS: the console's Dimensions widened the image from $w1 to $w2, New -> Create made an empty $cw3 x $ch3 document over it (asking to save) and $nw x $nh with none"
