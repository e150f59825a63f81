"""Looks at the program's real window as a person would: runs RUN and VIDEO,
takes screenshots of the window into the folder given as the first argument,
and checks through the accessibility bus that no control is cut off or lies on
another, at the window's start size and filling the whole screen. Prints lines
the test that starts it judges:
  TITLE <source> <title>            the window's title, from AT-SPI and from X
  SHOT <name> <file>                a screenshot of the window alone
  PLOT <name> <x> <y> <w> <h>       the graph's place in that screenshot
  SIZE <label> <w> <h>              the window's size for the layout checks
  CHECKED <label> <page> <count>    controls whose extents were checked
  LAYOUT <label> <page>: <problem>  a control cut off or on top of another
"""
import itertools
import subprocess
import sys
import time

import pyatspi

from windowDriver import (WINDOW_TITLE, children, find, identified_window, log, pointer,
                          showing, status_line_starting, wait_for)

PAGES = ("PARAMETER", "VIDEO", "CALIBRATION", "RECORDER", "CONNECTION")
CALIBRATION_PAGES = ("CALIBRATION STEPS", "CALIBRATION DATA")
# Controls whose inside is the toolkit's own business: a combo box's popup list
# lies outside the window until it opens.
WHOLE_CONTROLS = {"combo box", "spin button", "slider", "text", "page tab", "push button",
                  "check box"}
# The roll graph shows the last 101 records, zeros before the first: it is
# full once RUN has shown that many, and has moved on once it has shown more.
FILL_RECORDS = 101
MOVE_RECORDS = 30
# How long a machine loaded with sanitized test runs may take for them.
RECORDS_LIMIT_S = 60


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def describe(node):
    return f"{node.getRoleName()} '{node.name}' at {extents(node)}"


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return min(ax + aw, bx + bw) > max(ax, bx) and min(ay + ah, by + bh) > max(ay, by)


def visible(node):
    if node is None or not showing(node):
        return False
    _, _, width, height = extents(node)
    return width > 0 and height > 0


def controls(node, enclosing):
    """Every showing control under `node` with the boxes that enclose it, and
    whether it is a leaf: what a person sees as one thing."""
    for child in children(node):
        if not visible(child):
            continue
        parts = [] if child.getRoleName() in WHOLE_CONTROLS else \
            [c for c in children(child) if visible(c)]
        yield child, enclosing, not parts
        if parts:
            yield from controls(child, enclosing + [child])


def decorations(node):
    return [c for c in children(node) if visible(c) and c.getRoleName() == "frame"]


def layout_problems(window):
    """Controls cut off by what encloses them, and leaves lying on each other.
    The lines of one block of static text on a decoration (the branding strip's
    vendor lines, one below the other at the same left edge and closer than
    their line height) reach into each other's leading only: those are not
    checked against each other."""
    problems = []
    leaves = []
    strips = [extents(d) for d in decorations(window)]
    for control, enclosing, leaf in controls(window, [window]):
        box = extents(control)
        for outer in enclosing:
            if not inside(box, extents(outer)):
                problems.append(f"{describe(control)} is cut off by {describe(outer)}")
        if leaf:
            strip = next((s for s in strips if control.getRoleName() == "label"
                          and enclosing == [window] and inside(box, s)), None)
            leaves.append((control, box, strip))
    for (a, box_a, strip_a), (b, box_b, strip_b) in itertools.combinations(leaves, 2):
        one_block = strip_a is not None and strip_a == strip_b and box_a[0] == box_b[0]
        if overlap(box_a, box_b) and not one_block:
            problems.append(f"{describe(a)} overlaps {describe(b)}")
    return len(leaves), problems


def page_of(tab):
    """The page a tab brings up: the tab widget's pages lie in its layered
    pane in the order of the tabs."""
    tab_widget = tab.parent.parent
    pages = next(c for c in children(tab_widget) if c.getRoleName() == "layered pane")
    return pages.getChildAtIndex(tab.getIndexInParent())


def show_page(window, name):
    """Clicks the page's tab and waits until the page is on show: a loaded
    machine may take longer than a person's glance."""
    tab = wait_for(lambda: find(window, "page tab", name), 10, f"the tab {name}")
    page = page_of(tab)
    if not showing(page):
        pointer(tab, "click", "1")
    wait_for(lambda: showing(page), 20, f"the page {name}")
    time.sleep(0.3)


def screen_size():
    return tuple(int(n) for n in subprocess.run(["xdotool", "getdisplaygeometry"],
                                                capture_output=True, text=True,
                                                check=True).stdout.split())


