#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need; `setup.sh windows` adds what the
# Windows build needs (MinGW-w64, Wine, and Debian's source lists, from which the libraries Debian
# does not build for Windows are compiled). Idempotent: when everything is already installed it only
# checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config ccache clang-format
  python3  # scripts/check_layers.py
  libtinyxml-dev libtinyxml2-dev libjsoncpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev
  dpf-source
  clang-14 libclang-rt-14-dev  # libFuzzer targets (engine/parameters/fuzz)
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev libpng-dev libjpeg-dev  # drawing/
  fonts-dejavu-core fonts-liberation2  # the drawing tests' pinned fonts
  libx11-dev libxtst-dev xvfb  # hosting/: Xlib windows; its tests run under their own Xvfb with XTest input
  libdbus-1-dev dbus-daemon  # hosting/: the desktop's file chooser portal; its tests run a session bus of their own
  x11-xserver-utils  # xrdb: sets Xft.dpi on an Xvfb display to look at the panel at a screen's scale
)
if [ "${1:-}" = windows ]; then
  packages+=(
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix  # the cross compilers
    wine wine64  # runs the Windows tests
    dpkg-dev  # dpkg-source unpacks the libraries' Debian sources with Debian's patches
    libgl1-mesa-dri libglx-mesa0  # Wine's Direct2D draws through OpenGL: Mesa's software renderer under Xvfb
  )
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

update=0
if [ "${1:-}" = windows ] && ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $sudo tee /etc/apt/sources.list.d/tessorin-sources.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ $update -eq 1 ]; then
  $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
