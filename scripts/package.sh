#!/usr/bin/env bash
# Builds the Debian package build/deb/vask-gateway_VERSION_ARCH.deb (Release, prefix /usr).
# Install it with: sudo dpkg -i build/deb/vask-gateway_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset deb >/dev/null
cmake --build --preset deb --target vask-gateway vask-slotio vask-client
(cd build/deb && cpack -G DEB)
ls build/deb/*.deb
