"""Calibrates in the real window as a service technician does: traces the
line, accepts object 1 during its step, calculates, types a slope by hand and
presses WRITE-XF twice. The trace file (the first argument) tells when the
sensor has taken both stores. Prints lines the test that starts it judges:
  RESULT stores <count>          the stores the trace shows as answered
  SLOPE <text>                   what the slope field shows after them
"""
import subprocess
import sys
import time

from screenshotDriver import press, show_page, wait_for_status
from windowDriver import find, identified_window, log, pointer, result, wait_for

TYPED_SLOPE = "33.2541567"


def answered_stores(trace_path):
    try:
        with open(trace_path, encoding="latin-1") as trace:
            lines = trace.read().splitlines()
    except FileNotFoundError:
        return 0
    return sum(1 for line in lines
               if "\tTX\tCALIBRATION\t2\t" in line and line.endswith("\tOk"))


def type_into(field, text):
    pointer(field, "click", "1")
    subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
    subprocess.run(["xdotool", "type", text], check=True)


def main():
    trace_path = sys.argv[1]
    _, window = identified_window()

    show_page(window, "CONNECTION")
    trace = wait_for(lambda: find(window, "check box", "Protocol trace"), 10, "the trace box")
    pointer(trace, "click", "1")
    wait_for_status(window, "Protocol trace to ", "the trace to start")

    show_page(window, "CALIBRATION")
    show_page(window, "CALIBRATION STEPS")
    pointer(wait_for(lambda: find(window, "check box", "STEP 1: OBJECT 1"), 10, "step 1"),
            "click", "1")
    wait_for_status(window, "Transmission successful", "step 1 to show records")
    press(window, "ACCEPT OBJECT 1")
    wait_for_status(window, "Data-Transfer Stopped!", "the accept to end the step")
    press(window, "CALC")

    slope = wait_for(lambda: find(window, "spin button", "SLOPE [µm/pixel]"), 10, "the slope")
    type_into(slope, TYPED_SLOPE)
    for count in (1, 2):
        press(window, "WRITE-XF")
        wait_for(lambda: answered_stores(trace_path) >= count, 20, f"store {count}")
    time.sleep(0.5)
    result("stores", answered_stores(trace_path))
    log(f"SLOPE {slope.queryText().getText(0, -1)}")


if __name__ == "__main__":
    main()
