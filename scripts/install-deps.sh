#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the panel need, or the
# packages named as arguments. Quick and silent when everything is there already.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang pkg-config
    qt6-base-dev qt6-l10n-tools qt6-translations-l10n
    librsvg2-bin dpkg-dev help2man
    libgtest-dev libgmock-dev nlohmann-json3-dev libbenchmark-dev libclang-rt-14-dev
    xvfb xauth xdotool libx11-dev qt6-qpa-plugins fonts-liberation2
    ser2net
)
[ $# -eq 0 ] || packages=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
