#include "link/frameExchange.h"

#include "codec/orders.h"
#include "link/linkTexts.h"
#include "link/protocolTrace.h"
#include "link/receivedBytes.h"
#include "link/sensorSession.h"
#include "link/status.h"

#include <QDateTime>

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
    if (inFlight())
        return false;
    phase = Phase::Header;
    sensor.rxFrame.fill(0);
    sensor.link.rxCount = 0;
    sensor.transport.discardInput();
    request = std::span<const uint8_t>(sensor.txFrame.data(),
                                       std::min<std::size_t>(txLength, sensor.txFrame.size()));
    sentAtMs = QDateTime::currentMSecsSinceEpoch();
    limit.start(sensor.transport.port().headerLimitMs());
    sensor.transport.send(request);
    // A close already requested ends the exchange once its request is out.
    advance();
    return true;
}

void FrameExchange::abandon()
{
    if (inFlight())
        finish({LinkResult::Quit});
}

void FrameExchange::advance()
{
    if (!inFlight())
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
    if (phase == Phase::Header) {
        if (sensor.link.rxCount < frame::kHeaderSize)
            return;
        if (const auto ended = checkHeader()) {
            finish(*ended);
            return;
        }
        expectData();
    }
    const std::size_t wanted =
        std::min<std::size_t>(sensor.currentHeader.length, frame::kMaxDataLength);
    if (sensor.link.rxCount >= frame::kHeaderSize + wanted)
        finish(checkData());
}

void FrameExchange::timeUp()
{
    if (inFlight())
        finish(lineFailure(sensor.transport.takeLineStatus(), true));
}

std::optional<LinkOutcome> FrameExchange::checkHeader()
{
    const std::span<const uint8_t, frame::kHeaderSize> bytes(sensor.rxFrame.data(),
                                                             frame::kHeaderSize);
    if (!frame::headerIsValid(bytes)) {
        return LinkOutcome{LinkResult::BadHeader};
    }
    const FrameHeader reply = frame::decodeHeader(bytes);
    if (reply.length > frame::kMaxDataLength) {
        // Cannot fit behind the header in rxFrame: refuse it and drop what came with it.
        sensor.transport.discardInput();
        sensor.rxFrame.fill(0);
        sensor.link.rxCount = 0;
        return LinkOutcome{LinkResult::BadHeader};
    }
    sensor.currentHeader.order = reply.order;
    sensor.currentHeader.param = reply.param;
    sensor.currentHeader.length = reply.length;
    sensor.currentHeader.dataCrc = reply.dataCrc;
    if (reply.order == ORDER_ERROR_REPLY)
        return LinkOutcome{LinkResult::ErrorReply, reply.param};
    if (reply.length == 0)
        return LinkOutcome{LinkResult::Ok};
    return std::nullopt;
}

void FrameExchange::expectData()
{
    phase = Phase::Data;
    limit.start(sensor.transport.port().dataLimitMs());
}

LinkOutcome FrameExchange::checkData()
{
    const std::size_t checked =
        std::min<std::size_t>(sensor.currentHeader.length, frame::kMaxDataLength);
    return {crc8(rxDataSpan(checked)) == sensor.currentHeader.dataCrc ? LinkResult::Ok
                                                                      : LinkResult::BadData};
}

void FrameExchange::finish(LinkOutcome outcome)
{
    limit.stop();
    phase = Phase::Idle;
    lastOutcome = outcome;
    wordExchangeEnd(outcome, sensor.statusText);
    sensor.trace.exchange(sentAtMs, request, receivedBytes(), outcome.result);
    // A listener may start the next exchange, which ends before this returns:
    // it is told this exchange's outcome, not the member's next one.
    emit finished(outcome);
    // Waits that wait for this exchange look again.
    sensor.transport.wake();
}
