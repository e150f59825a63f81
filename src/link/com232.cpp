#include "link/com232.h"

#include "link/orders.h"
#include "link/protocolTrace.h"
#include "link/receivedBytes.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <optional>

namespace
{

const QString kTimeoutText = QStringLiteral("TIMEOUT!");
const QString kBadHeaderText = QStringLiteral("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!");
const QString kBadDataText = QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!");
const QString kBusyText =
    QStringLiteral("Link busy: the previous request is still waiting for its reply!");

// Applies the time-out and line-error texts; the failure, if the wait failed.
std::optional<LinkResult> waitFailure(WaitEnd end, int lineStatus)
{
    const bool timedOut = end == WaitEnd::TimedOut;
    if (!timedOut && lineStatus == 0)
        return std::nullopt;
    if (timedOut)
        statusText = kTimeoutText;
    statusText += lineErrorTexts(lineStatus);
    return timedOut ? LinkResult::Timeout : LinkResult::LineError;
}

} // namespace

FrameHeader startHeader()
{
    FrameHeader header;
    header.order = 1;
    header.dataCrc = 0;
    header.headerCrc = 0;
    return header;
}

uint8_t *rxData()
{
    return session().rxFrame.data() + frame::kHeaderSize;
}

std::span<const uint8_t> rxDataSpan(std::size_t count)
{
    return {rxData(), std::min(count, frame::kMaxDataLength)};
}

QString lineErrorTexts(int lineStatus)
{
    QString text;
    if (lineStatus & 0x01)
        text += QStringLiteral(" COMM ERROR: INPUT LOST!");
    if (lineStatus & 0x10)
        text += QStringLiteral(" COMM ERROR: PARITY!");
    if (lineStatus & 0x40)
        text += QStringLiteral(" COMM ERROR: FRAMING!");
    return text;
}

void buildFrame(uint8_t order, uint16_t param, const uint8_t *data, uint16_t length)
{
    // The waiting transaction still checks its reply against currentHeader; the
    // request built here is refused by transact anyway.
    if (session().exchangeInProgress)
        return;
    const uint16_t fitting =
        static_cast<uint16_t>(std::min<std::size_t>(length, frame::kMaxDataLength));
    std::span<const uint8_t> payload(data, data ? fitting : 0);
    std::copy(payload.begin(), payload.end(), session().txFrame.begin() + frame::kHeaderSize);
    session().currentHeader = frame::makeHeader(order, param, payload);
    const auto header = frame::encodeHeader(session().currentHeader);
    std::copy(header.begin(), header.end(), session().txFrame.begin());
}

bool transactionActive()
{
    return session().exchangeInProgress;
}

LinkOutcome transact(uint16_t txLength)
{
    if (session().exchangeInProgress) {
        statusText = kBusyText;
        return {LinkResult::Busy};
    }
    session().exchangeInProgress = true;
    session().rxFrame.fill(0);
    session().link.rxCount = 0;
    linkTransport().discardInput();
    const std::span<const uint8_t> request(
        session().txFrame.data(), std::min<std::size_t>(txLength, session().txFrame.size()));
    const qint64 sentAtMs = QDateTime::currentMSecsSinceEpoch();
    linkTransport().send(request);
    LinkOutcome outcome = receiveHeader();
    if (outcome.ok() && session().currentHeader.length != 0)
        outcome = receiveData(session().currentHeader.length);
    session().exchangeInProgress = false;
    traceExchange(sentAtMs, request, receivedBytes(), outcome.result);
    return outcome;
}

LinkOutcome receiveHeader()
{
    const WaitEnd end =
        linkTransport().waitForBytes(frame::kHeaderSize, linkTransport().port().headerLimitMs());
    if (end == WaitEnd::Quit)
        return {LinkResult::Quit};
    if (const auto failure = waitFailure(end, linkTransport().takeLineStatus()))
        return {*failure};
    const std::span<const uint8_t, frame::kHeaderSize> bytes(session().rxFrame.data(),
                                                             frame::kHeaderSize);
    if (!frame::headerIsValid(bytes)) {
        statusText = kBadHeaderText;
        return {LinkResult::BadHeader};
    }
    const FrameHeader reply = frame::decodeHeader(bytes);
    if (reply.length > frame::kMaxDataLength) {
        // Cannot fit behind the header in rxFrame: refuse it and drop what came with it.
        statusText = kBadHeaderText;
        linkTransport().discardInput();
        session().rxFrame.fill(0);
        session().link.rxCount = 0;
        return {LinkResult::BadHeader};
    }
    session().currentHeader.order = reply.order;
    session().currentHeader.param = reply.param;
    session().currentHeader.length = reply.length;
    session().currentHeader.dataCrc = reply.dataCrc;
    if (reply.order == ORDER_ERROR_REPLY) {
        if (reply.param == kErrorParamInvalidOrder)
            statusText = QStringLiteral("INVALIDE ORDER NUMBER!");
        else if (reply.param == kErrorParamCommError)
            statusText = QStringLiteral("COMM ERROR! YOU MAY REDUCE BAUDRATE!");
        return {LinkResult::ErrorReply, reply.param};
    }
    return {LinkResult::Ok};
}

LinkOutcome receiveData(uint16_t length)
{
    const std::size_t wanted = std::min<std::size_t>(length, frame::kMaxDataLength);
    const WaitEnd end = linkTransport().waitForBytes(frame::kHeaderSize + wanted,
                                                     linkTransport().port().dataLimitMs());
    if (end == WaitEnd::Quit)
        return {LinkResult::Quit};
    if (const auto failure = waitFailure(end, linkTransport().takeLineStatus()))
        return {*failure};
    const std::size_t checked =
        std::min<std::size_t>(session().currentHeader.length, frame::kMaxDataLength);
    if (crc8(rxDataSpan(checked)) != session().currentHeader.dataCrc) {
        statusText = kBadDataText;
        return {LinkResult::BadData};
    }
    return {LinkResult::Ok};
}
