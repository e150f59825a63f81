#include "link/frameExchange.h"

#include "link/linkTexts.h"
#include "link/protocolTrace.h"
#include "link/receivedBytes.h"
#include "link/sensorSession.h"
#include "link/status.h"

#include <QDateTime>
#include <QScopedValueRollback>

#include <algorithm>

namespace
{

LinkOutcome lineFailure(int lineStatus, bool timedOut)
{
    return {timedOut ? LinkResult::Timeout : LinkResult::LineError, 0, lineStatus};
}

} // namespace

FrameExchange::FrameExchange(SensorSession &session) : sensor(session)
{
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, this, &FrameExchange::timeUp);
    connect(&sensor.transport, &LinkTransport::activity, this, &FrameExchange::advance);
}

bool FrameExchange::start(uint16_t txLength)
{
    if (inFlight() || sensor.transport.cycles().holdsPort())
        return false;
    phase = Phase::Header;
    sensor.rxFrame.fill(0);
    sensor.link.rxCount = 0;
    sensor.transport.discardInput();
    strays.clear();
    request = std::span<const uint8_t>(sensor.txFrame.data(),
                                       std::min<std::size_t>(txLength, sensor.txFrame.size()));
    sentAtMs = QDateTime::currentMSecsSinceEpoch();
    limit.start(sensor.transport.port().headerLimitMs());
    sensor.transport.send(request);
    // A close already requested ends the exchange once its request is out.
    advance();
    return true;
}

void FrameExchange::takeOver(const CycleReport &report, std::span<const uint8_t> request)
{
    const std::size_t count = std::min<std::size_t>(report.rxCount, sensor.rxFrame.size());
    sensor.rxFrame.fill(0);
    std::copy_n(report.rx.begin(), count, sensor.rxFrame.begin());
    sensor.link.rxCount = report.rxCount;
    // As buildFrame left it for this request, then the reply's part of it.
    if (request.size() >= frame::kHeaderSize)
        sensor.currentHeader = frame::decodeHeader(
            std::span<const uint8_t, frame::kHeaderSize>(request.data(), frame::kHeaderSize));
    if (report.headerTaken)
        takeReplyHeader();
    this->request = request;
    strays = report.strays;
    sentAtMs = report.sentAtMs;
    if (report.peerClosed)
        sensor.transport.notePeerClosed();
    finish(report.outcome, report.endedAtMs);
}

void FrameExchange::abandon()
{
    if (inFlight())
        finish({LinkResult::Quit});
}

void FrameExchange::advance()
{
    if (!inFlight() || droppingStrays)
        return;
    if (sensor.quitRequested) {
        finish({LinkResult::Quit});
        return;
    }
    if (const int lineStatus = sensor.transport.takeLineStatus()) {
        finish(lineFailure(lineStatus, false));
        return;
    }
    // The other end went away: no reply can come any more, so the time-out
    // the exchange would run into is reported now.
    if (!sensor.transport.port().isOpen()) {
        finish(lineFailure(0, true));
        return;
    }
    const ReplyCheck check = checkReceived();
    if (check.headerTaken)
        takeReplyHeader();
    if (check.oversized) {
        // Cannot fit behind the header in rxFrame: drop what came with it.
        sensor.transport.discardInput();
        sensor.rxFrame.fill(0);
        sensor.link.rxCount = 0;
    }
    if (check.end) {
        finish(*check.end);
        return;
    }
    if (check.headerTaken && phase == Phase::Header) {
        phase = Phase::Data;
        limit.start(sensor.transport.port().dataLimitMs());
    }
}

ReplyCheck FrameExchange::checkReceived()
{
    const QScopedValueRollback dropping(droppingStrays, true);
    return checkReplyPastTriggeredFrames(receivedBytes, requestOrder(request),
                                         [this](std::span<const uint8_t> frame) {
                                             strays.push_back(strayFrameNow(frame));
                                             dropReceivedBytes(frame.size());
                                         });
}

void FrameExchange::timeUp()
{
    if (inFlight())
        finish(lineFailure(sensor.transport.takeLineStatus(), true));
}

void FrameExchange::takeReplyHeader()
{
    const FrameHeader reply = frame::decodeHeader(
        std::span<const uint8_t, frame::kHeaderSize>(sensor.rxFrame.data(), frame::kHeaderSize));
    sensor.currentHeader.order = reply.order;
    sensor.currentHeader.param = reply.param;
    sensor.currentHeader.length = reply.length;
    sensor.currentHeader.dataCrc = reply.dataCrc;
}

void FrameExchange::finish(LinkOutcome outcome, qint64 endedAtMs)
{
    limit.stop();
    phase = Phase::Idle;
    lastOutcome = outcome;
    wordExchangeEnd(outcome, sensor.statusText);
    sensor.trace.exchange(sentAtMs, endedAtMs, request, strays, receivedBytes(), outcome.result);
    // A listener may start the next exchange, which ends before this returns:
    // it is told this exchange's outcome, not the member's next one.
    emit finished(outcome);
    // Waits that wait for this exchange look again.
    sensor.transport.wake();
}
