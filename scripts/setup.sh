#!/usr/bin/env bash
# Installs what building, running and testing Quillore needs on a Debian machine.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libx11-dev libxrandr-dev libxfixes-dev libxtst-dev
  libgtest-dev libbenchmark-dev
  fonts-liberation
  tigervnc-standalone-server xvfb xdotool imagemagick openbox x11-xserver-utils x11-utils
  python3 xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
