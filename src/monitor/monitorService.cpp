#include "monitor/monitorService.h"
#include "link/sensorSession.h"

#include "core/recordFormat.h"
#include "core/toleranceBand.h"
#include "link/linkTexts.h"
#include "link/samplingMode.h"
#include "link/transport.h"
#include "link/unattendedSensor.h"
#include "monitor/reconnectPause.h"

#include <QDateTime>

namespace
{

// One series of the sampling mode; the next begins at once, so the count
// never runs over however long the monitor runs.
constexpr int kSamplesPerSeries = 1000000;

QString linkName(const LinkChoice &link)
{
    if (link.tcp)
        return QStringLiteral("%1:%2").arg(link.host).arg(link.tcpPort);
    return link.serialDevice.isEmpty() ? QStringLiteral("COM%1").arg(link.comPort)
                                       : link.serialDevice;
}

GaugeIdentity identityOfSession(const QString &modelName)
{
    GaugeIdentity identity;
    identity.serialNumber = static_cast<uint16_t>(session().hardwareInfo.serialNumber);
    identity.model = modelName;
    identity.firmware = session().firmwareText;
    identity.firmwareVersion = session().hardwareInfo.firmwareVersion;
    identity.pixelCount = session().model.pixelCount;
    identity.rangeMm = session().model.rangeMm;
    return identity;
}

} // namespace

MonitorService::MonitorService(const MonitorConfig &monitorConfig, JournalLog &journal)
    : config(monitorConfig), log(journal),
      files(DayFilesSettings{monitorConfig.folder, monitorConfig.maxFileBytes, monitorConfig.csv}),
      throttle(monitorConfig.mqtt.maxPerSecond)
{
    throttleTimer.setSingleShot(true);
    connect(&throttleTimer, &QTimer::timeout, this, &MonitorService::publishWaiting);
    clock.start();
}

int MonitorService::run()
{
    if (config.modbus.port > 0) {
        modbus.emplace();
        if (const QString refused = modbus->start(config.modbus.address, config.modbus.port);
            !refused.isEmpty()) {
            log.write(LogPriority::Error, QStringLiteral("modbus"), refused);
            return 2;
        }
        showLink(GaugeLink::Connecting);
        log.write(LogPriority::Info, QStringLiteral("modbus"),
                  QStringLiteral("Modbus TCP server on %1:%2")
                      .arg(config.modbus.address)
                      .arg(config.modbus.port));
    }
    while (!stopping && !fatal) {
        if (connectSensor())
            measure();
        closeLink();
    }
    files.finish();
    waitingReading.reset();
    mqtt.reset();
    log.write(LogPriority::Notice, QStringLiteral("stopped"),
              QStringLiteral("stopped, %1 records taken, %2 not written to the data files")
                  .arg(gauge.samples)
                  .arg(files.linesNotWritten()));
    log.flush();
    return fatal ? 2 : 0;
}

void MonitorService::stop()
{
    if (stopping)
        return;
    stopping = true;
    log.write(LogPriority::Notice, QStringLiteral("stopping"),
              QStringLiteral("stopping on a signal"));
    if (session().runState == RUN_ACTIVE) {
        // As STOP in the window: the record asked for is still taken.
        session().runState = RUN_IDLE;
        session().transport.wake();
    } else {
        requestQuit();
    }
}

bool MonitorService::connectSensor()
{
    const QString where = linkName(*config.link);
    if (!openChosenLink(*config.link)) {
        pauseAfterFailure(QStringLiteral("unreachable"),
                          QStringLiteral("sensor at %1 not reached: %2")
                              .arg(where, session().statusText.trimmed()));
        return false;
    }
    const std::optional<QString> model = identifyConnectedSensor();
    if (!model || !readParameterFrame(TARGET_RAM)) {
        pauseAfterFailure(QStringLiteral("unidentified"),
                          QStringLiteral("sensor at %1 not identified: %2")
                              .arg(where, session().statusText.trimmed()));
        return false;
    }
    const int mode = session().parameterFrame.rs232Mode;
    if (mode != RS232_STATIC_REC && mode != RS232_EXT_TRIGGER) {
        pauseAfterFailure(QStringLiteral("mode"),
                          QStringLiteral("sensor at %1 is in an RS-232 mode that sends nothing "
                                         "to record; set STATIC(REC) or EXT-IN0-L/H")
                              .arg(where));
        return false;
    }
    failuresInARow = 0;
    log.write(LogPriority::Notice, QStringLiteral("identified"),
              QStringLiteral("sensor %1 serial number %2 at %3, %4")
                  .arg(*model)
                  .arg(static_cast<uint16_t>(session().hardwareInfo.serialNumber))
                  .arg(where, mode == RS232_STATIC_REC
                                  ? QStringLiteral("measuring every record (RUN)")
                                  : QStringLiteral("taking every triggered frame")));
    useIdentifiedSensor(*model);
    return true;
}

