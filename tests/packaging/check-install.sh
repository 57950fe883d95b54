#!/usr/bin/env bash
# Installs BUILD_DIR into a scratch DESTDIR with prefix /usr, as the Debian
# package does, and checks the tree: exactly the expected files, a valid desktop
# file and AppStream data, manual pages that render without warnings and name
# the programs' real options and exit codes, and the firewalld service and ufw
# profile as firewall-offline-cmd and ufw read them.
#
# Usage: check-install.sh BUILD_DIR VERSION
# Runs only --help and --version of the installed programs: no socket is opened.
# Exit 77 (skipped) when a validator is missing, unless
# VELQOR_REQUIRE_PACKAGING_TOOLS=1.
set -uo pipefail

build=$1
version=$2
app_id=org.velqor.velqor

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

failures=0
missing_tools=()
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
have() {
    if command -v "$1" >/dev/null 2>&1; then
        return 0
    fi
    missing_tools+=("$1")
    return 1
}

if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage.log" 2>&1; then
    cat "$stage.log" >&2
    rm -f "$stage.log"
    fail "cmake --install failed"
    exit 1
fi
rm -f "$stage.log"
root="$stage/usr"

expected="bin/velqor
bin/velqor-sim
bin/velqorctl
lib/firewalld/services/velqor.xml
lib/velqor/velqor-report-pdf
share/applications/$app_id.desktop
share/bash-completion/completions/velqorctl
share/doc/velqor/LICENSE
share/doc/velqor/README.md
share/doc/velqor/changelog.gz
share/doc/velqor/commissioning.md
share/doc/velqor/copyright
share/doc/velqor/readings.md
share/doc/velqor/record-format.md
share/doc/velqor/troubleshooting.md
share/icons/hicolor/64x64/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man1/velqor-sim.1.gz
share/man/man1/velqor.1.gz
share/man/man1/velqorctl.1.gz
share/metainfo/$app_id.metainfo.xml
share/velqor/profiles/default.json"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(echo "$expected" | LC_ALL=C sort)" ]; then
    fail "installed files differ from the expected list:"
    diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") >&2
fi
# ufw reads its profiles from /etc only; nothing else may leave the prefix.
outside=$(cd "$stage" && find . -type f ! -path './usr/*' | sed 's|^\./||')
[ "$outside" = "etc/ufw/applications.d/velqor" ] ||
    fail "files outside the prefix are '${outside//$'\n'/ }', not only etc/ufw/applications.d/velqor"

for program in velqor velqorctl velqor-sim; do
    [ -x "$root/bin/$program" ] || fail "$program is not executable"
    out=$("$root/bin/$program" --version 2>&1)
    [ "$out" = "$program $version" ] || fail "installed $program --version printed '$out'"
done

# velqorctl loads no Qt: the report's PDF is drawn by its own program, which
# velqorctl finds from where it is installed.
qt_libraries=$(ldd "$root/bin/velqorctl" | grep -oE 'libQt6[A-Za-z]*' | sort -u | paste -sd' ' -)
[ -z "$qt_libraries" ] || fail "velqorctl links $qt_libraries"
pdf_program="$root/lib/velqor/velqor-report-pdf"
if [ -x "$pdf_program" ]; then
    sample='{"format": 1, "time": "2026-12-16T22:57:52+08:00", "host": "h", "tool": "velqorctl",
        "modules": [{"mac": "02-00-00-00-00-01", "heard": true, "ip": "192.168.0.101",
        "name": "m", "firmware": 258}]}'
    # XDG_RUNTIME_DIR of its own: Qt would otherwise note a missing one.
    if printf '%s' "$sample" | XDG_RUNTIME_DIR="$stage" "$pdf_program" >"$stage.pdf" 2>"$stage.err" &&
        [ "$(head -c 5 "$stage.pdf")" = "%PDF-" ]; then
        echo "ok: velqor-report-pdf draws a PDF"
    else
        fail "velqor-report-pdf drew no PDF: $(cat "$stage.err")"
    fi
    rm -f "$stage.err" "$stage.pdf"
    out=$(printf 'not json' | "$pdf_program" 2>&1 >/dev/null)
    [ $? -ne 0 ] || fail "velqor-report-pdf took text that is no report"
