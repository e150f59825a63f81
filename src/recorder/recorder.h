#pragma once
// The data recorder: measurement samples into a tab-separated text file.

#include <QString>

// Path of the data file; "RECORD.DAT" in the program's directory at start-up.
extern QString recordFile;
