#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian machine,
# asking apt only for what is missing. "install-deps.sh fuzz" adds clang and its
# libFuzzer runtime for the fuzz build; the normal build needs neither.
# Some packages serve the tests only: they are installed without the packages
# they merely recommend, and a Prometheus server the package starts is stopped
# again (the tests run their own, on loopback).
set -euo pipefail
# qt6-websockets-dev: Debian's Qt HTTP Server CMake package asks for it without depending on it
# (and the web page's browser test speaks to Chromium through it).
packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev libgl1-mesa-dev
  libgtest-dev libgmock-dev googletest
  fonts-dejavu-core fonts-nanum
  xvfb xauth
  iproute2 procps
  dpkg-dev file desktop-file-utils poppler-utils groff-base lintian
  telnet xterm
)
# The tests of the metrics: promtool and a Prometheus server, and a strict
# OpenMetrics parser (the Python client's); the web status page's test: a real
# headless browser.
test_packages=(prometheus python3-prometheus-client chromium)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_tests < <(missing_of "${test_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_tests[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]} ${missing_tests[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another installation (a parallel test, the system's updates) holds apt's lock for a while.
apt=($sudo apt-get -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq
[ ${#missing[@]} -eq 0 ] || "${apt[@]}" install -y -qq "${missing[@]}"
if [ ${#missing_tests[@]} -gt 0 ]; then
  "${apt[@]}" install -y -qq --no-install-recommends "${missing_tests[@]}"
  if [[ " ${missing_tests[*]} " == *" prometheus "* ]] && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now prometheus.service || true
  fi
fi
