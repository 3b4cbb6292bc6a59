#!/usr/bin/env bash
# Runs every fuzz target of a -DFUZZ=ON build for SECONDS each, one after the other and
# niced (other work on the machine comes first), starting from its seed corpus, and
# prints per target the executions, the time and what it found.
#   scripts/run-fuzz.sh BUILD SECONDS [TARGET...]
# New inputs the fuzzer keeps go to BUILD/fuzz-corpus/<target>/, crashing inputs to
# BUILD/fuzz-findings/<target>/; copy a crashing input into tests/fuzz/corpus/<target>/
# once it is fixed, so the ordinary tests replay it.
set -uo pipefail
build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/bin/fuzz_*; do targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
summary=()
status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$t.log"
  echo "== $t: $seconds s"
  start=$(date +%s)
  stamp="$build/fuzz-$t.start"
  touch "$stamp"
  nice -n "${NICE:-19}" "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$source_dir/tests/fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -z "$runs" ] && runs=$(grep -o '#[0-9]*' "$log" | tail -n 1 | tr -d '#')
  found=$(find "$findings" -type f -newer "$stamp" | wc -l)
  kept=$(find "$corpus" -type f | wc -l)
  line="$t: ${runs:-0} executions in $took s, corpus $kept inputs, new findings $found"
  if [ $rc -ne 0 ]; then
    line="$line (stopped on a finding, see $log)"
    status=1
  fi
  summary+=("$line")
  echo "$line"
done
echo
echo "Fuzzing summary"
printf '  %s\n' "${summary[@]}"
exit $status
