"""Plays a user who right-clicks a tab while RUN, VIDEO or a recording is on:
the "INFO!" popup comes up and stays open for a while. The status line's sign
of life turns its arrow with every record, so seeing both arrows while the
popup is open shows that the sensor is still being asked; a recording's count
of samples goes on. Prints one "RESULT name value" line per observation; the
test that starts it judges them.
"""
import time

from windowDriver import (answer_popups, find, identified_window, log, open_popups, pointer,
                          result, show_page, status_line_starting, wait_for, walk)

SIGN_OF_LIFE = "Transmission successful"
POPUP_OPEN_S = 3.0
RECORDING_SAMPLES = 1000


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


def value(node):
    return int(node.queryValue().currentValue)


def record_under_the_popup(app, window):
    """An interval recording at the page's shortest interval with the popup
    open for a while: how many samples it took meanwhile."""
    show_page(window, "RECORDER")
    samples = wait_for(lambda: find(window, "spin button", "SAMPLES"), 10, "SAMPLES")
    samples.queryValue().currentValue = RECORDING_SAMPLES
    pointer(find(window, "push button", "START RECORD"), "click", "1")
    recorded = wait_for(lambda: find(window, "spin button", "RECORDED"), 10, "RECORDED")
    wait_for(lambda: value(recorded) >= 3, 20, "the first samples")
    pointer(find(window, "page tab", "RECORDER"), "click", "3")
    wait_for(lambda: open_popups(app, "INFO!"), 10, "the INFO! popup")
    before = value(recorded)
    time.sleep(POPUP_OPEN_S)
    taken = value(recorded) - before
    log(f"recording under the popup: {taken} samples in {POPUP_OPEN_S} s")
    result("recorder-popup-still-open", 1 if open_popups(app, "INFO!") else 0)
    result("recorder-samples-under-the-popup", taken)
    result("recorder-popups-answered", answer_popups(app, "INFO!"))
    pointer(find(window, "push button", "Stop recording"), "click", "1")
    stopped = wait_for(lambda: status_line_starting(window, "Data-Recorder stopped!"), 20,
                       "STOP to end the recording")
    result("recorder-stopped", 1 if stopped else 0)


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
    record_under_the_popup(app, window)


if __name__ == "__main__":
    main()
