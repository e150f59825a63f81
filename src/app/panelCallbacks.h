#pragma once
// Callbacks of the main window itself and of its tab control.

#include "toolkit/controlEvents.h"

int CC_PANEL(QWidget *panel, QWidget *control, Event event);
int CC_TABmain(QWidget *panel, QWidget *control, Event event);

// Size of the window as laid out.
constexpr int kPanelWidth = 780;
constexpr int kPanelHeight = 548;
