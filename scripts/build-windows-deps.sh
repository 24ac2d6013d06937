#!/usr/bin/env bash
# Builds, for 64-bit Windows, the libraries the project uses that Debian ships only for Linux:
# TinyXML, TinyXML-2, JsonCpp and libsndfile from Debian's own sources (with Debian's patches), and
# GoogleTest from the copy libgtest-dev installs. Static libraries, installed under
# build/windows-deps/prefix, where the toolchain file looks. A library already installed there is
# not built again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/windows-deps
prefix=$deps/prefix
toolchain=$root/cmake/toolchains/mingw-w64.cmake
jobs=$(nproc)
mkdir -p "$deps/src" "$prefix"

# Unpacks Debian's source package $1 into src/ (once) and prints its folder.
debian_source() {
  local package=$1
  (
    cd "$deps/src"
    if ! ls -d "$package"-*/ >/dev/null 2>&1; then
      apt-get source -qq "$package" >/dev/null 2>&1 || { echo "could not fetch the sources of $package" >&2; exit 1; }
    fi
  )
  ls -d "$deps/src/$package"-*/ | head -n 1
}

# Configures, builds and installs the CMake project in $2 as $1, with the remaining arguments.
cmake_install() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= "$@" >/dev/null
  cmake --build "$deps/build/$name" -j "$jobs" >/dev/null
  cmake --install "$deps/build/$name" >/dev/null
  echo "built $name for Windows"
}

[ -f "$prefix/lib/pkgconfig/tinyxml.pc" ] || {
  src=$(debian_source tinyxml)
  cp "$root/cmake/windows_deps/tinyxml/CMakeLists.txt" "$src/"
  cmake_install tinyxml "$src"
}
[ -f "$prefix/lib/pkgconfig/tinyxml2.pc" ] || cmake_install tinyxml2 "$(debian_source tinyxml2)" -Dtinyxml2_BUILD_TESTING=OFF
[ -f "$prefix/lib/pkgconfig/jsoncpp.pc" ] || cmake_install jsoncpp "$(debian_source libjsoncpp)" \
  -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_EXAMPLE=OFF \
  -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF
[ -f "$prefix/lib/pkgconfig/sndfile.pc" ] || cmake_install sndfile "$(debian_source libsndfile)" \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF \
  -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
[ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] || cmake_install googletest /usr/src/googletest \
  -Dgtest_disable_pthreads=OFF
