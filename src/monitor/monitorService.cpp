#include "monitor/monitorService.h"
#include "link/sensorSession.h"

#include "core/recordFormat.h"
#include "link/linkTexts.h"
#include "link/samplingMode.h"
#include "link/transport.h"
#include "link/unattendedSensor.h"
#include "monitor/reconnectPause.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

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
    // The publisher tells each change of the broker's once: every line is an
    // event of its own, never a repeat of the one before (a loss, then the
    // failed attempts after it).
    connect(&*mqtt, &GaugePublishing::connected, this, [this](const QString &text) {
        log.write(LogPriority::Notice, text, text);
        notifier.brokerReached(true);
    });
    connect(&*mqtt, &GaugePublishing::disconnected, this, [this](const QString &text) {
        log.write(LogPriority::Warning, text, text);
        notifier.brokerReached(false);
    });
}

int MonitorService::run()
{
    if (config.modbus.port > 0) {
        modbus.emplace(ModbusTimeouts{std::chrono::seconds(config.modbus.idleTimeoutS)});
        if (const QString refused = modbus->start(config.modbus.address, config.modbus.port);
            !refused.isEmpty()) {
            log.write(LogPriority::Error, QStringLiteral("modbus"), refused);
            return 2;
        }
        log.write(LogPriority::Info, QStringLiteral("modbus"),
                  QStringLiteral("Modbus TCP server on %1:%2")
                      .arg(config.modbus.address)
                      .arg(config.modbus.port));
    }
    showLink(GaugeLink::Connecting);
    while (!stopping && !fatal) {
        if (connectSensor() && !stopping)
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
    notifier.stopping();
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
    // The broker tells the attempts after a loss apart; the registers keep
    // "lost" until the sensor measures again.
    if (mqtt && gauge.link == GaugeLink::Lost)
        mqtt->showLink(GaugeLink::Connecting);
    notifier.doing(QStringLiteral("connecting to the sensor at %1").arg(where));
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
    notifier.measuring();
    notifier.ready();
    // Waiting for triggers, the monitor works while no record comes: the
    // wait itself tells systemd that it goes on, from the event loop it
    // turns in, which a blocked write stops as well.
    QTimer triggerWait;
    if (source == SamplingMode::Source::Trigger) {
        connect(&triggerWait, &QTimer::timeout, this, [this] { notifier.workGoesOn(); });
        triggerWait.start(notifier.periodMs());
    }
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

    logFileEvents(files.append(at, reading.record));
    notifier.recordTaken();
}

// Each file is an event of its own, a refusal too: a new part is told when
// it opens, and a count of repeats names the file that repeated.
void MonitorService::logFileEvents(const QString &refused)
{
    if (!refused.isEmpty()) {
        filesRefusing = true;
        log.write(LogPriority::Error, QStringLiteral("file refused: %1").arg(refused),
                  QStringLiteral("record not written: %1").arg(refused));
    } else if (filesRefusing || files.currentPath() != filePathLogged) {
        filesRefusing = false;
        filePathLogged = files.currentPath();
        log.write(LogPriority::Info, QStringLiteral("file %1").arg(filePathLogged),
                  QStringLiteral("writing %1").arg(filePathLogged));
    }
}

void MonitorService::showLink(GaugeLink link)
{
    gauge.link = link;
    if (modbus)
        modbus->show(gaugeRegisters(gauge));
    if (mqtt)
        mqtt->showLink(link);
}

void MonitorService::pauseAfterFailure(const QString &key, const QString &what)
{
    if (stopping)
        return;
    const int pauseMs = reconnectPauseMs(++failuresInARow);
    const QString text = QStringLiteral("%1; next attempt in %2 s").arg(what).arg(pauseMs / 1000.0);
    log.write(LogPriority::Warning, key, text);
    notifier.doing(text);
    closeLink();
    pauseWorking(pauseMs);
}

// A planned pause is work that goes on: systemd hears of it at every turn.
void MonitorService::pauseWorking(int pauseMs)
{
    QElapsedTimer paused;
    paused.start();
    for (qint64 left = pauseMs; left > 0 && !stopping; left = pauseMs - paused.elapsed()) {
        delayMs(static_cast<int>(std::min<qint64>(left, notifier.periodMs())));
        notifier.workGoesOn();
    }
}
