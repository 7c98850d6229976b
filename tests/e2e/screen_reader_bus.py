#!/usr/bin/python3
# The product as a screen reader meets it from outside the process: vexal_studio runs on a virtual
# display with the desktop's accessibility bus, and this script (an accessibility client, like a
# screen reader) finds the sign-in screen's fields and buttons by name and role.
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

WANTED = {
    "Mobile number": {pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT},
    "Send OTP": {pyatspi.ROLE_PUSH_BUTTON},
    "VEXAL": {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC},
}


def private_use(text):
    return any(0xE000 <= ord(c) <= 0xF8FF or ord(c) >= 0xF0000 for c in text or "")


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1440x900x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("screen_reader_bus: the virtual display did not start")
    return xvfb, ":" + number


def find_app(name_parts, deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and any(p in (app.name or "").lower() for p in name_parts):
                return app
        time.sleep(0.25)
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def main():
    build = os.environ.get("VEXAL_BUILD_DIR")
    if not build:
        sys.exit("screen_reader_bus: VEXAL_BUILD_DIR is not set")
    home = tempfile.mkdtemp(prefix="vexal-a11y-")
    xvfb, display = start_display()
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "VEXAL_DATA_DIR": os.path.join(home, "studio"),
    })
    app_process = subprocess.Popen([os.path.join(build, "vexal_studio")], env=env)
    try:
        deadline = time.time() + 90
        app = find_app(("vexal",), deadline)
        if app is None:
            print("FAIL: vexal_studio never appeared on the accessibility bus")
            return 1
        found = {}
        glyphs = []
        while time.time() < deadline:
            found.clear()
            glyphs.clear()
            for node in walk(app):
                try:
                    name, role = node.name, node.getRole()
                except Exception:
                    continue
                if name in WANTED and role in WANTED[name]:
                    found[name] = node.getRoleName()
                if private_use(name):
                    glyphs.append(repr(name))
            if len(found) == len(WANTED):
                break
            time.sleep(0.5)
        for name in WANTED:
            print(f"{name!r}: {found.get(name, 'not found')}")
        if len(found) != len(WANTED):
            print("FAIL: not every control of the sign-in screen was found by name")
            return 1
        if glyphs:
            print("FAIL: icon glyphs are read out: " + ", ".join(glyphs))
            return 1

        # Pressing "Send OTP" with no number shows a notice; a reader meets it as a notification
        # carrying its text, without moving there.
        send = next(n for n in walk(app) if n.name == "Send OTP")
        action = send.queryAction()
        action.doAction(0)
        notice_text = None
        while time.time() < deadline and notice_text is None:
            for node in walk(app):
                try:
                    if node.getRole() == pyatspi.ROLE_NOTIFICATION and "10-digit" in (node.name or ""):
                        notice_text = node.name
                except Exception:
                    continue
            time.sleep(0.25)
        print(f"notice: {notice_text!r}")
        if notice_text is None:
            print("FAIL: the sign-in notice never reached the bus as a notification")
            return 1
        print("2 passed, 0 failed")
        return 0
    finally:
        app_process.terminate()
        try:
            app_process.wait(10)
        except subprocess.TimeoutExpired:
            app_process.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
