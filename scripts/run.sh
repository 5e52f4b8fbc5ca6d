#!/usr/bin/env bash
# Sets up and builds KAVELO (the program, its tools and the sample pictures;
# the tests are left to test.sh), then runs it in a directory of pictures (by
# default the sample pictures).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh" kavelo kavelo_tools samples
dir="${1:-$top/build/samples}"
cd "$dir"
exec "$top/build/kavelo"
