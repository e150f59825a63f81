#pragma once
// The gauge on an MQTT broker, through libmosquitto on a network thread of
// the publisher's own: the measurements (QoS 0, dropped while the broker is
// away, so the sensor's side never waits for it), the identity retained on
// .../info and online/offline retained on .../status, "offline" also as the
// last will for a monitor that vanishes; the sensor's link, once told,
// retained on .../link (the gateway's life and its device's apart). After any failure, a refused
// certificate or handshake included, the thread tries again with a growing
// pause; a broker that stops reading holds a bounded queue
// (monitor/measurementBacklog.h). What happens to the connection is reported
// in the Qt thread.

#include "monitor/measurementBacklog.h"
#include "monitor/monitorConfig.h"
#include "monitor/plantMessages.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct mosquitto;

// Why an attempt failed, for the log: `code` is libmosquitto's, `wasConnected`
// tells a lost connection from one not reached.
QString brokerFailureText(int code, bool wasConnected);

class MqttPublisher : public QObject
{
    Q_OBJECT
  public:
    MqttPublisher(const MqttSettings &settings, const GaugeIdentity &identity);
    // Publishes "offline" and disconnects.
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // Connects in the background; false (with the reason in startError) when
    // the settings cannot even be used (a CA file that cannot be read).
    bool start();
    QString startError() const { return refusal; }

    // Hands the message to the network thread without waiting, which writes
    // it at its next turn, within a few tens of milliseconds; dropped when
    // the broker is not connected or reads nothing.
    void publishMeasurement(const QByteArray &json);
    // The sensor's link: on the broker at once when it changes, and again on
    // every connection. Nothing goes to .../link before the first call.
    void showLink(GaugeLink link);
    uint32_t serialNumber() const { return gauge.serialNumber; }

  signals:
    // In the Qt thread, worded for the log. `connected`: the broker takes the
    // measurements (connected, or reading again); `disconnected`: it does not
    // (a failure, told once while it repeats, or a broker that reads nothing).
    void connected(const QString &text);
    void disconnected(const QString &text);

  private:
    static void onConnect(mosquitto *client, void *self, int code);
    static void onPublished(mosquitto *client, void *self, int id);
    static void onLibraryLog(mosquitto *client, void *self, int level, const char *text);
    void runNetwork();
    int tryAgainAfterPause(int failure);
    void tellFailure(int failure, int pauseMs);
    void useConnection();
    void flushAfterStop(int code);
    void sayGoodbye();
    // The message's id.
    int publishRetained(const QString &topic, const QByteArray &payload);
    int send(const QByteArray &topic, const QByteArray &payload, int qos, bool retain);
    void sendQueued();
    void settleOne();
    void tell(void (MqttPublisher::*signal)(const QString &), const QString &text);
    QString brokerName() const;
    // A step of the backlog's, under its lock.
    template <typename Step> auto withBacklog(Step step)
    {
        const std::lock_guard lock(backlogLock);
        return std::invoke(step, backlog);
    }

    void publishLink();

    MqttSettings settings;
    GaugeIdentity gauge;
    QByteArray measurementTopic;
    // The Qt thread tells a change, the network thread the state on each
    // connection: one lock, so the broker's last word is the latest state.
    std::mutex linkLock;
    std::optional<GaugeLink> link;
    mosquitto *client = nullptr;
    std::thread network;
    std::atomic<bool> stopping{false};
    std::mutex queuedLock;
    std::vector<QByteArray> queued; // measurements the network thread has not taken yet
    std::mutex backlogLock;         // the Qt thread offers, the network thread settles
    MeasurementBacklog backlog;
    std::atomic<int> lastAnswered{0}; // the id of the message the library reported out last
    // In the network thread: why the attempt under way fails, as the
    // library's callbacks said; the failure told last, until a connection.
    QString failureReason;
    QString failureTold;
    int failuresInARow = 0;
    QString refusal;
};
