#!/usr/bin/env bash
# Robustness checks: every unit test built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, the window frontend included: its tests that need no display run there), then a
# minute of fuzzing (build-fuzz/, clang and libFuzzer) shared among the fuzz targets: the
# decoder, the display path, the viewer, the PaintJet print stream, the catalogue's read and
# merge, and the headless script parser, seeded with the sample pictures and the corpus. A crash
# a fuzzer finds is kept in build-fuzz/ as crash-*, leak-* or timeout-*; run that fuzzer on the
# file alone to see it again, then keep the file as a test case.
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
cmake -S "$top" -B "$top/build-asan" "${flags[@]}" -DKAVELO_SANITIZE=ON -DKAVELO_WINDOW=ON \
    -DKAVELO_BENCH=OFF > /dev/null
cmake --build "$top/build-asan" -j"$jobs"
UBSAN_OPTIONS="print_stacktrace=1" ctest --test-dir "$top/build-asan" --output-on-failure -j"$jobs"

echo "== Fuzzing for $fuzz_seconds seconds"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" "${flags[@]}" -DKAVELO_FUZZ=ON \
    -DKAVELO_WINDOW=OFF -DKAVELO_TESTS=OFF -DKAVELO_BENCH=OFF > /dev/null
# Each target's share of the minute (in twelfths), and the longest input it is given: short
# inputs keep the decoder at thousands of runs a second; a catalogue is 12240 bytes.
targets=(load_picture:4:4096 display:2:4096 viewer:2:4096 paintjet:1:4096 catalogue:2:16384
    script:1:4096)
names=()
for entry in "${targets[@]}"; do names+=("${entry%%:*}_fuzzer"); done
cmake --build "$top/build-fuzz" -j"$jobs" --target "${names[@]}"

# The fuzzers add the inputs they find to their corpus: copies, so the seeds stay as they are.
seeds="$(mktemp -d)"
trap 'rm -rf "$seeds"' EXIT
for entry in "${targets[@]}"; do mkdir "$seeds/${entry%%:*}"; done
for target in load_picture display viewer paintjet; do
    cp "$top"/build-asan/samples/*.GIF "$top"/tests/corpus/*.gif "$seeds/$target/"
done
for entry in "${targets[@]}"; do
    IFS=: read -r target share max_len <<< "$entry"
    seconds=$(( fuzz_seconds * share / 12 ))
    (( seconds > 0 )) || seconds=1
    echo "-- ${target}_fuzzer for $seconds seconds"
    "$top/build-fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$top/build-fuzz/${target}-" \
        "$seeds/$target"
done
