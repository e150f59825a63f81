#include "monitor/mqttPublisher.h"

#include "monitor/reconnectPause.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace
{

constexpr int kKeepAliveS = 30;
constexpr int kFirstReconnectMs = 1000;
constexpr int kLongestReconnectMs = 30000;
constexpr int kQosMeasurement = 0;
constexpr int kQosStatus = 1;
// About five seconds of the sensor's records: the queue of a broker that
// reads nothing holds a few hundred kilobytes at most.
constexpr int kWaitingLimit = 1000;
// How often the network thread looks whether it should end.
constexpr int kStopCheckMs = 100;
// How long a measurement waits for the network thread's next turn. Woken for
// each message, the thread cost the monitor more than the rest of a record's
// work on the line and on the disk; at this pace it takes a few at a time.
constexpr int kBatchMs = 20;
// How long a stop waits for the broker to take the last "offline", and then
// for the goodbye to be written.
constexpr int kGoodbyeLimitMs = 1000;

struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
};

void useLibrary()
{
    static LibraryUse use;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

QString brokerFailureText(int code, bool wasConnected)
{
    // The library has no text of its own for a keep-alive that ran out.
    if (code == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("lost: it stopped answering within its keep-alive of %1 s")
            .arg(kKeepAliveS);
    // For a failure of the system's: errno's text.
    const QString why = QString::fromUtf8(mosquitto_strerror(code));
    return wasConnected ? QStringLiteral("lost: %1").arg(why)
                        : QStringLiteral("not reached: %1").arg(why);
}

MqttPublisher::MqttPublisher(const MqttSettings &mqtt, const GaugeIdentity &identity)
    : settings(mqtt), gauge(identity),
      measurementTopic(utf8(gaugeTopic(mqtt.topicPrefix, identity.serialNumber, "measurement"))),
      backlog(kWaitingLimit)
{
    useLibrary();
}

MqttPublisher::~MqttPublisher()
{
    if (network.joinable()) {
        sayGoodbye();
        // Queued before the stop is told, the goodbye is written by the
        // thread's last turns.
        mosquitto_disconnect(client);
        stopping = true;
        network.join();
    }
    mosquitto_destroy(client);
}

bool MqttPublisher::start()
{
    if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isReadable()) {
        refusal = QStringLiteral("MQTT: the CA file %1 cannot be read").arg(settings.caFile);
        return false;
    }
    const QByteArray id =
        utf8(settings.clientId.isEmpty() ? QStringLiteral("vk-divor-%1").arg(gauge.serialNumber)
                                         : settings.clientId);
    client = mosquitto_new(id.constData(), true, this);
    if (!client) {
        refusal =
            QStringLiteral("MQTT: no client: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    mosquitto_connect_callback_set(client, &MqttPublisher::onConnect);
    mosquitto_publish_callback_set(client, &MqttPublisher::onPublished);
    mosquitto_log_callback_set(client, &MqttPublisher::onLibraryLog);
    if (!settings.user.isEmpty())
        mosquitto_username_pw_set(
            client, utf8(settings.user).constData(),
            settings.password.isEmpty() ? nullptr : utf8(settings.password).constData());
    const QByteArray statusTopic =
        utf8(gaugeTopic(settings.topicPrefix, gauge.serialNumber, "status"));
    mosquitto_will_set(client, statusTopic.constData(), 7, "offline", kQosStatus, true);
    if (!settings.caFile.isEmpty()) {
        if (const int rc = mosquitto_tls_set(client, utf8(settings.caFile).constData(), nullptr,
                                             nullptr, nullptr, nullptr);
            rc != MOSQ_ERR_SUCCESS) {
            refusal = QStringLiteral("MQTT: TLS with %1: %2")
                          .arg(settings.caFile, QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
    }
    // The Qt thread publishes while the network thread loops.
    mosquitto_threaded_set(client, true);
    network = std::thread([this] { runNetwork(); });
    return true;
}

void MqttPublisher::publishMeasurement(const QByteArray &json)
{
    const MeasurementBacklog::Verdict verdict = withBacklog(&MeasurementBacklog::offer);
    if (verdict == MeasurementBacklog::Verdict::Send) {
        const std::lock_guard lock(queuedLock);
        queued.push_back(json);
    } else if (verdict == MeasurementBacklog::Verdict::StartDropping)
        tell(&MqttPublisher::disconnected,
             QStringLiteral("MQTT broker %1 reads nothing: %2 messages wait to be written, "
                            "the measurements after them are dropped")
                 .arg(brokerName())
                 .arg(kWaitingLimit));
}

// Under the queue's lock from either thread: the measurements go to the
// library in the order they were taken, and before anything published after them.
void MqttPublisher::sendQueued()
{
    const std::lock_guard lock(queuedLock);
    for (const QByteArray &json : queued)
        send(measurementTopic, json, kQosMeasurement, false);
    queued.clear();
}

void MqttPublisher::showLink(GaugeLink state)
{
    const std::lock_guard lock(linkLock);
    if (link == state)
        return;
    link = state;
    if (withBacklog(&MeasurementBacklog::isConnected))
        publishLink();
}

// Under linkLock.
void MqttPublisher::publishLink()
{
    if (link)
        publishRetained(gaugeTopic(settings.topicPrefix, gauge.serialNumber, "link"),
                        linkPayload(*link));
}

int MqttPublisher::publishRetained(const QString &topic, const QByteArray &payload)
{
    sendQueued();
    withBacklog(&MeasurementBacklog::add);
    return send(utf8(topic), payload, kQosStatus, true);
}

// The message's id; one that the library refuses leaves the backlog at once.
int MqttPublisher::send(const QByteArray &topic, const QByteArray &payload, int qos, bool retain)
{
    int id = 0;
    if (mosquitto_publish(client, &id, topic.constData(), static_cast<int>(payload.size()),
                          payload.constData(), qos, retain) != MOSQ_ERR_SUCCESS)
        settleOne();
    return id;
}

void MqttPublisher::settleOne()
{
    if (const std::optional<int> dropped = withBacklog(&MeasurementBacklog::done))
        tell(&MqttPublisher::connected,
             QStringLiteral("MQTT broker %1 reads again, %2 measurements dropped meanwhile")
                 .arg(brokerName())
                 .arg(*dropped));
}

// From any thread; the signal comes in the Qt thread.
void MqttPublisher::tell(void (MqttPublisher::*signal)(const QString &), const QString &text)
{
    QMetaObject::invokeMethod(
        this, [this, signal, text] { emit(this->*signal)(text); }, Qt::QueuedConnection);
}

QString MqttPublisher::brokerName() const
{
    return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
}

// A clean disconnect sends no last will: the "offline" goes first, and the
// broker's answer to it is awaited a moment before the goodbye.
void MqttPublisher::sayGoodbye()
{
    if (!withBacklog(&MeasurementBacklog::isConnected))
        return;
    const int goodbyeId =
        publishRetained(gaugeTopic(settings.topicPrefix, gauge.serialNumber, "status"), "offline");
    for (int waitedMs = 0; lastAnswered != goodbyeId && waitedMs < kGoodbyeLimitMs; waitedMs += 10)
        QThread::msleep(10);
}

// The network thread: the library's loop and, after each failure, another
// attempt after a growing pause, until the stop. The library's own thread
// (mosquitto_loop_start) ends for good when a certificate or handshake is
// refused; and under TLS its first attempt, asynchronous, spins with a core
// busy on a broker that is not listening yet, until the keep-alive ends it.
// This one connects blocking, as that thread does from its second attempt on.
void MqttPublisher::runNetwork()
{
    int rc = mosquitto_connect(client, utf8(settings.host).constData(), settings.port, kKeepAliveS);
    while (!stopping) {
        sendQueued();
        rc = rc == MOSQ_ERR_SUCCESS ? mosquitto_loop(client, kBatchMs, 1) : tryAgainAfterPause(rc);
    }
    flushAfterStop(rc);
}

// The next attempt's outcome, or the failure itself when the stop came
// during the pause.
int MqttPublisher::tryAgainAfterPause(int failure)
{
    const int pauseMs = reconnectPauseMs(++failuresInARow, kFirstReconnectMs, kLongestReconnectMs);
    tellFailure(failure, pauseMs);
    QElapsedTimer paused;
    paused.start();
    while (!stopping && paused.elapsed() < pauseMs)
        QThread::msleep(kStopCheckMs);
    return stopping ? failure : mosquitto_reconnect(client);
}

// The same failure at every attempt is told once, until a connection.
void MqttPublisher::tellFailure(int failure, int pauseMs)
{
    const bool wasConnected = withBacklog(&MeasurementBacklog::disconnected);
    const QString reason =
        !failureReason.isEmpty() ? failureReason : brokerFailureText(failure, wasConnected);
    failureReason.clear();
    if (reason == failureTold)
        return;
    failureTold = reason;
    tell(&MqttPublisher::disconnected, QStringLiteral("MQTT broker %1 %2; next attempt in %3 s")
                                           .arg(brokerName(), reason)
                                           .arg(pauseMs / 1000.0));
}

// After the stop: the goodbye goes out, unless the broker takes nothing.
void MqttPublisher::flushAfterStop(int code)
{
    QElapsedTimer clock;
    clock.start();
    while (code == MOSQ_ERR_SUCCESS && mosquitto_want_write(client) &&
           clock.elapsed() < kGoodbyeLimitMs)
        code = mosquitto_loop(client, kStopCheckMs, 1);
}

// In the network thread.
void MqttPublisher::onConnect(mosquitto *, void *self, int code)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    if (code != 0)
        publisher->failureReason = QStringLiteral("refused the connection: %1")
                                       .arg(QString::fromUtf8(mosquitto_connack_string(code)));
    else
        publisher->useConnection();
}

void MqttPublisher::useConnection()
{
    const QString &prefix = settings.topicPrefix;
    const uint32_t serial = gauge.serialNumber;
    std::optional<int> dropped;
    {
        const std::lock_guard lock(linkLock);
        publishRetained(gaugeTopic(prefix, serial, "info"), identityJson(gauge));
        publishRetained(gaugeTopic(prefix, serial, "status"), "online");
        publishLink();
        dropped = withBacklog(&MeasurementBacklog::connected);
    }
    failuresInARow = 0;
    failureReason.clear();
    failureTold.clear();
    QString text = QStringLiteral("MQTT broker %1 connected, publishing on %2/%3/...")
                       .arg(brokerName(), prefix)
                       .arg(serial);
    if (dropped)
        text += QStringLiteral("; %1 measurements dropped while it read nothing").arg(*dropped);
    tell(&MqttPublisher::connected, text);
}

// In the network thread: a measurement written to the socket, or a retained
// message that the broker has taken.
void MqttPublisher::onPublished(mosquitto *, void *self, int id)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    publisher->lastAnswered = id;
    publisher->settleOne();
}

// In the network thread: the library's own errors, such as a broker's
// certificate that the CA file does not vouch for, which end no callback.
// The first of an attempt is the reason told when the attempt fails.
void MqttPublisher::onLibraryLog(mosquitto *, void *self, int level, const char *text)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    if ((level & MOSQ_LOG_ERR) != 0 && publisher->failureReason.isEmpty())
        publisher->failureReason = QStringLiteral("failed: %1").arg(QString::fromUtf8(text));
}
