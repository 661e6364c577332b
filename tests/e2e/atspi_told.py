#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the window tells over the real AT-SPI bus, as a screen reader user finds it, run as an
unprivileged user so that the kernel enforces the permissions.

Usage: atspi_told.py PID TREE LOCKED LONG UNREADABLE START_LOCKED OTHER GONE
  PID           the program's process id
  TREE          a tree with LOCKED (a folder without permission), LONG (a folder past the
                path limit), UNREADABLE (an unreadable copy) and three readable copies
  START_LOCKED  a folder without permission, chosen as the folder to search
  OTHER         a second tree with a pair of its own
  GONE          a folder with a pair that this walk searches, removes and searches again (F5)

The walk: TREE chosen; the message tells each cause with its count, and its details each
folder and file by name; a pair's unmarked file moved to the trash through the row menu, the
notice heard; START_LOCKED, /proc and GONE after its removal each give the message with the
folder and the reason, and the lists stay; a pair shown, then OTHER chosen: no path of the
earlier pair stays on screen; OTHER's pair shown, then F5: the same pair is shown again. Exit
code 0 when all of it holds, 1 with a reason.
"""

import os
import shutil
import sys
import time

from atspi_walk import (Heard, application, children, fail, find, fresh, key, pump, states,
                        type_text, wait_for)

NOTICE_ROLES = ("notification", "alert", "status bar")


def windows(app):
    return [child for child in children(app) if child is not None]


def message_box(app):
    """The program's message box (role alert), or None."""
    for child in windows(app):
        if fresh(child).get_role_name() in ("alert", "dialog") and child.get_name() == "Quorvane":
            return child
    return None


def descendants(node, keep, depth=0):
    """node's descendants for which keep(child) holds, depth-first."""
    found = []
    if depth > 6:
        return found
    for child in children(node):
        if child is None:
            continue
        if keep(fresh(child)):
            found.append(child)
        found += descendants(child, keep, depth + 1)
    return found


def texts(node, role):
    """The names of node's descendants of that role."""
    return [child.get_name() for child in descendants(node, lambda c: c.get_role_name() == role)]


def buttons(node):
    return descendants(node, lambda c: c.get_role_name() == "push button")


def text_fields(node):
    return descendants(node, lambda c: c.get_role_name() == "text" and "Text" in c.get_interfaces())


def read_message(app, what):
    box = wait_for("the message box " + what, lambda: message_box(app))
    pump(0.3)
    shown = "\n".join(t for t in texts(box, "label") if t)
    print("message (%s): %r" % (what, shown))
    return box, shown


def close_message(app, box):
    ok = [b for b in buttons(box) if fresh(b).get_name() == "OK"]
    if not ok:
        fail("the message box has no OK button: %r" % [b.get_name() for b in buttons(box)])
    ok[0].get_action_iface().do_action(0)
    wait_for("the message box closed", lambda: message_box(app) is None)


def choose(app, window, folder):
    """Presses the folder button and types folder into the dialog."""
    button = wait_for("the folder button",
                      lambda: next((b for b in buttons(window)
                                    if fresh(b).get_name().startswith("Pfad w")), None))
    button.get_action_iface().do_action(0)
    dialog = wait_for("the folder dialog",
                      lambda: next((c for c in windows(app)
                                    if fresh(c).get_name().startswith("Pfad w")), None))
    pump(0.5)
    key("ctrl+a")
    type_text(folder)
    for _ in range(5):
        key("Return")
        pump(1.0)
        if not any(fresh(c).get_name().startswith("Pfad w") for c in windows(app)):
            return
    fail("the folder dialog did not close: %r" % dialog.get_name())


def expect_not_searched(app, folder, reason):
    box, shown = read_message(app, "for " + folder)
    want = "Der Ordner konnte nicht durchsucht werden:\n%s\n%s" % (folder, reason)
    if shown != want:
        fail("the message for %s: %r, not %r" % (folder, shown, want))
    close_message(app, box)


def open_menu_of_unmarked(pair):
    """The menu of the row that is not marked (row 1, with row 0 marked), by keyboard."""
    pair.get_component_iface().grab_focus()
    wait_for("the focus on PairPathsList", lambda: "focused" in states(pair))
    key("ctrl+End")
    key("Menu")


