#!/usr/bin/env bash
# Configures a second build folder the way a Windows build is configured (forwarding headers
# instead of links, the static module, no session bus, libqrencode found without pkg-config) and
# checks what can be checked here without building it: the header trees hold no link, libqrencode
# was found by its header and library, nothing asks for D-Bus, the rooms' probes pass over the
# forwarding headers, and the sources that speak to the session bus on Linux compile without it.
#   portable_configure_check.sh <source root> <build folder> <generator>
set -euo pipefail
src=$1
out=$2
generator=$3
here=$(cd "$(dirname "$0")" && pwd)
log="$out.configure.log"
cmake -S "$src" -B "$out" -G "$generator" -DVEXAL_FORWARDING_HEADERS=ON -DVEXAL_STATIC_MODULE=ON \
  -DVEXAL_SESSION_BUS=OFF -DVEXAL_QRENCODE_PKG_CONFIG=OFF -DVEXAL_BUILD_BENCH=OFF \
  >"$log" 2>&1 || { cat "$log"; exit 1; }

links=$(find "$out/rooms" -type l | head -5)
if [ -n "$links" ]; then
  echo "the header trees still hold links:"
  echo "$links"
  exit 1
fi
echo "$(find "$out/rooms" -type f -name '*.h' | wc -l) forwarding headers"

grep -E -- "-- libqrencode: /.*qrencode" "$log" || { echo "libqrencode was not found by search"; exit 1; }

# Qt's own modules may bring Qt D-Bus on Linux; the project itself asks for neither it nor QCoro's.
if grep -q "^QCoro6DBus_DIR:" "$out/CMakeCache.txt" ||
   grep -q -- "-DVEXAL_SESSION_BUS" "$out/compile_commands.json"; then
  echo "the session bus is asked for although it is off"
  exit 1
fi

ctest --test-dir "$out" -L '^rooms$' --output-on-failure
python3 "$here/probe_room.py" --sources "$out/compile_commands.json" \
  '/(platform/qt_folder_opener|platform/qt_app_lifecycle|host/title_bar_theme)\.cpp$'
