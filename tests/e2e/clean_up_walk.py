#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A photo folder cleaned up in the window as a user does it, every control found over the real
AT-SPI bus and clicked where it is on the screen (or keys typed), and every input counted.

Usage: clean_up_walk.py PID TREE CHANGED
       clean_up_walk.py --report PID TREE REPORT
       clean_up_walk.py --stop PID TREE
  PID      the program's process id (its application on the bus)
  TREE     the folder to search: Bilder with its photos, and Bilder/Sicherung with copies
  CHANGED  one copy, which gets other bytes of its length between the plan and the action
  REPORT   a report of quorvane-find on TREE, opened in the view in place of a search

The walk: "Pfad wählen", TREE typed, Return; "Aufräumen…"; the folder pair Bilder ⇄
Bilder/Sicherung is the first, chosen already, and "Kopien in „Bilder/Sicherung“ entfernen" sets
the rule; the plan's words are checked on the bus; CHANGED is changed; the one action moves the
copies into the trash, and its summary is closed with Return. Then: `gio trash --list` holds
every copy but CHANGED, every original is untouched, CHANGED stays with its new bytes, the main
window's pairs follow. "Rückgängig" brings every copy back byte for byte and empties the trash.
Exit code 0 when all of it holds and the inputs were fewer than 10, 1 with a reason.

With --stop: the copies are deleted ("Löschen", confirmed once), and "Abbrechen" in the progress
dialog stops the action in the middle: every copy is then gone or untouched, every original
untouched, and the summary counts the copies left as untouched.

With --report: Strg+U opens the view before any search; "Bericht öffnen…", REPORT typed into the
file dialog, Return; the backup's side of the first folder pair; the action; then the trash
holds every copy and every original is untouched.
"""

import hashlib
import os
import subprocess
import sys
import time

import atspi_walk as walk
from atspi_walk import Atspi, children, fail, find, fresh, pump, states, wait_for

INPUTS = []  # what the user did, in order


def counted(what):
    INPUTS.append(what)
    print("input %d: %s" % (len(INPUTS), what))


def click(node, what):
    """A left click in the middle of node, where the screen shows it."""
    component = fresh(node).get_component_iface()
    if component is None:
        fail("%s has no place on the screen" % what)
    box = component.get_extents(Atspi.CoordType.SCREEN)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=False)
    subprocess.run(["xdotool", "click", "1"], check=True)
    counted("click on " + what)


def window_named(app, name):
    for child in children(app):
        if child is not None and fresh(child).get_name() == name:
            return child
    return None


def alert(app):
    """A message box of the program (not the progress dialog), or None."""
    for child in children(app):
        if child is not None and fresh(child).get_role_name() == "alert" and \
                "showing" in states(child):
            return child
    return None


def texts_of(node, depth=0):
    found = []
    if depth > 6:
        return found
    fresh(node)
    if node.get_role_name() == "label":
        found.append(node.get_name())
    for child in children(node):
        if child is not None:
            found += texts_of(child, depth + 1)
    return found


def close_message(app, starts, holds=""):
    """Waits for the message box, checks it begins as given (and holds the other text), and
    closes it with Return."""
    box = wait_for("the message box", lambda: alert(app))
    text = wait_for("the message's text",
                    lambda: next((t for t in texts_of(box)
                                  if t.startswith(starts) and holds in t), None),
                    lambda: "%r" % texts_of(box))
    print("message:", text)
    walk.key("Return")
    counted("Return on the message")
    wait_for("the message box closed", lambda: alert(app) is None)
    return text


def wait_for_plan(view, files):
    """Waits until the view's plan is made (while it is, the view takes no input): its action
    names the files."""
    name = "%s Dateien in den Papierkorb verschieben" % grouped(files)
    wait_for("the plan of %d files" % files, lambda: any(
        fresh(b).get_name().startswith(name) for b in walk_buttons(view)),
        lambda: "%r" % [fresh(b).get_name() for b in walk_buttons(view)], seconds=120)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def trash_list(tree):
    """What the desktop's trash (GVfs, in a session bus of its own) holds from below tree."""
    out = subprocess.run(["timeout", "60", "dbus-run-session", "--", "gio", "trash", "--list"],
                         capture_output=True, text=True, check=True)
    return [line for line in out.stdout.splitlines()
            if "\t" in line and line.split("\t", 1)[1].startswith(tree + "/")]


