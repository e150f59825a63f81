#pragma once
// Turns Qt's input into the events the control callbacks expect, in the order
// a user produces them: a mouse press is a left (or right) click, a release
// inside the control commits, a changed value commits. Values set from code
// never fire a callback (the setters of controls.h block signals).

#include <QWidget>

#include <span>

enum class Event {
    LeftClick,
    Commit,
    RightClick,
    ValueChanged,
    KeyPress,
    LeftDoubleClick,
    RightDoubleClick,
    Close,
    Resize,
};

// A control callback: (panel, control, event) -> 0.
using Callback = int (*)(QWidget *panel, QWidget *control, Event event);

struct CallbackEntry {
    const char *control; // objectName of the control below the panel
    Callback callback;
};

// Attach each callback of the table to its control below `panel`.
// Returns the number of table entries whose control was not found.
int installCallbacks(QWidget *panel, std::span<const CallbackEntry> table);

// Attach the window's own events (close, resize, right double click on the
// background: the window, its pages, frames, labels and displays, anything but a
// control with a callback) to `callback`, called with `panel` as both panel and
// control.
void installPanelCallback(QWidget *panel, Callback callback);