// The files and the broker follow the sensor: another serial number gets its own.
void MonitorService::useIdentifiedSensor(const QString &model)
{
    const GaugeIdentity identity = identityOfSession(model);
    files.useSensor(identity.serialNumber, session().calibrationData);
    if (config.mqtt.host.isEmpty() || (mqtt && mqtt->serialNumber() == identity.serialNumber))
        return;
    mqtt = std::make_unique<MqttPublisher>(config.mqtt, identity);
    connect(mqtt.get(), &MqttPublisher::connected, this, [this](const QString &text) {
        log.write(LogPriority::Notice, QStringLiteral("broker up"), text);
    });
    connect(mqtt.get(), &MqttPublisher::disconnected, this, [this](const QString &text) {
        log.write(LogPriority::Warning, QStringLiteral("broker down"), text);
    });
    if (!mqtt->start()) {
        log.write(LogPriority::Error, QStringLiteral("broker settings"), mqtt->startError());
        fatal = true;
        stopping = true;
    }
}

void MonitorService::measure()
{
    const SamplingMode::Source source = session().parameterFrame.rs232Mode == RS232_STATIC_REC
                                            ? SamplingMode::Source::Interval
                                            : SamplingMode::Source::Trigger;
    showLink(GaugeLink::Measuring);
    // Waiting for triggers, no exchange is on the line to fail when the
    // device server goes away: its closed connection ends the series.
    const QMetaObject::Connection watch =
        connect(&session().transport, &LinkTransport::activity, this, [] {
            if (session().link.commType == COMM_TCP && session().link.tcpConnected != 1 &&
                session().runState == RUN_ACTIVE) {
                session().runState = RUN_FAILED;
                session().transport.wake();
            }
        });
    while (!stopping) {
        SamplingMode sampling(session(), source, 0.0, kSamplesPerSeries);
        connect(&sampling, &SamplingMode::sampleTaken, this, &MonitorService::takeSample);
        sampling.run();
        if (!sampling.failure().ok())
            setFailureStatus(sampling.failure(), LinkOperation::Fetch);
        if (!sampling.failure().ok() || session().runState == RUN_FAILED) {
            showLink(GaugeLink::Lost);
            pauseAfterFailure(
                QStringLiteral("lost"),
                QStringLiteral("sensor link lost: %1").arg(session().statusText.trimmed()));
            break;
        }
    }
    disconnect(watch);
}

void MonitorService::takeSample()
{
    const QDateTime at = QDateTime::currentDateTime();
    const DataRecord &record = session().dataRecord;
    const bool inBand = inTolerance(
        toleranceBand(record, session().parameterFrame, session().model.pixelCount), record.mValue);
    ++gauge.samples;
    gauge.record = record;
    gauge.hasRecord = true;
    gauge.inTolerance = inBand;
    if (modbus)
        modbus->show(gaugeRegisters(gauge));
    publish(GaugeReading{at, gauge.samples, record, inBand});

    const QString refused = files.append(at, record);
    if (!refused.isEmpty()) {
        filesRefusing = true;
        log.write(LogPriority::Error, QStringLiteral("file refused"),
                  QStringLiteral("record not written: %1").arg(refused));
    } else if (filesRefusing || files.currentPath() != filePathLogged) {
        filesRefusing = false;
        filePathLogged = files.currentPath();
        log.write(LogPriority::Info, QStringLiteral("file"),
                  QStringLiteral("writing %1").arg(filePathLogged));
    }
}

void MonitorService::publish(const GaugeReading &reading)
{
    if (!mqtt)
        return;
    const double nowMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (throttle.offer(nowMs)) {
        waitingReading.reset();
        mqtt->publishMeasurement(measurementJson(reading));
        return;
    }
    waitingReading = reading;
    if (!throttleTimer.isActive())
        throttleTimer.start(static_cast<int>(*throttle.dueInMs(nowMs)) + 1);
}

void MonitorService::publishWaiting()
{
    const double nowMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!waitingReading || !mqtt)
        return;
    if (throttle.takeDue(nowMs)) {
        mqtt->publishMeasurement(measurementJson(*waitingReading));
        waitingReading.reset();
    } else if (const std::optional<double> due = throttle.dueInMs(nowMs)) {
        throttleTimer.start(static_cast<int>(*due) + 1);
    }
}

void MonitorService::showLink(GaugeLink link)
{
    gauge.link = link;
    if (modbus)
        modbus->show(gaugeRegisters(gauge));
}

void MonitorService::pauseAfterFailure(const QString &key, const QString &what)
{
    if (stopping)
        return;
    const int pauseMs = reconnectPauseMs(++failuresInARow);
    log.write(LogPriority::Warning, key,
              QStringLiteral("%1; next attempt in %2 s").arg(what).arg(pauseMs / 1000.0));
    closeLink();
    delayMs(pauseMs);
}
