#pragma once
// Controls around the graphs of the main window: the unit switch, the zoom and
// two-level toggles, the evaluation-window inputs, the graphs' help texts and
// the two help boxes.

#include "toolkit/controlEvents.h"

#include <span>

int CC_BINSWmillimeter(QWidget *panel, QWidget *control, Event event);
int CC_TOGGButtonZoom(QWidget *panel, QWidget *control, Event event);
int CC_TOGGButtonRaw(QWidget *panel, QWidget *control, Event event);
int CC_NEDITEdgeLeft(QWidget *panel, QWidget *control, Event event);
int CC_NEDITEdgeRight(QWidget *panel, QWidget *control, Event event);
int CC_GRAPHRaw(QWidget *panel, QWidget *control, Event event);
int CC_GRAPHVideo(QWidget *panel, QWidget *control, Event event);
int CC_GRAPHData(QWidget *panel, QWidget *control, Event event);
int CC_HelpText1(QWidget *panel, QWidget *control, Event event);
int CC_HelpText2(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> displayControlCallbacks();
