#!/usr/bin/env bash
# A fleet of 200 simulated devices against the headless monitor on loopback for a
# while: every device should come up, nothing should fail, and the monitor's CPU
# use is reported.   bench/fleet_soak.sh [SECONDS] [BUILD]
set -euo pipefail
seconds=${1:-300}
build=${2:-build}
root=$(mktemp -d)
trap 'kill $sim $monitor 2>/dev/null || true; rm -rf "$root"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
tool_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.2",0)); print(s.getsockname()[1])')
mkdir -p "$root/Cfg"
printf '[Config]\r\nserver_port=%s\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n' "$port" > "$root/Cfg/Config.ini"

"$build/bin/corvanel" --headless --root "$root" 2>"$root/monitor.err" &
monitor=$!
sleep 1
"$build/bin/calderbeam-sim" --devices 200 --monitor "127.0.0.1:$port" --report-interval 2000 --tool-port "$tool_port" \
  < <(sleep $((seconds + 30))) > "$root/sim.out" 2>&1 &
sim=$!

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$monitor/stat"; }
sleep 20
up=$(grep -c 'ALIVE=YES' "$root/Cfg/DeviceDetail.ini" || true)
start_cpu=$(cpu); start=$(date +%s.%N)
sleep "$seconds"
end_cpu=$(cpu); end=$(date +%s.%N)
up_end=$(grep -c 'ALIVE=YES' "$root/Cfg/DeviceDetail.ini" || true)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$monitor/status")
kill -TERM $sim; wait $sim 2>/dev/null || true
kill -TERM $monitor; wait $monitor || true
failed=$(cat "$root"/Log/*.log | grep -c 'System Connect Failed' || true)
sweep_lines=$(cat "$root"/Log/*/*.log | grep -c 'Alive Send Cnt fail' || true)
echo "devices up after 20 s: $up / 200; at the end: $up_end / 200"
echo "false failures over ${seconds} s: $failed event lines, $sweep_lines sweep failures"
awk -v a="$start_cpu" -v b="$end_cpu" -v t="$ticks" -v s="$start" -v e="$end" \
  'BEGIN { printf "monitor CPU: %.1f %% of one core over %.0f s\n", 100 * (b - a) / t / (e - s), e - s }'
echo "monitor RSS at the end: $rss kB"
tail -n 1 "$root/monitor.err"
