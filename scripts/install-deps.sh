#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian machine,
# asking apt only for what is missing. "install-deps.sh fuzz" adds clang and its
# libFuzzer runtime for the fuzz build; the normal build needs neither.
set -euo pipefail
# qt6-websockets-dev: Debian's Qt HTTP Server CMake package asks for it without depending on it.
# chromium: the web status page is tested in a real headless browser.
packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev libgl1-mesa-dev
  libgtest-dev libgmock-dev googletest
  fonts-dejavu-core fonts-nanum
  xvfb xauth
  iproute2 procps
  dpkg-dev file desktop-file-utils poppler-utils groff-base lintian
  telnet xterm
  chromium
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
