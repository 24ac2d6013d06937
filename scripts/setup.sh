#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Idempotent: when everything is
# already installed it only checks and returns.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ccache clang-format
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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
