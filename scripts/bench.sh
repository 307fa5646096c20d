#!/usr/bin/env bash
# Release build, then every benchmark of bench/ in turn (arguments go to
# each). bench_live_sound_late is left to be run by hand: it plays for ten
# minutes beside eight busy processes by default.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
for b in build/bench_*; do
	[ -x "$b" ] || continue
	case $b in */bench_live_sound_late) continue ;; esac
	echo "== $b"
	"$b" "$@"
done
