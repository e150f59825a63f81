#pragma once
// A series of samples as a mode of the sensor session, for the recorder and the
// command line's `read` and `record`: by interval, one data record per
// interval, each interval measured from the moment the previous request went
// out; by trigger, one sample per frame the sensor sends on its external
// trigger. Driven by the link's events and its own timers, so nothing in it
// waits: a modal dialog, a repaint or the writing of a sample cannot hold the
// next request back. Whoever runs it keeps the samples and words what happens.

#include "link/com232.h"

#include <QObject>
#include <QTimer>

#include <chrono>

class SensorSession;

class SamplingMode : public QObject
{
    Q_OBJECT
  public:
    enum class Source { Interval, Trigger };
    SamplingMode(SensorSession &session, Source source, double intervalS, int samples);

    // The series from its start to its end: runState active (by trigger, what
    // the sensor sent before is dropped first) until the samples are taken,
    // the link fails, or someone sets runState to anything else (a STOP) and
    // the request on the line is answered. The samples are taken from whatever
    // event loop runs, a modal dialog's too; only the end is waited for here,
    // for the callers without a window (the command line, the monitor).
    // A quit ends it at once, runState idle.
    void run();
    // The same series for a caller that does not wait: it starts, and ended()
    // comes once it is over (a quit ends it at once, runState idle).
    void begin();

    int samplesTaken() const { return taken; }
    // The failed exchange that ended the series; Ok when none did.
    const LinkOutcome &failure() const { return failed; }
    double secondsRunning() const { return secondsAt(std::chrono::steady_clock::now()); }

  signals:
    // By interval: the request for the next sample is about to go out.
    void requesting();
    // The session's dataRecord holds sample `number` (from 1). By interval the
    // request for the next one is already on the line.
    void sampleTaken(int number);
    // The series begun with begin() is over.
    void ended();

  private:
    void start();
    bool over() const;
    void endIfOver();
    double secondsAt(std::chrono::steady_clock::time_point t) const;
    bool wantsMore() const;

    void sendWhenDue();
    void exchangeEnded(const LinkOutcome &outcome);
    void take();
    void endWith(const LinkOutcome &outcome);

    void scanTriggeredFrames();
    bool dropStalledHeader();

    SensorSession &sensor;
    const Source source;
    const double intervalS;
    const int samples;
    std::chrono::steady_clock::time_point startedAt;
    double lastRequestS = 0;
    int taken = 0;
    bool awaited = false;       // the exchange in flight is this series' request
    bool scanning = false;      // the received bytes are being looked through
    double dataWaitSinceS = -1; // a triggered header waits for its data part since then
    LinkOutcome failed;
    bool endTold = false;
    QTimer due;
};
