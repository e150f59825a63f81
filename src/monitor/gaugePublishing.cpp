/*
 * Passes readings to the publisher of one sensor no faster than the throttle allows. publish()
 * sends a reading at once or keeps it in waitingReading, and the single-shot timer later has
 * publishWaiting() send what is kept. The functions at the end build the identity and the readings
 * from the session.
 */
#include "monitor/gaugePublishing.h"
#include "link/sensorSession.h"

#include "core/modelTable.h"
#include "core/toleranceBand.h"

GaugePublishing::GaugePublishing(const MqttSettings &mqtt, QObject *parent)
    : QObject(parent), settings(mqtt), throttle(mqtt.maxPerSecond)
{
    throttleTimer.setSingleShot(true);
    connect(&throttleTimer, &QTimer::timeout, this, &GaugePublishing::publishWaiting);
    clock.start();
}

bool GaugePublishing::useSensor(const GaugeIdentity &identity)
{
    if (publishesFor(identity.serialNumber))
        return true;
    // What waits was the sensor before's.
    waitingReading.reset();
    publisher = std::make_unique<MqttPublisher>(settings, identity);
    connect(publisher.get(), &MqttPublisher::connected, this, &GaugePublishing::connected);
    connect(publisher.get(), &MqttPublisher::disconnected, this, &GaugePublishing::disconnected);
    // The link state outlives each publisher, so a new one is told it before it starts.
    if (link)
        publisher->showLink(*link);
    if (publisher->start())
        return true;
    // Copied before the reset destroys its owner. With no publisher left, publish() drops readings
    // and the next useSensor() tries again.
    refusal = publisher->startError();
    publisher.reset();
    return false;
}

bool GaugePublishing::publishesFor(uint32_t serialNumber) const
{
    return publisher && publisher->serialNumber() == serialNumber;
}

void GaugePublishing::publish(const GaugeReading &reading)
{
    if (!publisher)
        return;
    const double now = nowMs();
    if (throttle.offer(now)) {
        // Anything still waiting is older than this reading and would otherwise go out after it.
        waitingReading.reset();
        publisher->publishMeasurement(measurementJson(reading));
        return;
    }
    waitingReading = reading;
    // The cast cuts the fraction off and the 1 makes up for it: 12.7 ms becomes 13, not 12.
    if (!throttleTimer.isActive())
        throttleTimer.start(static_cast<int>(*throttle.dueInMs(now)) + 1);
}

void GaugePublishing::showLink(GaugeLink state)
{
    link = state;
    if (publisher)
        publisher->showLink(state);
}

void GaugePublishing::publishWaiting()
{
    const double now = nowMs();
    if (!waitingReading || !publisher)
        return;
    if (throttle.takeDue(now)) {
        publisher->publishMeasurement(measurementJson(*waitingReading));
        waitingReading.reset();
    } else if (const std::optional<double> due = throttle.dueInMs(now)) {
        // A timer can fire a little early; without a restart the reading would wait for the next
        // publish().
        throttleTimer.start(static_cast<int>(*due) + 1);
    }
}

double GaugePublishing::nowMs() const
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

GaugeIdentity identityOfSession()
{
    GaugeIdentity identity;
    identity.serialNumber = serialNumberOfSession();
    identity.model = modelName(applyModelTable(session().hardwareInfo, session().model));
    identity.firmware = session().firmwareText;
    identity.firmwareVersion = session().hardwareInfo.firmwareVersion;
    identity.pixelCount = session().model.pixelCount;
    identity.rangeMm = session().model.rangeMm;
    return identity;
}

uint32_t serialNumberOfSession()
{
    // Keeps the low 16 bits without a sign: a field holding -1 gives 65535, not 4294967295.
    return static_cast<uint16_t>(session().hardwareInfo.serialNumber);
}

GaugeReading readingOfSession(const QDateTime &at, uint64_t sample)
{
    const DataRecord &record = session().dataRecord;
    const bool inBand = inTolerance(
        toleranceBand(record, session().parameterFrame, session().model.pixelCount), record.mValue);
    return GaugeReading{at, sample, record, inBand};
}