else
    fail "velqor-report-pdf is not installed as an executable"
fi

# Desktop file: valid, runs the installed program, names an installed icon.
desktop="$root/share/applications/$app_id.desktop"
if have desktop-file-validate; then
    # Hints (such as two main categories, which are meant) are not errors.
    out=$(desktop-file-validate "$desktop" 2>&1 | grep -v ': hint: ')
    if [ -z "$out" ]; then
        echo "ok: desktop-file-validate"
    else
        fail "desktop-file-validate: $out"
    fi
fi
grep -qx 'Name=Velqor' "$desktop" || fail "desktop file: Name is not Velqor"
grep -q '^Name\[zh_CN\]=.' "$desktop" || fail "desktop file: no Chinese name"
grep -qx 'Exec=velqor' "$desktop" || fail "desktop file: Exec is not velqor"
categories=$(sed -n 's/^Categories=//p' "$desktop")
for category in Network Settings; do
    [[ ";$categories" == *";$category;"* ]] || fail "desktop file: category $category missing"
done
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "desktop file: icon $icon has no SVG"
png="$root/share/icons/hicolor/64x64/apps/$icon.png"
if [ -f "$png" ]; then
    # Width and height of the PNG header must match the directory it is in.
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$size" = "64x64" ] || fail "the PNG icon is $size, installed as 64x64"
else
    fail "desktop file: icon $icon has no 64x64 PNG"
fi

# AppStream data: valid, current release, launches the installed desktop file.
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
if have appstreamcli; then
    if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
        echo "ok: appstreamcli validate"
    else
        fail "appstreamcli validate: $out"
    fi
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo: launchable is not $app_id.desktop"

# Manual pages: gzip as Debian has them, lint-clean, current version.
man_dir="$root/share/man/man1"
for program in velqor velqorctl velqor-sim; do
    page="$man_dir/$program.1.gz"
    gzip -t "$page" || fail "$program.1.gz is not a valid gzip file"
    grep -q "\"Velqor $version\"" <(zcat "$page") || fail "$program.1 does not name version $version"
    if have groff; then
        out=$(zcat "$page" | groff -man -ww -z 2>&1)
        [ -z "$out" ] || fail "groff warnings in $program.1: $out"
    fi
    if have man; then
        out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$out" ] || fail "man -l warnings in $program.1: $out"
    fi
    if command -v mandoc >/dev/null 2>&1; then
        out=$(zcat "$page" | mandoc -T lint -W warning 2>&1)
        [ -z "$out" ] || fail "mandoc lint in $program.1: $out"
    fi
done

# Long options as the program lists them in its help, and as the page names them.
# Help lists each option at the start of a line ("  -v,--verbose", "  --json").
help_options() {
    grep -oE -- '^ +(-[a-z],)?--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | LC_ALL=C sort -u
}
# The page writes each hyphen of an option as \-.
page_options() {
    zcat "$1" | grep -oE -- '\\-\\-[a-z][a-z0-9]*(\\-[a-z0-9]+)*' | sed 's/\\-/-/g' | LC_ALL=C sort -u
}
compare_options() {
    local name=$1 help=$2 page=$3
    local missing extra
    missing=$(comm -23 <(echo "$help") <(echo "$page"))
    extra=$(comm -13 <(echo "$help") <(echo "$page"))
    [ -z "$missing" ] || fail "$name.1 does not describe: ${missing//$'\n'/ }"
    [ -z "$extra" ] || fail "$name.1 names options the program does not have: ${extra//$'\n'/ }"
}

ctl="$root/bin/velqorctl"
ctl_help=$(for command in "" search "net get" "net set" "device get" "device set" reset set-mac \
    apply monitor doctor modbus-check report watch calibrate; do
    # shellcheck disable=SC2086
    "$ctl" $command --help
done | help_options)
compare_options velqorctl "$ctl_help" "$(page_options "$man_dir/velqorctl.1.gz")"
sim_help=$("$root/bin/velqor-sim" --help | help_options)
compare_options velqor-sim "$sim_help" "$(page_options "$man_dir/velqor-sim.1.gz")"

