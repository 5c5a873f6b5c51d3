#!/usr/bin/env bash
# Builds the Debian packages build/deb/vask-gateway_VERSION_ARCH.deb (the headless gateway) and
# build/deb/vask-gateway-window_VERSION_ARCH.deb (its window) (Release, prefix /usr).
# Install with: sudo apt install ./build/deb/vask-gateway_*.deb (and the window package where a
# desktop wants the window).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset deb >/dev/null
cmake --build --preset deb --target vask-gateway vask-slotio vask-client
(cd build/deb && cpack -G DEB)
ls build/deb/*.deb
