#include "link/com232.h"

#include "link/orders.h"
#include "link/protocolTrace.h"
#include "link/receivedBytes.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <optional>

std::array<uint8_t, frame::kBufferSize> txFrame{};
std::array<uint8_t, frame::kBufferSize> rxFrame{};
FrameHeader currentHeader;

namespace
{

bool exchangeInProgress = false;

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

void resetCurrentHeader()
{
    currentHeader = FrameHeader{};
    currentHeader.order = 1;
    currentHeader.dataCrc = 0;
    currentHeader.headerCrc = 0;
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
    if (exchangeInProgress)
        return;
    const uint16_t fitting =
        static_cast<uint16_t>(std::min<std::size_t>(length, frame::kMaxDataLength));
    std::span<const uint8_t> payload(data, data ? fitting : 0);
    std::copy(payload.begin(), payload.end(), txFrame.begin() + frame::kHeaderSize);
    currentHeader = frame::makeHeader(order, param, payload);
    const auto header = frame::encodeHeader(currentHeader);
    std::copy(header.begin(), header.end(), txFrame.begin());
}

bool transactionActive()
{
    return exchangeInProgress;
}

LinkOutcome transact(uint16_t txLength)
{
    if (exchangeInProgress) {
        statusText = kBusyText;
        return {LinkResult::Busy};
    }
    exchangeInProgress = true;
    rxFrame.fill(0);
    sensorLink.rxCount = 0;
    linkTransport().discardInput();
    const std::span<const uint8_t> request(txFrame.data(),
                                           std::min<std::size_t>(txLength, txFrame.size()));
    const qint64 sentAtMs = QDateTime::currentMSecsSinceEpoch();
    linkTransport().send(request);
    LinkOutcome outcome = receiveHeader();
    if (outcome.ok() && currentHeader.length != 0)
        outcome = receiveData(currentHeader.length);
    exchangeInProgress = false;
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
    const std::span<const uint8_t, frame::kHeaderSize> bytes(rxFrame.data(), frame::kHeaderSize);
    if (!frame::headerIsValid(bytes)) {
        statusText = kBadHeaderText;
        return {LinkResult::BadHeader};
    }
    const FrameHeader reply = frame::decodeHeader(bytes);
    if (reply.length > frame::kMaxDataLength) {
        // Cannot fit behind the header in rxFrame: refuse it and drop what came with it.
        statusText = kBadHeaderText;
        linkTransport().discardInput();
        rxFrame.fill(0);
        sensorLink.rxCount = 0;
        return {LinkResult::BadHeader};
    }
    currentHeader.order = reply.order;
    currentHeader.param = reply.param;
    currentHeader.length = reply.length;
    currentHeader.dataCrc = reply.dataCrc;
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
    const std::size_t checked = std::min<std::size_t>(currentHeader.length, frame::kMaxDataLength);
    if (crc8(rxDataSpan(checked)) != currentHeader.dataCrc) {
        statusText = kBadDataText;
        return {LinkResult::BadData};
    }
    return {LinkResult::Ok};
}
