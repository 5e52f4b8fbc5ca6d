#!/usr/bin/env bash
# Installs what KAVELO needs on Debian 12 and builds it into build/: the
# targets named as arguments, or everything (the tests too) without any.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config git libpng-dev zlib1g-dev libsdl2-dev console-data
          libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libstb-dev
          clang clang-format libclang-rt-14-dev xvfb xauth xdotool imagemagick openbox libxfixes-dev
          libncurses-dev libchafa-dev tmux xterm desktop-file-utils appstream cups-client)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # console-data would ask for a keymap: no questions (env passes through sudo).
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# KAVELO_WERROR=ON (as CI sets it) makes every warning an error.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVELO_WERROR="${KAVELO_WERROR:-OFF}" > /dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
