#!/usr/bin/env bash
# Installs the Debian packages that building and testing Miravolantex need,
# only those that are missing. Nothing else is changed on the machine.
#	scripts/bootstrap.sh			# what the build and the tests need
#	scripts/bootstrap.sh --fuzz		# and clang with its fuzzer runtime (scripts/fuzz.sh asks for it)
#	scripts/bootstrap.sh --optional zenity	# and packages to do without when they can't be had
# One line says what is installed; the package manager's output is shown only
# when the install fails, which ends the script with status 1 (a failed
# optional package is only told).
set -euo pipefail

fuzz=0
if [ "${1:-}" = "--fuzz" ]; then
	fuzz=1
	shift
fi
optional=()
if [ "${1:-}" = "--optional" ]; then
	shift
	optional=("$@")
fi

packages=(
	cmake g++ ninja-build pkg-config
	libgtest-dev libbenchmark-dev
	libxxhash-dev libsdl2-dev zlib1g-dev
	libfftw3-dev
	libmpg123-dev libflac-dev libstb-dev
	libglew-dev libgl-dev
	libjpeg62-turbo-dev	# JPEG decoding (stb_image keeps the other formats)
	fonts-dejavu-core	# the typeface the bitmap-font sheets are rendered from
	xvfb xauth xdotool imagemagick sox python3	# the editor's end-to-end tests
	libtiff-tools	# tiffcp, to check that libtiff reads the TIFF files we write
	unicode-data	# UnicodeData.txt, for the check of the generated Unicode table
	ocl-icd-opencl-dev opencl-headers pocl-opencl-icd libclfft-dev clinfo	# OpenCL draw queue and FFTs; PoCL is a CPU device
)
# the fuzz targets' compiler: clang, and the libFuzzer and sanitizer runtimes it links
fuzz_packages=(clang libclang-rt-dev)
[ "$fuzz" = 1 ] && packages+=("${fuzz_packages[@]}")

# the packages of the list given that aren't installed, one a line
missing_of() {
	local p
	for p in "$@"; do
		if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
			echo "$p"
		fi
	done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of ${optional[@]+"${optional[@]}"})
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
log=$(mktemp "${TMPDIR:-/tmp}/miravolantex-install.XXXXXX")
trap 'rm -f "$log"' EXIT
# apt-get's output goes to the log, kept for a failure
apt_install() {
	{ $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"; } > "$log" 2>&1
}
all=(${missing[@]+"${missing[@]}"} ${missing_optional[@]+"${missing_optional[@]}"})
echo "Installing ${all[*]} (Debian packages, a few minutes on a first run)"
apt_install "${all[@]}" && exit 0
# without the optional ones, which may be what failed
if [ ${#missing_optional[@]} -gt 0 ] && { [ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"; }; then
	echo "Not installed: ${missing_optional[*]}; the program does without them" >&2
	exit 0
fi
cat "$log" >&2
echo "The packages could not be installed: the package manager's output is above" >&2
exit 1
