#!/usr/bin/env bash
# quick_clicks.sh: clicks as xdotool's "click" sends them, a press and its
# release back to back, on a program whose frames are slower than the clicks.
# The program is stopped (SIGSTOP) while the pointer moves and clicks and
# then let go on, so that every event waits for one frame, as on a machine
# too busy to draw. Such a click on the New window's Create button makes the
# document; a title and an entry of the in-window menu bar clicked so make a
# new layer; a menu opened and closed with Escape opens again on a click of
# its title and its entry acts; a click outside an open menu closes it.
# The places come from the program (MIRAVOLANTEX_PRINT_MENU_GEOMETRY and
# MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY), not from pixels.
#
#	tests/app/e2e/quick_clicks.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own. The screenshot is left as e2e_quick.png in
# the working folder when a check fails.
e2e_shot=e2e_quick.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_MENU_GEOMETRY=1 MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1

start main
out=$tmp/main/out.txt

# The xdotool commands given, with the program stopped meanwhile: all their
# events reach it between two of its frames
in_one_frame()	# xdotool commands...
{
	kill -STOP "$pid"
	xdotool "$@"
	sleep 0.3	# the X server has queued them all
	kill -CONT "$pid"
}
# Screen places of a title's middle and an entry's middle
title_at()	# title -> "x y"
{
	local x0 x1
	read -r x0 x1 <<< "$(title_of "$1")"
	[ -n "$x0" ] || fail "no printed place for the menu $1"
	echo "$((X + (x0 + x1) / 2)) $((Y + bar / 2))"
}
entry_at()	# label -> "x y"
{
	local ex ey ew eh
	read -r ex ey ew eh <<< "$(entry_of "$1")"
	[ -n "$ex" ] || fail "no printed place for the entry $1"
	echo "$((X + ex + ew / 2)) $((Y + ey + eh / 2))"
}
# The drop-down holding label is drawn (its box's grey at the right end of
# label's row), or not; label is not the entry under the pointer, whose row
# is highlighted whether open or not
drop_down_pixel()	# label
{
	local ex ey ew eh
	read -r ex ey ew eh <<< "$(entry_of "$1")"
	echo "$((ex + ew - 3)) $((ey + 1))"
}
wait_open()	# label what
{
	local px py
	read -r px py <<< "$(drop_down_pixel "$1")"
	wait_pixel "$px" "$py" "248,248,248" "$2"
}
wait_closed()	# label what
{
	local px py
	read -r px py <<< "$(drop_down_pixel "$1")"
	for _ in $(seq 1 60); do
		geometry
		shot && [ "$(screen_pixel "$px" "$py")" != "248,248,248" ] && return 0
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for $2"
		sleep 0.3
	done
	fail "never $2: the drop-down still drawn at ($px, $py)"
}
menu_geometry
geometry
# a place over the panel that nothing takes a click on: between the Open
# button and the title
away_x=$((X + W / 4)) away_y=$((Y + bar + 25))

#==== The New window's Create button, clicked in one frame ====
xdotool mousemove "$away_x" "$away_y"
for _ in $(seq 1 20); do
	xdotool keydown ctrl+n
	sleep 0.3
	xdotool keyup ctrl+n
	grep -q '^Dialog "Create New Project" ' "$out" && break
	sleep 1
done
read -r cx cy cw ch <<< "$(dialog_box "Create New Project" 50)"
geometry
in_one_frame mousemove $((X + cx + cw / 2)) $((Y + cy + ch / 2)) click 1
wait_history '^New layer "Layer 0"$' "the document Create makes"

#==== Layers -> New Layer: the title and the entry clicked in one frame ====
read -r tx ty <<< "$(title_at "Layers")"
read -r nx ny <<< "$(entry_at "New Layer")"
in_one_frame mousemove "$tx" "$ty" click 1 mousemove "$nx" "$ny" click 1
for _ in $(seq 1 60); do
	[ "$(grep -c '^New layer' "$hist")" -ge 2 ] && break
	sleep 0.5
done
[ "$(grep -c '^New layer' "$hist")" = 2 ] || fail "New Layer clicked in one frame made $(($(grep -c '^New layer' "$hist") - 1)) layers, not 1"
wait_closed "Duplicate Layer" "the Layers menu closed once New Layer was chosen"

#==== Help, Escape, Help again -> About... ====
read -r hx hy <<< "$(title_at "Help")"
read -r ax ay <<< "$(entry_at "About...")"
in_one_frame mousemove "$hx" "$hy" click 1
wait_open "Open Manual..." "the Help menu open"
xdotool mousemove "$ax" "$ay"
sleep 0.3
xdotool windowfocus --sync "$wid" 2> /dev/null || true
press Escape
wait_closed "Open Manual..." "the Help menu closed by Escape"
grep -q '^Dialog "About" ' "$out" && fail "the About window opened before it was chosen"
in_one_frame mousemove "$hx" "$hy" click 1
wait_open "Open Manual..." "the Help menu open again after Escape"
in_one_frame mousemove "$ax" "$ay" click 1
for _ in $(seq 1 60); do
	grep -q '^Dialog "About" ' "$out" && break
	sleep 0.5
done
grep -q '^Dialog "About" ' "$out" || fail "About... chosen after Escape opened no About window"
wait_closed "Open Manual..." "the Help menu closed once About... was chosen"

#==== A click outside an open menu closes it ====
read -r ox oy <<< "$(title_at "Operations")"
in_one_frame mousemove "$ox" "$oy" click 1
wait_open "Horizontal Flip" "the Operations menu open"
in_one_frame mousemove "$away_x" "$away_y" click 1
wait_closed "Horizontal Flip" "the Operations menu closed by a click outside it"

#==== Quit ====
quit
echo "PASS: Create, Layers -> New Layer and Help -> About... took clicks made between two frames, Escape closed a menu for good, a click outside closed one"
