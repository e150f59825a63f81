"""Plays a user who right-clicks a tab while RUN or VIDEO is on: the "INFO!"
popup comes up and stays open for a while. The status line's sign of life turns
its arrow with every record, so seeing both arrows while the popup is open
shows that the sensor is still being asked. Prints one "RESULT name value"
line per observation; the test that starts it judges them.
"""
import time

from windowDriver import (answer_popups, find, identified_window, log, open_popups, pointer,
                          result, show_page, status_line_starting, wait_for, walk)

SIGN_OF_LIFE = "Transmission successful"
POPUP_OPEN_S = 3.0


def status_line(window):
    for node in walk(window):
        if node.getRoleName() == "text" and node.name == "Status message":
            return node
    return None


def signs_of_life(window, seconds):
    """The different sign-of-life texts the status line shows within `seconds`.
    The line is found once and then read alone: a walk of the whole window
    takes long enough on a loaded machine to see the arrow at the same turn
    every time."""
    line = wait_for(lambda: status_line(window), 10, "the status line")
    seen = set()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        text = line.queryText().getText(0, -1)
        if text.startswith(SIGN_OF_LIFE):
            seen.add(text)
        time.sleep(0.02)
    return seen


def main():
    app, window = identified_window()
    show_page(window, "PARAMETER")
    for loop, name in (("RUN", "run"), ("VIDEO", "video")):
        pointer(find(window, "push button", loop), "click", "1")
        wait_for(lambda: status_line_starting(window, SIGN_OF_LIFE), 20, f"{loop} to show records")
        pointer(find(window, "page tab", "PARAMETER"), "click", "3")
        wait_for(lambda: open_popups(app, "INFO!"), 10, "the INFO! popup")
        seen = signs_of_life(window, POPUP_OPEN_S)
        log(f"{loop} under the popup: {sorted(seen)}")
        result(f"{name}-popup-still-open", 1 if open_popups(app, "INFO!") else 0)
        result(f"{name}-signs-of-life-under-the-popup", len(seen))
        result(f"{name}-popups-answered", answer_popups(app, "INFO!"))
        pointer(find(window, "push button", "STOP"), "click", "1")
        stopped = wait_for(lambda: status_line_starting(window, "Data-Transfer Stopped!"), 20,
                           "STOP to end the loop")
        result(f"{name}-stopped", 1 if stopped else 0)


if __name__ == "__main__":
    main()
