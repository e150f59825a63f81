/*
 * Builds the STATUS= text from the current activity or the record rate, adds the broker's state,
 * and hands it to sd_notify. doing() and a changed broker state send at once; recordTaken() and
 * workGoesOn() send only once a period has passed, and then a new rate window starts. measuring()
 * sends nothing itself, so its text first appears with the next message.
 */
#include "monitor/serviceNotifier.h"

#include <QByteArray>

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cmath>

namespace
{

// Without a watchdog, STATUS= is refreshed this often.
constexpr int kStatusPeriodMs = 10000;
constexpr qint64 kShortestRateWindowMs = 1000;

// STATUS='s text: what the sensor's side does, then the broker when it is away.
QString serviceStatusText(const QString &sensorSide, bool brokerLost)
{
    return brokerLost ? sensorSide + QStringLiteral("; broker lost") : sensorSide;
}

// "measuring at 219 records/s", from the records taken in `elapsedMs`.
QString measuringText(int64_t records, int64_t elapsedMs)
{
    const double perSecond =
        elapsedMs > 0 ? 1000.0 * static_cast<double>(records) / static_cast<double>(elapsedMs)
                      : 0.0;
    return QStringLiteral("measuring at %1 records/s").arg(std::lround(perSecond));
}

} // namespace

ServiceNotifier::ServiceNotifier()
{
    uint64_t intervalUs = 0;
    watchdog = sd_watchdog_enabled(0, &intervalUs) > 0 && intervalUs > 0;
    // Microseconds divided by 2000 give half the interval in milliseconds: 30000000 becomes 15000.
    // The floor of 1 keeps a tiny interval from giving a period of 0.
    period =
        watchdog ? static_cast<int>(std::max<uint64_t>(intervalUs / 2000, 1)) : kStatusPeriodMs;
    sinceLast.start();
    rateClock.start();
}

void ServiceNotifier::ready()
{
    if (isReady)
        return;
    isReady = true;
    sendStatus("READY=1\n");
}

void ServiceNotifier::stopping()
{
    sd_notify(0, "STOPPING=1\nSTATUS=stopping on a signal");
}

void ServiceNotifier::measuring()
{
    isMeasuring = true;
    records = 0;
    rateClock.restart();
}

void ServiceNotifier::doing(const QString &what)
{
    isMeasuring = false;
    activity = what;
    sendStatus("");
}

void ServiceNotifier::brokerReached(bool reached)
{
    // Only a change is sent; the flag starts as not lost, so a first success stays silent.
    if (brokerLost == !reached)
        return;
    brokerLost = !reached;
    sendStatus("");
}

void ServiceNotifier::recordTaken()
{
    ++records;
    workGoesOn();
}

void ServiceNotifier::workGoesOn()
{
    if (sinceLast.elapsed() < period)
        return;
    // Sent before the resets, because the text takes its rate from records and rateClock as they
    // stand.
    sendStatus(watchdog ? "WATCHDOG=1\n" : "");
    sinceLast.restart();
    records = 0;
    rateClock.restart();
}

QString ServiceNotifier::sensorSide()
{
    if (!isMeasuring)
        return activity;
    // Over less than a second (or a period, when shorter) a rate says nothing yet.
    const qint64 elapsedMs = rateClock.elapsed();
    return elapsedMs < std::min<qint64>(kShortestRateWindowMs, period)
               ? QStringLiteral("measuring")
               : measuringText(records, elapsedMs);
}

void ServiceNotifier::sendStatus(const char *extra)
{
    const QByteArray message =
        extra + QByteArray("STATUS=") + serviceStatusText(sensorSide(), brokerLost).toUtf8();
    sd_notify(0, message.constData());
}
