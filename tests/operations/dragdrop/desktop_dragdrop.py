#!/usr/bin/python3
"""View, drag-out and drop with a real X server: the built program and a GTK window standing in
for the file manager, driven by the mouse (xdotool) and read through the accessibility bus.

    desktop_dragdrop.py PROGRAM SCENARIO
"""
import os
import shutil
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "session", "desktop"))
from desktop import Program, Skip, run, wait_until  # noqa: E402
from desktop_test import FILES, make_archive, opened  # noqa: E402


def xdotool(desktop, *args):
    tool = shutil.which("xdotool")
    if not tool:
        raise Skip("xdotool is not installed (scripts/install-deps installs it)")
    subprocess.run([tool] + [str(a) for a in args], env=desktop.env, check=True)


def drag(desktop, start, end):
    """Presses the left button at `start`, moves in small steps to `end` and lets go there."""
    xdotool(desktop, "mousemove", start[0], start[1])
    time.sleep(0.2)
    xdotool(desktop, "mousedown", 1)
    steps = 25
    for i in range(1, steps + 1):
        xdotool(desktop, "mousemove", start[0] + (end[0] - start[0]) * i // steps,
                start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.05)
    time.sleep(0.5)
    xdotool(desktop, "mouseup", 1)


def peer(desktop, mode, x, y, path):
    """The GTK stand-in for the file manager, on the screen at (x, y)."""
    try:
        subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Gtk', '3.0')"], check=True,
                       stderr=subprocess.DEVNULL)
    except subprocess.CalledProcessError:
        raise Skip("GTK 3 for Python (gir1.2-gtk-3.0) is not installed")
    ready = os.path.join(desktop.work, "peer-%s.ready" % mode)
    with open(os.path.join(desktop.work, "peer-%s.log" % mode), "wb") as log:
        desktop._spawn([sys.executable, os.path.join(HERE, "gtk_peer.py"), mode, str(x), str(y), path, ready], stdout=log,
                       stderr=subprocess.STDOUT)
    wait_until(lambda: os.path.exists(ready) and os.path.getsize(ready) > 0, "the %s window" % mode)
    return x + 100, y + 100  # its middle


def cell_middle(program, entries, name):
    """Screen middle of the entry list's cell showing `name`."""
    Table = program.Atspi.Table
    column = program.column(entries, "Filename")
    for r in range(Table.get_n_rows(entries)):
        cell = Table.get_accessible_at(entries, r, column)
        if cell.get_name() == name:
            box = cell.get_extents(program.Atspi.CoordType.SCREEN)
            return box.x + min(box.width // 2, 30), box.y + box.height // 2
    raise AssertionError("no row %r" % name)


def temp_files(program):
    """Files the program left below its temporary folder (settings and sockets aside)."""
    root = os.path.join(os.path.dirname(program.log), "tmp")
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return found


def exit_program(program, main):
    program.press(program.find(main, "menu item", "Exit"))
    wait_until(lambda: not program.alive(), "the program to end")


def view_double_click(desktop, program_path):
    # The desktop's opener, replaced: it keeps a copy of what it was given.
    bin_dir = os.path.join(desktop.work, "bin")
    seen = os.path.join(desktop.work, "seen")
    os.makedirs(bin_dir)
    os.makedirs(seen)
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\ncp "$1" "%s/copy"\nprintf "%%s" "$1" > "%s/path"\n' % (seen, seen))
    os.chmod(opener, stat.S_IRWXU)
    desktop.env["PATH"] = bin_dir + ":" + desktop.env.get("PATH", "/usr/bin:/bin")
    archive = make_archive(desktop.work)
    program = Program(desktop, program_path, [archive])
    main, entries = opened(program, archive)
    x, y = cell_middle(program, entries, "a.txt")
    assert program.Atspi.generate_mouse_event(x, y, "b1d")
    wait_until(lambda: os.path.exists(os.path.join(seen, "path")), "the viewer to be given the file")
    viewed = open(os.path.join(seen, "path")).read()
    assert os.path.basename(viewed) == "a.txt", viewed
    assert open(os.path.join(seen, "copy"), "rb").read() == FILES["a.txt"]
    assert os.path.isfile(viewed)
    exit_program(program, main)
    assert not os.path.exists(viewed), viewed
    assert temp_files(program) == [], temp_files(program)


def drag_out(desktop, program_path):
    archive = make_archive(desktop.work)
    target = os.path.join(desktop.work, "desktop-folder")
    os.makedirs(target)
    drop_at = peer(desktop, "target", 1060, 100, target)
    program = Program(desktop, program_path, [archive])
    main, entries = opened(program, archive)
    start = cell_middle(program, entries, "mid.txt")
    program.click(program.Atspi.Table.get_accessible_at(entries, 0, 0), 0.2)  # focus the window
    drag(desktop, cell_middle(program, entries, "mid.txt"), drop_at)
    received = os.path.join(target, ".received")
    wait_until(lambda: os.path.exists(received), "the drop to reach the file manager")
    assert open(received).read().split() == ["mid.txt"], open(received).read()
    assert open(os.path.join(target, "mid.txt"), "rb").read() == FILES["mid.txt"]
    assert start  # the row was found before the drag
    exit_program(program, main)
    assert temp_files(program) == [], temp_files(program)


def drop_open(desktop, program_path):
    archive = make_archive(desktop.work)
    program = Program(desktop, program_path, [])
    main = program.main_window()
    grab_at = peer(desktop, "source", 1060, 100, archive)
    box = main.get_extents(program.Atspi.CoordType.SCREEN)
    drag(desktop, grab_at, (box.x + box.width // 2, box.y + box.height // 2))
    opened(program, archive)


SCENARIOS = {f.__name__: f for f in (view_double_click, drag_out, drop_open)}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
