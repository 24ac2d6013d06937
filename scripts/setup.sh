#!/usr/bin/env bash
# Installs the Debian packages a build needs:
#   setup.sh build     what building the plug-in, its pack and ts_host needs, and nothing else
#                      (scripts/build-release.sh, so main.sh and install.sh);
#   setup.sh           that, and what the tests need (compilers for the fuzz targets, GoogleTest,
#                      Google Benchmark, the pinned fonts, Xvfb, a session bus);
#   setup.sh windows   all of that, and what the Windows build and its tests need (MinGW-w64, Wine,
#                      and source lists, from which the libraries Debian does not build for Windows
#                      are compiled).
# Idempotent: when everything is already installed it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-tests}
case $what in
  build | tests | windows) ;;
  *) echo "usage: scripts/setup.sh [build | windows]" >&2; exit 2 ;;
esac

packages=(
  cmake ninja-build g++ make pkg-config ccache
  libtinyxml-dev libtinyxml2-dev libjsoncpp-dev
  libsndfile1-dev  # tools/host: WAVE files
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev libpng-dev libjpeg-dev  # drawing/
  libx11-dev  # hosting/: Xlib windows
  libdbus-1-dev  # hosting/: the desktop's file chooser portal
)
if [ "$what" != build ]; then
  packages+=(
    clang-format
    python3  # scripts/check_layers.py
    libgtest-dev libgmock-dev libbenchmark-dev
    dpf-source  # an independent C definition of the VST3 interface, which the tests compile against
    clang-14 libclang-rt-14-dev  # libFuzzer targets (engine/parameters/fuzz)
    fonts-dejavu-core fonts-liberation2  # the drawing tests' pinned fonts
    libxtst-dev xvfb  # hosting/ tests: their own Xvfb with XTest input
    dbus-daemon  # hosting/ tests: a session bus of their own
    x11-xserver-utils  # xrdb: sets Xft.dpi on an Xvfb display to look at the panel at a screen's scale
    sox  # tools/host tests: ts_host's WAVE files read without a warning by a common reader
    valgrind  # the built plug-in's memory checks (ctest -L memcheck)
  )
fi
if [ "$what" = windows ]; then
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
if [ "$what" = windows ] && ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The source list names the archive the machine already installs from (its mirror or proxy).
  sources=$(bash scripts/source_list.sh)
  if [ -z "$sources" ]; then
    echo "setup.sh: no Debian archive for this release in the apt sources; add a deb-src entry by hand" >&2
    exit 1
  fi
  printf '%s\n' "$sources" | $sudo tee /etc/apt/sources.list.d/tessorin-sources.sources >/dev/null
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