def check_layout(window, label):
    _, _, w, h = extents(window)
    log(f"SIZE {label} {w} {h}")
    if not inside(extents(window), (0, 0, *screen_size())):
        log(f"LAYOUT {label} window: {describe(window)} is cut off by the screen {screen_size()}")
    for page in PAGES:
        show_page(window, page)
        inner = CALIBRATION_PAGES if page == "CALIBRATION" else (None,)
        for tab in inner:
            if tab:
                show_page(window, tab)
            count, problems = layout_problems(window)
            name = tab or page
            log(f"CHECKED {label} {name.replace(' ', '-')} {count}")
            for problem in problems:
                log(f"LAYOUT {label} {name.replace(' ', '-')}: {problem}")


def x_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                           capture_output=True, text=True, check=True).stdout.split()
    return found[0]


def x_title(wid):
    # _NET_WM_NAME is what a window manager shows in the title bar.
    line = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True,
                          check=True).stdout.strip()
    return line.split(" = ", 1)[1].strip('"')


def graph(window):
    """The graph on show: the largest showing filler without children among the
    window's own controls (the roll and the video graph share one place)."""
    fillers = [c for c in children(window) if visible(c) and c.getRoleName() == "filler"
               and not any(visible(part) for part in children(c))]
    return max(fillers, key=lambda c: extents(c)[2] * extents(c)[3])


def screenshot(window, wid, folder, name):
    # Let a redraw due at the screen's refresh rate reach the X server first.
    time.sleep(0.3)
    path = f"{folder}/{name}.png"
    subprocess.run(["import", "-window", wid, path], check=True)
    wx, wy, _, _ = extents(window)
    x, y, w, h = extents(graph(window))
    log(f"SHOT {name} {path}")
    log(f"PLOT {name} {x - wx} {y - wy} {w} {h}")


def press(window, button):
    pointer(wait_for(lambda: find(window, "push button", button), 10, button), "click", "1")


def wait_for_status(window, prefix, what):
    wait_for(lambda: status_line_starting(window, prefix), 20, what)


def records_shown(window):
    """The records RUN has shown, as the STATISTICS page counts them. The
    graphs lie beside the pages, so looking there leaves them in view."""
    show_page(window, "STATISTICS")
    count = wait_for(lambda: find(window, "text", "Sample count"), 10, "the sample count")
    text = count.queryText().getText(0, -1).strip()
    return int(text) if text.isdigit() else 0


def wait_for_records(window, wanted, what):
    wait_for(lambda: records_shown(window) >= wanted, RECORDS_LIMIT_S, what)


def live_screenshots(window, wid, folder):
    start = records_shown(window)
    show_page(window, "PARAMETER")
    press(window, "RUN")
    wait_for_status(window, "Transmission successful", "RUN to show records")
    wait_for_records(window, start + FILL_RECORDS, "RUN to fill the roll graph")
    show_page(window, "PARAMETER")
    screenshot(window, wid, folder, "run-1")
    wait_for_records(window, records_shown(window) + MOVE_RECORDS, "RUN to move the roll graph")
    show_page(window, "PARAMETER")
    screenshot(window, wid, folder, "run-2")
    press(window, "STOP")
    wait_for_status(window, "Data-Transfer Stopped!", "STOP to end RUN")

    show_page(window, "VIDEO")
    press(window, "VIDEO")
    wait_for_status(window, "Transmission successful", "VIDEO to show profiles")
    time.sleep(1.0)
    screenshot(window, wid, folder, "video")
    press(window, "STOP")
    wait_for_status(window, "Data-Transfer Stopped!", "STOP to end VIDEO")

    show_page(window, "CONNECTION")
    screenshot(window, wid, folder, "connection")


def fill_screen(window, wid):
    """Without a window manager nobody maximises: the window is resized to the
    whole screen at 0,0 as a maximising window manager would."""
    width, height = screen_size()
    subprocess.run(["xdotool", "windowmove", wid, "0", "0", "windowsize", wid, str(width),
                    str(height)], check=True)
    wanted = (0, 0, width, height)
    wait_for(lambda: extents(window) == wanted, 10, "the window to fill the screen")
    time.sleep(0.5)


def main():
    folder = sys.argv[1]
    app, window = identified_window()
    wid = x_window()
    log(f"TITLE at-spi {window.name}")
    log(f"TITLE x11 {x_title(wid)}")

    check_layout(window, "start")
    live_screenshots(window, wid, folder)
    fill_screen(window, wid)
    check_layout(window, "screen")
    show_page(window, "PARAMETER")
    screenshot(window, wid, folder, "screen")


if __name__ == "__main__":
    main()
