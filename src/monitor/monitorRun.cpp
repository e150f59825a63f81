#include "monitor/monitorRun.h"
#include "link/sensorSession.h"

#include "link/protocolTrace.h"
#include "link/terminationSignals.h"
#include "monitor/dayFiles.h"
#include "monitor/journalLog.h"
#include "monitor/monitorConfig.h"
#include "monitor/monitorService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>

namespace
{

constexpr int kBadArguments = 2;

int refuse(const QString &why)
{
    QTextStream(stderr) << "vk-divor: " << why << "\nTry 'vk-divor monitor --help'." << Qt::endl;
    return kBadArguments;
}

MonitorConfigReading readConfig(const MonitorArguments &arguments)
{
    if (arguments.configFile.isEmpty())
        return withArguments({}, arguments);
    const std::optional<IniFile> ini = IniFile::readFile(arguments.configFile);
    if (!ini)
        return {std::nullopt, QStringLiteral("cannot read %1").arg(arguments.configFile)};
    MonitorConfigReading reading = monitorConfigFrom(*ini);
    if (!reading.config)
        return {std::nullopt, QStringLiteral("%1: %2").arg(arguments.configFile, reading.error)};
    return withArguments(*reading.config, arguments);
}

// The password is safe only in a file no one else may read.
void warnOfOpenPasswordFile(const QString &path, const MonitorConfig &config, JournalLog &log)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!config.mqtt.password.isEmpty() && (QFileInfo(path).permissions() & others))
        log.write(LogPriority::Warning, QStringLiteral("config mode"),
                  QStringLiteral("%1 holds the broker's password and others may read it; "
                                 "chmod 600 it")
                      .arg(path));
}

} // namespace

bool monitorRequested(int argc, char **argv)
{
    return argc > 1 && QLatin1String(argv[1]) == QLatin1String("monitor");
}

int runMonitor(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const MonitorArguments parsed = parseMonitorArguments(arguments);
    if (parsed.help) {
        QTextStream(stdout) << monitorHelp() << Qt::flush;
        return 0;
    }
    if (!parsed.error.isEmpty())
        return refuse(parsed.error);
    const MonitorConfigReading reading = readConfig(parsed);
    if (!reading.config)
        return refuse(reading.error);
    const MonitorConfig &config = *reading.config;
    // A broker or a PLC that goes away mid-write must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    if (const QString refused = makeDayFilesFolder(config.folder); !refused.isEmpty())
        return refuse(refused);

    const ActiveSession sensor;
    JournalLog log;
    warnOfOpenPasswordFile(parsed.configFile, config, log);
    if (!config.traceFile.isEmpty()) {
        QString error;
        if (!startProtocolTrace(config.traceFile, error, [&log](const QString &failure) {
                log.write(LogPriority::Error, QStringLiteral("trace"),
                          QStringLiteral("protocol trace lost lines: %1").arg(failure));
            }))
            return refuse(QStringLiteral("cannot write %1: %2").arg(config.traceFile, error));
    }
    MonitorService service(config, log);
    onTerminationSignals(&service, [&service] { service.stop(); });
    const int exit = service.run();
    stopProtocolTrace();
    return exit;
}
