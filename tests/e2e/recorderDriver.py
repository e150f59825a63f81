"""Plays a user who wants to record while RUN or VIDEO is on: looks at START
RECORD on the RECORDER page before, during and after each loop, and presses it
with the real pointer while the loop runs. Prints one "RESULT name value" line
per observation; the test that starts it judges them.
"""
import time

import pyatspi

from windowDriver import (find, identified_window, log, pointer, result, show_page,
                          status_line_starting, wait_for)


def enabled(node):
    return 1 if node.getState().contains(pyatspi.STATE_ENABLED) else 0


def main():
    _, window = identified_window()
    show_page(window, "RECORDER")
    start = wait_for(lambda: find(window, "push button", "START RECORD"), 10, "START RECORD")
    result("start-record-enabled-idle", enabled(start))

    for loop, name in (("RUN", "run"), ("VIDEO", "video")):
        pointer(find(window, "push button", loop), "click", "1")
        wait_for(lambda: status_line_starting(window, "Transmission successful"), 20,
                 f"{loop} to show records")
        result(f"start-record-enabled-during-{name}", enabled(start))
        # A press a user makes anyway: nothing may start, the loop goes on.
        pointer(start, "click", "1")
        time.sleep(1.0)
        shown = status_line_starting(window, "Transmission successful")
        log(f"status after the press: {shown}")
        result(f"{name}-going-on-after-the-press", 1 if shown else 0)
        pointer(find(window, "push button", "STOP"), "click", "1")
        wait_for(lambda: status_line_starting(window, "Data-Transfer Stopped!"), 20,
                 "STOP to end the loop")
        result(f"start-record-enabled-after-{name}", enabled(start))


if __name__ == "__main__":
    main()
