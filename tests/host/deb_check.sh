#!/usr/bin/env bash
# The Debian package made by scripts/package-deb from this build: its files, the dependencies it
# declares (and that Debian can satisfy them), and that the unpacked program starts.
set -euo pipefail
src=$1
build=$2
deb=$(bash "$src/scripts/package-deb" "$build" | tail -n 1)
echo "package: $deb"
fail=0
no() { echo "FAIL: $*"; fail=1; }

[ "$(dpkg-deb -f "$deb" Package)" = vexal-studio ] || no "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.10+11 ] || no "version"
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || no "section"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/lib/vexal-studio/vexal_studio ./usr/lib/vexal-studio/data/libapp.so \
         ./usr/lib/vexal-studio/data/assets/studio/app_frame.js ./usr/bin/vexal_studio \
         ./usr/share/applications/app.vexal.Studio.desktop \
         ./usr/share/icons/hicolor/scalable/apps/app.vexal.Studio.svg \
         ./usr/share/metainfo/app.vexal.Studio.metainfo.xml; do
  grep -qx -- "$f" <<<"$contents" || no "missing $f"
done
grep -q 'tst_\|vexal_devstack\|/tests/' <<<"$contents" && no "test files in the package"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Found from the binaries (the libraries it links) and declared by hand (what it starts by name).
for d in libc6 libqt6core6 libqt6widgets6 libqt6webenginecore6 libqt6webenginewidgets6 \
         libqt6multimedia6 libqt6dbus6 libqt6keychain1 libqcoro6core0 libxcb1 \
         libqt6webenginecore6-bin qt6-qpa-plugins xdg-utils; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || no "Depends lacks $d"
done
# Every dependency exists in this Debian release.
apt-get install -s -qq "$deb" >/dev/null || no "apt cannot satisfy the dependencies"

# Unpacked, the program finds its module and starts (no display here: it stops at the window).
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb VEXAL_DATA_DIR="$root/data" \
      "$root/usr/bin/vexal_studio" 2>&1)
code=$?
set -e
echo "$out"
[ "$code" -eq 1 ] || no "exit code $code"
grep -q '^\[VEXAL\] host: data folder' <<<"$out" || no "did not start"

if [ "$fail" -eq 0 ]; then echo "debian package: 1 passed, 0 failed"; else echo "debian package: 0 passed, 1 failed"; exit 1; fi
