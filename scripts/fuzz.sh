#!/usr/bin/env bash
# Builds one libFuzzer target of fuzz/ with clang in build-fuzz/ and runs it for
# SECONDS (default 600) on its seed corpus. Not part of the tests: run it by hand.
#   scripts/fuzz.sh TARGET [SECONDS] [more libFuzzer options]
# TARGET is archive, font_files, interpreter, layout, pictures, run_line or
# sound_reader. New inputs found are kept in build-fuzz/corpus-TARGET/; a crash
# is written to build-fuzz/ and ends the run with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/fuzz.sh archive|font_files|interpreter|layout|pictures|run_line|sound_reader [SECONDS] [libFuzzer options]"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
target=$1
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
# clang with its libFuzzer and sanitizer runtimes, which Debian packages apart
# from the compiler; scripts/bootstrap.sh --fuzz installs what is missing
fuzzer_links() {
	command -v clang++ >/dev/null && printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' |
		clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null
}
if ! fuzzer_links; then
	scripts/bootstrap.sh --fuzz
	fuzzer_links || { echo "clang++ can't link a libFuzzer target (clang and libclang-rt-dev are needed)" >&2; exit 1; }
fi

# Seeds, dictionary and limits of each target. The command reader's timeout is
# generous because ASan poisons and fills gigabyte image buffers when they are
# freed (the archive loader runs the same lines); the stderr of the sound
# reader, the layout parser and the font files is closed because every bad
# header or line is reported there.
case "$target" in
archive)
	seeds=(fuzz/corpus/archive fuzz/corpus/run_line)
	opts=(-rss_limit_mb=6144 -malloc_limit_mb=4096 -max_len=4096 -timeout=30 -dict=fuzz/run_line.dict) ;;
font_files)
	seeds=(fuzz/corpus/font_files)
	opts=(-rss_limit_mb=4096 -max_len=8192 -timeout=10 -close_fd_mask=2 -dict=fuzz/font_files.dict) ;;
interpreter)
	seeds=(fuzz/corpus/interpreter)
	opts=(-rss_limit_mb=4096 -max_len=4096 -timeout=10 -dict=fuzz/interpreter.dict) ;;
layout)
	seeds=(fuzz/corpus/layout)
	opts=(-rss_limit_mb=4096 -max_len=4096 -timeout=10 -close_fd_mask=2 -dict=fuzz/layout.dict) ;;
pictures)
	seeds=(fuzz/corpus/pictures tests/support/picture_files/pictures)
	opts=(-rss_limit_mb=4096 -timeout=10) ;;
run_line)
	seeds=(fuzz/corpus/run_line)
	opts=(-rss_limit_mb=6144 -malloc_limit_mb=4096 -max_len=4096 -timeout=30 -dict=fuzz/run_line.dict) ;;
sound_reader)
	seeds=(fuzz/corpus/sound_reader tests/app/io/sounds)
	opts=(-rss_limit_mb=4096 -max_len=8192 -timeout=10 -close_fd_mask=2) ;;
*)
	echo "$usage" >&2; exit 2 ;;
esac

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DMIRAVOLANTEX_SANITIZE=ON -DMIRAVOLANTEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target "fuzz_$target"
mkdir -p "build-fuzz/corpus-$target"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
exec build-fuzz/"fuzz_$target" -max_total_time="$seconds" -artifact_prefix=build-fuzz/ "${opts[@]}" "$@" \
	"build-fuzz/corpus-$target" "${seeds[@]}"
