#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree a desktop and a
# packager rely on: both programs, the desktop and autostart entries, the icons, the
# metainfo, the man pages, the licence (as the copyright file) and the systemd user units
# (zel-usb-driverd's too, when it was built: it conflicts with the simulator's). Then
# starts the substitute driver the way the unit's ExecStart does and checks that the
# installed panel finds it. Extra files (other programs) are fine.
# usage: check-install-tree.sh BUILD_DIR PREFIX BINDIR DATADIR MANDIR DOCDIR SYSCONFDIR UNITDIR [DRIVERD]
# DRIVERD: yes when zel-usb-driverd was built.
set -euo pipefail
build=$1 prefix=$2 bindir=$3 datadir=$4 mandir=$5 docdir=$6 sysconfdir=$7 unitdir=$8 driverd=${9:-no}
programs="zel-usb-cpl zel-usb-simdriver zel-usb-ctl"
[ "$driverd" = yes ] && programs="$programs zel-usb-driverd"

work=$(mktemp -d /tmp/zel-install-XXXXXX)
daemon_pid="" panel_pid=""
cleanup() {
    set +e
    [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
root=$work/root

DESTDIR=$root cmake --install "$build" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

at() { echo "$root$1"; }
expect_file() { [ -f "$(at "$1")" ] || fail "missing $1"; }

for program in $programs; do
    [ -x "$(at "$bindir/$program")" ] || fail "missing program $bindir/$program"
done

apps=$datadir/applications/zel-usb-cpl.desktop
autostart=$sysconfdir/xdg/autostart/zel-usb-cpl.desktop
metainfo=$datadir/metainfo/org.zel_usb_cpl.ControlPanel.metainfo.xml
expect_file "$apps"
expect_file "$autostart"
expect_file "$metainfo"
grep -q '^Keywords=' "$(at "$apps")" || fail "the desktop entry has no Keywords"
grep -q '^Exec=zel-usb-cpl -hide$' "$(at "$autostart")" || fail "the autostart entry does not start hidden"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$(at "$apps")" "$(at "$autostart")" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$(at "$metainfo")" || fail "appstreamcli validate"
fi
version=$("$(at "$bindir/zel-usb-cpl")" --version) || fail "zel-usb-cpl --version"
grep -q "<release version=\"${version#zel-usb-cpl }\"" "$(at "$metainfo")" ||
    fail "the metainfo does not name release ${version#zel-usb-cpl }"
# Every program the package ships is one the metainfo provides, and each has its page.
for program in $programs; do
    grep -q "<binary>$program</binary>" "$(at "$metainfo")" || fail "the metainfo does not provide $program"
done
grep -q '<url type="homepage">https://' "$(at "$metainfo")" || fail "the metainfo has no homepage"
grep -q '<screenshot type="default">' "$(at "$metainfo")" || fail "the metainfo has no screenshot"

icons=$datadir/icons/hicolor
expect_file "$icons/scalable/apps/zel-usb-cpl.svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$(at "$icons/${size}x${size}/apps/zel-usb-cpl.png")
    [ -f "$png" ] || fail "missing ${size}px icon"
    # The PNG header holds width and height as big-endian 32-bit numbers at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "${size}px icon is ${width}x${height}"
done

# The pages name the version they come with and each other.
pages=$programs
for page in $pages; do
    text=$(gzip -dc "$(at "$mandir/man1/$page.1.gz")") || fail "man page $page"
    grep -q "^\.TH .* \"zel-usb-cpl ${version#zel-usb-cpl }\"" <<<"$text" || fail "$page(1) names another version"
    see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' <<<"$text")
    for other in $pages; do
        [ "$other" = "$page" ] || grep -q "^\.BR $other (1)" <<<"$see_also" || fail "$page(1) does not point to $other(1)"
    done
    # A file a page points to is installed.
    for path in $(grep -o '/usr/share/doc/[^ ]*' <<<"$text" | sort -u); do
        expect_file "$path"
    done
done
# The translations are built into the panel, not installed beside it as well.
qm=$(cd "$root" && find . -name '*.qm')
[ -z "$qm" ] || fail "translations installed as files: $qm"
grep -q 'Permission is hereby granted' "$(at "$docdir/copyright")" || fail "missing licence"

# Enabled by the package's maintainer scripts, not by a link that no one can remove.
wants=$(cd "$root" && find . -name '*.wants')
[ -z "$wants" ] || fail "enabling links installed: $wants"
check_unit() {  # NAME: the unit of the program NAME, starting "NAME serve"
    local unit=$unitdir/$1.service
    expect_file "$unit"
    grep -q '^WantedBy=default.target$' "$(at "$unit")" || fail "$1's unit cannot be enabled for default.target"
    local exec_start
    exec_start=$(sed -n 's/^ExecStart=//p' "$(at "$unit")")
    [ "$exec_start" = "$bindir/$1 serve" ] || fail "$1's unit runs $exec_start"
    if command -v systemd-analyze >/dev/null; then
        # Verified with its command pointed into the tree (the unit is not installed on
        # this system, nor is its man page).
        mkdir -p "$work/unit"
        sed "s|^ExecStart=|ExecStart=$root|" "$(at "$unit")" >"$work/unit/$1.service"
        systemd-analyze verify --man=no "$work/unit/$1.service" 2>"$work/verify.log" ||
            { cat "$work/verify.log"; fail "systemd-analyze verify $1.service"; }
    fi
}
check_unit zel-usb-simdriver
unit=$unitdir/zel-usb-simdriver.service
exec_start=$(sed -n 's/^ExecStart=//p' "$(at "$unit")")
if [ "$driverd" = yes ]; then
    check_unit zel-usb-driverd
    # Only one driver daemon serves a session, and it comes after PipeWire.
    driverd_unit=$(at "$unitdir/zel-usb-driverd.service")
    grep -q '^Conflicts=zel-usb-simdriver.service$' "$driverd_unit" || fail "zel-usb-driverd's unit does not stop the simulator"
    grep -q '^After=pipewire.service' "$driverd_unit" || fail "zel-usb-driverd's unit does not come after PipeWire"
    "$(at "$bindir/zel-usb-driverd")" --version | grep -qx "zel-usb-driverd ${version#zel-usb-cpl }" ||
        fail "zel-usb-driverd --version"
fi

# The driver as the unit starts it, and the installed panel against it, in a private
# runtime directory; the panel says on stderr when it finds no driver.
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
sim=$(at "${exec_start%% *}")
$sim ${exec_start#* } 2>"$work/daemon.log" &
daemon_pid=$!
wait_for() { for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
wait_for "$sim" dump || { cat "$work/daemon.log"; fail "the driver did not start"; }
"$sim" plug --serial INSTALL-1 >/dev/null
"$sim" log --clear >/dev/null

"$(at "$bindir/zel-usb-cpl")" -platform offscreen -hide 2>"$work/panel.log" &
panel_pid=$!
panel_asked() { "$sim" log | grep -q '"code"'; }
wait_for panel_asked || { cat "$work/panel.log"; fail "the installed panel sent the driver nothing"; }
if grep -q 'no driver answers' "$work/panel.log"; then cat "$work/panel.log"; fail "the panel found no driver"; fi
"$(at "$bindir/zel-usb-cpl")" -exit
wait_for_exit() { ! kill -0 "$panel_pid" 2>/dev/null; }
wait_for wait_for_exit || fail "the panel did not end on -exit"
wait "$panel_pid" || fail "the panel ended with a failure"
panel_pid=""
echo "install tree OK under $prefix"
