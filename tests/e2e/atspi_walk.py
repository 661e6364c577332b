#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds of the running program over the real AT-SPI bus, and hears while
the user works it by keyboard alone (keys sent through xdotool to the X display).

Usage: atspi_walk.py PID TREE FIRST SECOND
  PID     the program's process id (its application on the bus)
  TREE    the folder to scan (typed into the folder dialog)
  FIRST   the pair's first file, SECOND its second, in the search's order

The walk: Tab to the folder button, Space, type TREE, Return; the three lists and their rows
by name; Tab past "Aufräumen…" and AllFilesList to SameContentList, Down shows the pair; Tab to
PairPathsList, Down marks the second file, heard as a focus event on that row; the marked row
and the delete button's description; the row's menu; Ctrl+Up reaches the first file without
marking it, and its menu offers the trash; Delete (Entf) deletes FIRST. Exit code 0 when all of it holds, 1 with a reason.
"""

import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The bindings call some of their own functions deprecated; they are what the bus offers.
warnings.simplefilter("ignore", DeprecationWarning)

KEPT = "bleibt erhalten"
GOES = "wird beim Löschen entfernt"


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def pump(seconds=0.0):
    """Lets the bus deliver its events for the given time (at least once)."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def wait_for(what, check, explain=None, seconds=60):
    """Runs check until it gives something true, pumping events between; fails after seconds
    with what explain() says of the state then."""
    deadline = time.monotonic() + seconds
    while True:
        pump()
        try:
            value = check()
        except GLib.Error:
            value = None  # an object that went away meanwhile
        if value:
            return value
        if time.monotonic() >= deadline:
            fail("timed out waiting for " + what + (": " + explain() if explain else ""))
        time.sleep(0.05)


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)


def fresh(node):
    node.clear_cache()
    return node


def states(node):
    state_set = fresh(node).get_state_set()
    return {s.value_nick for s in state_set.get_states()}


def children(node):
    fresh(node)
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def find(node, role, name, depth=0):
    """The first descendant of that role and name (depth-first), or None."""
    if depth > 8:
        return None
    fresh(node)
    if node.get_role_name() == role and node.get_name() == name:
        return node
    # A list's rows are not searched: there may be millions of them.
    if node.get_role() == Atspi.Role.LIST:
        return None
    for child in children(node):
        if child is not None:
            found = find(child, role, name, depth + 1)
            if found is not None:
                return found
    return None


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def focused_names(node, depth=0):
    """The roles and names of the focused objects below node, lists' rows left out."""
    found = []
    if depth > 8:
        return found
    if "focused" in states(node) or "active" in states(node):
        found.append((node.get_role_name(), node.get_name(), sorted(states(node))))
    if node.get_role() != Atspi.Role.LIST:
        for child in children(node):
            if child is not None:
                found += focused_names(child, depth + 1)
    return found


def row_names(lst):
    return [fresh(row).get_name() for row in children(lst)]


class Heard:
    """The focus and selection events of list rows, in the order they came."""

    def __init__(self):
        self.events = []
        self.sources = []  # the objects the events came from, in the same order
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ("object:state-changed:focused", "object:state-changed:selected", "focus:",
                     "object:state-changed:showing", "window:"):
            self.listener.register(kind)

    def on_event(self, event):
        try:
            role = event.source.get_role_name()
            name = event.source.get_name()
        except GLib.Error:
            role, name = "?", "?"
        self.events.append((event.type, event.detail1, role, name))
        self.sources.append(event.source)

    def clear(self):
        pump()
        self.events.clear()
        self.sources.clear()

    def source_of(self, role):
        """The last object of that role an event came from, or None."""
        for (kind, detail, heard_role, name), source in zip(reversed(self.events),
                                                             reversed(self.sources)):
            if heard_role == role:
                return source
        return None

    def rows_that_became(self, state):
        """The names of the rows heard taking on the state ("focused", "selected")."""
        return [
            name
            for kind, detail, role, name in self.events
            if kind.startswith("object:state-changed:" + state) and detail == 1
            and role == "list item"
        ]


