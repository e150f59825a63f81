"""Drives the program's real window like a user: finds controls over the
accessibility bus, clicks them with the real pointer (xdotool) and answers the
message boxes. Prints one "RESULT name value" line per measurement; the test
that starts it judges them.
"""
import subprocess
import sys
import time

import pyatspi

WINDOW_TITLE = "K-ZIR-VK-DUNO-Series CONTROL-PANEL"
START_LIMIT_S = 60
POPUP_QUIET_S = 2.0


def log(text):
    print(text, flush=True)


def result(name, value):
    log(f"RESULT {name} {value}")


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # a node that went away while it was walked
        return []


def walk(node):
    stack = [node]
    while stack:
        current = stack.pop()
        if current is None:
            continue
        yield current
        stack.extend(children(current))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def program():
    for app in children(pyatspi.Registry.getDesktop(0)):
        for window in children(app):
            if window is not None and window.name == WINDOW_TITLE:
                return app, window
    return None, None


def find(root, role, name):
    for node in walk(root):
        if node.getRoleName() == role and node.name == name and showing(node):
            return node
    return None


def wait_for(get, limit_s, what):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        found = get()
        if found:
            return found
        time.sleep(0.2)
    log(f"FAILED waiting for {what}")
    sys.exit(1)


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def pointer(node, *clicks):
    x, y = centre(node)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), *clicks], check=True)


def gone(node):
    try:
        state = node.getState()
    except Exception:  # the popup and its button are destroyed
        return True
    return state.contains(pyatspi.STATE_DEFUNCT) or not state.contains(pyatspi.STATE_SHOWING)


def open_popups(app, title):
    return [w for w in children(app) if w is not None and w.name == title and showing(w)]


def answer_popups(app, title):
    """Counts the message boxes `title` that come up one after the other until
    none has come for a while, pressing OK on each."""
    count = 0
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < POPUP_QUIET_S:
        popups = open_popups(app, title)
        if not popups:
            time.sleep(0.1)
            continue
        ok = find(popups[0], "push button", "OK")
        if ok is None:
            time.sleep(0.1)
            continue
        count += 1
        ok.queryAction().doAction(0)
        # The next one may come up at once: wait for this one's button to go.
        wait_for(lambda: gone(ok), 10, "the popup to close")
        quiet_since = time.monotonic()
    return count


def status_line_starting(window, prefix):
    for node in walk(window):
        if node.getRoleName() != "text":
            continue
        try:
            text = node.queryText().getText(0, -1)
        except NotImplementedError:
            continue
        if text.startswith(prefix):
            return text
    return None


def show_page(window, tab):
    pointer(find(window, "page tab", tab), "click", "1")
    time.sleep(0.5)


def identified_window():
    """The program and its window once the identification is through: the
    sensor buttons are enabled then."""
    app, window = wait_for(lambda: program()[0] and program(), START_LIMIT_S, "the window")
    wait_for(lambda: find(window, "push button", "RUN") and
             find(window, "push button", "RUN").getState().contains(pyatspi.STATE_ENABLED),
             START_LIMIT_S, "the identified sensor")
    return app, window


def main():
    app, window = identified_window()

    show_page(window, "CONNECTION")
    pointer(wait_for(lambda: find(window, "push button", "DISCONNECT"), 10, "DISCONNECT"),
            "click", "3")
    result("info-popups-after-right-click-on-a-button", answer_popups(app, "INFO!"))

    show_page(window, "CALIBRATION")
    caption = wait_for(lambda: find(window, "label", "CALIBRATION"), 10, "the caption")
    pointer(caption, "click", "3")
    result("info-popups-after-right-click-on-the-caption", answer_popups(app, "INFO!"))

    pointer(find(window, "page tab", "PARAMETER"), "click", "3")
    result("info-popups-after-right-click-on-a-tab", answer_popups(app, "INFO!"))

    # Service mode, then the record goes back to the sensor as the page shows it.
    show_page(window, "CALIBRATION")
    pointer(caption, "click", "--repeat", "2", "--delay", "80", "3")
    write = wait_for(lambda: find(window, "push button", "WRITE XFLASH"), 10, "service mode")
    result("info-popups-after-service-mode", answer_popups(app, "INFO!"))
    write.queryAction().doAction(0)
    status = wait_for(lambda: status_line_starting(window, "WRITE calibration-data to XFLASH"),
                      20, "the write to end")
    log(f"status: {status}")
    result("written", 1 if status.endswith("-> Ok!") else 0)

    # RUN, STOP, then VIDEO left running: the test ends the program while the
    # video loop owns the link.
    show_page(window, "PARAMETER")
    for start, name in (("RUN", "run"), ("VIDEO", "video")):
        pointer(find(window, "push button", start), "click", "1")
        shown = wait_for(lambda: status_line_starting(window, "Transmission successful"), 20,
                         f"{start} to show records")
        result(f"{name}-records-shown", 1 if shown else 0)
        time.sleep(1.0)
        if start == "RUN":
            pointer(find(window, "push button", "STOP"), "click", "1")
            stopped = wait_for(lambda: status_line_starting(window, "Data-Transfer Stopped!"), 20,
                               "STOP to end the loop")
            result("run-stopped", 1 if stopped else 0)


if __name__ == "__main__":
    main()