# Exit codes: those the program's help lists are the page's EXIT STATUS entries.
page_exit_codes() {
    zcat "$1" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' | sed -n 's/^\.B \([0-9]\)$/\1/p' | paste -sd" " -
}
ctl_codes=$("$ctl" --help | sed -n 's/^  \([0-9]\)  .*/\1/p' | paste -sd" " -)
[ "$ctl_codes" = "0 1 2 3 4" ] || fail "velqorctl --help lists the exit codes '$ctl_codes'"
[ "$(page_exit_codes "$man_dir/velqorctl.1.gz")" = "$ctl_codes" ] ||
    fail "velqorctl.1 exit codes are '$(page_exit_codes "$man_dir/velqorctl.1.gz")', not '$ctl_codes'"
sim_codes=$("$root/bin/velqor-sim" --help | tr '\n' ' ' | sed -n 's/.*Exit codes: \(.*\) for a bad option.*/\1/p' |
    grep -oE '\b[0-9]\b' | paste -sd" " -)
[ "$(page_exit_codes "$man_dir/velqor-sim.1.gz")" = "$sim_codes" ] ||
    fail "velqor-sim.1 exit codes are '$(page_exit_codes "$man_dir/velqor-sim.1.gz")', the program says '$sim_codes'"

bash -n "$root/share/bash-completion/completions/velqorctl" || fail "the completion does not parse"

# Firewall integration: the firewalld service and the ufw profile as the tools
# themselves read them, each from a scratch place (nothing is enabled here).
service="$root/lib/firewalld/services/velqor.xml"
profile="$stage/etc/ufw/applications.d/velqor"
if have firewall-offline-cmd; then
    config="$stage.firewalld"
    mkdir -p "$config/services"
    cp "$service" "$config/services/"
    # The system's settings file spares the warning that it is missing.
    [ -f /etc/firewalld/firewalld.conf ] && cp /etc/firewalld/firewalld.conf "$config/"
    out=$(firewall-offline-cmd --system-config "$config" --info-service=velqor 2>&1)
    status=$?
    rm -rf "$config"
    if [ $status -eq 0 ] && grep -qx '  ports: 1901/udp' <<<"$out" && ! grep -qi 'error' <<<"$out"; then
        echo "ok: firewall-offline-cmd --info-service=velqor"
    else
        fail "firewall-offline-cmd does not read velqor.xml as a service for 1901/udp: $out"
    fi
fi
# ufw's own reader of profiles, for a run without root.
ufw_profile_info() {
    /usr/bin/python3 - "$1" <<'EOF'
import gettext, sys
gettext.install("ufw")
import ufw.applications as apps
profile = apps.get_profiles(sys.argv[1])["Velqor"]
apps.verify_profile("Velqor", profile)
print("Profile: Velqor")
print("Port:")
for port in apps.get_ports(profile):
    print("  " + port)
EOF
}
if have ufw; then
    apps="$stage.ufw"
    mkdir -p "$apps"
    cp "$profile" "$apps/velqor"
    if [ "$(id -u)" -eq 0 ]; then
        # ufw looks only in /etc/ufw/applications.d: a private mount namespace
        # shows it the scratch folder there.
        out=$(unshare -m sh -c 'mount --bind "$1" /etc/ufw/applications.d && ufw app info Velqor' \
            sh "$apps" 2>&1)
    else
        out=$(ufw_profile_info "$apps" 2>&1)
    fi
    status=$?
    rm -rf "$apps"
    if [ $status -eq 0 ] && grep -qx 'Profile: Velqor' <<<"$out" && grep -qx '  1901/udp' <<<"$out" &&
        ! grep -q 'WARN\|ERROR' <<<"$out"; then
        echo "ok: ufw app info Velqor"
    else
        fail "ufw does not read the profile as Velqor on 1901/udp: $out"
    fi
fi

# The changelog's top entry is this version.
top=$(zcat "$root/share/doc/velqor/changelog.gz" | head -n1)
[[ $top == "velqor ($version) "* ]] || fail "the changelog's top entry is '$top', not version $version"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
if [ ${#missing_tools[@]} -gt 0 ]; then
    echo "SKIPPED checks: ${missing_tools[*]} not installed" >&2
    [ "${VELQOR_REQUIRE_PACKAGING_TOOLS:-0}" = 1 ] && exit 1
    exit 77
fi
echo "ok: install tree"
