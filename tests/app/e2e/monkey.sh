#!/usr/bin/env bash
# monkey.sh: the editor under a seeded random stream of input. A 2 s sweep
# made with sox is opened on the command line; once its spectrogram shows,
# monkey_drive.py clicks, drags and turns the wheel over the in-window menus,
# the panel's knobs and buttons, the tools, the image and the dialogs, presses
# keys and types random lines into the console (F3), for SECONDS seconds, and
# checks every ten seconds that the window still answers the pointer within
# 60 s (opening a sound analyses it within a frame, which takes seconds under
# the sanitizers). Then, with no input, once the window answers, history.mva
# must stop growing; the program must quit (through the Quit button or the
# window's close request, as the seed picks; the close request when a dialog
# covers the button) with status 0 and no sanitizer report; and the history
# replayed in a fresh run must give the composite the driven run ended with
# (MIRAVOLANTEX_PRINT_COMPOSITE_HASH); when it doesn't, the per-line hashes of
# both runs (MIRAVOLANTEX_PRINT_LINE_HASHES) name the first group of lines
# whose replay differs. Whenever the document's composite goes all black (or
# there is no document), the sweep is opened again from the console, so that
# the check compares pictures with content. Every file or yes/no dialog is answered
# "cancel"/"No" (MIRAVOLANTEX_DIALOG_ANSWER), and files and web addresses are
# "opened" with true (MIRAVOLANTEX_OPEN_COMMAND), so nothing waits for a person.
#
#	tests/app/e2e/monkey.sh BINARY SOURCE_DIR [SEED [SECONDS]]
#
# SEED is any whole number (by default one from the clock) and SECONDS the
# time of the random input (60 by default). A failing run says its seed and
# the command that runs it again, and shows the last actions taken. It starts
# its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh); the last
# screenshot is left as e2e_monkey.png in the working folder when a check
# fails; MIRAVOLANTEX_E2E_KEEP=1 keeps every file, the actions in actions.txt.
e2e_tools="sox python3"
e2e_shot=e2e_monkey.png
. "$(dirname "$0")/e2e_lib.sh"
seed=${3:-$(( $(date +%s%N | cut -c 8-16) % 1000000 ))}
seconds=${4:-60}
[[ "$seed" =~ ^[0-9]+$ ]] && [[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 BINARY SOURCE_DIR [SEED [SECONDS]]" >&2; exit 2; }
drive=$src/tests/app/e2e/monkey_drive.py
actions=$tmp/actions.txt
export MIRAVOLANTEX_PRINT_MENU_GEOMETRY=1 MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1 MIRAVOLANTEX_PRINT_COMPOSITE_HASH=1
export MIRAVOLANTEX_PRINT_LINE_HASHES=1
export MIRAVOLANTEX_OPEN_COMMAND=true
echo "monkey seed $seed, $seconds s of input"

# Whatever fails, the seed to run it again and what was done last
monkey_exit()
{
	local rc=$?
	if [ $rc != 0 ]; then
		if [ -f "$actions" ]; then
			echo "--- the last actions (of $(wc -l < "$actions"))" >&2
			tail -n 25 "$actions" >&2
		fi
		for r in first replay; do
			[ -n "$(sanitizer_report "$r" 1)" ] && { echo "--- sanitizer report ($r)" >&2; sanitizer_report "$r" 80 >&2; }
		done
		echo "FAIL with monkey seed $seed: run again with $0 BINARY SOURCE_DIR $seed $seconds" >&2
	fi
	e2e_cleanup
}
trap monkey_exit EXIT

# The size of history.mva in bytes (0 while there is none)
history_size()
{
	stat -c %s "$hist" 2> /dev/null || echo 0
}
# The threads' stacks of a program that stopped answering or quitting, when
# gdb is there to read them
stacks()
{
	command -v gdb > /dev/null || return 0
	echo "--- the threads' stacks" >&2
	timeout 60 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt 20" 2> /dev/null |
		grep -E '^Thread|^#' >&2 || true
}
# The window answers the pointer within limit seconds
answers()	# when limit
{
	geometry
	python3 "$drive" probe --pid "$pid" --wid "$wid" --out "$tmp/$run/out.txt" --log "$actions" --limit "$2" ||
		{ stacks; fail "the window stopped answering $1: no frame for $2 s"; }
}

sox -n -r 44100 -c 1 -b 16 "$tmp/sweep.wav" synth 2 sine 110-3520 vol 0.5

#==== The document: the sweep's spectrogram ====
MIRAVOLANTEX_DIALOG_ANSWER= start first "$tmp/sweep.wav"
wait_loaded "the sweep"	# its progress window takes every click
bright=0
for _ in $(seq 1 120); do
	image_frame_shot "before showing the spectrogram" || continue
	bright=$(column $((W / 2)) "$top" $((bottom - 1)) | sort -k2,2n | tail -n 1 | awk '{ print $2 }')
	[ "${bright:-0}" -gt 300 ] && break
done
[ "${bright:-0}" -gt 300 ] || fail "no spectrogram in the image area within 60 s (brightest ${bright:-?})"
grep -q '^Menu bar height ' "$tmp/first/out.txt" || fail "the program printed no menu geometry"
bar=$(sed -n 's/^Menu bar height \([0-9]*\)$/\1/p' "$tmp/first/out.txt" | head -n 1)

#==== The random input ====
count=$(python3 "$drive" drive --seed "$seed" --seconds "$seconds" --pid "$pid" --wid "$wid" \
	--out "$tmp/first/out.txt" --log "$actions" --reopen "$tmp/sweep.wav") || { stacks; fail "the random input stopped: $(tail -n 1 "$actions")"; }
# nothing held past the input
for b in 1 2 3; do xdotool mouseup "$b" 2> /dev/null || true; done
for k in shift ctrl f h b l End Left Right; do xdotool keyup "$k" 2> /dev/null || true; done

#==== No input: the history stays as it is ====
# once the window answers, the input sent is taken in; a command still at
# work may record its line in the next seconds, and one that records lines
# on its own keeps doing so in the seconds after
answers "after the random input" 60
sleep 2
grew=""
for _ in 1 2; do
	before=$(history_size)
	sleep 3
	after=$(history_size)
	[ "$after" = "$before" ] && { grew=""; break; }
	grew="from $before to $after bytes"
done
[ -z "$grew" ] || fail "history.mva grows with no input: $grew in 3 s, twice over (its last lines: $(tail -n 3 "$hist" | tr '\n' '|'))"

#==== Quit ====
# no menu open over the panel: Escape, and a click on the panel's background
geometry
xdotool key Escape
xdotool mousemove $((X + 60)) $((Y + H - 40))
sleep 0.3
click
sleep 0.5
shot && cp "$tmp/shot.png" "$tmp/before_quit.png"
if [ $((seed % 3)) = 0 ]; then
	how="the window's close request"
	python3 "$drive" close --wid "$wid" || fail "the close request could not be sent"
else
	# the Quit button, unless a dialog moved over it: the close request then
	how="the Quit button"
	bw=$(convert "$gfx/button_med.png" -format '%w' info:)
	xdotool mousemove $((X + W - bw - 2 + 27)) $((Y + bar + 2 + 28))
	sleep 0.3
	click
	for _ in $(seq 1 20); do
		kill -0 "$pid" 2> /dev/null || break
		sleep 0.5
	done
	if kill -0 "$pid" 2> /dev/null; then
		how="the window's close request (the Quit button did nothing in 10 s)"
		python3 "$drive" close --wid "$wid" || fail "the close request could not be sent"
	fi
fi
for _ in $(seq 1 120); do
	kill -0 "$pid" 2> /dev/null || break
	sleep 0.5
done
kill -0 "$pid" 2> /dev/null && { stacks; fail "still running 60 s after $how"; }
ended_well "$how"
hash1=$(composite_hash first)
[ -n "$hash1" ] || fail "no composite hash printed at quit"

#==== The history replayed ====
cp "$hist" "$tmp/replay.mva"
lines=$(grep -vc '^Time' "$tmp/replay.mva" || true)
MIRAVOLANTEX_DIALOG_ANSWER= start replay "$tmp/replay.mva"
# the replay runs within a frame: once the window answers and the history
# stops growing, the document is the one replayed
sleep 2
answers "while replaying the history" 180
for _ in $(seq 1 60); do
	before=$(history_size)
	sleep 1
	[ "$(history_size)" = "$before" ] && break
done
quit
hash2=$(composite_hash replay)
if [ "$hash1" != "$hash2" ]; then
	python3 "$drive" compare --out "$tmp/first/out.txt" --replay-out "$tmp/replay/out.txt" --history "$tmp/replay.mva" >&2 || true
	fail "the replayed history ($lines lines) gives composite $hash2 ($(quit_size replay)), the driven run ended with $hash1 ($(quit_size first))"
fi
reopened=$(grep -c 'black composite' "$actions" || true)

echo "PASS: monkey seed $seed, $count actions in $seconds s, quit through $how, history still with no input, replay composite $hash2 (the sweep opened again $reopened times)"
