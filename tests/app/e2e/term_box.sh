#!/usr/bin/env bash
# term_box.sh: a TERM while a message box is up. A 2 s WAV of a 440 Hz sine
# is opened from the command line and flipped from the console ("Operation
# vertical flip"); "r" (Reload) then asks "Save before closing" in a real
# message box (no MIRAVOLANTEX_DIALOG_ANSWER), which SDL shows from a process
# of its own, a child of the program. A TERM sent to the program must end the
# box (that process is gone) and the program, with status 0 and no sanitizer
# report, as a TERM with no box does; the file is not opened again and
# history.mva still holds the flip.
#
#	tests/app/e2e/term_box.sh BINARY SOURCE_DIR
#
# It starts its own X server (e2e_lib.sh). The screenshot of the box is left
# as e2e_term_box.png in the working folder; MIRAVOLANTEX_E2E_KEEP=1 keeps
# every file the test made.
e2e_tools="sox"
e2e_shot=e2e_term_box.png
. "$(dirname "$0")/e2e_lib.sh"
bar=$(font_bar_height)

# The processes the program forked that run the program itself: SDL's box
box_processes()
{
	local c
	for c in $(ps -o pid= --ppid "$pid" 2> /dev/null); do
		[ "$(readlink "/proc/$c/exe" 2> /dev/null)" = "$(readlink "/proc/$pid/exe")" ] && echo "$c"
	done
	return 0
}

tone=$tmp/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 2 sine 440 vol 0.5
start box "$tone"
flip_opened
sleep 1
focus_window
box=""
for _ in $(seq 1 5); do
	press r
	for _ in $(seq 1 20); do
		box=$(box_processes)
		[ -n "$box" ] && break 2
		sleep 0.5
	done
done
[ -n "$box" ] || fail "no message box process after r (Reload) over the flipped document"
sleep 1
shot
cp "$tmp/shot.png" e2e_term_box.png
kill -TERM "$pid"
ended_well "the TERM sent while the box was up"
for b in $box; do
	kill -0 "$b" 2> /dev/null && { kill -9 "$b"; fail "the box's process $b is still there after the TERM"; }
done
grep -q '^Operation vertical flip$' "$hist" || fail "history.mva no longer holds the flip"
[ "$(grep -c '^Opening file : ' "$tmp/$run/out.txt" || true)" = 1 ] || fail "the file was opened again: the edit was replaced"
echo "PASS: a TERM ended the \"Save before closing\" box (process $box) and the program, the flip kept in history.mva"
