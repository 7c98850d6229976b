#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the program, its module and assets, and the desktop's
# entry, icon and metadata, which the desktop's own validators accept.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() { if [ -e "$prefix/$1" ]; then echo "ok   $1"; else echo "MISSING $1"; fail=1; fi; }
expect lib/vexal-studio/vexal_studio
expect lib/vexal-studio/data/libapp.so
expect lib/vexal-studio/data/assets/studio/host_keys.js
expect bin/vexal_studio
expect share/applications/app.vexal.Studio.desktop
expect share/icons/hicolor/scalable/apps/app.vexal.Studio.svg
expect share/metainfo/app.vexal.Studio.metainfo.xml
# Nothing of the tests or the stand-in services.
if find "$prefix" -name 'tst_*' -o -name 'vexal_devstack' | grep -q .; then
  echo "test or stand-in files installed"; fail=1
fi

desktop-file-validate "$prefix/share/applications/app.vexal.Studio.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/app.vexal.Studio.metainfo.xml"
grep -qx 'Name=VEXAL Studio' "$prefix/share/applications/app.vexal.Studio.desktop" || { echo "name"; fail=1; }
grep -qx 'Categories=Graphics;' "$prefix/share/applications/app.vexal.Studio.desktop" || { echo "category"; fail=1; }
grep -q '<release version="1.0.10+11"' "$prefix/share/metainfo/app.vexal.Studio.metainfo.xml" || { echo "version"; fail=1; }
# The icon is a drawing of its own, with the wordmark's dot.
grep -q 'fill="#FFDE59"' "$prefix/share/icons/hicolor/scalable/apps/app.vexal.Studio.svg" || { echo "icon"; fail=1; }

# The link on the PATH starts the installed program, which finds its module: without a display
# it gets as far as the window.
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb VEXAL_DATA_DIR="$prefix/data" \
      "$prefix/bin/vexal_studio" 2>&1)
code=$?
set -e
echo "$out"
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; fail=1; }
grep -q '^\[VEXAL\] host: data folder '"$prefix"'/data;' <<<"$out" || { echo "no host line"; fail=1; }
grep -q '^vexal_studio: cannot create the window: ' <<<"$out" || { echo "no reason line"; fail=1; }

[ "$fail" -eq 0 ] && echo "install layout: 1 passed, 0 failed" || { echo "install layout: 0 passed, 1 failed"; exit 1; }
