#!/usr/bin/python3
"""The real panel over the accessibility bus, as a screen reader and speech control see
it: the sampling rate and clock source lists read and chosen, the stream depth slider in
milliseconds, OK buttons named as shown, named page containers.

Runs the panel, the substitute driver, Xvfb and the accessibility bus in a private
session bus (started by the caller with dbus-run-session).
Usage: panel_atspi_test.py BIN_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def wait_for(condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            result = condition()
        except Exception:  # the tree changes while it is read
            result = None
        if result:
            return result
        time.sleep(0.1)
    return None


def start_xvfb(log):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten",
                             "tcp", "-screen", "0", "1280x800x24"],
                            pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        byte = os.read(read_end, 1)
        if not byte:
            break
        number += byte
    os.close(read_end)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return xvfb


def main():
    bin_dir = sys.argv[1]
    required = os.environ.get("ZEL_E2E_TOOLS_REQUIRED") == "1"
    try:
        import pyatspi  # noqa: F401  (imported here: it needs the bus set up first)
    except ImportError:
        print("python3-pyatspi is not installed (scripts/setup test installs it)")
        return 1 if required else SKIP
    for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool")):
        if not shutil.which(tool):
            print("%s is not installed (scripts/setup test installs %s)" % (tool, package))
            return 1 if required else SKIP
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher):
        print("at-spi2-core is not installed (scripts/setup test installs it)")
        return 1 if required else SKIP

    work = tempfile.mkdtemp(prefix="zel-atspi-")
    run_dir = os.path.join(work, "run")
    os.mkdir(run_dir, 0o700)
    os.environ.update(XDG_RUNTIME_DIR=run_dir, HOME=work, LANG="C", LC_ALL="C",
                      QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    os.environ.pop("SESSION_MANAGER", None)
    log = open(os.path.join(work, "processes.log"), "w")
    children = []
    try:
        children.append(start_xvfb(log))
        children.append(subprocess.Popen([launcher, "--launch-immediately"], stdout=log,
                                         stderr=log))
        simdriver = os.path.join(bin_dir, "zel-usb-simdriver")
        children.append(subprocess.Popen([simdriver, "serve", "--state",
                                          os.path.join(work, "state.json")],
                                         stdout=log, stderr=log))

        def sim(*args):
            return subprocess.run([simdriver, *args], capture_output=True, text=True)

        if not wait_for(lambda: sim("dump").returncode == 0):
            print("the substitute driver did not come up")
            return 1
        for serial in ("AT01", "AT02"):
            sim("plug", "--serial", serial, "--name", "Unit " + serial)
        panel = subprocess.Popen([os.path.join(bin_dir, "zel-usb-cpl")], stdout=log,
                                 stderr=log)
        children.append(panel)
        run_checks(panel.pid, lambda: json.loads(sim("dump").stdout))
    finally:
        for child in reversed(children):
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
        log.close()
        if failures:
            print(open(os.path.join(work, "processes.log")).read())
    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


def run_checks(pid, driver_state):
    import pyatspi

    def application():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def find(root, predicate):
        return pyatspi.findDescendant(root, predicate)

    def named(role, name):
        return lambda a: a is not None and a.getRole() == role and a.name == name

    def showing(accessible):
        return accessible.getState().contains(pyatspi.STATE_SHOWING)

    def enabled(accessible):
        return accessible.getState().contains(pyatspi.STATE_ENABLED)

    def press(accessible):
        action = accessible.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click"):
                return action.doAction(i)
        return action.doAction(0)

    def labelled_by(accessible):
        names = []
        for relation in accessible.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
        return names

    app = wait_for(application)
    if not app:
        check(False, "the panel is on the accessibility bus")
        return
    frame = wait_for(lambda: find(app, lambda a: a is not None and a.getRole() ==
                                  pyatspi.ROLE_FRAME))
    tree = wait_for(lambda: find(frame, named(pyatspi.ROLE_TREE, "Choose settings page")))
    check(tree is not None, "the page tree is named")
    if tree is None:
        return

    # The container of tree and pages, and each page, carry names.
    check(find(frame, lambda a: a is not None and a.name == "Control panel pages") is not None,
          "the page container is named")
    for page in ("Devices", "Synchronisation", "Settings"):
        check(find(frame, lambda a, p=page: a is not None and a.name == p and
                   a.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER)) is not None,
              "the %s page is named" % page)

    def select_page(name):
        # As an assistive tool selects an entry: through the tree's table interface.
        for row in range(tree.queryTable().nRows):
            if tree.queryTable().getAccessibleAt(row, 0).name == name:
                tree.queryTable().addRowSelection(row)

    def keys(*names):
        subprocess.run(["xdotool", "key", *names], check=False)

    # The sampling rate list: labelled by its group, named by its current rate as Qt
    # names lists on this platform, its items all the rates, and opened through its
    # action to choose from with the keyboard.
    select_page("Synchronisation")
    rate = wait_for(lambda: find(frame, lambda a: a is not None and
                                 a.getRole() == pyatspi.ROLE_COMBO_BOX and
                                 "Sampling Rate" in labelled_by(a) and showing(a)))
    check(rate is not None, "the rate list is shown and labelled by its group")
    if rate is not None:
        items = find(rate, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LIST)
        names = [items[i].name for i in range(items.childCount)] if items else []
        check(len(names) == 4 and names[0].startswith("44.1"),
              "the rate list offers every rate (%r)" % names)
        check(len(names) == 4 and rate.name == names[1],
              "the rate list says its current rate (%r)" % rate.name)
        actions = rate.queryAction()
        action_names = [actions.getName(i) for i in range(actions.nActions)]
        check("ShowMenu" in action_names, "the rate list can be opened (%r)" % action_names)
        actions.doAction(action_names.index("ShowMenu"))
        check(wait_for(lambda: showing(items[2]), 5), "opening shows the rates")
        keys("Down", "Return")
        check(wait_for(lambda: len(names) == 4 and rate.name == names[2], 5),
              "the chosen rate shows (%r)" % rate.name)
        apply = find(frame, named(pyatspi.ROLE_PUSH_BUTTON, "Apply sampling rate"))
        check(wait_for(lambda: enabled(apply), 5), "choosing offers Apply")
        press(apply)
        check(wait_for(lambda: driver_state()["rate"] == 88200, 5),
              "the chosen rate reaches the driver")

    source = find(frame, lambda a: a is not None and a.getRole() == pyatspi.ROLE_COMBO_BOX and
                  "Clock Source" in labelled_by(a))
    check(source is not None and source.name != "", "the clock source list says its source")

    # The stream depth slider speaks milliseconds and takes them.
    select_page("Settings")
    slider = wait_for(lambda: find(frame, lambda a: a is not None and
                                   named(pyatspi.ROLE_SLIDER, "Stream buffer depth")(a) and
                                   showing(a)))
    check(slider is not None, "the stream depth slider is shown")
    if slider is not None:
        value = slider.queryValue()
        check((value.minimumValue, value.currentValue, value.maximumValue) == (1.0, 2.0, 8.0),
              "the slider reads in milliseconds (%r..%r, %r)" %
              (value.minimumValue, value.maximumValue, value.currentValue))
        value.currentValue = 3.5
        apply = find(frame, named(pyatspi.ROLE_PUSH_BUTTON, "Apply stream buffer depth"))
        check(wait_for(lambda: enabled(apply), 5), "a depth set over the bus offers Apply")
        press(apply)
        check(wait_for(lambda: driver_state()["stream_buffer"]["current_us"] == 3500, 5),
              "the depth set over the bus reaches the driver")

    # OK buttons carry the text they show, for speech control.
    about = find(frame, named(pyatspi.ROLE_MENU_ITEM, "About Control Panel..."))
    # The box runs modally inside the call, which therefore gets no answer in time.
    pyatspi.setTimeout(1000, 15000)
    try:
        press(about)
    except Exception:
        pass
    dialog_ok = wait_for(lambda: find(app, lambda a: a is not None and
                                      a.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                                      a.name == "OK" and showing(a)))
    check(dialog_ok is not None, "the About box's OK button is named OK")
    if dialog_ok is not None:
        press(dialog_ok)
        check(wait_for(lambda: not showing(dialog_ok) if dialog_ok else True, 5),
              "OK closes the About box")


if __name__ == "__main__":
    sys.exit(main())
