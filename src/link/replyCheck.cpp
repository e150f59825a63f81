#include "link/replyCheck.h"

#include "codec/orders.h"

#include <QDateTime>

namespace
{

bool dataIsSound(std::span<const uint8_t> received, const FrameHeader &header)
{
    return crc8(received.subspan(frame::kHeaderSize, header.length)) == header.dataCrc;
}

// A triggered frame ahead of the reply to another order. Not even its header
// is taken before its data part is in: sound, it is dropped as a whole; with a
// wrong CRC it ends the exchange as any reply with damaged data does.
ReplyCheck checkTriggeredFrame(std::span<const uint8_t> received, const FrameHeader &header)
{
    ReplyCheck check;
    const std::size_t size = frame::kHeaderSize + header.length;
    if (received.size() < size)
        return check;
    if (dataIsSound(received, header)) {
        check.strayFrame = size;
        return check;
    }
    check.headerTaken = true;
    check.end = LinkOutcome{LinkResult::BadData};
    return check;
}

} // namespace

ReplyCheck checkReply(std::span<const uint8_t> received, uint8_t requestOrder)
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
    if (header.order == ORDER_GET_DATA_TRIGGERED && requestOrder != ORDER_GET_DATA_TRIGGERED)
        return checkTriggeredFrame(received, header);
    check.headerTaken = true;
    if (header.order == ORDER_ERROR_REPLY) {
        check.end = LinkOutcome{LinkResult::ErrorReply, header.param};
        return check;
    }
    if (received.size() < frame::kHeaderSize + header.length)
        return check;
    // The receive buffer is cleared before each request: taken as the record,
    // a short reply would fill the fields it lacks with zeros.
    if (header.length > 0 && !dataIsSound(received, header))
        check.end = LinkOutcome{LinkResult::BadData};
    else if (header.length < replyRecordSize(requestOrder))
        check.end = LinkOutcome{LinkResult::ShortReply};
    else
        check.end = LinkOutcome{LinkResult::Ok};
    return check;
}

uint8_t requestOrder(std::span<const uint8_t> request)
{
    if (request.size() < frame::kHeaderSize)
        return 0;
    return frame::decodeHeader(
               std::span<const uint8_t, frame::kHeaderSize>(request.data(), frame::kHeaderSize))
        .order;
}

StrayFrame strayFrameNow(std::span<const uint8_t> bytes)
{
    return {QDateTime::currentMSecsSinceEpoch(), std::vector<uint8_t>(bytes.begin(), bytes.end())};
}
