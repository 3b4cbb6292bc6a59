#!/usr/bin/env bash
# The demo: a simulated fleet of 8 devices reporting to the monitor on loopback.
# The monitor opens its windows when a display is present, else runs headless
# (stop it with Ctrl+C: the demo then ends with status 0). The simulator stops when
# the monitor ends.
#
# The monitor listens on UDP port 4000, or on DEMO_PORT when it is set:
#   DEMO_PORT=4010 make run
set -euo pipefail
build=${1:-build}
root="$build/demo-root"
mkdir -p "$root/Cfg"
config="$root/Cfg/Config.ini"
if [ ! -f "$config" ]; then
  printf '[Config]\r\nserver_port=%s\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n[Sound]\r\nconnect_error=Beep\r\nconnect_ok=Beep\r\n' "${DEMO_PORT:-4000}" > "$config"
  # Alarm notifications go to a file of the demo: tail -f $root/alarms.log
  printf "[Alarm]\r\ncommand='%s' '%s'\r\n" "$(cd "$(dirname "$0")" && pwd)/demo-alarm.sh" "$(realpath "$root")/alarms.log" >> "$config"
elif [ -n "${DEMO_PORT:-}" ]; then
  # A port asked for wins over the one an earlier demo stored.
  sed -i "s/^server_port=[^\r]*/server_port=$DEMO_PORT/" "$config"
fi
port=$(sed -n 's/^server_port=\([0-9]*\).*/\1/p' "$config" | head -n 1)
port=${port:-4000}

port_taken_advice() {
  echo "The demo's UDP port $port is taken by another program; pick another one, for example:" >&2
  echo "  DEMO_PORT=$((port + 10)) make run      (or: DEMO_PORT=$((port + 10)) scripts/run-demo.sh $build)" >&2
}

if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "The demo's port '$port' (DEMO_PORT or server_port in $config) is not a port number from 1 to 65535." >&2
  exit 2
fi
if command -v ss >/dev/null 2>&1 && [ -n "$(ss -Hlun "sport = :$port" 2>/dev/null)" ]; then
  port_taken_advice
  exit 2
fi

mode=(--headless)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mode=()
fi

# Ctrl+C reaches every program of the demo at once: the monitor saves its files and
# ends, the simulator stops, and the demo then ends quietly with them.
interrupted=0
trap 'interrupted=1' INT

# The simulator reads commands (silent N, wake N, restart N, flap N TIMES S) from a pipe so it
# keeps running in the background; `echo "silent 3" > $root/sim-control` talks to it.
control="$root/sim-control"
rm -f "$control"
mkfifo "$control"
"$build/bin/calderbeam-sim" --devices 8 --monitor "127.0.0.1:$port" < "$control" &
sim=$!
exec 3>"$control"
stop_simulator() {
  # After Ctrl+C the simulator may be gone already: writing to its pipe then must not
  # end this script with SIGPIPE (make would report "Broken pipe").
  trap '' PIPE
  echo quit >&3 2>/dev/null || true
  exec 3>&-
  kill $sim 2>/dev/null || true
  wait $sim 2>/dev/null || true
  rm -f "$control"
}
trap stop_simulator EXIT

[ $interrupted = 1 ] && exit 0
echo "Monitor root folder: $root (port $port). Simulator commands: echo 'silent 3' > $control"
status=0
"$build/bin/corvanel" "${mode[@]}" --root "$root" || status=$?
# A monitor interrupted before it could save and stop by itself ends by the signal.
if [ $interrupted = 1 ] && [ $status = 130 ]; then
  status=0
fi
case $status in
  1) echo "The monitor did not start: see its message above (is another demo using $root?)." >&2 ;;
  2) [ ${#mode[@]} -gt 0 ] && port_taken_advice ;;
esac
exit $status
