/*
 * Builds request frames in the session's transmit buffer and sends them, either returning at once
 * or waiting for the reply. transactOrder passes through buildFrame, transact and sendRequest to
 * the session's one FrameExchange. Buffers and current header are shared, so a reply must be used
 * before the next request starts.
 */
#include "link/com232.h"

#include "link/frameExchange.h"
#include "link/linkTexts.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"

#include <QString>

#include <algorithm>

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

// A view of the live buffer, not checked against the bytes received; the next exchange zeroes what
// it shows.
std::span<const uint8_t> rxDataSpan(std::size_t count)
{
    return {rxData(), std::min(count, frame::kMaxDataLength)};
}

void buildFrame(uint8_t order, uint16_t param, const uint8_t *data, uint16_t length)
{
    // The waiting transaction still checks its reply against currentHeader; the
    // request built here is refused by transact anyway.
    if (session().exchange.inFlight())
        return;
    const uint16_t fitting =
        static_cast<uint16_t>(std::min<std::size_t>(length, frame::kMaxDataLength));
    // Null data gives an empty payload whatever the length says.
    std::span<const uint8_t> payload(data, data ? fitting : 0);
    std::copy(payload.begin(), payload.end(), session().txFrame.begin() + frame::kHeaderSize);
    session().currentHeader = frame::makeHeader(order, param, payload);
    const auto header = frame::encodeHeader(session().currentHeader);
    std::copy(header.begin(), header.end(), session().txFrame.begin());
}

LinkOutcome transactOrder(uint8_t order, uint16_t param, std::span<const uint8_t> data)
{
    // Clamped before the cast: a size of 65537 cast first would become 1.
    const auto length = static_cast<uint16_t>(std::min(data.size(), frame::kMaxDataLength));
    buildFrame(order, param, data.data(), length);
    return transact(static_cast<uint16_t>(frame::kHeaderSize + length));
}

bool transactionActive()
{
    return session().exchange.inFlight();
}

LinkOutcome sendRequest(uint16_t txLength)
{
    if (!session().exchange.start(txLength)) {
        // The exchange also refuses while the loop's cycles hold the port. A refused start never
        // reaches finish, so its text is written here.
        const LinkOutcome refused{LinkResult::Busy};
        wordExchangeEnd(refused, session().statusText);
        return refused;
    }
    return {LinkResult::Ok};
}

LinkOutcome transact(uint16_t txLength)
{
    Q_ASSERT_X(!linkTransport().insideArrivalReport(), "transact",
               "waits for a reply the port cannot report before the report it runs in returns");
    // Going on after a refusal would wait for, and then abandon, an exchange that belongs to
    // another caller.
    if (const LinkOutcome sent = sendRequest(txLength); !sent.ok())
        return sent;
    FrameExchange &exchange = session().exchange;
    // The exchange ends itself, by its reply or its time limit; only a quit
    // can end this wait first.
    linkTransport().waitUntil([&exchange] { return !exchange.inFlight(); }, kNoWaitLimit);
    // Does nothing once the exchange has ended; after a quit it ends it as Quit, so the outcome
    // below is this exchange's own.
    exchange.abandon();
    return exchange.outcome();
}

const char *linkResultName(LinkResult result)
{
    switch (result) {
    case LinkResult::Ok:
        return "Ok";
    case LinkResult::Busy:
        return "Busy";
    case LinkResult::Timeout:
        return "Timeout";
    case LinkResult::LineError:
        return "LineError";
    case LinkResult::BadHeader:
        return "BadHeader";
    case LinkResult::BadData:
        return "BadData";
    case LinkResult::ShortReply:
        return "ShortReply";
    case LinkResult::ErrorReply:
        return "ErrorReply";
    case LinkResult::Quit:
        return "Quit";
    case LinkResult::Refused:
        return "Refused";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}
