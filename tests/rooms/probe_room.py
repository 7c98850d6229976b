#!/usr/bin/env python3
"""Compiles a one-line source that includes <header> exactly as a file of <room> is compiled (the
room's own command from the build's compile database), and checks that it builds or that it stops
on exactly that header.

    probe_room.py <compile_commands.json> <room> <header> yes|no <work folder>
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


def probe_arguments(command, source):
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
    result = subprocess.run(probe_arguments(entry["command"], source), cwd=entry["directory"],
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


main()
