#!/usr/bin/env python3
"""Compiles a one-line source that includes <header> exactly as a file of <room> is compiled (the
room's own command from the build's compile database), and checks that it builds or that it stops
on exactly that header.

    probe_room.py <compile_commands.json> <room> <header> yes|no <work folder>

With --sources, checks instead that every source the database lists under a path matching
<pattern> compiles (syntax only) with its own command:

    probe_room.py --sources <compile_commands.json> <pattern>
"""
import json
import os
import re
import shlex
import subprocess
import sys


def room_command(database, room):
    marker = re.compile(r"CMakeFiles/" + re.escape(room) + r"\.dir/")
    with open(database, encoding="utf-8") as f:
        for entry in json.load(f):
            if marker.search(entry["command"]):
                return entry
    sys.exit(f"no source of {room} in {database}")


def syntax_arguments(command, source):
    args = shlex.split(command)
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    kept = [args[0]]
    rest = iter(args[1:])
    for arg in rest:
        if arg in ("-o", "-c", "-MT", "-MF"):
            next(rest, None)  # the object, the source and the dependency file are the probe's
        elif arg not in ("-MD", "-MMD"):
            kept.append(arg)
    return kept + ["-fsyntax-only", source]


def main():
    database, room, header, builds, work = sys.argv[1:6]
    entry = room_command(database, room)
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, f"{room}__{header.replace('/', '_')}.cpp")
    with open(source, "w", encoding="utf-8") as f:
        f.write(f'#include "{header}"\n')
    result = subprocess.run(syntax_arguments(entry["command"], source), cwd=entry["directory"],
                            capture_output=True, text=True)
    output = result.stdout + result.stderr
    if builds == "yes":
        if result.returncode != 0:
            sys.exit(f"{room} should see {header}:\n{output}")
        print(f"{room} sees {header}")
    else:
        if result.returncode == 0:
            sys.exit(f"{room} must not see {header}, and it does")
        # The build must stop on exactly this header, not on anything else.
        if f"{header}: No such file or directory" not in output:
            sys.exit(f"{room} failed on something else than {header}:\n{output}")
        print(f"{room} does not see {header}")


def check_sources(database, pattern):
    with open(database, encoding="utf-8") as f:
        entries = [e for e in json.load(f) if re.search(pattern, e["file"])]
    if not entries:
        sys.exit(f"no source matches {pattern}")
    failed = 0
    for entry in entries:
        result = subprocess.run(syntax_arguments(entry["command"], entry["file"]),
                                cwd=entry["directory"], capture_output=True, text=True)
        if result.returncode != 0:
            failed += 1
            print(f"{entry['file']} does not compile:\n{result.stdout}{result.stderr}")
    print(f"{len(entries) - failed} of {len(entries)} sources compile")
    sys.exit(1 if failed else 0)


if sys.argv[1] == "--sources":
    check_sources(*sys.argv[2:4])
else:
    main()
