#pragma once
// Controls around the graphs of the main window.

#include "toolkit/controlEvents.h"

#include <span>

int CC_HelpText1(QWidget *panel, QWidget *control, Event event);
int CC_HelpText2(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> displayControlCallbacks();
