/*
 * start() picks a port, writes a configuration for it, launches the child and probes the port
 * until a connection succeeds. The port stays in port_, so the configuration, the probes, port()
 * and report() all speak of the same one. stop() does nothing when no child is running, so the
 * destructor may call it after a failed or missing start().
 */
#include "deviceServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace testsupport
{

namespace
{

// A sanitizer build on a loaded machine ends slowly.
constexpr int kExitLimitMs = 10000;
constexpr int kProbeLimitMs = 1000;

QByteArray configuration(quint16 port, const QString &device)
{
    return QStringLiteral("%YAML 1.1\n---\nconnection: &sensor\n"
                          "    accepter: tcp,127.0.0.1,%1\n"
                          "    connector: serialdev,%2,115200n81,local\n"
                          "    enable: on\n"
                          "    options:\n"
                          "      kickolduser: true\n")
        .arg(port)
        .arg(device)
        .toLocal8Bit();
}

bool acceptsConnections(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(kProbeLimitMs);
}

} // namespace

QString findTool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

quint16 freeLocalPort()
{
    // Port 0 lets the system choose; the listener closes on return, so the number is free but not
    // held for the caller.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0)) << probe.errorString().toStdString();
    return probe.serverPort();
}

bool DeviceServer::start(const QString &device, const QString &workDir, int limitMs)
{
    port_ = freeLocalPort();
    const QString config = workDir + QStringLiteral("/ser2net.yaml");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration(port_, device)) < 0)
        return false;
    // Closing flushes the buffered text, so the child finds the whole configuration on disk.
    file.close();
    process_.start(findTool(QStringLiteral("ser2net")),
                   {"-n", "-c", config, "-P", workDir + QStringLiteral("/ser2net.pid")});
    if (!process_.waitForStarted(limitMs))
        return false;
    // A probe that connects makes ser2net open the device and close it again
    // once the probe leaves: no byte passes.
    QElapsedTimer clock;
    clock.start();
    while (running() && clock.elapsed() < limitMs) {
        if (acceptsConnections(port_))
            return true;
        // Paces the probes when connections are refused at once, and lets running() notice a child
        // that has exited. The limit is checked only between probes, so one begun just before it
        // can overrun by kProbeLimitMs.
        process_.waitForFinished(50);
    }
    return false;
}

void DeviceServer::stop()
{
    if (!running())
        return;
    process_.terminate();
    if (!process_.waitForFinished(kExitLimitMs)) {
        process_.kill();
        process_.waitForFinished(kExitLimitMs);
    }
}

QString DeviceServer::report()
{
    // Both outputs go through one arg() call, so a "%5" inside stdout is not taken for a place
    // marker. Reading drains them: a second report holds only newer output.
    return QStringLiteral("ser2net on port %1: %2, exit code %3\n-- stdout:\n%4\n-- stderr:\n%5")
        .arg(port_)
        .arg(running() ? QStringLiteral("running") : QStringLiteral("ended"))
        .arg(process_.exitCode())
        .arg(QString::fromLocal8Bit(process_.readAllStandardOutput()),
             QString::fromLocal8Bit(process_.readAllStandardError()));
}

} // namespace testsupport
