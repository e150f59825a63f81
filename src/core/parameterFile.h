#pragma once
// The parameter file: the whole ParameterFrame in section "PARAMETER" and the
// calibration values in section "CALIBDATA". The hardware info file appends the
// same two sections to its own INI object.
//
// Files written by earlier releases used "CCD-Operation-Mode", "UM-OFFSET:"
// and "UM-RANGE:" but their reader looked for "CCD-OP-Mode", "UMOFFSET" and
// "UMRANGE", so those three values were lost on every load. We keep writing
// the written spellings and read both, the written one first.

#include "core/calibrationData.h"
#include "core/iniFile.h"
#include "core/parameterFrame.h"

#include <QString>

// Adds the two sections after those already put; values as they are in memory.
void putParameterSections(IniFile &ini, const ParameterFrame &frame, const CalibrationData &calib);
// Stores every value present; missing or non-numeric items leave the field as
// it was. 16-bit fields take the value modulo 65536, 32-bit fields modulo 2^32.
// No range correction is made here. The number of frame fields it stored.
int getParameterSections(const IniFile &ini, ParameterFrame &frame, CalibrationData &calib);

WriteResult saveParameterFile(const QString &path, const ParameterFrame &frame,
                              const CalibrationData &calib);
// False when the file cannot be read as an INI file or holds no value of the
// frame (the settings file, an empty file, a section of calibration values
// only); frame and calib then stay as they were.
bool loadParameterFile(const QString &path, ParameterFrame &frame, CalibrationData &calib);
