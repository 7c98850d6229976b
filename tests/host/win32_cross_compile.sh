#!/usr/bin/env bash
# Builds the Windows host's pieces and the program's resources with mingw-w64, so they keep
# compiling on a Linux machine, and runs their check program under Wine when Wine is installed.
# The sources see the host's headers only through the host's published header tree, as the
# program's own build does.
#   win32_cross_compile.sh <source root> <output folder> <host header tree> <resource file> <version>
set -euo pipefail
src=$1
out=$2
tree=$3
rc=$4
version=$5
mkdir -p "$out"
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
windres=$(command -v x86_64-w64-mingw32-windres)
"$windres" --input-format=rc --output-format=coff "$rc" "$out/vexal_studio.res.o"
"$cxx" -std=c++20 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE \
  -DVEXAL_VERSION_PARTS="${version//./,}" \
  -I"$tree" \
  "$src/host/host_rules.cpp" "$src/host/windows/win32_host.cpp" "$src/tests/host/win32_check.cpp" \
  "$out/vexal_studio.res.o" \
  -static -lole32 -ldwmapi -lshcore -luser32 -ladvapi32 -lversion -o "$out/win32_check.exe"
echo "built $out/win32_check.exe"
if command -v wine >/dev/null 2>&1; then
  # Headless: a console program needs no display. The Wine prefix (some 700 MB) is made for this
  # run and removed after it.
  prefix=$(mktemp -d)
  trap 'WINEPREFIX="$prefix" wineserver -w; rm -rf "$prefix"' EXIT
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" wine "$out/win32_check.exe"
else
  echo "wine is not installed: built, not run"
fi
