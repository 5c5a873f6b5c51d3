#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present. With the
# preset windows among its arguments, also the cross compiler, Wine and GoogleTest built for
# Windows (the Linux builds do not pay for them).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config googletest libgtest-dev
          libgmock-dev libtomlplusplus-dev libcli11-dev nlohmann-json3-dev libedit-dev
          libfmt-dev libcpp-httplib-dev prometheus-cpp-dev python3-jsonschema
          clang-format libbenchmark-dev strace)
# The status page's tests: a browser that draws it, a Prometheus server that scrapes its
# metrics and promtool, which checks them.
packages+=(chromium prometheus)
# The status window and its tests: Qt 6 Widgets and fonts, a virtual X display and its tools;
# ImageMagick for the screenshot and scripts/draw-images.sh.
packages+=(qt6-base-dev libxcb1-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth x11-utils imagemagick)
# A desktop for the window's tests and the screenshot: a window manager, a notification area and
# the tool that drives them as an operator would.
packages+=(openbox trayer xdotool)
# The windows preset: only the -posix cross compiler has std::thread and std::mutex; wine64
# runs the tests (no 32-bit Wine needed); python3 plays their Linux side.
windows=false
if [[ " $* " == *" windows "* ]]; then
  windows=true
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if $windows; then scripts/build-mingw-googletest.sh; fi
