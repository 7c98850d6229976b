#!/usr/bin/env bash
# Configures a second build folder whose rooms publish forwarding headers instead of links, checks
# that its header trees hold no link, and runs the rooms' probes there.
#   forwarding_headers_check.sh <source root> <build folder> <generator>
set -euo pipefail
src=$1
out=$2
generator=$3
cmake -S "$src" -B "$out" -G "$generator" -DVEXAL_FORWARDING_HEADERS=ON -DVEXAL_BUILD_BENCH=OFF \
  >"$out.configure.log" 2>&1 || { cat "$out.configure.log"; exit 1; }
links=$(find "$out/rooms" -type l | head -5)
if [ -n "$links" ]; then
  echo "the header trees still hold links:"
  echo "$links"
  exit 1
fi
count=$(find "$out/rooms" -type f -name '*.h' | wc -l)
echo "$count forwarding headers"
ctest --test-dir "$out" -L '^rooms$' --output-on-failure
