#!/usr/bin/env bash
# launch_bench.sh: the editor's launch and processor figures on a sound of
# tones (run by hand; nothing in CI runs it):
#
#	bench/launch_bench.sh [--10min] [--runs N] [BINARY]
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
# and the ratio of the two launches is printed. Needs Xvfb, xdotool and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes=3
runs=3
bin="$root/build/miravolantex"
while [ $# -gt 0 ]; do
	case "$1" in
	--10min) minutes=10 ;;
	--runs) runs=$2; shift ;;
	-h|--help) sed -n '2,17p' "$0"; exit 0 ;;
	*) bin=$1 ;;
	esac
	shift
done
exec python3 "$root/bench/launch_bench.py" --minutes "$minutes" --runs "$runs" \
	--open-bench "$(dirname "$(realpath "$bin")")/bench_document_open" "$bin"
