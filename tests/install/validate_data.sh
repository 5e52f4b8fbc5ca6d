#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metainfo with the tools the
# desktops use, and the manual pages with groff; exit code 77 (skipped) when
# the tool is missing.
#   validate_data.sh desktop|metainfo|man FILE...
set -euo pipefail
kind="$1"; shift
case "$kind" in
    desktop) tool=desktop-file-validate ;;
    metainfo) tool=appstreamcli ;;
    man) tool=groff ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
for file in "$@"; do
    case "$kind" in
        desktop) desktop-file-validate "$file" ;;
        metainfo) appstreamcli validate --no-net --pedantic "$file" ;;
        man)
            warnings="$(groff -man -ww -z "$file" 2>&1)"
            [ -z "$warnings" ] || { echo "$file: $warnings" >&2; exit 1; }
            ;;
    esac
done
