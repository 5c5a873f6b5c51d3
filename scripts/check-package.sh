#!/usr/bin/env bash
# Checks the Debian package on this machine (as root; it installs and removes the package):
# systemd accepts the unit, the unit's own command line run by hand as the unit's user serves
# port 10000 headless, and removal takes the programs but keeps /var/lib/vask-gateway.
# Builds the package first when build/deb holds none.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-package: run as root" >&2; exit 1; }

deb=$(ls build/deb/vask-gateway_*.deb 2>/dev/null | head -1 || true)
[ -n "$deb" ] || { scripts/package.sh >/dev/null; deb=$(ls build/deb/vask-gateway_*.deb | head -1); }
unit=/usr/lib/systemd/system/vask-gateway.service

dpkg -i "$deb"
# The status page's module, which the program loads by its place beside /usr/bin.
module=$(dpkg -L vask-gateway | grep '/vask-status-http\.so$')
[ -f "$module" ] || { echo "check-package: no status page module" >&2; exit 1; }
systemd-analyze verify "$unit"
echo "unit: accepted by systemd-analyze verify"

# The unit's command lines, as systemd would run them: its user, its environment file.
user=$(sed -n 's/^User=//p' "$unit")
pre=$(sed -n 's/^ExecStartPre=//p' "$unit")
start=$(sed -n 's/^ExecStart=//p' "$unit")
log=$(mktemp)
runuser -u "$user" -- sh -c "set -a; . /etc/default/vask-gateway; $pre && exec $start" >"$log" 2>&1 &
gateway=$!
trap 'kill "$gateway" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do grep -q "Server port 10000 listening" "$log" && break; sleep 0.1; done
reply=$(vask-client 127.0.0.1 '$01M')
[ "$reply" = '!01Xelvor7120' ] || { echo "check-package: port 10000 answered '$reply'" >&2; cat "$log" >&2; exit 1; }
echo "by hand as $user: port 10000 answers \$01M with $reply"
kill "$gateway"
wait "$gateway" || true

dpkg -r vask-gateway
for f in /usr/bin/vask-gateway /usr/bin/vask-slotio /usr/bin/vask-client "$module" "$unit"; do
  [ ! -e "$f" ] || { echo "check-package: $f is left after removal" >&2; exit 1; }
done
[ -f /var/lib/vask-gateway/SlotIO.io ] || { echo "check-package: SlotIO.io is gone" >&2; exit 1; }
echo "removed: the programs are gone, /var/lib/vask-gateway/SlotIO.io is kept"
