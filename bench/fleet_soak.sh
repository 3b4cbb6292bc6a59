#!/usr/bin/env bash
# A fleet of simulated devices against the headless monitor on loopback for a while:
# every device should come up, nothing should fail, nothing should be lost and the
# monitor's memory should stay flat. Reports the monitor's RSS at the start and the end
# of the measured time, its CPU share, false failures and datagrams lost.
#   bench/fleet_soak.sh [SECONDS] [BUILD] [DEVICES]
# Run it niced on a shared machine: nice -n 19 bench/fleet_soak.sh 3600
set -euo pipefail
seconds=${1:-300}
build=${2:-build}
devices=${3:-200}
root=$(mktemp -d)
sim=""; monitor=""
trap 'kill $sim $monitor 2>/dev/null || true; rm -rf "$root"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
tool_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.2",0)); print(s.getsockname()[1])')
mkdir -p "$root/Cfg"
printf '[Config]\r\nserver_port=%s\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n' "$port" > "$root/Cfg/Config.ini"

"$build/bin/corvanel" --headless --root "$root" 2>"$root/monitor.err" &
monitor=$!
sleep 1
"$build/bin/calderbeam-sim" --devices "$devices" --monitor "127.0.0.1:$port" --report-interval 2000 --tool-port "$tool_port" \
  < <(sleep $((seconds + 60))) > "$root/sim.out" 2>&1 &
sim=$!

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$monitor/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$monitor/status"; }
# Datagrams the kernel threw away because the monitor's socket buffer was full: the
# "drops" column of the monitor's socket in /proc/net/udp.
kernel_drops() {
  local hex_port
  hex_port=$(printf '%04X' "$port")
  awk -v p=":$hex_port" '$2 ~ p"$" {d += $NF} END {print d + 0}' /proc/net/udp
}
# Time the monitor's thread spent ready to run but waiting for a CPU (ns): on a busy
# machine, or niced, a monitor that waits long enough loses datagrams however fast it is.
waited() { awk '{print $2}' "/proc/$monitor/schedstat"; }
sleep 20
up=$(grep -c 'ALIVE=YES' "$root/Cfg/DeviceDetail.ini" || true)
start_cpu=$(cpu); start=$(date +%s.%N); start_rss=$(rss); start_drops=$(kernel_drops); start_wait=$(waited)
# Losses minute by minute, to tell a steady leak from a few stalls.
minutes=()
for ((left = seconds; left > 0; left -= 60)); do
  before=$(kernel_drops)
  sleep $((left < 60 ? left : 60))
  minutes+=($(( $(kernel_drops) - before )))
done
end_cpu=$(cpu); end=$(date +%s.%N); end_rss=$(rss); end_drops=$(kernel_drops); end_wait=$(waited)
up_end=$(grep -c 'ALIVE=YES' "$root/Cfg/DeviceDetail.ini" || true)
kill -TERM $sim; wait $sim 2>/dev/null || true
kill -TERM $monitor; wait $monitor || true
failed=$(cat "$root"/Log/*.log | grep -c 'System Connect Failed' || true)
sweep_lines=$(cat "$root"/Log/*/*.log | grep -c 'Alive Send Cnt fail' || true)
counts=$(grep 'datagrams received=' "$root/monitor.err" | tail -n 1)
malformed=$(sed -n 's/.*dropped=\([0-9]*\).*/\1/p' <<<"$counts")
echo "devices up after 20 s: $up / $devices; at the end: $up_end / $devices"
echo "false failures over ${seconds} s: $failed event lines, $sweep_lines sweep failures"
awk -v a="$start_cpu" -v b="$end_cpu" -v t="$ticks" -v s="$start" -v e="$end" \
  'BEGIN { printf "monitor CPU: %.1f %% of one core over %.0f s\n", 100 * (b - a) / t / (e - s), e - s }'
echo "monitor RSS: $start_rss kB at the start, $end_rss kB at the end ($((end_rss - start_rss)) kB growth)"
echo "datagrams lost in the socket buffer: $((end_drops - start_drops)) (${end_drops} since start-up); rejected by the monitor: ${malformed:-?}"
lossy=0; worst=0
for m in "${minutes[@]}"; do
  [ "$m" -gt 0 ] && lossy=$((lossy + 1))
  [ "$m" -gt "$worst" ] && worst=$m
done
echo "minutes with a loss: $lossy of ${#minutes[@]} (worst minute: $worst datagrams)"
awk -v a="$start_wait" -v b="$end_wait" -v s="$start" -v e="$end" \
  'BEGIN { printf "monitor waited for a CPU: %.1f s of %.0f s\n", (b - a) / 1e9, e - s }'
echo "monitor totals: $counts"
