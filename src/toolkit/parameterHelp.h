#pragma once
// The help boxes of the parameter controls on the parameter and video pages:
// a right click toggles the control's box beside it with its text.

#include "toolkit/controlEvents.h"

#include <QWidget>

#include <span>

struct ParameterHelp {
    const char *control;
    int box; // 1 or 2
    int dx;  // right of the control's right edge
    int dy;  // above the control's top
    const char *text;
};

// Toggles the help box of `control` as its row in `table` places it; a control
// without a row shows nothing.
void toggleParameterHelp(std::span<const ParameterHelp> table, const QWidget *control);

// A callback's body for a control of `table`: `handle` runs on the `handled`
// event, a right click toggles the control's help box. Returns 0.
int handleOrToggleHelp(std::span<const ParameterHelp> table, QWidget *control, Event event,
                       Event handled, void (*handle)(QWidget *));
