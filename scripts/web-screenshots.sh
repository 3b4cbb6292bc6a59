#!/usr/bin/env bash
# Screenshots of the web status page and a device page, at desktop and phone width,
# into docs/screenshots/: a headless monitor on a scratch root, fed by 8 simulated
# devices on loopback, two of them placed in groups of their own and one silenced,
# a day of history for the first, seen by Debian's chromium in headless mode.
#   scripts/web-screenshots.sh [BUILD]
# Nothing leaves loopback: the browser resolves no host name but 127.0.0.1 and sends
# anything else to a proxy on a loopback port where nothing listens.
set -euo pipefail
build=${1:-build}
out=docs/screenshots
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

root="$scratch/root"
mkdir -p "$root/Cfg" "$scratch/profile"
udp=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[Config]\r\nserver_port=%s\r\nAlive_time=2\r\n[Log]\r\nDeviceLog=1\r\nPortLog=0\r\n' "$udp" > "$root/Cfg/Config.ini"
# Devices 1 to 3 on a packing line, 4 and 5 at the kilns; the others arrive new.
row() { # group subgroup mac label: the 30 cells of a device table row
  local cells=("$1" "$2" "$3") i
  for i in $(seq 3 18); do cells+=(" "); done
  cells+=("$4")
  for i in $(seq 20 29); do cells+=(" "); done
  (IFS=,; printf '%s\r\n' "${cells[*]}")
}
{
  row "Plant A" "Packing line" 02CB00000001 "Packer 1"
  row "Plant A" "Packing line" 02CB00000002 "Packer 2"
  row "Plant A" "Packing line" 02CB00000003 "Labeller"
  row "Plant A" "Kilns" 02CB00000004 "Kiln east"
  row "Plant A" "Kilns" 02CB00000005 "Kiln west"
} > "$root/Cfg/DeviceList.txt"
printf 'Default\r\n\tDefault\r\nPlant A\r\n\tKilns\r\n\t\tKiln east\r\n\t\tKiln west\r\n\tPacking line\r\n\t\tLabeller\r\n\t\tPacker 1\r\n\t\tPacker 2\r\n' \
  > "$root/Cfg/TreeList.txt"

"$build/bin/corvanel" --headless --root "$root" --http 127.0.0.1:0 2>"$scratch/monitor.err" &
pids+=($!)
log="$root/Log/$(date +%Y%m)/$(date +%d).log"
http=""
for _ in $(seq 1 100); do
  http=$( (sed -n 's|.*HTTP Server <\(http://127\.0\.0\.1:[0-9]*\)/>.*|\1|p' "$log" 2>/dev/null || true) | tail -n 1)
  [ -n "$http" ] && break
  sleep 0.2
done
[ -n "$http" ] || { echo "the monitor did not open its HTTP endpoint" >&2; cat "$scratch/monitor.err" >&2; exit 1; }

# A day of traffic for Packer 1's 16 ports in the monitor's history, for the plots of the
# device page: a wave over the day, a quiet hour, ending a few minutes ago.
for _ in $(seq 1 50); do [ -f "$root/Data/History.sqlite" ] && break; sleep 0.2; done
python3 - "$root/Data/History.sqlite" <<'PY'
import math, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], timeout=10)
db.execute("INSERT OR IGNORE INTO device(mac) VALUES('02CB00000001')")
(device,) = db.execute("SELECT id FROM device WHERE mac = '02CB00000001'").fetchone()
now = int(time.time())
last = now - now % 60 - 180
rows = []
for t in range(last - 86400 + 60, last + 1, 60):
    if 300 <= (last - t) // 60 < 360:
        continue
    for port in range(1, 17):
        wave = 1 + math.sin(t / 86400 * 2 * math.pi + port)
        busy = 1 + 0.3 * math.sin(t / 2400 + port * 2)
        rows.append((device, t, port, int(60 * 60 * port * wave * busy), int(60 * 45 * port * (2 - wave)), 0, 0, 0, 2, 30))
db.executemany("INSERT OR REPLACE INTO minute_sample VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
db.commit()
PY

mkfifo "$scratch/sim-control"
"$build/bin/calderbeam-sim" --devices 8 --monitor "127.0.0.1:$udp" --report-interval 1000 --ports 1:16 \
  --tool-port "$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')" \
  < "$scratch/sim-control" > /dev/null &
pids+=($!)
exec 3>"$scratch/sim-control"

up() { python3 -c 'import json,sys,urllib.request; print(json.load(urllib.request.urlopen(sys.argv[1]))["summary"]["up"])' "$http/api/v1/fleet" 2>/dev/null || echo 0; }
for _ in $(seq 1 60); do [ "$(up)" = 8 ] && break; sleep 1; done
sleep 4 # the kiln reports its ports before it falls silent
echo "silent 5" >&3
for _ in $(seq 1 60); do [ "$(up)" = 7 ] && break; sleep 1; done
sleep 12 # a few reports more, so every port shows its rate

shoot() { # file width height path
  chromium --headless --disable-gpu --user-data-dir="$scratch/profile" --no-first-run --no-default-browser-check \
    --disable-background-networking --disable-component-update --disable-sync --disable-default-apps \
    --disable-domain-reliability --metrics-recording-only --no-pings \
    --host-resolver-rules="MAP * ~NOTFOUND , EXCLUDE 127.0.0.1" --proxy-server=127.0.0.1:9 \
    $( [ "$(id -u)" = 0 ] && echo --no-sandbox ) --hide-scrollbars --window-size="$2,$3" \
    --virtual-time-budget=3000 --screenshot="$out/$1" "$http$4" < /dev/null 2>/dev/null
}
shoot web-fleet-desktop.png 1280 1000 /
shoot web-fleet-phone.png 390 844 /
shoot web-device-desktop.png 1280 1000 /device/02CB00000001
shoot web-device-phone.png 390 844 /device/02CB00000001
echo quit >&3
echo "written: $out/web-fleet-desktop.png web-fleet-phone.png web-device-desktop.png web-device-phone.png"