def main():
    if len(sys.argv) != 5:
        fail("usage: atspi_walk.py PID TREE FIRST SECOND")
    pid, tree, first, second = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    Atspi.init()
    heard = Heard()

    app = wait_for("the program on the accessibility bus", lambda: application(pid), seconds=90)
    window = wait_for("the main window", lambda: find(app, "frame", "Quorvane"))
    button = wait_for("ChooseFolderButton", lambda: find(window, "push button", "Pfad wählen"))
    lists = {}
    for name in ("Alle Dateien", "Dateien mit gleichem Inhalt", "Doppelte Dateien"):
        lists[name] = wait_for("the list " + name, lambda name=name: find(window, "list", name))
    all_files, same, pair = (lists[n] for n in lists)
    delete = find(window, "push button", "Lösche doppelte Datei")
    if delete is None:
        fail("no push button 'Lösche doppelte Datei'")

    # No markup on the bus, from any control.
    def no_markup(node, depth=0):
        if depth > 8:
            return
        fresh(node)
        for text in (node.get_name(), node.get_description()):
            if "<" in text or "&lt;" in text or "&amp;" in text:
                fail("markup on the bus: %r of %s" % (text, node.get_role_name()))
        # The rows too, where there are few.
        if node.get_role() != Atspi.Role.LIST or node.get_child_count() <= 50:
            for child in children(node):
                if child is not None:
                    no_markup(child, depth + 1)

    no_markup(app)

    # Tab reaches the folder button first; Space opens the dialog.
    key("Tab")
    wait_for("the focus on the folder button", lambda: "focused" in states(button))
    key("space")
    dialog_field = None
    deadline = time.monotonic() + 60
    while dialog_field is None and time.monotonic() < deadline:
        pump(0.2)
        for child in children(app):
            if child is not None and fresh(child).get_name().startswith("Pfad w"):
                dialog_field = child
    if dialog_field is None:
        fail("the folder dialog did not appear on the bus")
    pump(0.5)  # the dialog gives its path field the focus
    key("ctrl+a")
    type_text(tree)
    for _ in range(5):
        key("Return")
        pump(1.0)
        if not any(
            child is not None and fresh(child).get_name().startswith("Pfad w")
            for child in children(app)
        ):
            break
    else:
        fail("the folder dialog did not close")

    # The scan fills the lists: every file by its name, its whole path as the description;
    # the pair by its second file's name, both paths as the description.
    wait_for("the scan's pair", lambda: fresh(same).get_child_count() == 1)
    files = {fresh(row).get_name(): row.get_description() for row in children(all_files)}
    print("AllFilesList rows:", files)
    for path in (first, second, tree + "/alone.txt"):
        name = path.rsplit("/", 1)[1]
        if files.get(name) != path:
            fail("AllFilesList has no row %r described as %r: %r" % (name, path, files))
    if "Table" not in fresh(all_files).get_interfaces():
        fail("AllFilesList has no table interface: %r" % all_files.get_interfaces())
    table = all_files.get_table_iface()
    if table.get_n_rows() != len(files) or table.get_n_columns() != 1:
        fail("AllFilesList answers as a table of %d x %d, not %d x 1"
             % (table.get_n_rows(), table.get_n_columns(), len(files)))
    same_row = children(same)[0]
    print("SameContentList rows:", [(same_row.get_name(), same_row.get_description())])
    if same_row.get_name() != second.rsplit("/", 1)[1] or \
            same_row.get_description() != first + "\n" + second:
        fail("the pair's row: %r, %r" % (same_row.get_name(), same_row.get_description()))

    # The focus is back on the folder button once the dialog has gone; then Tab to
    # "Aufräumen…" beside the labels, Tab to AllFilesList, Tab to SameContentList; Down shows
    # the pair.
    wait_for("the focus back on the folder button", lambda: "focused" in states(button),
             lambda: "frame %r, button %r, focused %r; X focus, active window: %s" % (
                 states(window), states(button), focused_names(app),
                 subprocess.run(["sh", "-c", "xdotool getwindowfocus getwindowname;"
                                 "xprop -root _NET_ACTIVE_WINDOW"],
                                capture_output=True, text=True).stdout.strip()))
    key("Tab")
    clean_up = find(window, "push button", "Aufräumen…")
    wait_for("the focus on the clean-up button", lambda: "focused" in states(clean_up))
    key("Tab")
    wait_for("the focus on AllFilesList", lambda: "focused" in states(all_files))
    key("Tab")
    wait_for("the focus on SameContentList", lambda: "focused" in states(same))
    heard.clear()
    key("Down")
    wait_for("the pair's paths", lambda: row_names(pair) == [first, second])
    wait_for("the pair's row heard as selected", lambda: heard.rows_that_became("selected"))
    same_row = children(same)[0]
    if not {"selectable", "selected"} <= states(same_row):
        fail("the chosen pair row's states: %r" % states(same_row))

    rows = children(pair)
    if "selected" not in states(rows[0]) or "selected" in states(rows[1]):
        fail("the first path is not the one marked: %r, %r" % (states(rows[0]), states(rows[1])))
    if fresh(rows[0]).get_description() != KEPT or fresh(rows[1]).get_description() != GOES:
        fail("descriptions %r, %r" % (rows[0].get_description(), rows[1].get_description()))
    no_markup(app)  # now with the pair's paths in the descriptions
    description = fresh(delete).get_description()
    print("DeleteButton:", description)
    if second not in description or first not in description or "<" in description:
        fail("the delete button's description does not say which file goes: %r" % description)
    if description.index(second) > description.index(first):
        fail("the delete button's description names the kept file first: %r" % description)

    # Tab to PairPathsList: its current row is heard; Down marks the second path.
    heard.clear()
    key("Tab")
    wait_for("the focus on PairPathsList", lambda: "focused" in states(pair))
    wait_for("the marked row heard as focused", lambda: first in heard.rows_that_became("focused"))
    heard.clear()
    key("Down")
    wait_for("the second path heard as focused", lambda: second in heard.rows_that_became("focused"))
    wait_for("the second path heard as selected", lambda: second in heard.rows_that_became("selected"))
    print("heard:", heard.events)
    rows = children(pair)
    if not {"focused", "selected", "selectable"} <= states(rows[1]):
        fail("the second path's states: %r" % states(rows[1]))
    if "selected" in states(rows[0]) or "focused" in states(rows[0]):
        fail("the first path's states: %r" % states(rows[0]))
    if fresh(rows[1]).get_description() != KEPT or fresh(rows[0]).get_description() != GOES:
        fail("descriptions after the move: %r, %r" % (rows[0].get_description(),
                                                      rows[1].get_description()))
    description = wait_for(
        "the delete button's description to follow the mark",
        lambda: (lambda d: d if d.index(first) < d.index(second) else None)(
            fresh(delete).get_description()),
        lambda: fresh(delete).get_description(),
    )
    print("DeleteButton:", description)

    # The menu key and Shift+F10 open the row's menu, heard as it opens; Esc closes it and
    # leaves the mark where it was.
    for keys in (["Menu"], ["shift+F10"]):
        heard.clear()
        key(*keys)
        menu = wait_for("the row's menu heard as it opens (%s)" % keys[0],
                        lambda: heard.source_of("popup menu"),
                        lambda: "heard %r" % heard.events)
        if menu.get_name() != second:
            fail("the menu is named %r, not after its row %r" % (menu.get_name(), second))
        items = [fresh(item).get_name() for item in children(menu)]
        print("menu:", items, "heard:", heard.events)
        if "Öffnen" not in items or "Pfad kopieren" not in items:
            fail("the menu's items: %r" % items)
        # Opened by keyboard, the menu starts on its first item, which is heard.
        wait_for("the first item heard as focused",
                 lambda: any(kind.startswith("object:state-changed:focused") and detail == 1
                             and role == "menu item" and name == "Öffnen"
                             for kind, detail, role, name in heard.events),
                 lambda: "heard %r" % heard.events)
        key("Escape")
        wait_for("the menu closed", lambda: "showing" not in states(menu))
        wait_for("the focus back on PairPathsList", lambda: "focused" in states(pair))
        if "selected" not in states(children(pair)[1]):
            fail("the menu moved the mark")

    # Ctrl+Up reaches the file that is not marked without marking it, heard with what becomes
    # of it; its menu holds the endings (trash and the others). The list says how to get there.
    if "Strg" not in fresh(pair).get_description():
        fail("PairPathsList does not say how to reach the other file: %r"
             % pair.get_description())
    heard.clear()
    key("ctrl+Up")
    wait_for("the first path heard as focused", lambda: first in heard.rows_that_became("focused"),
             lambda: "heard %r" % heard.events)
    rows = children(pair)
    if "focused" not in states(rows[0]) or "selected" in states(rows[0]) or \
            "selected" not in states(rows[1]):
        fail("after Ctrl+Up: %r, %r" % (states(rows[0]), states(rows[1])))
    if fresh(rows[0]).get_description() != GOES:
        fail("the unmarked row's description: %r" % rows[0].get_description())
    heard.clear()
    key("Menu")
    menu = wait_for("the unmarked row's menu", lambda: heard.source_of("popup menu"),
                    lambda: "heard %r" % heard.events)
    items = [fresh(item).get_name() for item in children(menu)]
    print("menu of the unmarked row:", menu.get_name(), items)
    if menu.get_name() != first or "In den Papierkorb verschieben" not in items:
        fail("the unmarked row's menu %r: %r" % (menu.get_name(), items))
    key("Escape")
    wait_for("the menu closed", lambda: "showing" not in states(menu))
    wait_for("the focus back on PairPathsList", lambda: "focused" in states(pair))

    # Entf: the first file goes, as a press of the button would do.
    key("Delete")
    wait_for("the pair gone from the lists", lambda: fresh(same).get_child_count() == 0)
    wait_for("the paths cleared", lambda: fresh(pair).get_child_count() == 0)
    print("deleted by keyboard")


if __name__ == "__main__":
    main()
