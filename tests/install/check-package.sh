#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what an administrator relies
# on: its user units are enabled by the maintainer scripts (deb-systemd-helper), not by
# links in the package, so "systemctl --global disable" holds, except zel-usb-driverd's,
# which users enable in place of the simulator's and which conflicts with it; the copyright file is
# machine-readable; the translations are not shipped as files beside the program that
# holds them; the control file names the homepage.
# usage: check-package.sh BUILD_DIR [DRIVERD: yes when zel-usb-driverd was built]
set -euo pipefail
build=$1 driverd=${2:-no}
work=$(mktemp -d /tmp/zel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/zel-usb-cpl_*.deb)
dpkg-deb --contents "$deb" >"$work/files"
dpkg-deb --control "$deb" "$work/control"

# Every unit shipped is enabled and cleaned up by the scripts, and no link enables one.
units=$(sed -n 's|.* \./usr/lib/systemd/user/\([^/]*\.service\)$|\1|p' "$work/files")
[ -n "$units" ] || fail "no systemd user unit in the package"
! grep -q '\.wants/' "$work/files" || fail "the package ships enabling links: $(grep '\.wants/' "$work/files")"
for unit in $units; do
    for script in postinst postrm; do
        grep -q "^    for unit in .*\b$unit\b" "$work/control/$script" || fail "$script leaves out $unit"
    done
done
grep -q 'deb-systemd-helper --user enable "$unit"' "$work/control/postinst" || fail "postinst enables nothing"
grep -q 'deb-systemd-helper --user purge "$unit"' "$work/control/postrm" || fail "postrm does not purge"
for script in postinst postrm; do
    [ -x "$work/control/$script" ] || fail "$script is not executable"
    sh -n "$work/control/$script" || fail "$script is not valid sh"
done

# The scripts against a deb-systemd-helper that notes its calls: a first installation
# enables, an upgrade after "systemctl --global disable" leaves the unit disabled.
mkdir "$work/stub"
cat >"$work/stub/deb-systemd-helper" <<'STUB'
#!/bin/sh
echo "$*" >>"$STUB_LOG"
[ "$2" != was-enabled ] && [ "$3" != was-enabled ] || [ "$STUB_WAS_ENABLED" = yes ]
STUB
chmod +x "$work/stub/deb-systemd-helper"
if [ "$driverd" = yes ]; then
    for path in ./usr/bin/zel-usb-driverd ./usr/lib/systemd/user/zel-usb-driverd.service \
        ./usr/share/man/man1/zel-usb-driverd.1.gz ./usr/share/doc/zel-usb-cpl/driverd.md; do
        grep -q " $path\$" "$work/files" || fail "the package lacks $path"
    done
fi
# zel-usb-driverd's unit is the one users choose; the package enables the others.
chosen=zel-usb-driverd.service
first_unit=$(echo "$units" | grep -vx "$chosen" | head -1)
for was in yes no; do
    : >"$work/calls"
    STUB_LOG=$work/calls STUB_WAS_ENABLED=$was PATH=$work/stub:$PATH \
        sh "$work/control/postinst" configure || fail "postinst failed"
    if [ $was = yes ]; then
        grep -qx -- "--user enable $first_unit" "$work/calls" || fail "a first installation does not enable $first_unit"
        ! grep -q -- "--user \(enable\|update-state\) $chosen" "$work/calls" || fail "the package enables $chosen"
    else
        ! grep -q -- "--user enable" "$work/calls" || fail "an upgrade enables $first_unit again after it was disabled"
        grep -qx -- "--user update-state $first_unit" "$work/calls" || fail "an upgrade does not update the state"
    fi
done

! grep -q '\.qm$' "$work/files" || fail "translations shipped as files as well"

dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zel-usb-cpl/copyright >"$work/copyright"
head -1 "$work/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not machine-readable"
grep -q '^License: Expat$' "$work/copyright" || fail "the copyright file names no licence"
grep -q '^Homepage: https://' "$work/control/control" || fail "no Homepage"
grep -q '^Depends:.*init-system-helpers' "$work/control/control" || fail "no dependency on deb-systemd-helper"
echo "package OK: $(basename "$deb")"
