#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present.
set -euo pipefail

packages=(g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config googletest libgtest-dev
          libgmock-dev libtomlplusplus-dev libcli11-dev nlohmann-json3-dev libedit-dev
          libspdlog-dev libfmt-dev libcpp-httplib-dev python3-jsonschema
          clang-format libbenchmark-dev strace)
# The status window and its tests: Qt 6 Widgets and fonts, a virtual X display and its tools;
# ImageMagick for the screenshot and scripts/draw-images.sh.
packages+=(qt6-base-dev libxcb1-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth x11-utils imagemagick)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
