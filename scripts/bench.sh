#!/usr/bin/env bash
# Release build, then every benchmark of bench/ in turn.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
for b in build/bench_*; do
	[ -x "$b" ] || continue
	echo "== $b"
	"$b" "$@"
done
