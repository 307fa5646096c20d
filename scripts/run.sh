#!/usr/bin/env bash
# Installs what is missing, makes a release build in build/ and starts the
# editor with the given arguments (a file to open, optionally). The window
# opens maximised with the control panel; Quit (the button at the top right,
# or the window's close button) ends it.
set -euo pipefail
# a file named relative to the caller's folder is opened from there: the
# build runs in the source folder, the editor in the caller's
start_dir="$PWD"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# zenity shows the open and save dialogs; only a run of the editor needs it,
# and the editor says so when a file dialog is asked for without it
scripts/bootstrap.sh --optional zenity
# the build's pictures (gfx/) are copied beside the program when it is configured
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target miravolantex
cd "$start_dir"
exec "$root/build/miravolantex" "$@"
