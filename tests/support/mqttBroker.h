#pragma once
// A mosquitto broker of the test's own on a free loopback port, and a
// mosquitto_sub listening to it: the plant's broker and a client of the plant.

#include "childProcess.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace testsupport
{

struct MqttMessage {
    QString topic;
    QByteArray payload;
};

class MqttBroker
{
  public:
    // Its files in `folder`. The port is chosen now: a client may be told of
    // it before the broker runs.
    explicit MqttBroker(const QString &folder);
    quint16 port() const { return port_; }

    // Before start: only this user may connect, the subscriber as well.
    void requireLogin(const QString &user, const QString &password);
    // Before start: the listener's TLS lines of mosquitto.conf, and the
    // authority the subscriber trusts.
    void useTls(const QByteArray &listenerLines, const QString &caFile);

    // Starts it (again on the same port after a stop) and waits until it listens.
    void start();
    // Ends it with `signal`; false when it did not end.
    bool stop(int signal);
    // A broker that hangs, its connections up but nothing read (SIGSTOP),
    // and that goes on (SIGCONT).
    void freeze();
    void thaw();
    // What it logged so far.
    QByteArray log();

    // mosquitto_sub on `filter`, once the broker has taken its subscription.
    void subscribe(const QString &filter);
    // What the subscriber received so far, in order.
    std::vector<MqttMessage> messages();
    std::vector<QByteArray> payloadsOf(const QString &topic);

  private:
    QString path(const QString &name) const;

    QString folder;
    quint16 port_;
    QString user;
    QString password;
    QByteArray tls;
    QString caFile;
    std::unique_ptr<ChildProcess> broker;
    std::unique_ptr<ChildProcess> subscriber;
};

} // namespace testsupport
