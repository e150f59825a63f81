#include "link/samplingMode.h"

#include "codec/frameCodec.h"
#include "core/triggeredFrames.h"
#include "link/protocolTrace.h"
#include "link/receivedBytes.h"
#include "link/recordExchanges.h"
#include "link/runState.h"
#include "link/sensorSession.h"

#include <cmath>

namespace
{

int msUntil(double seconds)
{
    return std::max(0, static_cast<int>(std::ceil(seconds * 1000.0)));
}

} // namespace

SamplingMode::SamplingMode(SensorSession &session, Source from, double interval, int count)
    : sensor(session), source(from), intervalS(interval), samples(count)
{
    due.setSingleShot(true);
    due.setTimerType(Qt::PreciseTimer);
    if (source == Source::Interval) {
        connect(&due, &QTimer::timeout, this, &SamplingMode::sendWhenDue);
        connect(&sensor.exchange, &FrameExchange::finished, this, &SamplingMode::exchangeEnded);
    } else {
        connect(&due, &QTimer::timeout, this, &SamplingMode::scanTriggeredFrames);
        connect(&sensor.transport, &LinkTransport::activity, this,
                &SamplingMode::scanTriggeredFrames);
    }
}

void SamplingMode::run()
{
    start();
    if (sensor.transport.waitUntil([this] { return over(); }, kNoWaitLimit) == WaitEnd::Quit) {
        if (awaited)
            sensor.exchange.abandon();
        sensor.runState = RUN_IDLE;
    }
}

void SamplingMode::begin()
{
    // Whatever may end the series tells the transport: the last sample, a
    // failure, a STOP, a quit.
    connect(&sensor.transport, &LinkTransport::activity, this, &SamplingMode::endIfOver);
    start();
    // An empty series is over before it began.
    endIfOver();
}

void SamplingMode::endIfOver()
{
    if (endTold)
        return;
    if (sensor.quitRequested) {
        if (awaited)
            sensor.exchange.abandon();
        sensor.runState = RUN_IDLE;
    } else if (!over()) {
        return;
    }
    endTold = true;
    // Told from the event loop: what ends the series (its last sample taken)
    // may still have its sampleTaken to tell.
    QMetaObject::invokeMethod(this, &SamplingMode::ended, Qt::QueuedConnection);
}

void SamplingMode::start()
{
    startedAt = std::chrono::steady_clock::now();
    if (samples <= 0) {
        sensor.runState = RUN_RECORDED;
        return;
    }
    sensor.runState = RUN_ACTIVE;
    if (source == Source::Interval) {
        sendWhenDue();
        return;
    }
    // Frames sent before the start belong to no series.
    sensor.transport.discardInput();
    sensor.link.rxCount = 0;
}

bool SamplingMode::over() const
{
    return !awaited && sensor.runState != RUN_ACTIVE;
}

double SamplingMode::secondsAt(std::chrono::steady_clock::time_point t) const
{
    return std::chrono::duration<double>(t - startedAt).count();
}

bool SamplingMode::wantsMore() const
{
    return sensor.runState == RUN_ACTIVE && taken < samples;
}

// The first request goes out one interval after the start. A request that
// falls due while another exchange is on the line (a GET pressed meanwhile)
// goes out once that one has ended.
void SamplingMode::sendWhenDue()
{
    if (!wantsMore() || awaited || sensor.exchange.inFlight())
        return;
    const double waitS = lastRequestS + intervalS - secondsRunning();
    if (waitS > 0) {
        due.start(msUntil(waitS));
        return;
    }
    emit requesting();
    awaited = true;
    const LinkOutcome sent = sendDataRecordRequest();
    lastRequestS = secondsAt(sensor.transport.lastRequestSent());
    if (!sent.ok()) {
        awaited = false;
        endWith(sent);
    }
}

void SamplingMode::exchangeEnded(const LinkOutcome &outcome)
{
    if (!awaited) {
        // Another's exchange: ours may go out once its waiter has seen the end.
        QTimer::singleShot(0, this, &SamplingMode::sendWhenDue);
        return;
    }
    awaited = false;
    if (!outcome.ok()) {
        endWith(outcome);
        return;
    }
    takeDataRecord();
    take();
}

// The sample in the session's dataRecord counts; by interval, the next request
// goes out before anyone writes this one.
void SamplingMode::take()
{
    ++taken;
    if (taken >= samples) {
        sensor.runState = RUN_RECORDED;
        // The wait for the end looks again.
        sensor.transport.wake();
    } else if (source == Source::Interval)
        sendWhenDue();
    emit sampleTaken(taken);
}

void SamplingMode::endWith(const LinkOutcome &outcome)
{
    failed = outcome;
    due.stop();
    sensor.runState = outcome.result == LinkResult::Quit ? RUN_IDLE : RUN_FAILED;
    sensor.transport.wake();
}

void SamplingMode::scanTriggeredFrames()
{
    // Dropping bytes fetches the ones still queued, which reports activity again.
    if (scanning)
        return;
    scanning = true;
    while (wantsMore()) {
        const TriggeredScan scan = scanTriggeredFrame(receivedBytes());
        if (scan.kind == TriggeredScan::NeedHeader) {
            dataWaitSinceS = -1;
            break;
        }
        if (scan.kind == TriggeredScan::NeedData) {
            if (dropStalledHeader())
                continue;
            break;
        }
        dataWaitSinceS = -1;
        if (scan.kind == TriggeredScan::Frame) {
            sensor.trace.receivedFrame(receivedBytes().first(scan.size));
            if (scan.header.length > 0) {
                sensor.dataRecord = withTriggeredValues(
                    sensor.dataRecord,
                    receivedBytes().subspan(frame::kHeaderSize, scan.header.length));
                take();
            }
        }
        dropReceivedBytes(scan.size);
    }
    scanning = false;
}

// A triggered header whose data part does not come in time was noise that
// looked like a header: its first byte goes, and the search goes on behind it.
bool SamplingMode::dropStalledHeader()
{
    const double nowS = secondsRunning();
    if (dataWaitSinceS < 0)
        dataWaitSinceS = nowS;
    const int limitMs = sensor.transport.port().dataLimitMs();
    const double waitedMs = (nowS - dataWaitSinceS) * 1000.0;
    if (waitedMs <= limitMs) {
        due.start(limitMs - static_cast<int>(waitedMs) + 1);
        return false;
    }
    dropReceivedBytes(1);
    dataWaitSinceS = -1;
    return true;
}
