/*
 * Builds request frames and turns received bytes back into frames for simulator tests.
 * ByteCollector appends whatever its device delivers to one buffer, and takeReply parses from the
 * front of it. Both waits run the event loop, without which readyRead would not arrive.
 */
#include "simClient.h"

#include <QtCore/qtestsupport_core.h>

namespace simtest
{

// Only missing bytes give nullopt: a data length of 12 needs 20 bytes in all. A frame with a wrong
// CRC is still returned, with its flags false, so a test can examine it.
std::optional<Reply> parseReply(std::span<const uint8_t> bytes)
{
    if (bytes.size() < frame::kHeaderSize)
        return std::nullopt;
    const std::span<const uint8_t, frame::kHeaderSize> head(bytes.data(), frame::kHeaderSize);
    Reply reply;
    reply.header = frame::decodeHeader(head);
    reply.headerValid = frame::headerIsValid(head);
    if (bytes.size() < frame::kHeaderSize + reply.header.length)
        return std::nullopt;
    reply.data.assign(bytes.begin() + frame::kHeaderSize,
                      bytes.begin() + frame::kHeaderSize + reply.header.length);
    reply.dataValid = frame::crc8(reply.data) == reply.header.dataCrc;
    return reply;
}

std::optional<Reply> parseReply(const QByteArray &bytes)
{
    return parseReply(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                               static_cast<std::size_t>(bytes.size())));
}

QByteArray toBytes(std::span<const uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

QByteArray request(uint8_t order, uint16_t param, std::span<const uint8_t> data)
{
    return toBytes(frame::encodeFrame(order, param, data));
}

ByteCollector::ByteCollector(QIODevice &device) : device_(device)
{
    clock_.start();
    QObject::connect(&device_, &QIODevice::readyRead, [this] {
        bytes_.append(device_.readAll());
        arrivals_.push_back({static_cast<double>(clock_.nsecsElapsed()) / 1e6, bytes_.size()});
    });
}

bool ByteCollector::waitForBytes(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return bytes_.size() >= count; }, timeoutMs);
}

std::optional<Reply> ByteCollector::takeReply(int timeoutMs)
{
    std::optional<Reply> reply;
    const bool complete = QTest::qWaitFor(
        [&] {
            // Each poll parses the buffer afresh from its start, so a frame may arrive in several
            // reads.
            reply = parseReply(bytes_);
            return reply.has_value();
        },
        timeoutMs);
    // After a timeout the partial frame stays in the buffer for a later call.
    if (!complete)
        return std::nullopt;
    // Bytes behind this frame are kept for the next call.
    bytes_.remove(0, static_cast<qsizetype>(reply->frameSize()));
    return reply;
}

void ByteCollector::clear()
{
    // The clock is not restarted, so later arrivals are still timed from construction.
    bytes_.clear();
    arrivals_.clear();
}

} // namespace simtest
