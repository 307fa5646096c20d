#!/usr/bin/env bash
# Builds the libFuzzer target on the expression interpreter with clang (in
# build-fuzz-interp/) and
# runs it for the given number of seconds (default 600) on the seed corpus in
# fuzz/corpus/interpreter. Not part of the tests: run it by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
command -v clang++ >/dev/null || { echo "clang++ is needed to build the fuzzer"; exit 1; }
cmake -S . -B build-fuzz-interp -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DMIRAVOLANTEX_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz-interp -j "$(nproc)" --target support
# from the static library only the interpreter and what it calls are linked in
clang++ -std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Isupport \
	fuzz/interpreter_fuzz.cpp build-fuzz-interp/libsupport.a \
	$(pkg-config --libs sdl2 libxxhash zlib) -lpthread -lm -o build-fuzz-interp/fuzz_interpreter
mkdir -p build-fuzz-interp/corpus
cd build-fuzz-interp
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 ./fuzz_interpreter -max_total_time="$seconds" \
	-rss_limit_mb=4096 -max_len=4096 -timeout=10 -dict=../fuzz/interpreter.dict corpus ../fuzz/corpus/interpreter
