#pragma once
// What the monitor tells the plant about one gauge, as the MQTT payloads carry
// it: small JSON objects, one per record, and the sensor's identity.

#include "core/dataRecord.h"
#include "monitor/gaugeRegisters.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

// One record as the monitor took it.
struct GaugeReading {
    QDateTime at;
    uint64_t sample = 0; // from 1 since the monitor started
    DataRecord record;
    bool inTolerance = false; // the tolerance band the window colours by
};

struct GaugeIdentity {
    uint32_t serialNumber = 0;
    QString model;
    QString firmware;
    int firmwareVersion = 0; // 205 for 2.05
    int pixelCount = 0;
    double rangeMm = 0;
};

// {"time":"2027-01-02T17:11:20.123+01:00","sample":1,"px":1024,"mm":6.4,
//  "edges":2,"eLeft":900,"eRight":1924,"inTolerance":true,"out0":false,"out1":false}
QByteArray measurementJson(const GaugeReading &reading);
// {"serial":4711,"model":"K-ZIR-VK-12","firmware":"...","firmwareVersion":"2.05",
//  "pixelCount":2048,"rangeMm":12.8}
QByteArray identityJson(const GaugeIdentity &identity);

// The sensor's link as .../link tells it: "connecting", "measuring" or "lost".
QByteArray linkPayload(GaugeLink link);

// "<prefix>/<serial>/<leaf>"
QString gaugeTopic(const QString &prefix, uint32_t serialNumber, const char *leaf);
