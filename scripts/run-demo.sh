#!/usr/bin/env bash
# Starts the monitor on a demo root folder under the build folder.
set -euo pipefail
build=${1:-build}
root="$build/demo-root"
mkdir -p "$root"
exec "$build/bin/corvanel" --headless --root "$root"