def main():
    if len(sys.argv) != 4:
        fail("usage: clean_up_walk.py PID TREE CHANGED")
    pid, tree, changed = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    backup = os.path.join(tree, "Bilder", "Sicherung")
    originals, copies = {}, {}
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(folder, name)
            (copies if path.startswith(backup + "/") else originals)[path] = digest(path)
    print("originals: %d, copies: %d" % (len(originals), len(copies)))
    Atspi.init()

    app = wait_for("the program on the accessibility bus", lambda: walk.application(pid),
                   seconds=90)
    window = wait_for("the main window", lambda: find(app, "frame", "Quorvane"))
    choose = wait_for("ChooseFolderButton", lambda: find(window, "push button", "Pfad wählen"))
    same = wait_for("SameContentList", lambda: find(window, "list", "Dateien mit gleichem Inhalt"))
    clean = wait_for("CleanUpButton", lambda: find(window, "push button", "Aufräumen…"))

    # The search: the folder typed into the dialog.
    click(choose, "Pfad wählen")
    wait_for("the folder dialog", lambda: any(
        child is not None and fresh(child).get_name().startswith("Pfad w")
        for child in children(app)))
    pump(0.5)  # the dialog gives its path field the focus
    walk.key("ctrl+a")
    walk.type_text(tree)
    counted("the folder typed")
    for attempt in range(5):
        walk.key("Return")
        if attempt == 0:
            counted("Return in the dialog")
        pump(1.0)
        if not any(child is not None and fresh(child).get_name().startswith("Pfad w")
                   for child in children(app)):
            break
    else:
        fail("the folder dialog did not close")
    wait_for("the search's pairs", lambda: fresh(same).get_child_count() == len(copies),
             lambda: "%d rows" % fresh(same).get_child_count())

    # The clean-up view on that search.
    click(clean, "Aufräumen…")
    view = wait_for("the clean-up view", lambda: window_named(app, "Aufräumen – Quorvane"))
    groups = wait_for("the groups list", lambda: find(view, "list", "Gruppen gleicher Dateien"))
    files = wait_for("the files list", lambda: find(view, "list", "Dateien der Gruppe"))
    pairs = wait_for("the folder pairs", lambda: find(view, "list", "Ordner mit Kopien voneinander"))
    wait_for("every group", lambda: fresh(groups).get_child_count() == len(copies))
    totals = wait_for("the totals", lambda: next(
        (t for t in texts_of(view) if t.startswith("%d Gruppen, " % len(copies))), None),
        lambda: "%r" % texts_of(view))
    print("totals:", totals)
    first_pair = children(pairs)[0]
    print("first folder pair:", fresh(first_pair).get_name())
    if not fresh(first_pair).get_name().startswith(
            "Bilder ⇄ Bilder/Sicherung: %d Dateien, " % len(copies)):
        fail("the first folder pair: %r" % first_pair.get_name())
    if "selected" not in states(first_pair):
        fail("the first folder pair is not chosen: %r" % states(first_pair))
    side = wait_for("the button of the backup's side", lambda: find(
        view, "push button", "Kopien in „Bilder/Sicherung“ entfernen"))
    wait_for_plan(view, len(copies))
    click(side, "Kopien in „Bilder/Sicherung“ entfernen")
    # The rule's plan is made while the view takes no input (as a user, the walk looks first);
    # the first found rule before had the same figures.
    pump(1.0)
    act_name = "%d Dateien in den Papierkorb verschieben" % len(copies)
    act = wait_for("the action's figures", lambda: next(
        (b for b in walk_buttons(view) if fresh(b).get_name().startswith(act_name)), None),
        lambda: "%r" % [fresh(b).get_name() for b in walk_buttons(view)])
    print("action:", act.get_name())

    # The plan in words, as a screen reader hears it: in the chosen group the copy goes and the
    # original stays.
    words = [fresh(row).get_name() for row in children(files)]
    print("files of the first group:", words)
    if len(words) != 2 or not any(w.startswith("wird entfernt · Bilder/Sicherung/") for w in words) \
            or not any(w.startswith("bleibt erhalten · Bilder/") and "Sicherung" not in w
                       for w in words):
        fail("the plan's words: %r" % words)

    # Between the plan and the action the user saves over one copy (the same length).
    size = os.path.getsize(changed)
    with open(changed, "wb") as f:
        f.write(bytes((i * 7 + 3) % 256 for i in range(size)))
    changed_digest = digest(changed)

    click(act, act.get_name())
    summary = close_message(app, "%d Dateien in den Papierkorb verschoben" % (len(copies) - 1))
    if changed not in summary:
        fail("the summary does not name the changed copy: %r" % summary)
    cleaned = len(INPUTS)

    listed = trash_list(tree)
    print("gio trash --list: %d entries" % len(listed))
    if len(listed) != len(copies) - 1:
        fail("the trash lists %d files, not %d" % (len(listed), len(copies) - 1))
    for path, value in originals.items():
        if digest(path) != value:
            fail("an original changed: " + path)
    for path in copies:
        if path == changed:
            if digest(path) != changed_digest:
                fail("the changed copy is not as it was saved")
        elif os.path.lexists(path):
            fail("a copy is still there: " + path)
    # The main window's pairs follow without a new search: only the changed copy's is left.
    wait_for("the main window's pairs to follow", lambda: fresh(same).get_child_count() == 1,
             lambda: "%d rows" % fresh(same).get_child_count())

    # The way back.
    undo = wait_for("the undo button", lambda: find(
        view, "push button", "Rückgängig: %d Dateien in den Papierkorb verschoben"
        % (len(copies) - 1)))
    click(undo, undo.get_name())
    close_message(app, "Rückgängig gemacht")
    for path, value in copies.items():
        if path != changed and (not os.path.isfile(path) or digest(path) != value):
            fail("a copy did not come back byte for byte: " + path)
    for path, value in originals.items():
        if digest(path) != value:
            fail("an original changed: " + path)
    left = trash_list(tree)
    if left:
        fail("the trash still lists files: %r" % left[:5])
    wait_for("the main window's pairs after the way back",
             lambda: fresh(same).get_child_count() == len(copies) - 1,
             lambda: "%d rows" % fresh(same).get_child_count())

    print("inputs to clean up: %d, with the way back: %d" % (cleaned, len(INPUTS)))
    if len(INPUTS) >= 10:
        fail("%d inputs: %r" % (len(INPUTS), INPUTS))


