#pragma once
// The STATISTICS page: count, mean, spread, extremes, tolerance share and
// process capability of the measurement value over what RUN took and the
// recorder stored since the last RESET.

#include "core/measurementStatistics.h"
#include "toolkit/controlEvents.h"

#include <span>

// The current data record into the statistics, with the tolerance band the
// displays colour it by; the page shows it at the next screen refresh. Called
// once for every record RUN takes and every sample the recorder stores.
void countDataRecord();

// The page drawn now.
void showStatistics();

int CC_CBTNResetStatistics(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> statisticsCallbacks();
