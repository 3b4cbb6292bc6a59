#!/usr/bin/env bash
# Checks what the Debian package (made by build_package.sh) holds: the programs,
# desktop entries (validated), icons, man pages, manuals, sounds, the service unit and
# its default settings, the copyright file and changelog, and that the programs run
# from the unpacked tree and find their installed data.
# Needs no network and no root; nothing is installed on the machine.
#   check_package.sh PACKAGE_DIR SOURCE_DIR
set -uo pipefail
debs=("$1"/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { [ -e "$root/$1" ] || fail "missing /$1"; }
echo "package: $(basename "$deb")"

# Control fields: dependencies computed from the programs, plus the run-time plugins.
[ "$(dpkg-deb -f "$deb" Package)" = corvanel ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6widgets6 libqt6network6 libqt6multimedia6 libc6 qt6-qpa-plugins adduser; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "maintainer script $script missing or not executable"
    sh -n "$work/control/$script" || fail "maintainer script $script does not parse"
done
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst does not create the system user"

root="$work/root"
dpkg-deb -x "$deb" "$root"

for program in corvanel tolvenic calderbeam-sim; do
    [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program missing or not executable"
done
# Nothing of the build's tests, benchmarks or generators is shipped.
extra=$(find "$root/usr/bin" -type f ! -name corvanel ! -name tolvenic ! -name calderbeam-sim)
[ -z "$extra" ] || fail "unexpected programs: $extra"

# Desktop entries: valid, naming an installed program and an installed icon.
for app in corvanel tolvenic; do
    entry="$root/usr/share/applications/$app.desktop"
    need "usr/share/applications/$app.desktop"
    desktop-file-validate "$entry" || fail "$app.desktop does not validate"
    grep -qx "Exec=$app" "$entry" || fail "$app.desktop runs something else"
    grep -qx "Icon=$app" "$entry" || fail "$app.desktop names another icon"
    icon="usr/share/icons/hicolor/scalable/apps/$app.svg"
    need "$icon"
    grep -q '<svg' "$root/$icon" || fail "$icon is not SVG"
done

# Man pages: compressed, groff reads them without a warning, and each has the EXIT
# STATUS section made at build time in place of its marker.
for program in corvanel tolvenic calderbeam-sim; do
    page="usr/share/man/man1/$program.1.gz"
    need "$page"
    warnings=$(zcat "$root/$page" | groff -man -ww -z -Tutf8 2>&1) || fail "$page does not format"
    [ -z "$warnings" ] || fail "$page: $warnings"
    text=$(zcat "$root/$page")
    grep -qx '.SH EXIT STATUS' <<<"$text" || fail "$page has no EXIT STATUS section"
    ! grep -q '@EXIT_STATUS@' <<<"$text" || fail "$page still holds the marker of its EXIT STATUS section"
done

# Debian's package documentation: the copyright file, and a changelog whose latest entry
# is this version.
doc="usr/share/doc/corvanel"
need "$doc/copyright"
need "$doc/changelog.gz"
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$root/$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is $changelog_version, the package is $version"
# The description's first line is the synopsis, said once.
synopsis=$(dpkg-deb -f "$deb" Description | head -n 1)
[ "$(dpkg-deb -f "$deb" Description | grep -cF "$synopsis")" -eq 1 ] || fail "the synopsis is repeated in the description"

# The commented settings the service's root folder starts with, as written in the sources.
need "usr/share/corvanel/Config.ini.example"
cmp -s "$root/usr/share/corvanel/Config.ini.example" "$source_dir/packaging/Config.ini.example" \
    || fail "Config.ini.example differs from packaging/Config.ini.example"
grep -q 'Config.ini.example' "$work/control/postinst" || fail "postinst does not place the default Config.ini"

# Manuals: real PDFs with text in their language, the Korean one in a Korean font.
data="$root/usr/share/corvanel"
for lang in Eng Kor; do
    pdf="$data/Corvanel_Manual_$lang.pdf"
    [ -f "$pdf" ] || { fail "missing manual $lang"; continue; }
    pages=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
    [ "${pages:-0}" -ge 3 ] || fail "manual $lang has ${pages:-no} pages"
done
# Outputs are read whole before they are searched: grep -q leaving a pipe early would fail it.
english=$(pdftotext "$data/Corvanel_Manual_Eng.pdf" - 2>/dev/null)
korean=$(pdftotext "$data/Corvanel_Manual_Kor.pdf" - 2>/dev/null)
fonts=$(pdffonts "$data/Corvanel_Manual_Kor.pdf" 2>/dev/null)
images=$(pdfimages -list "$data/Corvanel_Manual_Eng.pdf" 2>/dev/null)
grep -q 'Changing names and addresses' <<<"$english" || fail "English manual text"
grep -q '이름과 주소 변경' <<<"$korean" || fail "Korean manual text"
grep -q 'press Login' <<<"$english" || fail "the English manual does not name the Login button"
grep -qi nanum <<<"$fonts" || fail "Korean manual not set in a Korean font"
[ "$(tail -n +3 <<<"$images" | wc -l)" -ge 5 ] || fail "English manual lacks its screenshots"

# Sounds: short PCM wave files.
sounds=("$data"/Wav/*.wav)
[ ${#sounds[@]} -ge 3 ] && [ -f "${sounds[0]}" ] || fail "fewer than three sounds"
for sound in "${sounds[@]}"; do
    kind=$(file -b "$sound")
    grep -q 'WAVE audio, Microsoft PCM, 16 bit, mono' <<<"$kind" || fail "$(basename "$sound"): $kind"
done

# The service: the installed program, its own user and state folder, restart, sandboxing.
unit="$root/usr/lib/systemd/system/corvanel.service"
if [ -f "$unit" ]; then
    for line in 'ExecStart=/usr/bin/corvanel --headless --root /var/lib/corvanel' 'User=corvanel' \
                'StateDirectory=corvanel' 'Restart=on-failure' 'NoNewPrivileges=yes' 'ProtectSystem=strict' \
                'ProtectHome=yes' 'PrivateTmp=yes' 'WantedBy=multi-user.target'; do
        grep -qxF "$line" "$unit" || fail "unit lacks: $line"
    done
    # systemd reads it without a complaint (an unknown key is only a warning, so any output fails),
    # pointed at the unpacked program since nothing is installed here.
    if command -v systemd-analyze >/dev/null; then
        mkdir -p "$work/unit"
        sed "s#^ExecStart=/usr/bin/corvanel#ExecStart=$root/usr/bin/corvanel#" "$unit" >"$work/unit/corvanel.service"
        complaints=$(systemd-analyze verify --man=no "$work/unit/corvanel.service" 2>&1) || fail "systemd-analyze verify failed"
        [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
    fi
else
    fail "missing corvanel.service"
fi

# For Prometheus users: the example configuration (whose rules file lies beside it) and the alert rules.
for file in prometheus.yml corvanel-alerts.yml; do
    [ -f "$data/prometheus/$file" ] || fail "missing /usr/share/corvanel/prometheus/$file"
done
if command -v promtool >/dev/null; then
    promtool check config "$data/prometheus/prometheus.yml" >/dev/null 2>&1 || fail "promtool check config of the installed example"
fi

# The unpacked programs run and find the data beside them: a new root folder gets the sounds.
"$root/usr/bin/tolvenic" --help >/dev/null || fail "tolvenic --help"
mkdir -p "$work/monitor-root/Cfg"
printf '[Config]\r\nserver_port=%d\r\n' $((20000 + RANDOM % 20000)) >"$work/monitor-root/Cfg/Config.ini"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/corvanel" --headless --root "$work/monitor-root" 2>"$work/monitor.log" &
monitor=$!
# Stopped once it says it runs, when its signal handling is in place. The loop waits for
# that line (at most 30 s); the short sleep is only the pace at which the log is looked at.
for _ in $(seq 300); do
    grep -q 'headless, root' "$work/monitor.log" && break
    sleep 0.1
done
kill -TERM $monitor 2>/dev/null
wait $monitor || fail "corvanel --headless ended with $?: $(cat "$work/monitor.log")"
[ "$(ls "$work/monitor-root/Wav" | wc -l)" -eq ${#sounds[@]} ] || fail "the new root folder did not get the sounds"

[ $failures -eq 0 ] && echo "package contents ok" || { echo "$failures failures"; exit 1; }
