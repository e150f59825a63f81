#pragma once
// The recorder without its page: a series of samples into the recorder's data
// file, by interval in STATIC(REC) mode or by trigger frame in EXT-IN0-L/H
// mode, as the sensor's RS-232 mode in RAM says.

#include "cli/commandLine.h"

struct SeriesSummary {
    bool started = false; // the data file was made and holds its header
    int samples = 0;      // lines in the data file
    int notWritten = 0;   // samples taken whose line the file refused
    double seconds = 0;   // from the start to the last line written
};

// parameterFrame must hold the sensor's frame from RAM. EXIT_OK, or the exit
// code with its reason in statusText. A line the file refuses does not end the
// series (the medium may come back), but fails it: EXIT_LINK_FAILURE.
CliExit recordSeries(const CliCommand &command, SeriesSummary &summary);
