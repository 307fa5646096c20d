#!/usr/bin/env bash
# launch_bench.sh: the editor's launch and processor figures on a sound of
# tones (run by hand; nothing in CI runs it):
#
#	bench/launch_bench.sh [--10min | --minutes N] [--runs N] [--baseline OLD] [--no-cpu] [--no-peers] [--wav FILE] [BINARY]
#
# BINARY is the editor to time, by default the release build's build/miravolantex
# (scripts/run.sh makes it). It writes a 3-minute stereo WAV of tones (10 with
# --10min) in a temporary folder, starts the editor on it under an Xvfb of its
# own (1920x1080) with a fresh HOME and SDL_AUDIODRIVER=disk, and prints the
# medians of the launches to the window and to the spectrogram, the headless
# Open of the same file (bench_document_open beside BINARY, built when Google
# Benchmark is installed) and the ratio of the two, and the processor the
# editor takes idle, playing and paused (space toggles playback). With spek
# installed, spek opens the same file in runs alternating with the editor's
# and the ratio of the two launches is printed; the same for Audacity when it
# is installed (apt-get install -y audacity), shown in its spectrogram view
# (--no-peers leaves both out). Beside each launch it prints
# the editor's VmHWM and VmRSS once the spectrogram stands still and the cold
# headless Open of the same file in a fresh process (bench_open_memory beside
# BINARY: its time and VmHWM). --baseline OLD launches a second build in runs
# alternating with BINARY's (before/after in one run); --wav FILE keeps the
# tones in FILE for the next run. Needs Xvfb, xdotool and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes=3
runs=3
bin="$root/build/miravolantex"
extra=()
while [ $# -gt 0 ]; do
	case "$1" in
	--10min) minutes=10 ;;
	--minutes) minutes=$2; shift ;;
	--runs) runs=$2; shift ;;
	--baseline|--wav) extra+=("$1" "$2"); shift ;;
	--no-cpu|--no-peers|--smaps|--keep) extra+=("$1") ;;
	-h|--help) sed -n '2,23p' "$0"; exit 0 ;;
	*) bin=$1 ;;
	esac
	shift
done
exec python3 "$root/bench/launch_bench.py" --minutes "$minutes" --runs "$runs" "${extra[@]}" \
	--open-bench "$(dirname "$(realpath "$bin")")/bench_document_open" "$bin"
