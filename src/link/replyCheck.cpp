#include "link/replyCheck.h"

#include "codec/orders.h"

#include <algorithm>

ReplyCheck checkReply(std::span<const uint8_t> received)
{
    ReplyCheck check;
    if (received.size() < frame::kHeaderSize)
        return check;
    const std::span<const uint8_t, frame::kHeaderSize> headerBytes(received.data(),
                                                                   frame::kHeaderSize);
    if (!frame::headerIsValid(headerBytes)) {
        check.end = LinkOutcome{LinkResult::BadHeader};
        return check;
    }
    const FrameHeader header = frame::decodeHeader(headerBytes);
    if (header.length > frame::kMaxDataLength) {
        check.oversized = true;
        check.end = LinkOutcome{LinkResult::BadHeader};
        return check;
    }
    check.headerTaken = true;
    if (header.order == ORDER_ERROR_REPLY) {
        check.end = LinkOutcome{LinkResult::ErrorReply, header.param};
        return check;
    }
    if (header.length == 0) {
        check.end = LinkOutcome{LinkResult::Ok};
        return check;
    }
    if (received.size() < frame::kHeaderSize + header.length)
        return check;
    const uint8_t crc = crc8(received.subspan(frame::kHeaderSize, header.length));
    check.end = LinkOutcome{crc == header.dataCrc ? LinkResult::Ok : LinkResult::BadData};
    return check;
}