def walk_buttons(node, depth=0):
    """The push buttons below node."""
    found = []
    if depth > 8:
        return found
    fresh(node)
    if node.get_role_name() == "push button":
        found.append(node)
    if node.get_role() != Atspi.Role.LIST:
        for child in children(node):
            if child is not None:
                found += walk_buttons(child, depth + 1)
    return found


def report_walk(pid, tree, report):
    backup = os.path.join(tree, "Bilder", "Sicherung")
    originals, copies = {}, {}
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(folder, name)
            if path != report:
                (copies if path.startswith(backup + "/") else originals)[path] = digest(path)
    Atspi.init()
    app = wait_for("the program on the accessibility bus", lambda: walk.application(pid),
                   seconds=90)
    wait_for("the main window", lambda: find(app, "frame", "Quorvane"))
    walk.key("ctrl+u")
    counted("Strg+U")
    view = wait_for("the clean-up view", lambda: window_named(app, "Aufräumen – Quorvane"))
    groups = wait_for("the groups list", lambda: find(view, "list", "Gruppen gleicher Dateien"))
    pairs = wait_for("the folder pairs", lambda: find(view, "list", "Ordner mit Kopien voneinander"))
    opener = wait_for("Bericht öffnen", lambda: find(view, "push button", "Bericht öffnen…"))
    click(opener, "Bericht öffnen…")
    wait_for("the file dialog", lambda: window_named(app, "Bericht öffnen"))
    pump(0.5)  # the dialog gives its name field the focus
    walk.key("ctrl+a")
    walk.type_text(report)
    counted("the report's path typed")
    # A Return can go to the name field's completion rather than the dialog, and on a busy
    # machine a typed key can go astray: Return is given again, and then the path typed anew,
    # as a user would.
    for attempt in range(6):
        if attempt in (2, 4):
            walk.key("ctrl+a")
            walk.type_text(report)
        walk.key("Return")
        if attempt == 0:
            counted("Return in the dialog")
        pump(1.0)
        if window_named(app, "Bericht öffnen") is None:
            break
    else:
        fail("the report dialog did not close")
    wait_for("the report's groups", lambda: fresh(groups).get_child_count() == len(copies),
             lambda: "%d rows" % fresh(groups).get_child_count())
    first_pair = children(pairs)[0]
    print("first folder pair:", fresh(first_pair).get_name())
    side = wait_for("the button of the backup's side", lambda: find(
        view, "push button", "Kopien in „Bilder/Sicherung“ entfernen"))
    wait_for_plan(view, len(copies))
    click(side, side.get_name())
    pump(1.0)  # the rule's plan, while the view takes no input
    act_name = "%d Dateien in den Papierkorb verschieben" % len(copies)
    act = wait_for("the action's figures", lambda: next(
        (b for b in walk_buttons(view) if fresh(b).get_name().startswith(act_name)), None),
        lambda: "%r" % [fresh(b).get_name() for b in walk_buttons(view)])
    click(act, act.get_name())
    close_message(app, act_name.replace("verschieben", "verschoben").replace(
        "%d Dateien in den Papierkorb" % len(copies), "%d Dateien in den Papierkorb" % len(copies)))
    listed = trash_list(tree)
    print("gio trash --list: %d entries" % len(listed))
    if len(listed) != len(copies):
        fail("the trash lists %d files, not %d" % (len(listed), len(copies)))
    for path, value in originals.items():
        if digest(path) != value:
            fail("an original changed: " + path)
    for path in copies:
        if os.path.lexists(path):
            fail("a copy is still there: " + path)
    print("inputs from the report: %d" % len(INPUTS))


