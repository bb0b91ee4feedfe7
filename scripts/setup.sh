#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian machine (as root).
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libexpat1-dev
          g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev googletest xvfb xauth libfreetype-dev
          fonts-dejavu-core zenity libx11-dev libxtst-dev libpng-dev openbox icewm xdotool
          clang libclang-rt-14-dev lld
          ardour qtractor)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
