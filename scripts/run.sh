#!/usr/bin/env bash
# Installs what is missing, makes a release build in build/ and starts the
# editor with the given arguments (a file to open, optionally).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target miravolantex
exec build/miravolantex "$@"
