#!/usr/bin/env bash
# Runs a command with the sanitizer settings of the sanitizer build: stop at the first
# report, with a stack; leaks reported except Qt's and the system libraries' one-time
# allocations listed in tests/sanitize/lsan.supp.
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/sanitize/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$source_dir/tests/sanitize/ubsan.supp}
exec "$@"
