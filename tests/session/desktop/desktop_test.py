#!/usr/bin/python3
"""The built program in a real X server, driven as a screen reader or a GUI test tool drives it:
through the accessibility bus, finding every control by its role and accessible name.

    desktop_test.py PROGRAM SCENARIO

Exit status 0: passed; 77: skipped (the X server or the accessibility bus cannot start here,
reason on standard output); anything else: failed.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Program, run, wait_until  # noqa: E402

# The archive every scenario opens: three files of different sizes, made by the real zip.
FILES = {
    "a.txt": b"hello\n",
    "big.bin": bytes(range(256)) * 20,
    "mid.txt": b"medium file contents here\n" * 20,
}

# Roles of controls a user acts on or reads; each needs a name.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "spin button",
                 "list", "tree", "tree table", "table", "page tab", "page tab list", "progress bar", "slider",
                 "menu item", "check menu item", "radio menu item", "tool bar", "status bar"}


def make_archive(folder, name="sample.zip"):
    source = os.path.join(folder, "source")
    os.makedirs(source)
    for file, data in FILES.items():
        with open(os.path.join(source, file), "wb") as f:
            f.write(data)
    archive = os.path.join(folder, name)
    subprocess.run(["zip", "-q", "-X", archive] + sorted(FILES), cwd=source, check=True)
    return archive


def opened(program, archive):
    """The main window with `archive` listed, and its entry list."""
    main = program.window("frame", lambda w: w.get_name().endswith(archive), "the main window showing " + archive)
    entries = program.find(main, name="Archive entries")
    assert entries.get_role_name() in ("tree", "tree table", "table"), entries.get_role_name()
    wait_until(lambda: program.Atspi.Table.get_n_rows(entries) == len(FILES), "the listed rows")
    return main, entries


def status(program, main, panel):
    """The text of the status panel described as `panel`."""
    bar = program.find(main, "status bar", "Status")
    return program.find(bar, "label", where=lambda label: label.get_description() == panel).get_name()


def open_read_sort(desktop, program_path):
    archive = make_archive(desktop.work)
    program = Program(desktop, program_path, [archive])
    main, entries = opened(program, archive)

    name, size = program.column(entries, "Filename"), program.column(entries, "Size")
    rows = program.rows(entries)
    assert sorted(row[name] for row in rows) == sorted(FILES), rows
    for row in rows:
        assert row[size] == str(len(FILES[row[name]])), row
    assert wait_until(lambda: status(program, main, "Number of files") == "File(s) : 3", "the file count")
    total = sum(len(data) for data in FILES.values())
    assert status(program, main, "Total size") == "Bytes : %d" % total, status(program, main, "Total size")

    # The first click on a caption sorts ascending by that column, the second descending.
    header = program.Atspi.Table.get_column_header(entries, size)
    by_size = sorted(FILES, key=lambda f: len(FILES[f]))
    names = lambda: [row[name] for row in program.rows(entries)]  # noqa: E731
    program.click(header, 0.3)
    wait_until(lambda: names() == by_size, "rows sorted by size, ascending")
    program.click(header, 0.7)
    wait_until(lambda: names() == by_size[::-1], "rows sorted by size, descending")


def extract(desktop, program_path):
    archive = make_archive(desktop.work)
    target = os.path.join(desktop.work, "target")
    program = Program(desktop, program_path, [archive])
    main, entries = opened(program, archive)

    tools = program.find(main, "tool bar", "Tool bar")
    program.press(program.find(tools, "push button", "Extract"))
    window = program.window("dialog", lambda w: w.get_name() == "Select extract directory", "the extract window")
    # On Linux a combo box is named by its text; the folder's edit field carries the name.
    folder = program.find(program.find(window, "combo box"), "text", "Extract folder")
    program.set_text(folder, target + "/")
    program.find(window, "radio button", "Extract all files")
    program.press(program.find(window, "push button", "Extract"))

    def extracted():
        boxes = program.windows("alert")
        assert not boxes, "unexpected message box: " + " / ".join(box_texts(program, boxes[0]))
        for file, data in FILES.items():
            path = os.path.join(target, file)
            if not os.path.isfile(path) or open(path, "rb").read() != data:
                return False
        return True

    wait_until(extracted, "the extracted files in " + target)
    wait_until(lambda: not program.windows("dialog"), "the extract window to close")
    extract_button = program.find(tools, "push button", "Extract")
    wait_until(lambda: extract_button.get_state_set().contains(program.Atspi.StateType.ENABLED),
               "the tool bar to be enabled again")
    assert sorted(os.listdir(target)) == sorted(FILES), os.listdir(target)


def box_texts(program, box):
    return [label.get_name() for label in program.find_all(box, "label") if label.get_name()]


def error_box(desktop, program_path):
    bad = os.path.join(desktop.work, "notes.zip")
    with open(bad, "w") as f:
        f.write("a text file, not an archive\n")
    program = Program(desktop, program_path, [bad])
    box = program.window("alert", what="the error box")
    assert any("not a valid Zip archive" in text for text in box_texts(program, box)), box_texts(program, box)
    buttons = program.find_all(box, "push button")
    assert [b.get_name() for b in buttons] == ["OK"], [b.get_name() for b in buttons]
    program.press(buttons[0])
    wait_until(lambda: not program.windows("alert"), "the error box to close")

    # The window stays usable: nothing listed, Open still offered, the program still running.
    main = program.main_window()
    entries = program.find(main, name="Archive entries")
    assert program.Atspi.Table.get_n_rows(entries) == 0
    tools = program.find(main, "tool bar", "Tool bar")
    assert program.find(tools, "push button", "Open").get_state_set().contains(program.Atspi.StateType.ENABLED)
    assert program.alive(), program.output()


def unnamed_controls(program, root):
    return ["%s in %s" % (node.get_role_name(), node.get_parent().get_role_name())
            for node in program.find_all(root, where=lambda n: n.get_role_name() in CONTROL_ROLES)
            if not node.get_name().strip()]


def every_control_named(desktop, program_path):
    archive = make_archive(desktop.work)
    program = Program(desktop, program_path, [archive])
    main, _ = opened(program, archive)
    assert unnamed_controls(program, main) == [], unnamed_controls(program, main)

    # The Preferences window, opened from its menu item.
    program.press(program.find(main, "menu item", "Preferences ..."))
    window = program.window("dialog", lambda w: w.get_name() == "Preferences", "the Preferences window")
    assert unnamed_controls(program, window) == [], unnamed_controls(program, window)
    program.find(window, "text", "Default extraction folder")
    program.find(window, "push button", "Browse: Default extraction folder")
    program.press(program.find(window, "push button", "Cancel"))
    wait_until(lambda: not program.windows("dialog"), "the Preferences window to close")


SCENARIOS = {f.__name__: f for f in (open_read_sort, extract, error_box, every_control_named)}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
