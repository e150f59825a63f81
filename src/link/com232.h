#pragma once
// The frame layer: request buffer, receive buffer, the header of the exchange
// in progress, and the blocking transaction that sends a request and waits for
// its reply while the user interface keeps running.

#include "codec/frameCodec.h"
#include "link/linkLimits.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

using frame::crc8;
using frame::FrameHeader;

// The reply's data part inside the session's rxFrame.
uint8_t *rxData();
std::span<const uint8_t> rxDataSpan(std::size_t count);

// Start value of the current header: 0x55, order 1, everything else 0.
FrameHeader startHeader();

// Fill txFrame and currentHeader with a request. Bytes behind the data part keep what they held.
// While a transaction waits for its reply both stay as they are.
void buildFrame(uint8_t order, uint16_t param, const uint8_t *data, uint16_t length);

// How an exchange ended. Every failure but Quit leaves its reason in statusText
// (wordExchangeEnd), the sensor's error reply only for its params 1 and 2.
// Refused: the request was not sent, its arguments are not valid.
// ShortReply: a sound reply whose data part is shorter than the record the
// request asks for (replyRecordSize).
enum class LinkResult {
    Ok,
    Busy,
    Timeout,
    LineError,
    BadHeader,
    BadData,
    ShortReply,
    ErrorReply,
    Quit,
    Refused
};

// The result's own name, as the protocol trace writes it.
const char *linkResultName(LinkResult result);

struct LinkOutcome {
    LinkResult result = LinkResult::Ok;
    uint16_t errorParam = 0; // the param of the sensor's error reply
    int lineStatus = 0;      // line-status bits seen by a time-out or line error
    bool ok() const { return result == LinkResult::Ok; }
};

// Send txLength bytes of txFrame without waiting: the session's exchange reports
// its end. Busy, with its text, while another exchange is in flight.
LinkOutcome sendRequest(uint16_t txLength);

// Send txLength bytes of txFrame and wait for the reply, for callers that need
// the reply before they go on. Ok: a valid reply is in rxFrame and
// currentHeader. Busy: another exchange is waiting; nothing was sent.
LinkOutcome transact(uint16_t txLength);

// buildFrame and transact in one: the request for `order` with `param` and
// `data`, and its reply.
LinkOutcome transactOrder(uint8_t order, uint16_t param = 0, std::span<const uint8_t> data = {});

// True while a transaction waits for its reply.
bool transactionActive();
