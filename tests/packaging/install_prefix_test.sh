#!/usr/bin/env bash
# `cmake --install --prefix P` of the service component: the unit names P's programs and P's
# defaults file, whatever prefix the build was configured with, the service component
# holds no part of the window, and the documentation pages the README links are installed.
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix/p" --component service >/dev/null
unit="$prefix/p/lib/systemd/system/vask-gateway.service"
fail() { echo "install_prefix_test: $*" >&2; exit 1; }
grep -qx "ExecStart=$prefix/p/bin/vask-gateway --headless .*" "$unit" || fail "ExecStart: $(grep ExecStart= "$unit")"
grep -qx "ExecStartPre=$prefix/p/bin/vask-slotio .*" "$unit" || fail "ExecStartPre: $(grep ExecStartPre= "$unit")"
grep -qx "EnvironmentFile=-$prefix/p/etc/default/vask-gateway" "$unit" || fail "EnvironmentFile: $(grep EnvironmentFile= "$unit")"
[ -f "$prefix/p/etc/default/vask-gateway" ] || fail "no defaults file under the prefix"
[ -x "$prefix/p/bin/vask-gateway" ] || fail "no program under the prefix"
if find "$prefix/p" -name 'vask-gateway-window' | grep -q .; then fail "the window program is in the service component"; fi
# The installed README's links into docs/ reach pages installed beside it.
doc="$prefix/p/share/doc/vask-gateway"
for page in $(grep -o '](docs/[^)#]*' "$doc/README.md" | sed 's/^](//' | sort -u); do
  [ -f "$doc/$page" ] || fail "the README links $page, not installed in $doc"
done
echo "install_prefix_test: the unit names $prefix/p"
