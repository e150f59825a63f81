#pragma once
// The data recorder: measurement samples into a tab-separated text file, one
// per time interval (STATIC(REC)) or one per frame the sensor sends on its
// external trigger (EXT-IN0-L/H). A recording owns the link like the run and
// video loops; its samples are taken by the link's events, whatever window or
// dialog is in front; the start button's callback starts it and returns, and
// the recording ends itself with its last words.

#include "toolkit/controlEvents.h"

#include <QString>

#include <span>

// The recorder page's controls as the RS-232 mode in its ring allows them.
void applyRecorderMode(int ringMode);

int CC_PICBTNrecfile(QWidget *panel, QWidget *control, Event event);
int CC_CBTNStartRecord(QWidget *panel, QWidget *control, Event event);
int CC_PICBTNStopRecord(QWidget *panel, QWidget *control, Event event);
int CC_DROPrs232mode(QWidget *panel, QWidget *control, Event event);
int CC_NUMsample(QWidget *panel, QWidget *control, Event event);
int CC_NUMinctime(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> recorderCallbacks();
