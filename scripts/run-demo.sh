#!/usr/bin/env bash
# The demo: a simulated fleet of 8 devices reporting to the monitor on loopback.
# The monitor opens its windows when a display is present, else runs headless
# (stop it with Ctrl+C). The simulator stops when the monitor ends.
set -euo pipefail
build=${1:-build}
root="$build/demo-root"
port=${DEMO_PORT:-4000}
mkdir -p "$root/Cfg"
if [ ! -f "$root/Cfg/Config.ini" ]; then
  printf '[Config]\r\nserver_port=%s\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n[Sound]\r\nconnect_error=Beep\r\nconnect_ok=Beep\r\n' "$port" > "$root/Cfg/Config.ini"
fi
port=$(sed -n 's/^server_port=\([0-9]*\).*/\1/p' "$root/Cfg/Config.ini" | head -n 1)

mode=(--headless)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mode=()
fi

# The simulator reads commands (silent N, wake N, restart N) from a pipe so it
# keeps running in the background; `echo "silent 3" > $root/sim-control` talks to it.
control="$root/sim-control"
rm -f "$control"
mkfifo "$control"
"$build/bin/calderbeam-sim" --devices 8 --monitor "127.0.0.1:$port" < "$control" &
sim=$!
exec 3>"$control"
trap 'echo quit >&3 2>/dev/null || true; kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$control"' EXIT

echo "Monitor root folder: $root (port $port). Simulator commands: echo 'silent 3' > $control"
"$build/bin/corvanel" "${mode[@]}" --root "$root"
