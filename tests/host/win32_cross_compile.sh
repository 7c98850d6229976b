#!/usr/bin/env bash
# Builds the Windows host's pieces with mingw-w64, so they keep compiling on a Linux machine, and
# runs their check program under Wine when Wine is installed.
set -euo pipefail
src=$1
out=$2
mkdir -p "$out"
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
"$cxx" -std=c++20 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE \
  -I"$src" \
  "$src/host/host_rules.cpp" "$src/host/windows/win32_host.cpp" "$src/tests/host/win32_check.cpp" \
  -static -lole32 -ldwmapi -lshcore -luser32 -ladvapi32 -o "$out/win32_check.exe"
echo "built $out/win32_check.exe"
if command -v wine >/dev/null 2>&1; then
  WINEPREFIX="$out/wine" WINEDEBUG=-all wine "$out/win32_check.exe"
else
  echo "wine is not installed: built, not run"
fi
