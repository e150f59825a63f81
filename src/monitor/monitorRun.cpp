/*
 * Runs the monitor as a console program: arguments, configuration, data folder, log, trace, then
 * the service until it ends. What stands in the way before the service starts goes to standard
 * error with exit code 2; after that the exit code is the service's own. Warnings about the file
 * are gathered while it is read but written only once the configuration is accepted, because the
 * log is made after that. The trace and the signal handler refer to objects local to runMonitor,
 * so the order there matters.
 */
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

// The file's bytes, or why there are none: only a regular file, and no
// larger than any configuration (a device such as /dev/zero never ends).
std::optional<QByteArray> configBytes(const QString &path, QString &why)
{
    // The kind and size are checked before the file is opened, since opening a pipe could block.
    // The read is limited as well, in case the file grows in between.
    const QFileInfo info(path);
    QFile file(path);
    if (!info.exists())
        why = QStringLiteral("there is no such file");
    else if (!info.isFile())
        why = QStringLiteral("it is no regular file");
    else if (info.size() > IniFile::kMaxFileSize)
        why = QStringLiteral("it is larger than %1 bytes").arg(IniFile::kMaxFileSize);
    else if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else if (QByteArray bytes = file.read(IniFile::kMaxFileSize); file.error() == QFile::NoError)
        return bytes;
    else
        why = file.errorString();
    // Each branch that gets here has set why.
    return std::nullopt;
}

MonitorConfigReading readConfig(const MonitorArguments &arguments)
{
    if (arguments.configFile.isEmpty())
        return withArguments({}, arguments);
    const QString &path = arguments.configFile;
    QString why;
    const std::optional<QByteArray> bytes = configBytes(path, why);
    if (!bytes)
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, why), {}};
    MonitorConfigReading reading = monitorConfigFromText(*bytes);
    if (!reading.config)
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, reading.error), {}};
    // withArguments returns no warnings, so the file's are added after it, each with the path in
    // front of its line number.
    MonitorConfigReading merged = withArguments(*reading.config, arguments);
    for (const QString &warning : reading.warnings)
        merged.warnings << QStringLiteral("%1 %2").arg(path, warning);
    return merged;
}

// The password is safe only in a file no one else may read.
void warnOfOpenPasswordFile(const QString &path, const MonitorConfig &config, JournalLog &log)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Without --config the password is empty, and the empty path is never looked up.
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
    // Help goes before the error, so "--help" followed by a wrong argument still prints the help
    // and returns 0.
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
    // Done before the service is built, so that a folder that cannot be used is refused at once.
    if (const QString refused = makeDayFilesFolder(config.folder); !refused.isEmpty())
        return refuse(refused);

    const ActiveSession sensor;
    JournalLog log;
    // Each of its own: a count of repeats would hide the lines after the first.
    for (const QString &warning : reading.warnings)
        log.write(LogPriority::Warning, warning, warning);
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
    // After the service is built, as the handler refers to it, and before run, which does not
    // return until the service ends.
    onTerminationSignals(&service, [&service] { service.stop(); });
    const int exit = service.run();
    // The trace's failure handler refers to log, so the trace is stopped while log still exists.
    stopProtocolTrace();
    return exit;
}
