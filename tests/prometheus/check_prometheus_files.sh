#!/usr/bin/env bash
# The files shipped for Prometheus users, checked by Prometheus's own promtool:
# the alert rules load, the example configuration is valid, and the rules' unit
# tests (made-up series, expected alerts with their annotations) pass.
# Installs promtool through the project's install script when it is missing;
# exits 77 (skipped) only when it cannot be installed.
#   check_prometheus_files.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
if ! command -v promtool >/dev/null; then
    "$source_dir/scripts/install-deps.sh" >/dev/null 2>&1
    if ! command -v promtool >/dev/null; then
        echo "SKIPPED: promtool is missing and the Debian package prometheus could not be installed"
        exit 77
    fi
fi
failures=0
run() {
    echo "\$ $*"
    "$@" || { echo "FAIL: $*"; failures=$((failures + 1)); }
}
run promtool check rules "$source_dir/packaging/prometheus/corvanel-alerts.yml"
run promtool check config "$source_dir/packaging/prometheus/prometheus.yml"
run promtool test rules "$source_dir/tests/prometheus/corvanel-alerts.test.yml"
echo "$failures failed"
exit $((failures > 0))
