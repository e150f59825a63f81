/*
 * Turns a reading, the sensor's identity and the state of its link into MQTT payloads, and builds
 * the topics they go to. The functions keep no state, so the publisher's Qt thread and network
 * thread can both call them.
 */
#include "monitor/plantMessages.h"

#include "core/millimetres.h"
#include "core/recordCsv.h"

#include <QJsonDocument>
#include <QJsonObject>

// Joined by hand without escaping: only numbers, booleans and the time go in, no text from the
// sensor.
QByteArray measurementJson(const GaugeReading &reading)
{
    const DataRecord &r = reading.record;
    // Keys in the order a reader expects them; QJsonObject would sort them.
    QByteArray json = "{\"time\":\"" + isoTimeWithOffset(reading.at).toLatin1() + '"';
    json += ",\"sample\":" + QByteArray::number(static_cast<qulonglong>(reading.sample));
    json += ",\"px\":" + QByteArray::number(r.mValue);
    // Three fixed decimals, so 6.4 mm goes out as 6.400.
    json += ",\"mm\":" + QByteArray::number(sensorMicrometresToMm(r.mValUm), 'f', 3);
    json += ",\"edges\":" + QByteArray::number(r.edges);
    json += ",\"eLeft\":" + QByteArray::number(r.eLeft);
    json += ",\"eRight\":" + QByteArray::number(r.eRight);
    const auto flag = [](bool on) { return QByteArray(on ? "true" : "false"); };
    json += ",\"inTolerance\":" + flag(reading.inTolerance);
    json += ",\"out0\":" + flag(outputOn(r.statusBits, 0));
    json += ",\"out1\":" + flag(outputOn(r.statusBits, 1)) + '}';
    return json;
}

// The version is sent as text, which keeps its last zero: 210 becomes "2.10".
QByteArray identityJson(const GaugeIdentity &identity)
{
    // Texts that come from the sensor: QJsonDocument escapes them.
    const QJsonObject object{
        {QStringLiteral("serial"), static_cast<qint64>(identity.serialNumber)},
        {QStringLiteral("model"), identity.model},
        {QStringLiteral("firmware"), identity.firmware},
        {QStringLiteral("firmwareVersion"),
         QString::number(identity.firmwareVersion / 100.0, 'f', 2)},
        {QStringLiteral("pixelCount"), identity.pixelCount},
        {QStringLiteral("rangeMm"), identity.rangeMm},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray linkPayload(GaugeLink link)
{
    // No default, so a compiler can warn of a state added without its word here; Connecting leaves
    // the switch for the return below.
    switch (link) {
    case GaugeLink::Measuring:
        return "measuring";
    case GaugeLink::Lost:
        return "lost";
    case GaugeLink::Connecting:
        break;
    }
    return "connecting";
}

QString gaugeTopic(const QString &prefix, uint32_t serialNumber, const char *leaf)
{
    return QStringLiteral("%1/%2/%3").arg(prefix).arg(serialNumber).arg(QLatin1String(leaf));
}
