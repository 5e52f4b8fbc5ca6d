#!/usr/bin/env bash
# Sets up and builds KAVELO, then runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"
