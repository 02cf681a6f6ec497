#!/usr/bin/env bash
# Installs what building, running, testing and packaging Quillore needs on a Debian machine.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools    # the menu's translations (lupdate, lrelease)
  libx11-dev libxext-dev libxrandr-dev libxrender-dev libxcb1-dev libfontconfig-dev
  libxkbcommon-dev                            # asked for by Qt's CMake files, found quietly
  libgtest-dev libbenchmark-dev
  fonts-liberation
  tigervnc-standalone-server xvfb xdotool imagemagick openbox i3-wm x11-xserver-utils x11-utils
  python3 xdg-utils
  libxfixes3                                  # the tests read the pointer's cursor through it
  dpkg-dev file desktop-file-utils man-db     # the Debian package: cpack's shlibdeps, its checks
  lintian appstream                           # the package's and the metainfo's checks
  dbus at-spi2-core python3-gi gir1.2-atspi-2.0  # the screen reader's view (AT-SPI)
  shared-mime-info                            # the collection's content type, guessed by GIO
  clang libclang-rt-dev                       # the fuzz target (libFuzzer)
  weston xwayland                             # the menu in a Wayland session (XWayland)
  fuse3 libfuse3-dev                          # a medium whose reads hang, in the tests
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
