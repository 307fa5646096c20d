#!/usr/bin/env bash
# Installs what is missing, builds every target with AddressSanitizer and
# UBSan in build-test/, runs the threaded tests under ThreadSanitizer in a
# build of their own, then runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVOLANTEX_SANITIZE=ON
cmake --build build-test -j "$(nproc)"
# compositing against layer edits under ThreadSanitizer (a separate build, about a minute)
scripts/test-tsan.sh
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600
