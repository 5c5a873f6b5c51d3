#!/usr/bin/env bash
# Builds GoogleTest and GoogleMock from Debian's sources (/usr/src/googletest) with the mingw
# cross compiler into build/mingw-googletest, where the windows preset finds them. Built once
# per checkout, again only when the sources or the compiler change.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$PWD/build/mingw-googletest
stamp=$(dpkg-query -W -f='${Package} ${Version}\n' googletest g++-mingw-w64-x86-64-posix)
[ -f "$prefix/stamp" ] && [ "$(cat "$prefix/stamp")" = "$stamp" ] && exit 0

echo "building GoogleTest for Windows into $prefix"
work=$PWD/build/mingw-googletest-build
rm -rf "$prefix" "$work"
# pthreads off: gtest would build its own mutex on winpthreads while its headers, seen from
# our code, choose the Win32 one. C++20 as our code: in C++20 each object carries its own copy
# of std::string's members, and a gtest of C++14, which expects them from libstdc++, took them
# from the first of our archives that had one, dragging in objects whose Win32 parts do not
# exist yet.
cmake -S /usr/src/googletest -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CXX_STANDARD=20 -Dgtest_disable_pthreads=ON >/dev/null
cmake --build "$work" -j4 >/dev/null
cmake --install "$work" >/dev/null
rm -rf "$work"
echo "$stamp" >"$prefix/stamp"
