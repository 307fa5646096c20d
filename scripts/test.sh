#!/usr/bin/env bash
# Installs what is missing, builds every target with AddressSanitizer, UBSan
# and -Werror in build-test/, runs the threaded tests under ThreadSanitizer in
# a build of their own, then runs every test through CTest with LeakSanitizer
# on. JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
scripts/bootstrap.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVOLANTEX_SANITIZE=ON -DMIRAVOLANTEX_WERROR=ON
cmake --build build-test -j "$jobs"
# compositing against layer edits under ThreadSanitizer (a separate build, about a minute)
JOBS=$jobs scripts/test-tsan.sh
# Leaks fail the test that made them; the allocations a process keeps for its
# whole life on purpose are listed in scripts/lsan.supp
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd build-test
ctest --output-on-failure -j "$jobs" --timeout 600
