#pragma once
// The monitor as a systemd service of Type=notify (sd_notify(3), through
// NOTIFY_SOCKET; without it nothing is sent): READY=1 once the sensor is
// identified and the outputs are up, WATCHDOG=1 at half the interval that
// WATCHDOG_USEC gives while the work goes on, STATUS= with what it does, and
// STOPPING=1 at the stop. WATCHDOG=1 comes only from the work itself (a
// record taken, a turn of a planned pause or of the wait for triggers): a
// monitor stuck anywhere else, a disk that blocks its writes, a deadlock,
// falls silent and systemd ends it.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class ServiceNotifier
{
  public:
    ServiceNotifier();

    // How often the work must say that it goes on: half the watchdog's
    // interval, or (without a watchdog) how often STATUS= is refreshed.
    int periodMs() const { return period; }

    // READY=1 the first time, once the sensor measures.
    void ready();
    void stopping();

    // From now on STATUS= tells the record rate.
    void measuring();
    // STATUS= says this (the sensor lost, its next attempt), at once.
    void doing(const QString &what);
    void brokerReached(bool reached);

    // A record taken: it counts for the rate, and the work goes on.
    void recordTaken();
    // WATCHDOG=1, with STATUS= as it stands, once a period has passed since the last.
    void workGoesOn();

  private:
    void sendStatus(const char *extra);
    QString sensorSide();

    int period = 0;
    bool watchdog = false;
    bool isReady = false;
    bool isMeasuring = false;
    bool brokerLost = false;
    QString activity;
    int64_t records = 0;
    QElapsedTimer sinceLast; // the last WATCHDOG=1, or the start
    QElapsedTimer rateClock; // since `records` counts
};
