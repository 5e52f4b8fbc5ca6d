#!/usr/bin/env bash
# Sets up and builds KAVELO, then runs it in a directory of pictures (by
# default the sample pictures made by the build).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
dir="${1:-$top/build/samples}"
cd "$dir"
exec "$top/build/kavelo"
