#pragma once
// The vk-sim command line: what to simulate, where to listen, which faults.

#include "faults.h"
#include "sensorDevice.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sim
{

struct Options {
    int tcpPort = 10001; // 0: no TCP server
    bool pty = false;
    QString ptyLink;
    QString model = QString::fromLatin1(defaultModelCode().title.data(),
                                        static_cast<qsizetype>(defaultModelCode().title.size()));
    std::optional<QString> firmwareText;
    int firmwareVersion = kDefaultFirmwareVersion;
    int serialNumber = kDefaultSerialNumber;
    QString eepromFile;
    bool moving = true;
    std::optional<double> objectWidthPx;
    uint64_t seed = 1;
    std::vector<FaultPlan> faults;
    int baudLimit = 0;
    double triggerRateHz = 2.0;
    int triggerBurst = 0; // frames sent back to back on SIGUSR1; 0: SIGUSR1 is not caught
    bool verbose = false; // one line on stdout per request received
    bool help = false;
    bool listModels = false;
};

struct ParsedCommandLine {
    std::optional<Options> options; // empty: `error` says what is wrong
    QString error;
};

// The arguments without the program name.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

QString usageText();
QString modelListText();

// The sensor the options describe; the model must exist (the parser checks).
SensorConfig sensorConfigFor(const Options &options);

} // namespace sim
