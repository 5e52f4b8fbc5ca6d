#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program:
# --version, a headless script that prints through the installed driver list
# (pngdrv, run from beside the installed program), and --catalogue. Checks
# that nothing installed points back into the build or source tree.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1" source="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/kavelo bin/pcl2png bin/pngdrv bin/lpdrv share/kavelo/kavelo.DVR \
         share/man/man1/kavelo.1 share/man/man1/pcl2png.1 share/man/man1/pngdrv.1 \
         share/man/man1/lpdrv.1 share/applications/org.kavelo.kavelo.desktop \
         share/metainfo/org.kavelo.kavelo.metainfo.xml \
         share/icons/hicolor/48x48/apps/kavelo.png share/icons/hicolor/256x256/apps/kavelo.png \
         share/doc/kavelo/copyright share/doc/kavelo/LICENSE; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done

[ "$("$prefix/bin/kavelo" --version)" = "KAVELO $version" ] || fail "--version"

# A picture folder, a home without a driver list of its own.
pics="$work/pics"
mkdir -p "$pics" "$work/home"
cp "$build/samples/BALLS.GIF" "$pics/"
printf 'key Enter\nkey P\nkey Enter\nkey Down\nkey Enter\nkey Esc\ndump text %s\n' \
    "$work/screen.txt" > "$work/script.txt"
(cd "$work" && env -u XDG_CONFIG_HOME HOME="$work/home" KAVELO_FRONTEND=headless \
    KAVELO_SCRIPT="$work/script.txt" "$prefix/bin/kavelo" "$pics") || fail "headless run"
[ -s "$pics/BALLS.PNG" ] || fail "pngdrv from share/kavelo/kavelo.DVR wrote no BALLS.PNG"
grep -q "1 GIF's" "$work/screen.txt" || fail "the screen dump"
[ "$("$prefix/bin/kavelo" --catalogue "$pics" | cut -f1-5)" = "$(printf 'BALLS.GIF\tBALLS\t200\t150\t16')" ] \
    || fail "--catalogue"

# Nothing read at run time is left in the build or source tree.
if grep -rIl -e "$build" -e "$source" "$prefix/share"; then fail "a file names the build tree"; fi
for b in "$prefix"/bin/*; do
    if readelf -p .rodata "$b" | grep -q -e "$build" -e "$source"; then
        fail "$b names the build tree"
    fi
done
echo "install test passed"
