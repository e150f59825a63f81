#include "monitor/mqttPublisher.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <mosquitto.h>

namespace
{

constexpr int kKeepAliveS = 30;
constexpr unsigned kFirstReconnectS = 1;
constexpr unsigned kLongestReconnectS = 30;
constexpr int kQosMeasurement = 0;
constexpr int kQosStatus = 1;
// How long a stop waits for the broker to take the last "offline".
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

MqttPublisher::MqttPublisher(const MqttSettings &mqtt, const GaugeIdentity &identity)
    : settings(mqtt), gauge(identity),
      measurementTopic(utf8(gaugeTopic(mqtt.topicPrefix, identity.serialNumber, "measurement")))
{
    useLibrary();
}

MqttPublisher::~MqttPublisher()
{
    if (!client)
        return;
    // A clean disconnect sends no last will: the "offline" goes first, and the
    // broker's answer to it is awaited a moment before the goodbye.
    if (online) {
        const int goodbyeId = publishRetained(
            gaugeTopic(settings.topicPrefix, gauge.serialNumber, "status"), "offline");
        for (int waitedMs = 0; lastAnswered != goodbyeId && waitedMs < kGoodbyeLimitMs;
             waitedMs += 10)
            QThread::msleep(10);
    }
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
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
    mosquitto_disconnect_callback_set(client, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(client, &MqttPublisher::onPublished);
    mosquitto_log_callback_set(client, &MqttPublisher::onLibraryLog);
    mosquitto_reconnect_delay_set(client, kFirstReconnectS, kLongestReconnectS, true);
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
    // The thread first: a connect made while it runs is tried again by it when
    // the broker is not there yet; one made before it is not.
    if (const int rc = mosquitto_loop_start(client); rc != MOSQ_ERR_SUCCESS) {
        refusal = QStringLiteral("MQTT: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    mosquitto_connect_async(client, utf8(settings.host).constData(), settings.port, kKeepAliveS);
    return true;
}

void MqttPublisher::publishMeasurement(const QByteArray &json)
{
    if (!online)
        return;
    mosquitto_publish(client, nullptr, measurementTopic.constData(), static_cast<int>(json.size()),
                      json.constData(), kQosMeasurement, false);
}

int MqttPublisher::publishRetained(const QString &topic, const QByteArray &payload)
{
    int id = 0;
    mosquitto_publish(client, &id, utf8(topic).constData(), static_cast<int>(payload.size()),
                      payload.constData(), kQosStatus, true);
    return id;
}

QString MqttPublisher::brokerName() const
{
    return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
}

// In the network thread.
void MqttPublisher::onConnect(mosquitto *, void *self, int code)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    if (code != 0) {
        const QString text =
            QStringLiteral("MQTT broker %1 refused the connection: %2")
                .arg(publisher->brokerName(), QString::fromUtf8(mosquitto_connack_string(code)));
        QMetaObject::invokeMethod(
            publisher, [publisher, text] { emit publisher->disconnected(text); },
            Qt::QueuedConnection);
        return;
    }
    const QString &prefix = publisher->settings.topicPrefix;
    const uint32_t serial = publisher->gauge.serialNumber;
    publisher->publishRetained(gaugeTopic(prefix, serial, "info"), identityJson(publisher->gauge));
    publisher->publishRetained(gaugeTopic(prefix, serial, "status"), "online");
    publisher->online = true;
    const QString text = QStringLiteral("MQTT broker %1 connected, publishing on %2/%3/...")
                             .arg(publisher->brokerName(), prefix)
                             .arg(serial);
    QMetaObject::invokeMethod(
        publisher, [publisher, text] { emit publisher->connected(text); }, Qt::QueuedConnection);
}

// In the network thread; also for a connection that never came about.
void MqttPublisher::onDisconnect(mosquitto *, void *self, int code)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    publisher->online = false;
    if (code == 0)
        return;
    const QString text =
        QStringLiteral("MQTT broker %1 lost: %2; reconnecting")
            .arg(publisher->brokerName(), QString::fromUtf8(mosquitto_strerror(code)));
    QMetaObject::invokeMethod(
        publisher, [publisher, text] { emit publisher->disconnected(text); }, Qt::QueuedConnection);
}

// In the network thread: the broker has taken a message of QoS 1.
void MqttPublisher::onPublished(mosquitto *, void *self, int id)
{
    static_cast<MqttPublisher *>(self)->lastAnswered = id;
}

// In the network thread: the library's own errors, such as a broker's
// certificate that the CA file does not vouch for, which end no callback.
void MqttPublisher::onLibraryLog(mosquitto *, void *self, int level, const char *text)
{
    if ((level & MOSQ_LOG_ERR) == 0)
        return;
    auto *publisher = static_cast<MqttPublisher *>(self);
    const QString line =
        QStringLiteral("MQTT broker %1: %2").arg(publisher->brokerName(), QString::fromUtf8(text));
    QMetaObject::invokeMethod(
        publisher, [publisher, line] { emit publisher->disconnected(line); }, Qt::QueuedConnection);
}
