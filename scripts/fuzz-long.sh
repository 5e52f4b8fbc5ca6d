#!/usr/bin/env bash
# Long fuzzing: every fuzz target in turn for SECONDS each (default 600), on a corpus kept from
# one run to the next in CORPUS (default build-fuzz/corpus/, a folder per target; a relative
# path is taken from the current directory), seeded as the CI minute is. A crash is left in
# build-fuzz/ as TARGET-crash-*; the other targets still run, and the script fails at the end.
#
#   scripts/fuzz-long.sh [SECONDS] [CORPUS]
#
# KAVELO_JOBS (default 2) sets the build's pace.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KAVELO_JOBS:-2}"
seconds="${1:-600}"
corpus="$(realpath -m "${2:-$top/build-fuzz/corpus}")"
# shellcheck source=scripts/fuzz-common.sh
source "$top/scripts/fuzz-common.sh"

build_fuzzers
seed_fuzzers "$corpus"
failed=()
for entry in "${fuzz_targets[@]}"; do
    IFS=: read -r target _ max_len <<< "$entry"
    run_fuzzer "$target" "$seconds" "$max_len" "$corpus/$target" || failed+=("$target")
done
if (( ${#failed[@]} > 0 )); then
    echo "Crashed: ${failed[*]} (see build-fuzz/*-crash-*, *-leak-*, *-timeout-*)" >&2
    exit 1
fi
