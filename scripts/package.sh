#!/usr/bin/env bash
# Builds the Debian packages build/deb/vask-gateway_VERSION_ARCH.deb (the headless gateway) and
# build/deb/vask-gateway-window_VERSION_ARCH.deb (its window) (Release, prefix /usr).
# Install with: sudo apt install ./build/deb/vask-gateway_*.deb (and the window package where a
# desktop wants the window).
# scripts/package.sh windows: the zip build/windows/vask-gateway-VERSION-windows-x86_64.zip of
# the Windows programs, from the windows preset's build.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = windows ]; then
  scripts/install-deps.sh windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target vask-gateway
  (cd build/windows && cpack -G ZIP)
  ls build/windows/*.zip
  exit 0
fi

scripts/install-deps.sh
cmake --preset deb >/dev/null
cmake --build --preset deb --target vask-gateway vask-slotio vask-client
(cd build/deb && cpack -G DEB)
ls build/deb/*.deb
