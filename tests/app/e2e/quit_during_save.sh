#!/usr/bin/env bash
# quit_during_save.sh: Quit clicked while a long sound is being saved.
# in.wav, a 440 Hz sine of 40 s, is opened on the command line and lossless
# synthesis turned on through the console ("Synthesis lossless"), which makes
# its save take seconds under the sanitizers. "s", WAV, Proceed starts the save
# (the chooser answered out, MIRAVOLANTEX_DIALOG_ANSWER); Quit is clicked at
# once. The window must go on drawing while the file is written: the
# "Sound Saving Progress" window shows the line "The editor quits once the
# file is written" (MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY), and frames go on
# coming: the pointer's readout on the status line follows the pointer. Then the program ends well by
# itself, out.wav is a whole WAV of the sound's length, and history.mva holds
# the "// Save" line a save that ends while the editor runs records.
#
#	tests/app/e2e/quit_during_save.sh BINARY SOURCE_DIR
#
# It starts its own X server (e2e_lib.sh). The screenshot of the window while
# the quit waits is left as e2e_quit_during_save.png in the working folder;
# MIRAVOLANTEX_E2E_KEEP=1 keeps every file the test made.
e2e_tools="sox soxi"
e2e_shot=e2e_quit_during_save.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_IMAGE_SIZE=1 MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1
bar=$(font_bar_height)

input=$tmp/in.wav
sox -n -r 44100 -c 1 -b 16 "$input" synth 40 sine 440 vol 0.5

MIRAVOLANTEX_DIALOG_ANSWER=$tmp/out start save "$input"
wait_image_size 1 "the sound opened on the command line" > /dev/null
wait_loaded "the sound opened on the command line"
wait_history '^Analysis time resolution ' "the analysis"
sleep 2
console_line "Synthesis lossless" "grep -q '^Synthesis lossless\$' \"\$hist\""
press F3
sleep 1
focus_window 60
press s
click_element "Saving Format Selection" 36	# WAV, 32-bit float mono
click_element "Saving Format Selection" 110	# Proceed to Save dialog...
for _ in $(seq 1 60); do
	grep -q '^Dialog "Sound Saving Progress" ' "$tmp/$run/out.txt" && break
	sleep 0.5
done
grep -q '^Dialog "Sound Saving Progress" ' "$tmp/$run/out.txt" || fail "the save's progress window never showed"

# Quit, as the lib's quit clicks it, but without waiting for the end
geometry
bw=$(convert "$gfx/button_med.png" -format '%w' info:)
xdotool mousemove $((X + W - bw - 2 + 27)) $((Y + bar + 2 + 28))
sleep 0.3
click
line='^Dialog "Sound Saving Progress" element 12 label "The editor quits once the file is written"'
for _ in $(seq 1 60); do
	grep -q "$line" "$tmp/$run/out.txt" && break
	kill -0 "$pid" 2> /dev/null || break
	sleep 0.5
done
grep -q "$line" "$tmp/$run/out.txt" || fail "the progress window never said the editor quits once the file is written"
kill -0 "$pid" 2> /dev/null || fail "the program ended before it had shown the save under way"
shot
cp "$tmp/shot.png" e2e_quit_during_save.png	# the window while the quit waits, to look at
# The frames go on: the pointer's readout on the status line follows the
# pointer over the image, beside the progress window. (The progress figure
# itself can stand for seconds on two slow cores, and the dialogs' places
# are printed only when they change.) Ended meanwhile, the save came first.
status_hash()
{
	shot
	convert "$tmp/shot.png" -crop "400x20+$((X + 2))+$((Y + H - 24))" -depth 8 rgb:- | md5sum
}
live=0 seen=""
for i in $(seq 1 10); do
	kill -0 "$pid" 2> /dev/null || { live=1; seen="the save ended first"; break; }
	xdotool mousemove $((X + 200)) $((Y + bar + 200 + (i % 2) * 300))
	sleep 0.5
	a=$(status_hash)
	xdotool mousemove $((X + 200)) $((Y + bar + 200 + (1 - i % 2) * 300))
	sleep 0.5
	b=$(status_hash)
	[ "$a" != "$b" ] && { live=1; seen="the pointer's readout followed the pointer"; break; }
done
[ $live = 1 ] || fail "no frame drawn while the quit waited for the save: the pointer's readout stood still"
ended_well "Quit during the save"

grep -qF "Saved $tmp/out.wav" "$tmp/$run/out.txt" || fail "no \"Saved\" line"
wait_history "^// Save \"$tmp/out.wav\"\$" "the save's line"
seconds=$(soxi -D "$tmp/out.wav" 2> /dev/null)
awk -v s="$seconds" 'BEGIN { exit !(s >= 39.9 && s <= 40.2) }' || fail "out.wav lasts $seconds s, the input 40 s"
echo "PASS: Quit during the save of out.wav ($seconds s): frames went on with the quit's line ($seen), the file written and recorded, then the program ended"
