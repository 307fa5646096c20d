#!/usr/bin/env bash
# Builds the libFuzzer target on the command reader with clang (in build-fuzz/) and
# runs it for the given number of seconds (default 600) on the seed corpus in
# fuzz/corpus/run_line. Not part of the tests: run it by hand. The timeout is
# generous because ASan poisons and fills gigabyte image buffers when they are freed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
command -v clang++ >/dev/null || { echo "clang++ is needed to build the fuzzer"; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DMIRAVOLANTEX_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target app support
clang++ -std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Isupport \
	fuzz/run_line_fuzz.cpp build-fuzz/libapp.a build-fuzz/libsupport.a \
	$(pkg-config --libs sdl2 libxxhash zlib fftw3f) -lpthread -lm -o build-fuzz/fuzz_run_line
mkdir -p build-fuzz/corpus
cd build-fuzz
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 ./fuzz_run_line -max_total_time="$seconds" \
	-rss_limit_mb=6144 -malloc_limit_mb=4096 -max_len=4096 -timeout=30 -dict=../fuzz/run_line.dict corpus ../fuzz/corpus/run_line
