#!/usr/bin/env bash
# Takes the pictures of the status window in docs/window.md: the gateway on the simulated
# controller, on a virtual X display (Xvfb) of its own with a window manager (openbox, so the
# window has its title bar) and a notification area (trayer, so Hide is enabled), with one
# client admitted on port 10000. The Qt window goes to docs/status-window.png; with the first
# argument windows, the Win32 window of the Windows build under Wine goes to
# docs/status-window-win32.png. Then the port offset to use (default 21000).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=qt
if [ "${1:-}" = windows ]; then
  mode=windows
  shift
fi
offset=${1:-21000}

if [ $mode = windows ]; then
  scripts/install-deps.sh windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target vask-gateway
  picture=docs/status-window-win32.png
  # Wine's prefix for programs with windows, its server gone with the program.
  export VASK_WINEPREFIX=$PWD/build/wine-desktop VASK_WINE_PERSIST=1
  gateway=(cmake/mingw/wine-run.sh build/windows/app/vask-gateway.exe)
else
  scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target vask-gateway vask-gateway-window
  picture=docs/status-window.png
  gateway=(build/default/app/vask-gateway)
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ $mode = windows ]; then WINEPREFIX=$VASK_WINEPREFIX wineserver -w 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb names its display on descriptor 3 once it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=":$number" XDG_RUNTIME_DIR="$work/run"
openbox --sm-disable 2>/dev/null &
pids+=($!)
# The window manager is there once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
trayer --edge top --align right --widthtype pixel --width 120 --height 24 2>/dev/null &
pids+=($!)
xdotool search --sync --name '^panel$' >/dev/null

mkdir -p "$work/data"
head -c 33600 /dev/zero >"$work/data/SlotIO.io"
printf '[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n"AutoConfig"=dword:00000000\n' >"$work/data/settings.reg"
mkfifo "$work/log"
# Wine reaches the Linux folders as drive Z:.
data=$work/data
[ $mode = windows ] && data="Z:$data"
"${gateway[@]}" --simulate --no-address-wait --listen 127.0.0.1 --port-offset "$offset" \
  --data-dir "$data" >"$work/log" &
pids+=($!)
exec 5<"$work/log"
wait_for() { while IFS= read -r line <&5; do [[ $line == *"$1"* ]] && return 0; done; return 1; }

wait_for "listening for COM3"
exec 3<>"/dev/tcp/127.0.0.1/$((10000 + offset))"
IFS= read -r -d $'\r' -t 10 reply <&3
[ "$reply" = "!011" ] || { echo "not admitted: $reply" >&2; exit 1; }
wait_for "accept IP"
sleep 1  # the refresh that logged the client writes the slot names after the log

window=$(xwininfo -name VASK_CE_D210 | awk '/Window id:/ {print $4}')
import -frame -window "$window" "$picture"
printf 'q\r' >&3
echo "$picture: $(identify -format '%wx%h' "$picture")"
