#!/usr/bin/env bash
# Robustness checks: every unit test built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, the window frontend included: its tests that need no display run there), then a
# minute of fuzzing (build-fuzz/, clang and libFuzzer) shared among the fuzz targets: the
# decoder (whole files, and bare code streams), the display path, the viewer, the PaintJet print
# stream, the catalogue's read and merge, and the headless script parser, the decoder's share the
# largest, seeded with the sample pictures, the corpus, fuzz/seeds/ and fuzz/crashes/
# (scripts/fuzz-common.sh). A crash a fuzzer finds is kept in build-fuzz/ as TARGET-crash-*,
# -leak-* or -timeout-*; run that fuzzer on the file alone to see it again, then keep the file in
# fuzz/crashes/, where a test loads it. scripts/fuzz-long.sh fuzzes for longer.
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
# shellcheck source=scripts/fuzz-common.sh
source "$top/scripts/fuzz-common.sh"
build_fuzzers
# The fuzzers add the inputs they find to their corpus: copies, so the seeds stay as they are.
seeds="$(mktemp -d)"
trap 'rm -rf "$seeds"' EXIT
seed_fuzzers "$seeds"
for entry in "${fuzz_targets[@]}"; do
    IFS=: read -r target share max_len <<< "$entry"
    seconds=$(( fuzz_seconds * share / 24 ))
    (( seconds > 0 )) || seconds=1
    run_fuzzer "$target" "$seconds" "$max_len" "$seeds/$target"
done
