#pragma once
// The recorder without its page: a series of samples into the recorder's data
// file, by interval in STATIC(REC) mode or by trigger frame in EXT-IN0-L/H
// mode, as the sensor's RS-232 mode in RAM says.

#include "cli/commandLine.h"

struct SeriesSummary {
    int samples = 0;
    double seconds = 0; // from the start to the last sample
};

// parameterFrame must hold the sensor's frame from RAM. EXIT_OK, or the exit
// code with its reason in statusText.
CliExit recordSeries(const CliCommand &command, SeriesSummary &summary);
