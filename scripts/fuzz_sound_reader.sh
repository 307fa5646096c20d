#!/usr/bin/env bash
# Builds the libFuzzer target on the WAV and AIFF readers with clang (in
# build-fuzz-sound/) and runs it for the given number of seconds (default 600)
# on the sound fixtures of the tests as seeds. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
command -v clang++ >/dev/null || { echo "clang++ is needed to build the fuzzer"; exit 1; }
mkdir -p build-fuzz-sound/corpus
# the reader and the logging wrappers compiled straight in; the fuzz source
# stands in for the two file helpers that only the file-level readers call
clang++ -std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Isupport -I/usr/include/stb \
	fuzz/sound_reader_fuzz.cpp app/io/sound_files.cpp app/util.cpp \
	$(pkg-config --cflags --libs libmpg123 flac) $(pkg-config --libs sdl2) -lstb -lpthread -lm -o build-fuzz-sound/fuzz_sound_reader
cd build-fuzz-sound
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 ./fuzz_sound_reader -max_total_time="$seconds" \
	-rss_limit_mb=4096 -max_len=8192 -timeout=10 -close_fd_mask=2 corpus ../tests/app/io/sounds
