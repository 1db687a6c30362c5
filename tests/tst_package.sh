#!/usr/bin/env bash
# The Debian package as CPack makes it from a build folder: its name, its exact file list, its
# dependencies, real icon files, and the verdicts of desktop-file-validate, appstreamcli and
# systemd-analyze (the user unit of the service).
# Usage: tst_package.sh BUILD_DIR
set -euo pipefail
build_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/quilmip_5.0.0_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"

id=example.quilm.QuilmIP
unit=./usr/lib/systemd/user/quilmip.service
expected=(./usr/bin/quilmip ./usr/bin/quilmipd "$unit" "./usr/share/applications/$id.desktop"
  "./usr/share/metainfo/$id.metainfo.xml" "./usr/share/icons/hicolor/scalable/apps/$id.svg")
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x$size/apps/$id.png")
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$files" = "$want" ] || fail "file list differs:$(diff <(echo "$want") <(echo "$files"))"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite qt6-wayland libcurl4 libc6 libsystemd0; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
share="$work/root/usr/share"
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# The unit as packaged, but for the program's place: verify needs the program it names to exist,
# and knows no other root for a user unit. It warns of unknown keys with status 0: any word fails.
grep -qx 'ExecStart=/usr/bin/quilmipd' "$work/root/$unit" || fail "unit: $(grep ExecStart "$work/root/$unit")"
mkdir -m 700 "$work/runtime"
sed "s#^ExecStart=/usr/bin/quilmipd#ExecStart=$work/root/usr/bin/quilmipd#" "$work/root/$unit" \
  >"$work/quilmip.service"
verdict=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user verify "$work/quilmip.service" 2>&1) ||
  fail "systemd-analyze verify: $verdict"
[ -z "$verdict" ] || fail "systemd-analyze verify: $verdict"
# Verified, never started: a user manager needs a machine booted with systemd, which CI's
# container is not (systemd --user refuses there), and on a desktop the unit would run as the
# user who runs the tests, in their data folder. tst_service runs the service itself, readiness
# through NOTIFY_SOCKET included.
[ -d /run/systemd/system ] || echo "NOTE: not booted with systemd, no user manager can run here"
/usr/bin/python3 - "$share/icons/hicolor" "$id" <<'PY' || fail "icon files"
import struct, sys, xml.etree.ElementTree as ET
root, name = sys.argv[1], sys.argv[2]
for size in (16, 22, 24, 32, 48, 64, 128, 256):
    with open(f"{root}/{size}x{size}/apps/{name}.png", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{size}: not a PNG"
    assert struct.unpack(">II", head[16:24]) == (size, size), f"{size}: wrong size"
svg = ET.parse(f"{root}/scalable/apps/{name}.svg").getroot()
assert svg.tag == "{http://www.w3.org/2000/svg}svg" and len(svg) >= 3, "not the drawing"
PY
echo "PASS: $(basename "$deb"): ${#expected[@]} files, Depends: $depends"