def stop_walk(pid, tree):
    backup = os.path.join(tree, "Bilder", "Sicherung")
    originals, copies = {}, {}
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(folder, name)
            (copies if path.startswith(backup + "/") else originals)[path] = digest(path)
    Atspi.init()
    app = wait_for("the program on the accessibility bus", lambda: walk.application(pid),
                   seconds=90)
    window = wait_for("the main window", lambda: find(app, "frame", "Quorvane"))
    choose = wait_for("ChooseFolderButton", lambda: find(window, "push button", "Pfad wählen"))
    same = wait_for("SameContentList", lambda: find(window, "list", "Dateien mit gleichem Inhalt"))
    click(choose, "Pfad wählen")
    wait_for("the folder dialog", lambda: window_named(app, "Pfad wählen..."))
    pump(0.5)
    walk.key("ctrl+a")
    walk.type_text(tree)
    for _ in range(5):
        walk.key("Return")
        pump(1.0)
        if window_named(app, "Pfad wählen...") is None:
            break
    wait_for("the search's pairs", lambda: fresh(same).get_child_count() == len(copies),
             lambda: "%d rows" % fresh(same).get_child_count(), seconds=120)
    walk.key("ctrl+u")
    view = wait_for("the clean-up view", lambda: window_named(app, "Aufräumen – Quorvane"))
    side = wait_for("the button of the backup's side", lambda: find(
        view, "push button", "Kopien in „Bilder/Sicherung“ entfernen"), seconds=120)
    wait_for_plan(view, len(copies))
    click(side, side.get_name())
    # Alt+E goes to the ending ("&Ende"), Down chooses the one after the trash: "Löschen". While
    # the rule's plan is made, the view takes no input: keys that came too early are given
    # again, as a user would, once the action still names the trash.
    act_name = "%s Dateien löschen" % grouped(len(copies))

    def deleting():
        return next((b for b in walk_buttons(view) if fresh(b).get_name().startswith(act_name)),
                    None)

    for _ in range(20):
        walk.key("alt+e")
        walk.key("Down")
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and deleting() is None:
            pump(0.1)
        if deleting() is not None:
            break
    act = wait_for("the action's figures", deleting,
                   lambda: "%r" % [fresh(b).get_name() for b in walk_buttons(view)])
    click(act, act.get_name())
    question = wait_for("the question", lambda: alert(app))
    print("question:", texts_of(question))
    # The safe answer is the default; going on is a choice of its own.
    yes = wait_for("the question's Ja", lambda: next(
        (b for b in walk_buttons(question) if fresh(b).get_name().replace("&", "") == "Ja"), None),
        lambda: "%r" % [fresh(b).get_name() for b in walk_buttons(question)])
    click(yes, "Ja")
    # The progress dialog of the action, and its "Abbrechen" once files have gone.
    cancel = wait_for("the progress dialog's Abbrechen", lambda: next(
        (find(child, "push button", "Abbrechen") for child in children(app)
         if child is not None and "showing" in states(child)
         and find(child, "push button", "Abbrechen") is not None), None), seconds=120)
    wait_for("some copies gone", lambda: sum(not os.path.lexists(p) for p in copies) > 0,
             seconds=120)
    click(cancel, "Abbrechen")
    summary = close_message(app, "", "Abgebrochen: ")
    gone = [p for p in copies if not os.path.lexists(p)]
    print("copies gone: %d of %d" % (len(gone), len(copies)))
    if not 0 < len(gone) < len(copies):
        fail("the stop did not come in the middle: %d of %d gone" % (len(gone), len(copies)))
    for path, value in copies.items():
        if os.path.lexists(path) and digest(path) != value:
            fail("a copy left is not as it was: " + path)
    for path, value in originals.items():
        if digest(path) != value:
            fail("an original changed: " + path)
    left = len(copies) - len(gone)
    if "Abgebrochen: %s" % walk_count(left) not in summary:
        fail("the summary does not count the %d copies left: %r" % (left, summary))


def grouped(n):
    """A number as the window writes it: 1.234."""
    return "{:,}".format(n).replace(",", ".")


def walk_count(n):
    """A count as the window words it: "1.234 Dateien blieben", "1 Datei blieb"."""
    return grouped(n) + (" Datei blieb" if n == 1 else " Dateien blieben")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--stop":
        stop_walk(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "--report":
        report_walk(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        main()
