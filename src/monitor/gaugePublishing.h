#pragma once
// The gauge's records on the MQTT broker, as the monitor and the window's
// CONNECTION page publish them: the publisher of the sensor in use, at most
// MAX RATE messages a second with the newest always sent (a record that comes
// too soon waits on a timer, a newer one takes its place), and the sensor's
// identity and readings as the session holds them. Nothing here waits for
// the broker.

#include "monitor/monitorConfig.h"
#include "monitor/mqttPublisher.h"
#include "monitor/plantMessages.h"
#include "monitor/publishThrottle.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

class GaugePublishing : public QObject
{
    Q_OBJECT
  public:
    explicit GaugePublishing(const MqttSettings &settings, QObject *parent = nullptr);

    // Publishes as this sensor from now on: its own publisher, connecting in
    // the background, unless it is the sensor in use already. False (with the
    // reason in startError) when the settings cannot even be used.
    bool useSensor(const GaugeIdentity &identity);
    QString startError() const { return refusal; }
    bool publishesFor(uint32_t serialNumber) const;

    // Out now, or the one that waits for its turn; nothing before useSensor.
    void publish(const GaugeReading &reading);
    // The sensor's link on .../link, for this sensor and any that follows;
    // the window, which never calls it, publishes no link.
    void showLink(GaugeLink state);

  signals:
    // In the Qt thread, worded for the log.
    void connected(const QString &text);
    void disconnected(const QString &text);

  private:
    void publishWaiting();
    double nowMs() const;

    MqttSettings settings;
    std::unique_ptr<MqttPublisher> publisher;
    PublishThrottle throttle;
    QTimer throttleTimer;
    std::optional<GaugeReading> waitingReading;
    std::optional<GaugeLink> link;
    QElapsedTimer clock;
    QString refusal;
};

// The sensor the session has identified, as .../info tells it, and its serial number alone.
GaugeIdentity identityOfSession();
uint32_t serialNumberOfSession();

// The session's latest record as reading number `sample`, taken at `at`, in
// or out of the tolerance band the window colours by.
GaugeReading readingOfSession(const QDateTime &at, uint64_t sample);
