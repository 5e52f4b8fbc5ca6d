#!/usr/bin/env bash
# Robustness checks: every unit test built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), then a minute of fuzzing LoadPicture (build-fuzz/, clang and libFuzzer) seeded
# with the sample pictures and the corpus. A crash the fuzzer finds is kept in build-fuzz/ as
# crash-*, leak-* or timeout-*; run the fuzzer on that file alone to see it again.
#
# KAVELO_JOBS (default 2) and KAVELO_FUZZ_SECONDS (default 60) change the pace.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KAVELO_JOBS:-2}"
fuzz_seconds="${KAVELO_FUZZ_SECONDS:-60}"
# Light optimisation and line tables only: the builds take half the time, and the sanitizers'
# reports still name files and lines.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1")

echo "== Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build-asan" "${flags[@]}" -DKAVELO_SANITIZE=ON -DKAVELO_WINDOW=OFF \
    -DKAVELO_BENCH=OFF > /dev/null
cmake --build "$top/build-asan" -j"$jobs"
UBSAN_OPTIONS="print_stacktrace=1" ctest --test-dir "$top/build-asan" --output-on-failure -j"$jobs"

echo "== Fuzzing LoadPicture for $fuzz_seconds seconds"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" "${flags[@]}" -DKAVELO_FUZZ=ON \
    -DKAVELO_WINDOW=OFF -DKAVELO_TESTS=OFF -DKAVELO_BENCH=OFF > /dev/null
cmake --build "$top/build-fuzz" -j"$jobs" --target load_picture_fuzzer

# The fuzzer adds the inputs it finds to its corpus: a copy, so the seeds stay as they are.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$top"/build-asan/samples/*.GIF "$top"/tests/corpus/*.gif "$corpus/"
"$top/build-fuzz/load_picture_fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$top/build-fuzz/" "$corpus"
