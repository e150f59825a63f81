#pragma once
// The text of the hardware info file: program and firmware versions, the
// sensor's 512-byte hardware dump and the current parameter and calibration set.

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/iniFile.h"
#include "core/parameterFrame.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// The dump as 256 words, four lowercase hex digits each, 1024 characters.
QString hwInfoDataText(std::span<const uint8_t> dump);

// The firmware information text up to its first NUL byte (at most 72 bytes).
QString firmwareVersionText(const QByteArray &firmwareRaw);

IniFile hwInfoFileIni(const QString &programName, const QString &buildText,
                      const QByteArray &firmwareRaw, std::span<const uint8_t> dump,
                      const ParameterFrame &frame, const CalibrationData &calib);

WriteResult writeHwInfoFile(const QString &path, const IniFile &ini);
