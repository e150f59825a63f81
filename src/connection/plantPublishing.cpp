/*
 * Publishes the records RUN shows to an MQTT broker while the page's check box is on. Checking it
 * reads monitor.ini and creates the publishing object. From then on publishRunRecord sends each
 * record, switching to the session's sensor first if the object is not yet publishing for it. When
 * the start or a switch fails, the object is deleted, the box unchecked and the reason reported.
 */
#include "connection/plantPublishing.h"
#include "link/sensorSession.h"

#include "connection/connectionPage.h"
#include "core/iniFile.h"
#include "link/status.h"
#include "monitor/gaugePublishing.h"
#include "monitor/monitorConfig.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <array>

namespace
{

PlantPublishingState &plant()
{
    return mainPanel->state.plant;
}

QString monitorConfigPath()
{
    // The file is looked for in the folder of the settings file, wherever that lies.
    return QFileInfo(mainPanel->state.settingsPath).dir().filePath(QStringLiteral("monitor.ini"));
}

// The broker's settings of the file at `path`, or what keeps the window from publishing.
MqttSettingsReading brokerSettings(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {std::nullopt,
                QStringLiteral("%1 is missing; its [MQTT] HOST names the broker").arg(path)};
    const std::optional<IniFile> ini = IniFile::readFile(path);
    if (!ini)
        return {std::nullopt, QStringLiteral("%1 cannot be read as an INI file").arg(path)};
    MqttSettingsReading reading = mqttSettingsFrom(*ini);
    if (!reading.settings)
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, reading.error)};
    // The settings can be read without a host and still count as valid, so the window checks for
    // one itself.
    if (reading.settings->host.isEmpty())
        return {std::nullopt,
                QStringLiteral("%1 names no broker: [MQTT] HOST is missing").arg(path)};
    return reading;
}

void refuse(const QString &why)
{
    // Also reached before any object was created; deleting a null pointer does nothing.
    delete plant().publishing;
    setValue(mainPanel->connect.CHECKPublishMqtt, 0);
    reportConnection(QStringLiteral("MQTT publishing not started - %1").arg(why));
}

// The publishing goes on as the sensor of the session.
bool followSensor()
{
    if (plant().publishing->useSensor(identityOfSession()))
        return true;
    refuse(plant().publishing->startError());
    return false;
}

void startPublishing()
{
    const MqttSettingsReading reading = brokerSettings(monitorConfigPath());
    if (!reading.settings) {
        refuse(reading.error);
        return;
    }
    // The panel is the parent, so the object goes with it at the latest; stopping or a refusal
    // deletes it earlier.
    plant().publishing = new GaugePublishing(*reading.settings, mainPanel);
    const auto log = [](const QString &text) { appendConnLog(text + QLatin1Char('\n')); };
    // The publishing object is also the context of both connections, so they end when it is
    // deleted.
    QObject::connect(plant().publishing, &GaugePublishing::connected, plant().publishing, log);
    QObject::connect(plant().publishing, &GaugePublishing::disconnected, plant().publishing, log);
    // Each start counts afresh, and the first record published carries sample number 1.
    plant().samples = 0;
    reportConnection(QStringLiteral("MQTT publishing RUN to %1:%2")
                         .arg(reading.settings->host)
                         .arg(reading.settings->port));
    // Before any identification the sensor of RUN's first record is the one.
    if (serialNumberOfSession() != 0)
        followSensor();
}

void stopPublishing()
{
    delete plant().publishing;
    reportConnection(QStringLiteral("MQTT publishing stopped."));
}

// In the window's thread, for each record RUN shows.
void publishRunRecord()
{
    // The order matters: without an object nothing else is evaluated, and a known serial number
    // skips followSensor. If followSensor refuses, it has deleted the object, so the function must
    // return before publish.
    if (!plant().publishing ||
        (!plant().publishing->publishesFor(serialNumberOfSession()) && !followSensor()))
        return;
    plant().publishing->publish(readingOfSession(QDateTime::currentDateTime(), ++plant().samples));
}

} // namespace

void installPlantPublishing(MainPanel &panel)
{
    // The hook stays installed whether or not the box is checked; publishRunRecord itself does
    // nothing while there is no publishing object.
    panel.state.onRunRecord = publishRunRecord;
    static constexpr std::array<CallbackEntry, 1> table{{
        {"CHECKPublishMqtt", CC_CHECKPublishMqtt},
    }};
    installCallbacks(&panel, table);
}

int CC_CHECKPublishMqtt(QWidget *, QWidget *control, Event event)
{
    if (event != Event::ValueChanged)
        return 0;
    if (getInt(control) == 1)
        startPublishing();
    else
        stopPublishing();
    return 0;
}
