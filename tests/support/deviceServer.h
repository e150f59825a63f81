#pragma once
// ser2net, a real serial-to-Ethernet device server, as a child process of the
// test: it serves a serial device (a simulator's pseudo-terminal) on a free
// loopback TCP port, as a device server in the field serves the sensor's line.

#include <QProcess>
#include <QString>

namespace testsupport
{

// An installed program by name, also in the administrators' folders, which a
// user's PATH often lacks; empty when it is not installed.
QString findTool(const QString &name);

// A loopback TCP port no one listens on at the moment.
quint16 freeLocalPort();

class DeviceServer
{
  public:
    DeviceServer() = default;
    DeviceServer(const DeviceServer &) = delete;
    DeviceServer &operator=(const DeviceServer &) = delete;
    ~DeviceServer() { stop(); }

    static bool installed() { return !findTool(QStringLiteral("ser2net")).isEmpty(); }

    // Serves `device` at 115200n81 without modem control, its configuration
    // in `workDir`. True once it accepts connections; false when it ended or
    // did not listen within `limitMs`. It opens the device only while a
    // client is connected.
    bool start(const QString &device, const QString &workDir, int limitMs);
    quint16 port() const { return port_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // SIGTERM, as a service manager ends it, and waits for its end.
    void stop();

    // What ser2net told, for a failure message.
    QString report();

  private:
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace testsupport
