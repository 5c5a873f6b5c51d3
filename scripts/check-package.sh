#!/usr/bin/env bash
# Checks the two Debian packages on this machine (as root; it installs and removes them):
# vask-gateway depends on no Qt or X library and installs alone; systemd accepts its unit; the
# unit's own command line run by hand as the unit's user serves port 10000 headless on the
# simulated controller (and, with the packaged defaults alone, ends with 2), with the
# ports moved by the offset given (default 20000, so that a gateway already on 10000 is left
# alone); vask-gateway-window installs beside it and needs it; removal takes the programs but
# keeps /var/lib/vask-gateway. Builds the packages first when build/deb holds none.
# Usage: scripts/check-package.sh [PORT_OFFSET]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-package: run as root" >&2; exit 1; }
offset=${1:-20000}
fail() { echo "check-package: $*" >&2; exit 1; }

find_deb() { ls build/deb/"$1"_*.deb 2>/dev/null | head -1 || true; }
service=$(find_deb vask-gateway)
window=$(find_deb vask-gateway-window)
if [ -z "$service" ] || [ -z "$window" ]; then
  scripts/package.sh >/dev/null
  service=$(find_deb vask-gateway)
  window=$(find_deb vask-gateway-window)
fi
unit=/usr/lib/systemd/system/vask-gateway.service

# The service package: no window library among its dependencies, and no window program.
depends=$(dpkg-deb -f "$service" Depends)
echo "vask-gateway depends on: $depends"
if grep -Eiq 'libqt|qt6|libx11|libxcb|libgl|libegl|libxkb' <<<"$depends"; then
  fail "the headless package depends on a window library"
fi
dpkg-deb -c "$service" | grep -q 'vask-gateway-window' && fail "the window program is in the headless package"
grep -q '^vask-gateway (= ' <<<"$(dpkg-deb -f "$window" Depends | tr ',' '\n' | sed 's/^ *//')" ||
  fail "vask-gateway-window does not depend on its vask-gateway"

dpkg -i "$service"
# The status page's module, which the program loads by its place beside /usr/bin.
module=$(dpkg -L vask-gateway | grep '/vask-status-http\.so$')
[ -f "$module" ] || fail "no status page module"
systemd-analyze verify "$unit"
echo "unit: accepted by systemd-analyze verify"

# The unit's command lines, as systemd would run them: its user, its environment file.
user=$(sed -n 's/^User=//p' "$unit")
pre=$(sed -n 's/^ExecStartPre=//p' "$unit")
start=$(sed -n 's/^ExecStart=//p' "$unit")
log=$(mktemp)
runuser -u "$user" -- sh -c "set -a; . /etc/default/vask-gateway; $pre && exec $start --simulate --port-offset $offset" >"$log" 2>&1 &
gateway=$!
trap 'kill "$gateway" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do grep -q "Server port 10000 listening" "$log" && break; sleep 0.1; done
port=$((10000 + offset))
reply=$(vask-client --port "$port" 127.0.0.1 '$01M')
[ "$reply" = '!01Xelvor7120' ] || { cat "$log" >&2; fail "port $port answered '$reply'"; }
echo "by hand as $user: port $port answers \$01M with $reply"
grep -q "libQt\|libX11\|libxcb" "/proc/$gateway/maps" 2>/dev/null && fail "the service maps a window library"
kill "$gateway"
wait "$gateway" || true
# With the packaged defaults, which name no device, it ends with 2 and says how to name them.
code=0
runuser -u "$user" -- sh -c "set -a; . /etc/default/vask-gateway; exec $start --port-offset $offset" >"$log" 2>&1 || code=$?
[ "$code" -eq 2 ] && grep -q -- "--simulate" "$log" || { cat "$log" >&2; fail "the defaults started with code $code"; }
echo "the packaged defaults: code 2, $(head -1 "$log")"

# The window package beside it: its program in the private folder, where vask-gateway finds it.
dpkg -i "$window"
program=$(dpkg -L vask-gateway-window | grep '/vask-gateway-window$')
[ -x "$program" ] || fail "no window program"
[ "$(dirname "$program")" = "$(dirname "$module")" ] || fail "the window program is not beside the module"
echo "vask-gateway-window: $program"
dpkg -r vask-gateway-window

dpkg -r vask-gateway
for f in /usr/bin/vask-gateway /usr/bin/vask-slotio /usr/bin/vask-client "$module" "$program" "$unit"; do
  [ ! -e "$f" ] || fail "$f is left after removal"
done
[ -f /var/lib/vask-gateway/SlotIO.io ] || fail "SlotIO.io is gone"
echo "removed: the programs are gone, /var/lib/vask-gateway/SlotIO.io is kept"
