#!/usr/bin/env bash
# Installs the package, installs it again over itself (an upgrade), removes it and purges
# it with dpkg, and checks what each step leaves: the service user, its root folder and
# the default Config.ini, no warning from the maintainer scripts, the folder kept on
# remove and gone on purge.
#
# All of it happens in a copy of the system that only this test sees: a private mount
# namespace with /etc, /usr and /var overlaid by scratch folders that are thrown away
# at the end, and /run/systemd hidden so no script talks to the machine's service
# manager. The machine's own files, package database, users and services are never
# touched. Needs root (to make the namespace); skipped otherwise.
#   check_install.sh PACKAGE_DIR
set -uo pipefail
debs=("$1"/*.deb)
deb=$(readlink -f "${debs[0]}")
[ -f "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

if [ "${CORVANEL_IN_SCRATCH_SYSTEM:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || skip "installing into a scratch copy of the system needs root"
    command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    CORVANEL_IN_SCRATCH_SYSTEM=1 SCRATCH="$work" unshare --mount --propagation private -- "$0" "$@"
    exit $?
fi

# From here on, inside the namespace.
for dir in etc usr var; do
    mkdir -p "$SCRATCH/$dir/upper" "$SCRATCH/$dir/work"
    mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$SCRATCH/$dir/upper,workdir=$SCRATCH/$dir/work" "/$dir" \
        || skip "cannot overlay /$dir here (a container without mount rights?)"
done
if [ -d /run/systemd ]; then
    mount -t tmpfs tmpfs /run/systemd || skip "cannot hide /run/systemd"
fi
[ ! -d /run/systemd/system ] || { echo "FAIL: /run/systemd/system is still visible"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
service_root=/var/lib/corvanel

# Runs dpkg; its output must hold no warning (adduser's about the home folder, say).
run_dpkg() {
    local output
    output=$(dpkg --no-triggers "$@" 2>&1)
    local status=$?
    echo "$ dpkg $*"
    echo "$output"
    if [ $status -ne 0 ]; then
        grep -q 'dependency problems' <<<"$output" && skip "the package's dependencies are not installed on this machine"
        fail "dpkg $* ended with $status"
    fi
    ! grep -qi 'warning' <<<"$output" || fail "dpkg $* printed a warning"
}

# Owner, group and mode of a path, as stat prints them.
owned() { stat -c '%U:%G %a' "$1" 2>/dev/null; }

if getent passwd corvanel >/dev/null; then
    skip "this machine has a user corvanel already; the first installation cannot be shown"
fi

run_dpkg -i "$deb"
entry=$(getent passwd corvanel) || fail "no user corvanel"
IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
[ "${uid:-1000}" -lt 1000 ] || fail "corvanel is not a system user: $entry"
[ "$home" = "$service_root" ] || fail "corvanel's home is $home"
[ "$shell" = /usr/sbin/nologin ] || fail "corvanel can log in: $shell"
getent group corvanel >/dev/null || fail "no group corvanel"
[ "$(owned "$service_root")" = "corvanel:corvanel 750" ] || fail "$service_root is $(owned "$service_root")"
[ "$(owned "$service_root/Cfg")" = "corvanel:corvanel 750" ] || fail "$service_root/Cfg is $(owned "$service_root/Cfg")"
config="$service_root/Cfg/Config.ini"
[ "$(owned "$config")" = "corvanel:corvanel 640" ] || fail "$config is $(owned "$config")"
cmp -s "$config" /usr/share/corvanel/Config.ini.example || fail "$config is not the commented default"
[ -x /usr/bin/corvanel ] || fail "/usr/bin/corvanel is not installed"

# The operator's settings survive an upgrade.
sed -i 's/^server_port=4000/server_port=4010/' "$config"
run_dpkg -i "$deb"
grep -q '^server_port=4010' "$config" || fail "the upgrade replaced the operator's Config.ini"

# Remove keeps the data, purge removes it; the user stays, as Debian keeps system users.
run_dpkg -r corvanel
[ ! -e /usr/bin/corvanel ] || fail "/usr/bin/corvanel is still there after remove"
[ -f "$config" ] || fail "remove deleted the service's settings"
run_dpkg -P corvanel
[ ! -e "$service_root" ] || fail "purge left $service_root: $(ls -A "$service_root")"
getent passwd corvanel >/dev/null || fail "purge removed the user corvanel"
[ -z "$(dpkg-query -W -f='${Status}' corvanel 2>/dev/null | grep -v 'not-installed')" ] || fail "dpkg still knows the package"

[ $failures -eq 0 ] && echo "install, upgrade, remove and purge ok" || { echo "$failures failures"; exit 1; }
