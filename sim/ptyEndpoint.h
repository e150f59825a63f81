#pragma once
// The sensor on a serial line: a pseudo-terminal whose master side the
// simulator holds. The program opens the slave device (or a symlink to it)
// like any serial port.

#include "endpoint.h"

#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

namespace sim
{

class PtyEndpoint : public Endpoint
{
    Q_OBJECT
  public:
    explicit PtyEndpoint(QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // Creates the pseudo-terminal; with a link path, also a symlink to its
    // device (an existing symlink there is replaced, any other file is not).
    bool open(const QString &linkPath, QString &error);
    QString devicePath() const { return devicePath_; }
    int baudRate() const { return baud_; }

    bool hasPeer() const override { return peer_; }
    void send(const QByteArray &bytes) override;
    // Hangs up: the old device goes away and a new one takes its place (the
    // symlink follows), like a sensor unplugged and plugged in again.
    void closeConnection() override;
    void applyBaudRate(int baud) override;

  signals:
    void devicePathChanged(const QString &path);

  private:
    bool openMaster(QString &error);
    void closeMaster();
    void hangUp();
    bool placeLink(QString &error);
    void removeLink();
    void readMaster();
    void watchForPeer();
    void checkForPeer();

    int master_ = -1;
    QString devicePath_;
    QString linkPath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer peerPoll_;
    bool peer_ = false;
    int baud_ = 115200;
};

} // namespace sim
