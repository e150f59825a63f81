#include "monitor/monitorService.h"
#include "link/sensorSession.h"

#include "core/recordFormat.h"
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

} // namespace

MonitorService::MonitorService(const MonitorConfig &monitorConfig, JournalLog &journal)
    : config(monitorConfig), log(journal),
      files(DayFilesSettings{monitorConfig.folder, monitorConfig.maxFileBytes, monitorConfig.csv,
                             monitorConfig.syncMs},
            [this](const QString &refused) {
                log.write(LogPriority::Error, QStringLiteral("file refused"), refused);
            })
{
    if (config.mqtt.host.isEmpty())
        return;
    mqtt.emplace(config.mqtt);
    connect(&*mqtt, &GaugePublishing::connected, this, [this](const QString &text) {
        log.write(LogPriority::Notice, QStringLiteral("broker up"), text);
    });
    connect(&*mqtt, &GaugePublishing::disconnected, this, [this](const QString &text) {
        log.write(LogPriority::Warning, QStringLiteral("broker down"), text);
    });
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
    useIdentifiedSensor();
    return true;
}

// The files and the broker follow the sensor: another serial number gets its own.
void MonitorService::useIdentifiedSensor()
{
    const GaugeIdentity identity = identityOfSession();
    files.useSensor(identity.serialNumber, session().calibrationData);
    if (mqtt && !mqtt->useSensor(identity)) {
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
    const QDateTime at = clock.now();
    const GaugeReading reading = readingOfSession(at, ++gauge.samples);
    gauge.record = reading.record;
    gauge.hasRecord = true;
    gauge.inTolerance = reading.inTolerance;
    if (modbus)
        modbus->show(gaugeRegisters(gauge));
    if (mqtt)
        mqtt->publish(reading);

    const QString refused = files.append(at, reading.record);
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
