#!/usr/bin/python3
"""Reads and drives the running panel over the accessibility bus, for end-to-end tests
that check what the panel shows rather than what the driver holds.

Usage: panel_probe.py PID show PAGE      selects the page; prints what it shows as JSON
       panel_probe.py PID choose-rate|choose-source NAME
                                         chooses the rate or clock source on the
                                         synchronisation page and presses its Apply
       panel_probe.py PID alerts         prints the texts of the panel's open message boxes
       panel_probe.py PID dismiss        presses OK on each of them; prints what is left

Exit code 0 with the JSON on standard output; 2 when the panel or the control is not
(yet) on the bus, so that the caller can wait and ask again.
"""
import json
import subprocess
import sys
import time

import pyatspi

NOT_YET = 2


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(root, predicate):
    return pyatspi.findDescendant(root, lambda a: a is not None and predicate(a))


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def labelled_by(accessible):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def combo(frame, group):
    return find(frame, lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and
                group in labelled_by(a) and showing(a))


def select_page(frame, name):
    # As an assistive tool selects an entry: through the tree's table interface.
    tree = find(frame, lambda a: a.getRole() == pyatspi.ROLE_TREE and
                a.name == "Choose settings page")
    if tree is None:
        return False
    table = tree.queryTable()
    for row in range(table.nRows):
        if table.getAccessibleAt(row, 0).name == name:
            if not table.isRowSelected(row):
                table.addRowSelection(row)
            return True
    return False


def rows(frame, list_name):
    view = find(frame, lambda a: a.name == list_name and showing(a) and
                a.getRole() in (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE,
                                pyatspi.ROLE_LIST))
    if view is None:
        return None
    table = view.queryTable()
    return [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
            for r in range(table.nRows)]


def show(frame, page):
    if not select_page(frame, page):
        return None
    shown = {}
    if page == "Devices":
        shown["devices"] = rows(frame, "Devices")
    elif page in ("Input Channels", "Output Channels"):
        shown["channels"] = rows(frame, page.replace(" C", " c"))
    elif page == "Synchronisation":
        for key, group in (("rate", "Sampling Rate"), ("source", "Clock Source")):
            box = combo(frame, group)
            shown[key] = box.name if box is not None else None
    elif page == "Settings":
        label = find(frame, lambda a: a.getRole() == pyatspi.ROLE_LABEL and
                     "Drop outs detected:" in labelled_by(a) and showing(a))
        shown["dropouts"] = label.name if label is not None else None
        # The ASIO and WDM depths, in that order: the labels that count samples.
        shown["depths"] = [a.name for a in pyatspi.findAllDescendants(
            frame, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and
            a.name.endswith(" samples") and showing(a))]
    return shown if None not in shown.values() else None


def choose(frame, group, apply_name, name):
    if not select_page(frame, "Synchronisation"):
        return None
    box = combo(frame, group)
    apply = find(frame, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                 a.name == apply_name)
    items = find(box, lambda a: a.getRole() == pyatspi.ROLE_LIST) if box else None
    if items is None or apply is None:
        return None
    names = [items[i].name for i in range(items.childCount)]
    if name not in names or box.name not in names:
        return None
    # Opened through its action and chosen with the keyboard, as a user of speech
    # control would.
    actions = box.queryAction()
    actions.doAction([actions.getName(i) for i in range(actions.nActions)].index("ShowMenu"))
    steps = names.index(name) - names.index(box.name)
    keys = ["Down"] * steps if steps > 0 else ["Up"] * -steps
    subprocess.run(["xdotool", "key", "--delay", "60", *keys, "Return"], check=False)
    deadline = time.monotonic() + 2
    while box.name != name and time.monotonic() < deadline:
        time.sleep(0.05)
    if box.name != name:
        return None
    press(apply)
    return {"chosen": name}


def press(button):
    # The press may open a modal box, inside which the call does not return in time.
    pyatspi.setTimeout(1000, 1000)
    try:
        button.queryAction().doAction(0)
    except Exception:
        pass


def alert_windows(app):
    return [window for window in app if window is not None and showing(window) and
            window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)]


def alerts(app):
    texts = []
    for window in alert_windows(app):
        labels = pyatspi.findAllDescendants(
            window, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL)
        texts.append({"title": window.name, "labels": [label.name for label in labels]})
    return {"alerts": texts}


def dismiss(app):
    for window in alert_windows(app):
        ok = find(window, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "OK")
        if ok is None:
            return None
        press(ok)
    return alerts(app)


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    frame = find(app, lambda a: a.getRole() == pyatspi.ROLE_FRAME) if app else None
    if frame is None:
        return NOT_YET
    try:
        if command == "show":
            result = show(frame, sys.argv[3])
        elif command == "choose-rate":
            result = choose(frame, "Sampling Rate", "Apply sampling rate", sys.argv[3])
        elif command == "choose-source":
            result = choose(frame, "Clock Source", "Apply clock source", sys.argv[3])
        elif command == "alerts":
            result = alerts(app)
        elif command == "dismiss":
            result = dismiss(app)
        else:
            print("unknown command " + command, file=sys.stderr)
            return 1
    except Exception as error:  # the tree changes while it is read
        print(error, file=sys.stderr)
        return NOT_YET
    if result is None:
        return NOT_YET
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
