#!/usr/bin/env bash
# Installs what is missing, makes a release build in build/ and starts the
# editor with the given arguments (a file to open, optionally). The window
# opens maximised with the control panel; Quit (the button at the top right,
# or the window's close button) ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
# zenity shows the open and save dialogs; only a run of the editor needs it
if ! command -v zenity >/dev/null 2>&1; then
	sudo=""
	[ "$(id -u)" -ne 0 ] && sudo="sudo"
	echo "Installing: zenity"
	{ $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq zenity; } ||
		echo "zenity could not be installed: the editor will say so when a file dialog is asked for" >&2
fi
# the build's pictures (gfx/) are copied beside the program when it is configured
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target miravolantex
exec build/miravolantex "$@"
