#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test for each preset given
# (default: the RelWithDebInfo build; windows: the cross build, its tests under Wine). Safe to
# run again. VASK_WERROR=ON makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default)

scripts/install-deps.sh "${presets[@]}"

# ThreadSanitizer of g++ 12 cannot map its shadow memory under the large ASLR ranges of newer
# kernels; running without address randomisation is the standard remedy.
run_ctest() {
  if [ "$1" = tsan ] && command -v setarch >/dev/null; then
    setarch "$(uname -m)" -R ctest --preset "$1"
  else
    ctest --preset "$1"
  fi
}

for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  cmake --preset "$preset" -DVASK_WERROR="${VASK_WERROR:-OFF}" >/dev/null
  cmake --build --preset "$preset"
  run_ctest "$preset"
done
