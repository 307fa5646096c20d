#!/usr/bin/env bash
# idle_cpu.sh: how much processor time the editor takes while a person only
# looks at it. A stereo tone made with sox is opened on the command line under
# an X server of the script's own, with the sound going to SDL's "disk" driver;
# once the analysis and the synthesis have settled, the process's user and
# system time (/proc/PID/stat, all its threads) is read over SECONDS seconds
# in three states: idle with the document open, playing, and paused after
# playing. Each figure is the share of one core; with -v the threads that took
# the most are listed after each.
#
#	bench/idle_cpu.sh [-v] BINARY [SECONDS [TONE_SECONDS]]	# e.g. build-rel/miravolantex 10 30
#
# Needs xvfb-run, xdotool and sox. Not a test: the figures depend on the
# machine and on what else runs on it; compare runs made one after the other.
set -euo pipefail

args=("$@")	# for the run under the X server, -v included
verbose=0
if [ "${1:-}" = "-v" ]; then
	verbose=1
	shift
fi
if [ $# -lt 1 ]; then
	echo "usage: $0 [-v] BINARY [SECONDS [TONE_SECONDS]]" >&2
	exit 2
fi
bin=$(realpath "$1")
span=${2:-10}
tone_s=${3:-30}
for tool in xvfb-run xdotool sox; do
	command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
if [ -z "${IDLE_CPU_INNER:-}" ]; then
	IDLE_CPU_INNER=1 exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "${args[@]}"
fi

tmp=$(mktemp -d /tmp/miravolantex_idle_XXXXXX)
pid=""
cleanup()
{
	if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then
		kill "$pid" 2> /dev/null || true
		sleep 0.5
		kill -9 "$pid" 2> /dev/null || true
	fi
	rm -rf "$tmp"
}
trap cleanup EXIT

tick=$(getconf CLK_TCK)
# utime + stime of a /proc stat line, whose second field may hold spaces
ticks_of()	# stat file
{
	sed 's/^.*) //' "$1" 2> /dev/null | awk '{ print $12 + $13 }'
}
process_ticks() { ticks_of "/proc/$pid/stat"; }
# "ticks tid name" for each thread
thread_ticks()
{
	for t in /proc/"$pid"/task/*; do
		printf '%s %s %s\n' "$(ticks_of "$t/stat")" "${t##*/}" "$(cat "$t/comm" 2> /dev/null)"
	done
}
# The share of one core the process took over s seconds, as a percentage
measure()	# label seconds
{
	local before after
	[ $verbose = 1 ] && thread_ticks | sort -k2,2 > "$tmp/threads0"
	before=$(process_ticks)
	sleep "$2"
	after=$(process_ticks)
	awk -v a="$before" -v b="$after" -v t="$tick" -v s="$2" -v l="$1" 'BEGIN { printf "%-22s %6.2f%% of a core\n", l, 100 * (b - a) / t / s }'
	if [ $verbose = 1 ]; then
		thread_ticks | sort -k2,2 > "$tmp/threads1"
		join -1 2 -2 2 "$tmp/threads0" "$tmp/threads1" | awk -v t="$tick" -v s="$2" \
			'{ d = $4 - $2; if (d > 0) printf "    thread %-8s %-16s %6.2f%%\n", $1, $3, 100 * d / t / s }' | sort -k3,3nr | head -n 8
	fi
}
# Waits until the process takes less than a tenth of a core over a second, 120 s at most
settle()
{
	local a b
	for _ in $(seq 1 120); do
		a=$(process_ticks)
		sleep 1
		b=$(process_ticks)
		[ $((b - a)) -le $((tick / 10)) ] && return 0
	done
	echo "the process never settled (still busy after 120 s)" >&2
}

tone=$tmp/tone.wav
sox -n -r 44100 -c 2 -b 16 "$tone" synth "$tone_s" sine 440 sine 660 vol 0.5
mkdir -p "$tmp/home"
HOME=$tmp/home SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/audio.raw "$bin" "$tone" > "$tmp/out.txt" 2> "$tmp/err.txt" &
pid=$!
# a window found in the program's first moments may be replaced: looked for until one stays
wid=""
for _ in $(seq 1 60); do
	wid=$(xdotool search --name '^Miravolantex' 2> /dev/null | head -n 1) || true
	[ -n "$wid" ] && xdotool getwindowgeometry "$wid" > /dev/null 2>&1 && break
	wid=""
	sleep 1
done
[ -n "$wid" ] || { echo "no window within 60 s" >&2; exit 1; }
sleep 3
settle

measure "idle, document open" "$span"
# keys go to the focused window: without a window manager, focus it by hand
xdotool windowfocus "$wid" 2> /dev/null || true
xdotool mousemove --window "$wid" 700 400
xdotool key space
sleep 1
measure "playing" "$span"
xdotool key space
sleep 2
measure "paused after playing" "$span"
kill -0 "$pid" 2> /dev/null || { echo "the program ended early; its errors:" >&2; tail -n 20 "$tmp/err.txt" >&2; exit 1; }
