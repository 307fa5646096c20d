#!/usr/bin/env bash
# save_question.sh: what "Save the current project to file before closing
# it?" and a sound being saved leave of an edited document, end to end.
#
# First run, the question shown for real (no MIRAVOLANTEX_DIALOG_ANSWER):
# a 2 s WAV of a 440 Hz sine is opened from the command line and flipped
# from the console ("Operation vertical flip"); "r" (Reload) asks, and Esc
# on the question's box closes it; "r" asks again, and the box is closed by
# its close box (the WM_DELETE_WINDOW message a window manager sends);
# Ctrl+N, Create asks as well, and Esc closes it. Each time nothing may be
# opened or made again, no save window may open, and history.mva must still
# hold the flip. The history, opened in a fresh run, must give the
# composite the first run ended with: Resume brings the work back.
#
# Second run: the flipped sound is saved as a WAV in lossless synthesis
# (its render takes some seconds under the sanitizers); while its progress
# window shows, Ctrl+N must be refused at once (no New window, the refusal
# on the status line and stderr), and once the save has ended the document
# and its history must be as they were.
#
#	tests/app/e2e/save_question.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own. The screenshot is left as
# e2e_save_question.png in the working folder when a check fails;
# MIRAVOLANTEX_E2E_KEEP=1 keeps every file the test made, screenshots of the
# question's box among them.
e2e_tools="sox python3"
e2e_shot=e2e_save_question.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1 MIRAVOLANTEX_PRINT_COMPOSITE_HASH=1
bar=$(font_bar_height)

# The X window of the question's box (SDL titles it "Save before closing"),
# waited for; its id in box
wait_question()	# what
{
	box=""
	for _ in $(seq 1 60); do
		box=$(python3 "$src/tests/app/e2e/monkey_drive.py" find --name "Save before closing") || box=""
		[ -n "$box" ] && { sleep 1; return 0; }
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for the question after $1"
		sleep 0.5
	done
	fail "$1 did not ask \"Save the current project to file before closing it?\""
}
# Waits for the box to go; the program's window then gets the keyboard back
# (no window manager here gives it back when the box goes)
question_gone()	# what
{
	for _ in $(seq 1 20); do
		if [ "$(python3 "$src/tests/app/e2e/monkey_drive.py" find --name "Save before closing")" != "$box" ]; then
			focus_window
			return 0
		fi
		sleep 0.5
	done
	fail "the question's box stayed after $1"
}
# Sends the box what a window manager's close box sends: WM_DELETE_WINDOW
close_box()	# window
{
	python3 "$src/tests/app/e2e/monkey_drive.py" close --wid "$1" || fail "no close request could be sent to the question's box"
}
esc_box()	# window
{
	xdotool windowfocus --sync "$1" 2> /dev/null || true
	press Escape
}
# Nothing was opened or made again, no save window opened, and the flip is
# still the history's
kept()	# what
{
	sleep 1.5
	local opened
	opened=$(grep -c '^Opening file : ' "$tmp/$run/out.txt" || true)
	[ "$opened" = 1 ] || fail "after $1 the file was opened $opened times, not once: the edit was replaced"
	grep -q '^Creating new image' "$tmp/$run/out.txt" && fail "after $1 a new project was made"
	grep -q '^Operation vertical flip$' "$hist" || fail "after $1 history.mva no longer holds the flip"
	[ "$(grep -c '^Open "' "$hist")" = 1 ] || fail "after $1 history.mva has another Open line"
	grep -q '^Clear image' "$hist" && fail "after $1 history.mva holds a new project"
	return 0
}

tone=$tmp/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 2 sine 440 vol 0.5

#==== the question answered by Esc and by its close box ====
start ask "$tone"
flip_opened

focus_window
press r
wait_question "Reload"
shot
cp "$tmp/shot.png" "$tmp/question.png"
esc_box "$box"
question_gone "Esc"
kept "Esc on the question after Reload"

focus_window
press r
wait_question "Reload again"
close_box "$box"
question_gone "its close box"
kept "the question's close box after Reload"

focus_window
xdotool key ctrl+n
click_element "Create New Project" 50	# Create
wait_question "Create"
esc_box "$box"
question_gone "Esc"
kept "Esc on the question after Create"
grep -q '^Dialog "Saving Format Selection" ' "$tmp/$run/out.txt" && fail "a save window opened after the question's Esc or close box"
# the New window stays for another Create or its Cancel
click_element "Create New Project" 51	# Cancel
quit
hash1=$(composite_hash ask)
[ -n "$hash1" ] || fail "no composite hash printed at quit"

#==== Resume: the history, opened in a fresh run, is the same work ====
cp "$hist" "$tmp/resume.mva"
start resume "$tmp/resume.mva"
wait_history '^Operation vertical flip$' "the replayed flip"
sleep 2
quit
hash2=$(composite_hash resume)
[ "$hash1" = "$hash2" ] || fail "the history replayed gives composite $hash2, the session ended with $hash1"

#==== Ctrl+N while a sound is saved ====
# 60 s: its lossless render lasts a few seconds even without the sanitizers
long=$tmp/long.wav
sox -n -r 44100 -c 1 -b 16 "$long" synth 60 sine 440 vol 0.5
MIRAVOLANTEX_DIALOG_ANSWER=$tmp/out start save "$long"
flip_opened
# lossless synthesis renders the sound from the analysis, which takes longer
console_line "Synthesis lossless" "grep -q '^Synthesis lossless$' \"\$hist\""
press F3
before=$(cat "$hist")
focus_window
press s
click_element "Saving Format Selection" 36	# WAV, 32-bit float mono
click_element "Saving Format Selection" 110	# Proceed to Save dialog...
dialog_box "Sound Saving Progress" 10 > /dev/null
grep -qF "Saved $tmp/out.wav" "$tmp/save/out.txt" && fail "the save ended before Ctrl+N could be pressed during it"
focus_window
xdotool key ctrl+n
for _ in $(seq 1 40); do
	grep -q "^No new project was made: '.*out.wav' is still being saved" "$tmp/save/err.txt" && break
	grep -q '^Dialog "Create New Project" ' "$tmp/save/out.txt" && fail "the New window opened during the save"
	grep -qF "Saved $tmp/out.wav" "$tmp/save/out.txt" && fail "the save ended before Ctrl+N was taken"
	sleep 0.25
done
shot
cp "$tmp/shot.png" "$tmp/refused.png"
grep -q "^No new project was made: '.*out.wav' is still being saved" "$tmp/save/err.txt" ||
	fail "Ctrl+N during the save was not refused"
wait_saved "$tmp/out.wav" 120
sleep 1
grep -q '^Dialog "Create New Project" ' "$tmp/save/out.txt" && fail "the New window opened once the save had ended"
[ "$(grep -vF "// Save \"$tmp/out.wav\"" "$hist" | grep -v '^Time ')" = "$(echo "$before" | grep -v '^Time ')" ] ||
	fail "the history changed beyond the save's comment: $(diff <(echo "$before") "$hist" | head -n 10)"
kept "Ctrl+N during the save"
quit
echo "PASS: Esc and the close box on the question kept the flipped document and its history ($hash2), and Ctrl+N was refused during the save"
