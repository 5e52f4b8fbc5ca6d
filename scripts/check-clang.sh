#!/usr/bin/env bash
# The second compiler and the format: every source formatted as the .clang-format at the root
# says, then KAVELO built with clang (build-clang/), warnings as errors, and every test run.
#
# KAVELO_JOBS (default 2) changes the pace.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KAVELO_JOBS:-2}"
cd "$top"

echo "== Formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== Build with clang, warnings as errors"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKAVELO_WERROR=ON > /dev/null
cmake --build "$top/build-clang" -j"$jobs"
ctest --test-dir "$top/build-clang" --output-on-failure -j"$jobs"
