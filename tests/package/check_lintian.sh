#!/usr/bin/env bash
# Debian's own package checker on the package: no error and no warning.
#   check_lintian.sh PACKAGE_DIR
set -uo pipefail
debs=("$1"/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
if ! command -v lintian >/dev/null; then
    echo "SKIP: lintian is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
# Informational tags (I:) and pedantic ones are advice, not faults.
report=$(lintian --tag-display-limit 0 --fail-on none "$deb" 2>&1)
echo "$report"
problems=$(grep -E '^(E|W): ' <<<"$report")
if [ -n "$problems" ]; then
    echo "FAIL: lintian reports errors or warnings:"
    echo "$problems"
    exit 1
fi
echo "lintian: no error, no warning"
