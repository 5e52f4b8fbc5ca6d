#!/usr/bin/env bash
# Builds the Debian package from build/ (set up and built by setup.sh), unpacks
# it into a throwaway root with dpkg -x and runs the unpacked program as its
# desktop entry would: --version, then a headless script that prints through
# the package's own driver list. Also asks apt whether it would install.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
cd "$top/build"
rm -f kavelo_*.deb
cpack -G DEB > /dev/null
deb="$(ls kavelo_*.deb)"
echo "Built $deb"
dpkg-deb --field "$deb" Depends | grep -q libsdl2 || { echo "no dpkg-shlibdeps dependencies" >&2; exit 1; }

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
desktop="$root/usr/share/applications/org.kavelo.kavelo.desktop"
grep -qx 'Exec=kavelo %f' "$desktop"
command -v desktop-file-validate > /dev/null && desktop-file-validate "$desktop"
command -v appstreamcli > /dev/null &&
    appstreamcli validate --no-net "$root/usr/share/metainfo/org.kavelo.kavelo.metainfo.xml"

"$root/usr/bin/kavelo" --version
mkdir -p "$root/pics" "$root/home"
cp samples/SUNSET.GIF "$root/pics/"
# The picture opens in the full view; Esc leads to Show's pick list on it, Esc
# again to the menu, then Print it with the second driver.
printf 'key Esc\nkey Esc\nkey P\nkey Enter\nkey Down\nkey Enter\nkey Esc\n' > "$root/script.txt"
# The desktop entry's Exec line with a picture for %f.
(cd "$root/home" && env -u XDG_CONFIG_HOME HOME="$root/home" KAVELO_FRONTEND=headless \
    KAVELO_SCRIPT="$root/script.txt" "$root/usr/bin/kavelo" "$root/pics/SUNSET.GIF")
[ -s "$root/pics/SUNSET.PNG" ] || { echo "the packaged pngdrv did not print" >&2; exit 1; }

# Whether apt would install it with its dependencies (a simulation).
apt-get install -s "./$deb" > /dev/null
echo "Package check passed: $deb"
