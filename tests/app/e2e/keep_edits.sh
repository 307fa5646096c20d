#!/usr/bin/env bash
# keep_edits.sh: a Cancel keeps the edited document, end to end. A 2 s WAV of
# a 440 Hz sine is opened from the command line and flipped from the console
# ("Operation vertical flip"). Then "r" (Reload) asks "Save before closing",
# answered Yes (MIRAVOLANTEX_DIALOG_ANSWER), and the "Saving Format
# Selection" window opens: Esc leaves it open, its Cancel closes it (it
# goes from the screen), and nothing is reopened; "r" again
# asks again (so the wait for that save is over) and the window's Cancel,
# clicked where the program prints it (MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY),
# reopens nothing either; the console's `Open "tone.wav"` asks as well, and
# its Cancel keeps the document too. Each time the file must not be opened
# again ("Opening file" printed once) and history.mva must still hold the flip.
#
#	tests/app/e2e/keep_edits.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own. The screenshot is left as e2e_keep_edits.png
# in the working folder when a check fails; MIRAVOLANTEX_E2E_KEEP=1 keeps
# every file the test made.
e2e_tools="sox"
e2e_shot=e2e_keep_edits.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1
bar=$(font_bar_height)

asked()
{
	grep -c '^Save before closing: .*(answered .yes.)$' "$tmp/$run/err.txt" || true
}
wait_asked()	# count what
{
	for _ in $(seq 1 40); do
		[ "$(asked)" -ge "$1" ] && return 0
		sleep 0.5
	done
	fail "$2 did not ask \"Save before closing\" (asked $(asked) times, not $1)"
}
# Nothing was opened again, and the flip is still the history's
kept()	# what
{
	sleep 1.5
	local opened
	opened=$(grep -c '^Opening file : ' "$tmp/$run/out.txt" || true)
	[ "$opened" = 1 ] || fail "after $1 the file was opened $opened times, not once: the edit was replaced"
	grep -q '^Operation vertical flip$' "$hist" || fail "after $1 history.mva no longer holds the flip"
	[ "$(grep -c '^Open "' "$hist")" = 1 ] || fail "after $1 history.mva has another Open line"
}
# Waits for the save-format window, leaves its picture in $tmp/NAME.png
save_window()	# name
{
	dialog_box "Saving Format Selection" 111 > /dev/null
	sleep 0.5
	shot
	cp "$tmp/shot.png" "$tmp/$1.png"
}

tone=$tmp/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 2 sine 440 vol 0.5

MIRAVOLANTEX_DIALOG_ANSWER=yes start keep "$tone"
flip_opened

#==== r, Yes, then Esc and Cancel in the save window ====
focus_window
press r
wait_asked 1 "Reload over the flipped document"
save_window reload_esc
# a pixel of its title bar: the middle of the bar lies 1.125 layout units
# above the top of "Select output format:" (element 10, 7/12 of a unit high)
read -r tx ty tw th <<< "$(dialog_box "Saving Format Selection" 10)"
ty=$(awk -v y="$ty" -v h="$th" 'BEGIN { printf "%d", y - 1.125 * h * 12 / 7 }')
title=$(screen_pixel $((tx + tw / 2)) "$ty")
# Esc takes the Cursor tool and closes no window
press Escape
sleep 1.5
shot
[ "$(screen_pixel $((tx + tw / 2)) "$ty")" = "$title" ] || fail "Esc closed the save window (its title's $title at ($((tx + tw / 2)), $ty) is gone)"
kept "Esc in the save window"
click_element "Saving Format Selection" 111
# the window goes from the screen: that pixel is the document's again
for i in $(seq 1 20); do
	sleep 0.5
	shot
	[ "$(screen_pixel $((tx + tw / 2)) "$ty")" != "$title" ] && break
	[ "$i" = 20 ] && fail "Cancel left the save window on the screen (its title's $title at ($((tx + tw / 2)), $ty))"
done
kept "Cancel after an Esc in the save window"

#==== r again (the wait is over), Yes, then Cancel ====
focus_window
press r
wait_asked 2 "Reload after the first Cancel"
click_element "Saving Format Selection" 111
kept "Cancel in the save window"

#==== the console's Open over the edit, Yes, then Cancel ====
console_line "Open \"$tone\"" "[ \"\$(asked)\" -ge 3 ]"
save_window console_open
click_element "Saving Format Selection" 111
kept "the console's Open, then Cancel"
press F3
quit
echo "PASS: Esc and Cancel in the save window after Reload and the console's Open kept the edited document and its history"