def main():
    if len(sys.argv) != 9:
        fail("usage: atspi_told.py PID TREE LOCKED LONG UNREADABLE START_LOCKED OTHER GONE")
    pid = int(sys.argv[1])
    tree, locked, long_folder, unreadable, start_locked, other, gone = sys.argv[2:]
    from gi.repository import Atspi
    Atspi.init()
    heard = Heard()
    notices = []

    def on_notice(event):
        try:
            role, name = event.source.get_role_name(), event.source.get_name()
        except Exception:  # an object gone meanwhile
            return
        if role in NOTICE_ROLES and event.detail1 == 1:
            notices.append(name)

    listener = Atspi.EventListener.new(on_notice)
    listener.register("object:state-changed:showing")

    app = wait_for("the program on the accessibility bus", lambda: application(pid), seconds=90)
    window = wait_for("the main window", lambda: find(app, "frame", "Quorvane"))
    same = wait_for("SameContentList", lambda: find(window, "list", "Dateien mit gleichem Inhalt"))
    pair = wait_for("PairPathsList", lambda: find(window, "list", "Doppelte Dateien"))

    # What the search left out: by cause, then each by name in the details.
    choose(app, window, tree)
    box, shown = read_message(app, "after the search")
    want = ("Nicht alles wurde durchsucht: 1 Ordner ohne Berechtigung, 1 Ordner mit zu langem "
            "Pfad, 1 Datei nicht lesbar.\nWelche Ordner und Dateien es sind, zeigt "
            "„Details einblenden“.")
    if shown != want:
        fail("the left-out message: %r" % shown)
    details = [b for b in buttons(box) if fresh(b).get_name().startswith(("Details", "Show"))]
    if not details:
        fail("no details button: %r" % [b.get_name() for b in buttons(box)])
    details[0].get_action_iface().do_action(0)
    field = wait_for("the details list", lambda: next(
        (f for f in text_fields(box) if "showing" in states(f)), None))
    text_iface = field.get_text_iface()
    listed = text_iface.get_text(0, text_iface.get_character_count())
    print("details:", repr(listed))
    for part in ("1 Ordner ohne Berechtigung:\n%s\n" % locked,
                 "1 Ordner mit zu langem Pfad:\n%s\n" % long_folder,
                 "1 Datei nicht lesbar:\n%s\n" % unreadable):
        if part not in listed:
            fail("the details lack %r: %r" % (part, listed))
    close_message(app, box)
    wait_for("the pairs of the readable copies", lambda: fresh(same).get_child_count() == 3)

    # The unmarked file of the first pair into the trash: the notice is heard.
    same.get_table_iface().add_row_selection(0)
    wait_for("the pair's paths", lambda: fresh(pair).get_child_count() == 2)
    doomed = fresh(children(pair)[1]).get_name()
    notices.clear()
    open_menu_of_unmarked(pair)
    menu = wait_for("the row's menu", lambda: heard.source_of("popup menu"))
    items = [fresh(item).get_name() for item in children(menu)]
    print("menu:", menu.get_name(), items)
    if menu.get_name() != doomed or items[0] != "Datei: " + os.path.basename(doomed):
        fail("the menu does not say which file it is for: %r %r" % (menu.get_name(), items))
    # Öffnen, Im Ordner zeigen, Pfad kopieren, then past the separator the trash.
    key("Down", "Down", "Down", "Return")
    want = "Datei in den Papierkorb verschoben: " + doomed
    wait_for("the trash's notice heard", lambda: any(n.startswith(want) for n in notices),
             lambda: "heard %r" % notices)
    print("heard:", notices)
    if os.path.exists(doomed):
        fail("%s is still there" % doomed)

    # Folders that cannot be searched: the message, and the lists stay.
    rows_before = fresh(same).get_child_count()
    choose(app, window, start_locked)
    expect_not_searched(app, start_locked + "/", "Ordner kann nicht gelesen werden (Keine "
                        "Berechtigung)")
    choose(app, window, "/proc")
    expect_not_searched(app, "/proc/", "Ordner wird nicht durchsucht (Dateisystem des Kernels "
                        "wie proc oder sysfs)")
    if fresh(same).get_child_count() != rows_before:
        fail("the lists changed after a search that could not run")

    # A pair shown, then another folder searched: no path of the earlier pair stays on screen.
    # That folder's pair shown, then F5: the same pair is chosen and shown again.
    same.get_table_iface().add_row_selection(0)
    wait_for("the pair's paths", lambda: fresh(pair).get_child_count() == 2)
    choose(app, window, other)
    wait_for("the other tree's pair", lambda: fresh(same).get_child_count() == 1)
    wait_for("no earlier pair on screen", lambda: fresh(pair).get_child_count() == 0,
             lambda: "%r" % [fresh(row).get_name() for row in children(pair)])
    same.get_table_iface().add_row_selection(0)
    wait_for("the other tree's pair's paths", lambda: fresh(pair).get_child_count() == 2)
    paths = [fresh(row).get_name() for row in children(pair)]
    window.get_component_iface().grab_focus()
    pump(0.5)
    key("F5")
    pump(1.0)
    wait_for("the same pair after F5", lambda: fresh(pair).get_child_count() == 2 and
             [fresh(row).get_name() for row in children(pair)] == paths and
             "selected" in states(children(same)[0]),
             lambda: "%r" % [fresh(row).get_name() for row in children(pair)])
    print("after F5:", paths)

    # A folder searched, then removed: F5 tells that it is not there.
    choose(app, window, gone)
    wait_for("the gone folder's pair", lambda: fresh(same).get_child_count() == 1)
    shutil.rmtree(gone)
    window.get_component_iface().grab_focus()
    pump(0.5)
    key("F5")
    expect_not_searched(app, gone + "/", "Ordner kann nicht gelesen werden (Datei oder Ordner "
                        "nicht vorhanden)")
    if fresh(same).get_child_count() != 1:
        fail("the lists changed after F5 of a folder that is gone")
    print("all told")


if __name__ == "__main__":
    main()
