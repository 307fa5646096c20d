#!/usr/bin/env bash
# Installs the Debian packages that building and testing Miravolantex need,
# only those that are missing. Nothing else is changed on the machine.
set -euo pipefail

packages=(
	cmake g++ ninja-build pkg-config
	libgtest-dev libbenchmark-dev
	libxxhash-dev libsdl2-dev zlib1g-dev
	libfftw3-dev
	libmpg123-dev libflac-dev libstb-dev
	libglew-dev libgl-dev
	libjpeg62-turbo-dev	# JPEG decoding (stb_image keeps the other formats)
	fonts-dejavu-core	# the typeface the bitmap-font sheets are rendered from
	xvfb xauth xdotool imagemagick sox	# the editor's end-to-end tests
	libtiff-tools	# tiffcp, to check that libtiff reads the TIFF files we write
	unicode-data	# UnicodeData.txt, for the check of the generated Unicode table
	ocl-icd-opencl-dev opencl-headers pocl-opencl-icd libclfft-dev clinfo	# OpenCL draw queue and FFTs; PoCL is a CPU device
)

missing=()
for p in "${packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
		missing+=("$p")
	fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
