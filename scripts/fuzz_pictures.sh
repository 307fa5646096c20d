#!/usr/bin/env bash
# Builds the picture reader fuzzer with clang's libFuzzer; needs clang.
# Run: scripts/fuzz_pictures.sh && build-pictures-fuzz/picture_fuzz -max_total_time=600 -rss_limit_mb=4096 build-pictures-fuzz/corpus tests/support/fileio/pictures
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-pictures-fuzz"
mkdir -p "$out/corpus"
command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzzer"; exit 1; }
cd "$root"
# The readers with the whole support library they call into (compiled in parallel)
srcs=(fuzz/picture_fuzz.cpp $(ls support/*/*.cpp) app/util.cpp app/mac.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -I. -Isupport -isystem /usr/include/stb -isystem /usr/include/SDL2)
objs=()
mkdir -p "$out/obj"
for s in "${srcs[@]}"; do
	objs+=("$out/obj/${s//\//_}.o")
done
for s in "${srcs[@]}"; do
	o="$out/obj/${s//\//_}.o"
	[ "$o" -nt "$s" ] || echo "clang++ ${flags[*]} -c $s -o $o"
done | xargs -P "${JOBS:-3}" -I{} sh -c {}
clang++ -fsanitize=fuzzer,address,undefined "${objs[@]}" -o "$out/picture_fuzz" ${FUZZ_LIBS:-} $(pkg-config --libs glew 2>/dev/null || true) -lSDL2 -lz -lxxhash -lpthread
